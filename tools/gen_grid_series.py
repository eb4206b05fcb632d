#!/usr/bin/env python3
"""Generate CommonLandsformel/vntsub/gridseries_table.inc, the coefficient
table of the complex series that grid_series uses between geographic and grid
coordinates.

Derivation. On an ellipsoid the transverse Mercator mapping is the analytic
continuation of the meridian arc written as a function of the isometric
latitude psi:

    northing + i*(easting - false easting) = k0 * (M(psi + i*lambda) - M_origin)

so every coefficient is a Taylor coefficient of the real function M(psi), or
of its inverse. We work with exact truncated power series (high-precision
mpmath numbers, 100 digits), never with numerical differentiation:

* Forward blocks (geographic -> grid), variable z = ((psi - psi0) + i*lambda)/2,
  value w = (northing + i*(easting - FE)) / FAC. With t = psi - psi0 the
  latitude phi(t) obeys dphi/dt = cos(phi) (1 - e^2 sin^2 phi) / (1 - e^2),
  which we solve term by term from phi(0) = the latitude of psi0. Then
  dM/dt = a cos(phi) / sqrt(1 - e^2 sin^2 phi) is integrated term by term,
  and c_n = k0 * 2^n * [t^n] (M - M_origin) / FAC.
* Inverse blocks (grid -> geographic), variable z = ((northing - X0) +
  i*(easting - FE)) / S, value w = psi + i*lambda. With u the meridian arc
  from the expansion latitude phi0 (65 N, or about 63 N for GRS80: see
  INVERSE_PSI and INVERSE_X0 below), phi(u) obeys
  dphi/du = (1 - e^2 sin^2 phi)^(3/2) / (a (1 - e^2)) and
  dpsi/du = sqrt(1 - e^2 sin^2 phi) / (a cos phi); as u = S z / k0 the
  coefficients are d_0 = psi(phi0), d_n = [u^n] psi * (S / k0)^n.

Constants are those of the grid_series routine: a, f and psi0 per ellipsoid,
FAC, S, k0, and for the NGO1948 forward block the northing origin 58 N, taken
as the routine's own constant M58 = 6430707.9193 m. The meridian arc at the
expansion point is the exact elliptic integral. The GRS80 forward block is
normalised by 0.9996 times that arc (its constant term is exactly 1), of which
the routine's FAC is the value rounded to 0.1 mm.

Blocks, in table order (index 1..161), each stored from the highest power
down to the constant term: forward k=1 (degree 14), k=2 (30), k=3 (21);
inverse k=1 (21), k=2 (29), k=3 (40).

The generator checks the result against reference values known from the
original table (the highest power, z^2, z and constant coefficient of every
block, to the digits given there) and stops with an error if any disagrees
by more than rounding noise of the reference itself (GROUND_TOLERANCE below:
three entries differ by at most 1.8e-5 m on the ground and are named).
Output: 17 significant digits per value, so the double is reproduced
exactly. The output is deterministic: running it again gives the same file.

Usage: python3 tools/gen_grid_series.py [output path]
"""
import os
import sys

import mpmath
from mpmath import mp, mpf

mp.dps = 100

# Per ellipsoid: a, f, psi0 (isometric latitude of 65 N as the routine
# carries it), FAC, S, k0.
ELLIPSOIDS = {
    1: dict(a=mpf("6377492.0176"), f=mpf("0.003342773181"), psi0=mpf("1.500394111116"),
            fac=mpf("12754984.0352"), s=mpf("3000000"), k0=mpf(1)),
    2: dict(a=mpf("6378388"), f=mpf("0.003367003367"), psi0=mpf("1.50035017709"),
            fac=mpf("12751673.2896"), s=mpf("2998800"), k0=mpf("0.9996")),
    3: dict(a=mpf("6378137"), f=mpf("0.003352810681"), psi0=mpf("1.500375911195"),
            fac=mpf("7208454.5815"), s=mpf("3498600"), k0=mpf("0.9996")),
}
M58 = mpf("6430707.9193")

# (direction, ellipsoid, degree).
BLOCKS = [(1, 1, 14), (1, 2, 30), (1, 3, 21), (2, 1, 21), (2, 2, 29), (2, 3, 40)]
# The inverse blocks of ellipsoids 1 and 2 are expanded at the isometric
# latitude of 65 N as the kernel's inverse latitude routine carries it (its
# northing agrees with X0 to 2e-5 m). The GRS80 block is expanded at the
# latitude near 63 N whose northing is exactly the routine's X0: the exact
# arc to 63 N differs from that constant by 0.14 mm, which would otherwise
# shift every inverse result by as much.
INVERSE_PSI = {1: mpf("1.5003941111164"), 2: mpf("1.5003501770907")}
INVERSE_X0 = {3: (mpf("6985589.2151"), 63)}

