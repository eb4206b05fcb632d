"""Tests of the Python module against the built libraries (KFORM_LIBRARY_DIR)."""
import math
import os
import tempfile

import numpy as np
import pytest

import kform


def test_build_information_of_each_build():
    assert kform.build_info("fjellstad") == {
        "description": "Kommuneformel for Fjellstad", "version": (1, 0)}
    info = kform.build_info("skjarholm_ny")
    assert info["description"] == "Spesial kommuneformel for Skj\xe6rholm i Havnestadvik"
    assert info["version"] == (5, 0)


def test_area_and_polygon():
    assert kform.inside(58.25, 7.70)
    assert not kform.inside(58.25, 7.40)
    poly = kform.polygon()
    assert len(poly) == 5 and poly[0] == poly[4]


def test_unknown_system_is_refused_before_any_call():
    with pytest.raises(ValueError):
        kform.Transformer("ngo9", "euref89-geo")
    with pytest.raises(ValueError):
        kform.Transformer("euref89-utm", "euref89-geo")  # automatic zone only as a target


def test_utm_round_trip_single_and_sequence():
    fwd = kform.Transformer("euref89-geo", "euref89-utm32")
    back = kform.Transformer("euref89-utm32", "euref89-geo")
    n, e, h = fwd.transform(60.0, 10.0, 100.0)
    assert (n, e) == pytest.approx((6651832.7353, 555776.2668), abs=1e-4) and h == 100.0
    lat, lon, _ = back.transform(n, e)
    assert abs(lat - 60.0) < 1e-9 and abs(lon - 10.0) < 1e-9
    ns, es, hs = fwd.transform([60.0, 61.0], [10.0, 9.0])
    assert len(ns) == 2 and ns[1] > ns[0] and hs.tolist() == [0.0, 0.0]


NN2000_MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                            "href2018b_nn2000.bin")


@pytest.fixture
def nn2000_model():
    """The NN2000 model of the source tree in use for one test; the earlier name afterwards."""
    before = kform.geoid_model_name()
    kform.set_geoid(NN2000_MODEL)
    yield
    try:
        kform.set_geoid(before or os.devnull)  # no model: the library blanks the name
    except kform.KformError:
        pass


def test_reporting_attributes_exist_before_any_conversion():
    t = kform.Transformer("euref89-geo", "euref89-utm")
    assert (t.last_zone, t.last_status, t.last_zones, t.last_statuses) == (None, None, [], [])


def test_automatic_zone_and_failures_are_reported_per_position():
    t = kform.Transformer("euref89-geo", "euref89-utm")
    t.transform(60.0, 16.0)
    assert (t.last_zone, t.last_zones, t.last_statuses) == (33, [33], [0])
    n, e, h = t.transform([60.0, 60.0, 62.0], [10.0, 16.0, 5.0])
    assert t.last_zones.tolist() == [32, 33, 32] and t.last_zone == 32
    # One bad position gives NaN and its status; the others are converted.
    n, e, h, status = t.transform([60.0, float("nan"), 61.0], [16.0, 10.0, 9.0],
                                  return_status=True)
    assert status[0] == 0 and status[1] != 0 and status[2] == 0
    assert math.isnan(n[1]) and math.isnan(e[1]) and np.isfinite(n[[0, 2]]).all()
    with pytest.raises(kform.KformError, match="position 1"):
        t.transform([60.0, float("nan")], [16.0, 10.0], errcheck=True)
    lat, lon, _, st = t.transform(float("nan"), 10.0, return_status=True)
    assert math.isnan(lat) and st == t.last_status != 0


def test_height_status_is_reported_per_position():
    # 50 N lies outside HREF2018B: no height there, status 71, NaN.
    to_xyz = kform.Transformer("euref89-geo+nn2000", "euref89-xyz")
    x, y, z, st = to_xyz.transform([60.0, 50.0], [10.0, 10.0], [0.0, 0.0], return_status=True)
    assert st.tolist() == [0, 71] and np.isfinite([x[0], y[0], z[0]]).all()
    assert np.isnan([x[1], y[1], z[1]]).all()  # geocentric coordinates need the height
    with pytest.raises(kform.KformError, match="status 71"):
        to_xyz.transform([60.0, 50.0], [10.0, 10.0], [0.0, 0.0], errcheck=True)
    back = kform.Transformer("euref89-xyz", "euref89-geo+nn2000")
    points = [kform.geographic_to_geocentric(lat, 10.0, 100.0) for lat in (60.0, 50.0, 61.0)]
    lat, lon, h = back.transform(*zip(*points))
    assert back.last_statuses.tolist() == [0, 71, 0] and back.last_status == 0
    # The position converts; its height does not.
    assert abs(lat[1] - 50.0) < 1e-8 and abs(lon[1] - 10.0) < 1e-8 and math.isnan(h[1])
    lat1, lon1, h1, st1 = back.transform(*points[1], return_status=True)
    assert st1 == 71 and abs(lat1 - 50.0) < 1e-8 and math.isnan(h1)


