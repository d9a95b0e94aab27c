# Installing and the Debian package: the program, its desktop entry, its icons in the hicolor
# theme and its AppStream metadata, each in its XDG place under the prefix.
include(GNUInstallDirs)

set(TARNVEL_APP_ID pl.example.tarnvel)
set(res ${CMAKE_SOURCE_DIR}/resources)

install(TARGETS tarnvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${res}/desktop/${TARNVEL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${res}/desktop/${TARNVEL_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/${TARNVEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${TARNVEL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${res}/icons/tarnvel-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${TARNVEL_APP_ID}.png)
endforeach()
install(FILES ${res}/tarnvel-icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TARNVEL_APP_ID}.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pracownia Tarnvel")
set(CPACK_PACKAGE_CONTACT "Pracownia Tarnvel <pomoc@tarnvel.example.pl>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Obsługa skrzynek eDoręczeń")
set(CPACK_PACKAGE_DESCRIPTION
  "Klient skrzynek e-Doręczeń: odbieranie przesyłek, załączniki, foldery i przekazywanie przesyłek na adresy e-mail.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarnvel.example.pl/)
# The libraries the program links are found by dpkg-shlibdeps; these two are loaded at run
# time and it cannot see them: the secret-store library behind the keychain, and Qt's plugin
# that puts windows on an X11 or Wayland screen.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0, qt6-qpa-plugins")
# A Secret Service to keep the database key in, Qt's own texts in Polish, and xdg-open for links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gnome-keyring | libkf5wallet-bin, qt6-translations-l10n, xdg-utils")
include(CPack)
