# Runs after CPack has built the Debian package. CPack gives any package with a shared
# library below /usr/lib maintainer scripts that only run ldconfig; the access library sits in
# the private folder /usr/lib/quillmar, which is not in the linker's path, so those scripts do
# nothing useful (and dpkg's own trigger already covers the public folders). The package is
# unpacked, the two generated scripts are dropped, and it is packed again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" RESULT_VARIABLE unpacked)
  if(NOT unpacked EQUAL 0)
    message(FATAL_ERROR "could not unpack ${package}")
  endif()
  foreach(script postinst postrm)
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(READ "${tree}/DEBIAN/${script}" text)
      # Only a script that does nothing but ldconfig is dropped; anything else stays.
      string(REGEX REPLACE "#[^\n]*\n" "" commands "${text}")
      string(REGEX REPLACE "[ \t\r\n]+" " " commands "${commands}")
      string(REGEX REPLACE "if \\[ \"\\$1\" = \"[a-z]+\" \\]; then ldconfig fi" "" commands "${commands}")
      string(STRIP "${commands}" commands)
      if(commands STREQUAL "set -e" OR commands STREQUAL "")
        file(REMOVE "${tree}/DEBIAN/${script}")
      else()
        message(STATUS "${script} kept: ${commands}")
      endif()
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${package}"
                  RESULT_VARIABLE packed OUTPUT_QUIET)
  file(REMOVE_RECURSE "${tree}")
  if(NOT packed EQUAL 0)
    message(FATAL_ERROR "could not pack ${package} again")
  endif()
endforeach()
