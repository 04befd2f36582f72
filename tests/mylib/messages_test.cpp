#include "mylib/qt/messages.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace pixmora;

TEST(Messages, GoThroughTheReplaceablePresenter) {
    SetApplicationTitle(QStringLiteral("Pixmora"));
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
