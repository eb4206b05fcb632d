// test_vector.cpp - kform vector on GeoPackage, Shapefile, GeoJSON and
// FlatGeobuf files made with ogr2ogr from a small GeoJSON fixture: every
// vertex must be what kform convert gives for the same position, every
// attribute must be unchanged, the target's reference must be written; a
// feature with a vertex that fails is left out or kept with its status; input
// that cannot be used leaves no output behind.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogrsf_frmts.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../common/shell.h"

namespace fs = std::filesystem;

namespace {

const std::string kCli = KFORM_CLI;
const std::string kOgr2ogr = KFORM_OGR2OGR;
const fs::path kFixture = fs::path(KFORM_TEST_DIR) / "fixtures" / "vector" / "fjellstad.geojson";

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "kform-vector-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const { return (path / name).string(); }
};

std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a shell command; returns its exit status, standard error in *err.
int run(const std::string &command, const TempDir &tmp, std::string *err = nullptr) {
    const std::string err_file = tmp / "stderr.txt";
    const int rc = kform_test::shell((command + " 2>" + quoted(err_file)).c_str());
    if (err) *err = read_file(err_file);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct Vertex {
    double a, b, c;  // in the file's order: easting or longitude first
};

// The vertices of a geometry in file order, through GDAL's C interface.
void collect(OGRGeometryH g, std::vector<Vertex> &out) {
    if (const int parts = OGR_G_GetGeometryCount(g); parts > 0) {
        for (int i = 0; i < parts; ++i) collect(OGR_G_GetGeometryRef(g, i), out);
        return;
    }
    for (int i = 0; i < OGR_G_GetPointCount(g); ++i) {
        Vertex v{};
        OGR_G_GetPoint(g, i, &v.a, &v.b, &v.c);
        out.push_back(v);
    }
}

struct Feature {
    std::map<std::string, std::string> attributes;  // name -> type:value
    std::string type;                               // geometry type, empty for none
    bool z = false;
    std::vector<Vertex> vertices;
};

struct Layer {
    std::string name;
    int epsg = 0;
    std::map<std::string, Feature> features;  // by the attribute "name"
};

int epsg_of(const OGRSpatialReference *srs) {
    if (!srs) return 0;
    OGRSpatialReference s(*srs);
    if (s.GetAuthorityCode(nullptr) == nullptr) s.AutoIdentifyEPSG();
    if (const char *code = s.GetAuthorityCode(nullptr)) return std::atoi(code);
    int n = 0;
    int *confidence = nullptr;
    OGRSpatialReferenceH *m = s.FindMatches(nullptr, &n, &confidence);
    int code = 0;
    if (n > 0 && confidence[0] >= 90)
        if (const char *c = OGRSpatialReference::FromHandle(m[0])->GetAuthorityCode(nullptr))
            code = std::atoi(c);
    OSRFreeSRSArray(m);
    CPLFree(confidence);
    return code;
}

std::vector<Layer> read_layers(const std::string &path) {
    std::vector<Layer> layers;
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds) {
        ADD_FAILURE() << "cannot open " << path;
        return layers;
    }
    for (OGRLayer *l : ds->GetLayers()) {
        Layer layer;
        layer.name = l->GetName();
        layer.epsg = epsg_of(l->GetSpatialRef());
        for (auto &f : *l) {
            Feature feature;
            for (int i = 0; i < f->GetFieldCount(); ++i) {
                OGRFieldDefn *d = f->GetFieldDefnRef(i);
                feature.attributes[d->GetNameRef()] =
                    std::string(OGRFieldDefn::GetFieldTypeName(d->GetType())) + ":" +
                    (f->IsFieldSetAndNotNull(i) ? f->GetFieldAsString(i) : "(null)");
            }
            if (const OGRGeometry *g = f->GetGeometryRef()) {
                feature.type = OGRGeometryTypeToName(wkbFlatten(g->getGeometryType()));
                feature.z = g->Is3D();
                collect(OGRGeometry::ToHandle(const_cast<OGRGeometry *>(g)), feature.vertices);
            }
            layer.features[f->GetFieldAsString("name")] = feature;
        }
        layers.push_back(layer);
    }
    return layers;
}

