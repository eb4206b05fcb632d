#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Run from the repository root:  python3 fuzz/make_seeds.py
The output is deterministic (no randomness, no timestamps) and committed.
The seeds are small, meaningful inputs from which the fuzzer starts:

  fuzz_extra_points  the extra-points fixtures in each column order, mode 1
                     and mode 2 (the lowest bit of the first byte), and a few
                     broken files (empty, binary, bad zone, bad axis, no
                     column order, a short line, CRLF line ends, end marker).
  fuzz_ini           good ini files naming the scratch model model.bin,
                     incomplete ones, one with lines far beyond 80
                     characters and one with CRLF line ends.
  fuzz_geoid         the query prefix the target reads (a flag byte and three
                     queries) followed by each geoid fixture model.
  fuzz_exports       call sequences that reach every export with valid and
                     invalid codes, kinds, zones, numbers and name lengths.
  fuzz_sosi          the SOSI fixtures behind two bytes that choose the target
                     and stand-in conversion, and broken files (cut off, no
                     ..TRANSPAR, an unknown system, only a box, DOSN8 keywords).
  fuzz_fields        a layout byte (0 detect, 1 plain, 2 csv, 3 tsv, 4 ssv)
                     and one record: quoted fields with delimiters, doubled
                     quotes and line ends, decimal commas, angles in each
                     written form, an unclosed quote.
  fuzz_convert       six bytes choosing the systems and options of kform
                     convert, then a file: plain and delimited text with
                     headers, CR, LF and CRLF line ends, angles, comments, a
                     BOM, bad and far positions.
  fuzz_names         system names, SOSI and EPSG codes with and without a
                     height system, and near misses.
