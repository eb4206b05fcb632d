#!/bin/sh
# Throughput of the kform command against PROJ's cs2cs on the same jobs, run
# side by side on generated files (default one million lines each):
#  1. EUREF89 geographic -> EUREF89 UTM zone 32 (a projection only);
#  2. NGO1948 axis 2 -> EUREF89 UTM zone 32 inside the Fjellstad area (the
#     municipal formula; cs2cs does EPSG:27392 -> EPSG:25832 by its Helmert);
#  3. the national build, NGO1948 axis 2 -> EUREF89 UTM zone 32 across
#     southern Norway (cs2cs with the triangulation in data/);
#  4. the same with heights, NN1954 -> NN2000 (cs2cs EPSG:27392+5776 ->
#     EPSG:25832+5941 with the triangulation and both GeoTIFFs in data/).
# Prints lines per second and the ratio kform/cs2cs for each job (above 1:
# kform is faster). Extra arguments after LINES go to kform convert (for
# example -j 1).
# usage: bench/cli_throughput.sh [BUILD_DIR] [LINES] [KFORM OPTIONS...]
set -eu
build=${1:-build}
lines=${2:-1000000}
[ $# -ge 2 ] && shift 2 || shift $#
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$(cd "$(dirname "$0")/../data" && pwd)
/usr/bin/python3 - "$lines" "$work/geo.txt" "$work/ngo-geo.txt" "$work/geo-h.txt" <<'PY'
import random, sys
random.seed(42)
n = int(sys.argv[1])
# Land and coast of southern Norway with heights, for the national jobs.
with open(sys.argv[4], "w") as f:
    for _ in range(n):
        f.write("%.9f %.9f %.3f\n" % (random.uniform(59.0, 63.0), random.uniform(6.0, 11.0),
                                       random.uniform(0, 1500)))
with open(sys.argv[2], "w") as f:
    for _ in range(n):
        f.write("%.9f %.9f %.3f\n" % (random.uniform(58.0, 71.0), random.uniform(5.0, 12.0),
                                       random.uniform(0, 2000)))
# Positions inside the Fjellstad area (NGO1948 degrees from Greenwich).
with open(sys.argv[3], "w") as f:
    for _ in range(n):
        f.write("%.9f %.9f\n" % (random.uniform(58.10, 58.37), random.uniform(7.48, 7.98)))
PY
"$build/kform" convert --greenwich --precision 4 ngo-geo ngo2 "$work/ngo-geo.txt" > "$work/ngo2.txt"
# Positions the national build converts (the lines it marks are left out).
"$build/kform" --build norge convert --precision 4 euref89-geo ngo2 "$work/geo-h.txt" 2> "$work/marked.err" |
    grep -v '^\*' > "$work/ngo2-norge.txt" || true
now() { date +%s.%N; }
run() {  # name, kform from, kform to, input, cs2cs arguments...
    name=$1 from=$2 to=$3 in=$4
    shift 4
    n=$(wc -l < "$in")
    t0=$(now)
    "$build/kform" $KFORM_BUILD convert $KFORM_OPTS "$from" "$to" "$in" > "$work/kform.out" 2> "$work/kform.err" || true
    t1=$(now)
    grep -v 'could not be converted\|status 71' "$work/kform.err" | head -3 >&2 || true
    PROJ_DATA="$data:${PROJ_DATA:-/usr/share/proj}" cs2cs -f %.4f "$@" < "$in" > "$work/cs2cs.out"
    t2=$(now)
    /usr/bin/python3 - "$name" "$n" "$t0" "$t1" "$t2" <<'PY'
import sys
name, n = sys.argv[1], int(sys.argv[2])
t0, t1, t2 = map(float, sys.argv[3:6])
k, c = n / (t1 - t0), n / (t2 - t1)
print("%-36s kform %9.0f lines/s (%.2f s)   cs2cs %9.0f lines/s (%.2f s)   ratio %.2f"
      % (name, k, t1 - t0, c, t2 - t1, k / c))
PY
}
KFORM_OPTS="$*"
KFORM_BUILD=
run "euref89-geo -> euref89-utm32" euref89-geo euref89-utm32 "$work/geo.txt" \
    -r +proj=longlat +ellps=GRS80 +to +proj=utm +zone=32 +ellps=GRS80
run "ngo2 -> euref89-utm32" ngo2 euref89-utm32 "$work/ngo2.txt" EPSG:27392 EPSG:25832
KFORM_BUILD="--build norge"
run "norge: ngo2 -> euref89-utm32" ngo2 euref89-utm32 "$work/ngo2-norge.txt" EPSG:27392 EPSG:25832
run "norge: ngo2+nn1954 -> utm32+nn2000" ngo2+nn1954 euref89-utm32+nn2000 "$work/ngo2-norge.txt" \
    EPSG:27392+5776 EPSG:25832+5941
