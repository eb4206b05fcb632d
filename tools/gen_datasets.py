#!/usr/bin/env python3
"""Generate the common-point tables of the three municipal data sets:

    komm/fjellstad/tables.{h,cpp}      FJELNR, FJELB, FJELL, FJELDB, FJELDL  (100 rows)
    komm/skjarholm_gml/tables.{h,cpp}  SKJARGML...                           (57 rows)
    komm/skjarholm_ny/tables.{h,cpp}   SKJARNY...                            (76 rows)

Run from anywhere (Python 3 standard library only):

    python3 tools/gen_datasets.py            # write the six files, print the report
    python3 tools/gen_datasets.py --check    # only verify that the committed files match

The output is a pure function of the constants below, of the national
triangulation data/no_kv_ETRS89NO_NGO48_TIN.json and of the seed SEED = 48301
(each data set draws from random.Random(SEED + index), index 0, 1, 2 in the
order above), so two runs give byte-identical files. When PROJ's `cct` is on
the PATH the report also gives the largest difference between the
interpolation here and PROJ's `+proj=tinshift` at every row.

What is fixed and what is made here
-----------------------------------
Each data set is known by a few rows that appear verbatim (the first, second
and last Fjellstad rows, the first and last rows of both Skjarholm sets), by
its point count and by the range of every column (minimum and maximum of B,
L, DB, DL, each attained by some row). The other rows are made here. All
values are whole multiples of 1e-9 degrees (nine decimals), carried as
integers of nanodegrees, so the printed literals are exact.

The real field. The shift of a made row is the shift of the national
NGO1948 <-> EUREF89 triangulation (Kartverket, CC BY 4.0; see data/README.md)
at the row's NGO1948 position: the triangle of the NGO1948 vertex positions
that holds the point, and the EUREF89-minus-NGO1948 differences of its three
vertices weighted by the point's barycentric coordinates in the (longitude,
latitude) plane of degrees. That is what PROJ's `+proj=tinshift` computes in
its inverse direction.

The local signal. The fixed rows are real marks of the same network and
differ from the triangulation by 0.1 to 19 cm (point noise, and in old
Skjarholm an older adjustment). A short-range signal g (metres, north and
east) makes the field agree with them: g is the Gaussian-process mean with a
squared-exponential kernel (prior 5 cm, length 0.25 km in every set)
conditioned on the fixed rows' departures from the triangulation with a
nugget of 5 mm, so it fades to nothing within about 0.7 km of them. In
Fjellstad the two fixed rows 35 m apart differ by 2.7 cm east, which no
smooth field follows; the report gives what is left at each fixed row (0.7
cm there, 0.2 cm or less elsewhere). A made row gets triangulation + g +
point noise N(0, 1 mm) per component, clipped to 2.5 mm.

Ranges. A made row is used only where the field keeps DB and DL inside the
stated ranges with a 3 mm margin, so the populated part of each range box is
where the real field takes the stated values (in Fjellstad a band from
north-west to south-east: across the box the real DL spans 2.6 m east-west,
twice the width of the stated range, and the south-west and north-east
corners of the box stay empty). Every range extreme that no fixed row
carries gets one row of its own, in this order:
  * a DB/DL extreme that the field does not reach anywhere inside the area
    outside its corners (checked on a 60 x 60 grid; a corner is the square
    within 250 m of a latitude edge and a longitude edge of the range box)
    is forced: one row takes the extreme value exactly at the usable
    position where that is the smallest departure from the field, at least
    250 m inside every edge of the range box (so it sets no other extreme
    and sits on no constructed corner). With SEED (the report gives the
    figures):
      - old Skjarholm, an older formula than today's field, three times: DB
        minimum 0.619 m south of the field near the north-west corner (the
        triangulation's lowest DB in the box is 0.59 m above the stated
        minimum; the 250 m inset costs 3 cm), DL minimum 8.8 cm west and DL
        maximum 7.2 cm east of the field;
      - new Skjarholm once: DL maximum, which the field reaches only in the
        south-west corner, 2.5 cm east of the field.
    Their neighbours stay on the real field;
  * L minimum and maximum: a row at exactly that longitude, at a latitude in
    the middle 70 % of the range where the field keeps DB and DL inside;
  * the remaining DB/DL extremes: a row on the level line where the field
    equals the extreme (random latitude, longitude by bisection, outside the
    corners), so the row agrees with the field to a fraction of a millimetre
    and every other row lies on its inner side.

Where the prediction needs support. The prediction has no noise term, so a
row far from the triangulation pulls every position around it. Each row
more than 5 cm from the triangulation (fixed or forced) gets up to five
companion marks 120-300 m round it, which keep that pull local. In Fjellstad
twelve more rows lie along each DL level line (6 mm inside the range), so the
edges of the populated band are well held where the prediction has to carry
the field into the empty corners.

Positions. Rows lie in the part of the range box inside the build's area
polygon (single-precision vertices, same crossing test as the area test).
The rest of each set is settlements (Gaussian scatter of 0.3 to 1.5 km, cut
at 2.5 sigma) and uniform scatter kept a set distance from every earlier row
(Fjellstad 1.5 km, old Skjarholm 250 m, new 500 m) as long as that can be
done, so the scatter fills the gaps. A settlement is used only where its
whole 2.5-sigma disc is usable, so no cluster is cut off by a range (in old
Skjarholm, usable in both Skjarholm sets). Two points are never closer than
25 m (far from the 1.8e-7 degree near-duplicate tolerance), and no two share
a latitude.

One mark, one identifier. The new Skjarholm survey keeps most old marks: an
old row (fixed rows included) stays in the new set with its identifier and
its NGO1948 position unchanged, and its new shift from today's field (the
triangulation plus the new set's signal), with probability 0.85 and only
where the new ranges allow it (53 of 57 with SEED); the rest of the new set
are new marks, with numbers that no old mark has. The old forced DB row lies
where the new DB range excludes it.

What the sets give. Measured by tests/host/test_real_field.cpp (25 x 25
grid over each range box, positions inside the area, NGO1948 -> EUREF89
through each build against the triangulation): median / 95th percentile
Fjellstad 0.9 / 7.2 cm, old Skjarholm 1.0 / 8.7 cm (largest 0.5 m, at the
forced DB row), new Skjarholm 0.2 / 3.4 cm. Fjellstad's 95th percentile is
set by the empty corners: its range box reaches 4-5 km beyond the populated
band, and even 400 rows filling the band leave 6.3 cm there.

Report. Before writing, the generator verifies every invariant (row count,
fixed rows in place, strictly ascending B, unique identifiers, no
near-duplicates, ranges attained exactly and never exceeded, points inside
the polygon, shared Skjarholm identifiers at one position, every row but the
fixed and forced ones within 4 mm of the field) and prints per set the rows'
departures from the triangulation (median, largest, every row beyond 5 cm),
what the signal leaves at the fixed rows, each forced departure, and the
agreement with PROJ. It stops with an error on any violation.

Identifiers follow the style of the fixed rows: Fjellstad "D40T0670" (map
sheet D39 north of 58.22 degrees, D40 south of it; T for the main mark, R for
a reference mark 15-60 m from a T mark with the same number), Skjarholm
five-digit numbers in the 32xxx and 39xxx series, blank-padded to 8 bytes.
"""

