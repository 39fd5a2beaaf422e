#!/usr/bin/env bash
# Builds both packages into dist/: the Debian package of the Linux build (dist/*.deb) and the Windows
# installer of the MinGW-w64 cross-build (dist/*-setup.exe), each with its SHA-256 file. Installs what
# it needs first. Reuses the build folders of scripts/test.sh (build, build-win), so after a test run
# it only packs.
#
# Signed when a code-signing certificate is given (scripts/sign-file.sh says how): both programs, the
# uninstaller and the setup, with Authenticode SHA-256, time-stamped (a time-stamp server is required). The packages carry the time of the commit, not of
# the build (SOURCE_DATE_EPOCH), so scripts/reproduce.sh can rebuild them bit for bit.
set -euo pipefail
cd "$(dirname "$0")/.."
# A certificate without a time-stamp server is refused here, before anything is built.
if [ -n "${QF_SIGN_PKCS12:-}" ]; then
  scripts/sign-file.sh --check
  echo "signing the Windows programs and the setup with $(basename "$QF_SIGN_PKCS12")"
else
  echo "no code-signing certificate (QF_SIGN_PKCS12): the Windows programs and the setup are not signed"
fi
scripts/install-deps.sh package
jobs=${JOBS:-$(nproc)}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=0
fi
export SOURCE_DATE_EPOCH
dist=$PWD/dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The shipped programs are built by the presets' configurations, as scripts/reproduce.sh builds them.
pack() {  # pack PRESET GENERATOR OUT
  local preset=$1 generator=$2 out=$3 dir
  dir=$(scripts/configure.sh "$preset")
  nice cmake --build "$dir" -j"$jobs" --target quillfen-agent $([ "$generator" = NSIS ] && echo quillfen-supervisor)
  (cd "$dir" && cpack -G "$generator" -B "$work/$out" >"$work/$out.log") || {
    cat "$work/$out.log"
    return 1
  }
}

pack normal DEB DEB
pack win NSIS NSIS
mkdir -p "$dist"
rm -rf "$dist"/*.deb "$dist"/*.deb.sha256 "$dist"/*-setup.exe "$dist"/*-setup.exe.sha256 "$dist/unsigned"
mv "$work"/DEB/*.deb "$work"/DEB/*.deb.sha256 "$work"/NSIS/*-setup.exe "$work"/NSIS/*-setup.exe.sha256 "$dist"/
# A signature cannot be rebuilt: beside a signed setup goes the same setup unsigned, which
# scripts/reproduce.sh compares with its rebuild (the signed one differs from it by the signatures only).
if [ -n "${QF_SIGN_PKCS12:-}" ]; then
  QF_SIGN_PKCS12= pack win NSIS unsigned
  mkdir -p "$dist/unsigned"
  mv "$work"/unsigned/*-setup.exe "$work"/unsigned/*-setup.exe.sha256 "$dist/unsigned"/
fi
ls -lR "$dist"
