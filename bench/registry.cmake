# registry_bench: load and save figures of devices.json and vendors.json, and device list latency.
add_executable(registry_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/registry_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/test_server.cpp)
target_include_directories(registry_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(registry_bench PRIVATE quillfen)
