#!/bin/sh
# Throughput of the kform command against PROJ's cs2cs on the same job:
# EUREF89 geographic to EUREF89 UTM zone 32 for a generated file of positions
# (default one million lines), run side by side. Prints lines per second.
# usage: bench/cli_throughput.sh [BUILD_DIR] [LINES]
set -eu
build=${1:-build}
lines=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$lines" > "$work/in.txt" <<'PY'
import random, sys
random.seed(42)
for _ in range(int(sys.argv[1])):
    print("%.9f %.9f %.3f" % (random.uniform(58.0, 71.0), random.uniform(5.0, 12.0),
                              random.uniform(0, 2000)))
PY
now() { date +%s.%N; }
t0=$(now)
"$build/kform" convert euref89-geo euref89-utm32 "$work/in.txt" > "$work/kform.out"
t1=$(now)
cs2cs -r -f %.4f +proj=longlat +ellps=GRS80 +to +proj=utm +zone=32 +ellps=GRS80 \
    < "$work/in.txt" > "$work/cs2cs.out"
t2=$(now)
python3 - "$lines" "$t0" "$t1" "$t2" "$work/kform.out" "$work/cs2cs.out" <<'PY'
import sys
n, t0, t1, t2 = int(sys.argv[1]), *map(float, sys.argv[2:5])
k, c = n / (t1 - t0), n / (t2 - t1)
# Spot-check agreement on the first lines (cs2cs writes easting first).
worst = 0.0
with open(sys.argv[5]) as a, open(sys.argv[6]) as b:
    for i, (la, lb) in enumerate(zip(a, b)):
        if i == 10000:
            break
        na, ea = map(float, la.split()[:2])
        eb, nb = map(float, lb.split()[:2])
        worst = max(worst, abs(na - nb), abs(ea - eb))
print("kform: %.0f lines/s (%.2f s)" % (k, t1 - t0))
print("cs2cs: %.0f lines/s (%.2f s)" % (c, t2 - t1))
print("ratio: %.2f; largest difference on 10000 lines: %.4f m" % (k / c, worst))
PY
