#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (SHA-256), with the code-signing certificate named
# by the environment, and time-stamps the signature; used by the packaging for the two programs, the
# uninstaller and the setup.
#   QF_SIGN_PKCS12          the certificate and its private key (a PKCS#12 file); required
#   QF_SIGN_PASSWORD_FILE   a file whose first line is that file's password (none when unset)
#   QF_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server; required: a signature without a time stamp
#                           stops verifying once the certificate expires. The only network used.
#   QF_SIGN_NO_TIMESTAMP=1  signs without a time stamp instead: for tests only, never for a release
# The key is read where it lies and never copied; the password is handed to osslsigncode as a file, so
# it appears in no command line and no log.
# Usage: sign-file.sh FILE
#        sign-file.sh --check   (only checks the environment, as the packaging does before it builds)
set -euo pipefail
refuse() {
  echo "sign-file.sh: $*" >&2
  exit 1
}
[ -n "${QF_SIGN_PKCS12:-}" ] || refuse "no code-signing certificate (QF_SIGN_PKCS12)"
[ -r "$QF_SIGN_PKCS12" ] || refuse "QF_SIGN_PKCS12: cannot read $QF_SIGN_PKCS12"
if [ -z "${QF_SIGN_TIMESTAMP_URL:-}" ] && [ "${QF_SIGN_NO_TIMESTAMP:-}" != 1 ]; then
  refuse "no time-stamp server (QF_SIGN_TIMESTAMP_URL): a signature without a time stamp stops" \
    "verifying when the certificate expires; refusing to sign"
fi
[ "${1:-}" != --check ] || exit 0
file=${1:?usage: sign-file.sh FILE}
args=(sign -h sha256 -pkcs12 "$QF_SIGN_PKCS12" -n "Quillfen Network Agent")
[ -z "${QF_SIGN_PASSWORD_FILE:-}" ] || args+=(-readpass "$QF_SIGN_PASSWORD_FILE")
[ -z "${QF_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$QF_SIGN_TIMESTAMP_URL")
# osslsigncode writes a new file (it refuses one that exists), which replaces the old one once it is whole.
signed=$(mktemp -u "$(dirname "$file")/.signing.XXXXXX")
trap 'rm -f "$signed"' EXIT
osslsigncode "${args[@]}" -in "$file" -out "$signed" >/dev/null || {
  echo "signing $file failed" >&2
  exit 1
}
chmod --reference="$file" "$signed"
mv -f "$signed" "$file"
