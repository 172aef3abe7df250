# What `cmake --install` lays out under the prefix; the Debian package is made of it.
set(PRESSBIRD_METAINFO ${PROJECT_SOURCE_DIR}/data/example.pressbird_tools.pressbird.metainfo.xml)
include(${CMAKE_CURRENT_LIST_DIR}/manual.cmake)

install(TARGETS pressbird pressbird-ctl pressbird-connector RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/pressbird-browser
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/pressbird.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PRESSBIRD_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/pressbird.svg
              ${PROJECT_SOURCE_DIR}/resources/icons/pressbird-off.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PRESSBIRD_HELP_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/pressbird)
install(FILES ${PROJECT_SOURCE_DIR}/data/demo/index.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pressbird/demo)
install(FILES ${PRESSBIRD_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion loads it on demand, and zsh beside it.
install(FILES ${PROJECT_SOURCE_DIR}/data/completion/pressbird-ctl.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pressbird-ctl)
install(FILES ${PRESSBIRD_CHANGELOG} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pressbird)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pressbird)
# The Pressbird Connector extension: unpacked for Chromium-family browsers
# ("Load unpacked") and signed for them (pressbird-ctl connector install),
# packed for Firefox under its id.
install(DIRECTORY ${PRESSBIRD_EXTENSION_DIR}/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pressbird/browser-extension/chromium)
install(FILES ${PRESSBIRD_EXTENSION_XPI} ${PRESSBIRD_EXTENSION_CRX}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pressbird/browser-extension)
# The extension's id, from the build's key (packaging/connector-key.cmake).
install(CODE "set(chromium_id \"${PRESSBIRD_CONNECTOR_ID}\")
set(retired_chromium_ids \"${PRESSBIRD_RETIRED_CONNECTOR_IDS}\")
set(connector_key_made ${PRESSBIRD_CONNECTOR_KEY_MADE})")
install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/connector-system.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
