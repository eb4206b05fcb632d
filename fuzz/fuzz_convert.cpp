// Fuzz target: "kform convert" end to end on an arbitrary input file: the
// layout found or forced (fields, headers, quotes, decimal commas), the
// columns, angles in degrees, minutes and seconds, the conversion through the
// Fjellstad build linked in, and the output written to a file. The first
// bytes choose the systems (with or without a height system) and the
// options, the rest is the file. Only choices the command accepts are made,
// so that a usage error never ends the run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "build.h"
#include "cli.h"
#include "convert.h"
#include "fuzz_util.h"
#include "kform.h"
#include "systems.h"

namespace {

// The build linked into this program, as the command would load it.
const kform::api::Build &linked_build() {
    static const kform::api::Build b = [] {
        kform::api::Build b;
        b.name = "fjellstad";
        b.path = "(linked in)";
        b.SosiTrans = SosiTrans;
        b.SosiTrans2 = SosiTrans2;
        b.GeoTrans = GeoTrans;
        b.GeoTrans2 = GeoTrans2;
        b.InitVntf = InitVntf;
        b.InitVanta = InitVanta;
        b.GetVref = GetVref;
        b.VRvnt = VRvnt;
        b.Infvnt = Infvnt;
        b.finomr = finomr;
        b.finomr2 = finomr2;
        b.EkstrapktOn = EkstrapktOn;
        b.EkstrapktOff = EkstrapktOff;
        b.SkrivFellespkt = SkrivFellespkt;
        b.FinnAkse = FinnAkse;
        b.FinnSone = FinnSone;
        b.merskl = merskl;
        b.K522 = K522;
        b.grmise = grmise;
        b.gdec = gdec;
        b.bxtran = bxtran;
        return b;
    }();
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes in{data, size};
    const std::vector<kform::api::System> &all = kform::api::systems();
    std::vector<const kform::api::System *> sources;
    for (const kform::api::System &s : all)
        if (!kform::api::chooses_zone(s)) sources.push_back(&s);
    const kform::api::System &from = *sources[in.take<uint8_t>() % sources.size()];
    const kform::api::System &to = all[in.take<uint8_t>() % all.size()];
    const uint16_t bits = in.take<uint16_t>();
    static const char *const formats[] = {"", "csv", "tsv", "ssv", "plain"};
    static const char *const heights[] = {"", "", "+nn2000", "+nn1954"};
    static const char *const columns[] = {"", "1", "2", "3", "lat", "x"};

    kformcli::Options opt;
    opt.jobs = bits & 1 ? 2 : 1;
    opt.format = formats[(bits >> 1) % 5];
    opt.header = bits & 0x10;
    opt.seconds = bits & 0x20;
    opt.greenwich = bits & 0x40;
    opt.points = bits & 0x80;
    opt.allow_far = bits & 0x100;
    opt.dms = (bits & 0x200) && kformcli::convert::is_geographic(to);
    opt.precision = (bits & 0x400) ? (bits >> 11) % 12 : -1;
    const uint8_t pick = in.take<uint8_t>();
    opt.x = columns[pick % 6];
    opt.y = opt.x.empty() ? "" : columns[(pick / 6) % 6];
    if (opt.y.empty()) opt.x.clear();
    std::string from_name = from.name, to_name = to.name;
    const uint8_t hs = in.take<uint8_t>();
    if (!from.geocentric) from_name += heights[hs & 3];
    if (!to.geocentric) to_name += heights[(hs >> 2) & 3];

    const std::string input = write_scratch("convert-in.txt", in.p, in.n);
    // The output goes into a scratch file through its descriptor, written
    // in place: no temporary file and sync on every run.
    static const int out = ::open((scratch_dir() + "/convert-out.txt").c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::lseek(out, 0, SEEK_SET) != 0 || ::ftruncate(out, 0) != 0) __builtin_trap();
    opt.output = "/proc/self/fd/" + std::to_string(out);
    kformcli::run_convert(linked_build(), nullptr, opt, {from_name, to_name, input});
    return 0;
}
