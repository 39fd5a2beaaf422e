# Faults on disk under the real binary, each in mount and network namespaces of its own: a full disk, a
# read-only data folder, the folder removed while running, devices.json replaced by a directory, an
# unreadable devices.json, and the agent asked to end while a save is behind. Needs root (skips
# otherwise); a few seconds each.
if(NOT WIN32)
  find_program(QF_PYTHON3 python3 REQUIRED)
  foreach(fault full readonly removed directory unreadable ending)
    add_test(NAME DiskFaults.${fault}
             COMMAND ${QF_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/disk_faults.py $<TARGET_FILE:quillfen-agent> ${fault})
    set_tests_properties(DiskFaults.${fault} PROPERTIES LABELS faults SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
endif()
