/*
 * Switches the application to the Fusion style and gives it a fixed dark palette. When Fusion
 * cannot be created, it returns false before touching either the style or the palette.
 */
#include "app/dark_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace pixmora {

bool ApplyDarkStyle(QApplication& app) {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    // QStyleFactory returns null for a style name it does not know.
    if (!fusion) {
        return false;
    }
    app.setStyle(fusion);

    // The shared colours below are reused across several roles; the other roles get their colours
    // inline.
    const QColor window(45, 47, 51);
    const QColor base(30, 31, 34);
    const QColor text(222, 224, 228);
    const QColor disabledText(122, 125, 130);
    const QColor accent(64, 128, 200);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(60, 63, 68));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(58, 61, 66));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(80, 83, 88));
    p.setColor(QPalette::Midlight, QColor(68, 71, 76));
    p.setColor(QPalette::Mid, QColor(40, 42, 45));
    p.setColor(QPalette::Dark, QColor(25, 26, 28));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(110, 170, 240));
    p.setColor(QPalette::LinkVisited, QColor(170, 140, 230));
    // Setting a colour without a group sets every group, so only the disabled text roles are
    // changed to the grey here.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(50, 52, 56));
    app.setPalette(p);
    return true;
}

} // namespace pixmora
