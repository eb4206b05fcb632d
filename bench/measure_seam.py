#!/usr/bin/env python3
"""The seam between a municipal build and its fallback, the national build,
for the README: 200,000 random NGO1948 positions over the box of each
build's area polygon plus a margin go to EUREF89 and back, both ways with
fallback="norge". Counts the positions marked as on the seam (both formulas
claim the EUREF89 position, or neither) with the distance between the two
answers there, the round trips that went out by one formula and back by the
other without a mark, and those that went both ways by the municipal
formula and did not close within 1 mm (its own inverse).

    KFORM_LIBRARY_DIR=build PYTHONPATH=build/python /usr/bin/python3 bench/measure_seam.py [BUILD...]
"""
import sys

import numpy as np

import kform

METRES_PER_DEGREE = 111320.0


def measure(build, n=200000, seed=1):
    poly = kform.polygon(build)
    lats, lons = [p[0] for p in poly], [p[1] for p in poly]
    rng = np.random.default_rng(seed)
    lat = rng.uniform(min(lats) - 0.02, max(lats) + 0.02, n)
    lon = rng.uniform(min(lons) - 0.04, max(lons) + 0.04, n)
    out = kform.Transformer("ngo-geo", "euref89-geo", build=build, greenwich=True, fallback="norge")
    back = kform.Transformer("euref89-geo", "ngo-geo", build=build, greenwich=True, fallback="norge")
    elat, elon, _ = out.transform(lat, lon)
    via_out = np.array([v is not None for v in out.last_vias])
    blat, blon, _ = back.transform(elat, elon)
    via_back = np.array([v is not None for v in back.last_vias])
    seams = np.asarray(back.last_seams)
    converted = np.isfinite(blat)
    miss = np.hypot((blat - lat) * METRES_PER_DEGREE,
                    (blon - lon) * METRES_PER_DEGREE * np.cos(np.radians(lat)))
    marked = seams > 0.001
    plain = converted & ~marked
    crossed = plain & (via_out != via_back)
    municipal = plain & ~via_out & ~via_back
    steps = seams[marked & np.isfinite(seams)]
    print("%s: %d converted; %d marked, step there median %.3f m, max %.3f m; "
          "%d round trips out by one formula and back by the other unmarked; "
          "%d by the municipal formula both ways beyond 1 mm (worst %.3f m)"
          % (build, converted.sum(), marked.sum(),
             np.median(steps) if steps.size else 0, steps.max() if steps.size else 0,
             (crossed & (miss > 0.001)).sum(), (municipal & (miss > 0.001)).sum(),
             np.max(np.where(municipal, miss, 0))))


if __name__ == "__main__":
    for b in sys.argv[1:] or ["fjellstad", "skjarholm_gml", "skjarholm_ny"]:
        measure(b)
