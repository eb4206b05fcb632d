// The geoid model file name: vntfnor.ini line rules, InitVanta lengths and
// the file check, GetVref lengths and statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "inidll.h"
#include "test_geoid_util.h"

namespace {

using geoid_test::ScratchDir;

// Runs the test body in a scratch directory and restores the previous
// current directory afterwards.
class IniDir : public ::testing::Test {
protected:
    // The working directory for each test; the ini file is written here and read from here, so the
    // reader sees only the text of the current case.
    ScratchDir dir;
    std::string previous;
    // The previous directory is saved before the change so that TearDown can restore it. An
    // assertion failure here ends the test before the directory is changed.
    void SetUp() override {
        previous = std::filesystem::current_path().string();
        ASSERT_FALSE(dir.path.empty());
        std::filesystem::current_path(dir.path);
    }
    void TearDown() override { std::filesystem::current_path(previous); }
    // Binary mode keeps "\r\n" as written, for the CRLF case. The temporary stream truncates the
    // file, and it closes at the end of the statement, so the text is on disk before InitVntf
    // runs.
    void write_ini(const std::string &text) { std::ofstream(dir / "vntfnor.ini", std::ios::binary) << text; }
};

// GetVref fills up to 128 characters and a length, and only the first len characters are kept. A
// length of 128 comes with status -1, as the InitVanta test shows.
std::string name_in_use() {
    char name[128];
    int16_t len = 0, st = 0;
    GetVref(name, &len, &st);
    return std::string(name, static_cast<std::size_t>(len));
}

struct IniCase {
    const char *what;
    std::string text;
    int16_t status;
    std::string name;
};

TEST_F(IniDir, LineRules) {
    // 9 + 71 + 7 = 87 characters. A line cut at 80 keeps "FileName=" and the 71 A's and loses
    // TAILCUT. Joined with 20 P's, that makes 91 characters, cut to 20 P's and 60 A's.
    const std::string key80 = "FileName=" + std::string(71, 'A') + "TAILCUT";  // 87 characters
    const IniCase cases[] = {
        {"path then name", "[Geoide]\nFilePath=D:\\geo\\\nFileName=X.BIN\n", 0, "D:\\geo\\X.BIN"},
        {"name then path, CRLF line ends", "[Geoide]\r\nFileName=X.BIN\r\nFilePath=/m/\r\n", 0, "/m/X.BIN"},
        {"section tag anywhere up to column 70, anything after it",
         std::string(69, ' ') + "[Geoide] extra\nFilePath=p/\nFileName=n\n", 0, "p/n"},
        {"section tag at column 71 is not seen", std::string(70, ' ') + "[Geoide]\nFilePath=p/\nFileName=n\n", 1, "HXVREF96.BIN"},
        {"keys after other sections and text", "[Other]\nFileName=a\n[Geoide]\n  FilePath=p/\n\tFileName=n\n", 0, "p/n"},
        {"comment pushes a key out of the two lines", "[Geoide]\n; models\nFilePath=p/\nFileName=n\n", 1, "HXVREF96.BIN"},
        {"blank before the separator becomes part of the value", "[Geoide]\nFilePath=p/\nFileName = X.BIN\n", 0, "p/="},
        {"only FileName", "[Geoide]\nFileName=X.BIN\n", 1, "HXVREF96.BIN"},
        {"blank FilePath value", "[Geoide]\nFilePath=   \nFileName=X.BIN\n", 1, "HXVREF96.BIN"},
        {"keys are case-sensitive", "[Geoide]\nfilepath=p/\nFileName=n\n", 1, "HXVREF96.BIN"},
        {"no section", "FilePath=p/\nFileName=n\n", 1, "HXVREF96.BIN"},
        {"empty file", "", 1, "HXVREF96.BIN"},
        {"end of file after the section", "[Geoide]", 1, "HXVREF96.BIN"},
        {"no line end on the last line", "[Geoide]\nFilePath=p/\nFileName=n", 0, "p/n"},
        {"lines are cut at 80", "[Geoide]\nFilePath=p/\n" + key80 + "\n", 0, "p/" + std::string(71, 'A')},
        {"the joined name is cut at 80",
         "[Geoide]\nFilePath=" + std::string(20, 'P') + "\n" + key80 + "\n", 0,
         std::string(20, 'P') + std::string(60, 'A')},
    };
    // Each case overwrites the same ini and reads it again. Every status-1 case expects the
    // default name, so a failed read must not keep the name from an earlier case.
    for (const IniCase &c : cases) {
        write_ini(c.text);
        int16_t st = -99;
        InitVntf(&st);
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(name_in_use(), c.name) << c.what;
    }
}

// The scratch directory starts without an ini, so this first call exercises the missing-file path.
TEST_F(IniDir, MissingOrUnreadableIni) {
    int16_t st = -99;
    InitVntf(&st);
    EXPECT_EQ(st, 5);
    EXPECT_EQ(name_in_use(), "HXVREF96.BIN");
    // A directory or a FIFO under the ini name cannot be read (and must not block).
    for (int kind = 0; kind < 2; ++kind) {
        if (kind == 0)
            std::filesystem::create_directory(dir / "vntfnor.ini");
        else
            ASSERT_EQ(mkfifo((dir / "vntfnor.ini").c_str(), 0600), 0);
        st = -99;
        InitVntf(&st);
        EXPECT_EQ(st, 5) << kind;
        // The entry is removed so that the next kind can create the same name.
        std::filesystem::remove(dir / "vntfnor.ini");
    }
}

TEST(InitVanta, LengthsAndTheFileCheck) {
    ScratchDir dir;
    const std::string file = dir / "model.bin";
    std::ofstream(file) << "x";
    // The caller's buffer is exactly as long as the claimed length; anything
    // read beyond it would show under the address sanitizer.
    struct Case {
        const char *what;
        std::string text;
        int16_t length;
        int16_t status;
        int16_t vref_length;
    } cases[] = {
        {"existing file", file, static_cast<int16_t>(file.size()), 0, static_cast<int16_t>(file.size())},
        {"existing file, trailing blanks", file + "   ", static_cast<int16_t>(file.size() + 3), 0, static_cast<int16_t>(file.size())},
        {"missing file: name blanked", dir / "nope.bin", static_cast<int16_t>((dir / "nope.bin").size()), 5, 0},
        {"directory", dir.path, static_cast<int16_t>(dir.path.size()), 5, 0},
        {"length 0", "", 0, 5, 0},
        {"negative length", "", -1, 5, 0},
        {"most negative length", "", -32768, 5, 0},
        {"length 127 of a missing file", std::string(127, 'a'), 127, 5, 0},
        {"length 128: name kept", std::string(128, 'b'), 128, 1, 128},
        {"length 300: first 128 kept", std::string(300, 'c'), 300, 1, 128},
    };
    for (const Case &c : cases) {
        // The copy has no terminator, so the buffer is exactly the claimed length. An empty text
        // passes a null pointer, together with a length of 0 or less.
        std::vector<char> buf(c.text.begin(), c.text.end());
        int16_t st = -99;
        InitVanta(buf.empty() ? nullptr : buf.data(), &c.length, &st);
        EXPECT_EQ(st, c.status) << c.what;
        char name[128];
        int16_t len = 0, vst = 0;
        GetVref(name, &len, &vst);
        EXPECT_EQ(len, c.vref_length) << c.what;
        // The length is 128 only in the cases of length 128 and over, and only those expect status
        // -1.
        EXPECT_EQ(vst, c.vref_length > 127 ? -1 : 0) << c.what;
        if (c.status == 1) {
            EXPECT_EQ(std::string(name, 128), c.text.substr(0, 128)) << c.what;
        }
        if (c.status == 5) {
            // When the file check fails (status 5), the stored name is all blanks, all 128
            // characters of it.
            EXPECT_EQ(std::string(name, 128), std::string(128, ' ')) << c.what;
        }
    }
}

// The model opens under its full name, "a b.bin". GetVref stops at the first blank, so it reports
// only the directory followed by "a".
TEST(GetVref, LengthUpToTheFirstBlank) {
    ScratchDir dir;
    const std::string file = dir / "a b.bin";
    std::ofstream(file) << "x";
    int16_t len = static_cast<int16_t>(file.size()), st = -99;
    InitVanta(file.data(), &len, &st);
    ASSERT_EQ(st, 0);  // the whole name opens
    EXPECT_EQ(name_in_use(), dir / "a");
}

}  // namespace
