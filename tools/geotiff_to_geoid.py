#!/usr/bin/python3
"""Converts a height reference surface from GeoTIFF into a kform geoid model file.

Usage:
  /usr/bin/python3 tools/geotiff_to_geoid.py [--check] INPUT.tif OUTPUT.bin
  /usr/bin/python3 tools/geotiff_to_geoid.py [--check] [SOURCE_DIR]

The second form remakes the national height models committed under data/
from the published GeoTIFFs in SOURCE_DIR (default: data/, which holds
unchanged copies of them):

  no_kv_HREF2018B_NN2000_EUREF89.tif -> data/href2018b_nn2000.bin  (NN2000)
  no_kv_href2008a.tif                -> data/href2008a_nn1954.bin  (NN1954)

With --check nothing is written: the output is compared byte for byte with
the existing file, and the exit status is 1 when they differ.

Reader: GDAL's Python bindings (Debian package python3-gdal). The input must
be one band of 32- or 64-bit floats on a north-up grid in geographic
EUREF89 (ETRS89) coordinates, degrees from Greenwich; anything else is
refused with a message naming the file and the cause. A value of a band is
the height of the height system's zero surface above the EUREF89 ellipsoid,
which is what the model format holds: ellipsoidal height = height in the
height system + value. The values are copied unchanged (64-bit input only
when every value is exactly a 32-bit float).

The GeoTIFF's nodes are the centres of its pixels (for a pixel-is-point file
GDAL already reports the pixel corners half a step off the nodes), so the
model's extent is the outermost node centres, rounded to 1e-10 degree.

Output: a geographic kform geoid model, little-endian, 64-byte records. The
header record holds magic 777, latitude min and max, longitude min and max,
latitude and longitude step (doubles), projected 0, ellipsoid 1 (GRS80, the
EUREF89 ellipsoid) and zone 0. Then the heights as 32-bit floats, rows north
to south, each row starting a new record, 16 values a record, unused places
of a row's last record 0. Nodes without data (NaN, or the band's no-data
value; the sea in both national models) become 9999, the format's no-data
marker, so a lookup there reports a position without data. The output is
deterministic and written whole (to a temporary name, then renamed).
"""
import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NATIONAL = [
    ("no_kv_HREF2018B_NN2000_EUREF89.tif", "href2018b_nn2000.bin"),
    ("no_kv_href2008a.tif", "href2008a_nn1954.bin"),
]
NODATA = 9999.0
MAX_NODES = 50_000_000
ETRS89_DATUM_CODES = {"6258"}
GRS80 = (6378137.0, 298.257222101)


class Refused(Exception):
    pass


def _gdal():
    try:
        from osgeo import gdal, osr
    except ImportError:
        sys.exit("geotiff_to_geoid: GDAL's Python bindings are missing "
                 "(Debian package python3-gdal; run with /usr/bin/python3)")
    gdal.UseExceptions()
    osr.UseExceptions()
    return gdal, osr


def _check_crs(srs, path):
    if srs is None:
        raise Refused("%s: no coordinate reference system" % path)
    if srs.IsProjected() or not srs.IsGeographic():
        raise Refused("%s: the grid is not geographic (%s); a height model here is a "
                      "geographic EUREF89 grid" % (path, srs.GetName()))
    datum_code = srs.GetAuthorityCode("DATUM")
    datum_name = (srs.GetAttrValue("DATUM") or "").replace("_", " ")
    is_etrs = datum_code in ETRS89_DATUM_CODES or (
        datum_code is None and "european terrestrial reference system 1989" in datum_name.lower())
    a, inv_f = srs.GetSemiMajor(), srs.GetInvFlattening()
    if not is_etrs or abs(a - GRS80[0]) > 1e-6 or abs(inv_f - GRS80[1]) > 1e-8:
        raise Refused("%s: the grid is on %s (a = %.3f, 1/f = %.9f), not on EUREF89"
                      % (path, datum_name or srs.GetName(), a, inv_f))
    if float(srs.GetAttrValue("PRIMEM", 1) or 0) != 0:
        raise Refused("%s: longitudes do not count from Greenwich" % path)
    if abs(srs.GetAngularUnits() - math.pi / 180.0) > 1e-15:
        raise Refused("%s: angles are not in degrees" % path)


def _rounded(x):
    return round(x, 10)


