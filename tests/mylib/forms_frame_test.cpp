// Window placement against the frame the user sees. Runs on the offscreen platform with window
// frames switched on (2 pixels on each side), so a rule applied to the client area instead of
// the frame leaves the frame 2 pixels off the screen.
#include "mylib/qt/forms.h"
#include "mylib/qt/ini_qt.h"
#include "support/qt_wait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <ostream>

// Rectangles in failure messages as left,top width x height.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << ',' << r.y() << ' ' << r.width() << " x " << r.height();
}

using namespace pixmora;
using pixmora::test::WaitUntil;

namespace {

QRect screenRect() {
    return QGuiApplication::primaryScreen()->geometry();
}

// Shows the window and waits until the platform has framed it.
void showFramed(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(WaitUntil([&] { return !FormFrameMargins(&w).isNull(); }));
}

// Restores a placement the way the main window does: centred, then the stored rectangle kept
// reachable, again once the frame is known.
void restore(QWidget& w, TIniSettings& ini) {
    PlaceFormWhenFramed(&w, [&] {
        CentreForm(&w);
        QtWindowAccess access(&w);
        ini.readwindowpos(access, "", false);
    });
}

} // namespace

TEST(FormFrame, FramesAreOnForTheseTests) {
    QWidget w;
    w.resize(300, 200);
    showFramed(w);
    EXPECT_EQ(FormFrameMargins(&w), QMargins(2, 2, 2, 2));
    EXPECT_EQ(FormFrameRect(&w).size(), QSize(304, 204));
}

TEST(FormFrame, CentringCentresTheFrame) {
    QWidget w;
    w.resize(400, 300);
    PlaceFormWhenFramed(&w, [&] { CentreForm(&w); });
    showFramed(w);
    const QRect s = screenRect();
    const QRect f = FormFrameRect(&w);
    EXPECT_EQ(f.left(), s.width() / 2 - f.width() / 2);
    EXPECT_EQ(f.top(), s.height() / 2 - f.height() / 2);
}

// The rules of a restored placement hold for the frame: far off at the top left it comes back
// with its frame at 0,0 (title bar reachable); far off at the bottom right the whole frame is
// pulled back inside.
TEST(FormFrame, StoredPlacementKeepsTheFrameReachable) {
    const QRect s = screenRect();
    const struct {
        int left, top;
        QPoint frameTopLeft;
    } cases[] = {
        {-5000, -5000, {0, 0}},
        {s.width() + 100, s.height() + 100, {s.width() - 404, s.height() - 304}},
        {40, 30, {40, 30}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        TIniSettings ini(dir.path().toStdString());
        ini.setProductName("lumivex");
        ini.writeinteger("Left", c.left, "Settings");
        ini.writeinteger("Top", c.top, "Settings");
        ini.writeinteger("Width", 400, "Settings");
        ini.writeinteger("Height", 300, "Settings");
        QWidget w;
        w.resize(200, 100);
        restore(w, ini);
        showFramed(w);
        WaitUntil([&] { return FormFrameRect(&w).topLeft() == c.frameTopLeft; }, 2000);
        EXPECT_EQ(FormFrameRect(&w).topLeft(), c.frameTopLeft);
        EXPECT_EQ(w.size(), QSize(400, 300)) << c.left;
    }
}

// What is stored is what comes back: the frame's position and the client size.
TEST(FormFrame, SavedPlacementComesBackWhereItWas) {
    QTemporaryDir dir;
    TIniSettings ini(dir.path().toStdString());
    ini.setProductName("lumivex");
    {
        QWidget w;
        w.resize(400, 300);
        showFramed(w);
        MoveFormFrame(&w, 70, 50);
        WaitUntil([&] { return FormFrameRect(&w).topLeft() == QPoint(70, 50); }, 2000);
        EXPECT_EQ(FormFrameRect(&w).topLeft(), QPoint(70, 50));
        QtWindowAccess access(&w);
        ini.writewindowpos(access, "");
    }
    EXPECT_EQ(ini.readinteger("Left", -1, "Settings"), 70);
    EXPECT_EQ(ini.readinteger("Top", -1, "Settings"), 50);
    EXPECT_EQ(ini.readinteger("Width", -1, "Settings"), 400);
    QWidget again;
    restore(again, ini);
    showFramed(again);
    WaitUntil([&] { return FormFrameRect(&again).topLeft() == QPoint(70, 50); }, 2000);
    EXPECT_EQ(FormFrameRect(&again).topLeft(), QPoint(70, 50));
    EXPECT_EQ(again.size(), QSize(400, 300));
}

// A window that is maximized when it closes stores the normal placement it comes back to, however
// often it is started and closed that way: the frame's position of the normal state, never the
// maximized frame's margins taken off it again. Maximized here keeps the 2-pixel frame, so a
// margin taken off twice shows as a drift of 2 pixels a start.
TEST(FormFrame, MaximizedWindowKeepsItsNormalPlacementOverStarts) {
    enum class During { Nothing, Maximize, Restore };
    const struct {
        const char* name;
        bool startMaximized;
        During during;
    } cases[] = {
        {"started maximized, closed maximized", true, During::Nothing},
        {"started normal, maximized, closed maximized", false, During::Maximize},
        {"started maximized, made normal, closed normal", true, During::Restore},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        TIniSettings ini(dir.path().toStdString());
        ini.setProductName("lumivex");
        ini.writeinteger("Left", 100, "Settings");
        ini.writeinteger("Top", 150, "Settings");
        ini.writeinteger("Width", 400, "Settings");
        ini.writeinteger("Height", 300, "Settings");
        for (int start = 1; start <= 3; ++start) {
            ini.writebool("Maximized", c.startMaximized, "Settings");
            QWidget w;
            w.resize(200, 100);
            restore(w, ini);
            showFramed(w);
            ASSERT_EQ(w.isMaximized(), c.startMaximized) << c.name;
            if (c.during != During::Nothing) {
                if (c.during == During::Maximize) {
                    w.showMaximized();
                } else {
                    w.showNormal();
                }
                ASSERT_TRUE(WaitUntil([&] { return w.isMaximized() != c.startMaximized; }));
            }
            if (!w.isMaximized()) {
                WaitUntil([&] { return FormFrameRect(&w).topLeft() == QPoint(100, 150); }, 2000);
                EXPECT_EQ(FormFrameRect(&w).topLeft(), QPoint(100, 150)) << c.name;
            }
            QtWindowAccess access(&w);
            ini.writewindowpos(access, "");
            EXPECT_EQ(ini.readbool("Maximized", false, "Settings"), w.isMaximized()) << c.name;
            const QRect stored(ini.readinteger("Left", -1, "Settings"),
                               ini.readinteger("Top", -1, "Settings"),
                               ini.readinteger("Width", -1, "Settings"),
                               ini.readinteger("Height", -1, "Settings"));
            EXPECT_EQ(stored, QRect(100, 150, 400, 300)) << c.name << ", start " << start;
        }
    }
}
