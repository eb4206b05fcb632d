#!/usr/bin/env python3
"""Generate the common-point tables of the three municipal data sets:

    komm/fjellstad/tables.{h,cpp}      FJELNR, FJELB, FJELL, FJELDB, FJELDL  (100 rows)
    komm/skjarholm_gml/tables.{h,cpp}  SKJARGML...                           (57 rows)
    komm/skjarholm_ny/tables.{h,cpp}   SKJARNY...                            (76 rows)

Run from anywhere (Python 3 standard library only):

    python3 tools/gen_datasets.py            # write the six files, print the self-check
    python3 tools/gen_datasets.py --check    # only verify that the committed files match

The output is a pure function of the constants below and of the seed
SEED = 48301 (each data set draws from random.Random(SEED + index), index 0, 1,
2 in the order above), so two runs give byte-identical files.

What is fixed and what is drawn
-------------------------------
Each data set is known by a few rows that must appear verbatim (the first,
second and last Fjellstad rows, the first and last rows of both Skjarholm
sets), by its point count and by the range of every column (minimum and
maximum of B, L, DB, DL, each attained by some row). The other rows are drawn
here. All values are whole multiples of 1e-9 degrees (nine decimals) and are
carried as integers of nanodegrees, so the printed literals are exact.

Point positions. Points are scattered over the municipality, i.e. over the
part of the range box (B and L ranges) that lies inside the build's area
polygon (single-precision vertices, same crossing test as the area test).
About half of them cluster around three or four settlements (Gaussian
scatter of 0.3 to 1.5 km), the rest are uniform. Two points are never closer
than 25 m (which keeps every pair far apart from the 1.8e-7 degree
near-duplicate tolerance), and no two share a latitude. A position is only
used where the shift field below keeps all four columns inside their ranges
with a 3 mm margin, so the populated area is the band of the box where the
shift field takes the documented values (in Fjellstad a north-west to
south-east band: across the box the longitude pre-shift alone spans about
2.5 m east-west, twice the width of the DL range).

Shift field. DB and DL are the build's linear pre-shift
    cB = a0 + a1*dB + a2*dL,  cL = b0 + b1*dB + b2*dL   (radians,
    dB = B/57.2957795131 - B0, dL = L/57.2957795131 - L0)
converted to degrees with 57.2957795131, plus a local signal g in metres
(north and east components, converted with 111000 m per degree of latitude
and 111000*cos(B) m per degree of longitude), plus point noise:
  * g = sum of random Gaussian bumps (amplitude N(0, 3 cm) per component,
    width drawn from the ranges below) conditioned, by Gaussian-process
    regression with a squared-exponential kernel, on the residuals of the
    fixed rows from the pre-shift (nugget 4 mm: those rows carry their own
    point noise) and on the deliberate anchors below (nugget 0.2 mm);
  * noise: N(0, 1 mm) per component, clipped to 2.5 mm.
    Bump widths / conditioning length: Fjellstad 2-5 km / 3 km; old
    Skjarholm 1-2.5 km / 1 km; new Skjarholm 1-2.5 km / 1.5 km.

Range extremes. B extremes are fixed rows in all three sets, and so are both
DB extremes of Fjellstad and of new Skjarholm. Every other extreme gets one
row of its own, in this order:
  * DB/DL extremes the smooth field does not reach anywhere inside the area
    (checked on a 60 x 60 grid) get a deliberate anchor: a row at the corner
    of the range box where the pre-shift comes closest to the extreme, 0.6 m
    inside the fixed latitude extreme and at the exact L extreme (so it also
    carries that L extreme), and the field is conditioned to take the
    extreme value there (nugget 0.2 mm), so the row still agrees with the
    smooth field and its neighbours follow the same surface. With SEED this
    happens only in old Skjarholm:
      - DB minimum 0.000875282: the pre-shift over the whole range box never
        comes within 29 cm of it (its lowest value is 0.000877898 at the
        north-west corner, maximum B and minimum L). The anchor row there is
        29.0 cm south of the pre-shift, the largest distance in all three
        sets; the old Skjarholm signal therefore carries a smooth depression
        of about 3 dm centred on that corner, which together with the +17 cm
        of the fixed last row 1.5 km to the east gives that set its short
        conditioning length (a drawn row 0.7 km away sits 21 cm south);
      - DL maximum -0.004430151: reached by the pre-shift at the south-west
        corner, but the random signal there was 0.6 cm too far west; the
        anchor row sits 3.6 cm west of the pre-shift.
  * L minimum and maximum not yet attained: a row at exactly that longitude,
    latitude drawn where the field keeps DB and DL inside their ranges;
  * the remaining DB/DL extremes: a row on the level line where the smooth
    field equals the extreme (random latitude, longitude by bisection), so
    the row agrees with the field to a fraction of a millimetre and every
    other row lies on the inner side of that line.

Self-check. Before writing, the generator verifies every invariant (row
count, fixed rows in place, strictly ascending B, unique identifiers, no
near-duplicates, ranges attained exactly and never exceeded, points inside
the polygon) and prints, per set, the largest distance of any row from the
pre-shift (north, east and total, in metres), the largest departure of a row
from the smooth field, and where the pre-shift alone would need the largest
signal to reach each range extreme. It stops with an error on any violation.

Identifiers follow the style of the fixed rows: Fjellstad "D40T0670" (map
sheet D39 north of 58.22 degrees, D40 south of it; T for the main mark, R for
a reference mark 15-60 m from a T mark with the same number), Skjarholm
five-digit numbers in the 32xxx and 39xxx series, blank-padded to 8 bytes.
"""

