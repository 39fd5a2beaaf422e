# The real agent run by one account and called by others, and its IPv6 loopback listener, each inside a
# network namespace of its own (needs root; skips otherwise).
if(NOT WIN32)
  add_test(NAME Accounts.OtherAccountsRefused
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/accounts_test.sh $<TARGET_FILE:quillfen-agent>)
  add_test(NAME Accounts.Ipv6LoopbackHeld
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/ipv6_loopback_test.sh $<TARGET_FILE:quillfen-agent>)
  set_tests_properties(Accounts.OtherAccountsRefused Accounts.Ipv6LoopbackHeld PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
