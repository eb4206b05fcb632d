#!/usr/bin/env python3
"""How closely PROJ with the grid of `kform export-grid` follows the build.

For each municipal build: writes its grid, draws random NGO1948 positions in
the build's area (fixed seed), converts them NGO1948 -> EUREF89 with `kform
convert` and with PROJ's `cct` through the grid, and back (PROJ inverting the grid
itself at kform's EUREF89 answers, against the positions they came from), and prints the distances: median,
95 %, 99 % and worst, in millimetres. Every position farther off than 1 mm
is checked against the formula's own step in the grid cells that hold it
(the boundary between two sets of common points found by halving along the
line to each corner of the cell, the formula compared on its two sides).

usage: measure_grid.py [--kform build/kform] [--builds fjellstad,...] [-n 10000]
                       [--seed 1] [--check]
--check: exit 1 unless the goals hold (median <= 0.01 mm, 95 % <= 0.2 mm,
99 % <= 1 mm, every position within the step of its cell plus 0.2 mm, the
file <= 20 MB).
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "grid"))
from grid_oracle import GOALS, area_polygon, cct, figures, inside, metres  # noqa: E402
STEP_MARGIN = 0.2  # mm: the smooth part of the interpolation next to a step
MAX_BYTES = 20e6


def kform_convert(kform, build, frm, to, points, extra=()):
    """Converts (a, b) pairs (kform's order: north first) with kform convert.
    Returns a list of (a, b, ids or None) with None for a refused position."""
    text = "".join("%.12f %.12f\n" % p for p in points)
    args = [kform, "--build", build, "convert", frm, to, "--greenwich", "-q", "--precision",
            "12", "--format", "plain", *extra]
    out = subprocess.run(args, input=text, capture_output=True, text=True).stdout
    res = []
    for line in out.splitlines():
        t = line.split()
        if not t or t[0].startswith("*"):
            res.append(None)
            continue
        ids = None
        for w in t[2:]:
            if w.startswith("points="):
                ids = frozenset(w.split("=", 1)[1].split(",")[1:]) if "," in w else None
        res.append((float(t[0]), float(t[1]), ids))
    if len(res) != len(points):
        sys.exit("kform convert gave %d lines for %d positions" % (len(res), len(points)))
    return res


def kform_sets(kform, build, points):
    """The sets of common points at NGO1948 positions (lat, lon)."""
    args = [kform, "--build", build, "convert", "ngo-geo", "euref89-geo", "--greenwich", "-q",
            "--precision", "12", "--points"]
    text = "".join("%.12f %.12f\n" % p for p in points)
    out = subprocess.run(args, input=text, capture_output=True, text=True).stdout.splitlines()
    res = []
    for line in out:
        t = line.split()
        if not t or t[0].startswith("*"):
            res.append(None)
            continue
        ids = t[3].split(",") if len(t) > 3 else []
        res.append((float(t[0]), float(t[1]), frozenset(ids)))
    return res


def grid_cells(path):
    """The grids of the file: (south, west, step, rows, cols), base first,
    read from each TIFF directory's size, pixel scale and tie point."""
    import struct
    with open(path, "rb") as fh:
        data = fh.read()
    end = "<" if data[:2] == b"II" else ">"
    big = struct.unpack(end + "H", data[2:4])[0] == 43
    if big:
        off = struct.unpack(end + "Q", data[8:16])[0]
    else:
        off = struct.unpack(end + "I", data[4:8])[0]
    sizes = {3: 2, 4: 4, 12: 8, 16: 8}
    grids = []
    while off:
        n = struct.unpack(end + ("Q" if big else "H"), data[off:off + (8 if big else 2)])[0]
        pos = off + (8 if big else 2)
        tags = {}
        for _ in range(n):
            if big:
                tag, typ, cnt = struct.unpack(end + "HHQ", data[pos:pos + 12])
                raw, width = data[pos + 12:pos + 20], 8
            else:
                tag, typ, cnt = struct.unpack(end + "HHI", data[pos:pos + 8])
                raw, width = data[pos + 8:pos + 12], 4
            size = sizes.get(typ, 1) * cnt
            if size > width:
                at = struct.unpack(end + ("Q" if big else "I"), raw)[0]
                raw = data[at:at + size]
            fmt = {3: "H", 4: "I", 12: "d", 16: "Q"}.get(typ)
            if fmt and tag in (256, 257, 33550, 33922):
                tags[tag] = struct.unpack(end + fmt * cnt, raw[:size])
            pos += 20 if big else 12
        off = struct.unpack(end + ("Q" if big else "I"), data[pos:pos + (8 if big else 4)])[0]
        cols, rows = tags[256][0], tags[257][0]
        step = tags[33550][0]
        # PixelIsPoint: the tie point is the north-west node
        west, north = tags[33922][3], tags[33922][4]
        grids.append((north - (rows - 1) * step, west, step, rows, cols))
    return grids


def cells_at(grids, lat, lon):
    """The cell (south, west, step) of each grid that holds the position."""
    out = []
    for south, west, step, rows, cols in grids:
        r = (lat - south) / step
        c = (lon - west) / step
        if 0 <= r <= rows - 1 and 0 <= c <= cols - 1:
            r0, c0 = min(int(r), rows - 2), min(int(c), cols - 2)
            out.append((south + r0 * step, west + c0 * step, step))
    return out


def steps_at(kform, build, positions, grids, others=None):
    """The formula's largest step (mm) between each position and the corners
    of the grid cell holding it (and others[i], where given)."""
    pairs = []  # (index, p, q)
    for i, (lat, lon) in enumerate(positions):
        if others:
            pairs.append((i, (lat, lon), others[i]))
        # the cell of every grid of the file holding the position (PROJ's
        # inverse keeps the grid it found at the EUREF89 position)
        for s, w, d in cells_at(grids, lat, lon):
            for q in ((s, w), (s + d, w), (s, w + d), (s + d, w + d)):
                pairs.append((i, (lat, lon), q))
    steps = [0.0] * len(positions)
    if not pairs:
        return steps
    ends = kform_sets(kform, build, [p for _, p, _ in pairs] + [q for _, _, q in pairs])
    n = len(pairs)
    lo = [(p, ends[k]) for k, (_, p, _) in enumerate(pairs)]
    hi = [(q, ends[n + k]) for k, (_, _, q) in enumerate(pairs)]
    live = [k for k in range(n) if lo[k][1] and hi[k][1] and lo[k][1][2] != hi[k][1][2]]
    for _ in range(24):
        if not live:
            break
        mids = [((lo[k][0][0] + hi[k][0][0]) / 2, (lo[k][0][1] + hi[k][0][1]) / 2) for k in live]
        got = kform_sets(kform, build, mids)
        for k, m, g in zip(live, mids, got):
            if g is None:
                continue
            if g[2] == lo[k][1][2]:
                lo[k] = (m, g)
            else:
                hi[k] = (m, g)
    for k in live:
        a, b = lo[k][1], hi[k][1]
        pa, pb = lo[k][0], hi[k][0]
        # the step: the two sides' shifts compared (their positions lie
        # within micrometres of each other)
        dlat = (b[0] - pb[0]) - (a[0] - pa[0])
        dlon = (b[1] - pb[1]) - (a[1] - pa[1])
        d = metres(a[0], a[1], a[0] + dlat, a[1] + dlon)
        i = pairs[k][0]
        steps[i] = max(steps[i], d * 1000.0)
    return steps


def measure(kform, build, n, seed, work):
    grid = os.path.join(work, build + ".tif")
    subprocess.run([kform, "--build", build, "export-grid", grid], check=True,
                   capture_output=True)
    size = os.path.getsize(grid)
    defs = subprocess.run([kform, "--build", build, "export-grid", "--proj", grid],
                          capture_output=True, text=True, check=True).stdout
    pipe = next(l.split(" ", 2)[2] for l in defs.splitlines()
                if l.startswith("ngo-geo euref89-geo "))
    poly = area_polygon(kform, build)
    s, nn = min(p[0] for p in poly), max(p[0] for p in poly)
    w, e = min(p[1] for p in poly), max(p[1] for p in poly)
    rng = random.Random(seed)
    ngo, euref = [], []
    while len(ngo) < n:
        cand = []
        while len(cand) < 2 * (n - len(ngo)):
            p = (rng.uniform(s, nn), rng.uniform(w, e))
            if inside(poly, *p):
                cand.append(p)
        got = kform_convert(kform, build, "ngo-geo", "euref89-geo", cand)
        for p, g in zip(cand, got):
            if g is not None and len(ngo) < n:
                ngo.append(p)
                euref.append((g[0], g[1]))
    # NGO1948 -> EUREF89
    proj = cct(pipe, [(b, a) for a, b in ngo])
    fwd, refused = [], 0
    for (a, b), (ea, eb), pr in zip(ngo, euref, proj):
        if pr is None:
            refused += 1
            fwd.append(float("inf"))
        else:
            fwd.append(metres(ea, eb, pr[1], pr[0]) * 1000.0)
    # And back: PROJ inverting the grid at kform's EUREF89 answers, against
    # the NGO1948 positions they came from.
    back_p = cct(pipe, [(b, a) for a, b in euref], inverse=True)
    bwd, bproj = [], []
    for p, pr in zip(ngo, back_p):
        if pr is None:
            refused += 1
            bwd.append(float("inf"))
            bproj.append(p)
        else:
            bwd.append(metres(p[0], p[1], pr[1], pr[0]) * 1000.0)
            bproj.append((pr[1], pr[0]))
    grids = grid_cells(grid)
    big = [i for i, d in enumerate(fwd) if d > 1.0]
    st = steps_at(kform, build, [ngo[i] for i in big], grids)
    over = [(fwd[i], s_) for i, s_ in zip(big, st) if fwd[i] > s_ + STEP_MARGIN]
    # PROJ's answer may lie across a step from the position: the formula
    # maps both onto the same EUREF89 position there.
    bbig = [i for i, d in enumerate(bwd) if d > 1.0]
    bst = steps_at(kform, build, [ngo[i] for i in bbig], grids, [bproj[i] for i in bbig])
    bover = [(bwd[i], s_) for i, s_ in zip(bbig, bst) if bwd[i] > s_ + STEP_MARGIN]
    return {"size": size, "grids": len(grids),
            "spacings": sorted({g[2] for g in grids}, reverse=True),
            "fwd": figures(fwd), "bwd": figures(bwd),
            "refused": refused, "over": over, "bover": bover,
            "worst_step": max(st + bst + [0.0])}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kform", default="build/kform")
    ap.add_argument("--builds", default="fjellstad,skjarholm_gml,skjarholm_ny")
    ap.add_argument("-n", type=int, default=10000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    ok = True
    print("| build | grids (spacing, arc-seconds) | file | NGO1948 -> EUREF89: median / 95 % / "
          "99 % / worst | back: median / 95 % / 99 % / worst | worst beyond its cell's step |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for build in a.builds.split(","):
            r = measure(a.kform, build, a.n, a.seed, work)
            f, b = r["fwd"], r["bwd"]
            print("| %s | %d (%s) | %.1f MB | %.4f / %.3f / %.2f / %.1f mm | "
                  "%.4f / %.3f / %.2f / %.1f mm | %d + %d |" % (
                      build, r["grids"], " / ".join("%.3g" % (d * 3600) for d in r["spacings"]),
                      r["size"] / 1e6, f["median"],
                      f["p95"], f["p99"], f["max"], b["median"], b["p95"], b["p99"], b["max"],
                      len(r["over"]), len(r["bover"])))
            sys.stdout.flush()
            for k, g in GOALS.items():
                if f[k] > g or b[k] > g:
                    ok = False
                    print("  %s: %s beyond %g mm" % (build, k, g))
            if r["over"] or r["bover"] or r["refused"] or r["size"] > MAX_BYTES:
                ok = False
                print("  %s: beyond the step: %s %s; refused by PROJ: %d" % (
                    build, r["over"][:5], r["bover"][:5], r["refused"]))
    if a.check and not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
