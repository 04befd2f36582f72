/*
 * Implements the window and control access interfaces over a QWidget, and converts between QFont
 * and FontSpec. setPlacement moves the frame and records the normal placement through the forms.h
 * helpers, and normalRect reads that record back while the window is maximized or minimized.
 * Control properties go through Qt's meta-object system as text, with enum and flag properties
 * carried as their key names. The reported screen size is reduced by the frame margins, so rules
 * written for client sizes keep the whole frame visible.
 */
#include "mylib/qt/ini_qt.h"

#include "mylib/qt/forms.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QScreen>
#include <QWidget>

namespace pixmora {

WindowAccess::ShowState QtWindowAccess::showState() const {
    const Qt::WindowStates s = m_window->windowState();
    // Maximized is tested first, so a window carrying both flags reports Maximized.
    if (s & Qt::WindowMaximized) {
        return ShowState::Maximized;
    }
    if (s & Qt::WindowMinimized) {
        return ShowState::Minimized;
    }
    return ShowState::Normal;
}

WinRect QtWindowAccess::normalRect() const {
    // The position is the frame's (what the user sees and drags); the size is the client area's,
    // which is what can be restored before the window manager has framed the window.
    QRect r(m_window->pos(), m_window->size());
    if (showState() != ShowState::Normal) {
        // The placement kept since it was set: the maximized frame's margins say nothing about
        // the normal frame's.
        const QRect kept = FormNormalPlacement(m_window);
        if (kept.isValid()) {
            r = kept;
        } else if (m_window->normalGeometry().isValid()) {
            const QMargins m = FormFrameMargins(m_window);
            const QRect normal = m_window->normalGeometry();
            r = QRect(normal.topLeft() - QPoint(m.left(), m.top()), normal.size());
        }
    }
    return {r.x(), r.y(), r.width(), r.height()};
}

bool QtWindowAccess::sizeable() const {
    // Equal minimum and maximum sizes, as a fixed-size window has, mean it cannot be resized.
    return m_window->minimumSize() != m_window->maximumSize();
}

void QtWindowAccess::setPlacement(const WinRect& normal, ShowState state) {
    // Resizing comes first because MoveFormFrame reapplies the current width and height once the
    // frame is known; moving first would put back the old size.
    const auto place = [&] {
        m_window->resize(normal.width, normal.height);
        MoveFormFrame(m_window, normal.left, normal.top);
        // Recording the rectangle lets normalRect return it later, and from then on each
        // normal-state move or resize renews it.
        SetFormNormalPlacement(m_window,
                               QRect(normal.left, normal.top, normal.width, normal.height));
    };
    if (m_window->isVisible() && state != ShowState::Normal) {
        // A shown maximized window takes a new normal rectangle only while it is normal.
        const Qt::WindowStates old = m_window->windowState();
        m_window->setWindowState(old & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        place();
        // Putting the old state back returns the window to maximized or minimized, with the new
        // rectangle waiting for the next restore.
        m_window->setWindowState(old);
        return;
    }
    // A hidden window, or one in its normal state, is placed directly without switching states.
    place();
}

void QtWindowAccess::maximize() {
    m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

// The rules that keep a window reachable see the client size; a screen smaller by the frame's
// borders and title bar makes their pull-back keep the whole frame on the screen.
int QtWindowAccess::screenWidth() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    const QMargins m = FormFrameMargins(m_window);
    // A 1920-wide screen with 1-pixel side borders gives 1918; before the frame is known the
    // margins are 0, and 1024 is used when there is no primary screen.
    return (s ? s->geometry().width() : 1024) - m.left() - m.right();
}

int QtWindowAccess::screenHeight() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    const QMargins m = FormFrameMargins(m_window);
    return (s ? s->geometry().height() : 768) - m.top() - m.bottom();
}

std::string QtControlsAccess::formName() const {
    return toStd(m_form->objectName());
}

std::vector<std::string> QtControlsAccess::componentNames() const {
    std::vector<std::string> names;
    for (const QObject* child : m_form->findChildren<QObject*>()) {
        // Unnamed objects cannot be looked up again by find(), and names starting with "qt_" are
        // skipped as well.
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(u"qt_")) {
            names.push_back(toStd(child->objectName()));
        }
    }
    return names;
}

QObject* QtControlsAccess::find(const std::string& component) const {
    // The search is recursive; with duplicate names the first match found wins.
    return m_form->findChild<QObject*>(toQ(component));
}

bool QtControlsAccess::hasProperty(const std::string& component,
                                   const std::string& property) const {
    const QObject* o = find(component);
    return o && o->metaObject()->indexOfProperty(property.c_str()) >= 0;
}

std::string QtControlsAccess::propertyText(const std::string& component,
                                           const std::string& property) const {
    const QObject* o = find(component);
    if (!o) {
        return {};
    }
    const QMetaProperty p =
        o->metaObject()->property(o->metaObject()->indexOfProperty(property.c_str()));
    const QVariant v = p.read(o);
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        // Flags come back as their keys joined with "|"; an enum value without a key gives the
        // empty string.
        return e.isFlag() ? e.valueToKeys(v.toInt()).toStdString()
                          : std::string(e.valueToKey(v.toInt()) ? e.valueToKey(v.toInt()) : "");
    }
    return toStd(v.toString());
}

void QtControlsAccess::setPropertyText(const std::string& component, const std::string& property,
                                       const std::string& text) {
    QObject* o = find(component);
    if (!o) {
        return;
    }
    const QMetaProperty p =
        o->metaObject()->property(o->metaObject()->indexOfProperty(property.c_str()));
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        bool ok = false;
        const int value =
            e.isFlag() ? e.keysToValue(text.c_str(), &ok) : e.keyToValue(text.c_str(), &ok);
        if (ok) {
            p.write(o, value);
        }
        return;
    }
    QVariant v(toQ(text));
    // A failed conversion, such as "abc" for an int property, leaves the property unchanged.
    if (v.convert(p.metaType())) {
        p.write(o, v);
    }
}

FontSpec ToFontSpec(const QFont& font, int color) {
    FontSpec fs;
    fs.name = toStd(font.family());
    // pointSize() is -1 for a font sized in pixels, so 9 is stored instead.
    fs.size = font.pointSize() > 0 ? font.pointSize() : 9;
    fs.color = color;
    fs.style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
               (font.strikeOut() ? 8 : 0);
    return fs;
}

QFont ToQFont(const FontSpec& fs, const QFont& base) {
    QFont font = base;
    // An empty name or a size of 0 or less keeps the base font's value, but the style bits are
    // always applied, so style 0 clears bold, italic, underline and strike-out.
    if (!fs.name.empty()) {
        font.setFamily(toQ(fs.name));
    }
    if (fs.size > 0) {
        font.setPointSize(fs.size);
    }
    font.setBold(fs.style & 1);
    font.setItalic(fs.style & 2);
    font.setUnderline(fs.style & 4);
    font.setStrikeOut(fs.style & 8);
    return font;
}

} // namespace pixmora
