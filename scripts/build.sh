#!/usr/bin/env bash
# Installs missing dependencies, builds build/kov and runs it once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target kov
./build/kov version
