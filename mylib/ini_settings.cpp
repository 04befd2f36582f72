/*
 * Stores application settings, window positions, fonts and form control properties in one ini file
 * located under the app data folder by company and product name. Each typed read or write converts
 * between numbers and text and goes through open, which builds the path, creates its folder and
 * keeps one IniFile for every later call. Reads fall back to the caller's default when a value is
 * absent or does not parse; writes go straight to the file and may throw IniWriteError. The
 * control methods store each component property under the form's name as component.property.
 */
#include "mylib/ini_settings.h"

#include "mylib/log.h"
#include "mylib/paths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace pixmora {

namespace {
// Section for the window position keys; the prefix argument tells windows apart.
const std::string kWindowSection = "Settings";
}

TIniSettings::TIniSettings(std::string appDataFolder)
    : m_appDataFolder(std::move(appDataFolder)) {}

void TIniSettings::setCompanyName(const std::string& name) {
    Fcompanyname = name;
    buildFileName();
}

void TIniSettings::setProductName(const std::string& name) {
    Fproductname = name;
    buildFileName();
}

// Does nothing until a product name is set, so the setters may come in either order; the result
// joins appDataFolder, company, product and product.ini in that order.
void TIniSettings::buildFileName() {
    if (Fproductname.empty()) {
        return;
    }
    Ffullinifilename = JoinPath(JoinPath(JoinPath(m_appDataFolder, Fcompanyname), Fproductname),
                                Fproductname + ".ini");
}

std::string TIniSettings::GetFullIniFilename() {
    // Stays empty while no product name is set.
    if (Ffullinifilename.empty()) {
        buildFileName();
    }
    return Ffullinifilename;
}

IniFile& TIniSettings::open() {
    // Once created, the IniFile keeps its name, so later name changes do not move an open settings
    // file.
    if (inifile) {
        return *inifile;
    }
    const std::string name = GetFullIniFilename();
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    if (!folder.empty()) {
        std::error_code ec; // the writes that follow fail and say so
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            Log(LogLevel::Warning, LogArea::Settings,
                "Cannot create the settings folder " + folder.string() + " (" + ec.message() + ")");
        }
    }
    inifile = std::make_unique<IniFile>(name);
    return *inifile;
}

std::string TIniSettings::readstring(const std::string& key, const std::string& def,
                                     const std::string& section) {
    // An empty stored value is returned as empty; only an absent one gives def.
    return open().read(section, key).value_or(def);
}

void TIniSettings::writestring(const std::string& key, const std::string& value,
                               const std::string& section) {
    open().write(section, key, value);
}

// Blanks and one leading + are skipped because from_chars accepts neither; trailing text or a
// number outside int32_t, e.g. 2147483648, fails and leaves value untouched.
bool TIniSettings::parseInteger(const std::string& text, int32_t& value) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) {
        ++b;
    }
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) {
        --e;
    }
    if (b < e && text[b] == '+') {
        ++b;
    }
    if (b == e) {
        return false;
    }
    int32_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    if (ec != std::errc() || ptr != text.data() + e) {
        return false;
    }
    value = v;
    return true;
}

// A value that fails to parse, such as 12abc, gives def just as a missing one does.
int32_t TIniSettings::readinteger(const std::string& key, int32_t def, const std::string& section) {
    const auto text = open().read(section, key);
    int32_t value = def;
    if (text && parseInteger(*text, value)) {
        return value;
    }
    return def;
}

void TIniSettings::writeinteger(const std::string& key, int32_t value, const std::string& section) {
    open().write(section, key, std::to_string(value));
}

// Any nonzero integer reads as true; text such as true does not parse and gives def.
bool TIniSettings::readbool(const std::string& key, bool def, const std::string& section) {
    return readinteger(key, def ? 1 : 0, section) != 0;
}

void TIniSettings::writebool(const std::string& key, bool value, const std::string& section) {
    open().write(section, key, value ? "1" : "0");
}

double TIniSettings::readfloat(const std::string& key, double def, const std::string& section) {
    const auto text = open().read(section, key);
    if (!text || text->empty()) {
        return def;
    }
    // Written with "." whatever the locale; a "," from a hand-edited file is accepted too.
    std::string s = *text;
    std::replace(s.begin(), s.end(), ',', '.');
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars also accepts inf and nan, which isfinite rejects; 1,5 reads as 1.5, but 1,000.5
    // becomes 1.000.5, stops early and gives def.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value)) {
        return def;
    }
    return value;
}

void TIniSettings::writefloat(const std::string& key, double value, const std::string& section) {
    char buf[64];
    // to_chars without a format writes the shortest text that reads back to the same double, e.g.
    // 0.1 as 0.1.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    open().write(section, key, ec == std::errc() ? std::string(buf, ptr) : std::string("0"));
}

void TIniSettings::DeleteKey(const std::string& key, const std::string& section) {
    open().deleteKey(section, key);
}

void TIniSettings::ReadSection(const std::string& section, std::vector<std::string>& keys) {
    // Replaces the caller's list rather than appending to it.
    keys = open().keys(section);
}

void TIniSettings::EraseSection(const std::string& section) {
    open().eraseSection(section);
}

