# `cmake --build build --target bench_status` (as root): status throughput beside nginx, start time,
# idle memory and CPU, inside a private network namespace.
add_custom_target(bench_status
  COMMAND ${CMAKE_SOURCE_DIR}/bench/status_bench.sh $<TARGET_FILE:quillfen-agent>
  DEPENDS quillfen-agent USES_TERMINAL)
