// heights.cpp - height systems: parsing of "+nn2000" and "+nn1954", the
// installed national height models, and the conversion of a height through
// the models at the point's EUREF89 position (see heights.h).
#include "heights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "numbers.h"
#include "kform.h"
#include "vntsub/kernel.h"

namespace kform::api {

namespace {

// Base names of the installed models. data_dir looks for the NN2000 file to find the folder, and
// describe_model matches against these names.
constexpr char kNN2000File[] = "href2018b_nn2000.bin";
constexpr char kNN1954File[] = "href2008a_nn1954.bin";

// Every value other than nn1954 gives the NN2000 file, so the result means something only for the
// two national systems.
const char *model_file(HeightSystem hs) {
    return hs == HeightSystem::nn1954 ? kNN1954File : kNN2000File;
}

const char *height_system_label(HeightSystem hs) {
    return hs == HeightSystem::nn1954 ? "NN1954" : "NN2000";
}

}  // namespace

// Only the part after the last slash is compared, so a file gets the same description from any
// folder.
const char *describe_model(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base == kNN2000File)
        return "HREF2018B, height reference surface of NN2000 (the national height system)";
    if (base == kNN1954File) return "href2008a, height reference surface of NN1954";
    if (base == "egm96_norge.bin")
        return "EGM96 demo model: global, not a Norwegian height reference";
    return "a model file not shipped with kform";
}


const char *height_system_name(HeightSystem hs) {
    return hs == HeightSystem::nn2000 ? "nn2000" : hs == HeightSystem::nn1954 ? "nn1954" : "";
}

// Letter case is ignored, and "nn54" is also taken as NN1954.
HeightSystem height_system_named(const std::string &text) {
    std::string t = text;
    for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "nn2000") return HeightSystem::nn2000;
    return t == "nn1954" || t == "nn54" ? HeightSystem::nn1954 : HeightSystem::none;
}

int height_system_epsg(HeightSystem hs) {
    return hs == HeightSystem::nn2000 ? 5941 : hs == HeightSystem::nn1954 ? 5776 : 0;
}

HeightSystem height_system_of_epsg(int code) {
    return code == 5941 ? HeightSystem::nn2000
           : code == 5776 ? HeightSystem::nn1954
                          : HeightSystem::none;
}

