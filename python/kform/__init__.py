"""kform - Norwegian coordinate transformations from Python.

A compiled extension over one of the kform builds, chosen by name: the
municipal builds fjellstad, skjarholm_gml and skjarholm_ny, the national
triangulation norge, or a path to a library.

    >>> import kform
    >>> t = kform.Transformer("ngo1", "euref89-utm32")
    >>> north, east, h = t.transform(32361.6292, 112942.9304)
    >>> round(north, 3), round(east, 3), t.last_status
    (6460000.0, 440000.0, 0)

Scalars give floats; sequences and NumPy arrays give NumPy arrays, converted
on several threads with the interpreter lock released. A position that
cannot be converted gives NaN and its status (``last_statuses``, or
``return_status=True``); ``errcheck=True`` raises :class:`KformError`
instead. Geographic values are decimal degrees unless ``seconds=True``.
NGO1948 geographic longitudes count from the Oslo meridian, as the library
has them, unless ``greenwich=True``.

A system name may carry a height system, ``+nn2000`` or ``+nn1954``
(``Transformer("ngo2+nn1954", "euref89-utm32+nn2000")``); when only one side
names one, the other side's heights are EUREF89 ellipsoidal heights, as
are a geocentric side's. A conversion reads the national models it needs
once and holds them: :func:`set_geoid` and other conversions never change
its heights. Unless ``vntfnor.ini`` names a geoid model, the library's own
lookups (:func:`geoid_height`) use HREF2018B (NN2000).

Every call is safe from any number of threads.
"""

import math
import operator
import os

import numpy as np

from . import _kform

__version__ = _kform.VERSION  # the command's own (kform --version)

__all__ = [
    "KformError", "Transformer", "load", "systems", "status_message",
    "build_info", "inside", "polygon", "geoid_height", "map_sheet", "scale",
    "utm_zone", "ngo_axis", "split_angle", "geographic_to_geocentric",
    "geocentric_to_geographic", "write_common_points", "use_extra_points",
    "extra_points_off", "set_geoid", "geoid_model_name", "__version__",
]

OSLO_SECONDS = _kform.OSLO_SECONDS  # 10 deg 43' 22.5" east of Greenwich
GRS80_A = _kform.GRS80_A  # EUREF89's ellipsoid, as the geocentric step of the library has it
GRS80_F = _kform.GRS80_F

_INT16 = (-32768, 32767)


def _whole(value, what, lo, hi):
    """value as an int within lo..hi; the library's 16 bits would wrap it."""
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
    return _kform.status_message(int(status))


class KformError(Exception):
    """A library call failed; ``status`` is the library's status number."""

    def __init__(self, status, context=""):
        self.status = int(status)
        self.message = status_message(status)
        text = "status %d: %s" % (self.status, self.message)
        super().__init__("%s: %s" % (context, text) if context else text)


def systems():
    """Names of the coordinate systems, with their SOSI codes (0: none)."""
    return {s[0]: s[1] for s in _kform.systems()}


def load(build="fjellstad"):
    """Loads a build (name or path) once per process; returns its file."""
    return _kform.load(os.fspath(build))


def _array(values, what):
    """values as a one-dimensional float64 array; ValueError naming the argument."""
    a = np.asarray(values)
    if a.dtype == object:
        if any(v is None for v in a.ravel()):
            raise ValueError("%s is given for some positions only (None among the values)" % what)
        try:
            a = a.astype(np.float64)
        except (TypeError, ValueError):
            raise ValueError("%s holds values that are not numbers" % what) from None
    if a.dtype.kind not in "biuf":
        raise ValueError("%s must hold numbers, not %s" % (what, a.dtype))
    if a.ndim != 1:
        raise ValueError("%s must be one-dimensional" % what)
    return np.ascontiguousarray(a, dtype=np.float64)


