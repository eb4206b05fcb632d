#!/usr/bin/env python3
"""Generate the tables of the national build from the published triangulation:

    komm/norge/tables.h     NORGE_NV, NORGE_NT, the declarations and the
                            bounding box of the NGO1948 vertex positions
    komm/norge/tables.cpp   NORGE_VERTICES (EUREF89 lon, lat, NGO1948 lon, lat,
                            degrees from Greenwich, in file order) and
                            NORGE_TRIANGLES (three 0-based vertex numbers each,
                            in file order)

Run from anywhere (Python 3 standard library only):

    python3 tools/gen_tin.py [JSON]           # write both files
    python3 tools/gen_tin.py --check [JSON]   # only verify the committed files

JSON defaults to data/no_kv_ETRS89NO_NGO48_TIN.json. The output is a pure
function of the file: the numbers are printed with Python's shortest
round-trip representation, so the compiled doubles are exactly those a
correctly rounding reader of the JSON obtains, and vertex and triangle
numbers stay those of the file (the library reports vertices by them).

Before anything is written the file is checked, and the first fault stops
the generator with a message naming the row:
- "file_type" is "triangulation_file", "vertices_columns" is exactly
  source_x, source_y, target_x, target_y and "triangles_columns" exactly
  idx_vertex1, idx_vertex2, idx_vertex3 (the library reads the columns by
  position);
- at least three vertices and one triangle; at most 9,999,999 vertices (the
  library names a vertex V plus seven digits of its number);
- every vertex row holds four finite numbers, longitudes within -180..180
  and latitudes within -90..90;
- every triangle row holds three integers, each a vertex number in range,
  and three different vertices (a repeated vertex is a degenerate triangle).
Two things occur in the published file and are listed instead of stopping
the generator: triangles with three different but collinear vertices (zero
area in
one or both coordinate pairs; where they have no area the point location never
chooses them), and a
vertex that no triangle uses (it is written like every other vertex).
"""
import hashlib
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_JSON = os.path.join(ROOT, 'data', 'no_kv_ETRS89NO_NGO48_TIN.json')
OUT_DIR = os.path.join(ROOT, 'komm', 'norge')
VERTEX_COLUMNS = ['source_x', 'source_y', 'target_x', 'target_y']
TRIANGLE_COLUMNS = ['idx_vertex1', 'idx_vertex2', 'idx_vertex3']
MAX_VERTICES = 9999999


class Fault(Exception):
    pass


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def validate(doc):
    if not isinstance(doc, dict):
        raise Fault('the file does not hold a JSON object')
    if doc.get('file_type') != 'triangulation_file':
        raise Fault('"file_type" is %r, not "triangulation_file"' % (doc.get('file_type'),))
    if doc.get('vertices_columns') != VERTEX_COLUMNS:
        raise Fault('"vertices_columns" is %r, expected %r' % (doc.get('vertices_columns'), VERTEX_COLUMNS))
    if doc.get('triangles_columns') != TRIANGLE_COLUMNS:
        raise Fault('"triangles_columns" is %r, expected %r' % (doc.get('triangles_columns'), TRIANGLE_COLUMNS))
    vertices = doc.get('vertices')
    triangles = doc.get('triangles')
    if not isinstance(vertices, list) or len(vertices) < 3:
        raise Fault('"vertices" must be a list of at least three rows')
    if len(vertices) > MAX_VERTICES:
        raise Fault('%d vertices: more than %d cannot be named' % (len(vertices), MAX_VERTICES))
    if not isinstance(triangles, list) or len(triangles) < 1:
        raise Fault('"triangles" must be a list of at least one row')
    for i, row in enumerate(vertices):
        where = 'vertex row %d (0-based)' % i
        if not isinstance(row, list) or len(row) != 4:
            raise Fault('%s: expected 4 numbers, got %r' % (where, row))
        for k, v in enumerate(row):
            if not is_number(v) or not math.isfinite(v):
                raise Fault('%s: column %s is not a finite number: %r' % (where, VERTEX_COLUMNS[k], v))
        for lon in (row[0], row[2]):
            if not -180.0 <= lon <= 180.0:
                raise Fault('%s: longitude %r outside -180..180' % (where, lon))
        for lat in (row[1], row[3]):
            if not -90.0 <= lat <= 90.0:
                raise Fault('%s: latitude %r outside -90..90' % (where, lat))
    for i, row in enumerate(triangles):
        where = 'triangle row %d (0-based)' % i
        if not isinstance(row, list) or len(row) != 3:
            raise Fault('%s: expected 3 vertex numbers, got %r' % (where, row))
        for v in row:
            if not isinstance(v, int) or isinstance(v, bool):
                raise Fault('%s: vertex number %r is not an integer' % (where, v))
            if not 0 <= v < len(vertices):
                raise Fault('%s: vertex number %d outside 0..%d' % (where, v, len(vertices) - 1))
        if len(set(row)) != 3:
            raise Fault('%s: degenerate triangle %r (a vertex repeats)' % (where, row))
    return vertices, triangles


