# Read by cpack once per generator, at pack time: what depends on the environment of the packing rather
# than on the build. The signing certificate is never named in the build tree; only the fact that one is
# given decides whether the Windows files are signed.
if(CPACK_GENERATOR STREQUAL "NSIS" AND NOT "$ENV{QF_SIGN_PKCS12}" STREQUAL "")
  # The uninstaller and the setup are signed by makensis as it writes them (the installer script's
  # finalize commands), the two programs in the staging folder before they are packed.
  set(CPACK_QF_SIGN_COMMAND "${CPACK_QF_SCRIPTS_DIR}/sign-file.sh")
  set(CPACK_QF_SIGN_STAGED ON)
endif()
