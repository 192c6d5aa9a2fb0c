#!/usr/bin/env bash
# Takes the documentation's screenshots of the real application under Xvfb: the main window with
# the welcome panel, with a filled list, and with a filled list at a 14-point desktop font.
# Installs what it needs besides the build's packages (xvfb, xauth, imagemagick) through
# scripts/install-deps.sh.
#   bash docs/screenshots.sh [path/to/photoleaf]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh" xvfb xauth imagemagick
app="${1:-$root/build/app/photoleaf}"
demo=/tmp/photoleaf-demo
rm -rf "$demo"
mkdir -p "$demo/home/Pictures/Holiday" "$demo/run"
chmod 700 "$demo/run"
trap 'rm -rf "$demo"' EXIT

# A few pictures of our own to list.
colours=("sky blue:sea green" "orange:firebrick" "gold:dark olive green" "plum:midnight blue"
         "light pink:indian red" "khaki:sienna" "pale turquoise:steel blue")
for i in "${!colours[@]}"; do
  convert -size 640x480 "gradient:${colours[$i]/:/-}" \
    "$demo/home/Pictures/Holiday/IMG_$(printf %04d $((i + 1))).jpg"
done

shoot() {
  env HOME="$demo/home" XDG_RUNTIME_DIR="$demo/run" PHOTOLEAF_SCREENSHOT="$1" "${@:2}" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$app"
}
shoot "$root/docs/main-window-welcome.png"
shoot "$root/docs/main-window-list.png" PHOTOLEAF_SCREENSHOT_FOLDER="$demo/home/Pictures/Holiday"
shoot "$root/docs/main-window-list-14pt.png" PHOTOLEAF_SCREENSHOT_FOLDER="$demo/home/Pictures/Holiday" \
  PHOTOLEAF_SCREENSHOT_FONT_POINTS=14
echo "Saved docs/main-window-welcome.png, docs/main-window-list.png and docs/main-window-list-14pt.png"
