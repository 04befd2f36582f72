#pragma once
// Qt sides of the settings store's window, font and control-property operations.

#include "mylib/ini_settings.h"

#include <QFont>
#include <QString>

class QWidget;

namespace pixmora {

// A top-level QWidget for readwindowpos/writewindowpos. Rectangles are the client area
// (QWidget::geometry / normalGeometry), so a saved placement comes back unchanged.
class QtWindowAccess : public WindowAccess {
public:
    explicit QtWindowAccess(QWidget* window)
        : m_window(window) {}
    ShowState showState() const override;
    WinRect normalRect() const override;
    bool sizeable() const override;
    void setPlacement(const WinRect& normal, ShowState state) override;
    void maximize() override;
    int screenWidth() const override;
    int screenHeight() const override;

private:
    QWidget* m_window;
};

// The named child widgets of a window and their Qt properties, enumerations by their key names.
class QtControlsAccess : public ControlsAccess {
public:
    explicit QtControlsAccess(QWidget* form)
        : m_form(form) {}
    std::string formName() const override;
    std::vector<std::string> componentNames() const override;
    bool hasProperty(const std::string& component, const std::string& property) const override;
    std::string propertyText(const std::string& component,
                             const std::string& property) const override;
    void setPropertyText(const std::string& component, const std::string& property,
                         const std::string& text) override;

private:
    QObject* find(const std::string& component) const;
    QWidget* m_form;
};

FontSpec ToFontSpec(const QFont& font, int color);
QFont ToQFont(const FontSpec& fs, const QFont& base = QFont());

inline std::string toStd(const QString& s) {
    return s.toStdString();
}
inline QString toQ(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace pixmora
