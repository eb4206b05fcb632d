#!/usr/bin/env python3
"""Throughput of the kform Python module against pyproj on the same points,
side by side in one run (default one million points each):
 1. EUREF89 geographic -> EUREF89 UTM 32 (a projection only);
 2. NGO1948 geographic -> EUREF89 UTM 32 inside the Fjellstad area (kform's
    municipal formula; pyproj's Helmert, EPSG:4273 -> EPSG:25832).
usage: PYTHONPATH=build/python KFORM_LIBRARY_DIR=build bench/python_throughput.py [N]
"""
import sys
import time

import numpy as np
import pyproj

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
        print("%-30s kform %10.0f points/s   pyproj %10.0f points/s   ratio %.2f"
              % (name, n / tk, n / tp, tp / tk))


if __name__ == "__main__":
    main()
