# The real binary under hostile load (idle, slow-header, unfinished-body and pipelined clients) in a
# network namespace of its own: status keeps answering and descriptors and memory stay bounded. Needs
# root (skips otherwise). The same script with --bench runs longer and prints the figures.
if(NOT WIN32)
  find_program(QF_PYTHON3 python3 REQUIRED)
  add_test(NAME Load.StatusAnswersUnderHostileClients
           COMMAND ${QF_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/load_test.py $<TARGET_FILE:quillfen-agent>)
  # Sanitizers slow the agent and change its memory figures; the normal build runs it. It runs alone:
  # its load would slow the time-out tests beside it.
  # The connection cap: as many clients as that load against a descriptor limit that puts the cap below
  # them.
  add_test(NAME Load.ConnectionCapRefusesBeyondItAndRecovers
           COMMAND ${QF_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/load_test.py --cap $<TARGET_FILE:quillfen-agent>)
  set_tests_properties(Load.StatusAnswersUnderHostileClients Load.ConnectionCapRefusesBeyondItAndRecovers
                       PROPERTIES LABELS "load;nosan" SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
endif()
