#!/usr/bin/env bash
# Times photoleaf-convert against img2pdf and a plain copy of the same bytes, interleaved in one
# run, at N pictures of about M MB and at N/4, and prints medians, peak memory and ratios.
#
#   bench/convert.sh [N=200] [MB=2] [ROUNDS=5] [BUILD=build-release]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-200}"
megabytes="${2:-2}"
rounds="${3:-5}"
build="${4:-build-release}"
# The comparison and its measuring tools are needed here only, so they are installed here.
bash "$root/scripts/install-deps.sh" img2pdf time imagemagick python3
tool="$root/$build/tools/photoleaf-convert"
if [ ! -x "$tool" ]; then
  cmake -S "$root" -B "$root/$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPHOTOLEAF_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/$build" --target photoleaf-convert >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$tool" "$work" "$count" "$megabytes" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time

tool, work, count, megabytes, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])

# One noisy picture of about the wanted size (noise compresses badly), then copies that differ
# by a comment segment after the start-of-image marker.
side = 600
while True:
    base = os.path.join(work, "base.jpg")
    subprocess.run(["convert", "-size", f"{side}x{side}", "xc:", "+noise", "Random", "-quality", "92", base], check=True)
    size = os.path.getsize(base)
    if size >= megabytes * 1e6 * 0.95:
        break
    side = int(side * max(1.05, (megabytes * 1e6 / size) ** 0.5))
data = open(base, "rb").read()
pictures = []
os.makedirs(os.path.join(work, "pictures"))
for i in range(count):
    text = f"picture {i}".encode()
    segment = b"\xff\xfe" + (len(text) + 2).to_bytes(2, "big") + text
    path = os.path.join(work, "pictures", f"p{i:04d}.jpg")
    with open(path, "wb") as f:
        f.write(data[:2] + segment + data[2:])
    pictures.append(path)

def measure(args):
    # GNU time reports the program's own peak resident size; a child of this interpreter would
    # count the interpreter's memory it was forked with.
    report = os.path.join(work, "rss")
    # Start every run with no dirty pages left by the previous one, so no run pays for another's
    # write-back.
    os.sync()
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + args, check=True,
                   stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    return elapsed, int(open(report).read().split()[-1]) / 1024.0

def point(n):
    files = pictures[:n]
    out = os.path.join(work, "out")
    commands = {
        "plain copy": ["sh", "-c", 'cat "$@" > "$0"', out + ".bin"] + files,
        "photoleaf-convert": [tool, "-o", out + ".pdf"] + files,
        "img2pdf": ["img2pdf", "-o", out + "-img2pdf.pdf"] + files,
    }
    times = {k: [] for k in commands}
    peaks = {k: 0.0 for k in commands}
    outputs = [out + ".bin", out + ".pdf", out + "-img2pdf.pdf"]
    for _ in range(rounds):
        for name, args in commands.items():
            t, rss = measure(args)
            times[name].append(t)
            peaks[name] = max(peaks[name], rss)
            for o in outputs:
                if os.path.exists(o):
                    os.remove(o)
    total = sum(os.path.getsize(f) for f in files) / 1e6
    print(f"\n{n} pictures, {total:.0f} MB, median of {rounds} interleaved runs")
    print(f"  {'':18} {'median s':>9} {'peak RSS MB':>12}")
    medians = {k: statistics.median(v) for k, v in times.items()}
    for name in commands:
        print(f"  {name:18} {medians[name]:9.3f} {peaks[name]:12.1f}")
    print(f"  photoleaf-convert / plain copy: {medians['photoleaf-convert'] / medians['plain copy']:.2f}")
    print(f"  photoleaf-convert / img2pdf:    {medians['photoleaf-convert'] / medians['img2pdf']:.2f}")

print(f"pictures of {len(data) / 1e6:.2f} MB")
point(count)
point(max(1, count // 4))
PY