// What kform convert gives for the vertices. Its lines hold the north
// component first, the files the east one; --greenwich, as EPSG's NGO1948
// longitudes count from Greenwich.
std::vector<Vertex> convert(const std::string &from, const std::string &to,
                            const std::vector<Vertex> &in, const TempDir &tmp) {
    const std::string in_file = tmp / "points.txt", out_file = tmp / "converted.txt";
    {
        std::ofstream f(in_file);
        f.precision(17);
        for (const Vertex &v : in)
            f << v.b << ' ' << v.a << ' ' << v.c << '\n';
    }
    EXPECT_EQ(run(quoted(kCli) + " convert --greenwich --precision 10 " + from + " " + to + " <" +
                      quoted(in_file) + " >" + quoted(out_file),
                  tmp),
              0);
    std::vector<Vertex> out;
    std::ifstream f(out_file);
    double x, y, h;
    while (f >> x >> y >> h) out.push_back(Vertex{y, x, h});
    return out;
}

struct Case {
    const char *driver, *ext;
    std::string ogr2ogr_options;  // how the input is made from the fixture
    const char *from_arg;         // FROM as given to kform vector ("" = omitted)
    const char *from, *to;        // for kform convert
    int to_epsg;
    bool to_geographic;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.driver << " to " << c.to; }

class Formats : public ::testing::TestWithParam<Case> {};

TEST_P(Formats, EveryVertexAsKformConvertAndEveryAttributeKept) {
    const Case &c = GetParam();
    TempDir tmp;
    const std::string in = tmp / (std::string("in") + c.ext), out = tmp / (std::string("out") + c.ext);
    ASSERT_EQ(run(quoted(kOgr2ogr) + " -f " + quoted(c.driver) + " " + c.ogr2ogr_options + " " +
                      quoted(in) + " " + quoted(kFixture.string()),
                  tmp),
              0);
    std::string err;
    ASSERT_EQ(run(quoted(kCli) + " vector " + c.from_arg + " " + c.to + " " + quoted(in) + " " +
                      quoted(out),
                  tmp, &err),
              0)
        << err;

    const std::vector<Layer> source = read_layers(in), result = read_layers(out);
    ASSERT_EQ(source.size(), 1u);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].epsg, c.to_epsg);
    ASSERT_GE(source[0].features.size(), 2u);
    ASSERT_EQ(result[0].features.size(), source[0].features.size());

    // All vertices of the file through kform convert at once.
    std::vector<Vertex> all;
    for (const auto &f : source[0].features)
        all.insert(all.end(), f.second.vertices.begin(), f.second.vertices.end());
    const std::vector<Vertex> expected =
        convert(c.from, c.to, all, tmp);
    ASSERT_EQ(expected.size(), all.size());

    const double tol_ab = c.to_geographic ? 2e-10 : 1e-6;
    size_t k = 0;
    for (const auto &[name, f] : source[0].features) {
        SCOPED_TRACE(name);
        auto it = result[0].features.find(name);
        ASSERT_NE(it, result[0].features.end());
        const Feature &g = it->second;
        EXPECT_EQ(g.attributes, f.attributes);
        EXPECT_EQ(g.type, f.type);
        EXPECT_EQ(g.z, f.z);
        ASSERT_EQ(g.vertices.size(), f.vertices.size());
        for (size_t i = 0; i < g.vertices.size(); ++i, ++k) {
            EXPECT_NEAR(g.vertices[i].a, expected[k].a, tol_ab) << "vertex " << i;
            EXPECT_NEAR(g.vertices[i].b, expected[k].b, tol_ab) << "vertex " << i;
            if (f.z) {
                EXPECT_NEAR(g.vertices[i].c, expected[k].c, 1e-6) << "vertex " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vector, Formats,
    ::testing::Values(
        // The municipal job, the source read from the file's own reference.
        Case{"GPKG", ".gpkg", "", "", "euref89-utm32", "ngo2", 27392, false},
        // A Shapefile's reference is a .prj without an EPSG code.
        Case{"ESRI Shapefile", ".shp", "-where \"OGR_GEOMETRY IN ('POLYGON','MULTIPOLYGON')\"", "",
             "euref89-utm32", "ngo2", 27392, false},
        // Latitude/longitude in, latitude/longitude (from Greenwich) out.
        Case{"GeoJSON", ".geojson", "-t_srs EPSG:4258", "", "euref89-geo", "ngo-geo", 4273, true},
        // Heights on every vertex, FROM named.
        Case{"FlatGeobuf", ".fgb", "-dim XYZ", "euref89-utm32", "euref89-utm32", "euref89-geo",
             4258, true}),
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string n = info.param.ext + 1;
        return n;
    });

TEST(VectorLayers, EveryLayerOrTheOneNamed) {
    TempDir tmp;
    const std::string two = tmp / "two.gpkg";
    ASSERT_EQ(run(quoted(kOgr2ogr) + " -f GPKG " + quoted(two) + " " + quoted(kFixture.string()) +
                      " && " + quoted(kOgr2ogr) + " -update -nln second -t_srs EPSG:4258 " +
                      quoted(two) + " " + quoted(kFixture.string()),
                  tmp),
              0);
    // Each layer from its own reference, both to NGO1948 axis 2.
    const std::string all = tmp / "all.gpkg", one = tmp / "one.gpkg";
    std::string err;
    ASSERT_EQ(run(quoted(kCli) + " vector ngo2 " + quoted(two) + " " + quoted(all), tmp, &err), 0)
        << err;
    const std::vector<Layer> both = read_layers(all);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].name, "fjellstad");
    EXPECT_EQ(both[1].name, "second");
    for (const Layer &l : both) EXPECT_EQ(l.epsg, 27392) << l.name;
    // The same positions in both layers give the same result (to the
    // millimetre: PROJ made the geographic copy).
    const Feature &a = both[0].features.at("Teig 12/3"), &b = both[1].features.at("Teig 12/3");
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_NEAR(a.vertices[i].a, b.vertices[i].a, 1e-3);
        EXPECT_NEAR(a.vertices[i].b, b.vertices[i].b, 1e-3);
    }

    ASSERT_EQ(run(quoted(kCli) + " vector ngo2 " + quoted(two) + " " + quoted(one) +
                      " --layer second",
                  tmp, &err),
              0)
        << err;
    const std::vector<Layer> only = read_layers(one);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].name, "second");
}

