#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests use, plus any packages named as
# arguments (the scripts that need more, such as bench/convert.sh or docs/screenshots.sh, pass
# their own). Safe to run again: packages already present are left alone, and the package lists
# are refreshed once per call only when something is missing.
#
#   scripts/install-deps.sh [EXTRA-PACKAGE...]
set -euo pipefail

packages=(
  # compilers and build tools; clang and its runtime for the sanitizer and fuzz build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # libraries of the writer, the application and the tests; fontconfig, FreeType and HarfBuzz for
  # the installed fonts
  zlib1g-dev libjpeg62-turbo-dev libssl-dev qt6-base-dev libgtest-dev libfontconfig-dev
  libfreetype-dev libharfbuzz-dev
  # the font the application draws its artwork with; the font tests' faces: metric-compatible
  # stand-ins for Arial, Times New Roman and Courier New, a Chinese TrueType collection, and
  # CFF-based OpenType faces that do not count as TrueType; their AFM metric files give the
  # standard fonts' widths
  fonts-dejavu-core fonts-liberation2 fonts-wqy-microhei fonts-urw-base35
  # the font tests read the faces' tables a second way to check them (also makes the fuzz corpus)
  python3-fonttools
  # independent PDF readers the tests hand every file to
  qpdf poppler-utils mupdf-tools
  # an independent EMF producer the metafile tests compare the recorder with, and two programs
  # that export drawings as EMF and render them to PNG, which the converter's output is compared
  # with
  libemf-dev libreoffice-draw-nogui inkscape
  # cairo draws the same text as the embedded-subset benchmark, for its figures to be compared
  python3-cairo
  # a private session bus for the application tests; the comma-decimal locale for the writer's
  # number tests
  dbus-daemon locales
  # the validators of the desktop entry and the AppStream metainfo the application tests run
  desktop-file-utils appstream
  # the filesystems the writer's tests and bench/bench_reflink make on loop devices (XFS with
  # reflink, btrfs, ext4), and filefrag, which shows the blocks a PDF shares with its pictures
  xfsprogs btrfs-progs e2fsprogs
  "$@"
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# A locale whose decimal separator is a comma, so the tests can show that numbers in files ignore
# it. A failure to make it stops here with the tool's own message.
has_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }
if ! has_locale; then
  if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
  if ! has_locale; then
    echo "install-deps.sh: locale-gen ran, but de_DE.UTF-8 is still not available" >&2
    exit 1
  fi
fi
