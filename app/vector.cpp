// vector.cpp - kform vector: converts every vertex of every geometry of a
// vector file that GDAL reads (GeoPackage, Shapefile, GeoJSON, FlatGeobuf,
// ...) and writes the features with all their attributes to a new file with
// the target's EPSG reference. The source system is named or read from each
// layer's own reference. A feature with a vertex that cannot be converted is
// left out and reported (or, with --keep-failed, written unconverted with a
// status attribute). The output is written into a hidden folder beside OUT
// and moved into place only when it is complete.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"

#ifndef KFORM_WITH_GDAL

namespace kformcli {

int run_vector(const Library &, const Library *, const Options &,
               const std::vector<std::string> &) {
    std::fprintf(stderr,
                 "kform: vector is not built into this kform: GDAL was not found when it was "
                 "compiled\n");
    return 2;
}

}  // namespace kformcli

#else

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>

#include <sys/stat.h>

#include "progress.h"
#include "vector_gdal.h"

namespace kformcli {
namespace {

namespace fs = std::filesystem;
using namespace vec;
using kform::api::HeightSystem;
using kform::api::Outcome;

// The attribute that --keep-failed adds: the status of each feature (0 when
// converted, the library's status otherwise; null for a vertex that never
// reached the library). Ten letters, so that a Shapefile keeps it whole.
const char kStatusField[] = "kform_stat";
// With --marks: the largest fold spread (metres) of a feature's vertices
// where the national triangulation folds; null elsewhere.
const char kFoldField[] = "kform_fold";
// With --marks and --fallback: the fallback build that converted a feature
// (one of its vertices or more); null where the build itself did.
const char kViaField[] = "kform_via";
// Features listed one by one per layer before only the counts follow.
constexpr long kListedFailures = 10;
// Features written per transaction where the output format has them.
constexpr long kFeaturesPerTransaction = 20000;

const char kVectorUsage[] =
    "usage: kform vector [FROM[+HEIGHTS]] TO[+HEIGHTS] IN OUT [--layer NAME] [--format DRIVER]\n"
    "                    [--keep-failed] [--lco NAME=VALUE]... [--dsco NAME=VALUE]...";

std::string layer_where(const std::string &file, OGRLayer *layer) {
    return file + ": layer " + layer->GetName();
}

// One source layer and the system its coordinates are in.
struct Source {
    OGRLayer *layer = nullptr;
    System from;
    HeightSystem from_hs = HeightSystem::none;
    bool x_first = false;
};

// What one run converts and what it met.
struct Run {
    std::string in, out;
    bool keep_failed = false;
    bool marks = false;  // --marks: the kform_fold and kform_stat fields
    std::string fallback;  // --fallback: the build's name, for kform_via
    bool heights = false;  // the layer's Z values go through the height systems named
    Progress *progress = nullptr;  // features read, on a terminal
    long done = 0;                 // features read in all layers so far
    CPLStringList lco;   // --lco: layer creation options, as ogr2ogr passes them
    CPLStringList dsco;  // --dsco: dataset creation options
    long failed_features = 0;
    // The layers written (their names as created) and their features.
    std::vector<std::pair<std::string, long>> written;
};

// Copies one layer, converting its geometries. Returns false when the
// output could not be written (the run then ends without output).
bool copy_layer(Run &run, const Source &src, const kform::api::Converter &conv,
                OGRSpatialReference *target_srs, GDALDataset &dst_ds, GDALDriver &driver) {
    OGRLayer *in = src.layer;
    OGRFeatureDefn *in_defn = in->GetLayerDefn();
    const std::string where = layer_where(run.in, in);
    const std::string out_where = run.out + ": layer " + in->GetName();
    const bool geocentric_to = conv.to().geocentric;

    const bool with_status = run.keep_failed || run.marks;
    const bool with_via = run.marks && !run.fallback.empty();
    for (const char *name : {kStatusField, kFoldField, kViaField}) {
        const bool added = name == kStatusField ? with_status
                           : name == kFoldField ? run.marks
                                                : with_via;
        if (added && in_defn->GetFieldIndex(name) >= 0) {
            std::fprintf(stderr, "kform: %s: has a field %s already, which kform would add\n",
                         where.c_str(), name);
            return false;
        }
    }

    // The layer, its geometry fields and its attribute fields, as in the
    // source; the FID column kept where the format has one.
    CPLStringList options;
    const bool keep_fid = has_creation_option(&driver, "FID") && *in->GetFIDColumn();
    if (keep_fid) options.SetNameValue("FID", in->GetFIDColumn());
    if (in_defn->GetGeomFieldCount() > 0 && has_creation_option(&driver, "GEOMETRY_NAME") &&
        *in->GetGeometryColumn())
        options.SetNameValue("GEOMETRY_NAME", in->GetGeometryColumn());
    // GDAL hands text over as UTF-8; a Shapefile is written so (with its
    // .cpg) unless --lco names another encoding.
    if (EQUAL(driver.GetDescription(), "ESRI Shapefile")) options.SetNameValue("ENCODING", "UTF-8");
    for (int i = 0; i < run.lco.size(); ++i) {
        char *name = nullptr;
        const char *value = CPLParseNameValue(run.lco[i], &name);
        options.SetNameValue(name, value);
        CPLFree(name);
    }
    // The encoding the target's text is written in, when the driver recodes.
    const char *encoding = has_creation_option(&driver, "ENCODING")
                               ? options.FetchNameValue("ENCODING")
                               : nullptr;
    const bool recoded = encoding && *encoding && !EQUAL(encoding, "UTF-8") &&
                         !EQUAL(encoding, "UTF8");
    auto out_type = [&](int i) {
        OGRwkbGeometryType t = in_defn->GetGeomFieldDefn(i)->GetType();
        return geocentric_to ? wkbSetZ(t) : t;
    };
    const int geom_fields = in_defn->GetGeomFieldCount();
    CPLErrorReset();
    OGRLayer *out = dst_ds.CreateLayer(in->GetName(), target_srs,
                                       geom_fields > 0 ? out_type(0) : wkbNone, options.List());
    if (!out) {
        std::fprintf(stderr, "kform: %s: cannot be created%s\n", out_where.c_str(),
                     gdal_error().c_str());
        return false;
    }
    for (int i = 1; i < geom_fields; ++i) {
        OGRGeomFieldDefn g(in_defn->GetGeomFieldDefn(i));
        g.SetType(out_type(i));
        g.SetSpatialRef(target_srs);
        if (out->CreateGeomField(&g) != OGRERR_NONE) {
            std::fprintf(stderr, "kform: %s: geometry field %s cannot be created%s\n",
                         out_where.c_str(), g.GetNameRef(), gdal_error().c_str());
            return false;
        }
    }
    // Creates one field of the output layer; its index, or -1 (said) when
    // the format refuses it.
    int next_field = 0;
    const auto create_field = [&](OGRFieldDefn f) {
        if (out->CreateField(&f) != OGRERR_NONE) {
            std::fprintf(stderr, "kform: %s: field %s cannot be created%s\n", out_where.c_str(),
                         f.GetNameRef(), gdal_error().c_str());
            return -1;
        }
        return next_field++;
    };
    const int fields = in_defn->GetFieldCount();
    for (int i = 0; i < fields; ++i)
        if (create_field(OGRFieldDefn(in_defn->GetFieldDefn(i))) < 0) return false;
    int status_field = -1, fold_field = -1, via_field = -1;
    if (with_status &&
        (status_field = create_field(OGRFieldDefn(kStatusField, OFTInteger))) < 0)
        return false;
    if (run.marks && (fold_field = create_field(OGRFieldDefn(kFoldField, OFTReal))) < 0)
        return false;
    if (with_via && (via_field = create_field(OGRFieldDefn(kViaField, OFTString))) < 0)
        return false;
    OGRFeatureDefn *out_defn = out->GetLayerDefn();
    if (out_defn->GetFieldCount() != next_field || out_defn->GetGeomFieldCount() != geom_fields) {
        std::fprintf(stderr, "kform: %s: the format does not take the fields of the layer\n",
                     out_where.c_str());
        return false;
    }
    std::vector<int> field_map(static_cast<size_t>(fields));
    for (int i = 0; i < fields; ++i) field_map[static_cast<size_t>(i)] = i;
    run.written.emplace_back(out->GetName(), 0);

    VertexConverter vc(conv);
    vc.in_x_first = src.x_first;
    vc.out_x_first = data_x_first(out->GetSpatialRef(), conv.to());
    vc.write_z_layer = geocentric_to;
    vc.heights = run.heights;

    const bool transactions = dst_ds.TestCapability(ODsCTransactions);
    long in_transaction = 0;
    if (transactions) dst_ds.StartTransaction();
    long read = 0, failed = 0, listed = 0;
    std::map<int, long> failed_by_status;
    std::map<int, long> warnings;
    long in_folds = 0;
    in->ResetReading();
    for (;;) {
        CPLErrorReset();
        OGRFeatureUniquePtr f(in->GetNextFeature());
        const bool read_error =
            CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal;
        if (!f && read_error) {
            std::fprintf(stderr, "kform: %s: cannot be read after %ld features%s\n",
                         where.c_str(), read, gdal_error().c_str());
            return false;
        }
        if (!f) break;
        ++read;
        ++run.done;
        run.progress->update(run.done, static_cast<double>(run.done));
        vc.fold = 0;
        vc.via = false;
        OGRFeatureUniquePtr o(OGRFeature::CreateFeature(out_defn));
        if (o->SetFrom(f.get(), field_map.data(), TRUE) != OGRERR_NONE) {
            std::fprintf(stderr, "kform: %s: feature %lld: the attributes cannot be copied%s\n",
                         where.c_str(), static_cast<long long>(f->GetFID()), gdal_error().c_str());
            return false;
        }
        if (keep_fid) o->SetFID(f->GetFID());
        if (recoded) {
            std::string field;
            if (!holds_text(*o, encoding, field)) {
                std::fprintf(stderr,
                             "kform: %s: feature %lld: field %s: holds a character that %s "
                             "cannot hold; write UTF-8 (--lco ENCODING=UTF-8)\n",
                             where.c_str(), static_cast<long long>(f->GetFID()), field.c_str(),
                             encoding);
                return false;
            }
        }
        // Every geometry converted, or (a vertex failed) every one as it was.
        std::vector<std::unique_ptr<OGRGeometry>> geometries(static_cast<size_t>(geom_fields));
        // A feature GDAL read with an error is not passed on as sound.
        bool ok = !read_error;
        int status = read_error ? kNoStatus : 0;
        if (read_error) {
            ++failed_by_status[kNoStatus];
            if (listed < kListedFailures) run.progress->finish();
            if (listed++ < kListedFailures)
                std::fprintf(stderr, "kform: %s: feature %lld: read with an error%s\n",
                             where.c_str(), static_cast<long long>(f->GetFID()),
                             gdal_error().c_str());
        }
        for (int g = 0; g < geom_fields && ok; ++g) {
            const OGRGeometry *geometry = f->GetGeomFieldRef(g);
            if (!geometry) continue;
            geometries[static_cast<size_t>(g)] = vc.convert(geometry);
            if (!vc.warnings.empty() && status == 0) status = vc.warnings.begin()->first;
            for (const auto &w : vc.warnings) warnings[w.first] += w.second;
            vc.warnings.clear();
            if (geometries[static_cast<size_t>(g)]) continue;
            ok = false;
            status = vc.fail_status;
            ++failed_by_status[vc.fail_status];
            if (listed++ >= kListedFailures) continue;
            run.progress->finish();
            std::string field;
            if (geom_fields > 1)
                field = std::string(" geometry ") + in_defn->GetGeomFieldDefn(g)->GetNameRef() + ":";
            std::string status_text;
            if (vc.fail_status != kNoStatus)
                status_text = " status " + std::to_string(vc.fail_status) + ":";
            std::string more;
            if (vc.failures > 1) more = " (" + std::to_string(vc.failures) + " vertices failed)";
            std::fprintf(stderr, "kform: %s: feature %lld:%s vertex %ld:%s %s%s\n", where.c_str(),
                         static_cast<long long>(f->GetFID()), field.c_str(), vc.fail_vertex,
                         status_text.c_str(), vc.fail_message.c_str(), more.c_str());
        }
        for (int g = 0; g < geom_fields; ++g) {
            const OGRGeometry *geometry = f->GetGeomFieldRef(g);
            std::unique_ptr<OGRGeometry> &slot = geometries[static_cast<size_t>(g)];
            if (!ok) slot.reset(geometry ? geometry->clone() : nullptr);
            if (slot) slot->assignSpatialReference(out_defn->GetGeomFieldDefn(g)->GetSpatialRef());
            o->SetGeomFieldDirectly(g, slot.release());
        }
        if (!ok) ++failed;
        if (!ok && !run.keep_failed) continue;
        if (ok && vc.fold > 0) ++in_folds;
        if (fold_field >= 0) {
            if (ok && vc.fold > 0)
                o->SetField(fold_field, vc.fold);
            else
                o->SetFieldNull(fold_field);
        }
        if (via_field >= 0) {
            if (ok && vc.via)
                o->SetField(via_field, run.fallback.c_str());
            else
                o->SetFieldNull(via_field);
        }
        if (status_field >= 0) {
            if (status == kNoStatus)
                o->SetFieldNull(status_field);
            else
                o->SetField(status_field, status);
        }
        if (out->CreateFeature(o.get()) != OGRERR_NONE) {
            std::fprintf(stderr, "kform: %s: feature %lld cannot be written%s\n",
                         out_where.c_str(), static_cast<long long>(f->GetFID()),
                         gdal_error().c_str());
            return false;
        }
        ++run.written.back().second;
        if (transactions && ++in_transaction == kFeaturesPerTransaction) {
            if (dst_ds.CommitTransaction() != OGRERR_NONE) {
                std::fprintf(stderr, "kform: %s: cannot be written%s\n", out_where.c_str(),
                             gdal_error().c_str());
                return false;
            }
            dst_ds.StartTransaction();
            in_transaction = 0;
        }
    }
    if (transactions && dst_ds.CommitTransaction() != OGRERR_NONE) {
        std::fprintf(stderr, "kform: %s: cannot be written%s\n", out_where.c_str(),
                     gdal_error().c_str());
        return false;
    }

    run.progress->finish();
    if (in_folds)
        std::fprintf(stderr,
                     "kform: %s: warning: %ld features have vertices in folds of the "
                     "triangulation, where its triangles give answers more than 1 mm apart%s\n",
                     where.c_str(), in_folds,
                     run.marks ? " (their spread in kform_fold)" : "; --marks writes their spread");
    for (const auto &w : warnings)
        std::fprintf(stderr, "kform: %s: %ld vertices converted with status %d: %s\n",
                     where.c_str(), w.second, w.first, kform::api::status_message(w.first));
    if (failed) {
        std::string counts;
        for (const auto &s : failed_by_status) {
            counts += counts.empty() ? "" : ", ";
            counts += s.first == kNoStatus ? std::string("no status")
                                           : "status " + std::to_string(s.first);
            counts += ": " + std::to_string(s.second);
        }
        std::fprintf(stderr, "kform: %s: %ld of %ld features %s (%s)%s\n", where.c_str(), failed,
                     read,
                     run.keep_failed ? "written unconverted with kform_stat set" : "left out",
                     counts.c_str(),
                     listed > kListedFailures ? "; the first ones are listed above" : "");
        run.failed_features += failed;
    }
    return true;
}

}  // namespace

int run_vector(const Library &lib, const Library *fallback, const Options &opt,
               const std::vector<std::string> &args) {
    std::vector<std::string> pos;
    std::string layer_name, format;
    bool layer_given = false;
    Run run;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--keep-failed") {
            run.keep_failed = true;
        } else if (a == "--lco" || a == "--dsco") {
            if (i + 1 >= args.size()) fail_usage(a + " needs NAME=VALUE");
            const std::string &v = args[++i];
            const size_t eq = v.find('=');
            if (eq == 0 || eq == std::string::npos)
                fail_usage(a + " " + v + ": give NAME=VALUE");
            (a == "--lco" ? run.lco : run.dsco).AddString(v.c_str());
        } else if (a == "--layer" || a == "--format") {
            if (i + 1 >= args.size()) fail_usage(a + " needs a value");
            (a == "--layer" ? layer_name : format) = args[++i];
            layer_given = layer_given || a == "--layer";
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() < 3 || pos.size() > 4) fail_usage(kVectorUsage);
    run.marks = opt.marks;
    if (fallback) run.fallback = opt.fallback;
    if (opt.seconds || opt.points || opt.precision >= 0)
        fail_usage("--seconds, --points and --precision do not apply to kform vector: files hold "
                   "degrees and metres at full precision");
    const std::string from_name = pos.size() == 4 ? pos[0] : "-";
    const bool from_given = from_name != "-";
    if (pos.size() == 4) pos.erase(pos.begin());
    const std::string &to_name = pos[0];
    run.in = pos[1];
    run.out = pos[2];

