# The README's layout table against the includes of src/: an include that breaks it fails the suite.
if(NOT WIN32)
  add_test(NAME Layout.IncludesFollowTheReadmeTable
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/layout_check.py ${CMAKE_SOURCE_DIR})
  add_test(NAME Layout.CheckFindsPlantedIncludes
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/layout_check_test.py ${CMAKE_SOURCE_DIR})
  set_tests_properties(Layout.IncludesFollowTheReadmeTable Layout.CheckFindsPlantedIncludes PROPERTIES LABELS layout)
endif()

# The coroutine rule of core/coroutines.h over the tokens of src/, and the checker on its own snippets.
if(NOT WIN32)
  add_test(NAME Layout.CoroutineRuleHoldsInSrc
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/coroutine_rule.py ${CMAKE_SOURCE_DIR}/src
                   ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/fuzz)
  add_test(NAME Layout.CoroutineRuleCheckerCases
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/coroutine_rule_test.py)
  set_tests_properties(Layout.CoroutineRuleHoldsInSrc Layout.CoroutineRuleCheckerCases PROPERTIES LABELS layout)
endif()
