# Installing it like real software: a version resource in the Windows programs, install rules, and
# CPack set up for the platform of the build: an NSIS installer from the MinGW-w64 build, a Debian
# package from the Linux one. scripts/package.sh builds both into dist/.
set(QF_PACKAGE_VENDOR "Quillfen" CACHE STRING "Publisher named in the packages")
set(QF_PACKAGE_CONTACT "Quillfen <support@${QF_SITE_DOMAIN}>" CACHE STRING "Maintainer of the Debian package")
set(QF_PRODUCT_NAME "Quillfen Network Agent")

set(CPACK_PACKAGE_NAME quillfen-agent)
set(CPACK_PACKAGE_VENDOR ${QF_PACKAGE_VENDOR})
set(CPACK_PACKAGE_CONTACT ${QF_PACKAGE_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inventory of the devices of the local network, served on 127.0.0.1:51337")
set(CPACK_PACKAGE_DESCRIPTION
    "The agent scans the local private IPv4 network and serves what it finds, with\n"
    "the names and marks the user gives devices, as JSON on the loopback address\n"
    "only, to a small page of its own and to the product's web site. Nothing it\n"
    "learns leaves the computer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
# Packaging takes what is built and builds nothing itself: scripts/package.sh builds the programs
# first, and the packaging tests run in a tree that is built already.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/pack_time.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staged_files.cmake)
set(CPACK_QF_SCRIPTS_DIR ${CMAKE_SOURCE_DIR}/scripts)

if(WIN32)
  enable_language(RC)
  # The Windows version resource, one per program.
  function(qf_version_resource target description)
    set(QF_RC_NAME ${target})
    set(QF_RC_DESCRIPTION ${description})
    set(rc ${CMAKE_BINARY_DIR}/generated/${target}.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
  endfunction()
  qf_version_resource(quillfen-agent "${QF_PRODUCT_NAME}")
  qf_version_resource(quillfen-supervisor "${QF_PRODUCT_NAME} (supervisor)")

  install(TARGETS quillfen-agent quillfen-supervisor RUNTIME DESTINATION .)
  set(CPACK_GENERATOR NSIS)
  # Our own installer script (per user, 64-bit, logon start, supervisor), in place of CPack's.
  set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)
  set(CPACK_PACKAGE_FILE_NAME "quillfen-agent-${PROJECT_VERSION}-win64-setup")
  set(CPACK_QF_PRODUCT ${QF_PRODUCT_NAME})  # CPack passes its CPACK_ variables to the template
else()
  include(GNUInstallDirs)
  set(_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillfen-agent)
  install(TARGETS quillfen-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/quillfen-agent.service DESTINATION lib/systemd/user)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${_doc})
  # Debian wants both compressed, with no name or time stamp in the gzip header.
  set(_gz ${CMAKE_BINARY_DIR}/generated/package)
  file(MAKE_DIRECTORY ${_gz})
  foreach(pair "changelog;changelog.Debian.gz" "quillfen-agent.1;quillfen-agent.1.gz")
    list(GET pair 0 from)
    list(GET pair 1 to)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/${from})
    execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/debian/${from} OUTPUT_FILE ${_gz}/${to}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  install(FILES ${_gz}/changelog.Debian.gz DESTINATION ${_doc})
  install(FILES ${_gz}/quillfen-agent.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${QF_SITE_DOMAIN}/")
  # libcurl is opened at run time, so dpkg-shlibdeps cannot see it; it finds the rest.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, ca-certificates")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
