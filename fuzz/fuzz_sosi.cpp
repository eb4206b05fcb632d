// Fuzz target: the SOSI reader and writer with arbitrary file contents. The
// first byte chooses the target system, the second a stand-in conversion (the
// same values, a shift, a move to far northings, to degrees, refusals,
// results that are not numbers) and, in its top bit, a height step; the rest
// is the file. A file that
// is converted must read again without a problem in its text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "sosi_file.h"

using kform::api::System;
using kformcli::sosi::convert_file;

namespace {

std::vector<const System *> coded_systems() {
    std::vector<const System *> s;
    for (const System &sys : kform::api::systems())
        if (sys.sosi != 0) s.push_back(&sys);
    return s;
}

void stand_in(int mode, const System &to, size_t n, double *north, double *east,
              int16_t *status) {
    for (size_t i = 0; i < n; ++i) {
        status[i] = 0;
        switch (mode) {
            case 0:  // the same values
                break;
            case 1:
                north[i] += 1234.56;
                east[i] -= 789.01;
                break;
            case 2:  // far northings, and spread eastings
                north[i] += 6.6e6;
                east[i] *= 1000.0;
                break;
            case 3:  // to whatever the target counts in
                north[i] = to.origin == kform::api::Origin::none ? 6.6e6 + north[i] * 0.01
                                                                  : 60.0 + north[i] * 1e-7;
                east[i] = to.origin == kform::api::Origin::none ? 5e5 + east[i] * 0.01
                                                                 : 10.0 + east[i] * 1e-7;
                break;
            case 4:  // some refused
                status[i] = (i % 3 == 1) ? 90 : (i % 5 == 4 ? 271 : 0);
                break;
            case 5:  // some not a number
                if (i % 2 == 1) north[i] = std::numeric_limits<double>::quiet_NaN();
                if (i % 3 == 2) east[i] = std::numeric_limits<double>::infinity();
                break;
            default:
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::vector<const System *> targets = coded_systems();
    if (size < 2) return 0;
    const System &to = *targets[data[0] % targets.size()];
    const int mode = data[1] % 6;
    const bool heights = (data[1] & 0x80) != 0;
    const std::string_view file(reinterpret_cast<const char *>(data + 2), size - 2);

    const auto convert = [mode, &to](const System &, size_t n, double *north, double *east,
                                     int16_t *status) { stand_in(mode, to, n, north, east, status); };
    kformcli::sosi::ConvertHeights step;
    if (heights)
        step = [](const System &, const std::string &datum, size_t n, const double *,
                  const double *, double *h, int16_t *status) {
            for (size_t i = 0; i < n; ++i) {
                h[i] = i % 7 == 6 ? h[i] * 1e300 : h[i] + 0.5;
                status[i] = 0;
            }
            return datum == "NN2000" ? std::string("NN1954") : std::string("NN2000");
        };
    const kformcli::sosi::Result r = convert_file(file, to, convert, step);
    if (r.ok != r.problems.empty()) __builtin_trap();
    if (!r.ok) {
        if (!r.output.empty()) __builtin_trap();  // nothing half-written
        return 0;
    }
    // What was written reads again, in the system it names.
    const auto same = [](const System &, size_t n, double *, double *, int16_t *status) {
        std::memset(status, 0, n * sizeof *status);
    };
    const kformcli::sosi::Result again = convert_file(r.output, to, same);
    // (The stand-ins write metres into files in degrees too: such a file
    // holds latitudes beyond the pole, which are refused when read.)
    if (!again.ok && again.problems[0].message.find("span more than") == std::string::npos &&
        again.problems[0].message.find(" degrees north or south") == std::string::npos &&
        again.problems[0].message.find(" degrees east or west") == std::string::npos) {
        std::fprintf(stderr, "written file refused: line %ld: %s\n", again.problems[0].line,
                     again.problems[0].message.c_str());
        __builtin_trap();
    }
    if (again.ok && again.positions != r.positions) __builtin_trap();
    return 0;
}