class Transformer:
    """Converts positions from one coordinate system to another.

    ``source`` and ``target`` are names from :func:`systems`, SOSI codes or
    EPSG codes (``"EPSG:25832"``), each optionally with a height system:
    ``+nn2000`` or ``+nn1954``. ``zone`` overrides the target zone (0:
    chosen by the library for each position). ``points=True`` records the
    common points the municipal formula used for a single position in
    :attr:`last_points` (in the national build the three vertices of the
    triangle used). ``fallback`` names a second build (for example
    ``"norge"``) that converts the positions the first one leaves with
    status 19 or 90, outside its area; ``last_vias`` then tells, per
    position, the build that converted it (None: the first). A system named
    by an EPSG code takes and gives its axes in EPSG's order, as pyproj does
    (``EPSG:25832`` easting first, ``EPSG:4258`` latitude first); kform's
    own names are northing (latitude) first. A position farther than 10
    degrees from the central meridian of the projected side's zone gets
    status 310 (latitude and longitude swapped?) unless ``allow_far=True``.
    In the national build ``last_folds`` gives per position the spread in
    metres of the answers where the triangulation folds (0 elsewhere); with
    a fallback ``last_seams`` the distance between the two formulas'
    answers where both claim a EUREF89 position or neither does (NaN
    elsewhere, inf where only one answers). ``threads`` limits the threads of a batch (default:
    one per core). ``errcheck=True`` raises :class:`KformError` for a
    position that cannot be converted instead of giving NaN. UTM northings
    of the southern hemisphere are given in the usual convention (10000000
    at the equator, counting down); ``south=True`` reads UTM northings so.

    Every :meth:`transform` sets ``last_zones`` and ``last_statuses`` (the
    target zone and status of each position: 0, or the status of a
    failure, 71 when a height model has no value there), ``last_zone`` and
    ``last_status`` (those of the last position) and ``last_points``.
    Before the first call they are ``None`` and empty lists.

        >>> t = Transformer("euref89-geo", "euref89-utm")
        >>> t.last_zone, t.last_status, t.last_zones
        (None, None, [])
        >>> _ = t.transform([60.0, 60.0], [10.0, 16.0])
        >>> t.last_zones.tolist(), t.last_statuses.tolist()
        ([32, 33], [0, 0])
    """

    def __init__(self, source, target, build="fjellstad", zone=None, seconds=False,
                 greenwich=False, points=False, errcheck=False, threads=None, fallback=None,
                 south=False, allow_far=False):
        if zone is not None:
            zone = _whole(zone, "zone", *_INT16)
        if threads is not None:
            threads = _whole(threads, "threads", 1, 1024)
        self._conv = _kform.Converter(os.fspath(build), str(source), str(target), zone,
                                      bool(seconds), bool(greenwich), bool(points),
                                      bool(south),
                                      None if fallback is None else os.fspath(fallback),
                                      bool(allow_far))
        self.fallback = fallback
        self.source_name = self._conv.source
        self.target_name = self._conv.target
        self.build = build
        self.errcheck = errcheck
        self.threads = threads or os.cpu_count() or 1
        self.last_zone = None
        self.last_status = None
        self.last_zones = []
        self.last_statuses = []
        self.last_points = []
        self.last_via = None
        self.last_vias = []
        self.last_folds = []
        self.last_seams = []

    def _check(self, statuses, errcheck):
        if errcheck if errcheck is not None else self.errcheck:
            # What counts as converted is the library's (kform::converted).
            failing = [c for c in np.unique(statuses) if not _kform.converted(int(c))]
            bad = np.flatnonzero(np.isin(statuses, failing))
            if bad.size:
                i = int(bad[0])
                raise KformError(int(statuses[i]), "%s -> %s, position %d"
                                 % (self.source_name, self.target_name, i))

    def transform(self, x, y, h=None, errcheck=None, return_status=False):
        """Converts one position, or sequences or arrays of positions.

        Returns (x, y, h): floats for a single position, NumPy arrays
        otherwise; with ``return_status=True`` also the status (an int, or
        an int16 array). Heights default to 0 (and then no height model is
        looked up). Where a height system is named and a model has no value
        at a position (at sea, outside the model), its height is NaN and its
        status 71; x and y are still converted.
        """
        if np.ndim(x) == 0 and np.ndim(y) == 0 and (h is None or np.ndim(h) == 0):
            hv = None if h is None else float(h)
            if self._conv.source_east_first:
                x, y = y, x
            xo, yo, ho, zone, status, points, via, fold, seam = self._conv.one(float(x), float(y), hv)
            self._check(np.array([status]), errcheck)
            self.last_zones, self.last_statuses = [zone], [status]
            self.last_zone, self.last_status, self.last_points = zone, status, points
            self.last_via = self.fallback if via else None
            self.last_vias = [self.last_via]
            self.last_folds, self.last_seams = [fold], [seam]
            if self._conv.target_east_first:
                xo, yo = yo, xo
            return (xo, yo, ho, status) if return_status else (xo, yo, ho)
        xa, ya = _array(x, "x"), _array(y, "y")
        if ya.shape != xa.shape:
            raise ValueError("y has %d values where x has %d" % (ya.size, xa.size))
        ha = None
        if h is not None:
            ha = _array(h, "h") if np.ndim(h) else np.full(xa.shape, float(h))
            if ha.shape != xa.shape:
                raise ValueError("h has %d values where x has %d" % (ha.size, xa.size))
        if self._conv.source_east_first:
            xa, ya = ya, xa
        xo, yo, ho, zones, statuses, vias, folds, seams = self._conv.batch(xa, ya, ha,
                                                                          self.threads)
        if self._conv.target_east_first:
            xo, yo = yo, xo
        self._check(statuses, errcheck)
        self.last_zones, self.last_statuses, self.last_points = zones, statuses, []
        self.last_vias = [self.fallback if v else None for v in vias.tolist()]
        self.last_folds, self.last_seams = folds, seams
        if zones.size:
            self.last_zone, self.last_status = int(zones[-1]), int(statuses[-1])
            self.last_via = self.last_vias[-1]
        return (xo, yo, ho, statuses) if return_status else (xo, yo, ho)

    def __repr__(self):
        return "Transformer(%r, %r, build=%r)" % (self.source_name, self.target_name, self.build)


# ---- build information and configuration -------------------------------------

