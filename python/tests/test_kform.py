"""Tests of the Python module against the built libraries (KFORM_LIBRARY_DIR)."""
import math
import os
import tempfile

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


def test_status_table_covers_the_library_statuses():
    for status in (0, 1, 5, 19, 34, 35, 53, 54, 61, 63, 65, 66, 67, 69, 70, 71, 73, 90, 270, 273):
        assert kform.status_message(status) != "unknown status"


def test_unknown_system_is_refused_before_any_call():
    with pytest.raises(ValueError):
        kform.Transformer("ngo9", "euref89-geo")
    with pytest.raises(ValueError):
        kform.Transformer("euref89-utm", "euref89-geo")  # automatic zone only as a target


def test_utm_round_trip_single_and_sequence():
    fwd = kform.Transformer("euref89-geo", "euref89-utm32")
    back = kform.Transformer("euref89-utm32", "euref89-geo")
    n, e, h = fwd.transform(60.0, 10.0, 100.0)
    assert 6.6e6 < n < 6.7e6 and 5.5e5 < e < 5.6e5 and h == 100.0
    lat, lon, _ = back.transform(n, e)
    assert abs(lat - 60.0) < 1e-9 and abs(lon - 10.0) < 1e-9
    ns, es, hs = fwd.transform([60.0, 61.0], [10.0, 9.0])
    assert len(ns) == 2 and ns[1] > ns[0] and hs == [0.0, 0.0]


def test_automatic_zone_is_reported():
    t = kform.Transformer("euref89-geo", "euref89-utm")
    t.transform(60.0, 16.0)
    assert t.last_zone == 33


def test_failure_raises_with_status():
    t = kform.Transformer("euref89-geo", "ed50-geo")
    with pytest.raises(kform.KformError) as err:
        t.transform(69.0, 25.0)  # far outside the municipal area
    assert err.value.status in (19, 90)
    assert err.value.message == kform.status_message(err.value.status)


def test_municipal_formula_reports_its_points():
    t = kform.Transformer("ngo-geo", "euref89-geo", greenwich=True, points=True)
    lat, lon, _ = t.transform(58.25, 7.70)
    assert abs(lat - 58.25) < 0.01 and abs(lon - 7.70) < 0.01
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
    assert 0 < conv < 1 and math.isfinite(ppm)
    sheet = kform.map_sheet(60.0, 10.0)
    assert sheet is not None and sheet[1] in (1, 2, 3, 4)


def test_common_points_file_and_long_names():
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "points.txt")
        kform.write_common_points(path)
        with open(path, encoding="latin-1") as f:
            lines = f.read().splitlines()
        assert "EU89-UTM(Sone-32),P,N,E" in lines
    with pytest.raises(ValueError):
        kform.write_common_points("x" * 200)