def test_geocentric_without_height_system_is_pure_geometry(nn2000_model):
    # euref89-geo has ellipsoidal heights: cs2cs EPSG:4937 EPSG:4936 gives
    # 3148582.6248 555180.0677 5500563.7364; no geoid model comes in.
    t = kform.Transformer("euref89-geo", "euref89-xyz")
    expected = (3148582.6248, 555180.0677, 5500563.7364)
    assert t.transform(60.0, 10.0, 100.0) == pytest.approx(expected, abs=1e-4)
    kform.set_geoid(os.path.join(os.path.dirname(NN2000_MODEL), "egm96_norge.bin"))
    assert t.transform(60.0, 10.0, 100.0) == pytest.approx(expected, abs=1e-4)
    lat, lon, h = kform.Transformer("euref89-xyz", "euref89-geo").transform(*expected)
    assert (lat, lon) == pytest.approx((60.0, 10.0), abs=1e-8) and abs(h - 100.0) < 1e-4


def test_a_conversion_never_changes_another_ones_model(nn2000_model):
    # Each conversion holds its own models: neither another conversion nor
    # set_geoid changes its heights, nor do its conversions change the model
    # the library's own lookups use.
    xyz = kform.Transformer("euref89-geo+nn2000", "euref89-xyz")
    first = xyz.transform(60.0, 10.0, 100.0)
    assert first[2] == pytest.approx(5500598.8658, abs=1e-4)
    assert kform.Transformer("euref89-geo+nn1954", "euref89-geo").transform(60.0, 10.0, 100.0)[2] \
        == pytest.approx(140.712, abs=0.0005)
    assert xyz.transform(60.0, 10.0, 100.0) == first
    assert kform.geoid_model_name() == NN2000_MODEL
    egm = os.path.join(os.path.dirname(NN2000_MODEL), "egm96_norge.bin")
    kform.set_geoid(egm)
    nn = kform.Transformer("euref89-geo+nn1954", "euref89-geo+nn2000")
    assert nn.transform(60.0, 10.0, 100.0)[2] == pytest.approx(100.148, abs=0.0005)
    assert xyz.transform(60.0, 10.0, 100.0) == first
    assert kform.geoid_model_name() == egm


def test_threads_switching_models_and_geoid_change_no_result(nn2000_model):
    import threading
    rng = np.random.default_rng(24)
    lat = rng.uniform(59.0, 61.0, 200000)
    lon = rng.uniform(9.0, 11.0, 200000)
    h = rng.uniform(0.0, 1000.0, 200000)
    t = kform.Transformer("euref89-geo+nn2000", "euref89-geo+nn1954", threads=2)
    serial = kform.Transformer("euref89-geo+nn2000", "euref89-geo+nn1954", threads=1)
    expected = serial.transform(lat, lon, h)[2]
    stop = threading.Event()
    egm = os.path.join(os.path.dirname(NN2000_MODEL), "egm96_norge.bin")

    def disturb():
        k = 0
        while not stop.is_set():
            kform.Transformer("euref89-geo+nn1954" if k % 2 else "euref89-geo+nn2000",
                              "euref89-geo").transform(60.0, 10.0, 100.0)
            kform.set_geoid(egm if k % 2 else NN2000_MODEL)
            k += 1

    other = threading.Thread(target=disturb)
    other.start()
    try:
        for _ in range(3):
            _, _, got, st = t.transform(lat, lon, h, return_status=True)
            assert (st == 0).all()
            np.testing.assert_array_equal(got, expected)
    finally:
        stop.set()
        other.join()