# Reference values: highest power, z^2, z, constant.
REFERENCE = {
    (1, 1): ("0.022", "-0.38407647741", "0.42378150437", "0.061150614885264"),
    (1, 2): ("0.0027", "-0.38408413808", "0.42378995698", "0.56530893454328"),
    (1, 3): ("-0.0133720487", "-0.67940575038", "0.7496413029855", "1.0"),
    (2, 1): ("0.22", "0.558347249675", "1.110016239886", "1.500394111116"),
    (2, 2): ("0.281", "0.5581681305", "1.10983817763", "1.50035017709"),
    (2, 3): ("9.9", "0.6474280264", "1.205508574", "1.4208129098"),
}


# ---- truncated power series: lists of coefficients, index = power ----------
def mul(x, y, n):
    return [mpmath.fsum(x[k] * y[i - k] for k in range(i + 1)) for i in range(n + 1)]


def sin_cos(x, n):
    """sin and cos of a series x (term by term from s' = c x', c' = -s x')."""
    s = [mpmath.sin(x[0])] + [mpf(0)] * n
    c = [mpmath.cos(x[0])] + [mpf(0)] * n
    for i in range(1, n + 1):
        s[i] = mpmath.fsum(k * x[k] * c[i - k] for k in range(1, i + 1)) / i
        c[i] = -mpmath.fsum(k * x[k] * s[i - k] for k in range(1, i + 1)) / i
    return s, c


def power(x, alpha, n):
    """x^alpha for a series with x[0] != 0."""
    y = [x[0] ** alpha] + [mpf(0)] * n
    for i in range(1, n + 1):
        y[i] = mpmath.fsum(((alpha + 1) * k - i) * x[k] * y[i - k]
                           for k in range(1, i + 1)) / (i * x[0])
    return y


def solve_ode(phi0, rhs, n):
    """Series phi(t) with phi(0) = phi0 and phi' = rhs(phi), to degree n."""
    phi = [phi0] + [mpf(0)] * n
    for i in range(n):
        r = rhs(phi[:i + 1], i)
        phi[i + 1] = r[i] / (i + 1)
    return phi


def integrate(x, c0):
    return [c0] + [x[i] / (i + 1) for i in range(len(x) - 1)]


def pad(x, n):
    return x + [mpf(0)] * (n + 1 - len(x))


def w2_of(phi, e2, n):
    """1 - e^2 sin^2(phi) for a latitude series, to degree n."""
    s, _ = sin_cos(pad(phi, n), n)
    ss = mul(s, s, n)
    return [1 - e2 * ss[0]] + [-e2 * v for v in ss[1:]]


# ---- ellipsoid functions -------------------------------------------------------
def isometric(phi, e):
    s = mpmath.sin(phi)
    return mpmath.atanh(s) - e * mpmath.atanh(e * s)


def latitude_of(psi, e):
    phi = 2 * mpmath.atan(mpmath.exp(psi)) - mpmath.pi / 2
    for _ in range(200):
        s = mpmath.sin(phi)
        step = (isometric(phi, e) - psi) * (1 - e * e * s * s) * mpmath.cos(phi) / (1 - e * e)
        phi -= step
        if abs(step) < mpf(10) ** (-mp.dps + 5):
            return phi
    raise SystemExit("latitude_of: Newton iteration did not settle")


def arc(phi, a, e2):
    return mpmath.quad(lambda x: a * (1 - e2) / (1 - e2 * mpmath.sin(x) ** 2) ** 1.5, [0, phi])


# ---- the blocks -------------------------------------------------------------------
def forward_block(k, deg):
    p = ELLIPSOIDS[k]
    a, f, k0, fac = p["a"], p["f"], p["k0"], p["fac"]
    e2 = (2 - f) * f
    e = mpmath.sqrt(e2)
    phi0 = latitude_of(p["psi0"], e)

    def rhs(phi, n):  # dphi/dpsi
        _, c = sin_cos(pad(phi, n), n)
        return [v / (1 - e2) for v in mul(c, w2_of(phi, e2, n), n)]

    phi = solve_ode(phi0, rhs, deg)
    _, c = sin_cos(phi, deg)
    dm = [a * v for v in mul(c, power(w2_of(phi, e2, deg), mpf(-0.5), deg), deg)]
    origin = M58 if k == 1 else mpf(0)
    m = integrate(dm + [mpf(0)], arc(phi0, a, e2) - origin)
    if k == 3:
        fac = k0 * m[0]  # the GRS80 block is normalised to 1 at its origin
    return [k0 * m[n] * 2 ** n / fac for n in range(deg + 1)]


