// convert.cpp - kform convert: reads records of positions from files or
// standard input in the layout they come in (fields.h), converts them with
// the library and writes them in input order, each record as it was but for
// its coordinates. Records are read in blocks; with -j N the blocks are
// converted on N threads while this thread reads ahead and writes finished
// blocks out, so the output and the messages come in the same order as with
// one thread. Output goes to standard output, to -o FILE, or with --suffix
// to one file per input; files are written under a temporary name and
// renamed when complete.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "converter.h"
#include "dms.h"
#include "explain.h"
#include "fields.h"
#include "fixed.h"

namespace kformcli {
namespace {

using fields::Field;
using fields::Format;
using fields::Layout;

// Lines per block: large enough that handing a block to a thread costs
// nothing next to converting it, small enough to keep memory and latency low.
constexpr size_t kBlockLines = 4096;
// A record longer than this (quoted fields may run over lines) is an error.
constexpr size_t kMaxRecord = 1 << 20;
// Failures of one kind reported line by line before only counting them, and
// line numbers listed in a summary.
constexpr long kShownPerKind = 3;
constexpr size_t kListedLines = 8;

// --zone must name a zone or axis of a target that leaves it open, or ask
// the library to choose one; anything else is a usage error naming what is
// allowed.
void check_zone(const System &to, long zone) {
    std::string allowed;
    if (kform::api::names_its_zone(to))
        fail_usage("--zone does not apply to " + to.name +
                   ", which names its zone; name the zone in the system or use the system "
                   "without one (e.g. euref89-utm, ngo, ed50-utm, local)");
    if (kform::api::zone_allowed(to, zone, &allowed)) return;
    if (!kform::api::has_zones(to))
        fail_usage("--zone does not apply to " + to.name +
                   ": only NGO1948, UTM and local targets have zones");
    fail_usage("--zone for " + to.name + " is " + allowed);
}

// The conversion of a run, with the number of decimals it writes.
struct Converter {
    const Options &opt;
    kform::api::Converter core;
    const System &from, &to;
    int prec_to;
    std::string extent;  // of the municipal area, for messages

    Converter(const Library &lib, const Options &o, const System &f, const System &t,
              kform::api::HeightSystem from_hs, kform::api::HeightSystem to_hs)
        : opt(o),
          core(lib, f, t, kform::api::Units{o.seconds, o.greenwich, o.south}, o.zone_given,
               static_cast<int16_t>(o.zone), o.points,  // --zone checked by check_zone
               from_hs, to_hs, kform::api::program_folder()),
          from(core.from()),
          to(core.to()),
          prec_to(precision_for(to)),
          extent(kform::api::area_extent(lib)) {}

