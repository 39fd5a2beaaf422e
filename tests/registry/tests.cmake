# The registry file when the agent is killed mid-save (a kill is how it normally ends): a child saving in a
# loop is killed with SIGKILL at random moments. This shows that a save replaces the file whole; it says
# nothing about a power cut, since the kernel's page cache outlives a killed process.
if(NOT WIN32)
  find_program(QF_PYTHON3 python3 REQUIRED)
  add_executable(save_crash_tool ${CMAKE_CURRENT_LIST_DIR}/save_crash_tool.cpp)
  target_link_libraries(save_crash_tool PRIVATE quillfen)
  add_test(NAME RegistryKill.FileStaysWholeWhenKilledMidSave
           COMMAND ${QF_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/save_crash.py $<TARGET_FILE:save_crash_tool>)
  set_tests_properties(RegistryKill.FileStaysWholeWhenKilledMidSave PROPERTIES TIMEOUT 300)
endif()
