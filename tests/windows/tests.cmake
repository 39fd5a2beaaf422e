# The sources outside the platform layer, and the Windows side of it, compile for Windows (needs the MinGW-w64
# cross compiler; skips otherwise).
if(NOT WIN32)
  add_test(NAME Windows.PortableSourcesCompile
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/portable_sources.sh ${CMAKE_SOURCE_DIR} windows)
  # The rest of src/, the POSIX side of the platform layer, each file alone too: with the portable sources,
  # every file of src/ is compiled on its own in every run, though every tree compiles them in batches.
  add_test(NAME Build.PosixSourcesCompileAlone
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/portable_sources.sh ${CMAKE_SOURCE_DIR} posix)
  set_tests_properties(Build.PosixSourcesCompileAlone PROPERTIES TIMEOUT 300 LABELS nosan COST 900)
  # The longest test of the normal tree (a compiler per core for about two minutes): started first, so the
  # shorter tests fill the other core around it rather than leaving it waiting at the end.
  set_tests_properties(Windows.PortableSourcesCompile PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS nosan
                       COST 1000)
endif()

# The child program of the Windows process runner tests, built beside the test program, which puts
# its own folder on the search path.
if(WIN32 AND QF_BUILD_TESTS)
  add_executable(qf_child ${CMAKE_CURRENT_LIST_DIR}/child_tool.cpp)
  target_link_options(qf_child PRIVATE -municode)
  add_dependencies(agent_tests qf_child)
  add_test(NAME WindowsBuild.EveryFileAgreesOnBoostsThreadClass
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/one_thread_class.sh ${CMAKE_NM} $<TARGET_FILE:quillfen-agent>
                   $<TARGET_FILE:agent_tests>)
  set_tests_properties(WindowsBuild.EveryFileAgreesOnBoostsThreadClass PROPERTIES LABELS unit)
endif()

# The reader of "arp -a" listings and the rules for IP Helper's neighbour rows, echo replies, redirect
# addresses, socket owners and reserved ports have no Windows dependency: the Linux test program checks
# them too.
if(NOT WIN32 AND QF_BUILD_TESTS)
  target_sources(agent_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/windows/neighbour_rows.cpp
                                     ${CMAKE_SOURCE_DIR}/src/platform/windows/arp_text.cpp
                                     ${CMAKE_SOURCE_DIR}/src/platform/windows/redirect_url.cpp
                                     ${CMAKE_SOURCE_DIR}/src/platform/windows/socket_owner_rules.cpp
                                     ${CMAKE_SOURCE_DIR}/src/platform/windows/reserved_port.cpp)
endif()

# The Windows agent scans the lab under Wine, checked as the Linux agent is. Its wine prefix is not the
# unit tests' one: Wine works in its server's network namespace, so the lab needs a server started
# inside it, and a prefix has only one server at a time. The prefix is made on the first run and kept.
if(WIN32 AND QF_BUILD_TESTS)
  set(QF_LAB_PREFIX qft CACHE STRING "Name prefix of the lab's namespaces for the Windows lab scan")
  set(QF_LAB ${CMAKE_SOURCE_DIR}/tests/lab/lab.sh)
  add_test(NAME lab.scan_e2e_wine
           COMMAND ${QF_LAB} session ${QF_LAB} exec agent /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/lab/scan_e2e.py
                   --wine ${CMAKE_BINARY_DIR}/wine-lab-prefix $<TARGET_FILE:quillfen-agent>)
  # The Windows neighbour sources against the lab's peers.
  add_executable(lab_echo_tests ${CMAKE_CURRENT_LIST_DIR}/echo_lab_test.cpp)
  target_link_libraries(lab_echo_tests PRIVATE qf_test_support)
  add_test(NAME lab.echo_wine
           COMMAND ${QF_LAB} session ${QF_LAB} exec agent ${CMAKE_CURRENT_LIST_DIR}/lab_wine.sh
                   ${CMAKE_BINARY_DIR}/wine-lab-prefix $<TARGET_FILE:lab_echo_tests>)
  # Alone: their scans are timed against the sweep, and unit tests under Wine would load both cores.
  # Their Windows programs run through cmake/wine-run.sh, as every test's do: a crash fails them.
  set_tests_properties(lab.echo_wine lab.scan_e2e_wine PROPERTIES LABELS lab RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 900
                       ENVIRONMENT NSLAB_PREFIX=${QF_LAB_PREFIX})
endif()

# The fatal line and the supervisor's wait when the agent's port may not be bound though no program holds
# it (a real refusal under Wine, by an ordinary account in a namespace that keeps low ports privileged).
if(WIN32 AND QF_BUILD_TESTS)
  add_test(NAME WindowsWine.ReservedPortSaidAndWaitedFor
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/reserved_port_wine.sh ${CMAKE_BINARY_DIR})
  # Long (it waits for the supervisor's retries): started early, beside the unit tests.
  set_tests_properties(WindowsWine.ReservedPortSaidAndWaitedFor PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                       FAIL_REGULAR_EXPRESSION "FAIL: " COST 500)
endif()

# The Windows agent asked to end under Wine (the end of the session, the supervisor's stop) while a label's
# save is behind, and a read-only devices.json replaced. Alone: it times its steps against the retry's waits.
if(WIN32 AND QF_BUILD_TESTS)
  add_test(NAME Windows.SessionEndSavesWhatWaits
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/session_end_wine.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Windows.SessionEndSavesWhatWaits PROPERTIES LABELS faults RUN_SERIAL TRUE
                       SKIP_RETURN_CODE 77 TIMEOUT 300 FAIL_REGULAR_EXPRESSION "FAIL: ")
endif()