// A layer in EUREF89 UTM 32 with a feature whose second vertex lies far
// outside the municipal area.
const char kOutside[] = R"({"type":"FeatureCollection",
"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::25832"}},
"features":[
{"type":"Feature","properties":{"name":"inside"},"geometry":{"type":"Point","coordinates":[423439.5826,6457380.6876]}},
{"type":"Feature","properties":{"name":"outside"},"geometry":{"type":"LineString","coordinates":[[423439.5826,6457380.6876],[500000,6600000],[423000,6457000]]}}]})";

TEST(VectorFailures, FeatureWithFailedVertexLeftOutOrKeptWithItsStatus) {
    TempDir tmp;
    const std::string in = tmp / "outside.geojson";
    std::ofstream(in) << kOutside;

    std::string err;
    const std::string left_out = tmp / "left_out.gpkg";
    EXPECT_EQ(run(quoted(kCli) + " vector ngo2 " + quoted(in) + " " + quoted(left_out), tmp, &err),
              1);
    // File, layer, feature id, vertex index (from 0), status and its meaning.
    EXPECT_NE(err.find("outside.geojson: layer outside: feature 1: vertex 1: status 19: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("1 of 2 features left out"), std::string::npos) << err;
    std::vector<Layer> out = read_layers(left_out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].features.size(), 1u);
    EXPECT_EQ(out[0].features.count("inside"), 1u);

    const std::string kept = tmp / "kept.gpkg";
    EXPECT_EQ(run(quoted(kCli) + " vector --keep-failed ngo2 " + quoted(in) + " " + quoted(kept),
                  tmp, &err),
              1);
    out = read_layers(kept);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].features.size(), 2u);
    const Feature &inside = out[0].features["inside"], &outside = out[0].features["outside"];
    EXPECT_EQ(inside.attributes.at("kform_stat"), "Integer:0");
    EXPECT_EQ(outside.attributes.at("kform_stat"), "Integer:19");
    // Written as it was: unconverted.
    ASSERT_EQ(outside.vertices.size(), 3u);
    EXPECT_EQ(outside.vertices[1].a, 500000);
    EXPECT_EQ(outside.vertices[1].b, 6600000);
    EXPECT_NE(inside.vertices.at(0).a, 423439.5826);
}