import math
import os
import random
import struct
import sys

SEED = 48301
RHO = 57.2957795131          # degrees per radian, as the prediction uses it
M_PER_DEG = 111000.0         # metres per degree of latitude (approximate)
NANO = 10 ** 9
NEAR_DUP = 180               # 1.8e-7 degrees in nanodegrees
MIN_SEP_M = 25.0             # minimum distance between drawn points
MARGIN_M = 0.003             # drawn rows stay this far inside the DB/DL ranges
NOISE_M = 0.001
NOISE_CLIP_M = 0.0025
MAX_ATTEMPTS = 200000        # bound on every rejection loop

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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
        preshift=(1.0159257650375366, 0.13544529676437378, 1.507596e-05, -0.0001008282,
                  2.111132e-05, -7.72064e-05, -7.018013e-05, -7.945716e-05),
        poly=([58.3877, 58.0777, 58.0832, 58.3978, 58.3877],
              [7.4474, 7.4609, 8.0097, 8.0020, 7.4474]),
        fixed=[(0, 'D40T0670', '58.119011103', '7.848960662', '0.000874793', '-0.004424236'),
               (1, 'D40R0670', '58.119045453', '7.848370856', '0.000874715', '-0.004423729'),
               (99, 'D39T0451', '58.333519052', '7.596552900', '0.000847018', '-0.004419433')],
        bumps=10, bump_km=(2.0, 5.0), cond_km=3.0,
        settlements=4, settle_km=(0.6, 1.5), settle_share=0.55, pairs=5,
    ),
    dict(
        folder='skjarholm_gml', prefix='SKJARGML', n=57, style='skjarholm', series=(32, 39, 39),
        ranges=dict(B=('58.067358056', '58.090888987'), L=('7.975357213', '8.029297188'),
                    DB=('0.000875282', '0.000882663'), DL=('-0.004437991', '-0.004430151')),
        preshift=(1.0136696100234985, 0.13965384662151337, 1.536657e-05, -0.0001103557,
                  4.684281e-05, -7.738734e-05, -0.0003003899, -3.551623e-05),
        poly=SKJ_POLY,
        fixed=[(0, '32213', '58.067358056', '7.993876141', '0.000881411', '-0.004431156'),
               (56, '39269', '58.090888987', '8.000287433', '0.000880609', '-0.004435624')],
        bumps=4, bump_km=(1.0, 2.5), cond_km=1.0,
        settlements=3, settle_km=(0.3, 0.5), settle_share=0.5, pairs=0,
    ),
    dict(
        folder='skjarholm_ny', prefix='SKJARNY', n=76, style='skjarholm', series=(39, 39, 32),
        ranges=dict(B=('58.057525230', '58.093572476'), L=('7.964575079', '8.036143919'),
                    DB=('0.000880665', '0.000884967'), DL=('-0.004436968', '-0.004429749')),
        preshift=(1.0136408805847168, 0.1396264135837555, 1.540584e-05, -0.0001109264,
                  1.697839e-05, -7.73833e-05, -5.466816e-05, -8.527004e-05),
        poly=SKJ_POLY,
        fixed=[(0, '39081', '58.057525230', '8.015455713', '0.000884967', '-0.004433818'),
               (75, '39067', '58.093572476', '8.004905189', '0.000880665', '-0.004434992')],
        bumps=4, bump_km=(1.0, 2.5), cond_km=1.5,
        settlements=3, settle_km=(0.3, 0.5), settle_share=0.5, pairs=0,
    ),
]

