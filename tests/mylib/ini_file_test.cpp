/*
 * Tests the INI layer at two levels. IniDocument parses text into sections and keys, looks names
 * up without regard to case, and rewrites only the lines a change touches. IniFile reads the file
 * on every call and replaces it whole on every write. The document tests feed text in directly and
 * compare toString output byte for byte. The file tests work in a per-test temporary folder and
 * use slurp to see exactly what reached disk. The refusal tests also capture the log, so each
 * cause is checked for its message, its log count and an unchanged file.
 */
#include "mylib/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

#include "support/file_modes.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace pixmora;
using namespace std::string_literals;

namespace {

// Reads the raw bytes in binary mode so CR, NUL and high bytes compare exactly; the buffer is
// sized from file_size and then cut to gcount, so only the bytes actually read are returned.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::error_code ec;
    std::string bytes(static_cast<size_t>(fs::file_size(p, ec)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Scratch folder built from the process id and the running test's name, so separate tests and
// concurrent runs do not share one. It is emptied before use and removed with all its contents on
// destruction.
struct TempDir {
    // current_test_info is only set while a test runs, so a TempDir can only be built inside a
    // test body.
    fs::path path = fs::temp_directory_path() /
                    ("pixmora_ini_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

} // namespace

// Damaged or unusual files: the expected read of Settings/Left, and the whole text after writing
// Settings/Top=7 (every other line kept).
TEST(IniDocument, DamagedFilesReadDefaultsAndKeepTheirLinesOnWrite) {
    // The cases pin down the parser's rules. Section and key names match without regard to case,
    // and blanks around them are ignored. Of a duplicated section or key the first wins, and the
    // write lands there. A line like "[Settings" with no closing bracket is no header, so Left
    // stays unreadable and a new section is appended. The first line's ending decides added lines,
    // e.g. LF after "[Settings]\n" even though "Left=1" ends in CR LF. A last line with no newline
    // gets one before the addition.
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> left;
        std::string afterWrite;
    } cases[] = {
        {"garbage and binary", "junk\n\0\xff\x01\n[Settings]\nLeft=5\nnot a key\n"s, "5",
         "junk\n\0\xff\x01\n[Settings]\nLeft=5\nnot a key\nTop=7\n"s},
        {"missing bracket", "[Settings\nLeft=5\n", std::nullopt,
         "[Settings\nLeft=5\n[Settings]\nTop=7\n"},
        {"duplicated section", "[Settings]\nLeft=1\n\n[settings]\nLeft=2\nTop=3\n", "1",
         "[Settings]\nLeft=1\nTop=7\n\n[settings]\nLeft=2\nTop=3\n"},
        {"duplicated key", "[SETTINGS]\nleft=1\nLEFT=2\nTop=1\n", "1",
         "[SETTINGS]\nleft=1\nLEFT=2\nTop=7\n"},
        {"crlf and blanks", "[ Settings ]\r\n  Left = 9 \r\n", "9",
         "[ Settings ]\r\n  Left = 9 \r\nTop=7\r\n"},
        {"crlf, key rewritten", "[Settings]\r\nTop=1\r\nLeft=2\r\n", "2",
         "[Settings]\r\nTop=7\r\nLeft=2\r\n"},
        {"crlf, new section", "[Other]\r\nx=1\r\n", std::nullopt,
         "[Other]\r\nx=1\r\n[Settings]\r\nTop=7\r\n"},
        {"crlf, no final newline", "[Settings]\r\nLeft=4", "4",
         "[Settings]\r\nLeft=4\r\nTop=7\r\n"},
        {"first line decides the line end", "[Settings]\nLeft=1\r\n", "1",
         "[Settings]\nLeft=1\r\nTop=7\n"},
        {"no final newline", "[Settings]\nLeft=4", "4", "[Settings]\nLeft=4\nTop=7\n"},
        {"empty", "", std::nullopt, "[Settings]\nTop=7\n"},
        {"comment lines", "[Settings]\n;Left=1\n#Top=2\n", std::nullopt,
         "[Settings]\n;Left=1\n#Top=2\nTop=7\n"},
        {"key before any section", "Left=3\n[Other]\nx=1\n", std::nullopt,
         "Left=3\n[Other]\nx=1\n[Settings]\nTop=7\n"},
    };
    // Each case checks three things in order: the read before any change, the exact text after the
    // write, and that the written text parses back.
    for (const auto& c : cases) {
        IniDocument doc(c.text);
        EXPECT_EQ(doc.value("Settings", "Left"), c.left) << c.name;
        doc.setValue("Settings", "Top", "7");
        EXPECT_EQ(doc.toString(), c.afterWrite) << c.name;
        // Parsing toString again proves the added line is readable, not just present; the lower
        // and upper case lookup shows that matching ignores case.
        EXPECT_EQ(IniDocument(doc.toString()).value("settings", "TOP"), "7") << c.name;
    }
}

TEST(IniDocument, ValuesCannotForgeLinesAndLongLinesSurvive) {
    IniDocument doc;
    // Line breaks inside a value become spaces on writing, so the value reads back as one line and
    // no separate Left key or section header appears in the file.
    doc.setValue("Settings", "FFMpegLocation", "/usr/bin/ffmpeg\n[Settings]\nLeft=-5000");
    const IniDocument back(doc.toString());
    EXPECT_EQ(back.value("Settings", "Left"), std::nullopt);
    EXPECT_EQ(back.value("Settings", "FFMpegLocation"), "/usr/bin/ffmpeg [Settings] Left=-5000");

    // A 1 MiB value (1 << 20 bytes) shows that neither writing nor parsing cuts long lines.
    const std::string longValue(1 << 20, 'x');
    doc.setValue("Settings", "Long", longValue);
    EXPECT_EQ(IniDocument(doc.toString()).value("Settings", "Long"), longValue);
}

// One pair of surrounding double quotes is removed on reading; writing stays unquoted, except
// that a value which is itself quoted gets one more pair so that it reads back unchanged.
TEST(IniDocument, SurroundingQuotesAreRemovedOnReading) {
    // Traces of the rule: blanks around the value are trimmed first, then one outer pair of quotes
    // goes, so " padded " keeps its inner spaces. A lone quote or an unmatched opening quote is
    // kept as written. Quotes inside the text stay, and "\"\"twice\"\"" loses only its outer pair.
    const struct {
        const char* line;
        const char* value;
    } reads[] = {
        {"FFMpegLocation=\"/opt/my ffmpeg/ffmpeg\"", "/opt/my ffmpeg/ffmpeg"},
        {"FFMpegLocation = \" padded \" ", " padded "},
        {"FFMpegLocation=\"\"", ""},
        {"FFMpegLocation=\"", "\""},
        {"FFMpegLocation=\"open", "\"open"},
        {"FFMpegLocation=a \"b\" c", "a \"b\" c"},
        {"FFMpegLocation=\"\"twice\"\"", "\"twice\""},
    };
    // Each line is wrapped in a one-section document so only the value rule is under test.
    for (const auto& c : reads) {
        EXPECT_EQ(IniDocument(std::string("[Settings]\n") + c.line + "\n")
                      .value("Settings", "FFMpegLocation"),
                  std::string(c.value))
            << c.line;
    }

    // A value that begins and ends with a quote is written with an extra pair, so reading strips
    // that pair back to the original. A lone quote is written as it is, because reading keeps a
    // lone quote.
    const struct {
        const char* value;
        const char* written;
    } writes[] = {
        {"/opt/my ffmpeg/ffmpeg", "[Settings]\nK=/opt/my ffmpeg/ffmpeg\n"},
        {"\"quoted\"", "[Settings]\nK=\"\"quoted\"\"\n"},
        {"\"", "[Settings]\nK=\"\n"},
    };
    // Starting from an empty document, each write must produce exactly one header and one key
    // line, and read back to the same value.
    for (const auto& c : writes) {
        IniDocument doc;
        doc.setValue("Settings", "K", c.value);
        EXPECT_EQ(doc.toString(), c.written) << c.value;
        EXPECT_EQ(IniDocument(doc.toString()).value("Settings", "K"), std::string(c.value))
            << c.value;
    }
}

TEST(IniDocument, RewrittenKeyKeepsItsLineAndRemovals) {
    IniDocument doc("[A]\nx=1\ny=2\n\n[B]\nz=3\n");
    // Section "a" and key "X" find "[A]" and "x=1" despite case; the line is rewritten in place
    // and takes the new spelling of the key.
    doc.setValue("a", "X", "10");
    // A new key goes after the last key of its section, before the blank line that separates it
    // from [B].
    doc.setValue("A", "w", "4");
    EXPECT_EQ(doc.toString(), "[A]\nX=10\ny=2\nw=4\n\n[B]\nz=3\n");
    // removeKey reports whether a key was found; a missing key gives false and leaves the text
    // alone.
    EXPECT_TRUE(doc.removeKey("A", "Y"));
    EXPECT_FALSE(doc.removeKey("A", "nothing"));
    // Removing section B takes its header and its key line; the blank line before it stays, hence
    // the trailing "\n\n".
    EXPECT_TRUE(doc.removeSection("b"));
    EXPECT_EQ(doc.toString(), "[A]\nX=10\nw=4\n\n");
}

// Only key lines count: comments, blank and damaged lines are no keys; a later section of the
// same name is not read, as for values.
TEST(IniDocument, KeysOfASectionInFileOrder) {
    // Blanks around " Control.gain " are trimmed, "; note" and "not a key" are skipped, and
    // "later" sits in the second, unread "[camera A]".
    const IniDocument doc("[Camera a]\nWidth=1\n; note\nnot a key\n Control.gain = 2\n\n[B]\nz=3\n"
                          "[camera A]\nlater=4\n");
    EXPECT_EQ(doc.keys("CAMERA A"), (std::vector<std::string>{"Width", "Control.gain"}));
    EXPECT_EQ(doc.keys("B"), (std::vector<std::string>{"z"}));
    // An unknown section gives an empty list, not an error.
    EXPECT_TRUE(doc.keys("none").empty());
}

TEST(IniFile, WritesReachTheFileAtOnceAndReplaceItWhole) {
    TempDir dir;
    const fs::path file = dir.path / "lumivex.ini";
    IniFile ini(file.string());
    // A read of a file that does not exist gives no value.
    EXPECT_EQ(ini.read("Settings", "Left"), std::nullopt) << "missing file";
    ini.write("Settings", "Left", "10");
    ini.write("Settings", "Top", "20");
    // The first write creates the file with its section header, and the second adds a line to that
    // section.
    EXPECT_EQ(slurp(file), "[Settings]\nLeft=10\nTop=20\n");
    // Another writer's change is seen at once: nothing is cached.
    std::ofstream(file, std::ios::app) << "Width=30\n";
    EXPECT_EQ(ini.read("SETTINGS", "width"), "30");
    // Deleting a key rewrites the file without it, while erasing a section that is not there
    // leaves the text as it was.
    ini.deleteKey("Settings", "Top");
    ini.eraseSection("Nothing");
    EXPECT_EQ(slurp(file), "[Settings]\nLeft=10\nWidth=30\n");
    // No temporary sibling is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    // The replacement keeps the file's permissions.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ini.write("Settings", "Left", "11");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A regular file stands where a folder is needed, so the write cannot create the settings file.
// The error text must contain the full path.
TEST(IniFile, RefusedWriteNamesTheFileAndKeepsTheOldOne) {
    TempDir dir;
    std::ofstream(dir.path / "notafolder") << "x";
    const std::string bad = (dir.path / "notafolder" / "lumivex.ini").string();
    IniFile ini(bad);
    try {
        ini.write("Settings", "Left", "1");
        FAIL() << "write into a file's path succeeded";
    } catch (const IniWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    // After the refused write, the read still gives nothing, so no value was kept in memory
    // either.
    EXPECT_EQ(ini.read("Settings", "Left"), std::nullopt);
}

TEST(IniFile, SymlinkedFileStaysALink) {
    TempDir dir;
    const fs::path real = dir.path / "real.ini";
    const fs::path link = dir.path / "lumivex.ini";
    std::ofstream(real) << "[Settings]\nLeft=1\n";
    fs::create_symlink(real, link);
    // Writing through the link must update its target and leave the link a link rather than
    // replacing it with a regular file.
    IniFile(link.string()).write("Settings", "Top", "2");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "[Settings]\nLeft=1\nTop=2\n");

    // A link whose file is gone (a dotfiles checkout not made yet) gets that file created.
    const fs::path dangling = dir.path / "other.ini";
    // The relative target "sub/target.ini" resolves against the link's folder; "sub" is created so
    // that only the file itself is missing.
    fs::create_symlink("sub/target.ini", dangling);
    fs::create_directory(dir.path / "sub");
    IniFile(dangling.string()).write("Settings", "Left", "3");
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(slurp(dir.path / "sub" / "target.ini"), "[Settings]\nLeft=3\n");
}

namespace {

// Snapshot of a path for before and after comparison. The defaulted == compares the kind, the
// bytes and the permissions together.
struct FileState {
    bool isFolder = false;
    std::string bytes;
    fs::perms perms = fs::perms::none;
    bool operator==(const FileState&) const = default;
};

// Readable by root only: the child that checks may not be able to read the fixture itself.
FileState stateOf(const fs::path& p) {
    FileState s;
    s.isFolder = fs::is_directory(p);
    s.perms = fs::status(p).permissions();
    if (!s.isFolder) {
        // Owner read is added just long enough to slurp a mode 000 fixture, then the exact
        // original mode is put back so the snapshot does not alter what it records.
        fs::permissions(p, fs::perms::owner_read, fs::perm_options::add);
        s.bytes = slurp(p);
        fs::permissions(p, s.perms);
    }
    return s;
}

} // namespace

// A settings file that exists but cannot be read, or that the user may not write, is never
// replaced: reads give nothing (or what a read-only file holds), every write is refused with a
// message naming the file, and the log gets one line per cause, not one per key.
TEST(IniFile, UnreadableOrReadOnlyFileIsLeftAsItIs) {
    const std::string text = "[Settings]\nLeft=5\nTop=6\n";
    // readWarnings is the number of read warnings expected for the whole run. It is 0 for the
    // read-only file, which reads fine and is only refused on write.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::optional<std::string> left;
        const char* refusal; // ends the write error
        int readWarnings;
    } cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt,
         ": it is a folder, not a file", 1},
        {"mode 000",
         [&](const fs::path& p) {
             std::ofstream(p) << text;
             fs::permissions(p, fs::perms::none);
         },
         std::nullopt, ": it cannot be read (open: Permission denied)", 1},
        {"mode 0444",
         [&](const fs::path& p) {
             std::ofstream(p) << text;
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read |
                                    fs::perms::others_read);
         },
         "5", ": the file is read-only", 0},
        {"too large",
         [&](const fs::path& p) {
             std::ofstream(p) << text;
             // 65 << 20 is 65 MiB, 68157440 bytes, the size the expected refusal quotes;
             // resize_file extends the file without writing data.
             fs::resize_file(p, std::uintmax_t{65} << 20); // sparse
         },
         std::nullopt, ": it is too large for a settings file (68157440 bytes)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.path / "lumivex.ini";
        c.make(file);
        // The snapshot taken before any IniFile call is what the file must still match afterwards.
        const FileState before = stateOf(file);
        // Failures are gathered into a string returned by the lambda instead of asserted inside
        // it; the outer test then expects that string to be empty.
        const std::string failures = test::RunBoundByFileModes({dir.path}, [&]() -> std::string {
            std::string f;
            test::LogCapture log;
            IniFile ini(file.string());
            // Three different keys are written, each after a read of Left. Every read must give
            // the same answer, and every write must be refused with the exact message. Even so,
            // the log may hold only one warning for the read cause and one error in all.
            for (const char* key : {"Left", "Top", "Width"}) {
                if (ini.read("Settings", "Left") != c.left) {
                    f += "read of Left gave another value; ";
                }
                try {
                    ini.write("Settings", key, "1");
                    f += std::string("write of ") + key + " succeeded; ";
                } catch (const IniWriteError& e) {
                    const std::string want = "Unable to write to " + file.string() + c.refusal;
                    if (e.what() != want) {
                        f += std::string("message: ") + e.what() + "; ";
                    }
                }
            }
            // deleteKey must be refused too; its exception is swallowed because only a success
            // counts as a failure here.
            try {
                ini.deleteKey("Settings", "Top");
                f += "deleteKey succeeded; ";
            } catch (const IniWriteError&) {
            }
            if (log.Count(LogLevel::Warning, LogArea::Settings) != c.readWarnings) {
                f += "read warnings: " +
                     std::to_string(log.Count(LogLevel::Warning, LogArea::Settings)) + "; ";
            }
            // Three refused writes and one refused delete must together produce exactly one error
            // line, and that line must name the file.
            if (log.Count(LogLevel::Error, LogArea::Settings) != 1 ||
                !log.Contains(LogLevel::Error, file.string())) {
                f += "write errors logged: " +
                     std::to_string(log.Count(LogLevel::Error, LogArea::Settings)) + "; ";
            }
            return f;
        });
        EXPECT_EQ(failures, "");
        // Whatever the cause, the refused file keeps its kind, its bytes and its mode.
        EXPECT_TRUE(stateOf(file) == before) << "the file was changed";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1)
            << "a temporary file was left behind";
    }
}

