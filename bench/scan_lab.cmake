# `cmake --build build --target bench_scan_lab` (as root): quick and deep scans of the lab's /24 by
# the real agent beside the floor of its waits, nmap and arp-scan; the two ways of pinging; the
# agent's CPU time and peak memory. Brings its own lab up and down (tests/lab/lab.sh).
if(NOT WIN32)
  add_executable(ping_sweep_bench ${CMAKE_SOURCE_DIR}/bench/ping_sweep_bench.cpp)
  target_link_libraries(ping_sweep_bench PRIVATE quillfen)
  add_custom_target(bench_scan_lab
    COMMAND ${CMAKE_SOURCE_DIR}/bench/scan_lab.sh $<TARGET_FILE:quillfen-agent> $<TARGET_FILE:ping_sweep_bench>
    DEPENDS quillfen-agent ping_sweep_bench USES_TERMINAL)
endif()
