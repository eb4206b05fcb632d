// _kform.cpp - the compiled part of the kform Python module: loads builds by
// name and converts single positions or whole NumPy arrays through them,
// with the interpreter lock released and the positions of a batch spread
// over several threads. Systems, units, zone rules and status meanings come
// from the shared layer of the faces; the Python package (__init__.py) adds
// argument checks and the public names.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "build.h"
#include "converter.h"
#include "heights.h"
#include "statuses.h"
#include "systems.h"
#include "units.h"

namespace py = pybind11;
using namespace kform::api;

namespace {

// The folder of this module: where builds and height models are looked for.
const std::string &module_folder() {
    // Computed once, on the first call, from the address of this very function, and kept for the
    // life of the process; C++ runs the initialisation of a function-local static only once, even
    // when threads call here together.
    static const std::string folder = folder_of(reinterpret_cast<const void *>(&module_folder));
    return folder;
}

// Builds stay loaded for the life of the process; each name is loaded once.
const Build &build_named(const std::string &name) {
    // One lock covers both the lookup and the load, so two threads asking for the same new name
    // never load it twice; loads of different names also wait on each other while load_build runs.
    static std::mutex mutex;
    // Entries are never erased and each Build sits behind a unique_ptr, so the references handed
    // out stay valid while other names are added.
    static std::map<std::string, std::unique_ptr<Build>> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = loaded.find(name);
    if (it != loaded.end()) return *it->second;
    auto build = std::make_unique<Build>();
    std::string error;
    // On failure the error text is raised as a Python OSError. The half-made Build is dropped, not
    // cached, so a later call with the same name tries the load again.
    if (!load_build(name, module_folder(), *build, error)) {
        PyErr_SetString(PyExc_OSError, error.c_str());
        throw py::error_already_set();
    }
    // The model vntfnor.ini names, otherwise HREF2018B.
    int16_t st = 0;
    // A non-zero status from InitVntf is the only trigger for the default model; the result of
    // use_default_model is not checked here.
    build->InitVntf(&st);
    if (st != 0) use_default_model(*build, module_folder());
    // The build enters the map only after it is fully set up. The name is known to be absent
    // because the lock has been held since the find.
    return *loaded.emplace(name, std::move(build)).first->second;
}

// A system by name, SOSI or EPSG code, with the height system its name carries.
const System &system_named(const std::string &text, HeightSystem &hs) {
    std::string name, error;
    // split_height_system separates a height-system suffix from the name; any failure it reports
    // becomes a ValueError with its text.
    if (!split_height_system(text, name, hs, error)) throw py::value_error(error);
    const System *s = find_system(name);
    if (!s) {
        // A suggestion is added only when nearest_system_name returns a non-empty name.
        const std::string near = nearest_system_name(name);
        throw py::value_error("unknown coordinate system '" + name + "'" +
                              (near.empty() ? "" : " (did you mean " + near + "?)") +
                              " (see kform.systems())");
    }
    // A geocentric system rejects a height-system suffix even when the name itself is known.
    if (s->geocentric && hs != HeightSystem::none)
        throw py::value_error(s->name + " has ellipsoidal heights and takes no height system");
    return *s;
}

// Strips trailing blanks only and keeps leading ones: "AB      " gives "AB", and eight blanks give
// an empty string.
std::string trimmed(const char *text, size_t n) {
    std::string s(text, n);
    const size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

py::bytes name_bytes(const std::string &path) {
    // The library would take the name only up to the zero byte: another file.
    if (path.find('\0') != std::string::npos)
        throw py::value_error("file name holds a zero byte");
    // These checks run before any conversion, so the int16_t length that callers take from size()
    // is at most 127.
    if (path.size() > 127) throw py::value_error("file name longer than 127 bytes");
    return py::bytes(path);
}

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Binds one source and target pair of systems to a cached build. The Build reference comes from
// build_named and lives for the process, so it outlives every converter.
class PyConverter {
  public:
    PyConverter(const std::string &build, const std::string &source, const std::string &target,
                std::optional<long> zone, bool seconds, bool greenwich, bool points,
                bool south, std::optional<std::string> fallback, bool allow_far)
        : build_(build_named(build)), build_name_(build) {
        HeightSystem from_hs, to_hs;
        const System &from = system_named(source, from_hs), &to = system_named(target, to_hs);
        // Zone-choosing systems pick the zone from the position, so they are refused as a source.
        if (chooses_zone(from))
            throw py::value_error(from.name + " chooses its zone and can only be a target");
        std::string allowed;
        if (zone && names_its_zone(to))
            throw py::value_error("zone given for " + to.name +
                                  ", which names its zone: use the system without one");
        // The message says "use <allowed>" when the system has zones, otherwise it gives the
        // allowed text alone.
        if (zone && !zone_allowed(to, *zone, &allowed))
            throw py::value_error("zone " + std::to_string(*zone) + " for " + to.name + ": " +
                                  (has_zones(to) ? "use " + allowed : allowed));
        // The zone value is narrowed to int16_t only after zone_allowed has accepted it; with no
        // zone, 0 is passed together with a false flag.
        conv_ = std::make_unique<Converter>(build_, from, to, Units{seconds, greenwich, south},
                                            zone.has_value(), static_cast<int16_t>(zone.value_or(0)),
                                            points, from_hs, to_hs, module_folder());
        // The fallback build goes through the same cache, so an unknown fallback name raises
        // OSError here.
        if (fallback) conv_->set_fallback(&build_named(*fallback));
        conv_->set_far_guard(!allow_far);
        source_east_first_ = from.east_first;
        target_east_first_ = to.east_first;
        std::string error;
        // The height check comes last, after the converter is fully configured, and its failure is
        // raised as OSError.
        if (!conv_->heights_ready(error)) {
            PyErr_SetString(PyExc_OSError, error.c_str());
            throw py::error_already_set();
        }
        // The stored names read like "name+height", or the bare name when no height system was
        // given.
        source_ = from.name + (from_hs != HeightSystem::none ? std::string("+") + height_system_name(from_hs) : "");
        target_ = to.name + (to_hs != HeightSystem::none ? std::string("+") + height_system_name(to_hs) : "");
    }

    // (x, y, h, zone, status, [common point identifiers], via, fold, seam).
    // A position that is not converted is NaN; one whose height alone could
    // not be converted keeps x, y and has a NaN height.
    py::tuple one(double x, double y, std::optional<double> h) const {
        Outcome o;
        {
            // Only the conversion runs without the interpreter lock; every Python object is made
            // after the lock is held again.
            py::gil_scoped_release unlocked;
            // Without a height, 0.0 is passed together with a false flag, so the converter knows
            // that no height was given.
            conv_->convert(x, y, h.value_or(0.0), o, h.has_value());
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // A position whose height alone was lost keeps x and y; its h is NaN because h needs a
        // fully converted status.
        const bool ok = converted(o.status);
        py::list ids;
        // o.count identifiers lie back to back in o.ids, eight characters each, with trailing
        // blanks trimmed.
        for (int i = 0; i < o.count; ++i) ids.append(py::str(trimmed(o.ids + 8 * i, 8)));
        return py::make_tuple(ok || o.height_lost ? o.x : nan, ok || o.height_lost ? o.y : nan,
                              ok ? o.h : nan, o.zone, o.status, ids, o.via, o.fold, o.seam);
    }

    // (x, y, h, zone, status, via, fold, seam) as arrays; failed positions
    // are NaN.
    py::tuple batch(const Array &x, const Array &y, const std::optional<Array> &h,
                    int threads) const {
        // forcecast and c_style make pybind11 hand over contiguous doubles, copying the input if
        // needed, so the raw data pointers below are plain arrays of n values.
        const size_t n = static_cast<size_t>(x.size());
        if (x.ndim() != 1 || y.ndim() != 1 || (h && h->ndim() != 1))
            throw py::value_error("x, y and h must be one-dimensional");
        if (static_cast<size_t>(y.size()) != n) throw py::value_error("y differs in length from x");
        if (h && static_cast<size_t>(h->size()) != n)
            throw py::value_error("h differs in length from x");
        // The output arrays are made while the interpreter lock is held, because creating Python
        // objects needs it.
        Array xo(n), yo(n), ho(n), fold(n), seam(n);
        py::array_t<int16_t> zone(n), status(n);
        py::array_t<bool> via(n);
        // With no heights given, ph is null for the converter.
        const double *px = x.data(), *py_ = y.data(), *ph = h ? h->data() : nullptr;
        double *oxp = xo.mutable_data(), *oyp = yo.mutable_data(), *ohp = ho.mutable_data();
        int16_t *zp = zone.mutable_data(), *sp = status.mutable_data();
        bool *vp = via.mutable_data();
        {
            py::gil_scoped_release unlocked;
            conv_->convert(n, px, py_, ph, oxp, oyp, ohp, zp, sp, threads, vp, fold.mutable_data(),
                           seam.mutable_data());
        }
        return py::make_tuple(xo, yo, ho, zone, status, via, fold, seam);
    }

    std::string source() const { return source_; }
    std::string target() const { return target_; }
    std::string build() const { return build_name_; }
    // The trailing underscore keeps the unqualified call chooses_zone(from) in the constructor
    // bound to the free function; a member of the same name would hide it.
    bool chooses_zone_() const { return conv_->chooses_zone(); }
    bool source_east_first() const { return source_east_first_; }
    bool target_east_first() const { return target_east_first_; }

  private:
    // This is a reference into the process-wide cache, not an owned copy.
    const Build &build_;
    std::string build_name_;
    std::unique_ptr<Converter> conv_;
    std::string source_, target_;
    bool source_east_first_ = false, target_east_first_ = false;
};

}  // namespace

PYBIND11_MODULE(_kform, m) {
    m.doc() = "Compiled core of the kform module; use the kform package.";

    m.def("status_message", [](int status) { return std::string(status_message(status)); });
    m.def("converted", [](int status) { return converted(status); });
    m.def("systems", [] {
        py::list out;
        for (const System &s : systems()) {
            // Systems whose origin is neither Oslo nor Greenwich report an empty string.
            const char *origin = s.origin == Origin::oslo        ? "oslo"
                                 : s.origin == Origin::greenwich ? "greenwich"
                                                                 : "";
            out.append(py::make_tuple(s.name, s.sosi, s.epsg, s.kind, s.zone, origin, s.geocentric,
                                      s.description));
        }
        return out;
    });
    m.attr("OSLO_SECONDS") = kOsloSeconds;
    // GRS80 as the library's geocentric step has it (ten-digit flattening).
    m.attr("GRS80_A") = kform::kGrs80A;
    m.attr("GRS80_F") = kform::kGrs80FLegacy;
    m.attr("VERSION") = KFORM_VERSION;

    // The template arguments must match the constructor's parameter order exactly; std::optional
    // lets Python pass None for the zone and the fallback.
    py::class_<PyConverter>(m, "Converter")
        .def(py::init<const std::string &, const std::string &, const std::string &,
                      std::optional<long>, bool, bool, bool, bool, std::optional<std::string>,
                      bool>())
        .def("one", &PyConverter::one)
        .def("batch", &PyConverter::batch, py::arg("x"), py::arg("y"), py::arg("h"),
             py::arg("threads"))
        .def_property_readonly("source", &PyConverter::source)
        .def_property_readonly("target", &PyConverter::target)
        .def_property_readonly("build", &PyConverter::build)
        .def_property_readonly("chooses_zone", &PyConverter::chooses_zone_)
        .def_property_readonly("source_east_first", &PyConverter::source_east_first)
        .def_property_readonly("target_east_first", &PyConverter::target_east_first);
    m.attr("STATUS_FAR") = kform::api::kStatusFar;

    // The build's own calls, by build name.
    m.def("load", [](const std::string &build) { return build_named(build).path; });
    m.def("build_info", [](const std::string &build) {
        const Build &b = build_named(build);
        char text[64];
        int16_t len = 0, major = 0, minor = 0;
        b.Infvnt(text, &len);
        b.VRvnt(&major, &minor);
        // The length is clamped to 0..64, so the bytes taken never run past the 64-character
        // buffer.
        return py::make_tuple(py::bytes(text, static_cast<size_t>(std::clamp<int>(len, 0, 64))),
                              major, minor);
    });
    m.def("set_geoid", [](const std::string &build, std::optional<std::string> path) {
        const Build &b = build_named(build);
        int16_t st = 0;
        // With no path this behaves as build_named does when it first loads a build.
        if (!path) {  // the model vntfnor.ini names, otherwise HREF2018B
            b.InitVntf(&st);
            if (st != 0) use_default_model(b, module_folder());
            return st;
        }
        std::string raw = name_bytes(*path);
        int16_t len = static_cast<int16_t>(raw.size());
        // InitVanta receives the name and its length, which name_bytes has kept to at most 127.
        b.InitVanta(raw.c_str(), &len, &st);
        return st;
    });
    m.def("geoid_model_name", [](const std::string &build) {
        char name[128] = {};
        int16_t len = 0, st = 0;
        build_named(build).GetVref(name, &len, &st);
        // The whole 128-byte, zero-initialised buffer is returned, and len and st are not looked
        // at, so trimming is left to the caller.
        return py::bytes(name, sizeof name);
    });
    m.def("use_extra_points", [](const std::string &build, const std::string &path, bool only) {
        std::string raw = name_bytes(path);
        // Mode 2 uses the extra points alone and mode 1 uses the data set followed by them,
        // matching kRebuildFromExtraOnly and kRebuildWithExtra.
        int16_t len = static_cast<int16_t>(raw.size()), mode = only ? 2 : 1, st = 0;
        build_named(build).EkstrapktOn(raw.c_str(), &len, &mode, &st);
        return st;
    });
    m.def("extra_points_off", [](const std::string &build) { build_named(build).EkstrapktOff(); });
    m.def("write_common_points", [](const std::string &build, const std::string &path) {
        std::string raw = name_bytes(path);
        int16_t len = static_cast<int16_t>(raw.size()), st = 0;
        // The file written here has a description line, a header line, and then one line per
        // point: an 8-character identifier, the northing and the easting.
        build_named(build).SkrivFellespkt(raw.c_str(), &len, &st);
        return st;
    });
    m.def("inside", [](const std::string &build, double b, double l) {
        int32_t r = 0;
        build_named(build).finomr(&b, &l, &r);
        return r;
    });
    m.def("polygon", [](const std::string &build) {
        double lat[5], lon[5], zero = 0, l = 0;
        int32_t r = 0, n = 0;
        // A latitude of 0 and a longitude of 0 are passed in; only the first n entries of lat and
        // lon are read, with n clamped to 0..5 to stay inside the arrays.
        build_named(build).finomr2(&zero, &l, &r, lat, lon, &n);
        py::list out;
        for (int i = 0; i < std::clamp<int32_t>(n, 0, 5); ++i) out.append(py::make_tuple(lat[i], lon[i]));
        return out;
    });
    m.def("gdec", [](const std::string &build, double b, double l) {
        double h = 0;
        int16_t st = 0;
        build_named(build).gdec(&b, &l, &h, &st);
        return py::make_tuple(h, st);
    });
    m.def("K522", [](const std::string &build, double b, double l) {
        int16_t s = 0, q = 0, f = 0;
        build_named(build).K522(&b, &l, &s, &q, &f);
        return py::make_tuple(s, q, f);
    });
    m.def("merskl", [](const std::string &build, long datum, double b, double l, long zone) {
        std::string allowed;
        // The datum and the zone are narrowed to int16_t only after scale_zone_allowed accepts
        // them; otherwise its text is raised as a ValueError.
        if (!kform::api::scale_zone_allowed(datum, zone, &allowed)) throw py::value_error(allowed);
        int16_t d = static_cast<int16_t>(datum), z = static_cast<int16_t>(zone);
        double c = 0, k = 0;
        build_named(build).merskl(&d, &b, &l, &z, &c, &k);
        return py::make_tuple(c, k);
    });
    m.def("FinnSone", [](const std::string &build, double l) {
        int32_t z = 0;
        build_named(build).FinnSone(&l, &z);
        return z;
    });
    m.def("FinnAkse", [](const std::string &build, double longitude_degrees) {
        // Unlike FinnSone, which takes l as given, FinnAkse gets the degrees converted by
        // radians_from_oslo before the call.
        double l = kform::api::radians_from_oslo(longitude_degrees);
        int32_t a = 0;
        build_named(build).FinnAkse(&l, &a);
        return a;
    });
    m.def("grmise", [](const std::string &build, double a) {
        int16_t d = 0, mi = 0;
        double s = 0;
        build_named(build).grmise(&a, &d, &mi, &s);
        return py::make_tuple(d, mi, s);
    });
    m.def("bxtran", [](const std::string &build, double a, double f, double b, double l, double h,
                       double x, double y, double z) {
        int32_t st = 0;
        // All eight values are passed by pointer and returned after the call, so whichever ones
        // bxtran overwrites come back updated alongside st.
        build_named(build).bxtran(&a, &f, &b, &l, &h, &x, &y, &z, &st);
        return py::make_tuple(b, l, h, x, y, z, st);
    });
}
