# The real binary started end to end inside a network namespace of its own (needs root; skips otherwise).
if(NOT WIN32)
  add_test(NAME Startup.EndToEnd COMMAND ${CMAKE_CURRENT_LIST_DIR}/startup_test.sh $<TARGET_FILE:quillfen-agent>)
  set_tests_properties(Startup.EndToEnd PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
