# `cmake --build build --target bench_soak` (as root): 300 lab scans with label calls and device lists
# in parallel; the agent's memory, descriptors and threads first, peak and last (bench/soak.sh).
if(NOT WIN32)
  add_custom_target(bench_soak
    COMMAND ${CMAKE_SOURCE_DIR}/bench/soak.sh $<TARGET_FILE:quillfen-agent> 300
    DEPENDS quillfen-agent USES_TERMINAL)
endif()
