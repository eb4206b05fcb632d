"""Height systems of the Transformer: names such as "ngo2+nn1954" and
"euref89-utm32+nn2000", the national height models (HREF2018B for NN2000,
href2008a for NN1954) and where they are installed, and the conversion of a
height between NN2000, NN1954 and EUREF89 ellipsoidal heights at the point's
EUREF89 position. A side that names no height system has ellipsoidal
heights when the other side names one; a geocentric side always has. The
model values come from the library's gdec.
"""
import math
import os
from ctypes import byref, c_double, c_int16, c_int32, create_string_buffer

NN2000, NN1954, ELLIPSOIDAL = "nn2000", "nn1954", "ellipsoidal"
MODEL_FILES = {NN2000: "href2018b_nn2000.bin", NN1954: "href2008a_nn1954.bin"}

# gdec turns radians into degrees with 180/pi held in single precision;
# dividing by the same factor hands it the caller's degrees unchanged.
_GDEC_DEG_PER_RAD = 57.295780181884766
_SECONDS_PER_RAD = 180.0 / math.pi * 3600.0
_GRS80_A, _GRS80_F = 6378137.0, 1.0 / 298.257222101

_HERE = os.path.dirname(os.path.abspath(__file__))


def split(name):
    """("ngo2+nn1954") -> ("ngo2", "nn1954"); no suffix gives None."""
    if not isinstance(name, str) or "+" not in name[1:]:
        return name, None
    plus = name.index("+", 1)
    base, suffix = name[:plus], name[plus + 1:]
    if suffix.lower() not in MODEL_FILES:
        raise ValueError("unknown height system %r in %r (known: %s)"
                         % (suffix, name, ", ".join(MODEL_FILES)))
    return base, suffix.lower()


def data_dir():
    """Folder of the installed height models, or None."""
    # $KFORM_DATA_DIR; <prefix>/share/kform seen from the installed
    # <prefix>/lib/python3/dist-packages/kform; data/ of a source checkout.
    dirs = [os.environ.get("KFORM_DATA_DIR", ""),
            os.path.join(_HERE, "..", "..", "..", "..", "share", "kform"),
            os.path.join(_HERE, "..", "..", "data")]
    if os.environ.get("KFORM_LIBRARY_DIR"):
        dirs.append(os.path.join(os.environ["KFORM_LIBRARY_DIR"], "share", "kform"))
    for d in dirs:
        if d and os.path.isfile(os.path.join(d, MODEL_FILES[NN2000])):
            return os.path.normpath(d)
    return None


def model_path(height_system):
    d = data_dir()
    return os.path.join(d, MODEL_FILES[height_system]) if d else MODEL_FILES[height_system]


def use_default_model(lib):
    """Names HREF2018B as the library's geoid model when it is installed."""
    if data_dir() is None:
        return
    raw = os.fsencode(model_path(NN2000))
    if len(raw) <= 127:
        lib.InitVanta(raw, byref(c_int16(len(raw))), byref(c_int16()))


def _geoid_name(lib):
    name, n, st = create_string_buffer(128), c_int16(), c_int16()
    lib.GetVref(name, byref(n), byref(st))
    return name.raw.split(b"\0", 1)[0].rstrip(b" ")


def model_value(lib, path, lat, lon):
    """(value, status) of a model file at a EUREF89 position in degrees."""
    raw = os.fsencode(path)
    if len(raw) > 127:
        return 0.0, 73
    if _geoid_name(lib) != raw:
        st = c_int16()
        lib.InitVanta(raw, byref(c_int16(len(raw))), byref(st))
        if st.value:
            return 0.0, 73
    b, l = c_double(lat / _GDEC_DEG_PER_RAD), c_double(lon / _GDEC_DEG_PER_RAD)
    h, st = c_double(), c_int16()
    lib.gdec(byref(b), byref(l), byref(h), byref(st))
    return (h.value, 0) if st.value == 0 else (0.0, st.value)


def _bxtran(lib, lat, lon, h, x, y, z):
    a, f = c_double(_GRS80_A), c_double(_GRS80_F)
    b, l, hh = c_double(lat), c_double(lon), c_double(h)
    X, Y, Z, st = c_double(x), c_double(y), c_double(z), c_int32()
    lib.bxtran(byref(a), byref(f), byref(b), byref(l), byref(hh), byref(X), byref(Y), byref(Z),
               byref(st))
    return b.value, l.value, hh.value, X.value, Y.value, Z.value, st.value


