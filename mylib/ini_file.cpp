/*
 * Keeps an ini file as raw lines, each tagged as section header, key or other, so an edit changes
 * only the lines it touches and everything else is written back byte for byte. IniDocument parses
 * text into these lines, looks names up within the first matching section, and edits lines while
 * matching the file's line ends. IniFile ties it to one path: every read and edit starts with
 * load, which parses the whole file afresh, and every edit ends with save, which writes a sibling
 * temporary file, syncs it and renames it over the target.
 */
#include "mylib/ini_file.h"

#include "mylib/log.h"
#include "mylib/system_error.h"
#include "mylib/unique_fd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmora {

namespace {

// Newline is absent because parse splits on it; CR is included so that lines of a CRLF file, which
// keep their CR in raw, trim like any other.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string oneLine(std::string_view value) {
    std::string s(value);
    for (char& c : s) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return s;
}

// Reads errno itself, so callers must build the message before any other call can change errno.
std::string systemError(const char* call, const std::string& file) {
    return "Unable to write to " + file + " (" + SystemErrorText(call, errno) + ")";
}

// Needs two characters, so a lone quote stays; only the outermost pair goes, e.g. ""a"" becomes
// "a".
std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

bool endsWithCr(const std::string& s) {
    return !s.empty() && s.back() == '\r';
}

// The file a write replaces: a settings file kept as a symbolic link (dotfiles in a repository)
// stays a link, and the file it points to is replaced instead, also when that does not exist yet.
std::filesystem::path writeTarget(const std::string& fileName) {
    namespace fs = std::filesystem;
    fs::path target = fileName;
    std::error_code ec;
    // Follows at most 40 links, resolving a relative target from the link's own folder: a link
    // /h/.cfg/x.ini to ../dots/x.ini gives /h/.cfg/../dots/x.ini. A missing final file is no link,
    // so it is returned and the write creates it there.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

// Far beyond any settings file; a larger file is something else put in its place, and reading it
// for every key would exhaust memory and time.
constexpr off_t kMaxFileSize = off_t{64} << 20;

} // namespace

// Splits on LF only, so CR stays in raw and toString gives back the same text; e.g. a LF b gives
// two lines with m_finalNewline false, a LF gives one line with it true. Only the first line
// decides m_crlf.
void IniDocument::parse(std::string_view text) {
    m_lines.clear();
    m_finalNewline = text.empty() || text.back() == '\n';
    const size_t firstBreak = text.find('\n');
    m_crlf = firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        Line line;
        line.raw = std::string(text.substr(start, end - start));
        const std::string_view t = trim(line.raw);
        // A [ without a later ] stays Kind::Other and is reported by firstDamagedLine; text after
        // the ] is ignored.
        if (!t.empty() && t.front() == '[') {
            const size_t close = t.find(']');
            if (close != std::string_view::npos) {
                line.kind = Kind::Section;
                line.name = std::string(trim(t.substr(1, close - 1)));
            }
        } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
            // Splits at the first =, so the value may contain more; a line whose name part is
            // blank stays Kind::Other.
            const size_t eq = t.find('=');
            if (eq != std::string_view::npos && !trim(t.substr(0, eq)).empty()) {
                line.kind = Kind::Key;
                line.name = std::string(trim(t.substr(0, eq)));
            }
        }
        m_lines.push_back(std::move(line));
        start = end + 1;
    }
}

// Joins lines with LF and adds a final one only when m_finalNewline holds, the inverse of parse.
std::string IniDocument::toString() const {
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].raw;
        if (i + 1 < m_lines.size() || m_finalNewline) {
            out += '\n';
        }
    }
    return out;
}

size_t IniDocument::findSection(std::string_view section) const {
    const std::string_view wanted = trim(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

// Stops at the next header of any name, so a later section repeating this name is never searched.
size_t IniDocument::sectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section) {
        ++i;
    }
    return i;
}

size_t IniDocument::findKey(size_t header, std::string_view key) const {
    const std::string_view wanted = trim(key);
    const size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    const size_t header = findSection(section);
    if (header == std::string::npos) {
        return std::nullopt;
    }
    const size_t line = findKey(header, key);
    if (line == std::string::npos) {
        return std::nullopt;
    }
    const std::string& raw = m_lines[line].raw;
    // The first = in raw is the one parse split at, as the name before it holds none; e.g. path =
    // "/opt/my ffmpeg/ffmpeg" yields /opt/my ffmpeg/ffmpeg.
    return std::string(unquoted(trim(std::string_view(raw).substr(raw.find('=') + 1))));
}

