#include "mylib/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmora {

namespace {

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

std::string systemError(const char* call, const std::string& file) {
    return std::string("Unable to write to ") + file + " (" + call + ": " + std::strerror(errno) +
           ")";
}

// Closes a descriptor on every path out of save().
struct FdGuard {
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

void IniDocument::parse(std::string_view text) {
    m_lines.clear();
    m_finalNewline = text.empty() || text.back() == '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        Line line;
        line.raw = std::string(text.substr(start, end - start));
        const std::string_view t = trim(line.raw);
        if (!t.empty() && t.front() == '[') {
            const size_t close = t.find(']');
            if (close != std::string_view::npos) {
                line.kind = Kind::Section;
                line.name = std::string(trim(t.substr(1, close - 1)));
            }
        } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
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
    return std::string(trim(std::string_view(raw).substr(raw.find('=') + 1)));
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    Line keyLine;
    keyLine.kind = Kind::Key;
    keyLine.name = oneLine(trim(key));
    keyLine.raw = keyLine.name + "=" + oneLine(value);

    size_t header = findSection(section);
    if (header == std::string::npos) {
        // A file without a final line break must get one before the new section starts.
        m_finalNewline = true;
        Line sectionLine;
        sectionLine.kind = Kind::Section;
        sectionLine.name = oneLine(trim(section));
        sectionLine.raw = "[" + sectionLine.name + "]";
        m_lines.push_back(std::move(sectionLine));
        m_lines.push_back(std::move(keyLine));
        return;
    }
    const size_t line = findKey(header, key);
    if (line != std::string::npos) {
        m_lines[line] = std::move(keyLine);
        return;
    }
    // After the section's last non-blank line, so that blank lines keep separating sections.
    size_t insertAt = sectionEnd(header);
    while (insertAt > header + 1 && trim(m_lines[insertAt - 1].raw).empty()) {
        --insertAt;
    }
    if (insertAt == m_lines.size()) {
        m_finalNewline = true;
    }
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

IniDocument IniFile::load() const {
    std::ifstream in(m_fileName, std::ios::binary);
    if (!in) {
        return IniDocument();
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return IniDocument(text);
}

std::optional<std::string> IniFile::read(std::string_view section, std::string_view key) const {
    return load().value(section, key);
}

void IniFile::write(std::string_view section, std::string_view key, std::string_view value) {
    IniDocument doc = load();
    doc.setValue(section, key, value);
    save(doc);
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    IniDocument doc = load();
    if (doc.removeKey(section, key)) {
        save(doc);
    }
}

void IniFile::eraseSection(std::string_view section) {
    IniDocument doc = load();
    if (doc.removeSection(section)) {
        save(doc);
    }
}

void IniFile::save(const IniDocument& doc) {
    // A settings file kept as a symbolic link (dotfiles in a repository) stays a link: the file it
    // points to is replaced instead of the link.
    std::error_code ec;
    std::filesystem::path target = m_fileName;
    if (std::filesystem::is_symlink(target, ec)) {
        const auto resolved = std::filesystem::canonical(target, ec);
        if (!ec) {
            target = resolved;
        }
    }
    const std::string targetName = target.string();
    std::string tmpName = targetName + ".XXXXXX";
    FdGuard fd{::mkstemp(tmpName.data())};
    if (fd.fd < 0) {
        throw IniWriteError(systemError("mkstemp", m_fileName));
    }
    struct stat old {};
    ::fchmod(fd.fd, ::stat(targetName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);

    const std::string text = doc.toString();
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const std::string message = systemError("write", m_fileName);
            ::unlink(tmpName.c_str());
            throw IniWriteError(message);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must be on disk before the rename makes it the settings file.
    if (::fsync(fd.fd) != 0) {
        const std::string message = systemError("fsync", m_fileName);
        ::unlink(tmpName.c_str());
        throw IniWriteError(message);
    }
    if (::rename(tmpName.c_str(), targetName.c_str()) != 0) {
        const std::string message = systemError("rename", m_fileName);
        ::unlink(tmpName.c_str());
        throw IniWriteError(message);
    }
}

} // namespace pixmora
