# Where `cmake --install` puts Lumagrid (the usual places under the prefix), and the Debian package that
# CPack builds from the same rules (scripts/package.sh).
include(GNUInstallDirs)
# Folders as Debian wants them whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
set(_doc_build ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${_doc_build})

install(TARGETS lumagrid-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS lumagrid-camcheck RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/lumagrid)
if(LUMAGRID_BUILD_GUI)
    install(TARGETS lumagrid lumagrid-monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${_desktop}/org.lumagrid.Lumagrid.desktop ${_desktop}/org.lumagrid.Lumagrid.Monitor.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${_desktop}/org.lumagrid.Lumagrid.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${_desktop}/org.lumagrid.Lumagrid.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME org.lumagrid.Lumagrid.xml)
    install(DIRECTORY ${_desktop}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/demo.lpx DESTINATION ${CMAKE_INSTALL_DATADIR}/lumagrid/examples)

# Manual pages and the changelog go compressed (gzip -n: the same bytes on every build), as Debian wants.
set(_pages lumagrid.1 lumagrid-monitor.1 lumagrid-cli.1)
if(NOT LUMAGRID_BUILD_GUI)
    set(_pages lumagrid-cli.1)
endif()
set(_compressed)
foreach(page ${_pages})
    add_custom_command(OUTPUT ${_doc_build}/${page}.gz
        COMMAND gzip -9nc ${_desktop}/man/${page} > ${_doc_build}/${page}.gz
        DEPENDS ${_desktop}/man/${page})
    list(APPEND _compressed ${_doc_build}/${page}.gz)
    install(FILES ${_doc_build}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${_doc_build}/changelog.gz
    COMMAND gzip -9nc ${_desktop}/changelog > ${_doc_build}/changelog.gz
    DEPENDS ${_desktop}/changelog)
add_custom_target(lumagrid_docs ALL DEPENDS ${_compressed} ${_doc_build}/changelog.gz)
install(FILES ${_doc_build}/changelog.gz ${_desktop}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumagrid)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumagrid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumagrid developers <maintainers@lumagrid.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lumagrid.org/")
# Libraries from dpkg-shlibdeps; besides them Qt needs its platform plugins to show a window, its
# translations for the Chinese standard dialogs, and the interface a CJK font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "commissioning tool for addressable LED light installations")
# The extended description below the summary; CPack indents it for the control file and turns the
# empty line into a paragraph break. Lines of at most 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lumagrid reads the wiring file of an installation of addressable LED lights
(the grid, the controllers with up to 16 ports each, the place and channel
order of every light) and lets the installer check it light by light: pick a
port, assign, select and colour its lights, run a channel chase and a 16-bit
brightness test. It streams the channel data every 40 ms as UDP multicast to
the controllers.

The package holds the desktop program lumagrid, lumagrid-monitor, which shows
live what each controller receives, and lumagrid-cli for scripts.")
include(CPack)