def _b(build):
    return os.fspath(build)


def build_info(build="fjellstad"):
    """Description text and version pair of a build."""
    text, major, minor = _kform.build_info(_b(build))
    return {"description": text.decode("latin-1"), "version": (major, minor)}


def set_geoid(path=None, build="fjellstad"):
    """Names the geoid model file; without a path, reads vntfnor.ini (the
    model it names, otherwise HREF2018B) and returns InitVntf's status."""
    if path is None:
        return _kform.set_geoid(_b(build), None)
    status = _kform.set_geoid(_b(build), os.fsdecode(os.fsencode(path)))
    if status:
        raise KformError(status, str(path))
    return 0


def geoid_model_name(build="fjellstad"):
    """The geoid model file name in use ("" when none is set).

    This is the name as the library opens it: the whole name without its
    trailing blanks, even where it holds a blank.
    """
    raw = _kform.geoid_model_name(_b(build))
    return os.fsdecode(raw.split(b"\0", 1)[0].rstrip(b" "))


def use_extra_points(path, only=False, build="fjellstad"):
    """Reads extra common points; ``only=True`` uses them alone."""
    status = _kform.use_extra_points(_b(build), os.fsdecode(os.fsencode(path)), bool(only))
    if status:
        raise KformError(status, str(path))


def extra_points_off(build="fjellstad"):
    """Returns to the build's own common points."""
    _kform.extra_points_off(_b(build))


def write_common_points(path, build="fjellstad"):
    """Writes the build's common points (EUREF89 UTM 32) to a text file."""
    status = _kform.write_common_points(_b(build), os.fsdecode(os.fsencode(path)))
    if status:
        raise KformError(status, str(path))


# ---- auxiliary computations (angles in degrees) ----------------------------

def inside(lat, lon, build="fjellstad"):
    """True when NGO1948 (lat, lon) in degrees east of Greenwich is in the area."""
    return _kform.inside(_b(build), math.radians(lat), math.radians(lon)) > 0


def polygon(build="fjellstad"):
    """The area polygon: five (lat, lon) vertices in degrees, first repeated."""
    return _kform.polygon(_b(build))


def geoid_height(lat, lon, build="fjellstad"):
    """Geoid height in metres at the EUREF89 position in degrees."""
    h, status = _kform.gdec(_b(build), math.radians(lat), math.radians(lon))
    if status:
        raise KformError(status, "geoid height")
    return h


def map_sheet(lat, lon, build="fjellstad"):
    """K522 map sheet: (sheet, quarter, flag); None when there is no sheet."""
    s, q, f = _kform.K522(_b(build), math.radians(lat), math.radians(lon))
    return None if f < 0 else (s, q, f)


def scale(datum, zone, lat, lon, build="fjellstad"):
    """Meridian convergence (degrees) and scale correction (ppm).

    ``datum`` 1 is NGO1948 with ``zone`` an axis 1-8; 2 (ED50) and
    3 (EUREF89) take a UTM zone 1-60. Other values raise ValueError.
    """
    datum = _whole(datum, "datum", *_INT16)
    zone = _whole(zone, "zone", *_INT16)
    c, k = _kform.merskl(_b(build), datum, math.radians(lat), math.radians(lon), zone)
    return math.degrees(c), k


def utm_zone(lon, build="fjellstad"):
    """UTM zone of a longitude in degrees east of Greenwich."""
    return _kform.FinnSone(_b(build), math.radians(_finite(lon, "longitude")))


def ngo_axis(lon, build="fjellstad"):
    """NGO1948 axis of a longitude in degrees east of Greenwich."""
    return _kform.FinnAkse(_b(build), _finite(lon, "longitude"))


def split_angle(seconds, build="fjellstad"):
    """An angle in seconds of arc as (degrees, minutes, seconds).

    The library reports whole degrees in 16 bits: angles of 32767 degrees
    or more either way raise ValueError.
    """
    seconds = _finite(seconds, "angle")
    if abs(seconds) >= 32767 * 3600.0:
        raise ValueError("angle %r seconds is beyond 32767 degrees" % seconds)
    return _kform.grmise(_b(build), seconds)


def geographic_to_geocentric(lat, lon, h, a=GRS80_A, f=GRS80_F, build="fjellstad"):
    """(lat, lon in degrees, h in m) to X, Y, Z on the ellipsoid (a, f)."""
    _, _, _, x, y, z, status = _kform.bxtran(_b(build), a, f, math.radians(lat),
                                             math.radians(lon), h, 0.0, 0.0, 0.0)
    if status:
        raise KformError(status, "geographic to geocentric")
    return x, y, z


def geocentric_to_geographic(x, y, z, a=GRS80_A, f=GRS80_F, build="fjellstad"):
    """X, Y, Z to (lat, lon in degrees, h in m) on the ellipsoid (a, f)."""
    b, l, h, _, _, _, status = _kform.bxtran(_b(build), a, f, 0.0, 0.0, 0.0, x, y, z)
    if status:
        raise KformError(status, "geocentric to geographic")
    return math.degrees(b), math.degrees(l), h