def test_arrays_agree_with_single_positions_and_threads_change_nothing():
    rng = np.random.default_rng(5)
    lat = rng.uniform(58.10, 58.37, 20000)
    lon = rng.uniform(7.48, 7.98, 20000)
    t = kform.Transformer("ngo-geo", "euref89-utm32", greenwich=True)
    one = kform.Transformer("ngo-geo", "euref89-utm32", greenwich=True, threads=1)
    n, e, h, st = t.transform(lat, lon, return_status=True)
    n1, e1, _, st1 = one.transform(lat, lon, return_status=True)
    assert np.array_equal(st, st1) and np.array_equal(n, n1, equal_nan=True)
    assert np.array_equal(e, e1, equal_nan=True)
    for i in (0, 777, 19999):
        a, b, _ = t.transform(lat[i], lon[i])
        assert (a, b) == (n[i], e[i]) or (math.isnan(a) and math.isnan(n[i]))


def test_python_threads_give_identical_results():
    from concurrent.futures import ThreadPoolExecutor
    rng = np.random.default_rng(9)
    jobs = [("ngo-geo", "euref89-geo", rng.uniform(58.10, 58.37, 5000),
             rng.uniform(7.48, 7.98, 5000)),
            ("euref89-geo", "euref89-utm", rng.uniform(58, 71, 5000), rng.uniform(5, 30, 5000)),
            ("euref89-geo", "ed50-utm32", rng.uniform(58.10, 58.37, 5000),
             rng.uniform(7.48, 7.98, 5000))]

    def run(job):
        src, dst, x, y = job
        return kform.Transformer(src, dst, greenwich=True).transform(x, y, return_status=True)

    serial = [run(j) for j in jobs]
    with ThreadPoolExecutor(4) as pool:
        for _ in range(3):
            for got, want in zip(pool.map(run, jobs * 2), serial * 2):
                for g, w in zip(got, want):
                    assert np.array_equal(g, w, equal_nan=True)


@pytest.mark.parametrize("call, name", [
    (lambda t: t.transform([1.0, 2.0], [1.0]), "y"),
    (lambda t: t.transform([60.0, 61.0], [10.0, 10.0], [1.0]), "h"),
    (lambda t: t.transform([60.0, 61.0], [10.0, 10.0], [1.0, None]), "h"),
    (lambda t: t.transform(["a", "b"], [10.0, 10.0]), "x"),
    (lambda t: t.transform(np.array(["60", "61"]), [10.0, 10.0]), "x"),
])
def test_bad_arrays_are_value_errors_naming_the_argument(call, name):
    t = kform.Transformer("euref89-geo", "euref89-utm32")
    with pytest.raises(ValueError, match="^%s " % name):
        call(t)


def test_systems_by_epsg_code_and_version():
    # EPSG codes take and give their axes in EPSG's order, as pyproj does.
    t = kform.Transformer("EPSG:4258", "EPSG:25832")
    assert (t.source_name, t.target_name) == ("EPSG:4258", "EPSG:25832")
    e, n, _ = t.transform(60.0, 10.0)
    assert (round(e, 4), round(n, 4)) == (555776.2668, 6651832.7353)
    lat, lon, _ = kform.Transformer("EPSG:25832", "EPSG:4258").transform([e], [n])
    assert abs(lat[0] - 60) < 1e-9 and abs(lon[0] - 10) < 1e-9
    assert kform.Transformer("EPSG:27391", "Euref89-UTM32").source_name == "EPSG:27391"
    assert isinstance(kform.__version__, str)
    assert not any(type(getattr(kform, name)).__module__.startswith("ctypes")
                   for name in kform.__all__)


def test_geoid_model_name(nn2000_model, tmp_path):
    assert kform.geoid_model_name() == NN2000_MODEL
    spaced = tmp_path / "geoid models" / "demo.bin"  # a blank inside the name
    spaced.parent.mkdir()
    spaced.write_bytes(open(NN2000_MODEL, "rb").read())
    kform.set_geoid(str(spaced))
    assert kform.geoid_model_name() == str(spaced)
    with pytest.raises(kform.KformError):
        kform.set_geoid(str(tmp_path / "missing.bin"))
    assert kform.geoid_model_name() == ""


def test_file_names_with_a_zero_byte_are_refused(nn2000_model):
    # The library would read the file named by the part before the zero byte.
    extra = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                         "fixtures", "ekstra", "order_pne.txt")
    try:
        for call in (lambda: kform.set_geoid(NN2000_MODEL + "\0.other"),
                     lambda: kform.use_extra_points(extra + "\0.other")):
            with pytest.raises(ValueError, match="zero byte"):
                call()
    finally:
        kform.extra_points_off()
    assert kform.geoid_model_name() == NN2000_MODEL


