#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the ordinary build (warnings as
# errors), and a clang build with AddressSanitizer + UndefinedBehaviorSanitizer whose suites and
# time-boxed fuzz targets run as one test of the ordinary build, so ctest's final summary covers
# everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="$(nproc)"

CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPHOTOLEAF_SANITIZE=ON -DPHOTOLEAF_FUZZ=ON -DPHOTOLEAF_BUILD_APP=OFF \
  -DPHOTOLEAF_FUZZ_SECONDS="${PHOTOLEAF_FUZZ_SECONDS:-30}" >/dev/null
cmake --build "$root/build-asan" -j"$jobs"

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHOTOLEAF_WERROR=ON \
  -DPHOTOLEAF_SANITIZER_BUILD="$root/build-asan" >/dev/null
cmake --build "$root/build" -j"$jobs"

cd "$root/build"
ctest --output-on-failure -j"$jobs" --timeout 1500
