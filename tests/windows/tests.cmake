# The sources outside the platform layer, and the Windows side of it, compile for Windows (needs the MinGW-w64
# cross compiler; skips otherwise).
if(NOT WIN32)
  add_test(NAME Windows.PortableSourcesCompile
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/portable_sources.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(Windows.PortableSourcesCompile PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS nosan)
endif()

# The child program of the Windows process runner tests, built beside the test program, which puts
# its own folder on the search path.
if(WIN32 AND QF_BUILD_TESTS)
  add_executable(qf_child ${CMAKE_CURRENT_LIST_DIR}/child_tool.cpp)
  target_link_options(qf_child PRIVATE -municode)
  add_dependencies(agent_tests qf_child)
endif()

# The rules for IP Helper's neighbour rows and echo replies have no Windows dependency: the Linux test
# program checks them too.
if(NOT WIN32 AND QF_BUILD_TESTS)
  target_sources(agent_tests PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/windows/neighbour_rows.cpp)
endif()
