#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need. Safe to run again:
# packages already present are left alone, and the package lists are refreshed once per call only
# when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  zlib1g-dev libjpeg62-turbo-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev
  qt6-base-dev libgl-dev googletest libgtest-dev
  fonts-dejavu-core fonts-liberation2
  qpdf poppler-utils mupdf-tools imagemagick img2pdf
  xvfb xauth xdg-utils dbus-daemon locales time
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

# A locale whose decimal separator is a comma, so the tests can show numbers in files ignore it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  "${sudo_cmd[@]}" locale-gen >/dev/null 2>&1 || true
fi