    int precision_for(const System &s) const {
        if (opt.precision >= 0) return opt.precision;
        if (s.origin == kform::api::Origin::none) return 4;
        return opt.seconds ? 5 : 9;
    }
    // A geographic value of the caller's units in degrees east of Greenwich.
    double greenwich_degrees(const System &s, double v) const {
        if (opt.seconds) v /= 3600.0;
        if (s.origin == kform::api::Origin::oslo && !opt.greenwich)
            v += kform::api::kOsloSeconds / 3600.0;
        return v;
    }
};

// How the records of one file are laid out and which fields hold what.
struct FileLayout {
    Layout layout;
    int x = -1, y = -1, h = -1, id = -1;  // field indices; -1 none
    bool h_optional = false;  // the default height column: used when it holds a number
    bool defaults = true;     // columns not chosen by the user
    std::vector<std::string> rename;  // new header names of x, y, h
};

enum Kind : char { kData, kHeader, kRaw };

// Text produced for one block.
struct Text {
    std::string buf;
    void put(const char *s, size_t n) { buf.append(s, n); }
    void put(const std::string &s) { buf.append(s); }
    void put(const char *s) { buf.append(s); }
    void put(char c) { buf.push_back(c); }
};

// A failure or warning of one record: its kind (what summaries count) and
// the full message.
struct Event {
    std::string kind, message;
    long line = 0;
    bool warning = false;
};

// A block of input records of one file, and what converting it gave.
struct Block {
    std::string where;  // "FILE: " or empty for standard input
    std::string file;   // the file's name, empty for standard input
    std::shared_ptr<const FileLayout> layout;
    std::vector<char> lines;   // the records, each with its line end if it had one
    std::vector<size_t> ends;  // end of each record in `lines`
    std::vector<long> line_nos;
    std::vector<char> kinds;
    Text out;
    std::vector<Event> events;
    bool done = false;  // guarded by the pool's mutex
};

std::string number_text(double v, int precision, bool comma) {
    char buf[kFixedBufferSize];
    std::string s(buf, write_fixed(buf, v, precision));
    if (comma)
        for (char &c : s)
            if (c == '.') c = ',';
    return s;
}

// Whether a value written in place of field text t takes a decimal comma:
// when t had one, or had no decimal mark in a semicolon file.
bool comma_mark(const std::string &t, const Layout &layout) {
    if (!layout.decimal_comma) return false;
    if (t.find(',') != std::string::npos) return true;
    return layout.format == Format::ssv && t.find('.') == std::string::npos;
}

bool is_geographic(const System &s) { return s.origin != kform::api::Origin::none; }

// Headers name their columns in many ways; these are taken without asking.
int known_column(const std::vector<Field> &header, std::initializer_list<const char *> names) {
    for (const char *n : names) {
        const int i = fields::find_header(header, n);
        if (i >= 0) return i;
    }
    return -1;
}

// The numbers at the start of a record look like degrees, minutes and
// seconds split into fields: D M D M or D M S D M S.
bool looks_split_dms(const std::vector<Field> &f, const Layout &layout) {
    double v[7];
    size_t n = 0;
    while (n < f.size() && n < 7 &&
           fields::read_number(f[n].text, layout, v[n]) == fields::Number::ok)
        ++n;
    const auto minutes = [](double m) { return m >= 0 && m < 60 && m == std::floor(m); };
    const auto seconds = [](double s) { return s >= 0 && s < 60; };
    if (n == 4)
        return std::fabs(v[0]) <= 90 && minutes(v[1]) && std::fabs(v[2]) <= 360 && seconds(v[3]);
    if (n == 6)
        return std::fabs(v[0]) <= 90 && minutes(v[1]) && seconds(v[2]) && std::fabs(v[3]) <= 360 &&
               minutes(v[4]) && seconds(v[5]);
    return false;
}

// Converts every record of a block. Runs on any thread: it touches nothing
// but the block, its file's layout (read only) and the library.
void convert_block(const Converter &conv, Block &block) {
    const Options &opt = conv.opt;
    const System &from = conv.from, &to = conv.to;
    const FileLayout &fl = *block.layout;
    const Layout &layout = fl.layout;
    const bool plain = layout.format == Format::plain;
    const bool show_zone = conv.core.chooses_zone();
    std::vector<Field> f;
    std::string error, added;
    std::vector<std::pair<size_t, std::string>> put;  // field index, new text
    // Converted records are about as long as the input ones.
    block.out.buf.reserve(block.lines.size() + block.lines.size() / 4 + 64);
    size_t begin = 0;
    for (size_t i = 0; i < block.ends.size(); ++i) {
        const long line_no = block.line_nos[i];
        char *line = block.lines.data() + begin;
        size_t n = block.ends[i] - begin;
        begin = block.ends[i];
        Text &out = block.out;
        if (block.kinds[i] == kRaw) {
            out.put(line, n);
            continue;
        }
        size_t content = n;
        if (content > 0 && line[content - 1] == '\n') --content;
        if (content > 0 && line[content - 1] == '\r') --content;
        const char *eol = n > content ? line + content : "\n";
        const size_t eol_n = n > content ? n - content : 1;
        n = content;
        std::string id_text;
        // A record that is not converted: the reason on stderr, the record
        // marked.
        auto reject = [&](const std::string &kind, const std::string &why) {
            char head[48];
            std::snprintf(head, sizeof head, "line %ld", line_no);
            Event e;
            e.kind = kind;
            e.line = line_no;
            e.message = "kform: " + block.where + head +
                        (id_text.empty() ? std::string() : " (" + id_text + ")") + ": " + why;
            block.events.push_back(std::move(e));
            out.put("* ", 2);
            out.put(line, n);
            out.put(eol, eol_n);
        };
        if (std::memchr(line, '\0', n)) {
            reject("the line holds a zero byte", "the line holds a zero byte");
            continue;
        }
        const auto text = [&] { return std::string(line, n); };  // for messages
        size_t q = 0;
        while (q < n && (line[q] == ' ' || line[q] == '\t')) ++q;
        if (q == n || line[q] == '#') {
            out.put(line, n);
            out.put(eol, eol_n);
            continue;
        }
        if (!fields::split(line, n, layout, f, error)) {
            reject("unreadable record", error);
            continue;
        }
        // Fields replaced, in place, and the text added after the coordinates
        // (plain) or at the end of the record (delimited).
        put.clear();
        added.clear();
        int last_coordinate = std::max(fl.x, fl.y);  // additions follow it in plain text
        const auto add = [&](const std::string &t) {
            added += plain ? ' ' : layout.delimiter;
            fields::put_field(added, t, false, layout);
        };
        if (block.kinds[i] == kHeader) {
            const int cols[3] = {fl.x, fl.y, fl.h};
            for (size_t k = 0; k < fl.rename.size() && k < 3; ++k)
                if (cols[k] >= 0 && size_t(cols[k]) < f.size() && !fl.rename[k].empty())
                    put.emplace_back(size_t(cols[k]), fl.rename[k]);
            if (!plain) {
                if (fl.h < 0 && (to.geocentric || from.geocentric)) add("h");
                if (show_zone) add("zone");
                if (opt.points) add("points");
                if (!opt.fallback.empty()) add("via");
            }
        } else {
            if (fl.id >= 0 && size_t(fl.id) < f.size()) id_text = f[size_t(fl.id)].text;
            if (plain && fields::plain_decimal_commas(line, n)) {
                reject("decimal comma",
                       "commas between digits and blanks between fields: decimal commas are "
                       "not read in plain text (--format ssv or tsv reads them): " + text());
                continue;
            }
            if (fl.defaults && f.size() >= 4 && is_geographic(from) && !opt.seconds &&
                looks_split_dms(f, layout)) {
                reject("degrees, minutes and seconds in separate fields",
                       "more numbers than x y [h], and they look like degrees, minutes and "
                       "seconds: write 60:15:00 or 60d15'00\", or choose the columns with "
                       "--x/--y/--h: " + text());
                continue;
            }
            // A coordinate field: a number, or an angle in degrees, minutes
            // and seconds where the source is geographic.
            std::string why, kind;
            auto coordinate = [&](int col, char axis, double &v) -> bool {
                if (col < 0 || size_t(col) >= f.size()) return false;
                const std::string &t = f[size_t(col)].text;
                const fields::Number r = fields::read_number(t, layout, v);
                if (r == fields::Number::ok) return true;
                if (r == fields::Number::decimal_comma) {
                    kind = "decimal comma";
                    why = "decimal comma in '" + t + "', which this layout does not allow "
                          "(--format ssv or tsv reads them)";
                    return false;
                }
                if (!is_geographic(from)) return false;
                char letter = 0;
                std::string e;
                const dms::Read d = dms::parse(t, v, letter, e);
                if (d == dms::Read::bad) {
                    kind = "unreadable angle";
                    why = e;
                    return false;
                }
                if (d != dms::Read::ok) return false;
                if (letter && letter != axis) {
                    kind = "hemisphere letter in the wrong column";
                    why = std::string("'") + t + "' has a " + (letter == 'N' ? "N/S" : "E/W") +
                          " letter in the " + (axis == 'N' ? "latitude" : "longitude") +
                          " column (latitude and longitude swapped?)";
                    return false;
                }
                if (opt.seconds) v *= 3600.0;
                return true;
            };
            double x = 0, y = 0, h = 0;
            bool have_h = false;
            if (!coordinate(fl.x, 'N', x) || !coordinate(fl.y, 'E', y)) {
                if (kind.empty())
                    reject("cannot read two coordinates", "cannot read two coordinates: " + text());
                else
                    reject(kind, why + ": " + text());
                continue;
            }
            if (fl.h >= 0 && size_t(fl.h) < f.size()) {
                const fields::Number r = fields::read_number(f[size_t(fl.h)].text, layout, h);
                have_h = r == fields::Number::ok;
                if (have_h) last_coordinate = std::max(last_coordinate, fl.h);
                if (!have_h && !fl.h_optional) {
                    reject("cannot read the height", "cannot read the height '" +
                                                         f[size_t(fl.h)].text + "': " + text());
                    continue;
                }
            }
            if (from.geocentric && !have_h) {  // Z is not optional
                reject("cannot read three coordinates X Y Z",
                       "cannot read three coordinates X Y Z: " + text());
                continue;
            }
            kform::api::Outcome o;
            conv.core.convert(x, y, h, o, have_h);
            const int st = o.status;
            const bool show_h = have_h || to.geocentric || from.geocentric;
            const bool converted = kform::api::converted(st);
            const double lon_in = is_geographic(from) ? conv.greenwich_degrees(from, y) : NAN;
            if (!converted) {
                reject("status " + std::to_string(st) + ": " + status_message(st),
                       kform::api::explain_status(
                           st, from, to,
                           {is_geographic(from) ? (opt.seconds ? x / 3600.0 : x) : NAN, lon_in,
                            have_h ? h : NAN},
                           conv.extent));
                continue;
            }
            if (!(std::isfinite(o.x) && std::isfinite(o.y) && (!show_h || std::isfinite(o.h)))) {
                reject("the result is not a finite number", "the result is not a finite number");
                continue;
            }
            // Far from the zone's central meridian: latitude and longitude
            // swapped, or the wrong zone.
            double lon = NAN, cm = NAN;
            if (is_geographic(from)) {
                lon = lon_in;
                cm = kform::api::central_meridian(to, show_zone ? 0 : to.zone);
            } else if (is_geographic(to)) {
                lon = conv.greenwich_degrees(to, o.y);
                cm = kform::api::central_meridian(from, from.zone);
            }
            if (std::isfinite(cm) && std::fabs(lon - cm) > 10.0) {
                char msg[200];
                std::snprintf(msg, sizeof msg,
                              "longitude %.6f lies %.1f degrees from the central meridian "
                              "%.4f of %s (latitude and longitude swapped?)",
                              lon, std::fabs(lon - cm), cm,
                              (is_geographic(from) ? to : from).name.c_str());
                if (!opt.allow_far) {
                    reject("far from the central meridian",
                           std::string(msg) + "; --allow-far converts it: " + text());
                    continue;
                }
                Event e;
                e.kind = "converted far from the central meridian (--allow-far)";
                e.line = line_no;
                e.warning = true;
                block.events.push_back(std::move(e));
            }
            if (st != 0) {  // 2xx: converted, with geoid height 0
                Event e;
                e.kind = "status " + std::to_string(st) + ": " + status_message(st);
                e.line = line_no;
                e.warning = true;
                block.events.push_back(std::move(e));
            }
            const auto value = [&](int col, double v, bool latitude, int precision) {
                if (opt.dms && is_geographic(to))
                    return dms::format(opt.seconds ? v / 3600.0 : v, latitude,
                                       opt.precision >= 0 ? std::min(opt.precision, 9) : 5);
                const std::string &t = col >= 0 && size_t(col) < f.size() ? f[size_t(col)].text
                                                                           : std::string();
                const bool comma = comma_mark(t, layout);
                return number_text(v, precision, comma && !plain);
            };
            put.emplace_back(size_t(fl.x), value(fl.x, o.x, true, conv.prec_to));
            put.emplace_back(size_t(fl.y), value(fl.y, o.y, false, conv.prec_to));
            const int prec_h =
                to.geocentric ? conv.prec_to : (opt.precision >= 0 ? opt.precision : 4);
            if (show_h) {
                if (have_h) {
                    put.emplace_back(size_t(fl.h), value(fl.h, o.h, false, prec_h));
                } else {
                    const std::string &t = f[size_t(fl.y)].text;
                    add(number_text(o.h, prec_h, !plain && comma_mark(t, layout)));
                }
            }
            if (show_zone) add(plain ? "zone=" + std::to_string(o.zone) : std::to_string(o.zone));
            if (opt.points) {
                std::string p = plain ? "points=" : "";
                p += std::to_string(o.count);
                for (int k = 0; k < o.count; ++k) {
                    p += k == 0 ? ' ' : ',';
                    p += trim_text(o.ids + 8 * k, 8);
                }
                add(p);
            }
            // The build that converted the line, when --fallback did.
            if (o.via)
                add(plain ? "via=" + opt.fallback : opt.fallback);
            else if (!plain && !opt.fallback.empty())
                add("");
        }
        // The record with its fields replaced; the additions follow the last
        // coordinate field in plain text and end the record otherwise.
        std::sort(put.begin(), put.end());
        size_t insert_after = n;
        if (plain && block.kinds[i] != kHeader) {
            const int last = last_coordinate;
            if (last >= 0 && size_t(last) < f.size()) insert_after = f[size_t(last)].end;
        }
        size_t at = 0;
        bool added_done = added.empty();
        const auto emit = [&](size_t upto) {
            if (upto > at) out.put(line + at, upto - at);
            at = std::max(at, upto);
        };
        for (const auto &[col, t] : put) {
            const Field &fd = f[col];
            if (!added_done && fd.begin >= insert_after) {
                emit(insert_after);
                out.put(added);
                added_done = true;
            }
            emit(fd.begin);
            fields::put_field(out.buf, t, fd.quoted, layout);
            at = fd.end;
        }
        if (!added_done) {
            emit(insert_after);
            out.put(added);
        }
        emit(n);
        out.put(eol, eol_n);
    }
}

// Threads that convert blocks handed to them, in any order.
class Pool {
  public:
    Pool(const Converter &conv, int threads) : conv_(conv) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_) t.join();
    }
    void submit(Block *block) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(block);
        }
        wake_.notify_one();
    }
    void wait(Block *block) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [block] { return block->done; });
    }

  private:
    void work() {
        for (;;) {
            Block *block = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (queue_.empty()) return;  // stopping, nothing left
                block = queue_.front();
                queue_.pop_front();
            }
            convert_block(conv_, *block);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                block->done = true;
            }
            finished_.notify_all();
        }
    }

    const Converter &conv_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<Block *> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};