// Runs that cannot produce a complete output leave none, and leave an
// earlier file of that name as it was.
TEST(VectorFailures, BadInputLeavesNoOutput) {
    TempDir tmp;
    const std::string text = tmp / "notes.txt", good = tmp / "good.gpkg", two = tmp / "two.gpkg";
    std::ofstream(text) << "not a vector file\n";
    ASSERT_EQ(run(quoted(kOgr2ogr) + " -f GPKG " + quoted(good) + " " + quoted(kFixture.string()),
                  tmp),
              0);
    // Two layers, which a GeoJSON file cannot hold: the second fails.
    ASSERT_EQ(run(quoted(kOgr2ogr) + " -f GPKG " + quoted(two) + " " + quoted(kFixture.string()) +
                      " && " + quoted(kOgr2ogr) + " -update -nln second " + quoted(two) + " " +
                      quoted(kFixture.string()),
                  tmp),
              0);
    // GeoJSON without "crs" is WGS 84, which kform does not convert.
    const std::string bare = tmp / "bare.geojson";
    std::ofstream(bare) << R"({"type":"FeatureCollection","features":[)"
                           R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[1,2]}}]})";
    struct Bad {
        std::string args, out, message;
    } cases[] = {
        {"ngo2 " + quoted(text), "out.gpkg", "notes.txt: cannot be opened as a vector file"},
        {"ngo2 " + quoted(tmp / "missing.gpkg"), "out.gpkg", "missing.gpkg: no such file"},
        {"ngo2 " + quoted(good) + " --layer roads", "out.gpkg", "has no layer roads (its layers: fjellstad)"},
        {"ngo2 " + quoted(good) + " --format NoSuchDriver", "out.gpkg", "no such GDAL driver"},
        {"ngo2 " + quoted(good), "out.unknown", "no GDAL driver writes .unknown files"},
        {"ngo2 " + quoted(two), "out.geojson", "layer second: cannot be created"},
        {"ngo2 " + quoted(bare), "out.gpkg", "(WGS 84, EPSG:4326) is not one kform converts"},
    };
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.args);
        const std::string out = tmp / b.out;
        std::ofstream(out) << "earlier\n";
        std::string err;
        EXPECT_NE(run(quoted(kCli) + " vector " + b.args + " " + quoted(out), tmp, &err), 0);
        EXPECT_NE(err.find(b.message), std::string::npos) << err;
        EXPECT_EQ(read_file(out), "earlier\n");
        for (const auto &e : fs::directory_iterator(tmp.path))
            EXPECT_EQ(e.path().filename().string().rfind(".kform", 0), std::string::npos)
                << e.path();
    }
}

// OUT as a device is written in place and stays the device (a format of
// several files is refused there); on a full disk the old OUT stays and the
// cause is told, though GDAL's GeoJSON driver does not report a failed
// write; a replaced OUT keeps its mode. Device and disk are the test's own.
TEST(VectorFiles, DevicesFullDisksAndModes) {
    TempDir tmp;
    const std::string good = tmp / "good.gpkg";
    ASSERT_EQ(run(quoted(kOgr2ogr) + " -f GPKG " + quoted(good) + " " + quoted(kFixture.string()),
                  tmp),
              0);
    const std::string kform = quoted(kCli) + " vector ngo2 " + quoted(good) + " ";
    auto mode_of = [](const std::string &path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    const std::string out = tmp / "out.geojson";
    std::ofstream(out) << "old\n";
    ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
    std::string err;
    EXPECT_EQ(run(kform + quoted(out), tmp, &err), 0) << err;
    EXPECT_EQ(mode_of(out), 0604u);
    EXPECT_EQ(read_layers(out).size(), 1u);

    const std::string null = tmp / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(run(kform + quoted(null) + " --format GeoJSON", tmp, &err), 0) << err;
        struct stat st;
        EXPECT_TRUE(::lstat(null.c_str(), &st) == 0 && S_ISCHR(st.st_mode));
        EXPECT_EQ(run(kform + quoted(null) + " --format 'MapInfo File'", tmp, &err), 1);
        EXPECT_NE(err.find("cannot go into a device or a pipe"), std::string::npos) << err;
        EXPECT_TRUE(::lstat(null.c_str(), &st) == 0 && S_ISCHR(st.st_mode));
    }

    const std::string disk = tmp / "disk";
    fs::create_directories(disk);
    if (::mount("kform-test", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string full = disk + "/o.geojson";
    std::ofstream(full) << "old\n";
    const int rc = run(kform + quoted(full), tmp, &err);
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(disk)) left.push_back(e.path().filename());
    ::umount2(disk.c_str(), MNT_DETACH);
    EXPECT_EQ(rc, 1) << err;
    EXPECT_NE(err.find("o.geojson: cannot be written"), std::string::npos) << err;
    EXPECT_EQ(left, std::vector<std::string>{"o.geojson"});
}

}  // namespace

// In the national build, a feature with a vertex where the triangulation
// folds carries the spread of the candidate answers with --marks, and a
// warning says how many such features there are.
const char kFold[] = R"({"type":"FeatureCollection",
"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::4273"}},
"features":[
{"type":"Feature","properties":{"name":"fold"},"geometry":{"type":"LineString","coordinates":[[5.447787,61.974228],[5.45,61.98]]}},
{"type":"Feature","properties":{"name":"plain"},"geometry":{"type":"Point","coordinates":[10,60]}}]})";

