#pragma once
// The classic ini format with private-profile semantics, on our own code:
// - "[Section]" lines start sections, "key=value" lines hold values; names compare without regard
//   to ASCII case; the first matching section and the first matching key win;
// - a new key goes to the end of its section (a new section to the end of the file), a rewritten
//   key keeps its line, and every other line (comments, garbage, binary bytes) is kept as it was;
//   lines that are added take the file's own line ends (CRLF when its first line ends so);
// - values are stored unquoted; on reading, one pair of surrounding double quotes is removed, as
//   hand-written files quote paths with blanks ("/opt/my ffmpeg/ffmpeg");
// - every write reaches the file at once, by replacing it atomically (sibling temporary file,
//   flush, rename), so a crash or a full disk never leaves a truncated file or loses other keys;
// - a file that exists but cannot be read (no permission, a folder, an I/O error) reads as empty
//   and is never replaced, and neither is a file the user may not write (a read-only file pins
//   its settings): such writes are refused with IniWriteError.
// Problems are logged through LogArea::Settings once per cause, not once per key.
// Plain C++; one IniFile per thread.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pixmora {

// The in-memory form of an ini text; parsing never fails.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text) { parse(text); }

    void parse(std::string_view text);
    std::string toString() const;

    // The value without surrounding blanks and without one pair of surrounding double quotes.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Line breaks inside a value would split it into lines of their own (and could forge other
    // keys), so they are stored as spaces. A value that itself starts and ends with a double
    // quote gets one more pair, so that it reads back unchanged.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Returns false when there was nothing to remove.
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);
    // The key names of the section in file order (the first section of that name).
    std::vector<std::string> keys(std::string_view section) const;

    // The 1-based number of the first line that is neither blank, a comment, a section nor a key,
    // or that holds a NUL byte (a damaged file); 0 when there is none.
    size_t firstDamagedLine() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string raw; // as in the file, without the line break
        Kind kind = Kind::Other;
        std::string name; // section or key name, trimmed
    };
    // Index of the header of the first matching section, or npos.
    size_t findSection(std::string_view section) const;
    // Index one past the last line of the section that starts at header.
    size_t sectionEnd(size_t header) const;
    size_t findKey(size_t header, std::string_view key) const;
    // Gives the last line its line break before a line is added after it.
    void endLastLine();

    std::vector<Line> m_lines;
    bool m_finalNewline = true;
    bool m_crlf = false; // the file's lines end in CR LF
};

// Raised when the system refuses a write; the text names the file.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An ini file on disk: each read parses the file afresh, each write replaces it atomically.
class IniFile {
public:
    explicit IniFile(std::string fileName)
        : m_fileName(std::move(fileName)) {}
    const std::string& fileName() const { return m_fileName; }

    // The value, or nothing when the file, section or key is absent or unreadable.
    std::optional<std::string> read(std::string_view section, std::string_view key) const;
    // The section's key names in file order; empty when the file or section is absent.
    std::vector<std::string> keys(std::string_view section) const;
    // Throw IniWriteError when the file cannot be replaced, cannot be read first, or may not be
    // written by this user; the old file then stays as it was.
    void write(std::string_view section, std::string_view key, std::string_view value);
    void deleteKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

private:
    struct Loaded {
        IniDocument doc;
        // Why the existing file could not be read, completing "it ...": "is a folder, not a file",
        // "cannot be read (open: Permission denied)"; empty when it was read or does not exist.
        std::string unreadable;
    };
    Loaded load() const;
    // Refuses a write to a file that could not be read.
    void checkReadable(const Loaded& loaded);
    void save(const IniDocument& doc);
    [[noreturn]] void refuse(std::string message);

    std::string m_fileName;
    // The last problem logged for reading and for writing, so that each cause is logged once.
    mutable std::string m_readProblem;
    std::string m_writeProblem;
};

} // namespace pixmora