@pytest.mark.parametrize("call", [
    lambda: kform.scale(3, 70000, 60.0, 10.0),  # would wrap in 16 bits
    lambda: kform.scale(3, 65568, 60.0, 10.0),  # would wrap to zone 32
    lambda: kform.scale(0, 32, 60.0, 10.0),
    lambda: kform.scale(4, 32, 60.0, 10.0),
    lambda: kform.scale(1, 32, 60.0, 10.0),     # NGO1948 takes an axis
    lambda: kform.scale(3, 61, 60.0, 10.0),     # EUREF89 takes a UTM zone 1-60
    lambda: kform.scale(3, 0, 60.0, 10.0),
    lambda: kform.scale(2, 32.5, 60.0, 10.0),
    lambda: kform.Transformer("euref89-geo", "euref89-utm", zone=65568),
    lambda: kform.Transformer("euref89-geo", "euref89-utm32", zone=33),  # named already
    lambda: kform.split_angle(3600.0 * 40000),  # degrees beyond 16 bits
    lambda: kform.utm_zone(float("nan")),
    lambda: kform.ngo_axis(float("inf")),
])
def test_out_of_range_arguments_raise(call):
    with pytest.raises(ValueError):
        call()


def test_docstring_examples_run():
    import doctest
    failures, tried = doctest.testmod(kform)
    assert tried and not failures


def test_failure_raises_with_status():
    t = kform.Transformer("euref89-geo", "ed50-geo", errcheck=True)
    with pytest.raises(kform.KformError) as err:
        t.transform(69.0, 25.0)  # far outside the municipal area
    assert err.value.status == 90  # refused before the prediction, by the area test
    assert err.value.message == kform.status_message(err.value.status)


def test_municipal_formula_reports_its_points():
    t = kform.Transformer("ngo-geo", "euref89-geo", greenwich=True, points=True)
    lat, lon, _ = t.transform(58.25, 7.70)
    # The shift here is +0.00086 deg in latitude and -0.00442 deg in longitude;
    # 1e-7 deg is about a centimetre.
    assert (lat, lon) == pytest.approx((58.2508578, 7.6955778), abs=1e-7)
    assert len(t.last_points) == 20 and all(t.last_points)


def test_auxiliary_functions():
    assert kform.utm_zone(10.0) == 32
    assert kform.ngo_axis(10.72) == 3
    assert kform.split_angle(3600 * 10 + 60 * 5 + 7.5) == (10, 5, 7.5)
    x, y, z = kform.geographic_to_geocentric(60.0, 10.0, 100.0)
    assert abs(x - 3148582.6248) < 1e-3 and abs(y - 555180.0677) < 1e-3
    lat, lon, h = kform.geocentric_to_geographic(x, y, z)
    assert abs(lat - 60.0) < 1e-10 and abs(h - 100.0) < 1e-3
    conv, ppm = kform.scale(3, 32, 60.0, 10.0)
    assert conv == pytest.approx(0.866047498, abs=5e-10)  # as the README shows
    assert ppm == pytest.approx(-362.376, abs=5e-4)
    conv, ppm = kform.scale(1, 3, 60.0, kform.OSLO_SECONDS / 3600.0)  # on the axis-3 meridian
    assert abs(conv) < 1e-7 and ppm == 0.0
    sheet = kform.map_sheet(60.0, 10.0)
    assert sheet == (1814, 4, 1)


def test_common_points_file_and_long_names():
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "points.txt")
        kform.write_common_points(path)
        with open(path, encoding="latin-1") as f:
            lines = f.read().splitlines()
        assert "EU89-UTM(Sone-32),P,N,E" in lines
    with pytest.raises(ValueError):
        kform.write_common_points("x" * 200)


# ---- height systems ------------------------------------------------------------
# At 60 N 10 E HREF2018B is 40.564 m and href2008a 40.712 m above the ellipsoid.

@pytest.mark.parametrize("source,target,h,expected", [
    ("euref89-geo+nn1954", "euref89-geo+nn2000", 100.0, 100.148),
    ("euref89-geo+nn2000", "euref89-geo", 100.0, 140.564),   # the other side: ellipsoidal
    ("84", "84+NN1954", 140.712, 100.0),
    ("euref89-geo+nn2000", "euref89-utm32+nn2000", 100.0, 100.0),
])
def test_height_systems_in_names(source, target, h, expected):
    t = kform.Transformer(source, target)
    _, _, ho = t.transform(60.0, 10.0, h)
    assert abs(ho - expected) < 0.0005 and t.last_status == 0


