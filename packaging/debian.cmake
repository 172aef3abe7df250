# The Debian package, made by CPack from what `cmake --install` lays out under /usr.
set(CPACK_PACKAGE_NAME pressbird)
set(CPACK_PACKAGE_VENDOR "pressbird-tools.example")
set(CPACK_PACKAGE_CONTACT "Pressbird maintainers <maintainers@pressbird-tools.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "presses the links and buttons you name in your browser")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Pressbird)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pressbird-tools.example/")
# Debian shows each line as it is: no line longer than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Pressbird watches the browser windows you have open and, at a fixed"
    "interval, clicks the links and pushes the buttons whose text matches rules"
    "you typed in. It reaches Chromium, Google Chrome and Microsoft Edge through"
    "its own browser extension or the DevTools protocol, and Firefox over"
    "WebDriver BiDi, on this computer only."
    "Each rule may be kept to some sites, limited to a number of presses, and"
    "tell of each press; an activity log, a dry-run preview and pressbird-ctl"
    "steer it from the tray or a terminal.")
# What the programs link, as dpkg-shlibdeps finds it; Qt loads the rest at
# run time: its X11 platform plugin, and the SVG image plugin for the icons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium | firefox-esr, xdg-utils")
# The host manifests the package puts in /etc are the administrator's to change.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