COLS = ('B', 'L', 'DB', 'DL')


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


class Field:
    """Pre-shift plus a smooth local signal, evaluated at (B, L) in degrees."""

    def __init__(self, ds, rng):
        self.p = ds['preshift']
        r = ds['rng']
        self.bc = (r['B'][0] + r['B'][1]) / 2 / NANO
        self.lc = (r['L'][0] + r['L'][1]) / 2 / NANO
        self.ky = M_PER_DEG / 1000.0
        self.kx = M_PER_DEG / 1000.0 * math.cos(self.bc / RHO)
        w = (r['L'][1] - r['L'][0]) / NANO * self.kx
        h = (r['B'][1] - r['B'][0]) / NANO * self.ky
        self.bumps = []
        for _ in range(ds['bumps']):
            s = rng.uniform(*ds['bump_km'])
            cx = rng.uniform(-w / 2 - 1.5 * s, w / 2 + 1.5 * s)
            cy = rng.uniform(-h / 2 - 1.5 * s, h / 2 + 1.5 * s)
            self.bumps.append((cx, cy, s, rng.gauss(0.0, 0.03), rng.gauss(0.0, 0.03)))
        self.cond = ds['cond_km']
        self.obs = ([], [])      # per component: (x, y, target metres, nugget metres)
        self.wts = ([], [])

    def xy(self, b, l):
        return (l - self.lc) * self.kx, (b - self.bc) * self.ky

    def preshift(self, b, l):
        p = self.p
        db, dl = b / RHO - p[0], l / RHO - p[1]
        return (p[2] + p[3] * db + p[4] * dl) * RHO, (p[5] + p[6] * db + p[7] * dl) * RHO

    def to_metres(self, b, ddb, ddl):
        return ddb * M_PER_DEG, ddl * M_PER_DEG * math.cos(b / RHO)

    def kern(self, d2):
        return 0.05 ** 2 * math.exp(-d2 / (2 * self.cond ** 2))

    def bump_sum(self, c, x, y):
        return sum(a[3 + c] * math.exp(-((x - a[0]) ** 2 + (y - a[1]) ** 2) / (2 * a[2] ** 2))
                   for a in self.bumps)

    def observe(self, c, b, l, target, nugget):
        x, y = self.xy(b, l)
        self.obs[c].append((x, y, target, nugget))

    def condition(self):
        self.wts = ([], [])
        for c in (0, 1):
            o = self.obs[c]
            if not o:
                continue
            a = [[self.kern((oi[0] - oj[0]) ** 2 + (oi[1] - oj[1]) ** 2) + (oi[3] ** 2 if i == j else 0)
                  for j, oj in enumerate(o)] for i, oi in enumerate(o)]
            rhs = [oi[2] - self.bump_sum(c, oi[0], oi[1]) for oi in o]
            self.wts[c].extend(solve(a, rhs))

    def signal(self, b, l):
        x, y = self.xy(b, l)
        g = []
        for c in (0, 1):
            v = self.bump_sum(c, x, y)
            for oi, wi in zip(self.obs[c], self.wts[c]):
                v += wi * self.kern((x - oi[0]) ** 2 + (y - oi[1]) ** 2)
            g.append(v)
        return g

    def value(self, b, l):
        """Smooth DB, DL (degrees) at (b, l) degrees."""
        cb, cl = self.preshift(b, l)
        gn, ge = self.signal(b, l)
        return cb + gn / M_PER_DEG, cl + ge / (M_PER_DEG * math.cos(b / RHO))