bool model_file_present(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool split_height_system(const std::string &text, std::string &name, HeightSystem &hs,
                         std::string &error) {
    // hs is reset first so that a name without a suffix reports none.
    hs = HeightSystem::none;
    // A compound EPSG code ("EPSG:5972") as its horizontal and height parts.
    std::string horizontal, vertical;
    // The compound code is rewritten as "horizontal+vertical" and parsed again, so it reaches the
    // suffix handling below.
    if (split_compound_code(text, horizontal, vertical))
        return split_height_system(horizontal + "+" + vertical, name, hs, error);
    // Only the first '+' after the first character splits the text: "+22+nn2000" gives the name
    // "+22" and the suffix "nn2000".
    const size_t plus = text.find('+', 1);  // "+22" is a SOSI code with its sign
    if (plus == std::string::npos) {
        name = text;
        return true;
    }
    name = text.substr(0, plus);
    std::string suffix = text.substr(plus + 1);
    // By name, or by EPSG's code of the height system ("EPSG:25832+5941").
    hs = height_system_named(suffix);
    // The suffix is tried as a name first. A suffix of 5941 or 5776, with or without "epsg:" in
    // any case, then sets the system by code: "EPSG:25832+epsg:5941" gives NN2000.
    std::string code = suffix;
    for (char &c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (code.compare(0, 5, "epsg:") == 0) code = code.substr(5);
    if (code == "5941" || code == "5776") hs = height_system_of_epsg(std::atoi(code.c_str()));
    if (hs == HeightSystem::none) {
        // The suffix is quoted as written, not in its lowered form.
        error = "unknown height system '" + text.substr(plus + 1) + "' in '" + text +
                "' (known: nn2000, nn1954, or their EPSG codes 5941, 5776)";
        return false;
    }
    return true;
}

std::string data_dir(const std::string &anchor) {
    const char *env = std::getenv("KFORM_DATA_DIR");
    // The candidates are $KFORM_DATA_DIR (skipped when unset, since it is then empty), then
    // share/kform at zero, one, two or four levels above anchor. The first candidate holding the
    // NN2000 file wins.
    for (const std::string &d :
         {std::string(env ? env : ""), anchor + "/../share/kform", anchor + "/share/kform",
          anchor + "/../../share/kform", anchor + "/../../../../share/kform"})
        if (!d.empty() && model_file_present(d + "/" + kNN2000File)) {
            char real[PATH_MAX];
            // realpath resolves links and dot segments when it can. If it fails, the folder is
            // returned as found.
            return std::string(realpath(d.c_str(), real) ? real : d.c_str());
        }
    return std::string();
}

std::string model_path(HeightSystem hs, const std::string &anchor) {
    const std::string dir = data_dir(anchor);
    // With no installed folder, the bare file name is returned, so loading it later looks in the
    // working directory.
    return dir.empty() ? std::string(model_file(hs)) : dir + "/" + model_file(hs);
}

void use_default_model(const Build &lib, const std::string &anchor) {
    const std::string dir = data_dir(anchor);
    if (dir.empty()) return;  // not installed: the library's own default stays
    const std::string path = dir + "/" + model_file(HeightSystem::nn2000);
    // A path longer than 127 characters is not passed, and the library keeps its own default. The
    // length goes to InitVanta as a 16-bit count beside the string.
    if (path.size() > 127) return;
    int16_t len = static_cast<int16_t>(path.size()), st = 0;
    lib.InitVanta(path.c_str(), &len, &st);
}

bool HeightConversion::needed(const System &from, HeightSystem from_hs, const System &to,
                              HeightSystem to_hs) {
    // Also true when exactly one side is geocentric. Two geocentric sides with no height system
    // need nothing here.
    return from_hs != HeightSystem::none || to_hs != HeightSystem::none ||
           from.geocentric != to.geocentric;
}

HeightConversion::HeightConversion(const System &from, HeightSystem from_hs, const System &to,
                                   HeightSystem to_hs, const std::string &anchor)
    : from_(from), to_(to), from_hs_(from_hs), to_hs_(to_hs) {
    // A side without a height system has ellipsoidal heights, as has a
    // geocentric side.
    if (from_hs_ == HeightSystem::none || from_.geocentric) from_hs_ = HeightSystem::ellipsoidal;
    if (to_hs_ == HeightSystem::none || to_.geocentric) to_hs_ = HeightSystem::ellipsoidal;
    // Models are read only for NN2000 and NN1954; an ellipsoidal side gets none. Only the first
    // failure is kept in error_, which ready() reports.
    const auto model = [&](HeightSystem hs) -> std::shared_ptr<const HeightModel> {
        if (hs != HeightSystem::nn2000 && hs != HeightSystem::nn1954) return nullptr;
        const std::string path = model_path(hs, anchor);
        std::string why;
        auto m = HeightModel::load(path, why);
        if (!m && error_.empty())
            error_ = std::string("the ") + height_system_label(hs) +
                     " height model cannot be used: " + why +
                     "; kform installs it under share/kform, or set KFORM_DATA_DIR";
        return m;
    };
    from_model_ = model(from_hs_);
    // Equal height systems share the model already read rather than loading it a second time.
    to_model_ = from_hs_ == to_hs_ ? from_model_ : model(to_hs_);
}

bool HeightConversion::ready(std::string &error) const {
    if (error_.empty()) return true;
    error = error_;
    return false;
}

int HeightConversion::convert(const Build &lib, const PositionStep &step, double x, double y,
                              double h, bool need_height, double &xo, double &yo, double &ho,
                              int16_t &zone, bool &height_lost) const {
    height_lost = false;
    const bool geocentric = from_.geocentric || to_.geocentric;
    // Same height system on both sides: the height goes through unchanged.
    if (!geocentric && (!need_height || from_hs_ == to_hs_)) {
        const int st = step(x, y, h, xo, yo, ho, zone);
        ho = h;
        return st != 0 && st < 200 ? st : 0;
    }
    double lat = 0, lon = 0, h_ell = 0;  // EUREF89 position (seconds) and ellipsoidal height
    bool have_position = false;
    // The geocentric source becomes EUREF89 geographic, from radians to seconds. x and y are
    // replaced so that the step sees kind 6 input, and h becomes the ellipsoidal height.
    if (from_.geocentric) {
        // The library's own geocentric step (kernel.h), compiled in here.
        double b = 0, l = 0;
        int32_t st = 0;
        euref89_from_geocentric(x, y, h, b, l, h_ell, st);
        if (st != 0) return st;
        lat = x = b * kSecondsPerRad;
        lon = y = l * kSecondsPerRad;
        h = h_ell;
        have_position = true;
    }
    // The step sees a geocentric side as EUREF89 geographic; between that
    // and EUREF89 geographic there is nothing for it to do.
    const bool from_geo = from_.geocentric || from_.kind == 6;
    const bool to_geo = to_.geocentric || to_.kind == 6;
    // Geocentric to EUREF89 geographic, or geocentric to geocentric, skips the step. The output is
    // the input position with the target's zone.
    if (geocentric && from_geo && to_geo) {
        xo = x;
        yo = y;
        ho = h;
        zone = to_.zone;
    } else {
        const int st = step(x, y, h, xo, yo, ho, zone);
        if (st != 0 && st < 200) return st;
    }
    const bool models = from_model_ || to_model_;
    // The EUREF89 position is taken from whichever side is kind 6. Otherwise GeoTrans turns the
    // target (when it is kind 7, with its output zone) or the source into kind 6, with heights not
    // passed.
    if (!have_position && models) {
        if (from_geo) {
            lat = x;
            lon = y;
        } else if (to_geo) {
            lat = xo;
            lon = yo;
        } else {
            // From the target when it is EUREF89 UTM (no second run of the
            // municipal formula), otherwise from the source.
            const bool target = to_.kind == 7;
            int16_t k1 = target ? 7 : from_.kind, z1 = target ? zone : from_.zone, k2 = 6, z2 = 0,
                    s = 0;
            double ix = target ? xo : x, iy = target ? yo : y, ih = 0, oh = 0;
            lib.GeoTrans(&k1, &z1, &ix, &iy, &ih, &k2, &z2, &lat, &lon, &oh, &s);
            if (s != 0 && s < 200) return s;
        }
    }
    double n_from = 0, n_to = 0;
    // The models take degrees: 216000 seconds is 60 degrees. If either model needed has no value
    // there, no height is produced.
    if ((from_model_ && !from_model_->value(lat / 3600.0, lon / 3600.0, n_from)) ||
        (to_model_ && !to_model_->value(lat / 3600.0, lon / 3600.0, n_to))) {
        // No value: the height is not converted; the position is, unless
        // it is geocentric and so depends on the height.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        height_lost = !to_.geocentric;
        ho = nan;
        if (to_.geocentric) xo = yo = nan;
        return KFORM_ST_GEOID_OUTSIDE;
    }
    // A geocentric source already has h_ell. Otherwise the source height plus its model value
    // gives it: 100 m in NN2000 with a model value of 40 gives 140 m. Without a source model,
    // n_from stays 0.
    if (!from_.geocentric) h_ell = h + n_from;
    if (to_.geocentric) {
        int32_t s = 0;
        // The output position is still EUREF89 geographic in seconds. It is turned to radians and,
        // with the ellipsoidal height, to X, Y and Z in xo, yo and ho.
        euref89_to_geocentric(xo / kSecondsPerRad, yo / kSecondsPerRad, h_ell, xo, yo, ho, s);
        if (s != 0) return s;
    } else {
        // For example, 140 m ellipsoidal with a target model value of 39 gives 101 m. Without a
        // target model, the ellipsoidal height is returned.
        ho = h_ell - n_to;
    }
    return 0;
}

}  // namespace kform::api