"""
import os
import shutil
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "fuzz", "corpus")
EKSTRA = os.path.join(ROOT, "tests", "fixtures", "ekstra")
GEOID = os.path.join(ROOT, "tests", "fixtures", "geoid")
SOSI_FILES = os.path.join(ROOT, "tests", "fixtures", "sosi")


def write(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def extra_points():
    t = "fuzz_extra_points"
    for name in sorted(os.listdir(EKSTRA)):
        data = read(os.path.join(EKSTRA, name))
        base = name.rsplit(".", 1)[0]
        write(t, base + "_m%d" % (2 if data[0] & 1 else 1), data)
        # The same file in the other mode: one more character in front.
        flipped = (b"x " if data[0] & 1 else b"y ") + data
        write(t, base + "_m%d" % (2 if flipped[0] & 1 else 1), flipped)
    body = ("EKS1 6451814.663 423331.937 22480.961 -40544.596\n"
            "EKS2 6457170.466 435177.569 27946.536 -28745.141\n")
    write(t, "empty", b"")
    write(t, "binary", bytes(range(256)))
    write(t, "bad_zone", "SONE 37 AKSE 2 P,N,E\n" + body)
    write(t, "bad_axis", "SONE 32 AKSE 9 P,N,E\n" + body)
    write(t, "no_order", "SONE 32 AKSE 2\n" + body)
    write(t, "short_line", "SONE 32 AKSE 2 P,N,E\nEKS1 6451814.663 423331.937\n")
    write(t, "crlf", ("SONE 32 AKSE 2 P,N,E\n" + body).replace("\n", "\r\n"))
    write(t, "eof_marker", "SONE 32 AKSE 2 P,N,E\n" + body + "\x1a\nEKS3 1 2 3 4\n")
    write(t, "far_away", "SONE 36 AKSE 8 N,E\n1e300 -1e300 5e-324 1e308\n")


def ini():
    t = "fuzz_ini"
    write(t, "good", "[Geoide]\nFileName=model.bin\nFilePath=./\n")
    write(t, "good_path_first", "[Geoide]\nFilePath=./\nFileName=model.bin\n")
    write(t, "indented", "; geoid\n   [Geoide]\n  FileName=model.bin\n  FilePath=./\n")
    write(t, "crlf", "[Geoide]\r\nFileName=model.bin\r\nFilePath=./\r\n")
    write(t, "no_section", "FileName=model.bin\nFilePath=./\n")
    write(t, "no_path", "[Geoide]\nFileName=model.bin\n")
    write(t, "missing_model", "[Geoide]\nFileName=nothing.bin\nFilePath=./\n")
    write(t, "long_lines", "[Geoide]" + "x" * 300 + "\nFileName=" + "m" * 200 +
          "\nFilePath=" + "p/" * 100 + "\n")
    write(t, "key_at_70", " " * 69 + "[Geoide]\n" + " " * 69 + "FileName=model.bin\n"
          + " " * 69 + "FilePath=./\n")
    write(t, "empty", b"")
    write(t, "binary", bytes(range(256)) + b"\n[Geoide]\n\x00FileName=\xff\n")


def geoid():
    t = "fuzz_geoid"
    # Flag byte (bits 0-2: earlier cell search per query, 3-5: trace), then
    # three queries: inside the box, on a node, raw position 60.5 N 6 E.
    q_inside = bytes([1]) + struct.pack("<HH", 30000, 40000) + bytes(12)
    q_node = bytes([2]) + struct.pack("<HH", 1, 2) + bytes(12)
    q_raw = bytes([0]) + struct.pack("<dd", 60.5, 6.0)
    prefixes = {
        "": bytes([0]) + q_inside + q_node + q_raw,
        "_abs_trace": bytes([0x3f]) + q_node + q_inside + q_raw,
    }
    for name in sorted(os.listdir(GEOID)):
        model = read(os.path.join(GEOID, name))
        for suffix, prefix in sorted(prefixes.items()):
            write(t, name.rsplit(".", 1)[0] + suffix, prefix + model)


# ---- exports: a byte encoding matching Bytes in fuzz_util.h -----------------
SOSI = [1, 2, 3, 4, 5, 6, 7, 8, 9, 21, 22, 23, 24, 25, 26, 31, 32, 33, 34, 35, 36, 50, 53, 54,
        84, 0, -1, 10, 20, 27, 30, 37, 49, 51, 52, 55, 83, 85, 32767, -32768]
KIND = [2, 3, 4, 5, 6, 7, 8, 10, 0, 1, 9, 11, -1, 32767, -32768]
ZONE = [0, 1, 2, 3, 4, 5, 6, 7, 8, 31, 32, 33, 34, 35, 36, -1, 9, 30, 37, 60, 61, 100, 131, 136,
        10, 15, 16, 59, -2, 80, 29, -60, 200, 101, 32767, -32768]
LENGTHS = [-32768, -1, 0, 1, 127, 128, 32767]
AWKWARD = ["0", "-0", "1e300", "-1e300", "5e-324", "1e-310", "nan", "inf", "-inf", "max",
           "-max", "2^31", "-2^31-1", "2^63"]


def pick(table, v):
    return bytes([table.index(v)])


def num(v):
    if isinstance(v, str):
        return bytes([4 * AWKWARD.index(v)])
    return bytes([1]) + struct.pack("<d", v)


def coord(v):
    # Raw through number(): selector 96 and above.
    return bytes([97]) + num(v)


def name_len(which):
    # The name's own length, or one of the awkward lengths.
    if which is None:
        return bytes([0])
    return bytes([140 + LENGTHS.index(which)])


def exports():
    t = "fuzz_exports"
    op = lambda k: bytes([k])
    seqs = {
        "sosi_axis2_to_utm32": op(0) + pick(SOSI, 2) + pick(SOSI, 22) + coord(22480.961) +
        coord(-40544.596) + num(100.0),
        "sosi_utm32_to_ngo_geo": op(0) + pick(SOSI, 22) + pick(SOSI, 9) + coord(6451814.663) +
        coord(423331.937) + num(0.0),
        "sosi_nan": op(0) + pick(SOSI, 2) + pick(SOSI, 22) + coord("nan") + coord("inf") +
        num("-inf"),
        "sosi2_utm32_to_axis1": op(1) + pick(SOSI, 22) + pick(SOSI, 1) + coord(6451814.663) +
        coord(423331.937) + num(0.0),
        "sosi2_local": op(1) + pick(SOSI, 53) + pick(SOSI, 84) + coord(1000.0) +
        coord(2000.0) + num(0.0),
        "geo_ed50_zone_walk": op(2) + pick(KIND, 3) + pick(ZONE, 31) + pick(KIND, 3) +
        pick(ZONE, 0) + coord(6600000.0) + coord(900000.0) + num(0.0),
        "geo_euref_to_xyz": op(2) + pick(KIND, 6) + pick(ZONE, 0) + pick(KIND, 8) +
        pick(ZONE, 0) + coord(216000.0) + coord(36000.0) + num(10.0),
        "geo_ed50_zone_10_to_60": op(2) + pick(KIND, 3) + pick(ZONE, 10) + pick(KIND, 3) +
        pick(ZONE, 60) + coord(0.0) + coord(0.0) + num(0.0),
        "geo2_ngo_to_local": op(3) + pick(KIND, 4) + pick(ZONE, 1) + pick(KIND, 10) +
        pick(ZONE, 0) + coord(-14000.0) + coord(40000.0) + num(0.0),
        "initvntf_then_gdec": op(4) + op(19) + num(1.0559) + num(0.1047),
        "initvanta_lengths": op(5) + bytes([0]) + name_len(127) + op(5) + bytes([1]) +
        name_len(128) + op(5) + bytes([2]) + name_len(-1) + op(6),
        "initvanta_32767": op(5) + bytes([0]) + name_len(32767) + op(6),
        "build_info": op(7) + op(8) + op(9) + num(1.0159) + num(0.1355),
        "finomr2_polygon": op(10) + num(0.0) + num(0.0),
        "ekstra_mode2_then_sosi2": op(11) + bytes([1]) + name_len(None) + pick([1, 2], 2) +
        op(1) + pick(SOSI, 2) + pick(SOSI, 22) + coord(22480.961) + coord(-40544.596) +
        num(0.0) + op(12),
        "ekstra_dir": op(11) + bytes([2]) + name_len(0) + pick([1, 2], 1),
        "ekstra_32768": op(11) + bytes([1]) + name_len(-32768) + pick([1, 2], 1),
        "skriv": op(13) + bytes([0]) + name_len(None) + bytes([0]),
        "skriv_dir_missing_readonly": op(13) + bytes([1]) + name_len(None) + bytes([0]) +
        op(13) + bytes([2]) + name_len(None) + bytes([0]) + op(13) + bytes([3]) +
        name_len(None) + bytes([0]),
        "skriv_127": op(13) + bytes([0]) + name_len(127) + bytes([0]),
        "finnakse_sone": op(14) + num(0.05) + struct.pack("<i", 0) + op(15) + num(0.17) +
        struct.pack("<i", -1),
        "merskl": op(16) + bytes([0]) + pick(ZONE, 32) + num(1.05) + num(0.17),
        "k522": op(17) + num(1.05) + num(0.17),
        "grmise": op(18) + coord(216000.5) + op(18) + coord("-inf"),
        "gdec_subnormal": op(19) + num("5e-324") + num("1e-310"),
        "bxtran_forward": op(20) + num(6378137.0) + num(0.0033528106811) + num(1.05) +
        num(0.17) + num(100.0) + coord(0.0) + coord(0.0) + coord(0.0),
        "bxtran_inverse": op(20) + num(6378137.0) + num(0.0033528106811) + num("0") +
        num(0.0) + num(0.0) + coord(3120000.0) + coord(600000.0) + coord(5412000.0),
    }
    for name, data in sorted(seqs.items()):
        write(t, name, data)


def sosi():
    t = "fuzz_sosi"
    # Two bytes in front: the target (index among the systems with a SOSI
    # code), then the stand-in conversion (byte % 6) with the height step in
    # its top bit.
    def selector(target, mode, heights):
        return bytes([target, mode | (0x80 if heights else 0)])
    utm33, geo, ngo1 = 18, 22, 0
    for name in sorted(os.listdir(SOSI_FILES)):
        data = read(os.path.join(SOSI_FILES, name))
        base = name.rsplit(".", 1)[0]
        write(t, base + "_shift", selector(utm33, 1, True) + data)
        write(t, base + "_degrees", selector(geo, 3, False) + data)
        write(t, base + "_far", selector(ngo1, 2, False) + data)
        write(t, base + "_refused", selector(utm33, 4, False) + data)
        write(t, base + "_nan", selector(geo, 5, True) + data)
    head = (".HODE\n..TRANSPAR\n...KOORDSYS 22\n...ORIGO-N\xd8 0 0\n...ENHET 0.01\n"
            "..OMR\xc5DE\n...MIN-N\xd8 6650000 595000\n...MAX-N\xd8 6650100 595100\n")
    body = ".KURVE 1:\n..N\xd8\n665000000 59500000 665001000 59501000 ...KP 1\n"
    sel = selector(utm33, 1, False)
    write(t, "cut_off", sel + (head + body).encode("latin-1"))
    write(t, "no_transpar", sel + (head.replace("..TRANSPAR\n", "") + body + ".SLUTT\n").encode("latin-1"))
    write(t, "unknown_system", sel + (head.replace("22", "87") + body + ".SLUTT\n").encode("latin-1"))
    write(t, "only_a_box", selector(geo, 3, False) + (head + ".SLUTT\n").encode("latin-1"))
    write(t, "dosn8", sel + (head + body + ".SLUTT\n").encode("latin-1")
          .replace(b"\xd8", b"\x9d").replace(b"\xc5", b"\x8f"))


def fields():
    t = "fuzz_fields"
    records = {
        "plain": (0, "60 10 100 P1 note"),
        "plain_commas": (1, "58,25 7,70"),
        "csv_quoted": (2, '"P, 1",60.5,"say ""hi""",10'),
        "csv_line_end": (2, '"two\r\nlines",60,10\r\n'),
        "csv_open": (2, 'P1,"never closed,60'),
        "tsv": (3, "60,5\t10,25\tP1"),
        "ssv": (4, 'id;60,5;10,25;"a;b"'),
        "dms_marks": (0, "58\u00b015'30.5\"N 7d42'10\"E"),
        "dms_colons": (1, "-58:15:30.5 N7:42:10"),
        "dms_primes": (0, "58\u00b015\u203230.5\u2033S 7\u00b042.5'W"),
    }
    for name, (layout, text) in sorted(records.items()):
        write(t, name, bytes([layout]) + text.encode("utf-8"))


