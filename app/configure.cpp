// configure.cpp - what --geoid and --extra set in the build before a command
// runs: the geoid model (or the default one) and the extra common points. A
// refused extra-points file is explained with the line the library's own
// reader of such files refuses.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "cli.h"
#include "heights.h"

namespace kformcli {

bool read_extra_file(const std::string &path, kform::ExtraPointText &text) {
    // Only a regular file: opening a FIFO would wait for a writer.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int32_t order = kform::kNoOrder;  // the build reads it from a fresh start
    text = kform::read_extra_point_text(f, order, kform::kExtraPointCapacity);
    std::fclose(f);
    return true;
}

namespace {

// "line N: " where the library's reader of extra-points files refuses the
// file with status; "" where it does not (the file could not be opened, or a
// point could not be converted).
std::string refused_line(const std::string &path, int status) {
    kform::ExtraPointText text;
    if (!read_extra_file(path, text) || text.status != status) return "";
    return "line " + std::to_string(text.line) + ": ";
}

}  // namespace

bool configure(const Library &lib, const Options &opt) {
    // Both settings are tried, so that every failure is reported at once.
    bool ok = true;
    int16_t st = 0;
    if (!opt.geoid.empty()) {
        if (opt.geoid.size() > 127) {
            std::fprintf(stderr, "kform: geoid model file name longer than 127 characters\n");
            ok = false;
        } else {
            int16_t len = static_cast<int16_t>(opt.geoid.size());
            lib.InitVanta(opt.geoid.c_str(), &len, &st);
            if (st != 0) {
                std::fprintf(stderr, "kform: --geoid %s: status %d: %s\n", opt.geoid.c_str(), st,
                             status_message(st));
                ok = false;
            }
        }
    } else {
        lib.InitVntf(&st);  // vntfnor.ini names a model: status 0
        if (st != 0) kform::api::use_default_model(lib, kform::api::program_folder());
    }
    if (!opt.extra.empty()) {
        if (opt.extra.size() > 127) {
            std::fprintf(stderr, "kform: extra-points file name longer than 127 characters\n");
            return false;
        }
        int16_t len = static_cast<int16_t>(opt.extra.size());
        st = 0;
        lib.EkstrapktOn(opt.extra.c_str(), &len, &opt.extra_mode, &st);
        if (st != 0) {
            std::fprintf(stderr, "kform: --extra %s: %sstatus %d: %s\n", opt.extra.c_str(),
                         refused_line(opt.extra, st).c_str(), st, status_message(st));
            ok = false;
        }
    }
    return ok;
}

}  // namespace kformcli
