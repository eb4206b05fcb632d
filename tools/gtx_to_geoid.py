#!/usr/bin/env python3
"""Converts a GTX geoid grid (the format PROJ uses) into a kform geoid model file.

Usage:
  python3 tools/gtx_to_geoid.py INPUT.gtx OUTPUT.bin [LAT_MIN LAT_MAX LON_MIN LON_MAX]

GTX: a 40-byte big-endian header (south latitude, west longitude, latitude
step, longitude step as doubles, rows and columns as 32-bit integers), then
big-endian 32-bit floats row by row from south to north, west to east within
a row. The value -88.8888 marks a node without data.

The output is a geographic kform geoid model in little-endian order: 64-byte
records, a header record (magic 777, latitude min/max, longitude min/max,
steps, projected 0, ellipsoid 1, zone 0) and the heights as 32-bit floats,
rows north to south, every row starting a new record, 16 values a record,
9999 for nodes without data. The optional window (degrees) is cut out of the
GTX grid on its nodes; longitudes wrap around a global grid. The conversion
is exact: every height is copied bit for bit.

The demo model data/egm96_norge.bin was made from Debian's proj-data file:
  python3 tools/gtx_to_geoid.py /usr/share/proj/egm96_15.gtx data/egm96_norge.bin 57 81 0 33
"""
import math
import struct
import sys

GTX_NODATA = -88.8888
NODATA = 9999.0


def node(value, origin, step):
    k = (value - origin) / step
    r = round(k)
    if abs(k - r) > 1e-6:
        sys.exit("window edge %.9g is not on a grid node" % value)
    return int(r)


def main(argv):
    if len(argv) not in (3, 7):
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        data = f.read()
    if len(data) < 40:
        sys.exit("not a GTX file: shorter than its header")
    south, west, dlat, dlon, rows, cols = struct.unpack(">4d2i", data[:40])
    if not (dlat > 0 and dlon > 0 and rows > 1 and cols > 1):
        sys.exit("not a GTX file: bad header")
    if len(data) < 40 + 4 * rows * cols:
        sys.exit("GTX file shorter than its grid")
    grid = struct.unpack(">%df" % (rows * cols), data[40:40 + 4 * rows * cols])
    global_lon = abs(cols * dlon - 360.0) < 1e-9

    if len(argv) == 7:
        lat_min, lat_max, lon_min, lon_max = map(float, argv[3:7])
    else:
        lat_min, lat_max = south, south + (rows - 1) * dlat
        lon_min, lon_max = west, west + (cols - 1) * dlon
    r0, r1 = node(lat_min, south, dlat), node(lat_max, south, dlat)
    c0, c1 = node(lon_min, west, dlon), node(lon_max, west, dlon)
    if not (0 <= r0 < r1 < rows):
        sys.exit("latitude window outside the GTX grid")
    if not global_lon and not (0 <= c0 < c1 < cols):
        sys.exit("longitude window outside the GTX grid")
    if not c0 < c1:
        sys.exit("empty longitude window")

    ncols = c1 - c0 + 1
    recs_per_row = (ncols + 15) // 16
    out = bytearray(struct.pack("<i6d3i", 777, lat_min, lat_max, lon_min, lon_max, dlat, dlon,
                                0, 1, 0))
    for r in range(r1, r0 - 1, -1):  # north to south
        vals = []
        for c in range(c0, c1 + 1):
            v = grid[r * cols + (c % cols if global_lon else c)]
            if math.isnan(v) or abs(v - GTX_NODATA) < 1e-3:
                v = NODATA
            vals.append(v)
        vals += [0.0] * (recs_per_row * 16 - ncols)
        out += struct.pack("<%df" % len(vals), *vals)
    with open(argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
