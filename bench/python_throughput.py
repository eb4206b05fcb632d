#!/usr/bin/env python3
"""Throughput of the kform Python module against pyproj on the same points,
side by side in one run (default one million points each):
 1. EUREF89 geographic -> EUREF89 UTM 32 (a projection only);
 2. NGO1948 geographic -> EUREF89 UTM 32 inside the Fjellstad area (kform's
    municipal formula; pyproj's Helmert, EPSG:4273 -> EPSG:25832);
 3. the national build, NGO1948 axis 2 -> EUREF89 UTM 32 across southern
    Norway, without heights and with NN1954 -> NN2000 heights (pyproj:
    EPSG:27392 -> EPSG:25832 and EPSG:27392+5776 -> EPSG:25832+5941, with the
    triangulation and both GeoTIFFs of data/);
 4. EUREF89 geographic with NN1954 heights -> EUREF89 UTM 32 with NN2000
    heights (pyproj: EPSG:4258+5776 -> EPSG:25832+5941).
The ratio is pyproj's time over kform's (above 1: kform is faster).
usage: PYTHONPATH=build/python KFORM_LIBRARY_DIR=build bench/python_throughput.py [N]
"""
import os
import sys
import time

import numpy as np
import pyproj
import pyproj.datadir

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")
pyproj.datadir.append_data_dir(DATA)  # the triangulation and the GeoTIFFs

import kform


def best(fn, repeat=3):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
    rng = np.random.default_rng(42)
    jobs = [
        ("euref89-geo -> utm32", "euref89-geo", "EPSG:4258",
         rng.uniform(58.0, 71.0, n), rng.uniform(5.0, 12.0, n)),
        ("ngo-geo -> utm32 (municipal)", "ngo-geo", "EPSG:4273",
         rng.uniform(58.10, 58.37, n), rng.uniform(7.48, 7.98, n)),
    ]
    for name, ours, theirs, lat, lon in jobs:
        t = kform.Transformer(ours, "euref89-utm32", greenwich=True)
        p = pyproj.Transformer.from_crs(theirs, "EPSG:25832")  # authority order: lat, lon
        tk = best(lambda: t.transform(lat, lon))
        tp = best(lambda: p.transform(lat, lon))
        report(name, n, tk, tp)
    # Southern Norway with heights; NGO1948 axis 2 from the national build.
    lat, lon = rng.uniform(59.0, 63.0, n), rng.uniform(6.0, 11.0, n)
    h = rng.uniform(0.0, 1500.0, n)
    north, east, _ = kform.Transformer("euref89-geo", "ngo2", build="norge").transform(lat, lon)
    keep = np.isfinite(north)
    north, east, h2 = north[keep], east[keep], h[keep]
    for name, src, dst, theirs_src, theirs_dst, x, y, hh in [
        ("norge ngo2 -> utm32", "ngo2", "euref89-utm32", "EPSG:27392", "EPSG:25832",
         north, east, None),
        ("norge ngo2+nn1954 -> utm32+nn2000", "ngo2+nn1954", "euref89-utm32+nn2000",
         "EPSG:27392+5776", "EPSG:25832+5941", north, east, h2),
        ("geo+nn1954 -> utm32+nn2000", "euref89-geo+nn1954", "euref89-utm32+nn2000",
         "EPSG:4258+5776", "EPSG:25832+5941", lat, lon, h),
    ]:
        t = kform.Transformer(src, dst, build="norge")
        p = pyproj.Transformer.from_crs(theirs_src, theirs_dst)
        k = x.size
        tk = best(lambda: t.transform(x, y, hh))
        tp = best(lambda: p.transform(x, y, hh) if hh is not None else p.transform(x, y))
        report(name, k, tk, tp)


def report(name, n, tk, tp):
    print("%-36s kform %10.0f points/s   pyproj %10.0f points/s   ratio %.2f"
          % (name, n / tk, n / tp, tp / tk))


if __name__ == "__main__":
    main()
