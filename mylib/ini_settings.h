#pragma once
// TIniSettings: a program's settings in one ini file under the user's application-data folder,
// <appdata>/<company>/<product>/<product>.ini, opened on first use. Typed reads fall back to the
// caller's default for anything absent or unreadable; writes reach the file at once and throw
// IniWriteError (naming the file) when the system refuses them. Window placement, fonts and
// control properties go through the small interfaces below, which the Qt layer implements
// (mylib/qt/ini_qt.h). Plain C++; used on the user-interface thread.

#include "mylib/ini_file.h"
#include "mylib/screen_geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pixmora {

// A window as the placement operations see it.
class WindowAccess {
public:
    enum class ShowState { Normal, Minimized, Maximized };
    virtual ~WindowAccess() = default;
    virtual ShowState showState() const = 0;
    // The rectangle the window has, or returns to, in its normal (restored) state.
    virtual WinRect normalRect() const = 0;
    virtual bool sizeable() const = 0;
    // Applies a placement: the normal rectangle and the show state.
    virtual void setPlacement(const WinRect& normal, ShowState state) = 0;
    virtual void maximize() = 0;
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
};

struct FontSpec {
    std::string name;
    int size = 0;  // points
    int color = 0; // 0x00BBGGRR as the classic colour value
    int charSet = 1;
    int style = 0; // bold 1, italic 2, underline 4, strike-out 8
};

// The components of a window and their properties, as text.
class ControlsAccess {
public:
    virtual ~ControlsAccess() = default;
    virtual std::string formName() const = 0;
    // Component names in ownership order.
    virtual std::vector<std::string> componentNames() const = 0;
    virtual bool hasProperty(const std::string& component, const std::string& property) const = 0;
    virtual std::string propertyText(const std::string& component,
                                     const std::string& property) const = 0;
    virtual void setPropertyText(const std::string& component, const std::string& property,
                                 const std::string& text) = 0;
};

class TIniSettings {
public:
    // appDataFolder: the user's application-data folder (empty: the file name is relative).
    explicit TIniSettings(std::string appDataFolder = std::string());

    const std::string& CompanyName() const { return Fcompanyname; }
    const std::string& ProductName() const { return Fproductname; }
    void setCompanyName(const std::string& name);
    void setProductName(const std::string& name);
    // Stored unchanged, without rebuilding from company and product.
    void setIniFileName(const std::string& name) { Ffullinifilename = name; }
    std::string GetFullIniFilename();

    std::string readstring(const std::string& key, const std::string& def,
                           const std::string& section);
    void writestring(const std::string& key, const std::string& value, const std::string& section);
    int32_t readinteger(const std::string& key, int32_t def, const std::string& section);
    void writeinteger(const std::string& key, int32_t value, const std::string& section);
    bool readbool(const std::string& key, bool def, const std::string& section);
    void writebool(const std::string& key, bool value, const std::string& section);
    double readfloat(const std::string& key, double def, const std::string& section);
    void writefloat(const std::string& key, double value, const std::string& section);
    void DeleteKey(const std::string& key, const std::string& section);
    // Fills keys with the section's key names in file order; empty when there is no section.
    void ReadSection(const std::string& section, std::vector<std::string>& keys);
    void EraseSection(const std::string& section);

    // Section "Settings", keys prefix + "Left", "Top", "Width", "Height", "Maximized".
    void readwindowpos(WindowAccess& form, const std::string& prefix, bool oldmethod);
    void writewindowpos(WindowAccess& form, const std::string& prefix);

    void writefont(const std::string& key, const FontSpec& font);
    void readfont(const std::string& key, FontSpec& font);

    // ignoreControls: component names compared exactly. toIniFile null: the store's own file.
    void SaveControls(const ControlsAccess& fromForm, const std::vector<std::string>& ControlProps,
                      const std::vector<std::string>& ignoreControls, IniFile* toIniFile = nullptr);
    void LoadControls(ControlsAccess& toForm, const std::vector<std::string>& ControlProps,
                      const std::vector<std::string>& ignoreControls,
                      IniFile* fromIniFIle = nullptr);
    void SaveControlsToFile(const std::string& FileName, const ControlsAccess& fromForm,
                            const std::vector<std::string>& ControlProps,
                            const std::vector<std::string>& ignoreControls);
    void LoadControlsFromFile(const std::string& FileName, ControlsAccess& toForm,
                              const std::vector<std::string>& ControlProps,
                              const std::vector<std::string>& ignoreControls);

    // Parses a whole decimal integer (optional sign, surrounding blanks); false otherwise.
    static bool parseInteger(const std::string& text, int32_t& value);

private:
    IniFile& open();
    void buildFileName();

    std::unique_ptr<IniFile> inifile;
    std::string Fcompanyname = "TarnwickSoftware";
    std::string Fproductname = "Product1";
    std::string Ffullinifilename;
    std::string m_appDataFolder;
};

} // namespace pixmora