def convert():
    t = "fuzz_convert"
    files = {
        "plain": b"60 10 100 P1\n# comment\n\n59.5 10.5\n",
        "csv_header": b"\xef\xbb\xbflat,lon,h,id\r\n60,10,100,a\r\n\"58,25\",7,0,b\r\n",
        "ssv_comma": b"lat;lon\r60;10\r59,5;10,5\r",
        "tsv": b"N\tE\n6651832.7353\t555776.2668\n",
        "dms": b"60:15:00N 10:30:00E\n60d15'00\" 10d30'00\"\n",
        "bad": b"95 10\n60 400\n1e300 1e300\nx y\n60\x0010\n",
    }
    heads = [bytes([0, 1, 0, 0, 0, 0]), bytes([5, 9, 0x10, 0, 0, 0]), bytes([2, 3, 0x06, 0, 0, 0]),
             bytes([7, 0, 0x04, 0, 1, 0]), bytes([1, 4, 0x00, 0x02, 0, 0x05])]
    for i, (name, text) in enumerate(sorted(files.items())):
        write(t, name, heads[i % len(heads)] + text)


def names():
    t = "fuzz_names"
    for i, text in enumerate(["euref89-utm32", "EPSG:25832", "25832+5941", "ngo2+nn1954",
                              "EPSG:4258+5776", "euref89-utm33+NN2000", "eurf89-geo", "local54",
                              "84", "ed50-utm", "euref89-geo+", "+nn2000"]):
        write(t, "name%02d" % i, text.encode())


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    extra_points()
    ini()
    geoid()
    exports()
    sosi()
    fields()
    convert()
    names()


if __name__ == "__main__":
    main()
