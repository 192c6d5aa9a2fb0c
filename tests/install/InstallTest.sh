#!/usr/bin/env bash
# Installs the writer component of a build tree into a temporary prefix and builds a small program
# against it twice, once through the CMake package and once through pkg-config alone; each program
# must write a one-page PDF that independent readers accept.
#
#   InstallTest.sh BUILD-DIR CONSUMER-SOURCE-DIR [CMAKE] [C++ COMPILER]
set -euo pipefail
build="$1"
consumer="$2"
cmake="${3:-cmake}"
cxx="${4:-c++}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" --component writer >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install of the writer component"; }

# Only the public headers are installed, and nothing of the application or the tools.
[ -f "$prefix/include/photoleaf/pdf/Document.h" ] || fail "public header Document.h not installed"
if find "$prefix" -name '*.cpp' -o -name 'photoleaf-convert' | grep -q .; then
  fail "sources or programs installed with the writer"
fi

check_pdf() {
  local pdf="$1"
  [ -s "$pdf" ] || fail "$pdf was not written"
  qpdf --check "$pdf" >"$work/qpdf.log" 2>&1 || { cat "$work/qpdf.log" >&2; fail "qpdf --check $pdf"; }
  local pages
  pages="$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')"
  [ "$pages" = "1" ] || fail "pdfinfo counts '$pages' pages in $pdf, expected 1"
  pdfinfo -url "$pdf" | grep -q '^ *1 *Annotation *https://example.com/$' ||
    fail "pdfinfo does not list the consumer's link in $pdf"
  echo "ok: $pdf (1 page with its link, qpdf --check passes)"
}

# 1. The CMake package: find_package(PhotoleafPDF) and the imported target Photoleaf::pdf.
"$cmake" -S "$consumer" -B "$work/by-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configuring the consumer with find_package"; }
"$cmake" --build "$work/by-cmake" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "building the consumer with find_package"; }
"$work/by-cmake/consumer" "$work/by-cmake.pdf" || fail "the consumer built with CMake"
check_pdf "$work/by-cmake.pdf"

# 2. pkg-config alone, as a Makefile would use it.
pcdir="$(dirname "$(find "$prefix" -name photoleaf-pdf.pc | head -n 1)")"
[ -f "$pcdir/photoleaf-pdf.pc" ] || fail "photoleaf-pdf.pc not installed"
flags="$(PKG_CONFIG_PATH="$pcdir" pkg-config --static --cflags --libs photoleaf-pdf)" ||
  fail "pkg-config --static --cflags --libs photoleaf-pdf"
# shellcheck disable=SC2086 # the flags are separate words
"$cxx" -std=c++20 -o "$work/by-pkg-config" "$consumer/main.cpp" $flags ||
  fail "building the consumer with the pkg-config flags: $flags"
"$work/by-pkg-config" "$work/by-pkg-config.pdf" || fail "the consumer built with pkg-config"
check_pdf "$work/by-pkg-config.pdf"
