// sosi.cpp - kform sosi TO IN OUT: converts every coordinate of a SOSI file
// to the system TO and writes the file under a temporary name beside OUT,
// renamed to OUT only once it is complete (output_file.h). A file with a problem, or with a
// position that cannot be converted, leaves OUT as it was. With --fallback
// the positions outside the build's area go through the second build; how
// many did is told on standard error (a SOSI file has no place for it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "converter.h"
#include "output_file.h"
#include "progress.h"
#include "sosi_file.h"

namespace kformcli {
namespace {

// Positions converted per call, between two updates of the progress.
constexpr size_t kChunk = 1 << 16;

// The work of a run for its progress: positions (and heights) converted,
// and the share of the whole a step stands for (positions and heights half
// each where both are converted).
struct Work {
    Progress &progress;
    long done = 0;
    double step_start = 0, step_share = 1;
};

// Converts n positions in chunks on `threads` threads, telling progress
// after each; via (when not null) marks those the fallback build converted.
void convert_chunks(const kform::api::Converter &conv, size_t n, const double *x, const double *y,
                    const double *h, double *xo, double *yo, double *ho, int16_t *status,
                    int threads, bool *via, Work &work) {
    for (size_t at = 0; at < n; at += kChunk) {
        const size_t m = std::min(kChunk, n - at);
        conv.convert(m, x + at, y + at, h ? h + at : nullptr, xo + at, yo + at, ho + at, nullptr,
                     status + at, threads, via ? via + at : nullptr);
        work.done += static_cast<long>(m);
        work.progress.update(work.done, work.step_start + work.step_share *
                                                              static_cast<double>(at + m) /
                                                              static_cast<double>(n));
    }
}

// The height step when TO names a height system ("euref89-utm33+nn2000"):
// the file's heights are in the datum its ...VERT-DATUM names (NN2000, or
// NN1954, which files also call NN54); they go through the national height
// models at each position. A file whose datum is none of those, or missing,
// cannot be converted: each height then fails with status 35. Without a
// height system on TO the heights and ...VERT-DATUM stay as they are.
struct HeightStep {
    const Library &lib;
    const Library *fallback;
    kform::api::Units units;
    kform::api::HeightSystem to_hs;
    int threads;
    Work &work;

    std::string operator()(const System &from, const std::string &datum, size_t n,
                           const double *north, const double *east, double *height,
                           int16_t *status) const {
        using kform::api::HeightSystem;
        const HeightSystem from_hs = kform::api::height_system_named(datum);
        if (from_hs == HeightSystem::none) {
            std::fill(status, status + n, int16_t{KFORM_ST_UNKNOWN_SYSTEM});
            return datum;
        }
        if (from_hs == to_hs) return datum;  // as the file writes it
        // Through EUREF89 geographic: the position's own answer is not used,
        // only the height, which does not depend on the target's projection.
        const System *geo = kform::api::find_system("euref89-geo");
        kform::api::Converter conv(lib, from, *geo, units, false, 0, false, from_hs, to_hs,
                                   kform::api::program_folder());
        conv.set_fallback(fallback);
        std::vector<double> n_out(n), e_out(n), h_out(n);
        work.step_start = 0.5;
        work.step_share = 0.5;
        convert_chunks(conv, n, north, east, height, n_out.data(), e_out.data(), h_out.data(),
                       status, threads, nullptr, work);
        std::copy(h_out.begin(), h_out.end(), height);
        return to_hs == HeightSystem::nn1954 ? "NN1954" : "NN2000";
    }
};

// The whole of a file ("-": standard input); false with errno set on failure.
bool read_all(const std::string &name, std::string &data) {
    const int fd = name == "-" ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data.append(buf, static_cast<size_t>(got));
    }
    const int saved = errno;
    if (fd != 0) ::close(fd);
    errno = saved;
    return ok;
}

}  // namespace

