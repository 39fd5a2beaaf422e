#!/usr/bin/env bash
# Builds the agent (Release) and starts it on 127.0.0.1:51337.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQF_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target quillfen-agent
exec ./build-release/quillfen-agent
