// convert_output.h - where "kform convert" writes: output files that appear
// only when complete, the converted blocks written in input order, and the
// messages about failed lines, a few each and then summed up by cause.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "convert.h"
#include "output_file.h"
#include "progress.h"

namespace kformcli::convert {

// Failures of one kind reported line by line before only counting them, and
// line numbers listed in a summary.
constexpr long kShownPerKind = 3;
constexpr size_t kListedLines = 8;

// What a summary counts of one kind of failure or warning.
struct Tally {
    long count = 0;
    bool warning = false;
    std::vector<std::pair<std::string, long>> lines;  // the first few: file, line
};

// Writes finished blocks and their messages in input order. Failures are
// reported line by line up to a few of each kind; every kind is summed up at
// the end with its count and first line numbers. A failed write is
// remembered with its errno and everything after it is dropped, so that
// reading can stop.
struct Writer {
    FILE *out = stdout;
    bool failed = false;
    int error = 0;
    long lines = 0, failures = 0;
    Progress *progress = nullptr;  // shown on a terminal
    double bytes = 0;              // of the records written
    std::vector<std::pair<std::string, Tally>> tallies;  // in the order first met
    void write(const Block &b) {
        if (failed) return;
        for (const Event &e : b.events) {
            auto it = std::find_if(tallies.begin(), tallies.end(),
                                   [&](const auto &t) { return t.first == e.kind; });
            if (it == tallies.end()) {
                tallies.emplace_back(e.kind, Tally());
                it = tallies.end() - 1;
            }
            Tally &t = it->second;
            t.warning = e.warning;
            ++t.count;
            if (!e.warning) {
                ++failures;
                if (t.count <= kShownPerKind) std::fprintf(stderr, "%s\n", e.message.c_str());
            }
            if (t.lines.size() < kListedLines)
                t.lines.emplace_back(b.file, e.line);
        }
        const std::string &o = b.out.buf;
        if (!o.empty() && std::fwrite(o.data(), 1, o.size(), out) != o.size()) {
            failed = true;
            error = errno;
            return;
        }
        // A byte-order mark travels as a record of its own, but is no line.
        lines += static_cast<long>(b.ends.size()) -
                 static_cast<long>(std::count(b.kinds.begin(), b.kinds.end(), kRaw));
        bytes += static_cast<double>(b.lines.size());
        if (progress) progress->update(lines, bytes);
    }
    bool flush() {
        if (!failed && std::fflush(out) != 0) {
            failed = true;
            error = errno;
        }
        return !failed;
    }
    void summaries() const {
        for (const auto &[kind, t] : tallies) {
            if (!t.warning && t.count <= kShownPerKind) continue;  // each shown already
            // "lines 3, 9 of a.csv": the file named once when all are in one;
            // "a.csv:3, b.csv:1" otherwise.
            bool one_file = true;
            for (const auto &l : t.lines) one_file = one_file && l.first == t.lines[0].first;
            std::string list;
            for (const auto &[file, line] : t.lines)
                list += (list.empty() ? "" : ", ") +
                        (one_file || file.empty() ? "" : file + ":") + std::to_string(line);
            if (t.count > static_cast<long>(t.lines.size())) list += ", ...";
            if (one_file && !t.lines[0].first.empty()) list += " of " + t.lines[0].first;
            std::fprintf(stderr, "kform: %s%s: %ld line%s (%s %s)\n",
                         t.warning ? "warning: " : "", kind.c_str(), t.count,
                         t.count == 1 ? "" : "s", t.count == 1 ? "line" : "lines", list.c_str());
        }
    }
};

// The name of the output of an input with --suffix: the suffix goes before
// the extension ("a/pts.csv" with "_utm" gives "a/pts_utm.csv").
inline std::string suffixed(const std::string &path, const std::string &suffix) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

}  // namespace kformcli::convert
