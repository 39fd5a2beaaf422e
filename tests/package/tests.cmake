# The packages, built from this tree and installed for real (needs root; skips otherwise): the Debian
# package with dpkg on this machine (removed again at the end), the Windows installer under Wine in a
# network namespace of its own; and the signing of the Windows programs, with and without a time stamp. Labelled "package"; the Debian one stays out of the sanitizer builds,
# whose binaries are not what is shipped.
if(WIN32 AND QF_BUILD_TESTS)
  add_test(NAME Package.WindowsInstall COMMAND ${CMAKE_CURRENT_LIST_DIR}/windows_install_test.sh ${CMAKE_BINARY_DIR})
  # The longest test under Wine: started first.
  set_tests_properties(Package.WindowsInstall PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 600
                       FAIL_REGULAR_EXPRESSION "FAIL: " COST 1000)
  add_test(NAME Package.Signing COMMAND ${CMAKE_CURRENT_LIST_DIR}/signing_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Package.Signing PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 120
                       FAIL_REGULAR_EXPRESSION "FAIL: ")
elseif(QF_BUILD_TESTS)
  add_test(NAME Package.Debian COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_test.sh ${CMAKE_BINARY_DIR})
  # Long (lintian), so started early.
  set_tests_properties(Package.Debian PROPERTIES LABELS "package;nosan" SKIP_RETURN_CODE 77 TIMEOUT 600 COST 300)
endif()
