// convert.cpp - kform convert: reads lines of positions from files or
// standard input, converts them with the library and writes them in input
// order. Lines are read in blocks; with -j N the blocks are converted on N
// threads while this thread reads ahead and writes finished blocks out, so
// the output and the messages come in the same order as with one thread.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "converter.h"
#include "fixed.h"

namespace kformcli {
namespace {

// Lines per block: large enough that handing a block to a thread costs
// nothing next to converting it, small enough to keep memory and latency low.
constexpr size_t kBlockLines = 4096;

// --zone must name a zone or axis of the target system, or ask the library
// to choose one; anything else is a usage error naming what is allowed.
void check_zone(const System &to, long zone) {
    std::string allowed;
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

    Converter(const Library &lib, const Options &o, const System &f, const System &t,
              kform::api::HeightSystem from_hs, kform::api::HeightSystem to_hs)
        : opt(o),
          core(lib, f, t, kform::api::Units{o.seconds, o.greenwich}, o.zone_given,
               static_cast<int16_t>(o.zone), o.points,  // --zone checked by check_zone
               from_hs, to_hs, kform::api::program_folder()),
          from(core.from()),
          to(core.to()),
          prec_to(precision_for(to)) {}

    int precision_for(const System &s) const {
        if (opt.precision >= 0) return opt.precision;
        if (s.origin == kform::api::Origin::none) return 4;
        return opt.seconds ? 5 : 9;
    }
};

// Text produced for one block: the converted lines, and the messages for
// standard error in the order their lines come.
struct Text {
    std::vector<char> buf;
    void put(const char *s, size_t n) { buf.insert(buf.end(), s, s + n); }
    void put(const std::string &s) { put(s.data(), s.size()); }
    void put(const char *s) { put(s, std::strlen(s)); }
    void put(char c) { buf.push_back(c); }
    void number(double v, int precision) {
        const size_t at = buf.size();
        buf.resize(at + kFixedBufferSize);
        buf.resize(at + write_fixed(buf.data() + at, v, precision));
    }
    // The input line unchanged, marked as not converted.
    void marked(const char *line, size_t n) {
        put("* ", 2);
        put(line, n);
        put('\n');
    }
};

// A block of input lines of one file, and what converting it gave.
struct Block {
    std::string where;          // "FILE: " or empty for standard input
    long first_line = 0;        // number of the first line within its file
    std::vector<char> lines;    // the lines, each with its newline if it had one
    std::vector<size_t> ends;   // end of each line in `lines`
    Text out, messages;
    long failures = 0;
    bool done = false;          // guarded by the pool's mutex
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Converts every line of a block. Runs on any thread: it touches nothing but
// the block and the library.
void convert_block(const Converter &conv, Block &block) {
    const Options &opt = conv.opt;
    const System &from = conv.from, &to = conv.to;
    std::vector<std::pair<const char *, const char *>> fields;
    size_t begin = 0;
    for (size_t i = 0; i < block.ends.size(); ++i) {
        const long line_no = block.first_line + static_cast<long>(i);
        char *line = block.lines.data() + begin;
        size_t n = block.ends[i] - begin;
        begin = block.ends[i];
        Text &out = block.out;
        // A line that is not converted: the reason on stderr, the line marked.
        auto reject = [&](const std::string &why) {
            char head[48];
            std::snprintf(head, sizeof head, "line %ld: ", line_no);
            block.messages.put("kform: ");
            block.messages.put(block.where);
            block.messages.put(head);
            block.messages.put(why);
            block.messages.put('\n');
            ++block.failures;
            out.marked(line, n);
        };
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
        if (std::memchr(line, '\0', n)) {
            reject("the line holds a zero byte");
            continue;
        }
        const std::string text(line, n);  // for messages, which quote the line
        const char *end = line + n;
        const char *q = line;
        while (q < end && (*q == ' ' || *q == '\t')) ++q;
        if (q == end || *q == '#') {
            out.put(line, n);
            out.put('\n');
            continue;
        }
        fields.clear();
        while (q < end) {
            const char *s = q;
            while (q < end && !is_separator(*q)) ++q;
            fields.emplace_back(s, q);
            while (q < end && (*q == ' ' || *q == '\t')) ++q;
            if (q < end && *q == ',') {
                ++q;
                while (q < end && (*q == ' ' || *q == '\t')) ++q;
            }
        }
        double x = 0, y = 0, h = 0;
        bool have_h = false;
        size_t rest = 2;
        if (fields.size() < 2 || !parse_double(fields[0].first, fields[0].second, x) ||
            !parse_double(fields[1].first, fields[1].second, y)) {
            reject("cannot read two coordinates: " + text);
            continue;
        }
        if (fields.size() > 2 && parse_double(fields[2].first, fields[2].second, h)) {
            have_h = true;
            rest = 3;
        }
        if (from.geocentric && !have_h) {  // Z is not optional
            reject("cannot read three coordinates X Y Z: " + text);
            continue;
        }
        kform::api::Outcome o;
        conv.core.convert(x, y, h, o, have_h);
        const double xo = o.x, yo = o.y, ho = o.h;
        const int st = o.status;
        const bool show_h = have_h || to.geocentric || from.geocentric;
        const bool converted = kform::api::converted(st);
        if (converted &&
            !(std::isfinite(xo) && std::isfinite(yo) && (!show_h || std::isfinite(ho)))) {
            reject("the result is not a finite number");
            continue;
        }
        if (st != 0) {
            if (!converted) {  // 2xx: converted, with geoid height 0
                reject("status " + std::to_string(st) + ": " + status_message(st));
                continue;
            }
            char head[48];
            std::snprintf(head, sizeof head, "line %ld: status %d: ", line_no, st);
            block.messages.put("kform: ");
            block.messages.put(block.where);
            block.messages.put(head);
            block.messages.put(status_message(st));
            block.messages.put('\n');
            ++block.failures;
            out.put("* ");
        }
        out.number(xo, conv.prec_to);
        out.put(' ');
        out.number(yo, conv.prec_to);
        if (show_h) {
            out.put(' ');
            out.number(ho, to.geocentric ? conv.prec_to : (opt.precision >= 0 ? opt.precision : 4));
        }
        if (conv.core.chooses_zone()) {
            out.put(" zone=");
            out.put(std::to_string(o.zone));
        }
        if (opt.points) {
            out.put(" points=");
            out.put(std::to_string(o.count));
            for (int k = 0; k < o.count; ++k) {
                out.put(k == 0 ? ' ' : ',');
                out.put(trim_text(o.ids + 8 * k, 8));
            }
        }
        if (o.via) {
            out.put(" via=");
            out.put(opt.fallback);
        }
        for (size_t k = rest; k < fields.size(); ++k) {
            out.put(' ');
            out.put(fields[k].first, static_cast<size_t>(fields[k].second - fields[k].first));
        }
        out.put('\n');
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

// Writes finished blocks to standard output, and their messages to standard
// error, in input order. A failed write is remembered with its errno and
// everything after it is dropped, so that reading can stop.
struct Writer {
    bool failed = false;
    int error = 0;
    long lines = 0, failures = 0;
    bool progress = false;
    void write(const Block &b) {
        if (failed) return;
        if (!b.messages.buf.empty())
            std::fwrite(b.messages.buf.data(), 1, b.messages.buf.size(), stderr);
        failures += b.failures;
        const std::vector<char> &o = b.out.buf;
        if (!o.empty() && std::fwrite(o.data(), 1, o.size(), stdout) != o.size()) {
            failed = true;
            error = errno;
            return;
        }
        const long before = lines;
        lines += static_cast<long>(b.ends.size());
        if (progress && lines / 500000 != before / 500000) {
            if (std::fflush(stdout) != 0) {
                failed = true;
                error = errno;
                return;
            }
            std::fprintf(stderr, "\rkform: %ld lines", lines);
        }
    }
    bool flush() {
        if (!failed && std::fflush(stdout) != 0) {
            failed = true;
            error = errno;
        }
        return !failed;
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

}  // namespace

int run_convert(const Library &lib, const Library *fallback, const Options &opt,
                const std::vector<std::string> &args) {
    if (args.size() < 2) fail_usage("convert needs FROM and TO");
    // Each name may carry a height system: "ngo2+nn1954".
    const System *sides[2];
    kform::api::HeightSystem heights[2];
    for (int side = 0; side < 2; ++side) {
        std::string name, error;
        if (!kform::api::split_height_system(args[side], name, heights[side], error))
            fail_usage(error);
        sides[side] = kform::api::find_system(name);
        if (!sides[side]) fail_usage("unknown coordinate system '" + name + "'");
        if (sides[side]->geocentric && heights[side] != kform::api::HeightSystem::none)
            fail_usage("'" + sides[side]->name + "' has ellipsoidal heights and takes no height system");
    }
    const System &from = *sides[0], &to = *sides[1];
    if (kform::api::chooses_zone(from))
        fail_usage("'" + from.name + "' chooses its zone and can only be a target");
    if (opt.zone_given) check_zone(to, opt.zone);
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
    std::vector<std::string> files(args.begin() + 2, args.end());
    if (files.empty()) files.push_back("-");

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
    setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    auto write_oldest = [&] {
        Block *b = pending.front().get();
        if (pool) pool->wait(b);
        writer.write(*b);
        pending.pop_front();
    };
    auto drain = [&] {
        while (!pending.empty()) write_oldest();
    };

    LineReader reader;
    long unreadable = 0;  // files that could not be opened or read
    bool stdin_buffered = false;
    for (const std::string &name : files) {
        const bool is_stdin = name == "-";
        FILE *in = is_stdin ? stdin : std::fopen(name.c_str(), "r");
        if (!in) {
            drain();
            std::fprintf(stderr, "kform: cannot open %s: %s\n", name.c_str(), std::strerror(errno));
            ++unreadable;
            continue;
        }
        if (!is_stdin || !stdin_buffered) setvbuf(in, nullptr, _IOFBF, 1 << 20);
        if (is_stdin) stdin_buffered = true;
        // Errors name the file; standard input keeps the plain "line N" form.
        const std::string where = is_stdin ? std::string() : name + ": ";
        long line_no = 0;  // within this file
        bool end_of_file = false;
        int read_error = 0;
        while (!end_of_file && !writer.failed) {
            auto block = std::make_unique<Block>();
            block->where = where;
            block->first_line = line_no + 1;
            while (block->ends.size() < kBlockLines) {
                errno = 0;
                const ssize_t got = reader.next(in);
                if (got < 0) {
                    // getline ends with -1 both at the end and on an error (a
                    // directory gives EISDIR): the stream's error flag tells.
                    read_error = errno;
                    end_of_file = true;
                    break;
                }
                block->lines.insert(block->lines.end(), reader.buf, reader.buf + got);
                block->ends.push_back(block->lines.size());
                ++line_no;
            }
            if (block->ends.empty()) break;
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
        if (!writer.failed && std::ferror(in)) {
            std::fprintf(stderr, "kform: cannot read %s: %s\n",
                         is_stdin ? "standard input" : name.c_str(), std::strerror(read_error));
            ++unreadable;
        }
        if (!is_stdin) std::fclose(in);
        if (writer.failed) break;
    }
    drain();
    pool.reset();
    if (!writer.flush()) {
        report_write_error(writer.error);
        return 1;
    }
    if (writer.progress && writer.lines >= 500000)
        std::fprintf(stderr, "\rkform: %ld lines\n", writer.lines);
    if (writer.failures)
        std::fprintf(stderr, "kform: %ld of %ld lines could not be converted\n", writer.failures,
                     writer.lines);
    if (unreadable)
        std::fprintf(stderr, "kform: %ld of %zu files could not be read\n", unreadable,
                     files.size());
    return writer.failures || unreadable ? 1 : 0;
}

}  // namespace kformcli