// Binary garbage or lines that are no settings are logged once as damage, and kept.
TEST(IniFile, DamagedFileIsLoggedOnceAndKeptWhole) {
    TempDir dir;
    const fs::path file = dir.path / "lumivex.ini";
    // The s suffix keeps the NUL bytes, which a plain char literal would cut off at the first one.
    const std::string damaged = "[Settings]\nLeft=5\n\0\0\xff\xfe\x01garbage\n"s;
    // Binary mode writes the bytes with no line-end translation, so the file matches the string
    // exactly.
    std::ofstream(file, std::ios::binary) << damaged;
    test::LogCapture log;
    IniFile ini(file.string());
    // Five reads of the same damaged file must log the damage only once.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ini.read("Settings", "Left"), "5");
    }
    ini.write("Settings", "Top", "7");
    // The write keeps every damaged byte and only appends the new key after them.
    EXPECT_EQ(slurp(file), damaged + "Top=7\n");
    ASSERT_EQ(log.Count(LogLevel::Warning, LogArea::Settings), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, file.string() + " is damaged at line 3"))
        << log.Lines()[0].message;

    log.Clear();
    // Comment and blank lines are no damage. Rewriting the file and reading again also shows that
    // the new content is read and judged afresh.
    std::ofstream(file) << "[Settings]\n; a comment\n\nLeft=5\n";
    ini.read("Settings", "Left");
    EXPECT_TRUE(log.Lines().empty()) << "a sound file was logged";
}