def unused(vertices, triangles):
    used = [False] * len(vertices)
    for row in triangles:
        for v in row:
            used[v] = True
    return [i for i, u in enumerate(used) if not u]


def zero_area(vertices, triangles):
    """Triangles whose vertices are collinear in either coordinate pair."""
    out = []
    for i, (a, b, c) in enumerate(triangles):
        for cx, cy in ((0, 1), (2, 3)):
            p, q, r = vertices[a], vertices[b], vertices[c]
            det = (q[cy] - r[cy]) * (p[cx] - r[cx]) + (r[cx] - q[cx]) * (p[cy] - r[cy])
            if det == 0.0:
                out.append(i)
                break
    return out


def render(vertices, triangles, source_name, digest):
    nv, nt = len(vertices), len(triangles)
    vertices = [[float(x) for x in row] for row in vertices]
    header = (
        '// tables.h - the triangulation of the national build (generated by tools/gen_tin.py).\n'
        '#pragma once\n\n#include <cstdint>\n\nnamespace kform {\n\n'
        'constexpr int32_t NORGE_NV = %d;\nconstexpr int32_t NORGE_NT = %d;\n'
        '// EUREF89 longitude, latitude, NGO1948 longitude, latitude (degrees).\n'
        'extern const double NORGE_VERTICES[NORGE_NV][4];\n'
        '// Three 0-based vertex numbers per triangle.\n'
        'extern const int32_t NORGE_TRIANGLES[NORGE_NT][3];\n'
        '// Bounding box of the NGO1948 vertex positions (degrees).\n'
        'constexpr double NORGE_NGO_LAT_MIN = %r, NORGE_NGO_LAT_MAX = %r;\n'
        'constexpr double NORGE_NGO_LON_MIN = %r, NORGE_NGO_LON_MAX = %r;\n\n'
        '}  // namespace kform\n' % (nv, nt, min(v[3] for v in vertices), max(v[3] for v in vertices),
                                      min(v[2] for v in vertices), max(v[2] for v in vertices)))
    parts = [
        '// tables.cpp - vertices and triangles of the national triangulation, in the\n'
        '// order of %s (sha256 %s).\n'
        '// Source: Kartverket, licence Creative Commons Attribution 4.0 International;\n'
        '// converted from JSON to C++ tables, values unchanged. Generated by\n'
        '// tools/gen_tin.py; do not edit.\n'
        '#include "tables.h"\n\nnamespace kform {\n\n'
        'const double NORGE_VERTICES[NORGE_NV][4] = {\n' % (source_name, digest)]
    parts.extend('{%r,%r,%r,%r},\n' % tuple(row) for row in vertices)
    parts.append('};\n\nconst int32_t NORGE_TRIANGLES[NORGE_NT][3] = {\n')
    for i in range(0, nt, 8):
        parts.append(''.join('{%d,%d,%d},' % tuple(t) for t in triangles[i:i + 8]) + '\n')
    parts.append('};\n\n}  // namespace kform\n')
    return {'tables.h': header, 'tables.cpp': ''.join(parts)}


def main(argv):
    args = [a for a in argv[1:] if a != '--check']
    check_only = len(args) != len(argv) - 1
    path = args[0] if args else DEFAULT_JSON
    try:
        with open(path, 'rb') as f:
            raw = f.read()
    except OSError as e:
        print('gen_tin: %s: %s' % (path, e.strerror), file=sys.stderr)
        return 1
    try:
        doc = json.loads(raw.decode('utf-8'))
        vertices, triangles = validate(doc)
    except (UnicodeDecodeError, ValueError) as e:
        print('gen_tin: %s: not readable JSON: %s' % (path, e), file=sys.stderr)
        return 1
    except Fault as e:
        print('gen_tin: %s: %s' % (path, e), file=sys.stderr)
        return 1
    flat = zero_area(vertices, triangles)
    files = render(vertices, triangles, os.path.basename(path), hashlib.sha256(raw).hexdigest())
    print('%d vertices, %d triangles; triangles without area: %s; unused vertices: %s'
          % (len(vertices), len(triangles), ', '.join(map(str, flat)) or 'none',
             ', '.join(map(str, unused(vertices, triangles))) or 'none'))
    stale = []
    for name, text in files.items():
        target = os.path.join(OUT_DIR, name)
        if check_only:
            try:
                with open(target, encoding='utf-8') as f:
                    if f.read() != text:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            with open(target, 'w', encoding='utf-8') as f:
                f.write(text)
    if stale:
        print('gen_tin: out of date: %s' % ', '.join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