def test_geocentric_side_has_ellipsoidal_heights():
    x, y, z = kform.Transformer("euref89-geo+nn2000", "euref89-xyz").transform(60.0, 10.0, 100.0)
    assert (x, y, z) == pytest.approx(kform.geographic_to_geocentric(60.0, 10.0, 140.564),
                                      abs=0.001)
    lat, lon, h = kform.Transformer("euref89-xyz", "euref89-geo+nn2000").transform(x, y, z)
    assert abs(lat - 60.0) < 1e-9 and abs(h - 100.0) < 1e-6


def test_position_and_height_together_as_the_command_does():
    ngo = kform.Transformer("euref89-geo", "ngo2").transform(58.25, 7.70)
    n, e, h = kform.Transformer("ngo2+nn1954", "euref89-utm32+nn2000").transform(ngo[0], ngo[1],
                                                                                 250.5)
    n2, e2, _ = kform.Transformer("ngo2", "euref89-utm32").transform(ngo[0], ngo[1])
    lat, lon, _ = kform.Transformer("ngo2", "euref89-geo").transform(ngo[0], ngo[1])
    _, _, h2 = kform.Transformer("euref89-geo+nn1954", "euref89-geo+nn2000").transform(lat, lon,
                                                                                       250.5)
    assert (n, e) == (n2, e2) and abs(h - h2) < 1e-6 and abs(h - 250.5) > 0.01


def test_positions_without_model_value_have_no_height():
    t = kform.Transformer("euref89-geo+nn1954", "euref89-geo+nn2000")
    lat, lon, hs = t.transform([60.0, 60.0, 60.5], [3.0, 10.0, 4.2], [100.0, 100.0, 100.0])
    assert t.last_statuses.tolist() == [71, 0, 71]
    assert np.isnan(hs[[0, 2]]).all() and abs(hs[1] - 100.148) < 0.0005
    assert lat.tolist() == [60.0, 60.0, 60.5] and lon.tolist() == [3.0, 10.0, 4.2]
    assert kform.status_message(71) == \
        "geoid model: the position lies outside the model or has no data"
    with pytest.raises(kform.KformError, match="position 0"):
        t.transform([60.0], [3.0], [100.0], errcheck=True)
    # Without heights nothing is looked up and the positions convert.
    _, _, _, st = t.transform([60.0, 60.5], [3.0, 4.2], return_status=True)
    assert st.tolist() == [0, 0]


@pytest.mark.parametrize("source,target,message", [
    ("euref89-geo+nn1955", "euref89-geo", "known: nn2000, nn1954, or their EPSG"),
    ("euref89-geo", "ngo2+", "known: nn2000, nn1954, or their EPSG"),
    ("euref89-xyz+nn2000", "euref89-geo", "takes no height system"),
    ("euref89-gep", "euref89-geo", "did you mean euref89-geo"),
])
def test_bad_height_systems_are_refused(source, target, message):
    with pytest.raises(ValueError, match=message):
        kform.Transformer(source, target)


def test_epsg_compound_codes_name_height_systems():
    t = kform.Transformer("EPSG:4258+5941", "EPSG:25832+5941")
    e, n, h = t.transform(60.0, 10.0, 100.0)
    assert (round(e, 4), round(n, 4), round(h, 4)) == (555776.2668, 6651832.7353, 100.0)


def test_southern_northings_in_the_usual_convention():
    n, e, _ = kform.Transformer("euref89-geo", "euref89-utm21").transform(-10.0, -57.0)
    assert (round(n, 4), round(e, 4)) == (8894587.5087, 500000.0)
    lat, lon, _ = kform.Transformer("euref89-utm21", "euref89-geo", south=True).transform(n, e)
    assert abs(lat + 10.0) < 1e-6 and abs(lon + 57.0) < 1e-9


def test_default_model_is_href2018b():
    kform.set_geoid()  # no vntfnor.ini in the test's folder
    assert kform.geoid_model_name().endswith("href2018b_nn2000.bin")
    assert abs(kform.geoid_height(60.0, 10.0) - 40.564) < 0.0005


