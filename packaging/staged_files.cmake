# Run by cpack on the staging folder, after the files are installed (and stripped) there and before they
# are packed. Every file gets the time of the commit (SOURCE_DATE_EPOCH), so that the packages do not
# carry the time of the build; the Windows programs are signed here when a certificate is given, after
# the strip that would otherwise break their signature.
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
if(CPACK_QF_SIGN_STAGED)
  file(GLOB_RECURSE programs "${staged}/*.exe")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_QF_SCRIPTS_DIR}/sign-file.sh" "${program}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND find "${staged}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
