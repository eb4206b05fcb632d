// vector_output.cpp - where and how kform vector writes: the output
// driver, the hidden staging folder beside OUT, the read-back of what was
// written, its publication in OUT's place (or copy into a device or pipe),
// and the check that text survives the output's encoding.
#ifdef KFORM_WITH_GDAL

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vector_gdal.h"

namespace kformcli::vec {

namespace fs = std::filesystem;

// The driver that writes OUT: --format, else the one whose extension OUT
// has, else the input's own. Empty error on success.
GDALDriver *output_driver(const std::string &format, const std::string &out, GDALDriver *input,
                          std::string &error) {
    GDALDriverManager *dm = GetGDALDriverManager();
    auto writes_vectors = [](GDALDriver *d) {
        return d->GetMetadataItem(GDAL_DCAP_VECTOR) && d->GetMetadataItem(GDAL_DCAP_CREATE);
    };
    if (!format.empty()) {
        GDALDriver *d = dm->GetDriverByName(format.c_str());
        for (int i = 0; !d && i < dm->GetDriverCount(); ++i)
            if (EQUAL(dm->GetDriver(i)->GetDescription(), format.c_str())) d = dm->GetDriver(i);
        if (!d)
            error = "--format " + format + ": no such GDAL driver (ogrinfo --formats lists them)";
        else if (!writes_vectors(d))
            error = "--format " + format + ": the driver does not write vector files";
        return error.empty() ? d : nullptr;
    }
    const std::string ext = lower(fs::path(out).extension().string());
    if (ext.size() > 1) {
        std::vector<GDALDriver *> found;
        for (int i = 0; i < dm->GetDriverCount(); ++i) {
            GDALDriver *d = dm->GetDriver(i);
            const char *exts = d->GetMetadataItem(GDAL_DMD_EXTENSIONS);
            if (!writes_vectors(d) || !exts) continue;
            const CPLStringList list(CSLTokenizeString(exts));
            for (int k = 0; k < list.size(); ++k)
                if (lower(list[k]) == ext.substr(1)) {
                    found.push_back(d);
                    break;
                }
        }
        if (found.size() == 1) return found[0];
        if (std::find(found.begin(), found.end(), input) != found.end()) return input;
        if (found.empty()) {
            error = "no GDAL driver writes " + ext + " files: name one with --format";
        } else {
            error = "several GDAL drivers write " + ext + " files (";
            for (size_t i = 0; i < found.size(); ++i)
                error += (i ? ", " : "") + std::string(found[i]->GetDescription());
            error += "): name one with --format";
        }
        return nullptr;
    }
    if (input && writes_vectors(input)) return input;
    error = "cannot tell the output format from the name " + out + ": name it with --format";
    return nullptr;
}

bool has_creation_option(GDALDriver *d, const char *name) {
    const char *list = d->GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST);
    return list && std::strstr(list, (std::string("name='") + name + "'").c_str());
}

bool Staging::make(const fs::path &folder) {
    std::string tmpl = (folder / ".kform-vector-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    dir = tmpl;
    entry = remove_on_signal(dir.string(), true);
    return true;
}
Staging::~Staging() {
    if (dir.empty()) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
    forget_on_signal(entry);
}


// Whether the finished output holds at least the features written: some drivers
// (GeoJSON) do not report a write that failed (a full disk), so the file is
// read back before it takes OUT's place.
// Each layer is found by its name, or as the only one of a file that names
// its layer itself (GeoJSON after its file).
bool read_back(const std::string &staged, const std::vector<std::pair<std::string, long>> &written,
               std::string &error) {
    CPLErrorReset();
    GDALDatasetUniquePtr ds(
        GDALDataset::Open(staged.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!ds) {
        error = "the file written cannot be read back" + gdal_error();
        return false;
    }
    for (const auto &[name, count] : written) {
        OGRLayer *layer = ds->GetLayerByName(name.c_str());
        if (!layer && written.size() == 1 && ds->GetLayerCount() == 1) layer = ds->GetLayer(0);
        if (!layer) continue;
        CPLErrorReset();
        const GIntBig found = layer->GetFeatureCount(TRUE);
        // Fewer features than written means a part is missing; a format may
        // hold more (MapInfo splits some geometries into several objects).
        if (found < count) {
            error = "layer " + name + " holds " + std::to_string(found) + " of the " +
                    std::to_string(count) + " features written" + gdal_error();
            return false;
        }
    }
    return true;
}

// The one file of a finished output copied into OUT in place (a device, a
// pipe, standard output).
bool copy_in_place(const Staging &staging, OutputFile &out, std::string &error) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(staging.dir, ec))
        files.push_back(e.path());
    if (ec || files.size() != 1 || !fs::is_regular_file(files[0], ec)) {
        error = ec ? ec.message()
                   : "the format writes several files or a folder, which cannot go into a "
                     "device or a pipe";
        return false;
    }
    std::FILE *in = std::fopen(files[0].c_str(), "rb");
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    char buf[1 << 16];
    bool ok = true;
    size_t got;
    while (ok && (got = std::fread(buf, 1, sizeof buf, in)) > 0) ok = out.write(buf, got);
    if (ok && std::ferror(in)) {
        error = std::strerror(errno);
        ok = false;
    }
    std::fclose(in);
    if (ok && !out.commit()) ok = false;
    if (!ok && error.empty()) error = out.error();
    return ok;
}

// Moves the finished output from the staging folder to OUT's folder: the
// companion files first (a Shapefile's .dbf, .shx, ...), OUT itself last,
// so that OUT appears only with its companions in place.
bool publish(const Staging &staging, const fs::path &out, std::string &error) {
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::vector<fs::path> names;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(staging.dir, ec))
        if (e.path().filename() != out.filename()) names.push_back(e.path().filename());
    if (ec) {
        error = ec.message();
        return false;
    }
    names.push_back(out.filename());
    for (const fs::path &name : names) {
        fs::rename(staging.dir / name, folder / name, ec);
        if (ec) {
            error = (folder / name).string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

// Whether every text attribute of f survives the way into the encoding
// (it comes back from it unchanged); else the first field that does not.
bool holds_text(const OGRFeature &f, const char *encoding, std::string &field) {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    bool ok = true;
    for (int i = 0; ok && i < f.GetFieldCount(); ++i) {
        const OGRFieldDefn *d = f.GetFieldDefnRef(i);
        const OGRFieldType t = d->GetType();
        if ((t != OFTString && t != OFTStringList) || !f.IsFieldSetAndNotNull(i)) continue;
        std::vector<std::string> values;
        if (t == OFTString) {
            values.emplace_back(f.GetFieldAsString(i));
        } else {
            char **list = f.GetFieldAsStringList(i);
            for (int k = 0; list && list[k]; ++k) values.emplace_back(list[k]);
        }
        for (const std::string &v : values) {
            char *there = CPLRecode(v.c_str(), CPL_ENC_UTF8, encoding);
            char *back = there ? CPLRecode(there, encoding, CPL_ENC_UTF8) : nullptr;
            ok = back && v == back;
            CPLFree(there);
            CPLFree(back);
            if (!ok) {
                field = d->GetNameRef();
                break;
            }
        }
    }
    CPLPopErrorHandler();
    return ok;
}

}  // namespace kformcli::vec

#endif
