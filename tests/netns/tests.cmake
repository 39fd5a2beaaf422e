# The interface listing against a namespace laid out with aliases, a down link, IPv4-mapped addresses
# and default routes (needs root; skips otherwise).
if(NOT WIN32)
  add_executable(interfaces_netns_tests ${CMAKE_CURRENT_LIST_DIR}/interfaces_netns_test.cpp)
  target_link_libraries(interfaces_netns_tests PRIVATE quillfen GTest::gtest)
  add_test(NAME Interfaces.Namespace
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/interfaces_netns.sh $<TARGET_FILE:interfaces_netns_tests>)
  set_tests_properties(Interfaces.Namespace PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
endif()
