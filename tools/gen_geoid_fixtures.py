#!/usr/bin/env python3
"""Writes the small geoid model files the tests use, into tests/fixtures/geoid/.

Run from the repository root:  python3 tools/gen_geoid_fixtures.py
The output is deterministic (no randomness, no timestamps) and committed.

Model file layout: 64-byte records. Record 1 is the header: int32 magic 777,
doubles row_min, row_max, col_min, col_max, row_step, col_step, int32
projected, ellipsoid, zone. Records 2.. hold float32 geoid heights, 16 to a
record; rows run north to south, columns west to east, every row starts a
new record. 9999 marks a node without data. A file in the opposite byte
order has every field byte-reversed.

Files:
  geo_le.bin / geo_be.bin   geographic grid 60..61 N (step 0.25), 5..7.25 E
                            (step 0.125): 5 rows, 19 columns, two records a
                            row. Heights 30 + 2*(lat-60) + 4*(lon-5), exact in
                            single precision, so bilinear interpolation is
                            exact anywhere. The header's ellipsoid and zone
                            are nonsense (a geographic grid ignores them);
                            padding holds -1234.5 (never read).
  proj_le.bin / proj_be.bin projected grid, ellipsoid 1, UTM zone 32:
                            northing 6650000..6660000, easting
                            495000..505000, step 1000 (11 x 11). Heights
                            40 + 0.5*(N-6650000)/1000 + 0.25*(E-495000)/1000.
  nodata.bin                4 x 4 geographic grid, 0..3 N, 0..3 E, step 1,
                            with the no-data nodes of NODATA below.
  offset.bin                geographic grid whose origin is not a multiple
                            of its step (60.05 N, 5.05 E, step 0.1, 5 x 5);
                            node (row k, column m) holds k*k + 10*m, not
                            bilinear, so the two cell-search forms give different
                            heights where they pick different cells.
  truncated.bin             geo_le.bin cut after its first grid record.
  header_only.bin           geo_le.bin cut after its header.
  short.bin                 the first 40 bytes of geo_le.bin.
"""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "geoid")
PAD = -1234.5


def model(rows_min, rows_max, cols_min, cols_max, rstep, cstep, value, projected=0,
          ellipsoid=0, zone=0, order="<"):
    nrows = int(math.floor((rows_max - rows_min) / rstep + 0.5)) + 1
    ncols = int(math.floor((cols_max - cols_min) / cstep + 0.5)) + 1
    recs_per_row = (ncols + 15) // 16
    out = bytearray(struct.pack(order + "i6d3i", 777, rows_min, rows_max, cols_min, cols_max,
                                rstep, cstep, projected, ellipsoid, zone))
    for k in range(nrows):  # north to south
        row = rows_max - k * rstep
        vals = [value(k, m, row, cols_min + m * cstep) for m in range(ncols)]
        vals += [PAD] * (recs_per_row * 16 - ncols)
        out += struct.pack(order + "%df" % len(vals), *vals)
    return bytes(out)


def geo(k, m, lat, lon):
    return 30.0 + 2.0 * (lat - 60.0) + 4.0 * (lon - 5.0)


def proj(k, m, n, e):
    return 40.0 + 0.5 * (n - 6650000.0) / 1000.0 + 0.25 * (e - 495000.0) / 1000.0


# Rows north (3) to south (0), columns west (0) to east (3).
NODATA = [
    [10.0, 20.0, 9999.4, 9999.0],
    [9999.0, 30.0, 9998.4, 9999.0],
    [9999.0, 9999.0, 9999.0, 9999.0],
    [9999.0, 9999.0, 9999.0, 9999.0],
]


def main():
    os.makedirs(OUT, exist_ok=True)
    geo_le = model(60.0, 61.0, 5.0, 7.25, 0.25, 0.125, geo, ellipsoid=7, zone=99)
    files = {
        "geo_le.bin": geo_le,
        "geo_be.bin": model(60.0, 61.0, 5.0, 7.25, 0.25, 0.125, geo, ellipsoid=7, zone=99,
                            order=">"),
        "proj_le.bin": model(6650000.0, 6660000.0, 495000.0, 505000.0, 1000.0, 1000.0, proj,
                             projected=1, ellipsoid=1, zone=32),
        "proj_be.bin": model(6650000.0, 6660000.0, 495000.0, 505000.0, 1000.0, 1000.0, proj,
                             projected=1, ellipsoid=1, zone=32, order=">"),
        "nodata.bin": model(0.0, 3.0, 0.0, 3.0, 1.0, 1.0, lambda k, m, a, b: NODATA[k][m]),
        "offset.bin": model(60.05, 60.45, 5.05, 5.45, 0.1, 0.1,
                            lambda k, m, a, b: (k + 1.0) ** 2 + 10.0 * (m + 1)),
        "truncated.bin": geo_le[:128],
        "header_only.bin": geo_le[:64],
        "short.bin": geo_le[:40],
    }
    for name, data in sorted(files.items()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
