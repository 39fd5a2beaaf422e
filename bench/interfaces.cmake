# Cost of one interface listing beside getifaddrs, inside a private namespace with a few interfaces.
# Run (as root): cmake --build build --target bench_interfaces
if(NOT WIN32)
  add_executable(interfaces_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/interfaces_bench.cpp)
  target_link_libraries(interfaces_bench PRIVATE quillfen)
  add_custom_target(bench_interfaces
    COMMAND ${CMAKE_SOURCE_DIR}/bench/interfaces_bench.sh $<TARGET_FILE:interfaces_bench>
    DEPENDS interfaces_bench USES_TERMINAL)
endif()
