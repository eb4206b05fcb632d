"""The printed CRS definition and pipelines in the tools people use: a real
PostgreSQL with PostGIS (started here in a temporary folder on a local
socket, stopped after) and QGIS's Python API headless, each against cs2cs
or cct with the same grid within 0.1 mm."""
import glob
import math
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

import pytest

from conftest import KFORM, cct, kform_convert, need, ngo2_away, positions, run

SRID = 990002


def cs2cs_to_25832(definition, xy):
    # (a leading blank: cs2cs reads an argument that starts with '+' as an
    # old-style list of parameters)
    out = run(["cs2cs", "-f", "%.6f", " " + definition, "EPSG:25832"],
              "".join("%.6f %.6f\n" % p for p in xy)).stdout
    return [tuple(map(float, l.split()[:2])) for l in out.splitlines()]


def ngo2_points(n):
    geo = positions("fjellstad", n, seed=2727)
    return [(y, x) for x, y in kform_convert("fjellstad", "ngo-geo", "ngo2", geo)]


def refused(values):
    """Whether a tool's answer is no answer: missing or not finite."""
    return not values or not all(math.isfinite(v) for v in values)


def test_postgis_st_transform_with_the_custom_srid(grids):
    need("cs2cs")
    bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not bins or not glob.glob("/usr/share/postgresql/*/extension/postgis.control"):
        pytest.skip("PostgreSQL with PostGIS is not installed (postgresql-15-postgis-3; "
                    ".ci/run installs it)")
    bindir = os.path.dirname(bins[-1])
    grid, _, _ = grids("fjellstad")
    # The server refuses to run as root: it runs as postgres (or nobody), in
    # a folder of its own that holds the data, the socket and the grid.
    work = tempfile.mkdtemp(prefix="kform-postgis-")
    as_user = []
    if os.geteuid() == 0:
        user = next((u for u in ("postgres", "nobody") if _has_user(u)), None)
        if user is None:
            pytest.skip("no user other than root to run the database server")
        pw = pwd.getpwnam(user)
        os.chown(work, pw.pw_uid, pw.pw_gid)
        as_user = ["runuser", "-u", user, "--"]
    data, log = os.path.join(work, "data"), os.path.join(work, "log")
    copy = os.path.join(work, "fjellstad.tif")
    shutil.copyfile(grid, copy)
    os.chmod(copy, 0o644)
    defs = run([KFORM, "export-grid", "--proj", copy]).stdout
    ngo2 = next(l.split(" ", 2)[2] for l in defs.splitlines() if l.startswith("ngo2 crs "))
    started = False
    try:
        run(as_user + [bindir + "/initdb", "-D", data, "-A", "trust", "-U", "kform", "--no-sync"])
        run(as_user + [bindir + "/pg_ctl", "-D", data, "-l", log, "-w", "-o",
                       "-k %s -c listen_addresses= -F" % work, "start"])
        started = True
        xy = ngo2_points(300)
        values = ",".join("(%d,%.6f,%.6f)" % (i, x, y) for i, (x, y) in enumerate(xy))
        sql = ("CREATE EXTENSION postgis;"
               "INSERT INTO spatial_ref_sys (srid, auth_name, auth_srid, proj4text) "
               "VALUES (%d, 'kform', %d, '%s');"
               "SELECT ST_X(g), ST_Y(g) FROM (SELECT i, ST_Transform(ST_SetSRID("
               "ST_MakePoint(x, y), %d), 25832) g FROM (VALUES %s) v(i, x, y)) q ORDER BY i;"
               % (SRID, SRID, ngo2, SRID, values))
        out = run(as_user + [bindir + "/psql", "-h", work, "-U", "kform", "-d", "postgres", "-X",
                             "-q", "-A", "-t", "-F", " ", "-v", "ON_ERROR_STOP=1", "-c", sql]).stdout
        got = [tuple(map(float, l.split())) for l in out.splitlines() if l.strip()]
        want = cs2cs_to_25832(ngo2, xy)
        assert len(got) == len(want) == len(xy)
        d = [math.hypot(a[0] - b[0], a[1] - b[1]) for a, b in zip(got, want)]
        assert max(d) <= 1e-4, "PostGIS against cs2cs: worst %.6f m" % max(d)
        # and the grid did shift them: NGO1948 to EUREF89 is some 100 m here
        plain = cs2cs_to_25832(ngo2.split(" +nadgrids=")[0] + " +towgs84=0,0,0 +type=crs", xy[:5])
        assert all(math.hypot(a[0] - b[0], a[1] - b[1]) > 10 for a, b in zip(got, plain))
        # Where the grid holds no-data PostGIS gives no position.
        sql = ("SELECT ST_X(g), ST_Y(g) FROM (SELECT ST_Transform(ST_SetSRID(ST_MakePoint("
               "%.6f, %.6f), %d), 25832) g) q;" % (ngo2_away() + (SRID,)))
        r = run(as_user + [bindir + "/psql", "-h", work, "-U", "kform", "-d", "postgres", "-X",
                           "-q", "-A", "-t", "-F", " ", "-v", "ON_ERROR_STOP=1", "-c", sql],
                check=False)
        values = [float(v) for v in r.stdout.split()] if r.returncode == 0 else []
        assert refused(values), "PostGIS answered %s away from the area" % values
    finally:
        if started:
            subprocess.run(as_user + [bindir + "/pg_ctl", "-D", data, "-m", "immediate", "-w",
                                      "stop"], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


def _has_user(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


QGIS_SCRIPT = r"""
import sys
from qgis.core import (QgsApplication, QgsCoordinateReferenceSystem, QgsCoordinateTransform,
                       QgsPointXY, QgsProject)
app = QgsApplication([], False)
app.initQgis()
definition, pipeline = sys.argv[1], sys.argv[2]
src = QgsCoordinateReferenceSystem.fromProj(definition)
dst = QgsCoordinateReferenceSystem("EPSG:25832")
assert src.isValid() and dst.isValid()
by_crs = QgsCoordinateTransform(src, dst, QgsProject.instance())
by_pipe = QgsCoordinateTransform(src, dst, QgsProject.instance())
by_pipe.setCoordinateOperation(pipeline)
for line in sys.stdin:
    x, y = map(float, line.split())
    out = []
    for t in (by_crs, by_pipe):
        try:
            p = t.transform(QgsPointXY(x, y))
            out += ["%.6f" % p.x(), "%.6f" % p.y()]
        except Exception:  # QgsCsException: QGIS refused the position
            out += ["refused", "refused"]
    print(" ".join(out))
app.exitQgis()
"""


def test_qgis_transform_with_the_custom_crs_and_the_pipeline(grids, tmp_path):
    need("cs2cs", "cct")
    qgis_python = "/usr/bin/python3"
    probe = subprocess.run([qgis_python, "-c", "import qgis.core"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip("QGIS's Python API is not installed (python3-qgis; .ci/run installs it)")
    _, pipes, crs = grids("fjellstad")
    xy = ngo2_points(300)
    script = tmp_path / "qgis_transform.py"
    script.write_text(QGIS_SCRIPT)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(tmp_path),
               HOME=str(tmp_path))
    r = subprocess.run([qgis_python, str(script), crs["ngo2"], pipes[("ngo2", "euref89-utm32")]],
                       input="".join("%.6f %.6f\n" % p for p in xy + [ngo2_away()]),
                       capture_output=True, text=True, env=env)
    assert r.returncode == 0, r.stderr
    lines = [l.split() for l in r.stdout.splitlines() if l.strip()]
    # Where the grid holds no-data QGIS gives no position, both ways.
    away = lines.pop()
    assert refused([float(v) for v in away[:2] if v != "refused"] or None) and \
        refused([float(v) for v in away[2:] if v != "refused"] or None), away
    got = [tuple(map(float, l)) for l in lines]
    want = cs2cs_to_25832(crs["ngo2"], xy)
    want_pipe = cct(pipes[("ngo2", "euref89-utm32")], xy)
    assert len(got) == len(want) == len(want_pipe) == len(xy)
    d = [math.hypot(g[0] - w[0], g[1] - w[1]) for g, w in zip(got, want)]
    d += [math.hypot(g[2] - w[0], g[3] - w[1]) for g, w in zip(got, want_pipe)]
    assert max(d) <= 1e-4, "QGIS against cs2cs/cct: worst %.6f m" % max(d)
