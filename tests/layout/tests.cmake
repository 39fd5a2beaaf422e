# The README's layout table against the includes of src/: an include that breaks it fails the suite.
if(NOT WIN32)
  add_test(NAME Layout.IncludesFollowTheReadmeTable
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/layout_check.py ${CMAKE_SOURCE_DIR})
  add_test(NAME Layout.CheckFindsPlantedIncludes
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/layout_check_test.py ${CMAKE_SOURCE_DIR})
  set_tests_properties(Layout.IncludesFollowTheReadmeTable Layout.CheckFindsPlantedIncludes PROPERTIES LABELS layout)
endif()
