#!/bin/bash
# The documents of ren_manuals_bench at 150 dpi, ours, mutool draw and pdftoppm in turn,
# ROUNDS times, pinned to one core; prints the median CPU seconds (user + system) of each
# program per manual and the ratios. /usr/bin/time counts in hundredths of a second, so
# the one-page plots example is better read from the bench itself. PGFPLOTS=1 adds the
# pgfplots manual (573 pages, about 40 s a round); PNG=1 writes PNG instead of PPM (ours
# --render-png, mutool -o x.png, pdftoppm -png) and prints the bytes written too.
#   ren_manuals_alternate.sh build-bench/bench/libren/ren_manuals_bench [ROUNDS [CORE]]
set -euo pipefail
ours=$1
rounds=${2:-7}
core=${3:-0}
docs=/usr/share/doc/texlive-doc
out=$(mktemp -d "${TMPDIR:-/dev/shm}/ren_manuals_alternate.XXXXXX")
trap 'rm -rf "$out"' EXIT
files="generic/xypic/xyguide latex/pgfplots/pgfplotsexample generic/tikzducks/tikzducks-doc latex/getmap/getmap latex/base/usrguide"
if [ "${PGFPLOTS:-0}" = 1 ]; then files="$files latex/pgfplots/pgfplots"; fi
render=--render ext=ppm png=
if [ "${PNG:-0}" = 1 ]; then render=--render-png ext=png png=-png; fi
for _ in $(seq "$rounds"); do
  for f in $files; do
    n=$(basename "$f")
    /usr/bin/time -a -o "$out/times" -f "ours $n %U %S" taskset -c "$core" "$ours" $render "$docs/$f.pdf" "$out/o" 150 >/dev/null 2>&1
    echo "ours $n $(cat "$out"/o-* | wc -c)" >> "$out/bytes"
    rm -f "$out"/o-*
    /usr/bin/time -a -o "$out/times" -f "mutool $n %U %S" taskset -c "$core" mutool draw -q -r 150 -o "$out/m%d.$ext" "$docs/$f.pdf" >/dev/null 2>&1
    echo "mutool $n $(cat "$out"/m*."$ext" | wc -c)" >> "$out/bytes"
    rm -f "$out"/m*."$ext"
    /usr/bin/time -a -o "$out/times" -f "pdftoppm $n %U %S" taskset -c "$core" pdftoppm $png -r 150 "$docs/$f.pdf" "$out/p" >/dev/null 2>&1
    echo "pdftoppm $n $(cat "$out"/p*."$ext" | wc -c)" >> "$out/bytes"
    rm -f "$out"/p*."$ext"
  done
done
/usr/bin/python3 - "$out/times" "$out/bytes" <<'PY'
import collections, statistics, sys
d = collections.defaultdict(list)
for line in open(sys.argv[1]):
    t, f, u, s = line.split()
    d[(f, t)].append(float(u) + float(s))
b = {}
for line in open(sys.argv[2]):
    t, f, n = line.split()
    b[(f, t)] = int(n)
for f in ["xyguide", "pgfplotsexample", "tikzducks-doc", "getmap", "usrguide", "pgfplots"]:
    if (f, "ours") not in d:
        continue
    o, m, p = (statistics.median(d[(f, t)]) for t in ("ours", "mutool", "pdftoppm"))
    print("%-16s ours %.3f  mutool %.3f  pdftoppm %.3f  ours/mutool %.2f  ours/pdftoppm %.2f  bytes ours/mutool %.3f" %
          (f, o, m, p, o / max(m, 0.005), o / max(p, 0.005), b[(f, "ours")] / max(b[(f, "mutool")], 1)))
PY
