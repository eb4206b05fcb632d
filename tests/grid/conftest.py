"""What the tests of kform export-grid share: the command, the grids it
writes (once per run, in the run's own temporary folder), random positions
inside a build's area, and kform's and PROJ's answers for them."""
import math
import os
import random
import shutil
import subprocess

import pytest

import grid_oracle
from grid_oracle import GOALS, figures, inside  # noqa: F401 (the tests take them from here)

KFORM = os.environ.get("KFORM_CLI", "kform")
MUNICIPAL = ["fjellstad", "skjarholm_gml", "skjarholm_ny"]
# The worst a grid may be off: no more than the formula's largest step
# (82 mm in Fjellstad, 1.3 m in the old Skjærholm data set, steps beyond
# 120 mm in the new one). bench/measure_grid.py holds each position against
# the step in its own cell.
WORST = {"fjellstad": 100.0, "skjarholm_gml": 1300.0, "skjarholm_ny": 300.0}
# An NGO1948 position (lat, lon) inside Fjellstad's grid box but away from
# the area (the box's north-west corner, north of the area's slanting west
# edge), where the grid's nodes are no-data and kform refuses.
AWAY = (58.398, 7.443)


def need(*tools):
    for t in tools:
        if shutil.which(t) is None:
            pytest.skip("%s is not installed (.ci/run installs it)" % t)


def run(args, text=None, check=True):
    r = subprocess.run(args, input=text, capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr))
    return r


@pytest.fixture(scope="session")
def grids(tmp_path_factory):
    """build -> (path of its export, {(FROM, TO): pipeline}, {SYSTEM: CRS})."""
    need("gdalinfo")
    folder = tmp_path_factory.mktemp("grids")
    os.chmod(folder, 0o755)  # the database server reads the grid too
    made = {}

    def get(build):
        if build not in made:
            path = str(folder / (build + (".json" if build == "norge" else ".tif")))
            r = run([KFORM, "--build", build, "export-grid", path], check=False)
            if r.returncode == 2 and "not built" in r.stderr:
                pytest.skip(r.stderr.strip())
            assert r.returncode == 0, r.stderr
            os.chmod(path, 0o644)
            out = run([KFORM, "--build", build, "export-grid", "--proj", path]).stdout
            pipes, crs = {}, {}
            for line in out.splitlines():
                if line.startswith("#") or not line.strip():
                    continue
                a, b, rest = line.split(" ", 2)
                if b == "crs":
                    crs[a] = rest
                else:
                    pipes[(a, b)] = rest
            made[build] = (path, pipes, crs)
        return made[build]

    return get


def area_polygon(build):
    return grid_oracle.area_polygon(KFORM, build)


def cct(pipeline, pairs, inverse=False):
    """(x, y) pairs through a pipeline with PROJ's cct; None where it fails."""
    res = grid_oracle.cct(pipeline, pairs, inverse, check=True)
    assert len(res) == len(pairs)
    return res


def metres_geo(a, b):
    """Distance of two (lat, lon) positions in metres (locally flat)."""
    return grid_oracle.metres(a[0], a[1], b[0], b[1])


def kform_convert(build, frm, to, pairs, extra=()):
    """kform convert of (north, east) pairs (NGO1948 longitudes from
    Greenwich); None for a refused line."""
    text = "".join("%.12f %.12f\n" % p for p in pairs)
    out = run([KFORM, "--build", build, "convert", frm, to, "--greenwich", "-q", "--precision",
               "12", *extra], text, check=False).stdout.splitlines()
    res = []
    for line in out:
        t = line.split()
        res.append(None if t[0].startswith("*") else (float(t[0]), float(t[1])))
    assert len(res) == len(pairs)
    return res


def ngo2_away():
    """AWAY on NGO1948 axis 2, (x east, y north)."""
    (x, y), = kform_convert("norge", "ngo-geo", "ngo2", [AWAY])
    return (y, x)


def positions(build, n, seed):
    """n random NGO1948 positions (lat, lon) that the build converts."""
    poly = area_polygon(build)
    s, nn = min(p[0] for p in poly), max(p[0] for p in poly)
    w, e = min(p[1] for p in poly), max(p[1] for p in poly)
    rng = random.Random(seed)
    out = []
    while len(out) < n:
        cand = []
        while len(cand) < n:
            p = (rng.uniform(s, nn), rng.uniform(w, e))
            if inside(poly, *p):
                cand.append(p)
        got = kform_convert(build, "ngo-geo", "euref89-geo", cand)
        out += [p for p, g in zip(cand, got) if g is not None]
    return out[:n]


# kform's UTM (the library's series) and PROJ's lie 0.03 mm apart: a
# projected target adds that to the median.
UTM_MEDIAN = 0.05


def assert_goals(d_mm, what, worst=100.0, median=None, p99=None):
    f = figures(d_mm)
    goals = dict(GOALS, median=median or GOALS["median"], p99=p99 or GOALS["p99"])
    bad = {k: f[k] for k, g in goals.items() if f[k] > g}
    assert not bad and f["max"] <= worst, "%s: %s (goals %s, worst %g mm)" % (what, f, goals,
                                                                            worst)
    return f