def read_geotiff(path):
    """(header doubles, rows, columns, values north to south as float32 bytes)."""
    gdal, _ = _gdal()
    try:
        ds = gdal.Open(path)
    except RuntimeError as e:
        raise Refused("%s: cannot be read as a raster: %s" % (path, e)) from None
    if ds.RasterCount != 1:
        raise Refused("%s: %d bands; a height model has exactly one" % (path, ds.RasterCount))
    band = ds.GetRasterBand(1)
    if band.DataType not in (gdal.GDT_Float32, gdal.GDT_Float64):
        raise Refused("%s: the band holds %s values; a height model holds floating-point "
                      "heights (Float32 or Float64)" % (path, gdal.GetDataTypeName(band.DataType)))
    _check_crs(ds.GetSpatialRef(), path)
    x0, dx, rx, y0, ry, dy = ds.GetGeoTransform()
    if rx != 0 or ry != 0:
        raise Refused("%s: the grid is rotated or sheared" % path)
    if not (dx > 0 and dy < 0):
        raise Refused("%s: rows must run north to south and columns west to east" % path)
    cols, rows = ds.RasterXSize, ds.RasterYSize
    if rows < 2 or cols < 2 or rows * cols > MAX_NODES:
        raise Refused("%s: %d x %d nodes; a model has 2 to %d nodes a side and at most %d in all"
                      % (path, cols, rows, MAX_NODES, MAX_NODES))
    lat_step, lon_step = _rounded(-dy), _rounded(dx)
    lat_max = _rounded(y0 + 0.5 * dy)
    lon_min = _rounded(x0 + 0.5 * dx)
    lat_min = _rounded(lat_max - (rows - 1) * lat_step)
    lon_max = _rounded(lon_min + (cols - 1) * lon_step)
    if not (-90 <= lat_min < lat_max <= 90 and -180 < lon_min < lon_max < 360
            and -180 < (lon_min + lon_max) / 2 < 180):
        raise Refused("%s: node extent %.6f..%.6f N, %.6f..%.6f E is not a valid "
                      "geographic area" % (path, lat_min, lat_max, lon_min, lon_max))
    # The reader derives the node count from the extent and the steps.
    if (round((lat_max - lat_min) / lat_step) + 1 != rows
            or round((lon_max - lon_min) / lon_step) + 1 != cols):
        raise Refused("%s: the extent is not a whole number of steps" % path)

    nodata = band.GetNoDataValue()
    raw = band.ReadRaster(0, 0, cols, rows, buf_type=gdal.GDT_Float64)
    values = struct.unpack("<%dd" % (rows * cols), raw)
    out = []
    for i, v in enumerate(values):
        if math.isnan(v) or (nodata is not None and v == nodata):
            out.append(NODATA)
            continue
        if math.isinf(v):
            raise Refused("%s: infinite value at row %d, column %d" % (path, i // cols + 1,
                                                                     i % cols + 1))
        if struct.unpack("<f", struct.pack("<f", v))[0] != v:
            raise Refused("%s: value %r at row %d, column %d is not a 32-bit float; the "
                          "model would change it" % (path, v, i // cols + 1, i % cols + 1))
        if round(v) == NODATA:
            raise Refused("%s: value %r at row %d, column %d is the model's no-data marker"
                          % (path, v, i // cols + 1, i % cols + 1))
        out.append(v)
    header = (lat_min, lat_max, lon_min, lon_max, lat_step, lon_step)
    return header, rows, cols, out


def model_bytes(header, rows, cols, values):
    recs_per_row = (cols + 15) // 16
    pad = [0.0] * (recs_per_row * 16 - cols)
    out = bytearray(struct.pack("<i6d3i", 777, *header, 0, 1, 0))
    for r in range(rows):
        out += struct.pack("<%df" % (recs_per_row * 16), *values[r * cols:(r + 1) * cols], *pad)
    return bytes(out)


def convert(src, dst, check):
    data = model_bytes(*read_geotiff(src))
    if check:
        try:
            with open(dst, "rb") as f:
                same = f.read() == data
        except OSError as e:
            print("%s: cannot be read: %s" % (dst, e.strerror), file=sys.stderr)
            return False
        print("%s: %s" % (dst, "up to date" if same else "DIFFERS from %s" % src),
              file=sys.stdout if same else sys.stderr)
        return same
    tmp = dst + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, dst)
    print("%s: %d bytes from %s" % (dst, len(data), src))
    return True


def main(argv):
    args = argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    if any(a.startswith("-") for a in args) or len(args) > 2:
        sys.exit(__doc__)
    if len(args) == 2:
        jobs = [(args[0], args[1])]
    else:
        src_dir = args[0] if args else os.path.join(ROOT, "data")
        jobs = [(os.path.normpath(os.path.join(src_dir, s)), os.path.join(ROOT, "data", d))
                for s, d in NATIONAL]
    ok = True
    for src, dst in jobs:
        try:
            ok = convert(src, dst, check) and ok
        except Refused as e:
            print("geotiff_to_geoid: %s" % e, file=sys.stderr)
            return 2
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
