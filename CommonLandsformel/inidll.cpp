// inidll.cpp - the geoid model file name: InitVntf reads it from vntfnor.ini in
// the current directory, InitVanta sets it from the caller, GetVref returns
// it. The name is the one piece of process-wide state of this unit; it is
// set and read whole under a lock.
#include "inidll.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

#include "kform.h"

namespace kform {

namespace {

// 128 bytes, blank-padded; all zero until a name has been set.
struct GeoidNameState {
    char name[kGeoidNameLength];
};
GeoidNameState g_geoid_name = {};
std::mutex g_geoid_name_lock;

constexpr const char kIniName[] = "vntfnor.ini";
constexpr const char kDefaultName[] = "HXVREF96.BIN";
constexpr int kRecord = 80;        // ini lines are read as 80-character records
constexpr int kLastKeyStart = 70;  // keys and the section tag start at 1..70
// An ini file is a few lines; reading stops (as at end of file) after this
// many bytes so that an absurd file cannot keep InitVntf busy.
constexpr long kIniByteLimit = 1L << 24;

// The first n characters of text (at most 128), blank-padded.
void pad_name(const char *text, std::size_t n, char (&name)[kGeoidNameLength]) {
    if (n > kGeoidNameLength) n = kGeoidNameLength;
    std::memset(name, ' ', kGeoidNameLength);
    if (n > 0) std::memcpy(name, text, n);
}

void publish_name(const char (&name)[kGeoidNameLength]) {
    std::lock_guard<std::mutex> hold(g_geoid_name_lock);
    std::memcpy(g_geoid_name.name, name, kGeoidNameLength);
}

void set_name(const char *text, std::size_t n) {
    char name[kGeoidNameLength];
    pad_name(text, n, name);
    publish_name(name);
}

// Reads one line of the ini file into an 80-character blank-padded record;
// longer lines are cut. A carriage return before the line feed belongs to the
// line end and is blanked here, before any key is looked at: a file written
// with CR-LF line ends would otherwise carry the CR into the geoid file name.
// Returns false at end of file (nothing read) or on a read error.
bool read_record(std::FILE *f, char (&line)[kRecord], long &budget) {
    std::memset(line, ' ', kRecord);
    int n = 0;
    bool any = false;
    for (;;) {
        if (budget <= 0) return false;
        int c = std::fgetc(f);
        if (c == EOF) {
            if (std::ferror(f)) return false;
            break;
        }
        --budget;
        any = true;
        if (c == '\n') break;
        if (n < kRecord) line[n++] = static_cast<char>(c);
    }
    if (n > 0 && line[n - 1] == '\r') line[n - 1] = ' ';
    return any;
}

// First 0-based position 0..69 where key starts in the record, or -1.
int find_at(const char (&line)[kRecord], const char *key, std::size_t len, int pos) {
    return static_cast<std::size_t>(pos) + len <= kRecord &&
                   std::memcmp(line + pos, key, len) == 0
               ? pos
               : -1;
}

bool blank(const char *text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] != ' ') return false;
    return true;
}

}  // namespace

void geoid_file_name(char (&name)[kGeoidNameLength]) {
    std::lock_guard<std::mutex> hold(g_geoid_name_lock);
    std::memcpy(name, g_geoid_name.name, kGeoidNameLength);
}

bool geoid_path_from_name(const char *name, char *path) {
    std::size_t n = 0;
    while (n < kGeoidNameLength && name[n] != '\0') ++n;
    while (n > 0 && name[n - 1] == ' ') --n;
    std::memcpy(path, name, n);
    path[n] = '\0';
    return n > 0;
}

// Only a regular file counts as one that can be opened: a directory opens on
// this system but has nothing to read, and a FIFO would block the caller. Any
// other kind of file is treated as missing (status 5 from InitVntf and
// InitVanta).
bool is_regular_file(const char *path) {
#if defined(__unix__) || defined(__APPLE__)
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
#else
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec) && !ec;
#endif
}

}  // namespace kform