TEST(VectorMarks, FoldsOfTheNationalBuild) {
    TempDir tmp;
    const std::string in = tmp / "fold.geojson", out = tmp / "out.gpkg";
    std::ofstream(in) << kFold;
    std::string err;
    ASSERT_EQ(run(quoted(kCli) + " --build norge --marks vector EPSG:4258 " + quoted(in) + " " +
                      quoted(out),
                  tmp, &err),
              0)
        << err;
    EXPECT_NE(err.find("1 features have vertices in folds"), std::string::npos) << err;
    const std::vector<Layer> layers = read_layers(out);
    ASSERT_EQ(layers.size(), 1u);
    const std::string fold = layers[0].features.at("fold").attributes.at("kform_fold");
    EXPECT_EQ(fold.substr(0, 9), "Real:3.64") << fold;
    EXPECT_EQ(layers[0].features.at("plain").attributes.at("kform_fold"), "Real:(null)");
}

// Sámi names in a UTF-8 Shapefile, in EUREF89 UTM 32 inside the area.
const char kSami[] = R"({"type":"FeatureCollection",
"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::25832"}},
"features":[
{"type":"Feature","properties":{"name":"plain","stad":"Fjellstad"},"geometry":{"type":"Point","coordinates":[423439.5826,6457380.6876]}},
{"type":"Feature","properties":{"name":"sami","stad":"Čáhcesuolu Ŋ šž đ ŧ"},"geometry":{"type":"Point","coordinates":[423440.5,6457381.5]}}]})";

TEST(VectorText, WrittenAsTheSourceHoldsItOrRefused) {
    TempDir tmp;
    const std::string json = tmp / "sami.geojson", in = tmp / "sami.shp";
    std::ofstream(json) << kSami;
    ASSERT_EQ(run(quoted(kOgr2ogr) + " -lco ENCODING=UTF-8 " + quoted(in) + " " + quoted(json), tmp),
              0);
    std::string err;
    // Shapefile to Shapefile: UTF-8 with its .cpg, every character kept.
    const std::string out = tmp / "out.shp";
    ASSERT_EQ(run(quoted(kCli) + " vector ngo2 " + quoted(in) + " " + quoted(out), tmp, &err), 0)
        << err;
    std::vector<Layer> layers = read_layers(out);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].features["sami"].attributes.at("stad"), "String:Čáhcesuolu Ŋ šž đ ŧ");
    EXPECT_EQ(read_file(tmp / "out.cpg").substr(0, 5), "UTF-8");
    EXPECT_EQ(err.find('?'), std::string::npos) << err;

    // An encoding that cannot hold them: refused, naming where, nothing written.
    const std::string latin = tmp / "latin.shp";
    EXPECT_EQ(run(quoted(kCli) + " vector ngo2 " + quoted(in) + " " + quoted(latin) +
                      " --lco ENCODING=ISO-8859-1",
                  tmp, &err),
              1);
    EXPECT_NE(err.find("sami.shp: layer sami: feature 1: field stad: holds a character that "
                       "ISO-8859-1 cannot hold"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(latin));
    EXPECT_FALSE(fs::exists(tmp / "latin.dbf"));
    // Creation options reach GDAL as ogr2ogr passes them.
    const std::string gpkg = tmp / "out.gpkg";
    ASSERT_EQ(run(quoted(kCli) + " vector ngo2 " + quoted(in) + " " + quoted(gpkg) +
                      " --lco FID=ident --dsco ADD_GPKG_OGR_CONTENTS=NO",
                  tmp, &err),
              0)
        << err;
    {
        GDALDatasetUniquePtr ds(GDALDataset::Open(gpkg.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
        ASSERT_TRUE(ds);
        EXPECT_STREQ(ds->GetLayer(0)->GetFIDColumn(), "ident");
        OGRLayer *q = ds->ExecuteSQL(
            "SELECT count(*) FROM sqlite_master WHERE name = 'gpkg_ogr_contents'", nullptr, nullptr);
        ASSERT_TRUE(q);
        OGRFeatureUniquePtr row(q->GetNextFeature());
        EXPECT_EQ(row->GetFieldAsInteger(0), 0);
        ds->ReleaseResultSet(q);
    }
    for (const char *bad : {"--lco FID", "--dsco =x", "--lco"}) {
        EXPECT_EQ(run(quoted(kCli) + " vector ngo2 " + quoted(in) + " " + quoted(tmp / "bad.gpkg") +
                          " " + bad,
                      tmp, &err),
                  2)
            << bad;
        EXPECT_FALSE(fs::exists(tmp / "bad.gpkg")) << bad;
    }
}

// Vertices outside the municipal area go to the fallback build; --marks
// tells, feature by feature, the status and the build that converted it.
TEST(VectorFallback, OutsideTheAreaThroughTheFallbackAndMarked) {
    TempDir tmp;
    const std::string in = tmp / "outside.geojson", out = tmp / "out.gpkg";
    std::ofstream(in) << kOutside;
    std::string err;
    ASSERT_EQ(run(quoted(kCli) + " vector --fallback norge --marks ngo2 " + quoted(in) + " " +
                      quoted(out),
                  tmp, &err),
              0)
        << err;
    std::vector<Layer> layers = read_layers(out);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].features.size(), 2u);
    const Feature &inside = layers[0].features["inside"], &outside = layers[0].features["outside"];
    EXPECT_EQ(inside.attributes.at("kform_stat"), "Integer:0");
    EXPECT_EQ(inside.attributes.at("kform_via"), "String:(null)");
    EXPECT_EQ(outside.attributes.at("kform_stat"), "Integer:0");
    EXPECT_EQ(outside.attributes.at("kform_via"), "String:norge");
    // The far vertex as the national build gives it, the others as the
    // municipal one.
    const std::string pt = tmp / "pt.txt", res = tmp / "res.txt";
    std::ofstream(pt) << "6600000 500000\n";
    ASSERT_EQ(run(quoted(kCli) + " convert --build norge --precision 10 euref89-utm32 ngo2 <" +
                      quoted(pt) + " >" + quoted(res),
                  tmp),
              0);
    double x = 0, y = 0;
    std::ifstream(res) >> x >> y;
    ASSERT_EQ(outside.vertices.size(), 3u);
    EXPECT_NEAR(outside.vertices[1].a, y, 1e-6);
    EXPECT_NEAR(outside.vertices[1].b, x, 1e-6);
    EXPECT_EQ(outside.vertices[0].a, inside.vertices.at(0).a);
    EXPECT_EQ(outside.vertices[0].b, inside.vertices.at(0).b);

    // Without --marks no field is added.
    const std::string plain = tmp / "plain.gpkg";
    ASSERT_EQ(run(quoted(kCli) + " vector --fallback norge ngo2 " + quoted(in) + " " +
                      quoted(plain),
                  tmp, &err),
              0)
        << err;
    layers = read_layers(plain);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].features["outside"].attributes.count("kform_via"), 0u);
    EXPECT_EQ(layers[0].features["outside"].attributes.count("kform_stat"), 0u);
}

