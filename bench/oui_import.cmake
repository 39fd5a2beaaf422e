# Import of the IEEE registry lists from a local HTTPS server, beside Python's csv module, and the
# maker lookups of a scan on the table imported.
# Run: cmake --build build --target bench_oui_import
if(TARGET qf_test_support AND NOT CMAKE_CROSSCOMPILING)
  add_executable(oui_import_bench EXCLUDE_FROM_ALL bench/oui_import_bench.cpp)
  target_link_libraries(oui_import_bench PRIVATE qf_test_support)
  add_custom_target(bench_oui_import
    COMMAND oui_import_bench /usr/share/ieee-data ${CMAKE_SOURCE_DIR}/bench/python_csv.py
    DEPENDS oui_import_bench USES_TERMINAL)
endif()