def test_national_build_and_fallback():
    """The national build converts across Norway (values of PROJ's tinshift);
    as a fallback it takes the positions outside the municipal area."""
    t = kform.Transformer("ngo-geo", "euref89-geo", build="norge", greenwich=True, points=True)
    lat, lon, _ = t.transform(69.65, 18.96)
    assert abs(lat - 69.6500904792) < 1e-8 and abs(lon - 18.9525283740) < 1e-8
    assert len(t.last_points) == 3 and all(p.startswith("V") for p in t.last_points)
    assert kform.build_info("norge")["version"] == (1, 2)
    assert kform.inside(59.91, 10.75, build="norge")
    assert not kform.inside(65.0, 5.0, build="norge")

    f = kform.Transformer("ngo-geo", "euref89-geo", greenwich=True, fallback="norge")
    lats, lons, _ = f.transform([58.25, 59.91], [7.70, 10.75])
    assert f.last_vias == [None, "norge"] and f.last_via == "norge"
    assert abs(lats[1] - 59.9107873529) < 1e-8
    with pytest.raises(kform.KformError) as e:
        f.transform(65.0, 5.0, errcheck=True)  # outside both
    assert e.value.status == 19
    with pytest.raises(kform.KformError) as e:
        kform.use_extra_points(os.devnull, build="norge")
    assert e.value.status == 97


def test_epsg_4273_is_greenwich_and_4817_oslo():
    # cs2cs EPSG:4273 EPSG:4258 with the national triangulation.
    lat, lon, _ = kform.Transformer("EPSG:4273", "EPSG:4258", build="norge").transform(69.65, 18.95)
    assert (round(lat, 9), round(lon, 9)) == (69.650090092, 18.942529165)
    oslo = kform.Transformer("EPSG:4817", "EPSG:4258", build="norge")
    lat2, lon2, _ = oslo.transform(69.65, 18.95 - kform._kform.OSLO_SECONDS / 3600.0)
    assert (lat2, lon2) == (lat, lon)


def test_far_positions_get_a_status_as_in_the_command():
    t = kform.Transformer("EPSG:4258", "EPSG:25832")
    # Longitude first, as pyproj users often pass it: 49 degrees from zone 32.
    x, y, _, status = t.transform(10.75, 59.91, return_status=True)
    assert status == 310 and math.isnan(x) and math.isnan(y)
    with pytest.raises(kform.KformError):
        t.transform([59.91, 10.75], [10.75, 59.91], errcheck=True)
    _, _, _, statuses = t.transform([59.91, 10.75], [10.75, 59.91], return_status=True)
    assert statuses.tolist() == [0, 310]
    far = kform.Transformer("EPSG:4258", "EPSG:25832", allow_far=True)
    assert far.transform(10.75, 59.91, return_status=True)[3] == 0


def test_folds_of_the_national_triangulation_are_reported_per_position():
    t = kform.Transformer("ngo-geo", "euref89-geo", build="norge", greenwich=True)
    lat, lon, _ = t.transform([61.974228, 60.0], [5.447787, 10.0])
    assert t.last_folds[0] == pytest.approx(3.64, abs=0.01)
    assert t.last_folds[1] == 0
    # The answer is PROJ's: the first triangle in its search order.
    assert (round(lat[0], 9), round(lon[0], 9)) == (61.974620512, 5.443173642)
    t.transform(61.974228, 5.447787)
    assert t.last_folds == [pytest.approx(3.64, abs=0.01)]


def test_fallback_seam_round_trips_close_or_are_marked():
    forward = kform.Transformer("ngo-geo", "euref89-geo", greenwich=True, fallback="norge")
    back = kform.Transformer("euref89-geo", "ngo-geo", greenwich=True, fallback="norge")
    # Just inside Fjellstad's area: out by its formula; its own inverse
    # refuses the EUREF89 position (it decides by an approximate position),
    # yet its formula reaches it from inside, so back by the same formula.
    # The national answer lies outside the area, 0.28 m away: both claim
    # the position, and the line is marked.
    lat, lon = 58.387940157, 7.460636992
    elat, elon, _ = forward.transform(lat, lon)
    assert forward.last_via is None
    blat, blon, _ = back.transform(elat, elon)
    assert back.last_via is None
    assert abs(blat - lat) * 111e3 < 1e-3 and abs(blon - lon) * 59e3 < 1e-3
    assert back.last_seams[0] == pytest.approx(0.275, abs=0.01)
    # Where both formulas claim a EUREF89 position, the line is marked with
    # the distance between their answers.
    elat, elon, _ = forward.transform(58.082869, 7.976723)
    back.transform(elat, elon)
    assert back.last_seams[0] == pytest.approx(0.24, abs=0.02)
    # Away from the edge nothing is marked.
    back.transform([58.2, 62.0], [7.7, 10.0])
    assert np.isnan(back.last_seams).all()
