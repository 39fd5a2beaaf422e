# Cost of the account check: one lookup alone, and GET /api/status over a new connection per request with
# and without the check (as root: namespaces and another uid).
# Run: cmake --build build --target bench_account_check
if(NOT WIN32)
  add_executable(peer_account_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/peer_account_bench.cpp)
  target_link_libraries(peer_account_bench PRIVATE quillfen)
  add_custom_target(bench_account_check
    COMMAND ${CMAKE_SOURCE_DIR}/bench/account_check_bench.sh $<TARGET_FILE:quillfen-agent> $<TARGET_FILE:peer_account_bench>
    DEPENDS quillfen-agent peer_account_bench USES_TERMINAL)
endif()