int run_sosi(const Library &lib, const Library *fallback, const Options &opt,
             const std::vector<std::string> &args) {
    if (args.size() != 3) fail_usage("usage: kform sosi TO IN.sos OUT.sos");
    std::string to_name, hs_error;
    kform::api::HeightSystem to_hs = kform::api::HeightSystem::none;
    if (!kform::api::split_height_system(args[0], to_name, to_hs, hs_error)) fail_usage(hs_error);
    const System *to = kform::api::find_system(to_name);
    if (!to) {
        const std::string near = kform::api::nearest_system_name(to_name);
        fail_usage("unknown coordinate system '" + to_name + "'" +
                   (near.empty() ? "" : " (did you mean " + near + "?)") +
                   "; 'kform systems' lists them");
    }
    if (to->sosi == 0)
        fail_usage("'" + to->name + "' has no SOSI code and cannot be the system of a SOSI file");
    if (opt.zone_given) fail_usage("--zone does not apply to sosi: TO names the zone");
    const std::string &in = args[1], &out = args[2];
    const std::string in_name = in == "-" ? "standard input" : in;

    std::string input;
    if (!read_all(in, input)) {
        std::fprintf(stderr, "kform: cannot read %s: %s\n", in_name.c_str(), std::strerror(errno));
        return 1;
    }
    if (!configure(lib, opt)) return 1;
    if (fallback) {
        // The fallback takes the geoid model; extra points are the build's own.
        Options geoid_only = opt;
        geoid_only.extra.clear();
        if (!configure(*fallback, geoid_only)) return 1;
    }

    // The file's own units: metres, or degrees; NGO1948 longitudes from the
    // Oslo meridian unless --greenwich.
    const kform::api::Units units{false, opt.greenwich};
    const int threads = opt.jobs > 0 ? opt.jobs : 1;
    Progress progress("positions", Progress::wanted(opt.quiet));
    progress.set_total(1.0);  // the share is handed over as a part of 1
    Work work{progress};
    if (to_hs != kform::api::HeightSystem::none) work.step_share = 0.5;
    size_t via_count = 0;
    const sosi::Convert convert = [&](const System &from, size_t n, double *north, double *east,
                                      int16_t *status) {
        kform::api::Converter conv(lib, from, *to, units);
        conv.set_fallback(fallback);
        std::vector<double> n_out(n), e_out(n), h_out(n);
        std::unique_ptr<bool[]> via(new bool[n]());
        convert_chunks(conv, n, north, east, nullptr, n_out.data(), e_out.data(), h_out.data(),
                       status, threads, via.get(), work);
        std::copy(n_out.begin(), n_out.end(), north);
        std::copy(e_out.begin(), e_out.end(), east);
        for (size_t i = 0; i < n; ++i) via_count += via[i] && kform::api::converted(status[i]);
    };
    sosi::ConvertHeights heights;
    if (to_hs != kform::api::HeightSystem::none)
        heights = HeightStep{lib, fallback, units, to_hs, threads, work};
    const sosi::Result r = sosi::convert_file(input, *to, convert, heights);
    progress.finish();
    if (!r.ok) {
        for (const sosi::Problem &p : r.problems)
            std::fprintf(stderr, "kform: %s: line %ld: %s\n", in_name.c_str(), p.line,
                         p.message.c_str());
        if (r.failed > r.problems.size())
            std::fprintf(stderr, "kform: %s: ... and %zu more\n", in_name.c_str(),
                         r.failed - r.problems.size());
        if (r.failed)
            std::fprintf(stderr, "kform: %s: %zu of %zu positions could not be converted from %s "
                                 "to %s\n",
                         in_name.c_str(), r.failed, r.positions, r.from->name.c_str(),
                         to->name.c_str());
        if (out == "-")
            std::fprintf(stderr, "kform: nothing written\n");
        else
            std::fprintf(stderr, "kform: %s not written\n", out.c_str());
        return 1;
    }
    // Through a temporary file beside OUT, renamed when whole; a device or a
    // pipe ("-": standard output) is written in place.
    OutputFile file;
    if (!file.open(out) || !file.write(r.output.data(), r.output.size()) || !file.commit()) {
        std::fprintf(stderr, "kform: cannot write %s: %s\n",
                     out == "-" ? "standard output" : out.c_str(), file.error().c_str());
        return 1;
    }
    if (via_count && r.positions)
        std::fprintf(stderr,
                     "kform: %s: %zu of %zu positions (outside the area of build %s) converted "
                     "by the fallback build %s\n",
                     in_name.c_str(), via_count, r.positions, opt.build.c_str(),
                     opt.fallback.c_str());
    if (r.spread_features)
        std::fprintf(stderr,
                     "kform: %s: warning: %zu features have one ..H\xC3\x98YDE whose conversion "
                     "differs by up to %.3f m along their positions; each is written as converted "
                     "at its first position\n",
                     in_name.c_str(), r.spread_features, r.height_spread);
    return 0;
}

}  // namespace kformcli