import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys

SEED = 48301
RHO = 57.2957795131          # degrees per radian, as the prediction uses it
M_PER_DEG = 111000.0         # metres per degree of latitude (approximate)
NANO = 10 ** 9
NEAR_DUP = 180               # 1.8e-7 degrees in nanodegrees
MIN_SEP_M = 25.0             # minimum distance between made points
MARGIN_M = 0.003             # made rows stay this far inside the DB/DL ranges
NOISE_M = 0.001
NOISE_CLIP_M = 0.0025
SIGNAL_M = 0.05              # prior size of the local signal
NUGGET_M = 0.005             # what the signal may leave at a fixed row
EDGE_M = 250.0               # a forced row keeps this far inside the range box, a
                             # level row this far from its corners
KEEP_SHARE = 0.85
COMPANION_FROM_M = 0.05      # a row this far from the triangulation gets companions
COMPANIONS = 5               # ... this many, spread round it
COMPANION_M = (120.0, 300.0)  # ... at these distances            # old Skjarholm marks kept in the new survey
SETTLE_CUT = 2.5             # settlement scatter cut at this many sigma
MAX_ATTEMPTS = 200000        # bound on every rejection loop

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIN_FILE = os.path.join(ROOT, 'data', 'no_kv_ETRS89NO_NGO48_TIN.json')
REGION = (57.95, 58.45, 7.35, 8.30)   # NGO1948 B, L bounds of the triangles used


def nano(text):
    """Parse a decimal with at most nine places into integer nanodegrees."""
    neg = text.startswith('-')
    whole, frac = text.lstrip('-').split('.')
    assert len(frac) <= 9, text
    v = int(whole) * NANO + int((frac + '000000000')[:9])
    return -v if neg else v