// The reference system of the first layer of a file, as GDAL reads it.
OGRSpatialReference layer_srs(const std::string &path) {
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    OGRSpatialReference srs;
    if (ds && ds->GetLayerCount() > 0 && ds->GetLayer(0)->GetSpatialRef())
        srs = *ds->GetLayer(0)->GetSpatialRef();
    return srs;
}

// Heights: the Z of 3D geometries go through the height systems named (by
// name, by EPSG code, as a compound code, or read from the layer's compound
// reference) as kform convert takes them, and the output's reference is
// compound with the target's height system.
TEST(VectorHeights, ZThroughTheHeightSystemsAsConvertGives) {
    TempDir tmp;
    const std::string in = tmp / "in.gpkg", marked = tmp / "marked.gpkg";
    ASSERT_EQ(run(quoted(kOgr2ogr) + " -dim XYZ -f GPKG " + quoted(in) + " " +
                      quoted(kFixture.string()) + " && " + quoted(kOgr2ogr) +
                      " -dim XYZ -a_srs EPSG:25832+5941 -f GPKG " + quoted(marked) + " " +
                      quoted(kFixture.string()),
                  tmp),
              0);
    const std::vector<Layer> source = read_layers(in);
    ASSERT_EQ(source.size(), 1u);
    std::map<std::string, std::vector<Vertex>> wanted;
    for (const auto &[name, f] : source[0].features)
        if (!f.type.empty())
            wanted[name] = convert("euref89-utm32+nn2000", "ngo2+nn1954", f.vertices, tmp);
    ASSERT_GE(wanted.size(), 3u);
    const char *jobs[][2] = {
        {"euref89-utm32+nn2000 ngo2+nn1954", "in.gpkg"},
        {"EPSG:25832+5941 EPSG:27392+5776", "in.gpkg"},
        {"EPSG:5972 EPSG:27392+5776", "in.gpkg"},
        {"ngo2+nn1954", "marked.gpkg"},  // the heights' system from the layer
    };
    int n = 0;
    for (const auto &job : jobs) {
        const std::string out = tmp / ("out" + std::to_string(n++) + ".gpkg");
        std::string err;
        ASSERT_EQ(run(quoted(kCli) + " vector " + job[0] + " " + quoted(tmp / job[1]) + " " +
                          quoted(out),
                      tmp, &err),
                  0)
            << job[0] << ": " << err;
        const std::vector<Layer> layers = read_layers(out);
        ASSERT_EQ(layers.size(), 1u);
        const OGRSpatialReference srs = layer_srs(out);
        EXPECT_TRUE(srs.IsCompound()) << job[0];
        EXPECT_STREQ(srs.GetAuthorityCode("VERT_CS"), "5776") << job[0];
        for (const auto &[name, want] : wanted) {
            const Feature &f = source[0].features.at(name), &got = layers[0].features.at(name);
            EXPECT_TRUE(got.z) << name;
            ASSERT_EQ(got.vertices.size(), want.size()) << name;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_NEAR(got.vertices[i].a, want[i].a, 1e-6) << job[0] << " " << name;
                EXPECT_NEAR(got.vertices[i].b, want[i].b, 1e-6) << job[0] << " " << name;
                EXPECT_NEAR(got.vertices[i].c, want[i].c, 1e-6) << job[0] << " " << name;
                EXPECT_GT(std::fabs(got.vertices[i].c - f.vertices[i].c), 0.01) << name;
            }
        }
    }
}