// A file written under a temporary name in its folder and renamed when it
// is complete, so that no partial output is ever left under its name.
struct OutputFile {
    std::string name, temp;
    FILE *f = nullptr;
    bool open(const std::string &path) {
        name = path;
        temp = path + ".kform-XXXXXX";
        std::vector<char> t(temp.begin(), temp.end());
        t.push_back('\0');
        const int fd = mkstemp(t.data());
        if (fd < 0) return false;
        temp = t.data();
        f = fdopen(fd, "w");
        if (!f) {
            ::close(fd);
            std::remove(temp.c_str());
        }
        return f != nullptr;
    }
    // Renames the finished file into place; false (file removed) on failure.
    bool commit() {
        const bool closed = std::fclose(f) == 0;
        f = nullptr;
        if (closed && std::rename(temp.c_str(), name.c_str()) == 0) return true;
        std::fprintf(stderr, "kform: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
        return false;
    }
    void discard() {
        if (f) std::fclose(f);
        f = nullptr;
        std::remove(temp.c_str());
    }
};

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
    bool progress = false;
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
        const long before = lines;
        lines += static_cast<long>(b.ends.size());
        if (progress && lines / 500000 != before / 500000) {
            if (std::fflush(out) != 0) {
                failed = true;
                error = errno;
                return;
            }
            std::fprintf(stderr, "\rkform: %ld lines", lines);
        }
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

// One line at a time with its true length (zero bytes included), from a
// buffer that getline grows as needed.
struct LineReader {
    char *buf = nullptr;
    size_t cap = 0;
    ~LineReader() { std::free(buf); }
    // Length of the next line (its newline included), or -1 at the end of
    // the stream or on a read error (ferror tells which, errno the cause).
    ssize_t next(FILE *in) { return getline(&buf, &cap, in); }
};


// The name of the output of an input with --suffix: the suffix goes before
// the extension ("a/pts.csv" with "_utm" gives "a/pts_utm.csv").
std::string suffixed(const std::string &path, const std::string &suffix) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

// Decides the columns of a file from its first record that is not blank or
// a comment, and whether that record is a header. False, with the cause in
// error, when the header names no column asked for or the choice is
// contradictory.
bool resolve_columns(const Options &opt, const System &from, const char *rec, size_t n,
                     FileLayout &fl, bool &header, std::string &error) {
    std::vector<Field> f;
    std::string e;
    if (!fields::split(rec, n, fl.layout, f, e)) f.clear();
    fields::Column cx, cy, ch, cid;
    fields::parse_column(opt.x, cx);
    fields::parse_column(opt.y, cy);
    fields::parse_column(opt.h, ch);
    fields::parse_column(opt.id, cid);
    const bool by_name =
        !cx.name.empty() || !cy.name.empty() || !ch.name.empty() || !cid.name.empty();
    const auto index = [&](const fields::Column &c) { return c.number > 0 ? c.number - 1 : -1; };
    fl.x = index(cx);
    fl.y = index(cy);
    fl.h = index(ch);
    fl.id = index(cid);
    fl.defaults = !cx.given() && !cy.given() && !ch.given();
    // Default columns: the first ones that are not the identifier.
    std::vector<int> free_cols;
    for (int k = 0; free_cols.size() < 3; ++k)
        if (k != fl.id) free_cols.push_back(k);
    const int first = opt.order_en ? free_cols[1] : free_cols[0];
    const int second = opt.order_en ? free_cols[0] : free_cols[1];
    header = opt.header || by_name;
    if (!header && f.size() >= 2) {
        // A header: no number (nor angle) where the coordinates should be.
        const auto number = [&](int col) {
            if (col < 0 || size_t(col) >= f.size()) return false;
            double v = 0;
            char letter = 0;
            std::string err;
            return fields::read_number(f[size_t(col)].text, fl.layout, v) !=
                       fields::Number::not_a_number ||
                   (is_geographic(from) && dms::parse(f[size_t(col)].text, v, letter, err) !=
                                               dms::Read::not_dms);
        };
        header = !number(fl.x >= 0 ? fl.x : first) && !number(fl.y >= 0 ? fl.y : second);
    }
    if (header) {
        const auto named = [&](const fields::Column &c, int &col, const char *what) {
            if (c.name.empty()) return true;
            col = fields::find_header(f, c.name);
            if (col >= 0) return true;
            std::string names;
            for (const Field &fd : f) names += (names.empty() ? "'" : ", '") + fd.text + "'";
            error = std::string("the header names no column '") + c.name + "' for " + what +
                    " (its columns: " + names + ")";
            return false;
        };
        if (!named(cx, fl.x, "--x") || !named(cy, fl.y, "--y") || !named(ch, fl.h, "--h") ||
            !named(cid, fl.id, "--id"))
            return false;
        if (fl.defaults) {
            // Names that say what a column holds, where the user chose none.
            const int nx = known_column(f, {"lat", "latitude", "breddegrad", "northing", "north",
                                            "nord", "n"});
            const int ny = known_column(f, {"lon", "long", "longitude", "lengdegrad", "easting",
                                            "east", "øst", "ost", "e"});
            if (nx >= 0 && ny >= 0 && nx != ny) {
                fl.x = nx;
                fl.y = ny;
                fl.h = known_column(f, {"h", "height", "høyde", "hoyde", "z", "elevation",
                                        "altitude"});
                fl.h_optional = true;
                fl.defaults = false;
            }
        }
    }
    if (fl.x < 0 && fl.y < 0) {
        fl.x = first;
        fl.y = second;
        if (fl.h < 0 && !ch.given()) {
            fl.h = free_cols[2];
            fl.h_optional = true;
        }
    }
    if (fl.x < 0 || fl.y < 0) {
        error = "--x and --y go together: give both";
        return false;
    }
    if (fl.x == fl.y || fl.x == fl.h || fl.y == fl.h ||
        (fl.id >= 0 && (fl.id == fl.x || fl.id == fl.y || fl.id == fl.h))) {
        error = "one column is chosen for two of --x, --y, --h and --id";
        return false;
    }
    if (!opt.rename.empty()) {
        size_t s = 0;
        for (;;) {
            const size_t c = opt.rename.find(',', s);
            fl.rename.push_back(opt.rename.substr(s, c == std::string::npos ? c : c - s));
            if (c == std::string::npos) break;
            s = c + 1;
        }
    }
    return true;
}

}  // namespace