    // Each side may carry a height system ("ngo2+nn1954", "EPSG:25832+5941",
    // "EPSG:5972").
    auto named = [](const std::string &text, HeightSystem &hs) {
        std::string name, error;
        if (!kform::api::split_height_system(text, name, hs, error)) fail_usage(error);
        const System *s = kform::api::find_system(name);
        if (!s) {
            const std::string near = kform::api::nearest_system_name(name);
            fail_usage("unknown coordinate system '" + name + "'" +
                       (near.empty() ? "" : " (did you mean " + near + "?)") +
                       "; 'kform systems' lists them");
        }
        if (s->geocentric && hs != HeightSystem::none)
            fail_usage("'" + s->name + "' has ellipsoidal heights and takes no height system");
        return s;
    };
    HeightSystem from_hs = HeightSystem::none, to_hs = HeightSystem::none;
    const System *from_sys = from_given ? named(from_name, from_hs) : nullptr;
    System to = *named(to_name, to_hs);
    if (opt.zone_given) {
        std::string allowed;
        if (!kform::api::zone_allowed(to, opt.zone, &allowed))
            fail_usage("--zone for " + to.name + " is " + allowed);
        if (!kform::api::chooses_zone(to) && to.zone != opt.zone)
            fail_usage("--zone " + std::to_string(opt.zone) + ": " + to.name +
                       " names its zone already");
        for (const System &s : kform::api::systems())
            if (s.kind == to.kind && s.zone == opt.zone && !kform::api::chooses_zone(s)) to = s;
    }
    if (kform::api::chooses_zone(to))
        fail_usage("'" + to.name +
                   "' chooses its zone position by position, but a layer has one reference "
                   "system: name the zone (e.g. " + to.name + (to.kind == 4 ? "2" : "32") +
                   ") or give --zone");
    if (from_sys && kform::api::chooses_zone(*from_sys))
        fail_usage("'" + from_sys->name + "' chooses its zone and can only be a target");