// Duplicate key names are listed as often as they occur, though value reads only the first.
std::vector<std::string> IniDocument::keys(std::string_view section) const {
    std::vector<std::string> names;
    const size_t header = findSection(section);
    if (header == std::string::npos) {
        return names;
    }
    const size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key) {
            names.push_back(m_lines[i].name);
        }
    }
    return names;
}

// The CR must be added here because toString supplies only the LF; once lines follow, the old last
// line gets its LF, and the true flag gives the new last line its break.
void IniDocument::endLastLine() {
    if (m_finalNewline) {
        return;
    }
    if (m_crlf && !m_lines.empty() && !endsWithCr(m_lines.back().raw)) {
        m_lines.back().raw += '\r';
    }
    m_finalNewline = true;
}

size_t IniDocument::firstDamagedLine() const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        // Checked before the kind, since a line parsed as a section or key can still carry a NUL.
        if (line.raw.find('\0') != std::string::npos) {
            return i + 1;
        }
        const std::string_view t = trim(line.raw);
        if (line.kind == Kind::Other && !t.empty() && t.front() != ';' && t.front() != '#') {
            return i + 1;
        }
    }
    return 0;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    // toString adds only LF, so lines added to a CRLF file carry their own CR.
    const std::string_view eol = m_crlf ? "\r" : "";
    std::string text = oneLine(value);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = '"' + text + '"';
    }
    Line keyLine;
    keyLine.kind = Kind::Key;
    // Names are trimmed and flattened like values, so a key never spans lines; lookups trim too,
    // so this name is found on the next read.
    keyLine.name = oneLine(trim(key));
    keyLine.raw = keyLine.name + "=" + text;

    size_t header = findSection(section);
    if (header == std::string::npos) {
        // A file without a final line break must get one before the new section starts.
        endLastLine();
        Line sectionLine;
        sectionLine.kind = Kind::Section;
        sectionLine.name = oneLine(trim(section));
        sectionLine.raw = "[" + sectionLine.name + "]";
        sectionLine.raw += eol;
        keyLine.raw += eol;
        m_lines.push_back(std::move(sectionLine));
        m_lines.push_back(std::move(keyLine));
        return;
    }
    const size_t line = findKey(header, key);
    if (line != std::string::npos) {
        // A rewritten line keeps its own line end.
        if (endsWithCr(m_lines[line].raw)) {
            keyLine.raw += '\r';
        }
        m_lines[line] = std::move(keyLine);
        return;
    }
    // After the section's last non-blank line, so that blank lines keep separating sections.
    size_t insertAt = sectionEnd(header);
    // Example: [A] at 0, a=1 at 1, blank at 2, [B] at 3: sectionEnd is 3 and the loop stops at 2,
    // so the new key goes before the blank line. It never moves above header + 1.
    while (insertAt > header + 1 && trim(m_lines[insertAt - 1].raw).empty()) {
        --insertAt;
    }
    if (insertAt == m_lines.size()) {
        endLastLine();
    }
    keyLine.raw += eol;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(keyLine));
}

bool IniDocument::removeKey(std::string_view section, std::string_view key) {
    const size_t header = findSection(section);
    if (header == std::string::npos) {
        return false;
    }
    const size_t line = findKey(header, key);
    if (line == std::string::npos) {
        return false;
    }
    // Only the first matching key goes; a later duplicate remains and becomes the one value finds.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(line));
    return true;
}

bool IniDocument::removeSection(std::string_view section) {
    const size_t header = findSection(section);
    if (header == std::string::npos) {
        return false;
    }
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd(header)));
    return true;
}

IniFile::Loaded IniFile::load() const {
    Loaded loaded;
    std::string problem;
    // O_NONBLOCK: a FIFO put in the file's place must not hang the program.
    const UniqueFd fd(::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid()) {
        if (errno != ENOENT && errno != ENOTDIR) { // absent: the first write creates it
            loaded.unreadable = "cannot be read (" + SystemErrorText("open", errno) + ")";
        }
    } else if (::fstat(fd.get(), &st) != 0) {
        loaded.unreadable = "cannot be read (" + SystemErrorText("fstat", errno) + ")";
    } else if (S_ISDIR(st.st_mode)) {
        loaded.unreadable = "is a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        loaded.unreadable = "is not a regular file";
    } else if (st.st_size > kMaxFileSize) {
        loaded.unreadable =
            "is too large for a settings file (" + std::to_string(st.st_size) + " bytes)";
    } else {
        std::string text;
        // The size is a hint only; the loop reads until end of file and retries reads interrupted
        // by a signal.
        text.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                loaded.unreadable = "cannot be read (" + SystemErrorText("read", errno) + ")";
                break;
            }
            if (n == 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
        if (loaded.unreadable.empty()) {
            loaded.doc.parse(text);
            // A damaged line is only logged: the document is still used, and a later write keeps
            // the line.
            if (const size_t line = loaded.doc.firstDamagedLine()) {
                problem = "Settings file " + m_fileName + " is damaged at line " +
                          std::to_string(line) +
                          " (binary data, or text that is no section, key or comment); the line is "
                          "kept and ignored";
            }
        }
    }
    if (!loaded.unreadable.empty()) {
        problem = "Settings file " + m_fileName + " " + loaded.unreadable +
                  "; using the defaults and leaving the file as it is";
    }
    // A clean load empties m_readProblem, so a problem is logged once per cause and again if it
    // returns later.
    if (problem != m_readProblem) {
        m_readProblem = problem;
        if (!problem.empty()) {
            Log(LogLevel::Warning, LogArea::Settings, problem);
        }
    }
    return loaded;
}

