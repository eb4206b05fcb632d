// temp_dir.h - a directory of its own under the system's temporary
// directory for one test, removed with everything in it at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

class TempDir {
public:
    explicit TempDir(const std::string &prefix = "kform_test") {
        std::random_device rd;
        std::ostringstream name;
        name << prefix << "_" << ::getpid() << "_" << rd();
        path_ = std::filesystem::temp_directory_path() / name.str();
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Writes a file of the given bytes in the directory and returns its path.
    std::filesystem::path file(const std::string &name, const std::string &content) const {
        std::filesystem::path p = path_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};
