# Lab tests: the real sources and the real agent against real peers in a LAN of network namespaces
# (tests/lab/lab.sh). They need root and skip (exit 77) without it; each one brings its own lab up
# and down under the lab's lock, so two of them never share or fight over one lab.
if(NOT WIN32)
  add_executable(lab_sources_tests ${CMAKE_SOURCE_DIR}/tests/lab/sources_lab_test.cpp)
  target_link_libraries(lab_sources_tests PRIVATE qf_test_support)

  set(QF_LAB ${CMAKE_SOURCE_DIR}/tests/lab/lab.sh)
  add_test(NAME lab.verify COMMAND ${QF_LAB} session ${QF_LAB} verify)
  add_test(NAME lab.sources COMMAND ${QF_LAB} session ${QF_LAB} exec agent $<TARGET_FILE:lab_sources_tests>)
  add_test(NAME lab.scan_e2e
           COMMAND ${QF_LAB} session ${QF_LAB} exec agent /usr/bin/python3
                   ${CMAKE_SOURCE_DIR}/tests/lab/scan_e2e.py $<TARGET_FILE:quillfen-agent>)
  # The lab's tests run one after another (one lab at a time) and take the longest of a tree together:
  # started first, so the other tests fill the other core beside them instead of the lab's queue ending
  # the stage alone.
  set_tests_properties(lab.verify lab.sources lab.scan_e2e PROPERTIES
                       LABELS lab RESOURCE_LOCK qf_lab SKIP_RETURN_CODE 77 TIMEOUT 900
                       ENVIRONMENT NSLAB_PREFIX=qft COST 500)
endif()
