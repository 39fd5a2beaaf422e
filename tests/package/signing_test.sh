#!/usr/bin/env bash
# Signing a Windows program the way the packaging does (scripts/sign-file.sh), with a throwaway
# certificate and a throwaway time-stamping authority on loopback: a release signature carries a time
# stamp and so outlives its certificate; signing without a time-stamp server is refused, by the signing
# and by the packaging before it builds anything, unless the tests ask for it explicitly.
# Usage: signing_test.sh BUILD_DIR   (the MinGW-w64 build, whose quillfen-agent.exe is signed in a copy)
set -uo pipefail
build=$(readlink -f "$1")
root=$(readlink -f "$(dirname "$0")/../..")
command -v osslsigncode >/dev/null || { echo "SKIP: osslsigncode is not installed"; exit 77; }
source "$(dirname "$0")/../support/checks.sh"
source "$(dirname "$0")/signing.sh"
tmp=$(mktemp -d)
trap 'kill $timestamp_authority_pid 2>/dev/null; rm -rf "$tmp"' EXIT
[ -f "$build/quillfen-agent.exe" ] || { echo "FAIL: $build/quillfen-agent.exe is not built"; exit 1; }
signing_certificate "$tmp/certificate" || { echo "FAIL: cannot make the throwaway certificates"; exit 1; }
timestamp_authority || { echo "FAIL: the time-stamping authority did not start"; exit 1; }
program() { cp "$build/quillfen-agent.exe" "$tmp/$1.exe" && echo "$tmp/$1.exe"; }

echo "== signed with the time-stamp server"
stamped=$(program stamped)
"$root/scripts/sign-file.sh" "$stamped"
check "signed: exit 0" [ $? = 0 ]
check "the signature verifies and carries a verified time stamp" timestamped_by_authority "$stamped"
check "and still verifies once the certificate has expired" signed_by_authority "$stamped" "$(after_expiry)"

echo "== no time-stamp server"
bare=$(program bare)
refusal() { QF_SIGN_TIMESTAMP_URL= "$@" 2>&1 >/dev/null; }
out=$(refusal "$root/scripts/sign-file.sh" "$bare")
check "signing refused: exit 1" [ $? = 1 ]
check "with the reason (got: $out)" has 'no time-stamp server (QF_SIGN_TIMESTAMP_URL)' "$out"
check "the program is left as it was" cmp -s "$bare" "$build/quillfen-agent.exe"
# A packaging that went on would install packages and build both trees: the refusal comes first.
out=$(refusal timeout 60 "$root/scripts/package.sh")
check "packaging refused before it builds: exit 1" [ $? = 1 ]
check "with the reason (got: $(tail -1 <<<"$out"))" has 'no time-stamp server (QF_SIGN_TIMESTAMP_URL)' "$out"

echo "== the tests' explicit signature without a time stamp"
QF_SIGN_TIMESTAMP_URL= QF_SIGN_NO_TIMESTAMP=1 "$root/scripts/sign-file.sh" "$bare"
check "signed: exit 0" [ $? = 0 ]
check "the signature verifies now" signed_by_authority "$bare"
check "it carries no time stamp" grep -q '^Timestamp is not available' "$signing_dir/verify.out"
expired() { ! signed_by_authority "$1" "$(after_expiry)"; }
check "and no longer verifies once the certificate has expired" expired "$bare"
finish
