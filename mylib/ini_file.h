#pragma once
// The classic ini format with private-profile semantics, on our own code:
// - "[Section]" lines start sections, "key=value" lines hold values; names compare without regard
//   to ASCII case; the first matching section and the first matching key win;
// - a new key goes to the end of its section (a new section to the end of the file), a rewritten
//   key keeps its line, and every other line (comments, garbage, binary bytes) is kept as it was;
// - every write reaches the file at once, by replacing it atomically (sibling temporary file,
//   flush, rename), so a crash or a full disk never leaves a truncated file or loses other keys.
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

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Line breaks inside a value would split it into lines of their own (and could forge other
    // keys), so they are stored as spaces.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Returns false when there was nothing to remove.
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);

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

    std::vector<Line> m_lines;
    bool m_finalNewline = true;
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
    // Throw IniWriteError when the file cannot be replaced; the old file then stays whole.
    void write(std::string_view section, std::string_view key, std::string_view value);
    void deleteKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

private:
    IniDocument load() const;
    void save(const IniDocument& doc);

    std::string m_fileName;
};

} // namespace pixmora
