"""kform - Norwegian coordinate transformations from Python.

A thin ctypes layer over one of the kform shared libraries
(libkform_fjellstad.so, libkform_skjarholm_gml.so, libkform_skjarholm_ny.so,
and libkform_norge.so, the national triangulation: ``build="norge"``).

    >>> import kform
    >>> t = kform.Transformer("ngo1", "euref89-utm32")
    >>> north, east, h = t.transform(32361.5576, 112942.9469)
    >>> round(north, 3), round(east, 3), t.last_status
    (6460000.0, 440000.0, 0)

Geographic values are decimal degrees unless ``seconds=True``. NGO1948
geographic longitudes count from the Oslo meridian, as the library has them,
unless ``greenwich=True``. Failures raise :class:`KformError` carrying the
library's status number and its meaning.

The libraries keep process-wide state and are not thread-safe: do not call
them from several threads at once.
"""

import ctypes
import math
import operator
import os
import sysconfig
from ctypes import POINTER, byref, c_double, c_int16, c_int32

__all__ = [
    "KformError", "Transformer", "Library", "load", "systems", "status_message",
    "build_info", "inside", "polygon", "geoid_height", "map_sheet", "scale",
    "utm_zone", "ngo_axis", "split_angle", "geographic_to_geocentric",
    "geocentric_to_geographic", "write_common_points", "use_extra_points",
    "extra_points_off", "set_geoid", "geoid_model_name",
]

OSLO_SECONDS = 38602.5  # 10 deg 43' 22.5" east of Greenwich

_HERE = os.path.dirname(os.path.abspath(__file__))


