#include "mylib/qt/messages.h"

#include "support/qt_wait.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixmora;

TEST(Messages, GoThroughTheReplaceablePresenter) {
    QApplication::setApplicationDisplayName(QStringLiteral("Pixmora"));
    auto recorder = std::make_unique<RecordingPresenter>();
    RecordingPresenter* rec = recorder.get();
    auto previous = SetMessagePresenter(std::move(recorder));

    ShowInfo(QStringLiteral("Could not save file"), QStringLiteral("disk full"));
    ShowInfo(QStringLiteral("Other"), QString(), QStringLiteral("Own caption"));
    rec->answer = false;
    EXPECT_FALSE(AskYesNo(QStringLiteral("Start again?")));
    rec->answer = true;
    EXPECT_TRUE(AskYesNo(QStringLiteral("Start again?")));

    ASSERT_EQ(rec->entries.size(), 4u);
    EXPECT_EQ(rec->entries[0].caption, QStringLiteral("Pixmora"));
    EXPECT_EQ(rec->entries[0].detail, QStringLiteral("disk full"));
    EXPECT_EQ(rec->entries[1].caption, QStringLiteral("Own caption"));
    EXPECT_TRUE(rec->entries[2].question);
    EXPECT_EQ(rec->entries[2].caption, QStringLiteral("Verify"));
    SetMessagePresenter(std::move(previous));

    EXPECT_EQ(MessageText(QStringLiteral("M"), QStringLiteral("D")), QStringLiteral("M\n\nD"));
    EXPECT_EQ(MessageText(QStringLiteral("M"), QString()), QStringLiteral("M"));
}

// The dialog presenter's message over a window: without wait the box is up over that window when
// the call returns (the event loop goes on) and keeps input from that window until it is
// answered; with wait the call returns only once it was answered.
TEST(Messages, AMessageOverAWindowWaitsForItsAnswerOnlyWhenAsked) {
    QApplication::setApplicationDisplayName(QStringLiteral("Pixmora"));
    QWidget window;
    window.show();
    ShowInfoOver(&window, QStringLiteral("The recording stopped early"), QStringLiteral("why"),
                 false);
    QPointer<QMessageBox> box = window.findChild<QMessageBox*>();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Pixmora"));
    EXPECT_EQ(box->text(), QStringLiteral("The recording stopped early"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("why"));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(test::WaitUntil([&] { return box.isNull(); })) << "an answered box goes";

    bool answeredInside = false;
    QTimer::singleShot(0, [&] {
        auto* waiting = window.findChild<QMessageBox*>();
        ASSERT_NE(waiting, nullptr);
        answeredInside = true;
        waiting->button(QMessageBox::Ok)->click();
    });
    ShowInfoOver(&window, QStringLiteral("Last words"), QString(), true);
    EXPECT_TRUE(answeredInside) << "returned before the box was answered";
    EXPECT_EQ(window.findChild<QMessageBox*>(), nullptr);
}
