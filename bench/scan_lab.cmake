# `cmake --build build --target bench_scan_lab` (as root): quick and deep scans of the lab's /24 by
# the real agent beside the floor of its waits, nmap and arp-scan; the two ways of pinging; the
# agent's CPU time and peak memory, its threads and memory once idle; the same scans by the Windows agent under Wine. Brings its own lab
# up and down (tests/lab/lab.sh).
# The sweep and the lab's test for "am I inside it" are the lab tests' own (tests/support).
if(NOT WIN32 AND TARGET qf_test_support)
  add_executable(ping_sweep_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/ping_sweep_bench.cpp)
  target_link_libraries(ping_sweep_bench PRIVATE qf_test_support)
  # The Windows agent under Wine joins the run when its cross-build is there.
  set(QF_WINDOWS_AGENT ${CMAKE_SOURCE_DIR}/build-win/quillfen-agent.exe CACHE FILEPATH
      "The Windows agent that the lab scan benchmark also runs under Wine, when it exists")
  add_custom_target(bench_scan_lab
    COMMAND ${CMAKE_SOURCE_DIR}/bench/scan_lab.sh $<TARGET_FILE:quillfen-agent> $<TARGET_FILE:ping_sweep_bench>
            5 ${QF_WINDOWS_AGENT}
    DEPENDS quillfen-agent ping_sweep_bench USES_TERMINAL)
endif()