// The national build with both height models gives what cs2cs gives with
// the national grids for the compound codes (PROJ's data in the test's own
// folder, beside PROJ's own).
TEST(VectorHeights, AgreesWithCs2cs) {
    TempDir tmp;
    if (run("command -v cs2cs >" + quoted(tmp / "which.txt"), tmp) != 0)
        GTEST_SKIP() << "cs2cs is not installed";
    const fs::path data = KFORM_SHARED_DATA;
    for (const char *grid : {"no_kv_ETRS89NO_NGO48_TIN.json", "no_kv_HREF2018B_NN2000_EUREF89.tif",
                             "no_kv_href2008a.tif"}) {
        if (!fs::exists(data / grid)) GTEST_SKIP() << data / grid << " is not there";
        fs::create_symlink(data / grid, tmp.path / grid);
    }
    const std::vector<Vertex> vertices = {{423439.5826, 6457380.6876, 12.5},
                                          {500000, 6600000, 300},
                                          {600000, 6700000, 1000.25},
                                          {270000, 6720000, 433.0},
                                          {560000, 7000000, -5.5}};
    std::string coordinates, cs2cs_in;
    for (const Vertex &v : vertices) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s[%.4f,%.4f,%.4f]", coordinates.empty() ? "" : ",", v.a,
                      v.b, v.c);
        coordinates += buf;
        std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f\n", v.a, v.b, v.c);
        cs2cs_in += buf;
    }
    const std::string in = tmp / "in.geojson", out = tmp / "out.geojson";
    std::ofstream(in) << R"({"type":"FeatureCollection",
