/*
 * Checks the Qt adapters that let the settings store work with real widgets. QtWindowAccess
 * reports and applies a window's placement, and QtControlsAccess reads and sets named widget
 * properties as text. Each test writes through TIniSettings into a temporary folder, then restores
 * into a fresh or altered widget.
 */
#include "mylib/qt/ini_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pixmora;

namespace {
// dir is declared before ini, so the folder exists when ini is built from its path, and ini is
// destroyed before the folder goes.
struct Settings {
    QTemporaryDir dir;
    TIniSettings ini{dir.path().toStdString()};
    Settings() { ini.setProductName("lumivex"); }
};
} // namespace

TEST(QtWindowAccess, PlacementSavedPartlyOffScreenComesBackReachable) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Settings s;
    QWidget saved;
    // Only the last 20 px of width lie on the screen, and the top edge is 500 px above it.
    saved.setGeometry(screen.width() - 20, -500, 400, 300); // 20 px at the right, top far above
    QtWindowAccess savedAccess(&saved);
    s.ini.writewindowpos(savedAccess, "");

    QWidget restored;
    restored.resize(400, 300);
    QtWindowAccess access(&restored);
    s.ini.readwindowpos(access, "", false);
    const QRect g = restored.geometry();
    EXPECT_EQ(g.size(), QSize(400, 300));
    // The restore moves the window left until its whole 400 px width fits the screen, and down to
    // the top edge.
    EXPECT_EQ(g.left(), screen.width() - 400) << "pulled back inside at the right";
    EXPECT_EQ(g.top(), 0) << "top made reachable";
}

TEST(QtWindowAccess, FixedSizeWindowIsNotSizeable) {
    QWidget w;
    w.setFixedSize(300, 200);
    EXPECT_FALSE(QtWindowAccess(&w).sizeable());
    QWidget v;
    EXPECT_TRUE(QtWindowAccess(&v).sizeable());
}

TEST(QtControlsAccess, PropertiesRoundTripThroughTheStore) {
    Settings s;
    QWidget form;
    form.setObjectName("Form1");
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("Edit1");
    edit->setText("hello");
    auto* check = new QCheckBox(&form);
    check->setObjectName("Check1");
    check->setChecked(true);
    // An enum property is stored by its value name, so "RightToLeft" appears in the file and is
    // turned back into the enum on load.
    check->setLayoutDirection(Qt::RightToLeft);
    s.ini.SaveControls(QtControlsAccess(&form), {"text", "checked", "layoutDirection"}, {});
    EXPECT_EQ(s.ini.readstring("Check1.layoutDirection", "", "Form1"), "RightToLeft");

    edit->setText("other");
    check->setChecked(false);
    check->setLayoutDirection(Qt::LeftToRight);
    QtControlsAccess access(&form);
    s.ini.LoadControls(access, {"text", "checked", "layoutDirection"}, {});
    EXPECT_EQ(edit->text(), "hello");
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->layoutDirection(), Qt::RightToLeft);
}