using namespace kform;

extern "C" {

void InitVntf(int16_t *status) {
    int16_t st = 0;
    std::FILE *f = is_regular_file(kIniName) ? std::fopen(kIniName, "rb") : nullptr;
    if (!f) {
        set_name(kDefaultName, sizeof kDefaultName - 1);
        if (status) *status = KFORM_ST_CANNOT_OPEN;
        return;
    }
    char line[kRecord];
    char file_name[kGeoidNameLength];
    char file_path[kGeoidNameLength];
    std::memset(file_name, ' ', sizeof file_name);
    std::memset(file_path, ' ', sizeof file_path);
    long budget = kIniByteLimit;

    bool section = false;
    while (read_record(f, line, budget)) {
        for (int p = 0; p < kLastKeyStart && !section; ++p)
            section = find_at(line, "[Geoide", 7, p) >= 0;
        if (section) break;
    }
    if (!section) {
        st = KFORM_ST_NAME_TOO_LONG;  // 1: ini incomplete
    } else {
        for (int k = 0; k < 2 && read_record(f, line, budget); ++k) {
            for (int p = 0; p < kLastKeyStart; ++p) {
                char *target = nullptr;
                if (find_at(line, "FileName", 8, p) >= 0)
                    target = file_name;
                else if (find_at(line, "FilePath", 8, p) >= 0)
                    target = file_path;
                if (target) {
                    // The value runs from the ninth character after the key's
                    // first one to the end of the record.
                    std::memset(target, ' ', kGeoidNameLength);
                    std::memcpy(target, line + p + 9, static_cast<std::size_t>(kRecord - p - 9));
                    break;
                }
            }
        }
    }
    std::fclose(f);

    // FilePath (without trailing blanks) is a prefix of FileName; cut at 80.
    char joined[kRecord];
    std::memset(joined, ' ', sizeof joined);
    std::size_t path_len = kGeoidNameLength;
    while (path_len > 0 && file_path[path_len - 1] == ' ') --path_len;
    if (path_len > kRecord) path_len = kRecord;
    std::memcpy(joined, file_path, path_len);
    std::memcpy(joined + path_len, file_name, kRecord - path_len);

    if (blank(file_path, kGeoidNameLength) || blank(file_name, kGeoidNameLength)) {
        set_name(kDefaultName, sizeof kDefaultName - 1);
        st = KFORM_ST_NAME_TOO_LONG;
    } else {
        set_name(joined, kRecord);
    }
    if (status) *status = st;
}

void InitVanta(const char *name, const int16_t *length, int16_t *status) {
    int len = length ? *length : 0;
    if (!name || len < 0) len = 0;  // nothing to copy from the caller
    // The name is published once, as it ends up.
    char candidate[kGeoidNameLength];
    pad_name(name, static_cast<std::size_t>(len), candidate);
    if (len > 127) {
        publish_name(candidate);
        if (status) *status = KFORM_ST_NAME_TOO_LONG;
        return;
    }
    char path[kGeoidNameLength + 1];
    std::FILE *f = nullptr;
    if (geoid_path_from_name(candidate, path) && is_regular_file(path))
        f = std::fopen(path, "rb");
    if (!f) {
        std::memset(candidate, ' ', kGeoidNameLength);
        publish_name(candidate);
        if (status) *status = KFORM_ST_CANNOT_OPEN;
        return;
    }
    std::fclose(f);
    publish_name(candidate);
    if (status) *status = 0;
}

void GetVref(char *name, int16_t *length, int16_t *status) {
    char current[kGeoidNameLength];
    geoid_file_name(current);
    if (name) std::memcpy(name, current, kGeoidNameLength);
    int p = 1;
    while (p <= static_cast<int>(kGeoidNameLength) && current[p - 1] != ' ') ++p;
    if (length) *length = static_cast<int16_t>(p - 1);
    if (status) *status = p > 127 ? KFORM_ST_NAME_UNTERMINATED : 0;
}

}  // extern "C"
