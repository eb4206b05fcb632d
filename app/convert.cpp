// convert.cpp - kform convert: reads records of positions from files or
// standard input in the layout they come in (fields.h), converts them with
// the library and writes them in input order, each record as it was but for
// its coordinates. Records are read in blocks; with -j N the blocks are
// converted on N threads while this thread reads ahead and writes finished
// blocks out, so the output and the messages come in the same order as with
// one thread. Output goes to standard output, to -o FILE, or with --suffix
// to one file per input; files are written under a temporary name and
// renamed when complete.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert.h"
#include "convert_output.h"
#include "convert_pool.h"

namespace kformcli {

using namespace convert;

namespace {

// Lines per block: large enough that handing a block to a thread costs
// nothing next to converting it, small enough to keep memory and latency low.
constexpr size_t kBlockLines = 4096;
// A record longer than this (quoted fields may run over lines) is an error.
constexpr size_t kMaxRecord = 1 << 20;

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

// FROM and TO, each of which may carry a height system: "ngo2+nn1954",
// "EPSG:25832+5941". A usage error names what is wrong.
void named_systems(const std::vector<std::string> &args, const System *(&sides)[2],
                   kform::api::HeightSystem (&heights)[2]) {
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
}

// An output that is one of the inputs would be written before (--suffix) or
// while it is read: a usage error naming both.
void refuse_outputs_among_inputs(const Options &opt, const std::vector<std::string> &files) {
    auto same_file = [](const std::string &a, const std::string &b) {
        struct stat sa, sb;
        if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
        return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    };
    for (const std::string &from : files) {
        if (opt.output.empty() && opt.suffix.empty()) return;
        const std::string out = opt.suffix.empty() ? opt.output : suffixed(from, opt.suffix);
        for (const std::string &in : files)
            if (in != "-" && same_file(out, in))
                fail_usage("the output " + out +
                           (opt.suffix.empty() ? std::string() : " (of " + from + ")") +
                           " is the input " + in + ": give the output another name");
    }
}

// One line at a time with its true length (zero bytes included) and its own
// end: LF, CRLF or a lone CR (old Mac files), kept for the output. A line
// longer than kMaxLine is not kept: its first bytes are returned, marked
// too long, and the rest is skipped up to its end, so that memory stays
// bounded whatever the input (/dev/zero has no line end at all).
class LineReader {
  public:
    static constexpr size_t kMaxLine = 1 << 20;
    static constexpr size_t kKeptOfLong = 200;
    LineReader() : buf_(1 << 16) {}
    // A new stream (the next file).
    void reset() {
        pos_ = end_ = 0;
        eof_ = false;
        error_ = 0;
    }
    // Length of the next line (its end included), or -1 at the end of the
    // stream or on a read error (error() tells which).
    ssize_t next(FILE *in) {
        long_ = false;
        size_t scanned = 0;  // bytes from pos_ known to hold no line end
        for (;;) {
            const char *p = buf_.data() + pos_ + scanned;
            const size_t n = end_ - pos_ - scanned;
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', n));
            const char *cr = static_cast<const char *>(std::memchr(p, '\r', nl ? size_t(nl - p) : n));
            const char *stop = nullptr;
            if (cr && (cr + 1 < buf_.data() + end_ || eof_))
                stop = cr + 1 < buf_.data() + end_ && cr[1] == '\n' ? cr + 2 : cr + 1;
            else if (!cr && nl)
                stop = nl + 1;
            if (stop) {
                const size_t content = static_cast<size_t>((cr ? cr : nl) - (buf_.data() + pos_));
                if (content > kMaxLine && !long_) {
                    long_ = true;
                    kept_.assign(buf_.data() + pos_, kKeptOfLong);
                }
                return take(static_cast<size_t>(stop - (buf_.data() + pos_)));
            }
            scanned = cr ? static_cast<size_t>(cr - (buf_.data() + pos_)) : end_ - pos_;
            if (eof_) return end_ > pos_ || long_ ? take(end_ - pos_) : -1;
            if (scanned > kMaxLine) {
                // Too long: its first bytes are kept, the rest is dropped.
                if (!long_) {
                    long_ = true;
                    kept_.assign(buf_.data() + pos_, kKeptOfLong);
                }
                pos_ += scanned;  // a CR at the very end is kept: it may start a CRLF
                scanned = 0;
            }
            if (!fill(in)) eof_ = true;
        }
    }
    const char *line() const { return line_; }
    bool too_long() const { return long_; }
    int error() const { return error_; }