    GDALAllRegister();
    CPLPushErrorHandler(gdal_message);
    struct PopHandler {
        ~PopHandler() { CPLPopErrorHandler(); }
    } pop_handler;

    // IN may also be one of GDAL's own names (/vsizip/..., a database).
    std::error_code ec;
    CPLErrorReset();
    GDALDatasetUniquePtr in_ds(
        GDALDataset::Open(run.in.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
    if (!in_ds) {
        if (!fs::exists(run.in, ec))
            std::fprintf(stderr, "kform: %s: no such file\n", run.in.c_str());
        else
            std::fprintf(stderr, "kform: %s: cannot be opened as a vector file%s\n",
                         run.in.c_str(), gdal_error().c_str());
        return 1;
    }
    if (fs::exists(run.out, ec) && fs::equivalent(run.in, run.out, ec)) {
        std::fprintf(stderr, "kform: %s: is the input file; write the output to another name\n",
                     run.out.c_str());
        return 1;
    }
    std::string error;
    GDALDriver *driver = output_driver(format, run.out, in_ds->GetDriver(), error);
    if (!driver) {
        std::fprintf(stderr, "kform: %s: %s\n", run.out.c_str(), error.c_str());
        return 1;
    }

    // The layers and the system each is in, all settled before anything is
    // written.
    std::vector<Source> sources;
    for (int i = 0; i < in_ds->GetLayerCount(); ++i) {
        OGRLayer *layer = in_ds->GetLayer(i);
        if (layer_given && layer_name != layer->GetName()) continue;
        Source s;
        s.layer = layer;
        const OGRSpatialReference *srs = layer->GetSpatialRef();
        const int code = srs ? epsg_code(*srs) : 0;
        const System *marked = code ? kform::api::find_system("EPSG:" + std::to_string(code)) : nullptr;
        const std::string where = layer_where(run.in, layer);
        std::string vertical;
        const HeightSystem marked_hs = srs ? vertical_system(*srs, vertical) : HeightSystem::none;
        if (from_sys) {
            s.from = *from_sys;
            s.from_hs = from_hs;
            // (The same system by its EPSG code differs only in axis order,
            // which the layer's reference decides anyway.)
            if (marked && (marked->kind != from_sys->kind || marked->zone != from_sys->zone ||
                           marked->geocentric != from_sys->geocentric))
                std::fprintf(stderr, "kform: %s: is marked EPSG:%d (%s); converted from %s as asked\n",
                             where.c_str(), code, marked->name.c_str(), from_sys->name.c_str());
        } else if (marked) {
            s.from = *marked;
            // The layer's heights are converted where TO names a height
            // system; otherwise they are kept as they are, and the target
            // names none.
            if (to_hs != HeightSystem::none) s.from_hs = marked_hs;
            else if (marked_hs != HeightSystem::none)
                std::fprintf(stderr,
                             "kform: %s: its heights (%s) are kept as they are; name TO with a "
                             "height system to convert them\n",
                             where.c_str(), vertical.c_str());
        } else if (!srs) {
            std::fprintf(stderr, "kform: %s: has no reference system: name FROM\n",
                         where.c_str());
            return 1;
        } else {
            const char *name = srs->GetName();
            std::fprintf(stderr,
                         "kform: %s: its reference system (%s%s) is not one kform converts "
                         "(kform systems lists them); name FROM to override it\n",
                         where.c_str(), name ? name : "unnamed",
                         code ? (", EPSG:" + std::to_string(code)).c_str() : "");
            return 1;
        }
        if (from_sys && from_hs != HeightSystem::none && !vertical.empty() && marked_hs != from_hs)
            std::fprintf(stderr, "kform: %s: its heights are marked %s; converted from %s as asked\n",
                         where.c_str(), vertical.c_str(), kform::api::height_system_name(from_hs));
        // Heights to convert where either side names a height system: a
        // source without one has EUREF89 ellipsoidal heights, as in convert.
        const bool heights = s.from_hs != HeightSystem::none || to_hs != HeightSystem::none;
        if (heights && s.from_hs == HeightSystem::none && !s.from.geocentric) {
            if (!vertical.empty()) {
                std::fprintf(stderr,
                             "kform: %s: its heights are in %s, which kform does not convert; "
                             "name FROM with its height system to override it\n",
                             where.c_str(), vertical.c_str());
                return 1;
            }
            std::fprintf(stderr,
                         "kform: %s: names no height system: its Z values are taken as EUREF89 "
                         "ellipsoidal heights (name FROM+nn2000 or FROM+nn1954 otherwise)\n",
                         where.c_str());
        }
        // A layer that says its geometries are flat has no heights to convert.
        const int geoms = layer->GetLayerDefn()->GetGeomFieldCount();
        for (int g = 0; heights && g < geoms; ++g) {
            const OGRwkbGeometryType t = layer->GetLayerDefn()->GetGeomFieldDefn(g)->GetType();
            if (t != wkbUnknown && t != wkbNone && !OGR_GT_HasZ(t)) {
                std::fprintf(stderr,
                             "kform: %s: its geometries (%s) have no Z: there are no heights to "
                             "convert; name the systems without height systems for a 2D "
                             "conversion\n",
                             where.c_str(), OGRGeometryTypeToName(t));
                return 1;
            }
        }
        s.x_first = data_x_first(srs, s.from);
        sources.push_back(s);
    }
    if (sources.empty()) {
        if (layer_given) {
            std::string names;
            for (int i = 0; i < in_ds->GetLayerCount(); ++i)
                names += (i ? ", " : "") + std::string(in_ds->GetLayer(i)->GetName());
            std::fprintf(stderr, "kform: %s: has no layer %s (its layers: %s)\n", run.in.c_str(),
                         layer_name.c_str(), names.empty() ? "none" : names.c_str());
        } else {
            std::fprintf(stderr, "kform: %s: has no layers\n", run.in.c_str());
        }
        return 1;
    }

    if (!configure(lib, opt)) return 1;
    if (fallback) {
        // The fallback takes the geoid model; extra points are the build's own.
        Options geoid_only = opt;
        geoid_only.extra.clear();
        if (!configure(*fallback, geoid_only)) return 1;
    }

    OGRSpatialReference target_srs;
    OGRSpatialReference *target = nullptr;
    // Longitudes are written from Greenwich unless the target names Oslo.
    const int to_epsg = kform::api::epsg_code(to, kform::api::Units{false, true});
    if (to_epsg) {
        if (target_srs.importFromEPSG(to_epsg) != OGRERR_NONE) {
            std::fprintf(stderr, "kform: GDAL does not know EPSG:%d (%s)%s\n", to_epsg,
                         to.name.c_str(), gdal_error().c_str());
            return 1;
        }
        // With a height system the target is compound: the horizontal
        // system and the heights' own.
        if (const int v = kform::api::height_system_epsg(to_hs)) {
            OGRSpatialReference horizontal(target_srs), vert;
            if (vert.importFromEPSG(v) != OGRERR_NONE ||
                target_srs.SetCompoundCS((std::string(horizontal.GetName()) + " + " +
                                          vert.GetName()).c_str(),
                                         &horizontal, &vert) != OGRERR_NONE) {
                std::fprintf(stderr, "kform: GDAL cannot make EPSG:%d+%d (%s+%s)%s\n", to_epsg, v,
                             to.name.c_str(), kform::api::height_system_name(to_hs),
                             gdal_error().c_str());
                return 1;
            }
        }
        target_srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        target = &target_srs;
    } else {
        std::fprintf(stderr, "kform: %s has no EPSG code: %s is written without a reference system\n",
                     to.name.c_str(), run.out.c_str());
    }

    // Written in a hidden folder beside OUT, under OUT's own name. An OUT
    // that is a device, a FIFO or standard output is written in place: the
    // output is made in a folder for temporary files and copied into it.
    const fs::path out_path(run.out);
    const fs::path folder = out_path.has_parent_path() ? out_path.parent_path() : fs::path(".");
    if (out_path.filename().empty() || out_path.filename() == "." || out_path.filename() == "..") {
        std::fprintf(stderr, "kform: %s: not a file name\n", run.out.c_str());
        return 1;
    }
    OutputFile in_place;
    struct stat out_stat;
    const bool out_exists = ::stat(run.out.c_str(), &out_stat) == 0;
    if (run.out == "-" || (out_exists && !S_ISREG(out_stat.st_mode) && !S_ISDIR(out_stat.st_mode))) {
        if (!in_place.open(run.out) || !in_place.in_place()) {
            std::fprintf(stderr, "kform: cannot write %s: %s\n", run.out.c_str(),
                         in_place.error().c_str());
            return 1;
        }
    }
    Staging staging;
    const fs::path stage_in = in_place.is_open() ? fs::temp_directory_path(ec) : folder;
    if (!staging.make(stage_in)) {
        std::fprintf(stderr, "kform: %s: cannot write in %s: %s\n", run.out.c_str(),
                     stage_in.string().c_str(), std::strerror(errno));
        return 1;
    }
    const std::string staged = (staging.dir / out_path.filename()).string();
    CPLErrorReset();
    GDALDatasetUniquePtr out_ds(driver->Create(staged.c_str(), 0, 0, 0, GDT_Unknown, run.dsco.List()));
    if (!out_ds) {
        std::fprintf(stderr, "kform: %s: cannot be created as %s%s\n", run.out.c_str(),
                     driver->GetDescription(), gdal_error().c_str());
        return 1;
    }
    // Progress in features; the share done where every layer counts its
    // features without reading them.
    Progress progress("features", Progress::wanted(opt.quiet));
    double total = 0;
    for (const Source &s : sources) {
        const GIntBig n = s.layer->GetFeatureCount(FALSE);
        if (n < 0) {
            total = 0;
            break;
        }
        total += static_cast<double>(n);
    }
    progress.set_total(total);
    run.progress = &progress;
    for (const Source &s : sources) {
        kform::api::Converter conv(lib, s.from, to, kform::api::Units{false, true}, false, 0,
                                   false, s.from_hs, to_hs, kform::api::program_folder());
        conv.set_fallback(fallback);
        std::string heights_error;
        if (!conv.heights_ready(heights_error)) {
            std::fprintf(stderr, "kform: %s\n", heights_error.c_str());
            return 1;
        }
        run.heights = s.from_hs != HeightSystem::none || to_hs != HeightSystem::none;
        if (!copy_layer(run, s, conv, target, *out_ds, *driver)) return 1;
    }
    CPLErrorReset();
    out_ds.reset();  // closing writes what the driver still holds
    if (CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal) {
        std::fprintf(stderr, "kform: %s: cannot be written%s\n", run.out.c_str(),
                     gdal_error().c_str());
        return 1;
    }
    in_ds.reset();
    if (!read_back(staged, run.written, error)) {
        std::fprintf(stderr, "kform: %s: cannot be written: %s\n", run.out.c_str(), error.c_str());
        return 1;
    }
    if (in_place.is_open()) {
        if (!copy_in_place(staging, in_place, error)) {
            std::fprintf(stderr, "kform: cannot write %s: %s\n", run.out.c_str(), error.c_str());
            return 1;
        }
        return run.failed_features ? 1 : 0;
    }
    // A file replaced keeps its mode.
    if (out_exists && S_ISREG(out_stat.st_mode) &&
        ::chmod(staged.c_str(), out_stat.st_mode & 07777) != 0)
        std::fprintf(stderr, "kform: %s: its mode cannot be kept: %s\n", run.out.c_str(),
                     std::strerror(errno));
    if (!publish(staging, out_path, error)) {
        std::fprintf(stderr, "kform: %s: cannot be put in place: %s\n", run.out.c_str(),
                     error.c_str());
        return 1;
    }
    return run.failed_features ? 1 : 0;
}

}  // namespace kformcli

#endif
