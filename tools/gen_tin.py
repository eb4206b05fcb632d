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
tables.h also carries a summary of the folds of the network in NGO1948
coordinates: where triangles overlap, a position has one answer in each,
and the groups of overlapping triangles whose answers differ by more than
1 mm somewhere in their overlap are counted (NORGE_FOLD_AREAS), with the
largest difference (NORGE_FOLD_WORST_M, metres on GRS80, taken at the
corners of the overlaps, where the largest lies).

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


def folds(vertices, triangles):
    """(number of fold areas, worst spread in metres) in NGO1948 coordinates."""
    a, e2 = 6378137.0, 0.00669438002290
    tris = []
    for t in triangles:
        p = [(vertices[k][2], vertices[k][3]) for k in t]
        area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1])
        if area == 0:
            tris.append(None)
            continue
        if area < 0:
            t = [t[0], t[2], t[1]]
            p = [p[0], p[2], p[1]]
        tris.append((p, [(vertices[k][1] - vertices[k][3], vertices[k][0] - vertices[k][2]) for k in t]))
    cell = 0.05
    buckets = {}
    for i, tr in enumerate(tris):
        if tr is None:
            continue
        xs, ys = [q[0] for q in tr[0]], [q[1] for q in tr[0]]
        for bx in range(math.floor(min(xs) / cell), math.floor(max(xs) / cell) + 1):
            for by in range(math.floor(min(ys) / cell), math.floor(max(ys) / cell) + 1):
                buckets.setdefault((bx, by), []).append(i)

    def shift(tr, x, y):
        (x1, y1), (x2, y2), (x3, y3) = tr[0]
        det = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3)
        w1 = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) / det
        w2 = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) / det
        w = (w1, w2, 1 - w1 - w2)
        return (sum(w[k] * tr[1][k][0] for k in range(3)), sum(w[k] * tr[1][k][1] for k in range(3)))

    def clip(poly, tr):
        # The part of poly inside the counter-clockwise triangle tr.
        for k in range(3):
            (ax, ay), (bx, by) = tr[0][k], tr[0][(k + 1) % 3]
            side = [(bx - ax) * (py - ay) - (by - ay) * (px - ax) for px, py in poly]
            out = []
            for m in range(len(poly)):
                n = (m + 1) % len(poly)
                if side[m] >= 0:
                    out.append(poly[m])
                if (side[m] > 0 > side[n]) or (side[m] < 0 < side[n]):
                    f = side[m] / (side[m] - side[n])
                    out.append((poly[m][0] + f * (poly[n][0] - poly[m][0]),
                                poly[m][1] + f * (poly[n][1] - poly[m][1])))
            poly = out
            if not poly:
                return []
        return poly

    parent = list(range(len(tris)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    worst, seen, involved = 0.0, set(), set()
    for members in buckets.values():
        for u in range(len(members)):
            for v in range(u + 1, len(members)):
                i, j = members[u], members[v]
                if (i, j) in seen:
                    continue
                seen.add((i, j))
                overlap = clip(list(tris[i][0]), tris[j])
                if len(overlap) < 3:
                    continue
                spread = 0.0
                for x, y in overlap:
                    si, sj = shift(tris[i], x, y), shift(tris[j], x, y)
                    phi = math.radians(y)
                    w = 1 - e2 * math.sin(phi) ** 2
                    nu = a / math.sqrt(w)
                    rho = nu * (1 - e2) / w
                    spread = max(spread, math.hypot(math.radians(si[0] - sj[0]) * rho,
                                                    math.radians(si[1] - sj[1]) * nu * math.cos(phi)))
                if spread > 0.001:
                    worst = max(worst, spread)
                    parent[root(i)] = root(j)
                    involved.update((i, j))
    areas = len({root(i) for i in involved})
    return areas, worst


def render(vertices, triangles, source_name, digest):
    nv, nt = len(vertices), len(triangles)
    vertices = [[float(x) for x in row] for row in vertices]
    fold_areas, fold_worst = folds(vertices, triangles)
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
        'constexpr double NORGE_NGO_LON_MIN = %r, NORGE_NGO_LON_MAX = %r;\n'
        '// Folds in NGO1948 coordinates: groups of overlapping triangles whose\n'
        '// answers differ by more than 1 mm, and the largest difference (metres).\n'
        'constexpr int32_t NORGE_FOLD_AREAS = %d;\n'
        'constexpr double NORGE_FOLD_WORST_M = %.3f;\n\n'
        '}  // namespace kform\n' % (nv, nt, min(v[3] for v in vertices), max(v[3] for v in vertices),
                                      min(v[2] for v in vertices), max(v[2] for v in vertices),
                                      fold_areas, fold_worst))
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
