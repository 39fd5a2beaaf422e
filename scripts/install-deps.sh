#!/usr/bin/env bash
# Installs every Debian and npm package that building, running and testing the agent needs.
# Idempotent and quick when everything is present.
# Usage: scripts/install-deps.sh [run|build|package|windows|fuzz|suite-build|test]
set -euo pipefail
what=${1:-test}
cd "$(dirname "$0")/.."

# The agent opens libcurl.so.4 (libcurl4) on its first download and checks certificates against the
# system's authorities.
run_pkgs=(libcurl4 ca-certificates)
build_pkgs=(cmake ninja-build g++ make pkg-config libboost1.81-dev libboost-json1.81-dev libcurl4-openssl-dev)
# Both packages (scripts/package.sh): the cross compiler for the Windows programs, makensis for the
# installer, dpkg-shlibdeps (dpkg-dev, with file) for the Debian package's dependencies, lintian and
# systemd-analyze (systemd) for its checks, osslsigncode to sign the Windows files and openssl for the
# test run's throwaway certificate. The build trees carry the tests, so googletest too.
package_pkgs=(g++-mingw-w64-x86-64-posix googletest libgtest-dev nsis dpkg-dev file lintian systemd osslsigncode
  openssl)
# The Windows build and its tests under Wine (scripts/windows-build.sh): the -posix cross compiler by
# name, never the mingw-w64 meta packages, which switch the default compiler to the win32 thread model
# and pull in the 32-bit toolchain; curl and iproute2 for its smoke run in a namespace.
windows_pkgs=(g++-mingw-w64-x86-64-posix googletest wine wine64 curl iproute2)
test_pkgs=("${package_pkgs[@]}" iproute2 iputils-ping net-tools nftables dnsmasq-base minidlna
  miniupnpd miniupnpd-nftables mosquitto socat ieee-data curl openssl wrk nginx-light
  chromium procps psmisc wine wine64)
# What configuring and building the test tree needs, and nothing more: scripts/test.sh installs these
# first and builds while it installs the rest. lld and ccache are found when a tree is configured and
# change how it links, so they come before any tree is.
suite_build_pkgs=(googletest libgtest-dev lld ccache python3)
# The fuzz targets (scripts/fuzz.sh): clang and its runtime libraries, which carry libFuzzer and the
# sanitizers.
fuzz_pkgs=(clang-14 libclang-rt-14-dev ccache)
# The machine may carry its own Node.js; Debian's conflicts with it, so take Debian's only when none is there.
command -v npm >/dev/null || test_pkgs+=(nodejs npm)

case $what in
  run) pkgs=("${run_pkgs[@]}") ;;
  build) pkgs=("${run_pkgs[@]}" "${build_pkgs[@]}") ;;
  package) pkgs=("${run_pkgs[@]}" "${build_pkgs[@]}" "${package_pkgs[@]}") ;;
  windows) pkgs=("${build_pkgs[@]}" "${windows_pkgs[@]}") ;;
  fuzz) pkgs=("${run_pkgs[@]}" "${build_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  suite-build) pkgs=("${run_pkgs[@]}" "${build_pkgs[@]}" "${suite_build_pkgs[@]}") ;;
  test) pkgs=("${run_pkgs[@]}" "${build_pkgs[@]}" "${suite_build_pkgs[@]}" "${test_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
  *) echo "usage: $0 [run|build|package|windows|fuzz|suite-build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

SUDO=
[ "$(id -u)" = 0 ] || SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The lab's daemons must never start in the machine's own network namespace, where they would
  # announce themselves on the real network: keep package scripts from starting any service.
  made=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    made=1
  fi
  $SUDO apt-get update -q
  rc=0
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" || rc=$?
  [ "$made" = 1 ] && $SUDO rm -f /usr/sbin/policy-rc.d
  if command -v systemctl >/dev/null; then
    $SUDO systemctl disable --now minidlna miniupnpd mosquitto nginx >/dev/null 2>&1 || true
  fi
  [ "$rc" = 0 ] || exit "$rc"
fi

if [ "$what" = test ] && [ ! -d tests/browser/node_modules/playwright-core ]; then
  (cd tests/browser && npm install --no-audit --no-fund --silent)
fi
