// cli_run.h - the kform command run by the tests as a user runs it: from a
// folder of the test program's own, with standard input from a file and
// both outputs captured, apart from the terminal the tests run in.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/shell.h"

namespace kform_cli_test {

inline std::string slurp(const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Result {
    int exit_code = -1;
    std::string out, err;
};

// The test program's own folder for its files, removed when it ends: no
// test depends on what else is in the system's temporary folder.
inline const std::filesystem::path &scratch() {
    static const struct Dir {
        std::filesystem::path path;
        Dir() {
            std::string t = (std::filesystem::temp_directory_path() / "kform-cli-XXXXXX").string();
            if (!::mkdtemp(t.data())) std::abort();
            path = t;
        }
        ~Dir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

inline std::string temp_path(const std::string &name) { return (scratch() / name).string(); }

// A device that fails every write with "No space left on device" (like
// /dev/full), made in the test's own folder; empty when no device node can
// be made here (not root).
inline std::string full_device() {
    const std::string path = temp_path("full");
    std::filesystem::remove(path);
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return "";
    return path;
}

// Runs a shell command line with the given standard input; captures both
// outputs (standard output goes to stdout_to instead when that is given).
inline Result run_line(const std::string &line, const std::string &input = "",
                       const std::string &stdout_to = "") {
    const std::string in = temp_path("in"), out = temp_path("out"), err = temp_path("err");
    std::ofstream(in, std::ios::binary) << input;
    const std::string cmd = "{ " + line + "\n} <" + in + " >" +
                            (stdout_to.empty() ? out : stdout_to) + " 2>" + err;
    Result r;
    int status = kform_test::shell(cmd);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

// Runs the command with the given arguments, as run_line.
inline Result run(const std::string &args, const std::string &input = "",
                  const std::string &stdout_to = "") {
    return run_line(std::string(KFORM_CLI) + " " + args, input, stdout_to);
}

}  // namespace kform_cli_test
