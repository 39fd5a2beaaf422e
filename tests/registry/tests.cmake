# Power-cut test of the registry file: a child saving in a loop is killed with SIGKILL at random moments.
if(NOT WIN32)
  find_program(QF_PYTHON3 python3 REQUIRED)
  add_executable(save_crash_tool ${CMAKE_CURRENT_LIST_DIR}/save_crash_tool.cpp)
  target_link_libraries(save_crash_tool PRIVATE quillfen)
  add_test(NAME RegistryCrash.KilledDuringSaves
           COMMAND ${QF_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/save_crash.py $<TARGET_FILE:save_crash_tool>)
  set_tests_properties(RegistryCrash.KilledDuringSaves PROPERTIES TIMEOUT 300)
endif()