def _read_statuses():
    table = {}
    with open(os.path.join(_HERE, "statuses.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or "\t" not in line:
                continue
            code, text = line.rstrip("\n").split("\t", 1)
            table[int(code)] = text
    return table


_STATUS_TEXT = _read_statuses()

_INT16 = (-32768, 32767)


def _whole(value, what, lo, hi):
    """value as an int within lo..hi; ctypes would wrap it silently otherwise."""
    if isinstance(value, str):
        try:
            v = int(value.strip())
        except ValueError:
            raise ValueError("%s must be a whole number, not %r" % (what, value)) from None
    elif isinstance(value, float):
        if not value.is_integer():
            raise ValueError("%s must be a whole number, not %r" % (what, value))
        v = int(value)
    else:
        try:
            v = operator.index(value)
        except TypeError:
            raise TypeError("%s must be a whole number, not %r" % (what, value)) from None
    if not lo <= v <= hi:
        raise ValueError("%s %d is outside %d-%d" % (what, v, lo, hi))
    return v


def _finite(value, what):
    v = float(value)
    if not math.isfinite(v):
        raise ValueError("%s must be a finite number, not %r" % (what, value))
    return v


def status_message(status):
    """Plain-language meaning of a library status."""
    return _STATUS_TEXT.get(int(status), "unknown status")


class KformError(Exception):
    """A library call failed; ``status`` is the library's status number."""

    def __init__(self, status, context=""):
        self.status = int(status)
        self.message = status_message(status)
        text = "status %d: %s" % (self.status, self.message)
        super().__init__("%s: %s" % (context, text) if context else text)


# name: (SOSI code or 0, kind, zone, angular) with angular None, "greenwich" or "oslo"
_SYSTEMS = {}
for _a in range(1, 9):
    _SYSTEMS["ngo%d" % _a] = (_a, 4, _a, None)
_SYSTEMS["ngo"] = (0, 4, 0, None)
_SYSTEMS["ngo-geo"] = (9, 5, 0, "oslo")
for _z in range(31, 37):
    _SYSTEMS["ed50-utm%d" % _z] = (_z, 3, _z, None)
    _SYSTEMS["euref89-utm%d" % _z] = (_z - 10, 7, _z, None)
_SYSTEMS["ed50-utm"] = (0, 3, 0, None)
_SYSTEMS["euref89-utm"] = (0, 7, 0, None)
_SYSTEMS["ed50-geo"] = (50, 2, 0, "greenwich")
_SYSTEMS["euref89-geo"] = (84, 6, 0, "greenwich")
_SYSTEMS["euref89-xyz"] = (0, 8, 0, None)
_SYSTEMS["local53"] = (53, 10, 1, None)
_SYSTEMS["local54"] = (54, 10, 2, None)
_SYSTEMS["local"] = (0, 10, 0, None)


def systems():
    """Names of the coordinate systems, with their SOSI codes (0: none)."""
    return {name: v[0] for name, v in _SYSTEMS.items()}


def _system(name):
    if isinstance(name, int) or (isinstance(name, str) and name.lstrip("-").isdigit()):
        code = int(name)
        for key, v in _SYSTEMS.items():
            if v[0] == code and code != 0:
                return key, v
        raise ValueError("unknown SOSI code %r" % name)
    if name not in _SYSTEMS:
        raise ValueError("unknown coordinate system %r (see kform.systems())" % name)
    return name, _SYSTEMS[name]


_P16, _P32, _PD, _PC = POINTER(c_int16), POINTER(c_int32), POINTER(c_double), ctypes.c_char_p

_SIGNATURES = {
    "_SosiTrans": (c_int32, [_P16, _PD, _PD, _PD, _P16, _PD, _PD, _PD, _P16]),
    "_SosiTrans2": (c_int32, [_P16, _PD, _PD, _PD, _P16, _PD, _PD, _PD, _P16, _P32, _PD, _PD,
                              ctypes.c_void_p, _P32, ctypes.c_void_p]),
    "_GeoTrans": (None, [_P16, _P16, _PD, _PD, _PD, _P16, _P16, _PD, _PD, _PD, _P16]),
    "_GeoTrans2": (None, [_P16, _P16, _PD, _PD, _PD, _P16, _P16, _PD, _PD, _PD, _P16, _P32, _PD,
                          _PD, ctypes.c_void_p, _P32, ctypes.c_void_p]),
    "_InitVntf": (None, [_P16]),
    "_InitVanta": (None, [_PC, _P16, _P16]),
    "_GetVref": (None, [ctypes.c_void_p, _P16, _P16]),
    "_VRvnt": (None, [_P16, _P16]),
    "_Infvnt": (None, [ctypes.c_void_p, _P16]),
    "_finomr": (None, [_PD, _PD, _P32]),
    "_finomr2": (None, [_PD, _PD, _P32, _PD, _PD, _P32]),
    "_EkstrapktOn": (None, [_PC, _P16, _P16, _P16]),
    "_EkstrapktOff": (None, []),
    "_SkrivFellespkt": (None, [_PC, _P16, _P16]),
    "_FinnAkse": (None, [_PD, _P32]),
    "_FinnSone": (None, [_PD, _P32]),
    "_merskl": (None, [_P16, _PD, _PD, _P16, _PD, _PD]),
    "_K522": (None, [_PD, _PD, _P16, _P16, _P16]),
    "_grmise": (None, [_PD, _P16, _P16, _PD]),
    "_gdec": (None, [_PD, _PD, _PD, _P16]),
    "_bxtran": (None, [_PD, _PD, _PD, _PD, _PD, _PD, _PD, _PD, _P32]),
}


def _candidates(build):
    if os.sep in build or build.endswith(".so"):
        return [build]
    name = "libkform_%s.so" % build
    dirs = []
    if os.environ.get("KFORM_LIBRARY_DIR"):
        dirs.append(os.environ["KFORM_LIBRARY_DIR"])
    # Next to the module; the installed <prefix>/lib, also in its multiarch
    # folder (<prefix>/lib/x86_64-linux-gnu) beside python3/dist-packages;
    # the build tree of a source checkout.
    installed_lib = os.path.join(_HERE, "..", "..", "..")
    dirs += [_HERE, installed_lib]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        dirs.append(os.path.join(installed_lib, multiarch))
    dirs += [os.path.join(_HERE, "..", "..", "lib"),
             os.path.join(_HERE, "..", "..", "..", "lib"),
             os.path.join(_HERE, "..", "..", "..", "..", "lib"),
             os.path.join(_HERE, "..", "..", "build")]
    return [os.path.join(d, name) for d in dirs] + [name]


class Library:
    """One loaded kform build. Use :func:`load` to get a shared instance."""

    def __init__(self, build="fjellstad"):
        errors = []
        self._dll = None
        for path in _candidates(build):
            try:
                self._dll = ctypes.CDLL(path)
                self.path = path
                break
            except OSError as e:
                errors.append("%s: %s" % (path, e))
        if self._dll is None:
            raise OSError("cannot load the kform %s build:\n  %s" % (build, "\n  ".join(errors)))
        self.build = build
        for name, (restype, argtypes) in _SIGNATURES.items():
            fn = getattr(self._dll, name)
            fn.restype = restype
            fn.argtypes = argtypes
            setattr(self, name.lstrip("_"), fn)


_LIBRARIES = {}


def load(build="fjellstad"):
    """The loaded library of a build (name or path), loaded once per process."""
    if isinstance(build, Library):
        return build
    if build not in _LIBRARIES:
        _LIBRARIES[build] = Library(build)
    return _LIBRARIES[build]


def _name_arg(name):
    raw = os.fsencode(name)
    if len(raw) > 127:
        raise ValueError("file name longer than 127 bytes")
    return raw, c_int16(len(raw))


class Transformer:
    """Converts positions from one coordinate system to another.

    ``source`` and ``target`` are names from :func:`systems` or SOSI codes.
    ``zone`` overrides the target zone (0: chosen by the library for each
    position). ``points=True`` records the common points the municipal
    formula used in :attr:`last_points` (in the national build the three
    vertices of the triangle used). ``fallback`` names a second build (for
    example ``"norge"``) that converts the positions the first one leaves
    with status 19 or 90, outside its area.

    Every successful :meth:`transform` sets, for the positions it converted:

    - ``last_zones``, ``last_statuses``: lists with the target zone and the
      status (0, or 270/271/273 when a geoid height of 0 was used) of each
      position, in input order (one entry for a single position);
    - ``last_zone``, ``last_status``: those of the last position;
    - ``last_points``: the common points of the last position;
    - ``last_vias``, ``last_via``: per position, and for the last one, the
      name of the fallback build when it gave the answer, else ``None``.

    Before the first successful call they are ``None`` and empty lists.

        >>> t = Transformer("euref89-geo", "euref89-utm")
        >>> t.last_zone, t.last_status, t.last_zones
        (None, None, [])
        >>> _ = t.transform([60.0, 60.0], [10.0, 16.0])
        >>> t.last_zones, t.last_statuses
        ([32, 33], [0, 0])
    """

    def __init__(self, source, target, build="fjellstad", zone=None, seconds=False,
                 greenwich=False, points=False, fallback=None):
        self.lib = load(build)
        # A position the build leaves with status 19 or 90 (outside its
        # area) is converted by the fallback build, e.g. "norge".
        self.fallback = None if fallback is None else load(fallback)
        self.source_name, self._src = _system(source)
        self.target_name, self._dst = _system(target)
        if self._src[0] == 0 and self._src[2] == 0 and self._src[1] in (3, 4, 7, 10):
            raise ValueError("%s chooses its zone and can only be a target" % self.source_name)
        self._zone = self._dst[2] if zone is None else _whole(zone, "zone", *_INT16)
        self._seconds = seconds
        self._greenwich = greenwich
        self._points = points
        self._by_sosi = self._src[0] and self._dst[0] and zone is None
        self.last_zone = None
        self.last_status = None
        self.last_zones = []
        self.last_statuses = []
        self.last_points = []
        self.last_via = None
        self.last_vias = []

    def _in(self, angular, x, y):
        if angular is None:
            return x, y
        if not self._seconds:
            x, y = x * 3600.0, y * 3600.0
        if angular == "oslo" and self._greenwich:
            y -= OSLO_SECONDS
        return x, y

    def _out(self, angular, x, y):
        if angular is None:
            return x, y
        if angular == "oslo" and self._greenwich:
            y += OSLO_SECONDS
        if not self._seconds:
            x, y = x / 3600.0, y / 3600.0
        return x, y

    def _one(self, x, y, h, where=""):
        """Converts one position: (x, y, h, zone, status, common points, via)."""
        x, y = self._in(self._src[3], float(x), float(y))
        result = self._call(self.lib, x, y, h)
        via = None
        if result[4] in (19, 90) and self.fallback is not None:
            second = self._call(self.fallback, x, y, h)
            if second[4] == 0 or 200 <= second[4] < 300:
                result, via = second, self.fallback.build
        xo, yo, ho, zone, st, points = result
        if st != 0 and not 200 <= st < 300:
            raise KformError(st, "%s -> %s%s" % (self.source_name, self.target_name, where))
        xr, yr = self._out(self._dst[3], xo, yo)
        return xr, yr, ho, zone, st, points, via

    def _call(self, lib, x, y, h):
        """One call of the library: (x, y, h, zone, status, common points), raw units."""
        xi, yi, hi = c_double(x), c_double(y), c_double(float(h))
        xo, yo, ho = c_double(), c_double(), c_double()
        st = c_int16(0)
        flag, count = c_int32(-1), c_int32(0)
        r1, r2 = c_double(), c_double()
        r3 = ctypes.create_string_buffer(8)
        ids = ctypes.create_string_buffer(160)
        if self._by_sosi:
            a, b = c_int16(self._src[0]), c_int16(self._dst[0])
            if self._points:
                lib.SosiTrans2(byref(a), byref(xi), byref(yi), byref(hi), byref(b), byref(xo),
                               byref(yo), byref(ho), byref(st), byref(flag), byref(r1), byref(r2),
                               r3, byref(count), ids)
            else:
                lib.SosiTrans(byref(a), byref(xi), byref(yi), byref(hi), byref(b), byref(xo),
                              byref(yo), byref(ho), byref(st))
            zone = self._zone
        else:
            k1, z1 = c_int16(self._src[1]), c_int16(self._src[2])
            k2, z2 = c_int16(self._dst[1]), c_int16(self._zone)
            args = [byref(k1), byref(z1), byref(xi), byref(yi), byref(hi), byref(k2), byref(z2),
                    byref(xo), byref(yo), byref(ho), byref(st)]
            if self._points:
                lib.GeoTrans2(*args, byref(flag), byref(r1), byref(r2), r3, byref(count), ids)
            else:
                lib.GeoTrans(*args)
            zone = z2.value
        n = max(0, min(count.value, 20)) if st.value == 0 or 200 <= st.value < 300 else 0
        points = [ids.raw[8 * i:8 * i + 8].decode("latin-1").rstrip() for i in range(n)]
        return xo.value, yo.value, ho.value, zone, st.value, points

    def _keep(self, zones, statuses, points, vias):
        self.last_zones, self.last_statuses = zones, statuses
        self.last_zone, self.last_status = zones[-1], statuses[-1]
        self.last_points = points
        self.last_vias, self.last_via = vias, vias[-1]

    def transform(self, x, y, h=0.0):
        """Converts one position, or sequences of positions (returns lists).

        A status of 270, 271 or 273 (the geoid model failed and a geoid height
        of 0 was used) does not raise; it is kept per position in
        :attr:`last_statuses` (and :attr:`last_status`). A failing position
        raises :class:`KformError` naming its index and leaves the ``last_*``
        attributes as they were.
        """
        if hasattr(x, "__len__") and not isinstance(x, str):
            if not hasattr(h, "__len__"):
                h = [h] * len(x)
            if not (len(x) == len(y) == len(h)):
                raise ValueError("x, y and h differ in length")
            out = [self._one(a, b, c, ", position %d" % i)
                   for i, (a, b, c) in enumerate(zip(x, y, h))]
            if out:
                self._keep([o[3] for o in out], [o[4] for o in out], out[-1][5],
                           [o[6] for o in out])
            return [o[0] for o in out], [o[1] for o in out], [o[2] for o in out]
        xr, yr, hr, zone, status, points, via = self._one(x, y, h)
        self._keep([zone], [status], points, [via])
        return xr, yr, hr

    def __repr__(self):
        return "Transformer(%r, %r, build=%r)" % (self.source_name, self.target_name,
                                                  self.lib.build)


# ---- build information and configuration -------------------------------------

def build_info(build="fjellstad"):
    """Description text and version pair of a build."""
    lib = load(build)
    text = ctypes.create_string_buffer(64)
    n, a, b = c_int16(), c_int16(), c_int16()
    lib.Infvnt(text, byref(n))
    lib.VRvnt(byref(a), byref(b))
    return {"description": text.raw[:max(0, min(n.value, 64))].decode("latin-1"),
            "version": (a.value, b.value)}


def set_geoid(path=None, build="fjellstad"):
    """Names the geoid model file; without a path, reads vntfnor.ini."""
    lib = load(build)
    st = c_int16()
    if path is None:
        lib.InitVntf(byref(st))
        return st.value
    raw, n = _name_arg(path)
    lib.InitVanta(raw, byref(n), byref(st))
    if st.value:
        raise KformError(st.value, str(path))
    return 0


def geoid_model_name(build="fjellstad"):
    """The geoid model file name in use ("" when none is set).

    This is the name as the library opens it: the whole name without its
    trailing blanks, even where it holds a blank.
    """
    name, n, st = ctypes.create_string_buffer(128), c_int16(), c_int16()
    load(build).GetVref(name, byref(n), byref(st))
    # Status -1 (no blank in the first 127 bytes) also covers a name that
    # was never set (all zero bytes); the name itself tells them apart.
    return os.fsdecode(name.raw.split(b"\0", 1)[0].rstrip(b" "))


def use_extra_points(path, only=False, build="fjellstad"):
    """Reads extra common points; ``only=True`` uses them alone."""
    lib = load(build)
    raw, n = _name_arg(path)
    mode, st = c_int16(2 if only else 1), c_int16()
    lib.EkstrapktOn(raw, byref(n), byref(mode), byref(st))
    if st.value:
        raise KformError(st.value, str(path))


def extra_points_off(build="fjellstad"):
    """Returns to the build's own common points."""
    load(build).EkstrapktOff()


def write_common_points(path, build="fjellstad"):
    """Writes the build's common points (EUREF89 UTM 32) to a text file."""
    lib = load(build)
    raw, n = _name_arg(path)
    st = c_int16(0)
    lib.SkrivFellespkt(raw, byref(n), byref(st))
    if st.value:
        raise KformError(st.value, str(path))


# ---- auxiliary computations (angles in degrees) ----------------------------

def _rad(v):
    return c_double(math.radians(v))


def inside(lat, lon, build="fjellstad"):
    """True when NGO1948 (lat, lon) in degrees east of Greenwich is in the area."""
    r = c_int32()
    b, l = _rad(lat), _rad(lon)
    load(build).finomr(byref(b), byref(l), byref(r))
    return r.value > 0


def polygon(build="fjellstad"):
    """The area polygon: five (lat, lon) vertices in degrees, first repeated."""
    lat, lon = (c_double * 5)(), (c_double * 5)()
    zero, r, n = c_double(0), c_int32(), c_int32()
    load(build).finomr2(byref(zero), byref(zero), byref(r), lat, lon, byref(n))
    return [(lat[i], lon[i]) for i in range(max(0, min(n.value, 5)))]


def geoid_height(lat, lon, build="fjellstad"):
    """Geoid height in metres at the EUREF89 position in degrees."""
    h, st = c_double(), c_int16()
    b, l = _rad(lat), _rad(lon)
    load(build).gdec(byref(b), byref(l), byref(h), byref(st))
    if st.value:
        raise KformError(st.value, "geoid height")
    return h.value


def map_sheet(lat, lon, build="fjellstad"):
    """K522 map sheet: (sheet, quarter, flag); None when there is no sheet."""
    s, q, f = c_int16(), c_int16(), c_int16()
    b, l = _rad(lat), _rad(lon)
    load(build).K522(byref(b), byref(l), byref(s), byref(q), byref(f))
    return None if f.value < 0 else (s.value, q.value, f.value)


_SCALE_ZONES = {1: (1, 8), 2: (31, 36), 3: (31, 36)}


def scale(datum, zone, lat, lon, build="fjellstad"):
    """Meridian convergence (degrees) and scale correction (ppm).

    ``datum`` 1 is NGO1948 with ``zone`` an axis 1-8; 2 (ED50) and
    3 (EUREF89) take a UTM zone 31-36. Other values raise ValueError.
    """
    datum = _whole(datum, "datum", 1, 3)
    zone = _whole(zone, "NGO1948 axis" if datum == 1 else "UTM zone", *_SCALE_ZONES[datum])
    d, z = c_int16(datum), c_int16(zone)
    c, k = c_double(), c_double()
    b, l = _rad(lat), _rad(lon)
    load(build).merskl(byref(d), byref(b), byref(l), byref(z), byref(c), byref(k))
    return math.degrees(c.value), k.value


def utm_zone(lon, build="fjellstad"):
    """UTM zone of a longitude in degrees east of Greenwich."""
    z, l = c_int32(0), _rad(_finite(lon, "longitude"))
    load(build).FinnSone(byref(l), byref(z))
    return z.value


def ngo_axis(lon, build="fjellstad"):
    """NGO1948 axis of a longitude in degrees east of Greenwich."""
    a, l = c_int32(0), _rad(_finite(lon, "longitude") - OSLO_SECONDS / 3600.0)
    load(build).FinnAkse(byref(l), byref(a))
    return a.value


def split_angle(seconds, build="fjellstad"):
    """An angle in seconds of arc as (degrees, minutes, seconds).

    The library reports whole degrees in 16 bits: angles of 32767 degrees
    or more either way raise ValueError.
    """
    seconds = _finite(seconds, "angle")
    if abs(seconds) >= 32767 * 3600.0:
        raise ValueError("angle %r seconds is beyond 32767 degrees" % seconds)
    d, m, s = c_int16(), c_int16(), c_double()
    a = c_double(seconds)
    load(build).grmise(byref(a), byref(d), byref(m), byref(s))
    return d.value, m.value, s.value


def geographic_to_geocentric(lat, lon, h, a=6378137.0, f=0.003352810681, build="fjellstad"):
    """(lat, lon in degrees, h in m) to X, Y, Z on the ellipsoid (a, f)."""
    A, F = c_double(a), c_double(f)
    b, l, hh = _rad(lat), _rad(lon), c_double(h)
    x, y, z, st = c_double(), c_double(), c_double(), c_int32()
    load(build).bxtran(byref(A), byref(F), byref(b), byref(l), byref(hh), byref(x), byref(y),
                       byref(z), byref(st))
    if st.value:
        raise KformError(st.value, "geographic to geocentric")
    return x.value, y.value, z.value


def geocentric_to_geographic(x, y, z, a=6378137.0, f=0.003352810681, build="fjellstad"):
    """X, Y, Z to (lat, lon in degrees, h in m) on the ellipsoid (a, f)."""
    A, F = c_double(a), c_double(f)
    b, l, hh = c_double(0.0), c_double(), c_double()
    X, Y, Z, st = c_double(x), c_double(y), c_double(z), c_int32()
    load(build).bxtran(byref(A), byref(F), byref(b), byref(l), byref(hh), byref(X), byref(Y),
                       byref(Z), byref(st))
    if st.value:
        raise KformError(st.value, "geocentric to geographic")
    return math.degrees(b.value), math.degrees(l.value), hh.value
