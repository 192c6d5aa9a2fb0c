#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the application.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# xdg-utils: the application opens the finished PDF and its folder with xdg-open.
bash "$root/scripts/install-deps.sh" xdg-utils
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPHOTOLEAF_BUILD_TESTS=OFF -DPHOTOLEAF_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-release" -j"$(nproc)"
if [ -x "$root/build-release/app/photoleaf" ]; then
  exec "$root/build-release/app/photoleaf" "$@"
fi
exec "$root/build-release/tools/photoleaf-convert" --help