def inverse_block(k, deg):
    p = ELLIPSOIDS[k]
    a, f, k0, sc = p["a"], p["f"], p["k0"], p["s"]
    e2 = (2 - f) * f
    e = mpmath.sqrt(e2)
    if k in INVERSE_PSI:
        psi0 = INVERSE_PSI[k]
        phi0 = latitude_of(psi0, e)
    else:
        x0, start = INVERSE_X0[k]
        phi0 = mpmath.findroot(lambda x: k0 * arc(x, a, e2) - x0, mpmath.radians(start))
        psi0 = isometric(phi0, e)

    def rhs(phi, n):  # dphi/du: one over the meridian radius
        return [v / (a * (1 - e2)) for v in power(w2_of(phi, e2, n), mpf(1.5), n)]

    phi = solve_ode(phi0, rhs, deg)
    _, c = sin_cos(phi, deg)
    dpsi = [v / a for v in mul(power(w2_of(phi, e2, deg), mpf(0.5), deg), power(c, mpf(-1), deg),
                               deg)]
    psi = integrate(dpsi + [mpf(0)], psi0)
    return [psi[n] * (sc / k0) ** n for n in range(deg + 1)]


def agrees(value, text):
    """value rounds to the reference text at the digits it shows."""
    places = len(text.split(".")[1]) if "." in text else 0
    return abs(value - mpf(text)) <= mpf(10) ** (-places) / 2


# A few reference values carry rounding noise of their own in the last digits:
# the NGO1948 and ED50 forward constant terms (about 1.8e-5 m and 2.6e-6 m on
# the ground) and the GRS80 forward z term (about 1e-6 m) cannot all be met by
# any one consistent set of constants. An entry that does not round to the
# reference is accepted only if its difference is below this many metres on
# the ground; the generator names every such entry.
GROUND_TOLERANCE = mpf("2e-5")


def metres_per_unit(direction, k):
    """Ground distance of a unit change of a coefficient near the origin."""
    p = ELLIPSOIDS[k]
    if direction == 1:
        return p["fac"]
    f = p["f"]
    e2 = (2 - f) * f
    phi = mpmath.radians(65)
    return p["k0"] * p["a"] * mpmath.cos(phi) / mpmath.sqrt(1 - e2 * mpmath.sin(phi) ** 2)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "CommonLandsformel", "vntsub",
        "gridseries_table.inc")
    table = []
    failures = []
    notes = []
    for direction, k, deg in BLOCKS:
        c = forward_block(k, deg) if direction == 1 else inverse_block(k, deg)
        hi, z2, z1, z0 = REFERENCE[(direction, k)]
        for value, text, what in ((c[deg], hi, "highest power"), (c[2], z2, "z^2"),
                                  (c[1], z1, "z"), (c[0], z0, "constant")):
            if agrees(value, text):
                continue
            ground = abs(value - mpf(text)) * metres_per_unit(direction, k)
            line = ("direction %d, ellipsoid %d, %s: computed %s, reference %s (%s m)"
                    % (direction, k, what, mpmath.nstr(value, 17), text, mpmath.nstr(ground, 2)))
            (notes if ground <= GROUND_TOLERANCE else failures).append(line)
        table.append((direction, k, deg, list(reversed(c))))
    for line in notes:
        sys.stderr.write("gen_grid_series: within ground tolerance: " + line + "\n")
    if failures:
        sys.stderr.write("gen_grid_series: reference values not reproduced:\n  "
                         + "\n  ".join(failures) + "\n")
        sys.exit(1)

    lines = ["// Generated by tools/gen_grid_series.py - do not edit.",
             "// Coefficients of the grid conversion series, 161 values in six blocks,",
             "// each from the highest power down to the constant term.",
             ""]
    index = 1
    for direction, k, deg, coefs in table:
        kind = "geographic to grid" if direction == 1 else "grid to geographic"
        lines.append("// %s, ellipsoid %d: indices %d..%d (degree %d)"
                     % (kind, k, index, index + deg, deg))
        for v in coefs:
            lines.append("    %s," % mpmath.nstr(v, 17, strip_zeros=False))
            index += 1
    assert index == 162, index
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
