#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (SHA-256), with the code-signing certificate named
# by the environment; used by the packaging for the two programs, the uninstaller and the setup.
#   QF_SIGN_PKCS12          the certificate and its private key (a PKCS#12 file); required
#   QF_SIGN_PASSWORD_FILE   a file whose first line is that file's password (none when unset)
#   QF_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (none when unset: no network is used)
# The key is read where it lies and never copied; the password is handed to osslsigncode as a file, so
# it appears in no command line and no log.
# Usage: sign-file.sh FILE
set -euo pipefail
file=$1
: "${QF_SIGN_PKCS12:?no code-signing certificate (QF_SIGN_PKCS12)}"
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