"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::25832"}},
"features":[{"type":"Feature","properties":{"name":"line"},"geometry":{"type":"LineString",)"
                      << "\"coordinates\":[" << coordinates << "]}}]}";
    std::ofstream(tmp / "cs2cs_in.txt") << cs2cs_in;
    const std::string proj_data = "PROJ_DATA=" + quoted(tmp.path.string() + ":/usr/share/proj") +
                                  " PROJ_NETWORK=OFF ";
    ASSERT_EQ(run(proj_data + "cs2cs -f %.6f EPSG:25832+5941 EPSG:27392+5776 <" +
                      quoted(tmp / "cs2cs_in.txt") + " >" + quoted(tmp / "cs2cs_out.txt"),
                  tmp),
              0);
    std::string err;
    ASSERT_EQ(run(quoted(kCli) + " --build norge vector EPSG:25832+5941 EPSG:27392+5776 " +
                      quoted(in) + " " + quoted(out),
                  tmp, &err),
              0)
        << err;
    const std::vector<Layer> layers = read_layers(out);
    ASSERT_EQ(layers.size(), 1u);
    const std::vector<Vertex> &got = layers[0].features.at("line").vertices;
    std::ifstream proj(tmp / "cs2cs_out.txt");
    ASSERT_EQ(got.size(), vertices.size());
    for (const Vertex &v : got) {
        double north = 0, east = 0, h = 0;  // EPSG:27392 is northing first
        ASSERT_TRUE(proj >> north >> east >> h);
        EXPECT_NEAR(v.a, east, 1e-3);
        EXPECT_NEAR(v.b, north, 1e-3);
        EXPECT_NEAR(v.c, h, 1e-3);
    }
}

// Geometries without Z have no heights to convert: a 2D layer is refused
// before anything is written, a 2D feature of a mixed layer fails. A vertex
// where a height model has no value fails its feature (status 71), never
// passed on with its Z unchanged.
TEST(VectorHeights, NoZOrNoModelValueFails) {
    TempDir tmp;
    const std::string points = tmp / "points.gpkg", out = tmp / "out.gpkg";
    ASSERT_EQ(run(quoted(kOgr2ogr) + " -dim XY -nlt POINT -where \"OGR_GEOMETRY='POINT'\" -f GPKG " +
                      quoted(points) + " " + quoted(kFixture.string()),
                  tmp),
              0);
    std::string err;
    EXPECT_EQ(run(quoted(kCli) + " vector euref89-utm32+nn2000 ngo2+nn1954 " + quoted(points) +
                      " " + quoted(out),
                  tmp, &err),
              1);
    EXPECT_NE(err.find("have no Z"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
    const std::string mixed = tmp / "mixed.geojson";
    std::ofstream(mixed) << kOutside;
    EXPECT_EQ(run(quoted(kCli) + " vector euref89-utm32+nn2000 ngo2+nn1954 " + quoted(mixed) +
                      " " + quoted(out),
                  tmp, &err),
              1);
    EXPECT_NE(err.find("no Z: the geometry has no heights"), std::string::npos) << err;

    // 60 N 10 E has model values, 60 N 3 E (the North Sea) none in href2008a.
    const std::string geo = tmp / "geo.geojson";
    std::ofstream(geo) << R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"land"},"geometry":{"type":"Point","coordinates":[10,60,100]}},
{"type":"Feature","properties":{"name":"sea"},"geometry":{"type":"LineString","coordinates":[[10,60,100],[3,60,100]]}}]})";
    const std::string kept = tmp / "kept.gpkg";
    EXPECT_EQ(run(quoted(kCli) + " vector --keep-failed euref89-geo+nn1954 euref89-geo+nn2000 " +
                      quoted(geo) + " " + quoted(kept),
                  tmp, &err),
              1);
    EXPECT_NE(err.find("feature 1: vertex 1: status 71"), std::string::npos) << err;
    std::vector<Layer> layers = read_layers(kept);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].features["land"].attributes.at("kform_stat"), "Integer:0");
    EXPECT_NEAR(layers[0].features["land"].vertices.at(0).c, 100.148, 1e-3);
    EXPECT_EQ(layers[0].features["sea"].attributes.at("kform_stat"), "Integer:71");
}

// Progress in features on a terminal (script(1)'s pseudo-terminal), none
// with --quiet.
TEST(VectorProgress, OnATerminalOnly) {
    TempDir tmp;
    if (run("command -v script >" + quoted(tmp / "which.txt"), tmp) != 0)
        GTEST_SKIP() << "no script(1)";
    const std::string log = tmp / "log.txt";
    for (const char *quiet : {"", "--quiet "}) {
        run("KFORM_PROGRESS_AFTER=0 script -qec " +
                quoted(quoted(kCli) + " vector " + quiet + "ngo2 " + quoted(kFixture.string()) +
                       " " + quoted(tmp / "out.gpkg")) +
                " " + quoted(log),
            tmp);
        const std::string shown = read_file(log);
        EXPECT_EQ(shown.find(" features, ") != std::string::npos, *quiet == '\0') << shown;
    }
}

// A latitude beyond 90 degrees fails its feature even where the library
// has nothing to check it by (within EUREF89 geographic).
TEST(VectorFailures, PositionsOffTheEarth) {
    TempDir tmp;
    const std::string in = tmp / "pole.geojson", out = tmp / "out.gpkg";
    std::ofstream(in) << R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"ok"},"geometry":{"type":"Point","coordinates":[10,60,0]}},
{"type":"Feature","properties":{"name":"off"},"geometry":{"type":"Point","coordinates":[10,95,0]}}]})";
    std::string err;
    EXPECT_EQ(run(quoted(kCli) + " vector euref89-geo euref89-geo " + quoted(in) + " " + quoted(out),
                  tmp, &err),
              1);
    EXPECT_NE(err.find("feature 1: vertex 0: the latitude 95.000000 lies beyond 90 degrees"),
              std::string::npos)
        << err;
    const std::vector<Layer> layers = read_layers(out);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].features.count("off"), 0u);
    EXPECT_EQ(layers[0].features.count("ok"), 1u);
}