void TIniSettings::readwindowpos(WindowAccess& form, const std::string& prefix, bool oldmethod) {
    // Every failure is swallowed: the window then keeps its remembered position.
    WinRect remembered;
    try {
        open();
        remembered = form.normalRect();
        WinRect r = remembered;
        const bool sizeable = form.sizeable();
        const auto stored = [&](const char* name, int current) {
            // -1 stands for absent, so a stored -1 also keeps the current value.
            const int32_t v = readinteger(prefix + name, -1, kWindowSection);
            return v == -1 ? current : v;
        };
        r.left = stored("Left", r.left);
        r.top = stored("Top", r.top);
        // Only sizeable windows take a stored size; others keep their own.
        if (sizeable) {
            r.width = stored("Width", r.width);
            r.height = stored("Height", r.height);
        }
        // The placement record and the direct method differ only in how the platform is told;
        // both end with the same normal rectangle, kept reachable on the primary screen.
        (void)oldmethod;
        form.setPlacement(KeepRectReachable(r, form.screenWidth(), form.screenHeight()),
                          form.showState());
        if (readbool(prefix + "Maximized", false, kWindowSection)) {
            form.maximize();
        }
    } catch (...) {
        // Puts back the left and top read before any change, keeping the window's current size; a
        // failure here is swallowed too.
        try {
            WinRect back = form.normalRect();
            back.left = remembered.left;
            back.top = remembered.top;
            form.setPlacement(back, form.showState());
        } catch (...) {
        }
    }
}

void TIniSettings::writewindowpos(WindowAccess& form, const std::string& prefix) {
    open();
    // The first write's error goes to the caller; the rest are swallowed, as a failing placement
    // query would leave them unwritten anyway.
    writebool(prefix + "Maximized", form.showState() == WindowAccess::ShowState::Maximized,
              kWindowSection);
    try {
        const WinRect r = form.normalRect(); // kept while maximized, to restore to
        writeinteger(prefix + "Left", r.left, kWindowSection);
        writeinteger(prefix + "Top", r.top, kWindowSection);
        // Size keys are written only for sizeable windows, matching readwindowpos.
        if (form.sizeable()) {
            writeinteger(prefix + "Width", r.width, kWindowSection);
            writeinteger(prefix + "Height", r.height, kWindowSection);
        }
    } catch (...) {
    }
}

// The key names the section, and each of the five values is a separate write that replaces the
// file.
void TIniSettings::writefont(const std::string& key, const FontSpec& font) {
    writestring("FontName", font.name, key);
    writeinteger("FontSize", font.size, key);
    writeinteger("FontColor", font.color, key);
    writeinteger("FontCharSet", font.charSet, key);
    writeinteger("FontStyle", font.style, key);
}

void TIniSettings::readfont(const std::string& key, FontSpec& font) {
    // The font's current values serve as defaults, so missing keys leave those fields as they are.
    font.name = readstring("FontName", font.name, key);
    font.size = readinteger("FontSize", font.size, key);
    font.color = readinteger("FontColor", font.color, key);
    font.charSet = readinteger("FontCharSet", font.charSet, key);
    font.style = readinteger("FontStyle", font.style, key);
}

namespace {
// Exact, case-sensitive comparison of component names.
bool ignored(const std::vector<std::string>& ignore, const std::string& name) {
    return std::find(ignore.begin(), ignore.end(), name) != ignore.end();
}
} // namespace

void TIniSettings::SaveControls(const ControlsAccess& fromForm,
                                const std::vector<std::string>& ControlProps,
                                const std::vector<std::string>& ignoreControls,
                                IniFile* toIniFile) {
    IniFile& file = toIniFile ? *toIniFile : open();
    const std::string section = fromForm.formName();
    // Each property is a separate IniFile::write, so the file is read and replaced once per stored
    // property.
    for (const std::string& component : fromForm.componentNames()) {
        if (ignored(ignoreControls, component)) {
            continue;
        }
        for (const std::string& prop : ControlProps) {
            if (fromForm.hasProperty(component, prop)) {
                file.write(section, component + "." + prop, fromForm.propertyText(component, prop));
            }
        }
    }
}

void TIniSettings::LoadControls(ControlsAccess& toForm,
                                const std::vector<std::string>& ControlProps,
                                const std::vector<std::string>& ignoreControls,
                                IniFile* fromIniFIle) {
    IniFile& file = fromIniFIle ? *fromIniFIle : open();
    const std::string section = toForm.formName();
    for (const std::string& component : toForm.componentNames()) {
        if (ignored(ignoreControls, component)) {
            continue;
        }
        for (const std::string& prop : ControlProps) {
            if (!toForm.hasProperty(component, prop)) {
                continue;
            }
            const std::string text = file.read(section, component + "." + prop).value_or("");
            // An empty or missing value is not applied, so a property saved as empty text keeps
            // its current value on load.
            if (!text.empty()) {
                toForm.setPropertyText(component, prop, text);
            }
        }
    }
}

void TIniSettings::SaveControlsToFile(const std::string& FileName, const ControlsAccess& fromForm,
                                      const std::vector<std::string>& ControlProps,
                                      const std::vector<std::string>& ignoreControls) {
    // Unlike open, this does not create the file's folder, so a missing folder makes the first
    // write throw.
    IniFile file(FileName);
    SaveControls(fromForm, ControlProps, ignoreControls, &file);
}

void TIniSettings::LoadControlsFromFile(const std::string& FileName, ControlsAccess& toForm,
                                        const std::vector<std::string>& ControlProps,
                                        const std::vector<std::string>& ignoreControls) {
    // A missing file just reads as empty, leaving every property unchanged.
    IniFile file(FileName);
    LoadControls(toForm, ControlProps, ignoreControls, &file);
}

} // namespace pixmora
