"""kform export-grid: the grid follows PROJ's GeoTIFF grid format, and PROJ
(cct, cs2cs) and GDAL (ogr2ogr) with the grid and the printed definitions
give kform's answers within the goals."""
import filecmp
import json
import math
import os

import pytest

from conftest import (AWAY, GOALS, KFORM, MUNICIPAL, UTM_MEDIAN, WORST, area_polygon, assert_goals,
                      cct, figures, kform_convert, metres_geo, need, ngo2_away, positions, run)

DATA = os.environ.get("KFORM_DATA", "data")


def test_grid_follows_projs_format(grids):
    need("gdalinfo")
    path, _, _ = grids("fjellstad")
    info = json.loads(run(["gdalinfo", "-json", path]).stdout)
    md = info["metadata"][""]
    assert md["TYPE"] == "HORIZONTAL_OFFSET"
    assert md["AREA_OR_POINT"] == "Point"
    assert (md["source_crs_epsg_code"], md["target_crs_epsg_code"]) == ("4273", "4258")
    assert md["grid_name"] == "kform_fjellstad" and "Fjellstad" in md["area_of_use"]
    desc = md["TIFFTAG_IMAGEDESCRIPTION"]
    assert "fjellstad" in desc and "Fjellstad" in desc and "version 1.0" in desc
    assert 'ID["EPSG",4273]' in info["coordinateSystem"]["wkt"]
    bands = info["bands"]
    assert [b["description"] for b in bands] == ["latitude_offset", "longitude_offset"]
    assert all(b["unit"] == "arc-second" for b in bands)
    assert bands[1]["metadata"][""]["positive_value"] == "east"
    assert all(str(b["noDataValue"]).lower() == "nan" for b in bands)
    # One grid every 0.3 arc-seconds, in tiles PROJ reads one at a time.
    assert "SUBDATASETS" not in info["metadata"]
    assert abs(info["geoTransform"][1] * 3600 - 0.3) < 1e-9
    assert abs(info["geoTransform"][5] * 3600 + 0.3) < 1e-9
    assert all(b["block"] == [32, 32] for b in bands)
    assert os.path.getsize(path) <= 20e6


