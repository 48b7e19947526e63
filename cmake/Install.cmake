# Installing like any Linux desktop program: the program and the command line in bin/, the access
# library in a private library folder that the loader finds relative to the executable, the
# desktop entry, the icon, the AppStream metainfo and the man pages; and a Debian package of it.
include(GNUInstallDirs)

install(TARGETS quillmar quillmar-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program loads libEtherNetIP.so by absolute path from <prefix>/lib/quillmar/ (see
# eip/library_location.h); it is not a public library, so it stays out of the linker's path.
install(TARGETS EtherNetIP LIBRARY DESTINATION lib/quillmar)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/com.brevanta.Quillmar.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/com.brevanta.Quillmar.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/101.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME com.brevanta.Quillmar.svg)
# Man pages and the package's changelog go compressed, as Debian policy has them; the
# copyright file plain, beside the changelog.
set(quillmar_compressed)
foreach(source app/quillmar.1 cli/quillmar-cli.1 resources/debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
                     COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${PROJECT_BINARY_DIR}/packaging/${name}.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND quillmar_compressed ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
endforeach()
add_custom_target(quillmar_packaging_files ALL DEPENDS ${quillmar_compressed})
install(FILES ${PROJECT_BINARY_DIR}/packaging/quillmar.1.gz ${PROJECT_BINARY_DIR}/packaging/quillmar-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz ${PROJECT_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmar)

set(CPACK_PACKAGE_NAME quillmar)
set(CPACK_PACKAGE_VENDOR "Brevanta")
set(CPACK_PACKAGE_CONTACT "Brevanta <support@brevanta.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "EtherNet/IP device viewer: find devices, read and write CIP data")
# One string (a CMake list would put a ";" into the text), lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Finds EtherNet/IP devices by a ListIdentity broadcast, reads and writes
CIP data by EPath or by controller tag, once or cyclically, and shows every
answer as a table. Includes quillmar-cli for the shell.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The run-time dependencies come from the binaries' own shared libraries; the Qt platform
# plugins and the SVG icon engine are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_STRIP_FILES ON)
# The access library is private (not in the linker's path): no shlibs file for it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake)
include(CPack)
