"""What the tests of kform export-grid and bench/measure_grid.py both use to
hold a grid against its build: the goals, the build's area polygon, PROJ's
cct on a pipeline, distances in millimetres and their figures."""
import math
import subprocess

# The agreement a grid must reach with its build (millimetres): median,
# 95 % and 99 %.
GOALS = {"median": 0.01, "p95": 0.2, "p99": 1.0}


def area_polygon(kform, build):
    """The build's area polygon, (lat, lon) corners, as `kform info` lists it."""
    out = subprocess.run([kform, "--build", build, "info"], capture_output=True,
                         text=True).stdout.splitlines()
    poly, on = [], False
    for line in out:
        if line.startswith("area polygon"):
            on = True
            continue
        if on:
            t = line.split()
            if len(t) != 2:
                break
            poly.append((float(t[0]), float(t[1])))
    return poly


def inside(poly, lat, lon):
    x = False
    for (a0, b0), (a1, b1) in zip(poly, poly[1:]):
        if (a0 > lat) != (a1 > lat) and lon < b0 + (lat - a0) / (a1 - a0) * (b1 - b0):
            x = not x
    return x


def cct(pipeline, pairs, inverse=False, check=False):
    """(x, y) pairs through a PROJ pipeline with cct; None where it fails.
    With check, a cct that ends in an error raises."""
    text = "".join("%.12f %.12f 0 0\n" % p for p in pairs)
    args = ["cct", "-d", "12"] + (["-I"] if inverse else []) + pipeline.split()
    r = subprocess.run(args, input=text, capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr))
    res = []
    for line in r.stdout.splitlines():
        t = line.split()
        # a failure: "# Record N TRANSFORMATION ERROR: ..." and " (cause)"
        if not t or t[0].startswith("("):
            continue
        res.append(None if t[0].startswith("#") else (float(t[0]), float(t[1])))
    return res


def metres(lat0, lon0, lat1, lon1):
    """Distance of two positions in metres (locally flat)."""
    c = math.cos(math.radians(lat0))
    return math.hypot((lat1 - lat0) * 111200.0, (lon1 - lon0) * 111200.0 * c)


def figures(d):
    d = sorted(d)
    n = len(d)
    return {"median": d[n // 2], "p95": d[int(0.95 * n)], "p99": d[int(0.99 * n)], "max": d[-1]}
