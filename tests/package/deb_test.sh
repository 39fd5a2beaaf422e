#!/usr/bin/env bash
# The Debian package, end to end: built from this tree by CPack, checked by lintian, installed with
# dpkg, its agent started inside a network namespace of its own (only lo) and asked for
# /api/status with the labels of a data folder made beforehand, its user unit verified by systemd,
# then removed and purged, which must leave that data folder alone. The machine is left as it was.
# Usage: deb_test.sh BUILD_DIR   (needs root; skips otherwise, and where the package was installed by
# something else than this test, since the test would remove it)
set -uo pipefail
build=$(readlink -f "$1")

[ "$(id -u)" = 0 ] || { echo "SKIP: installing a package needs root"; exit 77; }
for tool in lintian systemd-analyze dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh test)"; exit 77; }
done
# One run at a time on a machine: two would install and remove the one package under each other.
exec 9>/tmp/quillfen-deb-test.lock
flock 9
tmp=$(mktemp -d)
# Present from just before the install until the purge: a package found installed with it there is
# what a run killed in between left behind, not a user's.
stamp=/var/tmp/quillfen-deb-test.installed
# dpkg refuses at once while another package manager holds its lock: wait for it a while.
dpkg_locked() {
  local until=$((SECONDS + 120))
  until dpkg "$@" 2>"$tmp/dpkg.err"; do
    grep -q 'lock' "$tmp/dpkg.err" && [ "$SECONDS" -lt "$until" ] || { cat "$tmp/dpkg.err" >&2; return 1; }
    sleep 1
  done
}
not_installed() { ! dpkg-query -W -f '${Status}' quillfen-agent 2>/dev/null | grep -Eq ' (installed|config-files)$'; }
purge() { dpkg_locked --purge quillfen-agent >/dev/null && rm -f "$stamp"; }

if ! not_installed; then
  if [ ! -e "$stamp" ]; then
    echo "SKIP: quillfen-agent is installed on this machine, not by this test; the test would remove it"
    rm -rf "$tmp"
    exit 77
  fi
  echo "== purging the package an earlier run of this test left installed"
  purge && not_installed || { echo "FAIL: cannot purge the package an earlier run left installed"; rm -rf "$tmp"; exit 1; }
fi
installed=0
before_teardown() { [ "$installed" = 1 ] && purge; }
source "$(dirname "$0")/../support/namespaces.sh"
source "$(dirname "$0")/../support/checks.sh"
ns_private qf-deb-$$ "installing a package"

echo "== building the package"
(cd "$build" && cpack -G DEB -B "$tmp/dist" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/dist/*.deb)
dpkg-deb -f "$deb" Depends >"$tmp/depends"
check "runtime dependencies declared: $(cat "$tmp/depends")" \
  grep -Eq '^libcurl4, ca-certificates, .*libc6 \(>= ' "$tmp/depends"
dpkg-deb -c "$deb" >"$tmp/contents"
check "binary in /usr/bin, user unit in /usr/lib/systemd/user, copyright, changelog, man page" \
  bash -c "for f in usr/bin/quillfen-agent usr/lib/systemd/user/quillfen-agent.service \
    usr/share/doc/quillfen-agent/copyright usr/share/doc/quillfen-agent/changelog.Debian.gz \
    usr/share/man/man1/quillfen-agent.1.gz; do grep -q \" \./\$f\$\" '$tmp/contents' || exit 1; done"
# Only the archive's own rule is left out: a first upload to Debian closes its bug, and this
# package is not for Debian's archive.
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" >"$tmp/lintian" 2>&1
check "lintian: no error or warning" [ $? = 0 ]
grep -v 'root privileges' "$tmp/lintian"

# The user's labels from before: the package must never touch them.
home=$tmp/home
data=$home/.config/Quillfen/NetworkAgent
mkdir -p "$data"
printf '{"mac:AA:BB:CC:DD:EE:02":{"mac":"AA:BB:CC:DD:EE:02","ip":"10.0.0.2","userLabel":"Imprimante du salon","known":true}}' \
  >"$data/devices.json"

echo "== dpkg -i"
touch "$stamp"
dpkg_locked -i "$deb" >/dev/null && installed=1
check "installed" [ "$installed" = 1 ]
check "the binary is /usr/bin/quillfen-agent" test -x /usr/bin/quillfen-agent
out=$(systemd-analyze verify --man=no /usr/lib/systemd/user/quillfen-agent.service 2>&1)
check "systemd-analyze verify: the unit is valid${out:+: $out}" test $? = 0 -a -z "$out"
check "unit restarts on failure, after a pause" \
  grep -Eqz 'Restart=on-failure.*RestartSec=[1-9]' /usr/lib/systemd/user/quillfen-agent.service

ip netns exec "$ns" env -i HOME="$home" /usr/bin/quillfen-agent 2>"$tmp/agent.err" &
agent=$!
serving() { agent_status | grep -q '"ok":true'; }
wait_for 10 serving
check "the installed agent answers /api/status" has '"platform":"linux/amd64".*"version":"1.0.0"' "$(agent_status)"
check "with the labels from before" \
  has 'Imprimante du salon' "$(in_ns curl -s --max-time 3 http://127.0.0.1:51337/api/devices)"
kill "$agent"; wait "$agent" 2>/dev/null

# Removal and purge run with the home that holds the data: a maintainer script that cleaned up the
# user's data folder would find it there.
echo "== dpkg -r, then --purge"
HOME=$home dpkg_locked -r quillfen-agent >/dev/null
check "removed: binary and unit gone" test ! -e /usr/bin/quillfen-agent -a ! -e /usr/lib/systemd/user/quillfen-agent.service
check "the data folder is kept after removal" grep -q 'Imprimante du salon' "$data/devices.json"
HOME=$home purge && installed=0
check "purged" not_installed
check "the data folder is kept after purge" grep -q 'Imprimante du salon' "$data/devices.json"

finish