// Logs only a message that differs from the last refusal but throws every time, so each failed
// write reaches its caller.
void IniFile::refuse(std::string message) {
    if (message != m_writeProblem) {
        m_writeProblem = message;
        Log(LogLevel::Error, LogArea::Settings, message);
    }
    throw IniWriteError(message);
}

void IniFile::checkReadable(const Loaded& loaded) {
    // Replacing a file that could not be read would lose every setting in it.
    if (!loaded.unreadable.empty()) {
        refuse("Unable to write to " + m_fileName + ": it " + loaded.unreadable);
    }
}

std::optional<std::string> IniFile::read(std::string_view section, std::string_view key) const {
    return load().doc.value(section, key);
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    return load().doc.keys(section);
}

// Load, check, edit and save run for each single value, so a write never works from a stale copy
// of the file.
void IniFile::write(std::string_view section, std::string_view key, std::string_view value) {
    Loaded loaded = load();
    checkReadable(loaded);
    loaded.doc.setValue(section, key, value);
    save(loaded.doc);
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    Loaded loaded = load();
    checkReadable(loaded);
    // Nothing is saved when nothing was removed, so deleting an absent key never rewrites or
    // creates the file.
    if (loaded.doc.removeKey(section, key)) {
        save(loaded.doc);
    }
}

void IniFile::eraseSection(std::string_view section) {
    Loaded loaded = load();
    checkReadable(loaded);
    if (loaded.doc.removeSection(section)) {
        save(loaded.doc);
    }
}

void IniFile::save(const IniDocument& doc) {
    const std::string targetName = writeTarget(m_fileName).string();
    struct stat old {};
    const bool exists = ::stat(targetName.c_str(), &old) == 0;
    // The rename would replace a file that the user may not write (a read-only file pins its
    // settings); the file's own permission decides, as for an in-place write.
    if (exists && ::faccessat(AT_FDCWD, targetName.c_str(), W_OK, AT_EACCESS) != 0) {
        refuse("Unable to write to " + m_fileName +
               (errno == EACCES ? std::string(": the file is read-only")
                                : " (" + SystemErrorText("access", errno) + ")"));
    }
    // The temporary file sits beside the target, so the rename stays in one folder; mkstemp
    // replaces the six X with a unique name and creates the file exclusively.
    std::string tmpName = targetName + ".XXXXXX";
    const UniqueFd fd(::mkstemp(tmpName.data()));
    if (!fd.valid()) {
        refuse(systemError("mkstemp", m_fileName));
    }
    // mkstemp creates the file with mode 0600, so the old permission bits, or 0644 for a new file,
    // are set before it takes the settings file's place.
    if (exists) {
        ::fchmod(fd.get(), old.st_mode & 07777);
        // Keeps the owner when a privileged user writes another's file, and the group where the
        // user may. Failing is harmless: the file is then the writer's own.
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
        }
    } else {
        ::fchmod(fd.get(), 0644);
    }

    const std::string text = doc.toString();
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write returning 0 counts as failing, as retrying could loop forever; the message is
        // built before unlink so it reports the write's errno.
        if (n <= 0) {
            std::string message = systemError("write", m_fileName);
            ::unlink(tmpName.c_str());
            refuse(std::move(message));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must be on disk before the rename makes it the settings file.
    if (::fsync(fd.get()) != 0) {
        std::string message = systemError("fsync", m_fileName);
        ::unlink(tmpName.c_str());
        refuse(std::move(message));
    }
    // Within one file system rename replaces the target in one step, so readers see either the old
    // or the new file.
    if (::rename(tmpName.c_str(), targetName.c_str()) != 0) {
        std::string message = systemError("rename", m_fileName);
        ::unlink(tmpName.c_str());
        refuse(std::move(message));
    }
    // Clearing it lets the same error be logged again after a success.
    m_writeProblem.clear();
}

} // namespace pixmora
