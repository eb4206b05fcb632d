"""The national height models in data/ against the published GeoTIFFs, and the
converter's refusal of GeoTIFFs that are not a height model on a geographic
EUREF89 grid. Needs GDAL's Python bindings (python3-gdal)."""
import array
import os
import struct
import subprocess
import sys

import pytest

gdal = pytest.importorskip("osgeo.gdal")
osr = pytest.importorskip("osgeo.osr")
gdal.UseExceptions()

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "geotiff_to_geoid.py")
SHARED = os.environ.get("KFORM_SHARED_DATA", os.path.join(ROOT, "data"))
MODELS = [("href2018b_nn2000.bin", "no_kv_HREF2018B_NN2000_EUREF89.tif", (57.8, 72.0, 4.0, 32.0)),
          ("href2008a_nn1954.bin", "no_kv_href2008a.tif", (53.0, 73.0, 1.0, 33.0))]


def read_model(path):
    """(header doubles, rows, columns, values row by row north to south)."""
    with open(path, "rb") as f:
        data = f.read()
    magic, *head = struct.unpack("<i6d3i", data[:64])
    assert magic == 777
    lat_min, lat_max, lon_min, lon_max, dlat, dlon, projected = head[:7]
    assert projected == 0
    rows = round((lat_max - lat_min) / dlat) + 1
    cols = round((lon_max - lon_min) / dlon) + 1
    per_row = (cols + 15) // 16 * 16
    assert len(data) == 64 + 4 * rows * per_row
    values = array.array("f")
    values.frombytes(data[64:])
    return head[:6], rows, cols, [values[r * per_row:r * per_row + cols] for r in range(rows)]


@pytest.mark.parametrize("model,tif,extent", MODELS)
def test_every_node_is_the_geotiff_node(model, tif, extent):
    src = os.path.join(SHARED, tif)
    if not os.path.exists(src):
        pytest.skip("%s is not there" % src)
    head, rows, cols, grid = read_model(os.path.join(ROOT, "data", model))
    assert tuple(head[:4]) == extent
    ds = gdal.Open(src)
    assert (ds.RasterYSize, ds.RasterXSize) == (rows, cols)
    band = ds.GetRasterBand(1)
    nodata = 0
    for r in range(rows):
        tif_row = array.array("f")
        tif_row.frombytes(band.ReadRaster(0, r, cols, 1, buf_type=gdal.GDT_Float32))
        for c in range(cols):
            v = tif_row[c]
            if v != v:  # NaN: the sea
                assert grid[r][c] == 9999.0, (r, c)
                nodata += 1
            else:
                assert struct.pack("<f", grid[r][c]) == struct.pack("<f", v), (r, c)
    assert 0 < nodata < rows * cols


def test_committed_models_are_up_to_date():
    if not all(os.path.exists(os.path.join(SHARED, tif)) for _, tif, _ in MODELS):
        pytest.skip("the GeoTIFFs are not in %s" % SHARED)
    r = subprocess.run([sys.executable, TOOL, "--check", SHARED], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr


def write_tif(path, values, crs="EPSG:4258", gt=(4.98, 0.04, 0, 60.01, 0, -0.02),
              dtype=gdal.GDT_Float32, bands=1):
    rows, cols = len(values), len(values[0])
    ds = gdal.GetDriverByName("GTiff").Create(str(path), cols, rows, bands, dtype)
    ds.SetGeoTransform(gt)
    srs = osr.SpatialReference()
    srs.SetFromUserInput(crs)
    ds.SetSpatialRef(srs)
    ds.SetMetadataItem("AREA_OR_POINT", "Point")
    for b in range(1, bands + 1):
        ds.GetRasterBand(b).WriteRaster(0, 0, cols, rows, struct.pack(
            "<%dd" % (rows * cols), *[v for row in values for v in row]),
            buf_type=gdal.GDT_Float64)
    ds = None


def convert(tmp_path, src):
    out = tmp_path / "out.bin"
    r = subprocess.run([sys.executable, TOOL, str(src), str(out)], capture_output=True, text=True)
    return r, out


def test_small_grid_converts_with_sea_as_no_data(tmp_path):
    src = tmp_path / "ok.tif"
    write_tif(src, [[40.5, float("nan"), 41.25], [40.0, 40.75, 41.0]])
    r, out = convert(tmp_path, src)
    assert r.returncode == 0, r.stderr
    head, rows, cols, grid = read_model(out)
    # Nodes are the pixel centres: 5.00-5.08 E, 59.98-60.00 N.
    assert [round(v, 9) for v in head] == [59.98, 60.0, 5.0, 5.08, 0.02, 0.04]
    assert (rows, cols) == (2, 3)
    assert [list(g) for g in grid] == [[40.5, 9999.0, 41.25], [40.0, 40.75, 41.0]]


@pytest.mark.parametrize("case,kwargs,values,message", [
    ("two bands", {"bands": 2}, None, "2 bands"),
    ("integers", {"dtype": gdal.GDT_Int16}, None, "Int16"),
    ("projected", {"crs": "EPSG:25832", "gt": (500000, 1000, 0, 6650000, 0, -1000)}, None,
     "not geographic"),
    ("another datum", {"crs": "EPSG:4230"}, None, "not on EUREF89"),
    ("WGS 84", {"crs": "EPSG:4326"}, None, "not on EUREF89"),
    ("rotated", {"gt": (4.98, 0.04, 0.001, 60.01, 0, -0.02)}, None, "rotated"),
    ("south up", {"gt": (4.98, 0.04, 0, 59.97, 0, 0.02)}, None, "north to south"),
    ("no-data marker as a value", {}, [[9999.0, 1.0], [1.0, 1.0]], "no-data marker"),
    ("not a 32-bit float", {"dtype": gdal.GDT_Float64}, [[0.1, 1.0], [1.0, 1.0]],
     "not a 32-bit float"),
])
def test_refuses_what_is_not_a_height_model(tmp_path, case, kwargs, values, message):
    src = tmp_path / "bad.tif"
    write_tif(src, values or [[1.0, 2.0], [3.0, 4.0]], **kwargs)
    r, out = convert(tmp_path, src)
    assert r.returncode == 2, (case, r.stdout, r.stderr)
    assert str(src) in r.stderr and message in r.stderr, (case, r.stderr)
    assert not out.exists() and not (tmp_path / "out.bin.tmp").exists()


def test_refuses_a_file_that_is_no_raster(tmp_path):
    src = tmp_path / "notes.tif"
    src.write_text("no raster here\n")
    r, out = convert(tmp_path, src)
    assert r.returncode == 2 and "cannot be read as a raster" in r.stderr, r.stderr
    assert not out.exists()
