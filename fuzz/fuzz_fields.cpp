// Fuzz target: the command's delimited-text and angle reader. The first
// byte picks the layout (detected by characters or by the fields, plain,
// csv, tsv, ssv); the rest is one record. Every field must lie inside the record, in order; every number and
// angle read must be finite; an angle written back must read back to
// itself; and a field written in its layout must split back to its text.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dms.h"
#include "fields.h"

using namespace kformcli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const char *rec = reinterpret_cast<const char *>(data + 1);
    const size_t n = size - 1;
    fields::Layout layout;
    switch (data[0] % 5) {
        case 0:
            // The high bit asks for the layout that gives two numbers first.
            layout = data[0] & 0x80
                         ? fields::detect(rec, n,
                                          [](const std::vector<fields::Field> &f) {
                                              double v = 0;
                                              return f.size() >= 2 &&
                                                     fields::read_number(
                                                         f[0].text,
                                                         fields::layout_of(fields::Format::ssv),
                                                         v) == fields::Number::ok;
                                          })
                         : fields::detect(rec, n);
            break;
        case 1: layout = fields::layout_of(fields::Format::plain); break;
        case 2: layout = fields::layout_of(fields::Format::csv); break;
        case 3: layout = fields::layout_of(fields::Format::tsv); break;
        default: layout = fields::layout_of(fields::Format::ssv); break;
    }
    (void)fields::ends_inside_quotes(rec, n, layout);
    (void)fields::plain_decimal_commas(rec, n);
    std::vector<fields::Field> f;
    std::string error;
    if (!fields::split(rec, n, layout, f, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    size_t last = 0;
    for (const fields::Field &fd : f) {
        if (fd.begin < last || fd.end < fd.begin || fd.end > n) __builtin_trap();
        last = fd.end;
        double v = 0;
        if (fields::read_number(fd.text, layout, v) == fields::Number::ok && !std::isfinite(v))
            __builtin_trap();
        char letter = 0;
        std::string e;
        if (dms::parse(fd.text, v, letter, e) == dms::Read::ok) {
            if (!std::isfinite(v)) __builtin_trap();
            if (std::fabs(v) < 1e6) {
                double back = 0;
                char l2 = 0;
                const std::string written = dms::format(v, letter != 'E', 6);
                if (dms::parse(written, back, l2, e) != dms::Read::ok) __builtin_trap();
                if (std::fabs(back - v) > 1e-8) __builtin_trap();
            }
        }
        // Written in the layout and split again, the field is itself.
        if (layout.format != fields::Format::plain) {
            std::string out;
            fields::put_field(out, fd.text, fd.quoted, layout);
            std::vector<fields::Field> again;
            if (!fields::split(out.data(), out.size(), layout, again, e) || again.size() != 1 ||
                again[0].text != fd.text)
                __builtin_trap();
        }
    }
    return 0;
}
