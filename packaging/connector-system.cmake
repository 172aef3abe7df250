# Run by `cmake --install` (and so by CPack): for the system-wide install the
# Debian package makes (prefix /usr), registers the Connector's host with
# every browser family for all users, and names the signed extension in each
# Chromium family's external-extensions folder, so each installs it at its
# next start with no Developer mode. Debian's Chromium reads its program
# folder's (/usr/lib/chromium/extensions): its start script passes everything
# in /usr/share/chromium/extensions to --load-extension, where a file would be
# refused. A per-user prefix gets none of it: Pressbird registers the host for
# its user at every start, and `pressbird-ctl connector install` writes the
# user's own external-extension file. chromium_id, retired_chromium_ids and
# connector_key_made come from the build (packaging/install.cmake).
#
# Signed with a key made for this build tree, the extension has an id no
# other build gives: a package built later elsewhere would leave the
# Connector its users installed without a host that admits it.
if(connector_key_made AND CMAKE_INSTALL_PREFIX MATCHES "^/(usr|opt)(/|$)")
    message(WARNING "The Connector is signed with a key made for this build tree alone: every "
                    "other build tree gives it another extension id, and an upgrade to such a "
                    "build cuts the installed extension off from Pressbird. Build packages with "
                    "the key kept from release to release: "
                    "-DPRESSBIRD_CONNECTOR_KEY=/path/to/key.pem (or PRESSBIRD_CONNECTOR_KEY in "
                    "the environment).")
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    return()
endif()
set(root "$ENV{DESTDIR}")
set(host "/usr/bin/pressbird-connector")
set(chromium_manifest "{
  \"name\": \"pressbird.connector\",
  \"description\": \"Pressbird Connector: relays to Pressbird\",
  \"path\": \"${host}\",
  \"type\": \"stdio\",
  \"allowed_origins\": [\"chrome-extension://${chromium_id}/\"]
}
")
set(firefox_manifest "{
  \"name\": \"pressbird.connector\",
  \"description\": \"Pressbird Connector: relays to Pressbird\",
  \"path\": \"${host}\",
  \"type\": \"stdio\",
  \"allowed_extensions\": [\"pressbird@pressbird\"]
}
")
foreach(folder /etc/chromium/native-messaging-hosts /etc/opt/chrome/native-messaging-hosts
               /etc/opt/edge/native-messaging-hosts)
    message(STATUS "Installing: ${root}${folder}/pressbird.connector.json")
    file(WRITE "${root}${folder}/pressbird.connector.json" "${chromium_manifest}")
endforeach()
message(STATUS "Installing: ${root}/usr/lib/mozilla/native-messaging-hosts/pressbird.connector.json")
file(WRITE "${root}/usr/lib/mozilla/native-messaging-hosts/pressbird.connector.json"
     "${firefox_manifest}")
file(READ "${CMAKE_CURRENT_LIST_DIR}/../src/extension/manifest.json" extension_manifest)
string(JSON extension_version GET "${extension_manifest}" version)
set(external_extension "{
  \"external_crx\": \"/usr/share/pressbird/browser-extension/pressbird-connector.crx\",
  \"external_version\": \"${extension_version}\"
}
")
foreach(folder /usr/lib/chromium/extensions /usr/share/google-chrome/extensions
               /usr/share/microsoft-edge/extensions)
    message(STATUS "Installing: ${root}${folder}/${chromium_id}.json")
    file(WRITE "${root}${folder}/${chromium_id}.json" "${external_extension}")
    # A retired key's file, left by an install over an earlier release's
    # without the package manager (which drops the files the package no longer
    # holds): without it the browser uninstalls that extension at its next start.
    foreach(retired ${retired_chromium_ids})
        if(EXISTS "${root}${folder}/${retired}.json")
            message(STATUS "Removing: ${root}${folder}/${retired}.json")
            file(REMOVE "${root}${folder}/${retired}.json")
        endif()
    endforeach()
endforeach()
