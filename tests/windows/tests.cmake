# The sources outside the platform layer, and the Windows side of it, compile for Windows (needs the MinGW-w64
# cross compiler; skips otherwise).
if(NOT WIN32)
  add_test(NAME Windows.PortableSourcesCompile
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/portable_sources.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(Windows.PortableSourcesCompile PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS nosan)
endif()
