# `cmake --build build --target bench_load` (as root): the load test's hostile clients for a minute
# against the real binary in a private network namespace; status p50/p99 under load, connections held,
# the agent's descriptors and memory (tests/load/load_test.py --bench).
if(NOT WIN32)
  add_custom_target(bench_load
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/load/load_test.py --bench $<TARGET_FILE:quillfen-agent>
    DEPENDS quillfen-agent USES_TERMINAL)
endif()