  private:
    // The line of n bytes from pos_; a long one is its first bytes and its end.
    ssize_t take(size_t n) {
        if (long_) {
            size_t e = n;
            while (e > 0 && (buf_[pos_ + e - 1] == '\n' || buf_[pos_ + e - 1] == '\r')) --e;
            kept_.resize(kKeptOfLong);
            kept_.append(buf_.data() + pos_ + e, n - e);
            pos_ += n;
            line_ = kept_.data();
            return static_cast<ssize_t>(kept_.size());
        }
        line_ = buf_.data() + pos_;
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    // Reads more after what is left; false at the end or on an error.
    bool fill(FILE *in) {
        if (pos_ > 0) {
            std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        // The buffer grows with the longest line, up to what a line may hold.
        if (end_ == buf_.size()) buf_.resize(std::min(2 * buf_.size(), kMaxLine + (1 << 16)));
        for (;;) {
            const ssize_t got = ::read(fileno(in), buf_.data() + end_, buf_.size() - end_);
            if (got > 0) {
                end_ += static_cast<size_t>(got);
                return true;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error_ = errno;
            return false;
        }
    }
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false, long_ = false;
    int error_ = 0;
    const char *line_ = nullptr;
    std::string kept_;
};

}  // namespace

int run_convert(const Library &lib, const Library *fallback, const Options &opt,
                const std::vector<std::string> &args) {
    if (args.size() < 2) fail_usage("convert needs FROM and TO");
    const System *sides[2];
    kform::api::HeightSystem heights[2];
    named_systems(args, sides, heights);
    const System &from = *sides[0], &to = *sides[1];
    if (kform::api::chooses_zone(from))
        fail_usage("'" + from.name + "' chooses its zone and can only be a target");
    if (opt.zone_given) check_zone(to, opt.zone);
    if (opt.dms && !is_geographic(to))
        fail_usage("--dms writes geographic results; " + to.name + " is not geographic");
    Layout forced;
    const bool have_forced = forced_layout(opt, forced);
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
    refuse_outputs_among_inputs(opt, files);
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
    // (Not where the results themselves go to the terminal.)
    const bool to_terminal = opt.output.empty() && opt.suffix.empty() && isatty(1) == 1;
    Progress progress("lines", Progress::wanted(opt.quiet) && !to_terminal);
    {
        // The share done is known where every input is a regular file.
        double total = 0;
        struct stat st;
        for (const std::string &f : files) {
            if (f == "-" || ::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                total = 0;
                break;
            }
            total += static_cast<double>(st.st_size);
        }
        progress.set_total(total);
    }
    writer.progress = &progress;
    static char out_buffer[1 << 20];
    OutputFile output;  // -o, or the current file's with --suffix
    bool output_ok = true;  // nothing went missing from -o's output
    if (!opt.output.empty()) {
        if (!output.open(opt.output) || !output.stream()) {
            std::fprintf(stderr, "kform: cannot write %s: %s\n", opt.output.c_str(),
                         output.error().c_str());
            return 1;
        }
        writer.out = output.stream();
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

    const auto coordinates_at = [&](const std::vector<Field> &f) {
        return holds_coordinates(opt, from, f);
    };
    LineReader reader;
    long unreadable = 0, broken = 0;  // files not read, files with a fatal error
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
            if (!output.open(target) || !output.stream()) {
                std::fprintf(stderr, "kform: cannot write %s: %s\n", target.c_str(),
                             output.error().c_str());
                output.abort();
                std::fclose(in);
                ++unreadable;
                continue;
            }
            writer.out = output.stream();
            setvbuf(writer.out, nullptr, _IOFBF, 1 << 20);
        }
        reader.reset();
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
                const ssize_t got = reader.next(in);
                if (got < 0) {
                    // The end of the stream, or a read error (a directory
                    // gives EISDIR).
                    read_error = reader.error();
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
                const char *p = reader.line();
                size_t len = static_cast<size_t>(got);
                const long rec_line = line_no;
                if (reader.too_long()) {
                    record(p, len, rec_line, kTooLong);
                    continue;
                }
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
                            rec.append(reader.line(), static_cast<size_t>(more));
                        }
                        std::string error;
                        bool header = false;
                        if (fields::ends_inside_quotes(rec.data(), rec.size(), layout->layout)) {
                            error = "a quoted field is not closed";
                        } else {
                            size_t c = rec.size();
                            while (c > 0 && (rec[c - 1] == '\n' || rec[c - 1] == '\r')) --c;
                            resolve_columns(opt, from, to, rec.data(), c, *layout, header, error);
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
                        block->lines.insert(block->lines.end(), reader.line(),
                                            reader.line() + more);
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
        if (!writer.failed && read_error) {
            std::fprintf(stderr, "kform: cannot read %s: %s\n",
                         is_stdin ? "standard input" : name.c_str(), std::strerror(read_error));
            ++unreadable;
            file_ok = false;
        }
        if (!is_stdin) std::fclose(in);
        if (!file_ok) output_ok = false;
        if (!opt.suffix.empty()) {
            if (!writer.flush()) {
                std::fprintf(stderr, "kform: cannot write %s: %s\n", output.name().c_str(),
                             std::strerror(writer.error));
                output.abort();
                return 1;
            }
            if (file_ok || output.in_place()) {
                if (!output.commit()) {
                    std::fprintf(stderr, "kform: cannot write %s: %s\n", output.name().c_str(),
                                 output.error().c_str());
                    ++unreadable;
                }
            } else {
                output.abort();
                std::fprintf(stderr, "kform: %s not written\n", output.name().c_str());
            }
            writer.out = stdout;
        }
        if (writer.failed) break;
    }
    drain();
    pool.reset();
    if (!writer.flush()) {
        if (output.is_open()) {
            std::fprintf(stderr, "kform: cannot write %s: %s\n", output.name().c_str(),
                         std::strerror(writer.error));
            output.abort();
        } else {
            report_write_error(writer.error);
        }
        return 1;
    }
    if (!opt.output.empty()) {
        // What went into a device or a pipe is there already; a file is
        // replaced only by a complete output.
        if (!output_ok && !output.in_place()) {
            output.abort();
            std::fprintf(stderr, "kform: %s not written\n", opt.output.c_str());
        } else if (!output.commit()) {
            std::fprintf(stderr, "kform: cannot write %s: %s\n", output.name().c_str(),
                         output.error().c_str());
            return 1;
        }
    }
    progress.finish();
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

