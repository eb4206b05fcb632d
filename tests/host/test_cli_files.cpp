// The files the kform command writes: a device or a FIFO written in place
// and never replaced, temporary files that are private and never followed,
// modes kept, failed writes that keep the old file and say so, temporary
// files removed when a signal ends the command, and outputs that would
// overwrite an input refused. Devices, FIFOs and the small full file system
// are made in the test's own folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

using namespace kform_cli_test;
namespace fs = std::filesystem;

const std::string kSosi = std::string(KFORM_TEST_DIR) + "/fixtures/sosi/groups.sos";

// A fresh sub-folder of the test's own folder.
std::string folder(const std::string &name) {
    const std::string dir = temp_path(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

bool is_char_device(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

mode_t mode_of(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Names in dir that are left-over temporary files or folders of kform.
std::vector<std::string> leftovers(const std::string &dir) {
    std::vector<std::string> found;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".kform-") != std::string::npos || name.find(".tmp") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

bool write_all(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Each command that writes a file, with OUT standing for the output.
struct Writer {
    const char *what;
    std::string args;  // OUT is replaced by the output's name
    std::string input;
};

std::vector<Writer> writers() {
    return {{"convert -o", "convert -o OUT euref89-geo euref89-utm32", "60 10\n"},
            {"sosi", "sosi euref89-utm33 " + kSosi + " OUT", ""},
            {"map", "map OUT", ""},
            {"points", "points OUT", ""}};
}

std::string with_out(std::string args, const std::string &out) {
    args.replace(args.find("OUT"), 3, out);
    return args;
}

// A device is written in place, whatever the command: it stays the device it
// was (the machine's /dev/null was once turned into a regular file so).
TEST(CliFiles, DevicesAndFifosAreWrittenInPlace) {
    const std::string dir = folder("devices");
    const std::string null = dir + "/null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    for (const Writer &w : writers()) {
        const Result r = run(with_out(w.args, null), w.input);
        EXPECT_EQ(r.exit_code, 0) << w.what << "\n" << r.err;
        EXPECT_TRUE(is_char_device(null)) << w.what;
        EXPECT_EQ(leftovers(dir), std::vector<std::string>()) << w.what;
    }
    // --suffix whose output name is a device.
    std::ofstream(dir + "/p.txt") << "60 10\n";
    ASSERT_EQ(::mknod((dir + "/p_g.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const Result suffix = run("convert --suffix _g euref89-geo euref89-utm32 " + dir + "/p.txt");
    EXPECT_EQ(suffix.exit_code, 0) << suffix.err;
    EXPECT_TRUE(is_char_device(dir + "/p_g.txt"));

    // Standard output by its name, and a FIFO with a reader: the whole
    // output arrives there.
    const Result self = run("convert -o /proc/self/fd/1 euref89-geo euref89-utm32", "60 10\n");
    EXPECT_EQ(self.exit_code, 0) << self.err;
    EXPECT_EQ(self.out, "6651832.7353 555776.2668\n");
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Result piped =
        run_line(std::string(KFORM_CLI) + " map " + fifo + " & cat " + fifo + "; wait $!");
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_NE(piped.out.find("</svg>"), std::string::npos);
    struct stat st;
    EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// Temporary files cannot be foreseen and are never followed: a link planted
// under the name the map would once have used (OUT.tmpPID) stays a link to
// an untouched file. A new output gets the mode the umask gives, a replaced
// one keeps its own.
TEST(CliFiles, TemporaryFilesArePrivateAndModesKept) {
    const std::string dir = folder("private");
    std::ofstream(dir + "/victim") << "keep";
    // The shell plants the link under its own PID, which kform gets by exec.
    const Result map =
        run_line("sh -c 'ln -s " + dir + "/victim " + dir + "/o.svg.tmp$$ && exec " +
            std::string(KFORM_CLI) + " map " + dir + "/o.svg'");
    EXPECT_EQ(map.exit_code, 0) << map.err;
    EXPECT_EQ(slurp(dir + "/victim"), "keep");
    EXPECT_NE(slurp(dir + "/o.svg").find("</svg>"), std::string::npos);
    for (const std::string &name : leftovers(dir)) fs::remove(dir + "/" + name);  // the link

    for (const Writer &w : writers()) {
        const std::string out = dir + "/new-" + std::string(w.what).substr(0, 3);
        fs::remove(out);
        const Result fresh = run_line("umask 027; " + std::string(KFORM_CLI) + " " +
                                 with_out(w.args, out),
                                 w.input);
        EXPECT_EQ(fresh.exit_code, 0) << w.what << "\n" << fresh.err;
        EXPECT_EQ(mode_of(out), 0640u) << w.what;
        ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
        const Result again = run(with_out(w.args, out), w.input);
        EXPECT_EQ(again.exit_code, 0) << w.what << "\n" << again.err;
        EXPECT_EQ(mode_of(out), 0604u) << w.what;
    }
    const std::string in = dir + "/in.txt";
    std::ofstream(in) << "60 10\n";
    fs::remove(dir + "/in_g.txt");
    const Result suffix = run_line("umask 022; " + std::string(KFORM_CLI) +
                              " convert --suffix _g euref89-geo euref89-utm32 " + in);
    EXPECT_EQ(suffix.exit_code, 0) << suffix.err;
    EXPECT_EQ(mode_of(dir + "/in_g.txt"), 0644u);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>());
}

// A small file system of the test's own, mounted on a folder and detached
// at the end; skipped where mounting is not permitted.
struct SmallDisk {
    std::string dir;
    bool mounted = false;
    explicit SmallDisk(const std::string &name) : dir(folder(name)) {
        mounted = ::mount("kform-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=4k,mode=0755") == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
    }
};

// On a full disk every command fails with the cause, and the old file stays
// as it was; nothing is left behind.
TEST(CliFiles, FailedWritesKeepTheOldFileAndSaySo) {
    SmallDisk disk("disk");
    if (!disk.mounted) GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string out = disk.dir + "/o.txt";
    std::ofstream(out) << "old\n";
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "60 10\n";
    for (Writer w : writers()) {
        if (std::string(w.what) == "convert -o") w.input = many;
        const Result r = run(with_out(w.args, out), w.input);
        EXPECT_EQ(r.exit_code, 1) << w.what << "\n" << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << w.what << "\n"
                                                                           << r.err;
        EXPECT_EQ(slurp(out), "old\n") << w.what;
        EXPECT_EQ(leftovers(disk.dir), std::vector<std::string>()) << w.what;
    }
    const std::string full = full_device();
    if (full.empty()) return;
    for (const Writer &w : writers()) {
        const Result r = run(with_out(w.args, full), w.input);
        EXPECT_EQ(r.exit_code, 1) << w.what << "\n" << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << w.what << "\n"
                                                                           << r.err;
        EXPECT_TRUE(is_char_device(full)) << w.what;
    }
}

// kform convert -o OUT reading from a FIFO that never ends, ended by a signal
// once it has taken in more than a pipe holds (so it has opened OUT): the
// command ends by the signal, OUT is as it was and no temporary file is left.
TEST(CliFiles, SignalsRemoveTheTemporaryFiles) {
    const std::string dir = folder("signals");
    const std::string out = dir + "/out.txt", fifo = dir + "/in";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string lines;
    for (int i = 0; i < 100000; ++i) lines += "60 10\n";
    struct sigaction ignore {}, old_pipe {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old_pipe);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char *how : {"-o", "--suffix"}) {
            std::ofstream(out) << "old\n";
            const bool suffix = std::string(how) == "--suffix";
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::setsid();
                for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
                const int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(err, 2);
                std::vector<std::string> argv = {KFORM_CLI, "convert"};
                if (suffix) {
                    argv.insert(argv.end(), {"--suffix", "_out", "84", "22", fifo});
                } else {
                    const int in = ::open(fifo.c_str(), O_RDONLY);
                    ::dup2(in, 0);
                    argv.insert(argv.end(), {"-o", out, "84", "22"});
                }
                std::vector<char *> args;
                for (std::string &a : argv) args.push_back(a.data());
                args.push_back(nullptr);
                ::execv(args[0], args.data());
                ::_exit(127);
            }
            const int w = ::open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(w, 0);
            // Written whole only once the command has read all but what the
            // pipe holds.
            EXPECT_TRUE(write_all(w, lines)) << how;
            ::kill(pid, sig);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ::close(w);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
                << how << " signal " << sig << " status " << status << "\n"
                << slurp(dir + "/err");
            EXPECT_EQ(slurp(out), "old\n") << how;
            EXPECT_EQ(leftovers(dir), std::vector<std::string>()) << how << " signal " << sig;
        }
    }
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
}

// An output that is one of the inputs is refused before anything is read or
// written: --suffix would overwrite p_g.txt before reading it.
TEST(CliFiles, AnOutputThatIsAnInputIsRefused) {
    const std::string dir = folder("same");
    const std::string p = dir + "/p.txt", pg = dir + "/p_g.txt";
    std::ofstream(p) << "6651832.7353 555776.2668\n";
    std::ofstream(pg) << "60 10\n";
    const Result suffix = run("convert --suffix _g euref89-utm32 euref89-geo " + p + " " + pg);
    EXPECT_EQ(suffix.exit_code, 2);
    EXPECT_NE(suffix.err.find(pg), std::string::npos) << suffix.err;
    EXPECT_NE(suffix.err.find(p), std::string::npos) << suffix.err;
    EXPECT_EQ(slurp(pg), "60 10\n");
    EXPECT_FALSE(fs::exists(dir + "/p_g_g.txt"));
    const Result same = run("convert -o " + pg + " euref89-geo euref89-utm32 " + pg);
    EXPECT_EQ(same.exit_code, 2) << same.err;
    EXPECT_EQ(slurp(pg), "60 10\n");
}

// ---- what the command reads -------------------------------------------------

// CR, LF and CRLF line ends are read, and each record keeps its own in the
// output.
TEST(CliInput, LineEndsOfEveryKind) {
    struct Case {
        const char *input, *expected;
    } cases[] = {
        {"lat,lon,id\r60,10,a\r59,10,b\r",
         "lat,lon,id\r6651832.7353,555776.2668,a\r6540481.7784,557450.9413,b\r"},
        {"lat;lon\r60;10\r59;10\r", "lat;lon\r6651832,7353;555776,2668\r6540481,7784;557450,9413\r"},
        {"60\t10\r59\t10\r", "6651832.7353\t555776.2668\r6540481.7784\t557450.9413\r"},
        {"60 10\r\n59 10\r60 10\n", "6651832.7353 555776.2668\r\n6540481.7784 557450.9413\r"
                                  "6651832.7353 555776.2668\n"},
    };
    for (const Case &c : cases) {
        const Result r = run("convert euref89-geo euref89-utm32", c.input);
        EXPECT_EQ(r.exit_code, 0) << c.input << "\n" << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

// A line longer than 1 MiB is a bad line, reported with its first bytes, and
// the run goes on; a map's file that cannot be read fails the run.
TEST(CliInput, LongLinesAndUnreadableFiles) {
    const std::string input = std::string(2u << 20, '7') + "\n60 10\n";
    const Result r = run("convert 84 22", input);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "* " + std::string(200, '7') + "\n6651832.7353 555776.2668\n");
    EXPECT_NE(r.err.find("line 1: the line is longer than 1 MiB"), std::string::npos);
    EXPECT_LT(r.err.size(), 1000u);
    // At the limit, past it with a CR end, and past it without an end at all.
    const struct {
        size_t length;
        const char *end;
        bool too_long;
    } limits[] = {{1u << 20, "\n", false}, {(1u << 20) + 1, "\r", true}, {3u << 20, "", true}};
    for (const auto &l : limits) {
        const Result at = run("convert 84 22", std::string(l.length, '7') + l.end);
        EXPECT_EQ(at.exit_code, 1) << l.length;
        EXPECT_EQ(at.err.find("longer than 1 MiB") != std::string::npos, l.too_long)
            << l.length << at.err.substr(0, 300);
    }
    const std::string dir = folder("map-input");
    const Result map = run("map " + dir + "/o.svg " + dir);
    EXPECT_EQ(map.exit_code, 1);
    EXPECT_NE(map.err.find("Is a directory"), std::string::npos) << map.err;
    EXPECT_FALSE(fs::exists(dir + "/o.svg"));
}

// Latitudes beyond 90 degrees and longitudes beyond a full turn are bad lines
// in every conversion, within one datum too.
TEST(CliInput, PositionsOffTheEarthAreRefused) {
    for (const char *systems : {"euref89-geo euref89-geo", "euref89-geo euref89-geo+nn1954",
                                "ngo-geo ngo-geo", "euref89-geo euref89-utm32"}) {
        const Result r = run(std::string("convert ") + systems, "95 10\n-91 10\n1e300 10\n60 400\n");
        EXPECT_EQ(r.exit_code, 1) << systems;
        EXPECT_EQ(r.out, "* 95 10\n* -91 10\n* 1e300 10\n* 60 400\n") << systems;
        EXPECT_NE(r.err.find("the latitude 95 lies beyond 90 degrees"), std::string::npos)
            << systems << "\n" << r.err;
        EXPECT_NE(r.err.find("the longitude 400 lies beyond 360 degrees"), std::string::npos)
            << systems << "\n" << r.err;
    }
}

// Messages quote at most 200 bytes of a line, control characters escaped,
// and no number as hundreds of digits; an extra point's identifier in ISO
// 8859-1 with a control character makes well-formed UTF-8 XML.
TEST(CliInput, MessagesAndPicturesStayReadable) {
    const Result r = run("convert 84 euref89-utm32",
                         "60 10\n\x1b[31mred\x01 10\n60 1" + std::string(308, '0') + "\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("\\x1b[31mred\\x01 10"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find(std::string(250, '0')), std::string::npos) << r.err;

    const std::string dir = folder("ids");
    const std::string extra = std::string(KFORM_TEST_DIR) + "/fixtures/ekstra/order_pne.txt";
    std::string head;
    std::ifstream extra_file(extra);
    std::getline(extra_file, head);
    std::ofstream(dir + "/e.txt") << head << "\nS\xe6\x01<1 6451814.663 423331.937 22480.961 -40544.596\n";
    const Result map = run("--extra " + dir + "/e.txt map " + dir + "/o.svg");
    EXPECT_EQ(map.exit_code, 0) << map.err;
    const std::string svg = slurp(dir + "/o.svg");
    EXPECT_NE(svg.find("<title>S\xc3\xa6\\x01&lt;1</title>"), std::string::npos);
    for (char c : svg) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int(c);
}

// A geoid model whose name holds a blank is shown whole, and present.
TEST(CliInput, GeoidNamesWithBlanksAreShownWhole) {
    const std::string dir = folder("geoid names");
    const std::string model = dir + "/with space.bin";
    fs::create_symlink(std::string(KFORM_DATA_DIR) + "/href2018b_nn2000.bin", model);
    const Result r = run("--geoid '" + model + "' info");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("geoid model:    " + model + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FILE MISSING"), std::string::npos) << r.out;
}

}  // namespace
