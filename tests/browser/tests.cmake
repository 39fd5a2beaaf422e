# The local page in headless Chromium: the real agent binary and the browser run inside network
# namespaces that the tests make (root only; skipped elsewhere). The agent's memory safety is covered
# by the handler tests, so these stay out of the sanitizer builds.
if(NOT WIN32)
  set(QF_BROWSER_DIR ${CMAKE_CURRENT_LIST_DIR})

  add_test(NAME Browser.LocalPage COMMAND ${QF_BROWSER_DIR}/run.sh local_page.test.js)
  set_tests_properties(Browser.LocalPage PROPERTIES
    LABELS "browser;nosan" SKIP_RETURN_CODE 77 TIMEOUT 300
    ENVIRONMENT "QF_AGENT=$<TARGET_FILE:quillfen-agent>")

  # The lab's own lock and prefix are shared with the other lab tests, so no two of them use one lab at once.
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/lab/lab.sh)
    add_test(NAME Browser.LabScan COMMAND ${QF_BROWSER_DIR}/run.sh lab_scan.test.js)
    set_tests_properties(Browser.LabScan PROPERTIES
      LABELS "browser;lab;nosan" SKIP_RETURN_CODE 77 TIMEOUT 300 RESOURCE_LOCK qf_lab COST 500
      ENVIRONMENT "QF_AGENT=$<TARGET_FILE:quillfen-agent>;QF_LAB=${CMAKE_SOURCE_DIR}/tests/lab/lab.sh;NSLAB_PREFIX=qft;QF_ARTIFACTS=${QF_BROWSER_DIR}/artifacts")
  endif()
endif()
