// private_trace.cpp - linked into the test programs that look up geoid
// heights: unless KFORM_TRACE_DIR is set (ctest sets it to the build tree),
// the trace file of the Fjellstad build's lookups goes to a folder of the
// test program's own, removed at its end, never to the user's folders.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateTrace {
    std::string dir;
    PrivateTrace() {
        if (getenv("KFORM_TRACE_DIR")) return;
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        std::string t = ((ec ? std::filesystem::path("/tmp") : base) / "kform-trace-XXXXXX").string();
        if (!mkdtemp(t.data())) return;
        dir = t;
        setenv("KFORM_TRACE_DIR", dir.c_str(), 1);
    }
    ~PrivateTrace() {
        if (dir.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
} private_trace;

}  // namespace
