#!/usr/bin/env python3
"""Accuracy of each build against the official national triangulation, beside
PROJ's 7-parameter Helmert NGO1948 -> EUREF89 (EPSG:1653), for the README.

    KFORM_LIBRARY_DIR=build PYTHONPATH=build/python /usr/bin/python3 bench/measure_accuracy.py

Needs the built libraries and pyproj. Horizontal differences in metres of
NGO1948 -> EUREF89 geographic conversions:
- each municipal build on a 25 x 25 grid over the box of its area polygon,
  positions inside the area: the build, and the Helmert, against the
  triangulation (PROJ +proj=tinshift on data/no_kv_ETRS89NO_NGO48_TIN.json);
- the national build at 10,000 random positions across mainland Norway
  (uniform over the box, kept where the triangulation answers): the build,
  and the Helmert, against the same.
Deterministic (fixed seed); prints one table row per build.
"""
import math
import os
import random
import sys

import pyproj

import kform

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIN = os.path.join(ROOT, "data", "no_kv_ETRS89NO_NGO48_TIN.json")
M = 111320.0


def metres(lat, a, b):
    return math.hypot((a[0] - b[0]) * M, (a[1] - b[1]) * M * math.cos(math.radians(lat)))


def stats(d):
    d = sorted(d)
    return "median %.3f m, 95th percentile %.3f m, max %.3f m" % (
        d[len(d) // 2], d[int(len(d) * 0.95)], d[-1])


def worst_degrees(pairs):
    return max(max(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in pairs)


def main():
    tin = pyproj.Transformer.from_pipeline("+proj=pipeline +step +inv +proj=tinshift +file=" + TIN)
    # EPSG:1653 as PROJ defines it: latitude first, degrees.
    helmert = pyproj.Transformer.from_pipeline(
        pyproj.crs.CoordinateOperation.from_epsg(1653).to_proj4())

    def official(lat, lon):
        x, y = tin.transform(lon, lat)
        return (y, x) if math.isfinite(x) else None

    rows = []
    for build in ("fjellstad", "skjarholm_gml", "skjarholm_ny"):
        poly = kform.polygon(build)
        lats = [p[0] for p in poly]
        lons = [p[1] for p in poly]
        t = kform.Transformer("ngo-geo", "euref89-geo", build=build, greenwich=True)
        own, hel = [], []
        for i in range(25):
            for j in range(25):
                lat = min(lats) + (max(lats) - min(lats)) * (i + 0.5) / 25
                lon = min(lons) + (max(lons) - min(lons)) * (j + 0.5) / 25
                if not kform.inside(lat, lon, build=build):
                    continue
                ref = official(lat, lon)
                if ref is None:
                    continue
                e = t.transform(lat, lon)
                own.append(metres(lat, e, ref))
                hel.append(metres(lat, helmert.transform(lat, lon), ref))
        rows.append((build, len(own), stats(own), stats(hel)))

    t = kform.Transformer("ngo-geo", "euref89-geo", build="norge", greenwich=True)
    rng = random.Random(1948)
    own, hel, pairs = [], [], []
    while len(own) < 10000:
        lat, lon = rng.uniform(57.7, 71.5), rng.uniform(4.0, 31.8)
        ref = official(lat, lon)
        if ref is None:
            continue
        e = t.transform(lat, lon)
        pairs.append((e, ref))
        own.append(metres(lat, e, ref))
        hel.append(metres(lat, helmert.transform(lat, lon), ref))
    rows.append(("norge", len(own), stats(own) + " (worst %.1e degrees)" % worst_degrees(pairs),
                 stats(hel)))

    for build, n, a, b in rows:
        print("%-14s %5d positions | build: %s | Helmert: %s" % (build, n, a, b))
    return 0


if __name__ == "__main__":
    sys.exit(main())
