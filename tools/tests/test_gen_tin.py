"""tools/gen_tin.py: the committed tables match the published file, and a
faulty file stops the generator with a message naming the row, writing
nothing."""
import json
import os
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GEN = os.path.join(ROOT, "tools", "gen_tin.py")


def run(*args):
    return subprocess.run([sys.executable, GEN] + list(args), capture_output=True, text=True)


def test_committed_tables_match_the_published_file():
    r = run("--check")
    assert r.returncode == 0, r.stderr
    assert "26097 vertices, 52151 triangles" in r.stdout


def good():
    return {
        "file_type": "triangulation_file",
        "vertices_columns": ["source_x", "source_y", "target_x", "target_y"],
        "triangles_columns": ["idx_vertex1", "idx_vertex2", "idx_vertex3"],
        "vertices": [[10.0, 60.0, 10.01, 60.001], [11.0, 60.0, 11.01, 60.001],
                     [10.0, 61.0, 10.01, 61.001], [11.0, 61.0, 11.01, 61.001]],
        "triangles": [[0, 1, 2], [1, 3, 2]],
    }


def spoil(path, value):
    def apply(doc):
        target = doc
        for key in path[:-1]:
            target = target[key]
        target[path[-1]] = value
        return doc
    return apply


@pytest.mark.parametrize("change, message", [
    (spoil(["triangles", 1, 2], 4), "triangle row 1 (0-based): vertex number 4 outside 0..3"),
    (spoil(["triangles", 1, 0], -1), "triangle row 1 (0-based): vertex number -1"),
    (spoil(["triangles", 0], [0, 2, 2]), "triangle row 0 (0-based): degenerate triangle"),
    (spoil(["triangles", 0], [0, 1]), "triangle row 0 (0-based): expected 3 vertex numbers"),
    (spoil(["triangles", 1, 1], 1.5), "triangle row 1 (0-based): vertex number 1.5 is not an integer"),
    (spoil(["vertices", 2, 3], "NaN"), "vertex row 2 (0-based): column target_y is not a finite number"),
    (spoil(["vertices", 3, 0], 1e400), "vertex row 3 (0-based): column source_x is not a finite number"),
    (spoil(["vertices", 1, 1], 95.0), "vertex row 1 (0-based): latitude 95.0 outside -90..90"),
    (spoil(["vertices", 1], [1.0, 2.0, 3.0]), "vertex row 1 (0-based): expected 4 numbers"),
    (spoil(["vertices_columns"], ["source_y", "source_x", "target_x", "target_y"]), '"vertices_columns"'),
    (spoil(["triangles_columns"], ["a", "b", "c"]), '"triangles_columns"'),
    (spoil(["file_type"], "deformation_model"), '"file_type"'),
])
def test_a_faulty_file_stops_the_generator(tmp_path, change, message):
    src = tmp_path / "tin.json"
    # json.dumps writes 1e400 as Infinity and "NaN" stays a string; both are faults.
    src.write_text(json.dumps(change(good())))
    before = {p: os.path.getmtime(p) for p in
              (os.path.join(ROOT, "komm", "norge", n) for n in ("tables.h", "tables.cpp"))}
    r = run(str(src))
    assert r.returncode == 1
    assert message in r.stderr
    assert str(src) in r.stderr
    after = {p: os.path.getmtime(p) for p in before}
    assert before == after


def test_unreadable_json(tmp_path):
    src = tmp_path / "tin.json"
    src.write_text('{"vertices": [[1, 2')
    r = run(str(src))
    assert r.returncode == 1
    assert "not readable JSON" in r.stderr
