"""kform.dask - converts coordinate columns of Dask DataFrames.

Each partition is converted where it lies, on the worker that holds it; every
worker process loads its own kform build by name the first time it needs it.
The same call runs on a laptop (a local cluster or no cluster at all) and on
a cluster of many machines, as long as each machine has the kform module and
its libraries installed.

    >>> import dask.dataframe as dd, pandas as pd, kform.dask
    >>> frame = dd.from_pandas(pd.DataFrame({"lat": [60.0, 61.0], "lon": [10.0, 9.0]}),
    ...                        npartitions=1)
    >>> out = kform.dask.transform(frame, "euref89-geo", "euref89-utm32", x="lat", y="lon",
    ...                            out=("north", "east", None))
    >>> out.compute()[["north", "east", "status"]].round(3).values.tolist()
    [[6651832.735, 555776.267, 0.0], [6762787.35, 500000.0, 0.0]]
"""

import numpy as np

import kform

__all__ = ["transform"]

# Transformers of this process, by their arguments: a worker builds each one
# once and keeps it for every later partition.
_TRANSFORMERS = {}


def _transformer(source, target, build, options):
    key = (source, target, build, options)
    t = _TRANSFORMERS.get(key)
    if t is None:
        t = kform.Transformer(source, target, build=build, **dict(options))
        _TRANSFORMERS[key] = t
    return t


def _partition(frame, source, target, build, options, columns, out, status, via):
    x, y, h = columns
    t = _transformer(source, target, build, options)
    hv = frame[h].to_numpy(dtype=np.float64) if h is not None else None
    xo, yo, ho, st = t.transform(frame[x].to_numpy(dtype=np.float64),
                                 frame[y].to_numpy(dtype=np.float64), hv, return_status=True)
    frame = frame.copy()
    for name, values in zip(out, (xo, yo, ho)):
        if name is not None:
            frame[name] = values
    frame[status] = st
    if via is not None:
        frame[via] = [v or "" for v in t.last_vias]
    return frame


def transform(frame, source, target, x="x", y="y", h=None, out=None, build="fjellstad",
              status="status", **options):
    """Converts the columns x, y (and h) of a Dask DataFrame.

    Returns a new frame with the results in the columns ``out`` (three
    names; None leaves that result out; default: x, y and h themselves) and
    the status of each row in ``status``. A row that cannot be converted has
    NaN results and its status. ``options`` are those of
    :class:`kform.Transformer` (zone, seconds, greenwich, threads, ...); with
    ``fallback`` the column ``via`` names the build that converted each row
    where the fallback did ("" where the first build did), as the module's
    ``last_vias`` does.
    """
    if out is None:
        out = (x, y, h)
    if len(out) != 3:
        raise ValueError("out names three columns (None for one that is not wanted)")
    for what, name in (("x", x), ("y", y), ("h", h)):
        if name is not None and name not in frame.columns:
            raise ValueError("%s column %r is not in the frame" % (what, name))
    # Checks the systems and options here, before any worker sees them.
    kform.Transformer(source, target, build=build, **options)
    meta = frame._meta.copy()
    for name in out:
        if name is not None:
            meta[name] = np.array([], dtype=np.float64)
    meta[status] = np.array([], dtype=np.int16)
    via = "via" if options.get("fallback") is not None else None
    if via is not None:
        meta[via] = np.array([], dtype=object)
    return frame.map_partitions(_partition, source, target, build,
                                tuple(sorted(options.items())), (x, y, h), tuple(out), status,
                                via, meta=meta)