class Builder:
    def __init__(self, ds, index):
        self.ds = ds
        self.rng = random.Random(SEED + index)
        ds['rng'] = {k: (nano(v[0]), nano(v[1])) for k, v in ds['ranges'].items()}
        self.r = ds['rng']
        self.field = Field(ds, self.rng)
        self.rows = []           # dicts: nr, B, L, DB, DL (nanodegrees), kind
        fixed = ds['fixed']
        self.fixed_rows = [dict(pos=f[0], nr=f[1], B=nano(f[2]), L=nano(f[3]), DB=nano(f[4]),
                                DL=nano(f[5]), kind='fixed') for f in fixed]
        n = ds['n']
        lead = [f['B'] for f in self.fixed_rows if f['pos'] < n // 2]
        trail = [f['B'] for f in self.fixed_rows if f['pos'] >= n // 2]
        self.b_lo = max(lead)            # drawn rows lie strictly between these
        self.b_hi = min(trail)
        mb = MARGIN_M / M_PER_DEG
        ml = MARGIN_M / (M_PER_DEG * math.cos(self.r['B'][1] / NANO / RHO))
        self.inner = dict(DB=(self.r['DB'][0] / NANO + mb, self.r['DB'][1] / NANO - mb),
                          DL=(self.r['DL'][0] / NANO + ml, self.r['DL'][1] / NANO - ml))

    # -- positions -------------------------------------------------------
    def in_area(self, bn, ln):
        return (self.r['B'][0] <= bn <= self.r['B'][1] and self.r['L'][0] <= ln <= self.r['L'][1]
                and inside_polygon(bn / NANO, ln / NANO, self.ds['poly']))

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

    def noisy(self, bn, ln, vb, vl):
        def draw():
            return max(-NOISE_CLIP_M, min(NOISE_CLIP_M, self.rng.gauss(0.0, NOISE_M)))
        nb = draw() / M_PER_DEG
        nl = draw() / (M_PER_DEG * math.cos(bn / NANO / RHO))
        return round((vb + nb) * NANO), round((vl + nl) * NANO)

    def try_point(self, bn, ln, kind, min_sep=MIN_SEP_M):
        """Add a drawn row at (bn, ln) when the position is usable."""
        if not (self.b_lo < bn < self.b_hi) or not self.in_area(bn, ln):
            return None
        if not self.spaced(bn, ln, min_sep):
            return None
        vb, vl = self.field.value(bn / NANO, ln / NANO)
        if not self.smooth_ok(vb, vl):
            return None
        db, dl = self.noisy(bn, ln, vb, vl)
        row = dict(nr=None, B=bn, L=ln, DB=db, DL=dl, kind=kind)
        self.rows.append(row)
        return row

    # -- construction ----------------------------------------------------
    def build(self):
        ds, f = self.ds, self.field
        for row in self.fixed_rows:
            self.rows.append(row)
            cb, cl = f.preshift(row['B'] / NANO, row['L'] / NANO)
            gn, ge = f.to_metres(row['B'] / NANO, row['DB'] / NANO - cb, row['DL'] / NANO - cl)
            f.observe(0, row['B'] / NANO, row['L'] / NANO, gn, 0.004)
            f.observe(1, row['B'] / NANO, row['L'] / NANO, ge, 0.004)
        f.condition()
        attained = set()
        for row in self.fixed_rows:
            for c in COLS:
                for end in (0, 1):
                    if row[c] == self.r[c][end]:
                        attained.add((c, end))
        # Extremes the field does not reach inside the area get a deliberate
        # anchor: a row at the corner of the range box where the pre-shift
        # comes closest to the extreme (0.6 m inside the fixed latitude
        # extreme), with the field conditioned to take the extreme there.
        anchors = []
        for col in ('DB', 'DL'):
            for end in (0, 1):
                if (col, end) not in attained and not self.reachable(col, end):
                    anchors.append(self.corner(col, end))
        for bn, ln, col, end in anchors:
            b, l = bn / NANO, ln / NANO
            cb, cl = f.preshift(b, l)
            t = self.r[col][end] / NANO
            if col == 'DB':
                f.observe(0, b, l, (t - cb) * M_PER_DEG, 0.0002)
            else:
                f.observe(1, b, l, (t - cl) * M_PER_DEG * math.cos(b / RHO), 0.0002)
        f.condition()
        for bn, ln, col, end in anchors:
            vb, vl = f.value(bn / NANO, ln / NANO)
            assert self.in_area(bn, ln) and self.spaced(bn, ln), 'anchor position unusable'
            assert self.smooth_ok(vb, vl, skip=col), 'anchor outside the other range'
            db, dl = self.noisy(bn, ln, vb, vl)
            if col == 'DB':
                db = self.r['DB'][end]
            else:
                dl = self.r['DL'][end]
            self.rows.append(dict(nr=None, B=bn, L=ln, DB=db, DL=dl,
                                  kind='anchor %s %s' % (col, 'min' if end == 0 else 'max')))
            attained.add((col, end))
            for e in (0, 1):
                if ln == self.r['L'][e]:
                    attained.add(('L', e))
        # Rows at the longitude extremes.
        for end in (0, 1):
            if ('L', end) in attained:
                continue
            ln = self.r['L'][end]
            for _ in range(MAX_ATTEMPTS):
                bn = self.rng.randint(self.b_lo + 1, self.b_hi - 1)
                if self.try_point(bn, ln, 'L ' + ('min' if end == 0 else 'max')):
                    break
            else:
                raise SystemExit('%s: no usable row at the L extreme' % ds['folder'])
            attained.add(('L', end))
        # Rows on the level lines of the remaining DB/DL extremes.
        for col in ('DB', 'DL'):
            for end in (0, 1):
                if (col, end) not in attained:
                    self.level_row(col, end)
        # The remaining rows: settlements and uniform scatter.
        self.scatter()

    def reachable(self, col, end, grid=60):
        """True when the smooth field takes the extreme somewhere in the area."""
        f, r = self.field, self.r
        ci = 0 if col == 'DB' else 1
        other = 'DL' if col == 'DB' else 'DB'
        t = r[col][end] / NANO
        for i in range(grid + 1):
            bn = self.b_lo + (self.b_hi - self.b_lo) * i // grid
            for j in range(grid + 1):
                ln = r['L'][0] + (r['L'][1] - r['L'][0]) * j // grid
                if not self.in_area(bn, ln):
                    continue
                v = f.value(bn / NANO, ln / NANO)
                lo, hi = self.inner[other]
                if not lo <= v[1 - ci] <= hi:
                    continue
                if (v[ci] <= t) if end == 0 else (v[ci] >= t):
                    return True
        return False

    def corner(self, col, end):
        """Corner of the range box where the pre-shift is nearest the extreme."""
        f, r = self.field, self.r
        ci = 0 if col == 'DB' else 1
        best = None
        for bn in (self.b_lo + 5000, self.b_hi - 5000):
            for ln in r['L']:
                v = f.preshift(bn / NANO, ln / NANO)[ci]
                key = v if end == 0 else -v
                if best is None or key < best[0]:
                    best = (key, bn, ln)
        return best[1], best[2], col, end

    def level_row(self, col, end):
        f, r = self.field, self.r
        target = r[col][end] / NANO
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
            for _ in range(80):
                mid = (lo + hi) / 2
                vm = f.value(b, mid)[ci] - target
                if (vm <= 0) == (vlo <= 0):
                    lo, vlo = mid, vm
                else:
                    hi = mid
            ln = round((lo + hi) / 2 * NANO)
            if not (r['L'][0] < ln < r['L'][1]) or not self.in_area(bn, ln) or not self.spaced(bn, ln):
                continue
            vb, vl = f.value(b, ln / NANO)
            if abs((vb, vl)[ci] - target) * M_PER_DEG > 0.0003:
                continue
            if not self.smooth_ok(vb, vl, skip=col):
                continue
            db, dl = self.noisy(bn, ln, vb, vl)
            if col == 'DB':
                db = r['DB'][end]
            else:
                dl = r['DL'][end]
            self.rows.append(dict(nr=None, B=bn, L=ln, DB=db, DL=dl,
                                  kind='level %s %s' % (col, 'min' if end == 0 else 'max')))
            return
        raise SystemExit('%s: the field never reaches the %s extreme inside the area'
                         % (self.ds['folder'], col))

    def scatter(self):
        ds, r, rng = self.ds, self.r, self.rng
        towns = []
        for _ in range(MAX_ATTEMPTS):
            if len(towns) == ds['settlements']:
                break
            bn = rng.randint(self.b_lo + 1, self.b_hi - 1)
            ln = rng.randint(r['L'][0] + 1, r['L'][1] - 1)
            if self.in_area(bn, ln) and self.smooth_ok(*self.field.value(bn / NANO, ln / NANO)):
                towns.append((bn, ln, rng.uniform(*ds['settle_km'])))
        need_pairs = ds['pairs']
        target = ds['n'] - need_pairs
        for _ in range(MAX_ATTEMPTS):
            if len(self.rows) >= target:
                break
            if towns and rng.random() < ds['settle_share']:
                tb, tl, s = rng.choice(towns)
                bn = tb + round(rng.gauss(0.0, s) * 1000.0 / M_PER_DEG * NANO)
                ln = tl + round(rng.gauss(0.0, s) * 1000.0 / (M_PER_DEG * math.cos(tb / NANO / RHO)) * NANO)
            else:
                bn = rng.randint(self.b_lo + 1, self.b_hi - 1)
                ln = rng.randint(r['L'][0] + 1, r['L'][1] - 1)
            self.try_point(bn, ln, 'scatter')
        else:
            raise SystemExit('%s: could not place the scattered rows' % ds['folder'])
        # Reference marks next to some main marks (same number, letter R).
        mains = [row for row in self.rows if row['kind'] == 'scatter']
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
        # Distance from the pre-shift and from the smooth field.
        worst = [0.0, 0.0, 0.0, '']
        noise = [0.0, '']
        for i, row in enumerate(rows):
            b, l = row['B'] / NANO, row['L'] / NANO
            cb, cl = f.preshift(b, l)
            gn, ge = f.to_metres(b, row['DB'] / NANO - cb, row['DL'] / NANO - cl)
            worst[0] = max(worst[0], abs(gn))
            worst[1] = max(worst[1], abs(ge))
            if math.hypot(gn, ge) > worst[2]:
                worst[2], worst[3] = math.hypot(gn, ge), '%s (row %d, %s)' % (row['nr'], i + 1, row['kind'])
            if abs(gn) >= 0.3 or abs(ge) >= 0.3:
                errors.append('row %d is %.3f m / %.3f m from the pre-shift' % (i + 1, gn, ge))
            if row['kind'] != 'fixed':
                vb, vl = f.value(b, l)
                en, ee = f.to_metres(b, row['DB'] / NANO - vb, row['DL'] / NANO - vl)
                if math.hypot(en, ee) > noise[0]:
                    noise = [math.hypot(en, ee), '%s (%s)' % (row['nr'], row['kind'])]
        if noise[0] > 0.004:
            errors.append('row %s departs %.4f m from the field' % (noise[1], noise[0]))
        if errors:
            raise SystemExit('%s: %s' % (name, '; '.join(errors)))
        print('%s: %d rows; largest distance from the pre-shift %.3f m north, %.3f m east, '
              '%.3f m total at %s; largest departure of a drawn row from the smooth field %.4f m at %s'
              % (name, len(rows), worst[0], worst[1], worst[2], worst[3], noise[0], noise[1]))
        # How far the pre-shift alone is from each range extreme (over the range box).
        corners = [(r['B'][i] / NANO, r['L'][j] / NANO) for i in (0, 1) for j in (0, 1)]
        cbs = [f.preshift(*c)[0] for c in corners]
        cls = [f.preshift(*c)[1] for c in corners]
        cosb = math.cos(r['B'][0] / NANO / RHO)
        print('    pre-shift over the range box: DB %.9f..%.9f (extremes need %+.3f / %+.3f m), '
              'DL %.9f..%.9f (extremes need %+.3f / %+.3f m)'
              % (min(cbs), max(cbs), min(0.0, r['DB'][0] / NANO - min(cbs)) * M_PER_DEG,
                 max(0.0, r['DB'][1] / NANO - max(cbs)) * M_PER_DEG, min(cls), max(cls),
                 min(0.0, r['DL'][0] / NANO - min(cls)) * M_PER_DEG * cosb,
                 max(0.0, r['DL'][1] / NANO - max(cls)) * M_PER_DEG * cosb))

    # -- output ----------------------------------------------------------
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
    files = {}
    for index, ds in enumerate(DATASETS):
        b = Builder(ds, index)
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