class HeightConversion:
    """Heights between the two sides of a Transformer.

    ``source`` and ``target`` are the module's system tuples (SOSI code,
    kind, zone, angular); kind 8 is geocentric.
    """

    def __init__(self, source, source_hs, target, target_hs):
        self.source, self.target = source, target
        self.active = source_hs is not None or target_hs is not None
        if self.active:
            for side, hs in ((source, source_hs), (target, target_hs)):
                if side[1] == 8 and hs is not None:
                    raise ValueError("euref89-xyz has ellipsoidal heights and takes no height "
                                     "system")
        self.source_hs = ELLIPSOIDAL if source_hs is None or source[1] == 8 else source_hs
        self.target_hs = ELLIPSOIDAL if target_hs is None or target[1] == 8 else target_hs

    def check(self, lib):
        """Raises OSError when a model the conversion needs cannot be used."""
        for hs in {self.source_hs, self.target_hs} - {ELLIPSOIDAL}:
            path = model_path(hs)
            if model_value(lib, path, 65.0, 13.0)[1] in (70, 73):
                raise OSError("the %s height model %s cannot be used; kform installs it under "
                              "share/kform, or set KFORM_DATA_DIR" % (hs.upper(), path))

    def convert(self, lib, step, x, y, h):
        """Like ``step`` (x, y, h in library units -> xo, yo, ho, zone, status,
        points), with the height converted; status 270/271/273 when a model
        has no value there (the height then uses model value 0)."""
        src, dst = self.source, self.target
        if self.source_hs == self.target_hs:
            xo, yo, _, zone, st, points = step(x, y, h)
            return xo, yo, h, zone, st, points
        lat = lon = h_ell = None
        if src[1] == 8:
            b, l, h_ell, _, _, _, st = _bxtran(lib, 0.0, 0.0, 0.0, x, y, h)
            if st:
                return 0.0, 0.0, 0.0, 0, st, []
            lat, lon = b * _SECONDS_PER_RAD, l * _SECONDS_PER_RAD
        xo, yo, ho, zone, st, points = step(x, y, h)
        if st != 0 and st < 200:
            return xo, yo, ho, zone, st, points
        if lat is None:
            if src[1] == 6:
                lat, lon = x, y
            elif dst[1] == 6:
                lat, lon = xo, yo
            else:
                # From the target when it is EUREF89 UTM (no second run of the
                # municipal formula), otherwise from the source.
                kind, z, a, b = (7, zone, xo, yo) if dst[1] == 7 else (src[1], src[2], x, y)
                k1, z1, k2, z2, s = c_int16(kind), c_int16(z), c_int16(6), c_int16(0), c_int16()
                xi, yi, hi = c_double(a), c_double(b), c_double(0.0)
                la, lo, oh = c_double(), c_double(), c_double()
                lib.GeoTrans(byref(k1), byref(z1), byref(xi), byref(yi), byref(hi), byref(k2),
                             byref(z2), byref(la), byref(lo), byref(oh), byref(s))
                if s.value != 0 and s.value < 200:
                    return xo, yo, ho, zone, s.value, points
                lat, lon = la.value, lo.value
        status = 0

        def value(hs):
            nonlocal status
            if hs == ELLIPSOIDAL:
                return 0.0
            v, s = model_value(lib, model_path(hs), lat / 3600.0, lon / 3600.0)
            if s and not status:
                status = 200 + s
            return v

        # The model the library has named goes first: a position then names
        # the other model once, not twice.
        if (self.target_hs != ELLIPSOIDAL
                and _geoid_name(lib) == os.fsencode(model_path(self.target_hs))):
            n_to = value(self.target_hs)
            n_from = value(self.source_hs)
        else:
            n_from = value(self.source_hs)
            n_to = value(self.target_hs)
        if src[1] != 8:
            h_ell = h + n_from
        if dst[1] == 8:
            b = lat / _SECONDS_PER_RAD or 1e-300  # latitude 0 asks bxtran for the inverse
            _, _, _, xo, yo, ho, s = _bxtran(lib, b, lon / _SECONDS_PER_RAD, h_ell, 0, 0, 0)
            if s:
                return xo, yo, ho, zone, s, points
        else:
            ho = h_ell - n_to
        return xo, yo, ho, zone, status, points
