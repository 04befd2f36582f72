#include "mylib/qt/messages.h"

#include "support/qt_wait.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixmora;

TEST(Messages, GoThroughTheReplaceablePresenter) {
    SetApplicationTitle(QStringLiteral("Pixmora"));
    auto recorder = std::make_unique<RecordingPresenter>();
    RecordingPresenter* rec = recorder.get();
    auto previous = SetMessagePresenter(std::move(recorder));

    ShowInfo(QStringLiteral("Could not save file"), QStringLiteral("disk full"));
    ShowInfo(QStringLiteral("Other"), QString(), QStringLiteral("Own caption"));
    ShowInfo(MessageKind::Error, QStringLiteral("Cannot open folder"));
    rec->answer = false;
    EXPECT_FALSE(AskYesNo(QStringLiteral("Start again?")));
    rec->answer = true;
    EXPECT_TRUE(AskYesNo(QStringLiteral("Start again?")));

    ASSERT_EQ(rec->entries.size(), 5u);
    EXPECT_EQ(rec->entries[0].caption, QStringLiteral("Pixmora"));
    EXPECT_EQ(rec->entries[0].detail, QStringLiteral("disk full"));
    EXPECT_EQ(rec->entries[0].kind, MessageKind::Information);
    EXPECT_EQ(rec->entries[1].caption, QStringLiteral("Own caption"));
    EXPECT_EQ(rec->entries[2].caption, QStringLiteral("Pixmora"));
    EXPECT_EQ(rec->entries[2].kind, MessageKind::Error);
    EXPECT_TRUE(rec->entries[3].question);
    EXPECT_EQ(rec->entries[3].caption, QStringLiteral("Verify"));
    SetMessagePresenter(std::move(previous));

    EXPECT_EQ(MessageText(QStringLiteral("M"), QStringLiteral("D")), QStringLiteral("M\n\nD"));
    EXPECT_EQ(MessageText(QStringLiteral("M"), QString()), QStringLiteral("M"));
}

namespace {

// What the user sees of one message box: its icon, caption, texts and the detail's line count.
struct ShownBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool iconDrawn = false;
    QString caption;
    QString text;
    QString detail;
    int detailLines = 0;
    int width = 0;
};

// Shows a message through the QMessageBox presenter and reads the box once it is on the screen.
ShownBox Show(MessageKind kind, const QString& message, const QString& detail) {
    auto previous = SetMessagePresenter(nullptr);
    ShownBox shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        poll.stop();
        shown.icon = box->icon();
        shown.iconDrawn = !box->iconPixmap().isNull();
        shown.caption = box->windowTitle();
        shown.text = box->text();
        shown.detail = box->informativeText();
        shown.width = box->width();
        if (const auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel")) {
            // The lines the label breaks its text into at its width (the label itself may be
            // taller than its text).
            const QRect text = label->fontMetrics().boundingRect(label->contentsRect(),
                                                                 Qt::TextWordWrap, label->text());
            shown.detailLines = text.height() / label->fontMetrics().lineSpacing();
        }
        box->accept();
    });
    poll.start();
    ShowInfo(kind, message, detail);
    SetMessagePresenter(std::move(previous));
    return shown;
}

} // namespace

// The platform's message box: the kind's icon beside the message, the detail beneath it on lines
// of their own as long as they fit the width Qt allows a message, wrapped beyond.
TEST(Messages, TheBoxShowsTheKindsIconAndKeepsShortDetailLinesWhole) {
    SetApplicationTitle(QStringLiteral("Pixmora"));
    const QString longDetail = QStringLiteral("These values are not whole numbers ").repeated(8);
    const struct {
        MessageKind kind;
        const char* message;
        QString detail;
        QMessageBox::Icon icon;
        int detailLines;
    } cases[] = {
        {MessageKind::Error, "No video device found.", "Application will terminate.",
         QMessageBox::Critical, 1},
        {MessageKind::Warning, "File not found", "/usr/local/bin/ffmpeg", QMessageBox::Warning, 1},
        {MessageKind::Information, "A recording is being processed.", "Line one\nLine two",
         QMessageBox::Information, 2},
        {MessageKind::Warning, "Some color settings could not be read.", longDetail,
         QMessageBox::Warning, -1}, // wrapped
    };
    for (const auto& c : cases) {
        const ShownBox shown = Show(c.kind, QString::fromUtf8(c.message), c.detail);
        EXPECT_EQ(shown.icon, c.icon) << c.message;
        EXPECT_TRUE(shown.iconDrawn) << c.message;
        EXPECT_EQ(shown.caption, "Pixmora");
        EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
        EXPECT_EQ(shown.detail, c.detail);
        if (c.detailLines > 0) {
            EXPECT_EQ(shown.detailLines, c.detailLines) << c.message;
        } else {
            EXPECT_GT(shown.detailLines, 1) << c.message;
            EXPECT_LE(shown.width, 1000) << c.message;
        }
    }
}

// The dialog presenter's message over a window: without wait the box is up over that window
// when the call returns (the event loop goes on) and keeps input from that window until it is
// answered; with wait the call returns only once it was answered.
TEST(Messages, AMessageOverAWindowWaitsForItsAnswerOnlyWhenAsked) {
    SetApplicationTitle(QStringLiteral("Pixmora"));
    QWidget window;
    window.show();
    ShowInfoOver(&window, MessageKind::Warning, QStringLiteral("The recording stopped early"),
                 QStringLiteral("why"), false);
    QPointer<QMessageBox> box = window.findChild<QMessageBox*>();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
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
    ShowInfoOver(&window, MessageKind::Warning, QStringLiteral("Last words"), QString(), true);
    EXPECT_TRUE(answeredInside) << "returned before the box was answered";
    EXPECT_EQ(window.findChild<QMessageBox*>(), nullptr);
}