int run_convert(const Library &lib, const Library *fallback, const Options &opt,
                const std::vector<std::string> &args) {
    if (args.size() < 2) fail_usage("convert needs FROM and TO");
    // Each name may carry a height system: "ngo2+nn1954", "EPSG:25832+5941".
    const System *sides[2];
    kform::api::HeightSystem heights[2];
    for (int side = 0; side < 2; ++side) {
        std::string name, error;
        if (!kform::api::split_height_system(args[side], name, heights[side], error))
            fail_usage(error);
        sides[side] = kform::api::find_system(name);
        if (!sides[side]) {
            const std::string near = kform::api::nearest_system_name(name);
            fail_usage("unknown coordinate system '" + name + "'" +
                       (near.empty() ? "" : " (did you mean " + near + "?)") +
                       "; 'kform systems' lists them");
        }
        if (sides[side]->geocentric && heights[side] != kform::api::HeightSystem::none)
            fail_usage("'" + sides[side]->name + "' has ellipsoidal heights and takes no height system");
    }
    const System &from = *sides[0], &to = *sides[1];
    if (kform::api::chooses_zone(from))
        fail_usage("'" + from.name + "' chooses its zone and can only be a target");
    if (opt.zone_given) check_zone(to, opt.zone);
    if (opt.dms && !is_geographic(to))
        fail_usage("--dms writes geographic results; " + to.name + " is not geographic");
    // The layout options.
    Layout forced;
    bool have_forced = false;
    if (!opt.format.empty()) {
        Format fm;
        if (!fields::parse_format(opt.format, fm)) fail_usage("--format is csv, tsv, ssv or plain");
        forced = fields::layout_of(fm);
        have_forced = true;
    }
    if (!opt.delimiter.empty()) {
        const std::string &d = opt.delimiter;
        const char c = d == "tab" || d == "\\t" ? '\t'
                       : d == "space"           ? ' '
                       : d.size() == 1          ? d[0]
                                                : 0;
        if (!c || c == '"' || c == '\n' || c == '\r' || (c >= '0' && c <= '9') || c == '.' ||
            c == '-' || c == '+')
            fail_usage("--delimiter is one character (tab and space by name), not a digit, sign, "
                       "point or quote");
        if (c == ' ') {
            forced = fields::layout_of(Format::plain);
        } else {
            if (!have_forced)
                forced = fields::layout_of(c == '\t'  ? Format::tsv
                                           : c == ';' ? Format::ssv
                                                      : Format::csv);
            forced.delimiter = c;
            if (forced.format == Format::plain) forced.format = Format::csv;
            forced.decimal_comma = c != ',';
        }
        have_forced = true;
    }
    for (const std::string *c : {&opt.x, &opt.y, &opt.h, &opt.id}) {
        fields::Column col;
        if (!c->empty() && !fields::parse_column(*c, col))
            fail_usage("a column is a number from 1 or a header name, not '" + *c + "'");
    }
    std::vector<std::string> files(args.begin() + 2, args.end());
    if (files.empty()) files.push_back("-");
    if (!opt.suffix.empty()) {
        if (!opt.output.empty()) fail_usage("-o and --suffix do not go together");
        for (const std::string &f : files)
            if (f == "-") fail_usage("--suffix needs input files, not standard input");
    }
    if (!configure(lib, opt)) return 1;
    if (fallback) {
        // The fallback takes the geoid model; extra points are the build's own.
        Options geoid_only = opt;
        geoid_only.extra.clear();
        if (!configure(*fallback, geoid_only)) return 1;
    }

    Converter conv(lib, opt, from, to, heights[0], heights[1]);
    conv.core.set_fallback(fallback);
    std::string heights_error;
    if (!conv.core.heights_ready(heights_error)) {
        std::fprintf(stderr, "kform: %s\n", heights_error.c_str());
        return 1;
    }

    int jobs = opt.jobs > 0 ? opt.jobs : static_cast<int>(std::thread::hardware_concurrency());
    jobs = std::max(1, jobs);
    std::unique_ptr<Pool> pool;
    if (jobs > 1) pool = std::make_unique<Pool>(conv, jobs);
    // Blocks read but not yet written: enough to keep every thread busy
    // while the oldest is written out.
    const size_t window = jobs > 1 ? 2 * static_cast<size_t>(jobs) : 1;
    std::deque<std::unique_ptr<Block>> pending;

    Writer writer;
    writer.progress = isatty(2);
    static char out_buffer[1 << 20];
    OutputFile output;  // -o, or the current file's with --suffix
    bool output_ok = true;  // nothing went missing from -o's output
    if (!opt.output.empty()) {
        if (!output.open(opt.output)) {
            std::fprintf(stderr, "kform: cannot write %s: %s\n", opt.output.c_str(),
                         std::strerror(errno));
            return 1;
        }
        writer.out = output.f;
    }
    setvbuf(writer.out, out_buffer, _IOFBF, sizeof out_buffer);
    auto write_oldest = [&] {
        Block *b = pending.front().get();
        if (pool) pool->wait(b);
        writer.write(*b);
        pending.pop_front();
    };
    auto drain = [&] {
        while (!pending.empty()) write_oldest();
    };

    // Whether fields hold coordinates where the options expect them: what
    // tells the layout of a file from its first record.
    const auto coordinates_at = [&](const std::vector<Field> &f) {
        fields::Column cx, cy, cid;
        fields::parse_column(opt.x, cx);
        fields::parse_column(opt.y, cy);
        fields::parse_column(opt.id, cid);
        if (!cx.name.empty() || !cy.name.empty()) return false;  // a header comes first
        std::vector<int> free_cols;
        for (int k = 0; free_cols.size() < 2; ++k)
            if (k != cid.number - 1) free_cols.push_back(k);
        const int x = cx.number ? cx.number - 1 : free_cols[opt.order_en ? 1 : 0];
        const int y = cy.number ? cy.number - 1 : free_cols[opt.order_en ? 0 : 1];
        const Layout l = fields::layout_of(Format::ssv);  // any decimal mark
        for (int col : {x, y}) {
            if (size_t(col) >= f.size()) return false;
            double v = 0;
            char letter = 0;
            std::string e;
            if (fields::read_number(f[size_t(col)].text, l, v) != fields::Number::ok &&
                !(is_geographic(from) &&
                  dms::parse(f[size_t(col)].text, v, letter, e) == dms::Read::ok))
                return false;
        }
        return true;
    };
    LineReader reader;
    long unreadable = 0, broken = 0;  // files not read, files with a fatal error
    bool stdin_buffered = false;
    for (const std::string &name : files) {
        const bool is_stdin = name == "-";
        FILE *in = is_stdin ? stdin : std::fopen(name.c_str(), "r");
        if (!in) {
            drain();
            std::fprintf(stderr, "kform: cannot open %s: %s\n", name.c_str(), std::strerror(errno));
            ++unreadable;
            output_ok = false;
            continue;
        }
        if (!opt.suffix.empty()) {
            const std::string target = suffixed(name, opt.suffix);
            if (!output.open(target)) {
                std::fprintf(stderr, "kform: cannot write %s: %s\n", target.c_str(),
                             std::strerror(errno));
                std::fclose(in);
                ++unreadable;
                continue;
            }
            writer.out = output.f;
            setvbuf(writer.out, nullptr, _IOFBF, 1 << 20);
        }
        if (!is_stdin || !stdin_buffered) setvbuf(in, nullptr, _IOFBF, 1 << 20);
        if (is_stdin) stdin_buffered = true;
        // Errors name the file; standard input keeps the plain "line N" form.
        const std::string where = is_stdin ? std::string() : name + ": ";
        long line_no = 0;  // within this file
        bool end_of_file = false, first_line = true, fatal = false;
        int read_error = 0;
        std::shared_ptr<FileLayout> layout;
        while (!end_of_file && !fatal && !writer.failed) {
            auto block = std::make_unique<Block>();
            block->where = where;
            block->file = is_stdin ? std::string() : name;
            auto next_line = [&]() -> ssize_t {
                errno = 0;
                const ssize_t got = reader.next(in);
                if (got < 0) {
                    // getline ends with -1 both at the end and on an error (a
                    // directory gives EISDIR): the stream's error flag tells.
                    read_error = errno;
                    end_of_file = true;
                } else {
                    ++line_no;
                }
                return got;
            };
            auto record = [&](const char *p, size_t len, long no, char kind) {
                block->lines.insert(block->lines.end(), p, p + len);
                block->ends.push_back(block->lines.size());
                block->line_nos.push_back(no);
                block->kinds.push_back(kind);
            };
            while (block->ends.size() < kBlockLines && !fatal) {
                const ssize_t got = next_line();
                if (got < 0) break;
                const char *p = reader.buf;
                size_t len = static_cast<size_t>(got);
                const long rec_line = line_no;
                if (first_line) {
                    first_line = false;
                    if (len >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {  // kept as it was
                        record(p, 3, rec_line, kRaw);
                        p += 3;
                        len -= 3;
                    }
                }
                char kind = kData;
                if (!layout) {
                    size_t q = 0;
                    while (q < len && std::strchr(" \t\r\n", p[q]) && p[q]) ++q;
                    if (q < len && p[q] != '#') {
                        layout = std::make_shared<FileLayout>();
                        size_t content = len;
                        while (content > 0 && (p[content - 1] == '\n' || p[content - 1] == '\r'))
                            --content;
                        layout->layout =
                            have_forced ? forced : fields::detect(p, content, coordinates_at);
                        // The first record may itself go on over lines.
                        std::string rec(p, len);
                        while (fields::ends_inside_quotes(rec.data(), rec.size(), layout->layout) &&
                               rec.size() <= kMaxRecord) {
                            const ssize_t more = next_line();
                            if (more < 0) break;
                            rec.append(reader.buf, static_cast<size_t>(more));
                        }
                        std::string error;
                        bool header = false;
                        if (fields::ends_inside_quotes(rec.data(), rec.size(), layout->layout)) {
                            error = "a quoted field is not closed";
                        } else {
                            size_t c = rec.size();
                            while (c > 0 && (rec[c - 1] == '\n' || rec[c - 1] == '\r')) --c;
                            resolve_columns(opt, from, rec.data(), c, *layout, header, error);
                        }
                        if (!error.empty()) {
                            drain();
                            std::fprintf(stderr, "kform: %sline %ld: %s\n",
                                         where.c_str(), rec_line, error.c_str());
                            fatal = true;
                            break;
                        }
                        record(rec.data(), rec.size(), rec_line, header ? kHeader : kData);
                        continue;
                    }
                } else if (layout->layout.format != Format::plain) {
                    const size_t start = block->lines.size();
                    record(p, len, rec_line, kind);
                    // A quoted field that goes on over lines: the record is
                    // joined up to its closing quote.
                    while (fields::ends_inside_quotes(block->lines.data() + start,
                                                      block->lines.size() - start,
                                                      layout->layout)) {
                        const ssize_t more = next_line();
                        if (more < 0 || block->lines.size() - start > kMaxRecord) {
                            drain();
                            block->ends.pop_back();
                            block->line_nos.pop_back();
                            block->kinds.pop_back();
                            block->lines.resize(start);
                            std::fprintf(stderr,
                                         "kform: %sline %ld: a quoted field is not closed %s\n",
                                         where.c_str(), rec_line,
                                         more < 0 ? "before the end of the file"
                                                  : "within 1 MiB");
                            fatal = true;
                            break;
                        }
                        block->lines.insert(block->lines.end(), reader.buf,
                                            reader.buf + more);
                        block->ends.back() = block->lines.size();
                    }
                    continue;
                }
                record(p, len, rec_line, kind);
            }
            if (block->ends.empty()) break;
            if (!layout) layout = std::make_shared<FileLayout>();  // comments only
            block->layout = layout;
            if (pool) {
                pending.push_back(std::move(block));
                pool->submit(pending.back().get());
                if (pending.size() >= window) write_oldest();
            } else {
                convert_block(conv, *block);
                writer.write(*block);
            }
        }
        drain();
        bool file_ok = !fatal;
        if (fatal) ++broken;
        if (!writer.failed && std::ferror(in)) {
            std::fprintf(stderr, "kform: cannot read %s: %s\n",
                         is_stdin ? "standard input" : name.c_str(), std::strerror(read_error));
            ++unreadable;
            file_ok = false;
        }
        if (!is_stdin) std::fclose(in);
        if (!file_ok) output_ok = false;
        if (!opt.suffix.empty()) {
            if (!writer.flush()) {
                std::fprintf(stderr, "kform: cannot write %s: %s\n", output.name.c_str(),
                             std::strerror(writer.error));
                output.discard();
                return 1;
            }
            if (file_ok) {
                if (!output.commit()) ++unreadable;
            } else {
                output.discard();
                std::fprintf(stderr, "kform: %s not written\n", output.name.c_str());
            }
            writer.out = stdout;
        }
        if (writer.failed) break;
    }
    drain();
    pool.reset();
    if (!writer.flush()) {
        if (output.f) {
            std::fprintf(stderr, "kform: cannot write %s: %s\n", output.name.c_str(),
                         std::strerror(writer.error));
            output.discard();
        } else {
            report_write_error(writer.error);
        }
        return 1;
    }
    if (!opt.output.empty()) {
        if (!output_ok) {
            output.discard();
            std::fprintf(stderr, "kform: %s not written\n", opt.output.c_str());
        } else if (!output.commit()) {
            return 1;
        }
    }
    if (writer.progress && writer.lines >= 500000)
        std::fprintf(stderr, "\rkform: %ld lines\n", writer.lines);
    writer.summaries();
    if (writer.failures)
        std::fprintf(stderr, "kform: %ld of %ld lines could not be converted\n", writer.failures,
                     writer.lines);
    if (unreadable)
        std::fprintf(stderr, "kform: %ld of %zu files could not be read\n", unreadable,
                     files.size());
    return writer.failures || unreadable || broken ? 1 : 0;
}

}  // namespace kformcli
