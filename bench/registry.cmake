# registry_bench: load and save figures of devices.json and vendors.json, and device list latency.
# It serves the device list through the tests' server (tests/support), so it comes with the tests.
if(TARGET qf_test_support)
  add_executable(registry_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/registry_bench.cpp)
  target_link_libraries(registry_bench PRIVATE qf_test_support)
endif()