def test_axis_definitions_are_epsgs_projections(grids):
    """Each NGO1948 axis as printed projects as EPSG:27391-27398 does (their
    own ellipsoid, origin and meridian), positions 100 km around: exactly
    for the national build; a municipal build's chain joins the Oslo
    meridian by its own constant, and its axes lie within 0.3 mm of EPSG's."""
    need("cs2cs", "projinfo")
    for build, tol in (("norge", 1e-5), ("fjellstad", 3e-4)):
        _, pipes, _ = grids(build)
        for axis in range(1, 9):
            step = pipes[("ngo%d" % axis, "euref89-geo")].split("+step +inv ")[1].split(" +step")[0]
            ours = step + " +type=crs"
            run(["projinfo", ours])
            epsg = run(["projinfo", "-o", "PROJ", "-q", "EPSG:2739%d" % axis]).stdout.split()
            epsg = " ".join(w for w in epsg if not w.startswith("+towgs84"))
            pts = "".join("%d %d\n" % (x, y) for x in (-90000, 0, 120000)
                          for y in (-100000, 0, 100000))
            out = run(["cs2cs", "-f", "%.6f", ours, "+to", epsg], pts).stdout.split()
            got = [float(v) for v in out]
            want = [float(v) for v in pts.split()]
            for k in range(len(want) // 2):
                assert abs(got[3 * k] - want[2 * k]) < tol, (build, axis, ours)
                assert abs(got[3 * k + 1] - want[2 * k + 1]) < tol, (build, axis, ours)


@pytest.mark.parametrize("build", MUNICIPAL)
def test_pipelines_and_crs_give_the_builds_answers(grids, build):
    """cct with the printed pipelines and cs2cs with the printed CRS
    definitions against kform convert, NGO1948 axis and geographic input,
    UTM and geographic output, and back (PROJ inverting the grid at kform's
    answers, against the positions they came from)."""
    need("cct", "cs2cs")
    path, pipes, crs = grids(build)
    worst = WORST[build]
    geo = positions(build, 1500, seed=27)
    euref = kform_convert(build, "ngo-geo", "euref89-geo", geo)
    # geographic -> geographic, and back
    proj = cct(pipes[("ngo-geo", "euref89-geo")], [(b, a) for a, b in geo])
    assert all(p is not None for p in proj), "PROJ refused positions inside the area"
    assert_goals([metres_geo(e, (p[1], p[0])) * 1e3 for e, p in zip(euref, proj)],
                 build + " ngo-geo -> euref89-geo", worst=worst)
    back = cct(pipes[("ngo-geo", "euref89-geo")], [(b, a) for a, b in euref], inverse=True)
    assert all(p is not None for p in back), "PROJ's inverse refused positions inside the area"
    assert_goals([metres_geo(g, (p[1], p[0])) * 1e3 for g, p in zip(geo, back)],
                 build + " ngo-geo -> euref89-geo -> ngo-geo (PROJ's inverse)", worst=worst)
    # NGO1948 axes -> UTM 32 and 33, through the pipelines and the CRS
    for axis in (1, 2, 3):
        ngo = kform_convert(build, "ngo-geo", "ngo%d" % axis, geo)
        for zone in (32, 33):
            want = kform_convert(build, "ngo%d" % axis, "euref89-utm%d" % zone, ngo)
            got = cct(pipes[("ngo%d" % axis, "euref89-utm%d" % zone)], [(y, x) for x, y in ngo])
            assert_goals([math.hypot(w[0] - g[1], w[1] - g[0]) * 1e3 for w, g in zip(want, got)],
                         "%s ngo%d -> utm%d (cct)" % (build, axis, zone), worst=worst,
                         median=UTM_MEDIAN)
        want = kform_convert(build, "ngo%d" % axis, "euref89-utm32", ngo)
        text = "".join("%.6f %.6f\n" % (y, x) for x, y in ngo)
        # (a leading blank: cs2cs reads an argument that starts with '+' as
        # an old-style list of parameters, and the target as a file name)
        out = run(["cs2cs", "-f", "%.6f", " " + crs["ngo%d" % axis], "EPSG:25832"], text).stdout
        got = [tuple(map(float, l.split()[:2])) for l in out.splitlines()]
        assert_goals([math.hypot(w[0] - g[1], w[1] - g[0]) * 1e3 for w, g in zip(want, got)],
                     "%s ngo%d -> EPSG:25832 (cs2cs, CRS definition)" % (build, axis),
                     worst=worst, median=UTM_MEDIAN)


@pytest.mark.parametrize("build", MUNICIPAL)
def test_proj_converts_next_to_the_area_edges(grids, build):
    """Next to the area's edges and corners PROJ gives kform's answers, and
    where the shift carries positions out of the area, PROJ's inverse
    starts: back from kform's EUREF89 answers it still gives the positions
    they came from (zero shifts in the grid there once made PROJ hand back
    the EUREF89 position, 278 m off)."""
    need("cct")
    _, pipes, _ = grids(build)
    poly = area_polygon(build)
    clat = sum(p[0] for p in poly[:-1]) / (len(poly) - 1)
    clon = sum(p[1] for p in poly[:-1]) / (len(poly) - 1)

    def inwards(lat, lon, by):
        """The position `by` degrees from (lat, lon) towards the middle."""
        d = math.hypot(clat - lat, clon - lon)
        return (lat + (clat - lat) / d * by, lon + (clon - lon) / d * by)

    geo = []
    for (a0, b0), (a1, b1) in zip(poly, poly[1:]):
        for k in range(250):
            lat, lon = a0 + (k + 0.5) / 250 * (a1 - a0), b0 + (k + 0.5) / 250 * (b1 - b0)
            geo += [inwards(lat, lon, by) for by in (0.0002, 0.001)]
    # and right next to the corners, where no node of a cell may lie inside
    for lat, lon in poly[:-1]:
        geo += [inwards(lat, lon, by) for by in (0.00002, 0.0001, 0.0003)]
    euref = kform_convert(build, "ngo-geo", "euref89-geo", geo)
    pairs = [(g, e) for g, e in zip(geo, euref) if e is not None]
    assert len(pairs) > 0.9 * len(geo)
    pipe = pipes[("ngo-geo", "euref89-geo")]
    for what, got, want in (
            ("forward", cct(pipe, [(g[1], g[0]) for g, _ in pairs]), [e for _, e in pairs]),
            ("inverse", cct(pipe, [(e[1], e[0]) for _, e in pairs], inverse=True),
             [g for g, _ in pairs])):
        assert all(p is not None and all(map(math.isfinite, p)) for p in got), \
            "PROJ's %s refused positions inside the area" % what
        d = [metres_geo(w, (p[1], p[0])) * 1e3 for w, p in zip(want, got)]
        assert figures(d)["median"] <= GOALS["median"] and max(d) <= WORST[build], \
            (what, figures(d))


def test_proj_refuses_where_kform_refuses(grids):
    """Beyond the grid PROJ's pipeline fails instead of answering; inside its
    box but away from the area (AWAY) the nodes are no-data: PROJ gives NaN
    with the pipeline and refuses with the CRS definition, as kform
    refuses."""
    need("cct", "cs2cs")
    _, pipes, crs = grids("fjellstad")
    got = cct(pipes[("ngo-geo", "euref89-geo")], [(7.7, 60.0), (5.0, 58.2)])
    assert got == [None, None]
    assert kform_convert("fjellstad", "ngo-geo", "euref89-geo", [AWAY]) == [None]
    got = cct(pipes[("ngo-geo", "euref89-geo")], [AWAY[::-1]])[0]
    assert got is None or all(math.isnan(v) for v in got), got
    back = cct(pipes[("ngo-geo", "euref89-geo")], [AWAY[::-1]], inverse=True)[0]
    assert back is None or all(math.isnan(v) for v in back), back
    out = run(["cs2cs", "-f", "%.6f", " " + crs["ngo2"], "EPSG:25832"],
              "%.6f %.6f\n" % ngo2_away()).stdout.split()
    assert out[:2] == ["*", "*"] or all(math.isnan(float(v)) for v in out[:2]), out


def test_ogr2ogr_with_the_pipeline_gives_kform_vector(grids, tmp_path):
    """ogr2ogr -ct PIPELINE on a GeoPackage of points, lines and polygons
    against kform vector."""
    need("ogr2ogr")
    osgeo = pytest.importorskip("osgeo.ogr")
    from osgeo import ogr, osr
    _, pipes, crs = grids("fjellstad")
    geo = positions("fjellstad", 600, seed=270)
    ngo = kform_convert("fjellstad", "ngo-geo", "ngo2", geo)
    src = str(tmp_path / "in.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(src)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(27392)
    for name, kind, per in (("points", ogr.wkbPoint, 1), ("lines", ogr.wkbLineString, 5),
                            ("polygons", ogr.wkbPolygon, 4)):
        layer = ds.CreateLayer(name, srs, kind)
        for k in range(0, 200 - per, per):
            xy = [(y, x) for x, y in ngo[k + (0 if name == "points" else 200 if name == "lines" else 400):][:per]]
            if kind == ogr.wkbPoint:
                g = ogr.Geometry(ogr.wkbPoint)
                g.AddPoint_2D(*xy[0])
            elif kind == ogr.wkbLineString:
                g = ogr.Geometry(ogr.wkbLineString)
                for p in xy:
                    g.AddPoint_2D(*p)
            else:
                ring = ogr.Geometry(ogr.wkbLinearRing)
                for p in xy + xy[:1]:
                    ring.AddPoint_2D(*p)
                g = ogr.Geometry(ogr.wkbPolygon)
                g.AddGeometry(ring)
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetGeometry(g)
            layer.CreateFeature(f)
    ds = None
    out_k, out_p = str(tmp_path / "kform.gpkg"), str(tmp_path / "proj.gpkg")
    run([KFORM, "vector", "ngo2", "euref89-utm32", src, out_k])
    # The pipeline takes easting first: the source named by the printed CRS
    # definition (easting first), not EPSG:27392 (northing first).
    run(["ogr2ogr", "-s_srs", crs["ngo2"], "-t_srs", "EPSG:25832", "-ct",
         pipes[("ngo2", "euref89-utm32")], out_p, src])

    def vertices(path):
        out = {}
        d = ogr.Open(path)
        for i in range(d.GetLayerCount()):
            lay = d.GetLayer(i)
            pts = []
            for f in lay:
                g = f.GetGeometryRef()
                g = g.GetGeometryRef(0) if g.GetGeometryType() == ogr.wkbPolygon else g
                pts += [g.GetPoint_2D(j) for j in range(g.GetPointCount())]
            out[lay.GetName()] = pts
        return out

    vk, vp = vertices(out_k), vertices(out_p)
    assert set(vk) == {"points", "lines", "polygons"} and vk.keys() == vp.keys()
    d = []
    for name in vk:
        assert len(vk[name]) == len(vp[name]) > 0
        d += [math.hypot(a[0] - b[0], a[1] - b[1]) * 1e3 for a, b in zip(vk[name], vp[name])]
    assert_goals(d, "ogr2ogr -ct against kform vector", median=UTM_MEDIAN)


def test_national_build_hands_over_its_triangulation(grids):
    """--build norge writes the triangulation unchanged, and its pipelines
    through tinshift give the build's answers."""
    need("cct")
    path, pipes, crs = grids("norge")
    assert filecmp.cmp(path, os.path.join(DATA, "no_kv_ETRS89NO_NGO48_TIN.json"), shallow=False)
    head = json.load(open(path))
    assert head["authority"]["name"] == "Kartverket" and "Attribution" in head["license"]
    assert not crs and len(pipes) == 45
    geo = [(58.5 + 0.011 * k % 11, 5.5 + 0.077 * k % 24) for k in range(400)]
    want = kform_convert("norge", "ngo-geo", "euref89-geo", geo, extra=("--marks", "--format", "plain"))
    got = cct(pipes[("ngo-geo", "euref89-geo")], [(b, a) for a, b in geo])
    d = [metres_geo(w, (g[1], g[0])) * 1e3 for w, g in zip(want, got) if w and g]
    assert len(d) > 100 and max(d) < 1e-3
    ngo = kform_convert("norge", "ngo-geo", "ngo3", geo[:100])
    want = kform_convert("norge", "ngo3", "euref89-utm32", ngo)
    got = cct(pipes[("ngo3", "euref89-utm32")], [(y, x) for x, y in ngo])
    d = [math.hypot(w[0] - g[1], w[1] - g[0]) * 1e3 for w, g in zip(want, got) if w and g]
    assert len(d) > 30 and max(d) < 0.1


def test_export_grid_refuses_bad_use(tmp_path):
    """Usage errors exit 2; an output that cannot be written exits 1, names
    the file and leaves nothing behind."""
    for args in (["export-grid"], ["export-grid", "a.tif", "b.tif"],
                 ["--extra", str(tmp_path / "x.txt"), "export-grid", "a.tif"]):
        r = run([KFORM, *args], check=False)
        assert r.returncode == 2 and r.stderr, args
    out = tmp_path / "no" / "grid.tif"
    r = run([KFORM, "export-grid", str(out)], check=False)
    assert r.returncode == 1 and str(out) in r.stderr
    assert list(tmp_path.iterdir()) == []
