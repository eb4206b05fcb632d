"""kform.dask on a local cluster of two worker processes: the same results as
one process converting everything itself."""
import os

import numpy as np
import pytest

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
pd = pytest.importorskip("pandas")

import kform
import kform.dask

# Debian's tornado warns about its own event loop use inside distributed.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")


def test_cluster_of_two_processes_agrees_with_one_process():
    rng = np.random.default_rng(3)
    n = 20000
    lat = rng.uniform(58.10, 58.37, n)
    lon = rng.uniform(7.48, 7.98, n)
    lat[17] = np.nan  # one bad row among them
    frame = pd.DataFrame({"id": np.arange(n), "lat": lat, "lon": lon,
                          "h": rng.uniform(0, 500, n)})
    want = kform.Transformer("ngo-geo", "euref89-utm32", greenwich=True).transform(
        lat, lon, frame["h"].to_numpy(), return_status=True)

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        out = kform.dask.transform(dd.from_pandas(frame, npartitions=6), "ngo-geo",
                                   "euref89-utm32", x="lat", y="lon", h="h",
                                   out=("north", "east", None), greenwich=True).compute()
    out = out.sort_values("id")
    assert out["id"].tolist() == list(range(n))
    assert np.array_equal(out["north"].to_numpy(), want[0], equal_nan=True)
    assert np.array_equal(out["east"].to_numpy(), want[1], equal_nan=True)
    assert np.array_equal(out["status"].to_numpy(), want[3])
    assert out["status"].iloc[17] != 0 and np.isnan(out["north"].iloc[17])
    assert np.array_equal(out["lat"].to_numpy(), lat, equal_nan=True)  # inputs kept


def test_unknown_column_or_system_fails_before_the_workers():
    frame = dd.from_pandas(pd.DataFrame({"lat": [60.0], "lon": [10.0]}), npartitions=1)
    with pytest.raises(ValueError, match="column"):
        kform.dask.transform(frame, "euref89-geo", "euref89-utm32", x="north", y="lon")
    with pytest.raises(ValueError, match="unknown coordinate system"):
        kform.dask.transform(frame, "euref89-geo", "utm99", x="lat", y="lon")


def test_docstring_example_runs():
    import doctest
    failures, tried = doctest.testmod(kform.dask)
    assert tried and not failures


def test_fallback_names_the_build_per_row_and_epsg_codes_keep_their_order():
    frame = dd.from_pandas(pd.DataFrame({"lat": [58.25, 59.91], "lon": [7.70, 10.75]}),
                           npartitions=1)
    out = kform.dask.transform(frame, "ngo-geo", "euref89-geo", x="lat", y="lon",
                               greenwich=True, fallback="norge").compute()
    assert out["via"].tolist() == ["", "norge"]
    epsg = kform.dask.transform(frame, "EPSG:4258", "EPSG:25832", x="lat", y="lon",
                                out=("e", "n", None)).compute()
    e, n, _ = kform.Transformer("EPSG:4258", "EPSG:25832").transform([58.25, 59.91], [7.70, 10.75])
    assert epsg["e"].tolist() == e.tolist() and epsg["n"].tolist() == n.tolist()
    assert 400000 < epsg["e"][0] < 600000  # an easting


def test_the_module_and_the_command_give_one_version():
    import subprocess
    cli = os.path.join(os.environ["KFORM_LIBRARY_DIR"], "kform")
    if not os.path.exists(cli):
        pytest.skip("the command is not beside the libraries")
    first = subprocess.run([cli, "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    assert first == "kform " + kform.__version__