def fmt(v):
    sign = '-' if v < 0 else ''
    v = abs(v)
    return '%s%d.%09d' % (sign, v // NANO, v % NANO)


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


SKJ_POLY = ([58.1106, 57.8414, 57.8443, 58.1256, 58.1106],
            [7.9016, 7.9098, 8.1894, 8.1846, 7.9016])

DATASETS = [
    dict(
        folder='fjellstad', prefix='FJEL', n=100, style='fjellstad',
        ranges=dict(B=('58.119011103', '58.333519052'), L=('7.546468957', '7.887525736'),
                    DB=('0.000847018', '0.000874793'), DL=('-0.004431961', '-0.004411151')),
        poly=([58.3877, 58.0777, 58.0832, 58.3978, 58.3877],
              [7.4474, 7.4609, 8.0097, 8.0020, 7.4474]),
        fixed=[(0, 'D40T0670', '58.119011103', '7.848960662', '0.000874793', '-0.004424236'),
               (1, 'D40R0670', '58.119045453', '7.848370856', '0.000874715', '-0.004423729'),
               (99, 'D39T0451', '58.333519052', '7.596552900', '0.000847018', '-0.004419433')],
        cond_km=0.25, scatter_sep_m=1500.0, edges=(('DL', 0), ('DL', 1)), edge_rows=12,
        settlements=4, settle_km=(0.6, 1.5), settle_share=0.35, pairs=5,
    ),
    dict(
        folder='skjarholm_gml', prefix='SKJARGML', n=57, style='skjarholm', series=(32, 39, 39),
        ranges=dict(B=('58.067358056', '58.090888987'), L=('7.975357213', '8.029297188'),
                    DB=('0.000875282', '0.000882663'), DL=('-0.004437991', '-0.004430151')),
        poly=SKJ_POLY,
        fixed=[(0, '32213', '58.067358056', '7.993876141', '0.000881411', '-0.004431156'),
               (56, '39269', '58.090888987', '8.000287433', '0.000880609', '-0.004435624')],
        cond_km=0.25, scatter_sep_m=250.0,
        settlements=3, settle_km=(0.3, 0.5), settle_share=0.5, pairs=0,
    ),
    dict(
        folder='skjarholm_ny', prefix='SKJARNY', n=76, style='skjarholm', series=(39, 39, 32),
        ranges=dict(B=('58.057525230', '58.093572476'), L=('7.964575079', '8.036143919'),
                    DB=('0.000880665', '0.000884967'), DL=('-0.004436968', '-0.004429749')),
        poly=SKJ_POLY,
        fixed=[(0, '39081', '58.057525230', '8.015455713', '0.000884967', '-0.004433818'),
               (75, '39067', '58.093572476', '8.004905189', '0.000880665', '-0.004434992')],
        cond_km=0.25, scatter_sep_m=500.0,
        settlements=1, settle_km=(0.3, 0.5), settle_share=0.2, pairs=0,
    ),
]


COLS = ('B', 'L', 'DB', 'DL')


class Triangulation:
    """The national triangulation around the three areas, NGO1948 side.

    Vertex rows of the file are [EUREF89 lon, EUREF89 lat, NGO1948 lon,
    NGO1948 lat]; only triangles that touch REGION are kept, indexed in
    cells of 0.02 degrees."""

    CELL = 0.02

    def __init__(self, path):
        with open(path, 'r', encoding='utf-8') as fh:
            doc = json.load(fh)
        if doc.get('file_type') != 'triangulation_file':
            raise SystemExit('%s: not a triangulation file' % path)
        self.verts = doc['vertices']
        b0, b1, l0, l1 = REGION
        self.cells = {}
        for tri in doc['triangles']:
            ls = [self.verts[i][2] for i in tri]
            bs = [self.verts[i][3] for i in tri]
            if max(ls) < l0 or min(ls) > l1 or max(bs) < b0 or min(bs) > b1:
                continue
            for ci in range(int(min(bs) // self.CELL), int(max(bs) // self.CELL) + 1):
                for cj in range(int(min(ls) // self.CELL), int(max(ls) // self.CELL) + 1):
                    self.cells.setdefault((ci, cj), []).append(tri)

    def shift(self, b, l):
        """EUREF89 minus NGO1948 (DB, DL) in degrees at NGO1948 (b, l)."""
        v = self.verts
        for tri in self.cells.get((int(b // self.CELL), int(l // self.CELL)), ()):
            (x1, y1), (x2, y2), (x3, y3) = [(v[i][2], v[i][3]) for i in tri]
            det = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3)
            w1 = ((y2 - y3) * (l - x3) + (x3 - x2) * (b - y3)) / det
            w2 = ((y3 - y1) * (l - x3) + (x1 - x3) * (b - y3)) / det
            w3 = 1.0 - w1 - w2
            if min(w1, w2, w3) >= -1e-12:
                ws = (w1, w2, w3)
                return (sum(w * (v[i][1] - v[i][3]) for w, i in zip(ws, tri)),
                        sum(w * (v[i][0] - v[i][2]) for w, i in zip(ws, tri)))
        raise SystemExit('%.9f %.9f: outside the triangulation' % (b, l))


def solve(a, b):
    """Gaussian elimination with partial pivoting (small dense systems)."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for k in range(n):
        p = max(range(k, n), key=lambda r: abs(m[r][k]))
        if abs(m[p][k]) < 1e-300:
            raise ValueError('singular system')
        m[k], m[p] = m[p], m[k]
        for r in range(k + 1, n):
            f = m[r][k] / m[k][k]
            for c in range(k, n + 1):
                m[r][c] -= f * m[k][c]
    x = [0.0] * n
    for k in range(n - 1, -1, -1):
        x[k] = (m[k][n] - sum(m[k][c] * x[c] for c in range(k + 1, n))) / m[k][k]
    return x


def inside_polygon(bd, ld, poly):
    """Crossing test of the area test, on single-precision vertices."""
    bv = [f32(v) for v in poly[0]]
    lv = [f32(v) for v in poly[1]]
    if ld < min(lv) or ld > max(lv) or bd < min(bv) or bd > max(bv):
        return False
    res = -1
    for k in range(1, 5):
        dp, dc = bd - bv[k - 1], bd - bv[k]
        if not ((dp < 0 < dc) or (dc < 0 < dp)):
            continue
        lx = lv[k - 1] + (lv[k] - lv[k - 1]) * (bd - bv[k - 1]) / (bv[k] - bv[k - 1])
        if ld - lx > 0:
            res = -res
    return res > 0


def to_metres(b, ddb, ddl):
    """North and east metres of a (DB, DL) difference in degrees at latitude b."""
    return ddb * M_PER_DEG, ddl * M_PER_DEG * math.cos(b / RHO)


class Field:
    """Triangulation shift plus the set's local signal at (B, L) in degrees."""

    def __init__(self, ds, tin, fixed_rows):
        self.tin = tin
        r = ds['rng']
        self.bc = (r['B'][0] + r['B'][1]) / 2 / NANO
        self.lc = (r['L'][0] + r['L'][1]) / 2 / NANO
        self.ky = M_PER_DEG / 1000.0
        self.kx = M_PER_DEG / 1000.0 * math.cos(self.bc / RHO)
        self.cond = ds['cond_km']
        self.obs = []            # (x, y) km of the fixed rows
        self.wts = ([], [])
        targets = ([], [])
        for row in fixed_rows:
            b, l = row['B'] / NANO, row['L'] / NANO
            tb, tl = tin.shift(b, l)
            gn, ge = to_metres(b, row['DB'] / NANO - tb, row['DL'] / NANO - tl)
            self.obs.append(self.xy(b, l))
            targets[0].append(gn)
            targets[1].append(ge)
        a = [[self.kern((oi[0] - oj[0]) ** 2 + (oi[1] - oj[1]) ** 2) + (NUGGET_M ** 2 if i == j else 0)
              for j, oj in enumerate(self.obs)] for i, oi in enumerate(self.obs)]
        self.wts = (solve(a, targets[0]), solve(a, targets[1]))

    def xy(self, b, l):
        return (l - self.lc) * self.kx, (b - self.bc) * self.ky

    def kern(self, d2):
        return SIGNAL_M ** 2 * math.exp(-d2 / (2 * self.cond ** 2))

    def signal(self, b, l):
        x, y = self.xy(b, l)
        ks = [self.kern((x - o[0]) ** 2 + (y - o[1]) ** 2) for o in self.obs]
        return [sum(k * w for k, w in zip(ks, self.wts[c])) for c in (0, 1)]

    def value(self, b, l):
        """DB, DL (degrees) of the field at (b, l) degrees."""
        tb, tl = self.tin.shift(b, l)
        gn, ge = self.signal(b, l)
        return tb + gn / M_PER_DEG, tl + ge / (M_PER_DEG * math.cos(b / RHO))


class Builder:
    def __init__(self, ds, index, tin, inherit=None):
        self.ds = ds
        self.rng = random.Random(SEED + index)
        ds['rng'] = {k: (nano(v[0]), nano(v[1])) for k, v in ds['ranges'].items()}
        self.r = ds['rng']
        self.tin = tin
        self.rows = []           # dicts: nr, B, L, DB, DL (nanodegrees), kind
        fixed = ds['fixed']
        self.fixed_rows = [dict(pos=f[0], nr=f[1], B=nano(f[2]), L=nano(f[3]), DB=nano(f[4]),
                                DL=nano(f[5]), kind='fixed') for f in fixed]
        self.field = Field(ds, tin, self.fixed_rows)
        self.inherit = inherit   # Builder of the earlier survey whose marks are kept
        self.also = []           # further builders in which settlements must be usable
        n = ds['n']
        lead = [f['B'] for f in self.fixed_rows if f['pos'] < n // 2]
        trail = [f['B'] for f in self.fixed_rows if f['pos'] >= n // 2]
        self.b_lo = max(lead)            # made rows lie strictly between these
        self.b_hi = min(trail)
        mb = MARGIN_M / M_PER_DEG
        ml = MARGIN_M / (M_PER_DEG * math.cos(self.r['B'][1] / NANO / RHO))
        self.inner = dict(DB=(self.r['DB'][0] / NANO + mb, self.r['DB'][1] / NANO - mb),
                          DL=(self.r['DL'][0] / NANO + ml, self.r['DL'][1] / NANO - ml))

    # -- positions -------------------------------------------------------
    def in_area(self, bn, ln):
        return (self.r['B'][0] <= bn <= self.r['B'][1] and self.r['L'][0] <= ln <= self.r['L'][1]
                and inside_polygon(bn / NANO, ln / NANO, self.ds['poly']))

    def in_corner(self, bn, ln):
        """Within EDGE_M of a latitude edge and of a longitude edge of the range box."""
        r = self.r
        cosb = math.cos(bn / NANO / RHO)
        near_b = min(abs(bn - r['B'][0]), abs(bn - r['B'][1])) / NANO * M_PER_DEG < EDGE_M
        near_l = min(abs(ln - r['L'][0]), abs(ln - r['L'][1])) / NANO * M_PER_DEG * cosb < EDGE_M
        return near_b and near_l

    def dist_m(self, b1, l1, b2, l2):
        dy = (b1 - b2) / NANO * M_PER_DEG
        dx = (l1 - l2) / NANO * M_PER_DEG * math.cos(b1 / NANO / RHO)
        return math.hypot(dx, dy)

    def spaced(self, bn, ln, min_sep=MIN_SEP_M):
        for row in self.rows:
            if row['B'] == bn:
                return False
            if abs(row['B'] - bn) < NEAR_DUP and abs(row['L'] - ln) < NEAR_DUP:
                return False
            if self.dist_m(bn, ln, row['B'], row['L']) < min_sep:
                return False
        return True

    def smooth_ok(self, vb, vl, skip=None):
        ok = True
        if skip != 'DB':
            ok = ok and self.inner['DB'][0] <= vb <= self.inner['DB'][1]
        if skip != 'DL':
            ok = ok and self.inner['DL'][0] <= vl <= self.inner['DL'][1]
        return ok

    def usable(self, bn, ln):
        """A made row could sit at (bn, ln): inside, between the fixed B rows, in range."""
        return (self.b_lo < bn < self.b_hi and self.in_area(bn, ln)
                and self.smooth_ok(*self.field.value(bn / NANO, ln / NANO)))

    def noisy(self, bn, ln, vb, vl):
        def draw():
            return max(-NOISE_CLIP_M, min(NOISE_CLIP_M, self.rng.gauss(0.0, NOISE_M)))
        nb = draw() / M_PER_DEG
        nl = draw() / (M_PER_DEG * math.cos(bn / NANO / RHO))
        return round((vb + nb) * NANO), round((vl + nl) * NANO)

    def try_point(self, bn, ln, kind, min_sep=MIN_SEP_M, nr=None):
        """Add a made row at (bn, ln) when the position is usable."""
        if not (self.b_lo < bn < self.b_hi) or not self.in_area(bn, ln):
            return None
        if not self.spaced(bn, ln, min_sep):
            return None
        vb, vl = self.field.value(bn / NANO, ln / NANO)
        if not self.smooth_ok(vb, vl):
            return None
        db, dl = self.noisy(bn, ln, vb, vl)
        row = dict(nr=nr, B=bn, L=ln, DB=db, DL=dl, kind=kind)
        self.rows.append(row)
        return row

    # -- construction ----------------------------------------------------
    def build(self):
        r = self.r
        self.rows.extend(self.fixed_rows)
        if self.inherit:
            self.keep_marks()
        attained = set()
        for row in self.rows:
            for c in COLS:
                for end in (0, 1):
                    if row[c] == r[c][end]:
                        attained.add((c, end))
        # Extremes the field does not reach inside the area: one forced row each.
        for col in ('DB', 'DL'):
            for end in (0, 1):
                if (col, end) not in attained and not self.reachable(col, end):
                    self.forced_row(col, end)
                    attained.add((col, end))
        # Rows at the longitude extremes.
        span = r['B'][1] - r['B'][0]
        lo = max(self.b_lo + 1, r['B'][0] + span * 15 // 100)
        hi = min(self.b_hi - 1, r['B'][1] - span * 15 // 100)
        for end in (0, 1):
            if ('L', end) in attained:
                continue
            ln = r['L'][end]
            for _ in range(MAX_ATTEMPTS):
                bn = self.rng.randint(lo, hi)
                if self.try_point(bn, ln, 'L ' + ('min' if end == 0 else 'max')):
                    break
            else:
                raise SystemExit('%s: no usable row at the L extreme' % self.ds['folder'])
            attained.add(('L', end))
        # Rows on the level lines of the remaining DB/DL extremes.
        for col in ('DB', 'DL'):
            for end in (0, 1):
                if (col, end) not in attained:
                    self.level_row(col, end)
        self.companions()
        for col, end in self.ds.get('edges', ()):
            for _ in range(self.ds['edge_rows']):
                self.level_row(col, end, inset_m=2 * MARGIN_M)
        self.scatter()

    def companions(self):
        """Marks around each row that departs far from the triangulation."""
        for centre in list(self.rows):
            b, l = centre['B'] / NANO, centre['L'] / NANO
            tb, tl = self.tin.shift(b, l)
            if math.hypot(*to_metres(b, centre['DB'] / NANO - tb, centre['DL'] / NANO - tl)) <= COMPANION_FROM_M:
                continue
            if centre['kind'] == 'kept':
                continue
            az0 = self.rng.uniform(0.0, 2 * math.pi)
            for k in range(COMPANIONS):
                for _ in range(40):
                    d = self.rng.uniform(*COMPANION_M)
                    az = az0 + 2 * math.pi * k / COMPANIONS + self.rng.uniform(-0.4, 0.4)
                    bn = centre['B'] + round(d * math.cos(az) / M_PER_DEG * NANO)
                    ln = centre['L'] + round(d * math.sin(az) / (M_PER_DEG * math.cos(b / RHO)) * NANO)
                    if self.try_point(bn, ln, 'companion'):
                        break

    def keep_marks(self):
        """Marks of the earlier survey that the new one keeps, where its ranges allow."""
        for old in self.inherit.rows:
            keep = self.rng.random() < KEEP_SHARE or old['kind'] == 'fixed'
            if not keep:
                continue
            self.try_point(old['B'], old['L'], 'kept', min_sep=0.0, nr=old['nr'])

    def reachable(self, col, end, grid=60):
        """True when the field takes the extreme somewhere in the area."""
        f, r = self.field, self.r
        ci = 0 if col == 'DB' else 1
        other = 'DL' if col == 'DB' else 'DB'
        t = r[col][end] / NANO
        for i in range(grid + 1):
            bn = self.b_lo + (self.b_hi - self.b_lo) * i // grid
            for j in range(grid + 1):
                ln = r['L'][0] + (r['L'][1] - r['L'][0]) * j // grid
                if not self.in_area(bn, ln) or self.in_corner(bn, ln):
                    continue
                v = f.value(bn / NANO, ln / NANO)
                lo, hi = self.inner[other]
                if not lo <= v[1 - ci] <= hi:
                    continue
                if (v[ci] <= t) if end == 0 else (v[ci] >= t):
                    return True
        return False

    def forced_row(self, col, end, grid=80):
        """A row that takes an extreme the field never reaches, where the departure is least."""
        f, r = self.field, self.r
        ci = 0 if col == 'DB' else 1
        t = r[col][end] / NANO
        eb = round(EDGE_M / M_PER_DEG * NANO)
        el = round(EDGE_M / (M_PER_DEG * math.cos(r['B'][1] / NANO / RHO)) * NANO)
        b0, b1 = max(self.b_lo + 1, r['B'][0] + eb), min(self.b_hi - 1, r['B'][1] - eb)
        l0, l1 = r['L'][0] + el, r['L'][1] - el
        best = None
        for i in range(grid + 1):
            for j in range(grid + 1):
                bn = b0 + (b1 - b0) * i // grid + self.rng.randint(-eb // 20, eb // 20)
                ln = l0 + (l1 - l0) * j // grid + self.rng.randint(-el // 20, el // 20)
                bn, ln = min(max(bn, b0), b1), min(max(ln, l0), l1)
                if not self.in_area(bn, ln) or not self.spaced(bn, ln):
                    continue
                v = f.value(bn / NANO, ln / NANO)
                if not self.smooth_ok(*v, skip=col):
                    continue
                dep = abs(v[ci] - t)
                if best is None or dep < best[0]:
                    best = (dep, bn, ln, v)
        if best is None:
            raise SystemExit('%s: no position for the forced %s row' % (self.ds['folder'], col))
        _, bn, ln, (vb, vl) = best
        db, dl = self.noisy(bn, ln, vb, vl)
        if col == 'DB':
            db = r['DB'][end]
        else:
            dl = r['DL'][end]
        self.rows.append(dict(nr=None, B=bn, L=ln, DB=db, DL=dl,
                              kind='forced %s %s' % (col, 'min' if end == 0 else 'max')))

    def level_row(self, col, end, inset_m=0.0):
        """A row on the level line of an extreme (inset_m > 0: that far inside it)."""
        f, r = self.field, self.r
        inset = inset_m / M_PER_DEG if col == 'DB' else inset_m / (M_PER_DEG * math.cos(r['B'][0] / NANO / RHO))
        target = r[col][end] / NANO + (inset if end == 0 else -inset)
        ci = 0 if col == 'DB' else 1
        grid = 64
        for _ in range(MAX_ATTEMPTS // 100):
            bn = self.rng.randint(self.b_lo + 1, self.b_hi - 1)
            b = bn / NANO
            l0, l1 = r['L'][0] / NANO, r['L'][1] / NANO
            ls = [l0 + (l1 - l0) * k / grid for k in range(grid + 1)]
            vs = [f.value(b, l)[ci] - target for l in ls]
            brackets = [k for k in range(grid) if (vs[k] <= 0) != (vs[k + 1] <= 0)]
            if not brackets:
                continue
            k = self.rng.choice(brackets)
            lo, hi, vlo = ls[k], ls[k + 1], vs[k]
            for _ in range(60):
                mid = (lo + hi) / 2
                vm = f.value(b, mid)[ci] - target
                if (vm <= 0) == (vlo <= 0):
                    lo, vlo = mid, vm
                else:
                    hi = mid
            ln = round((lo + hi) / 2 * NANO)
            if not (r['L'][0] < ln < r['L'][1]) or not self.in_area(bn, ln) or not self.spaced(bn, ln):
                continue
            if inset_m == 0 and self.in_corner(bn, ln):
                continue
            vb, vl = f.value(b, ln / NANO)
            if abs((vb, vl)[ci] - target) * M_PER_DEG > 0.0003:
                continue
            if not self.smooth_ok(vb, vl, skip=col):
                continue
            db, dl = self.noisy(bn, ln, vb, vl)
            if inset_m > 0:
                if not self.smooth_ok(vb, vl):
                    continue
                self.rows.append(dict(nr=None, B=bn, L=ln, DB=db, DL=dl, kind='edge'))
                return
            if col == 'DB':
                db = r['DB'][end]
            else:
                dl = r['DL'][end]
            self.rows.append(dict(nr=None, B=bn, L=ln, DB=db, DL=dl,
                                  kind='level %s %s' % (col, 'min' if end == 0 else 'max')))
            return
        raise SystemExit('%s: the field never reaches the %s extreme inside the area'
                         % (self.ds['folder'], col))

    def settlement_ok(self, bn, ln, s_km):
        """The whole disc of SETTLE_CUT sigma around a settlement is usable."""
        rad = SETTLE_CUT * s_km * 1000.0
        cosb = math.cos(bn / NANO / RHO)
        for k in range(17):
            d = 0.0 if k == 16 else rad
            az = 2 * math.pi * k / 16
            pb = bn + round(d * math.cos(az) / M_PER_DEG * NANO)
            pl = ln + round(d * math.sin(az) / (M_PER_DEG * cosb) * NANO)
            for b in [self] + self.also:
                if not b.usable(pb, pl):
                    return False
        return True

    def scatter(self):
        ds, r, rng = self.ds, self.r, self.rng
        towns = []
        for _ in range(MAX_ATTEMPTS):
            if len(towns) == ds['settlements']:
                break
            bn = rng.randint(self.b_lo + 1, self.b_hi - 1)
            ln = rng.randint(r['L'][0] + 1, r['L'][1] - 1)
            s = rng.uniform(*ds['settle_km'])
            if self.settlement_ok(bn, ln, s):
                towns.append((bn, ln, s))
        else:
            raise SystemExit('%s: no room for the settlements' % ds['folder'])
        self.towns = towns
        need_pairs = ds['pairs']
        target = ds['n'] - need_pairs
        for attempt in range(MAX_ATTEMPTS):
            if len(self.rows) >= target:
                break
            if towns and rng.random() < ds['settle_share']:
                tb, tl, s = rng.choice(towns)
                gy, gx = rng.gauss(0.0, s), rng.gauss(0.0, s)
                if math.hypot(gx, gy) > SETTLE_CUT * s:
                    continue
                bn = tb + round(gy * 1000.0 / M_PER_DEG * NANO)
                ln = tl + round(gx * 1000.0 / (M_PER_DEG * math.cos(tb / NANO / RHO)) * NANO)
                self.try_point(bn, ln, 'settlement')
            else:
                bn = rng.randint(self.b_lo + 1, self.b_hi - 1)
                ln = rng.randint(r['L'][0] + 1, r['L'][1] - 1)
                sep = ds['scatter_sep_m'] if attempt < MAX_ATTEMPTS // 2 else MIN_SEP_M
                self.try_point(bn, ln, 'scatter', min_sep=sep)
        else:
            raise SystemExit('%s: could not place the scattered rows' % ds['folder'])
        # Reference marks next to some main marks (same number, letter R).
        mains = [row for row in self.rows if row['kind'] in ('scatter', 'settlement')]
        for _ in range(MAX_ATTEMPTS):
            if len(self.rows) >= ds['n']:
                break
            m = rng.choice(mains)
            if m.get('partner'):
                continue
            d, az = rng.uniform(15.0, 60.0), rng.uniform(0.0, 2 * math.pi)
            bn = m['B'] + round(d * math.cos(az) / M_PER_DEG * NANO)
            ln = m['L'] + round(d * math.sin(az) / (M_PER_DEG * math.cos(m['B'] / NANO / RHO)) * NANO)
            row = self.try_point(bn, ln, 'reference', min_sep=12.0)
            if row:
                m['partner'] = row
                row['main'] = m
        else:
            raise SystemExit('%s: could not place the reference marks' % ds['folder'])

    # -- identifiers -----------------------------------------------------
    def name(self):
        ds, rng = self.ds, self.rng
        self.rows.sort(key=lambda row: row['B'])
        used = set(row['nr'] for row in self.rows if row['nr'])
        if self.inherit:
            used |= set(row['nr'] for row in self.inherit.rows)
        if ds['style'] == 'fjellstad':
            numbers = set(int(nr[4:]) for nr in used)
            for row in self.rows:
                if row['nr'] or row.get('main'):
                    continue
                while True:
                    k = rng.randint(100, 999)
                    if k not in numbers:
                        break
                numbers.add(k)
                sheet = 39 if row['B'] >= nano('58.22') else 40
                row['nr'] = 'D%dT%04d' % (sheet, k)
                if row.get('partner'):
                    p = row['partner']
                    p['nr'] = 'D%dR%04d' % (39 if p['B'] >= nano('58.22') else 40, k)
        else:
            for row in self.rows:
                if row['nr']:
                    continue
                while True:
                    nr = '%d%03d' % (rng.choice(ds['series']), rng.randint(0, 999))
                    if nr not in used:
                        break
                used.add(nr)
                row['nr'] = nr

    # -- checks ----------------------------------------------------------
    def check(self):
        ds, r, rows, f = self.ds, self.r, self.rows, self.field
        name = ds['folder']
        errors = []
        if len(rows) != ds['n']:
            errors.append('row count %d' % len(rows))
        for fr in self.fixed_rows:
            if rows[fr['pos']] is not fr:
                errors.append('fixed row %s not at row %d' % (fr['nr'], fr['pos'] + 1))
        ids = [row['nr'] for row in rows]
        if len(set(ids)) != len(ids) or any(not 0 < len(i) <= 8 for i in ids):
            errors.append('identifiers not unique or too long')
        for i in range(1, len(rows)):
            if rows[i]['B'] <= rows[i - 1]['B']:
                errors.append('B not ascending at row %d' % (i + 1))
        for i in range(len(rows)):
            for j in range(i):
                if abs(rows[i]['B'] - rows[j]['B']) < NEAR_DUP and abs(rows[i]['L'] - rows[j]['L']) < NEAR_DUP:
                    errors.append('near-duplicate rows %d and %d' % (j + 1, i + 1))
        for c in COLS:
            vals = [row[c] for row in rows]
            if (min(vals), max(vals)) != r[c]:
                errors.append('%s range %s..%s' % (c, fmt(min(vals)), fmt(max(vals))))
        for i, row in enumerate(rows):
            if not inside_polygon(row['B'] / NANO, row['L'] / NANO, ds['poly']):
                errors.append('row %d outside the area polygon' % (i + 1))
        if self.inherit:
            old = dict((row['nr'], row) for row in self.inherit.rows)
            shared = [row for row in rows if row['nr'] in old]
            for row in shared:
                o = old[row['nr']]
                if (o['B'], o['L']) != (row['B'], row['L']):
                    errors.append('mark %s moved between the surveys' % row['nr'])
            if 2 * len(shared) <= len(old):
                errors.append('only %d old marks kept' % len(shared))
        # Departures from the triangulation and from the field.
        deps, far, fixed_left, forced, noise = [], [], [], [], [0.0, '']
        for i, row in enumerate(rows):
            b, l = row['B'] / NANO, row['L'] / NANO
            tb, tl = self.tin.shift(b, l)
            dn, de = to_metres(b, row['DB'] / NANO - tb, row['DL'] / NANO - tl)
            deps.append(math.hypot(dn, de))
            label = '%s (row %d, %s)' % (row['nr'], i + 1, row['kind'])
            if math.hypot(dn, de) > 0.05:
                far.append('%s %+.3f m north %+.3f m east' % (label, dn, de))
            vb, vl = f.value(b, l)
            en, ee = to_metres(b, row['DB'] / NANO - vb, row['DL'] / NANO - vl)
            if row['kind'] == 'fixed':
                fixed_left.append('%s %+.4f/%+.4f' % (row['nr'], en, ee))
            elif row['kind'].startswith('forced'):
                forced.append('%s %+.3f m north %+.3f m east of the field' % (label, en, ee))
            elif math.hypot(en, ee) > noise[0]:
                noise = [math.hypot(en, ee), label]
        if noise[0] > 0.004:
            errors.append('row %s departs %.4f m from the field' % (noise[1], noise[0]))
        if errors:
            raise SystemExit('%s: %s' % (name, '; '.join(errors)))
        deps.sort()
        kinds = {}
        for row in rows:
            k = row['kind'].split()[0]
            kinds[k] = kinds.get(k, 0) + 1
        print('%s: %d rows (%s)' % (name, len(rows), ', '.join('%d %s' % (v, k) for k, v in sorted(kinds.items()))))
        print('    departure from the triangulation: median %.4f m, largest %.3f m' % (deps[len(deps) // 2], deps[-1]))
        for line in far:
            print('    beyond 5 cm: ' + line)
        for line in forced:
            print('    forced: ' + line)
        print('    signal leaves at the fixed rows (north/east m): ' + ', '.join(fixed_left))
        print('    largest departure of a made row from the field %.4f m at %s' % (noise[0], noise[1]))
        if self.inherit:
            print('    %d of the %d old Skjarholm marks kept' % (len(shared), len(old)))
        self.compare_proj()

    def compare_proj(self):
        """Largest difference between the interpolation here and PROJ's tinshift."""
        cct = shutil.which('cct')
        if not cct:
            print('    (cct not found: no comparison with PROJ)')
            return
        env = dict(os.environ)
        env['PROJ_DATA'] = os.path.dirname(TIN_FILE) + ':/usr/share/proj'
        text = ''.join('%.9f %.9f 0 0\n' % (row['L'] / NANO, row['B'] / NANO) for row in self.rows)
        out = subprocess.run([cct, '-d', '10', '-I', '+proj=tinshift', '+file=' + TIN_FILE],
                             input=text, capture_output=True, text=True, env=env, check=True).stdout
        worst = 0.0
        lines = [ln.split() for ln in out.splitlines() if ln.strip()]
        if len(lines) != len(self.rows):
            raise SystemExit('%s: cct gave %d lines for %d rows' % (self.ds['folder'], len(lines), len(self.rows)))
        for row, p in zip(self.rows, lines):
            b, l = row['B'] / NANO, row['L'] / NANO
            tb, tl = self.tin.shift(b, l)
            dn, de = to_metres(b, float(p[1]) - b - tb, float(p[0]) - l - tl)
            worst = max(worst, math.hypot(dn, de))
        if worst > 1e-4:
            raise SystemExit('%s: interpolation differs from PROJ by %.6f m' % (self.ds['folder'], worst))
        print('    interpolation against PROJ tinshift at every row: largest difference %.2e m' % worst)

    def render(self):
        ds, p, rows = self.ds, self.ds['prefix'], self.rows
        folder = ds['folder']
        h = ('// tables.h - common points of the %s data set (generated by tools/gen_datasets.py).\n'
             '#pragma once\n\n'
             'namespace kform {\n\n'
             'constexpr int %s_N = %d;\n'
             'extern const char %sNR[%s_N][8];\n'
             'extern const double %sB[%s_N];\n'
             'extern const double %sL[%s_N];\n'
             'extern const double %sDB[%s_N];\n'
             'extern const double %sDL[%s_N];\n\n'
             '}  // namespace kform\n') % (folder, p, ds['n'], p, p, p, p, p, p, p, p, p, p)
        out = ['// tables.cpp - common points of the %s data set: identifier, NGO1948 latitude and\n'
               '// longitude, EUREF89 minus NGO1948 latitude and longitude, degrees, ascending\n'
               '// latitude. Generated by tools/gen_datasets.py; do not edit.\n'
               '#include "tables.h"\n\n'
               'namespace kform {\n\n' % folder]
        out.append('const char %sNR[%s_N][8] = {\n' % (p, p))
        for row in rows:
            nr = row['nr'].ljust(8)
            out.append('    {%s},\n' % ','.join("'%s'" % ch for ch in nr))
        out.append('};\n\n')
        for c in COLS:
            out.append('const double %s%s[%s_N] = {\n' % (p, c, p))
            for row in rows:
                out.append('    %s,\n' % fmt(row[c]))
            out.append('};\n\n')
        out.append('}  // namespace kform\n')
        return {os.path.join('komm', folder, 'tables.h'): h,
                os.path.join('komm', folder, 'tables.cpp'): ''.join(out)}



def generate():
    tin = Triangulation(TIN_FILE)
    files = {}
    fjel = Builder(DATASETS[0], 0, tin)
    old = Builder(DATASETS[1], 1, tin)
    new = Builder(DATASETS[2], 2, tin, inherit=old)
    old.also = [new]
    for b in (fjel, old, new):
        b.build()
        b.name()
        b.check()
        files.update(b.render())
    return files


def main(argv):
    check_only = '--check' in argv[1:]
    files = generate()
    stale = []
    for rel, text in sorted(files.items()):
        path = os.path.join(ROOT, rel)
        old = None
        if os.path.exists(path):
            with open(path, 'r', encoding='ascii') as fh:
                old = fh.read()
        if old != text:
            stale.append(rel)
            if not check_only:
                with open(path, 'w', encoding='ascii', newline='\n') as fh:
                    fh.write(text)
    if check_only:
        if stale:
            print('out of date: ' + ', '.join(stale))
            return 1
        print('all tables up to date')
    else:
        print('wrote ' + (', '.join(stale) if stale else 'nothing (all tables up to date)'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
