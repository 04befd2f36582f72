/*
 * Drives the help window Thelpdialog and the TvxHelpDialog component that opens it through real
 * widgets, using QTest key clicks, wheel events and button clicks. The fixture installs a
 * RecordingPresenter for the program's messages, so tests can read each message or question shown
 * and choose the answer a question gets; the previous presenter is put back afterwards. Documents
 * come from chapters(), whose anchors named Contents:… become entries of the contents list, from
 * files written into a temporary directory, or from the program's own help file in the source
 * tree.
 */
#include "help/help_component.h"

#include "mylib/qt/messages.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pixmora {
namespace {

// A help document with two chapters and enough text to scroll.
QString chapters() {
    // Anchors whose names start with Contents: give the two contents entries. "camera" appears
    // twice in the first paragraph, so a search has two matches, and the 60 filler lines push the
    // second chapter far enough down to need scrolling.
    QString html = "<a name=\"Contents:Getting started\"></a><h2>Getting started</h2>"
                   "<p>The camera and the camera again.</p>";
    for (int i = 0; i < 60; ++i) {
        html += QStringLiteral("<p>Line %1 of filler text.</p>").arg(i);
    }
    html += "<a name=\"Contents:Keys\"></a><h2>Keys</h2><p>Space takes a snapshot.</p>";
    return html;
}

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Once installed, the recorder is owned by the message system. messages keeps a plain
        // pointer for reading entries and setting the answer, and previous holds the presenter it
        // replaced.
        auto recorder = std::make_unique<RecordingPresenter>();
        messages = recorder.get();
        previous = SetMessagePresenter(std::move(recorder));
    }
    // Putting the earlier presenter back keeps this test's recorder out of later tests.
    void TearDown() override { SetMessagePresenter(std::move(previous)); }

    // Writes html as UTF-8 into the temporary directory and returns the path. A failed open is
    // reported, but the path is still returned.
    QString writeFile(const QString& name, const QString& html) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return path;
    }
    // Message texts in the order shown, for comparing with expected lists.
    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& e : messages->entries) {
            texts << e.message;
        }
        return texts;
    }

    // Removed together with its files when the fixture is destroyed.
    QTemporaryDir dir;
    RecordingPresenter* messages = nullptr;
    std::unique_ptr<MessagePresenter> previous;
};

TEST_F(HelpWindowTest, ContentsListFollowsTheMarkers) {
    Thelpdialog window;
    window.show();
    // Without markers the contents list and its label stay hidden. The display's position and
    // width are taken here for comparison.
    window.AddHTML("<p>No markers here.</p>", true);
    EXPECT_TRUE(window.contentslb->isHidden());
    EXPECT_TRUE(window.contentslabel->isHidden());
    const int wideLeft = window.HelpDisplay->x();
    const int wideWidth = window.HelpDisplay->width();

    // One marker shows the list and its label, which moves the display right and narrows it.
    window.AddContentsMarker("Chapter");
    EXPECT_FALSE(window.contentslb->isHidden());
    EXPECT_FALSE(window.contentslabel->isHidden());
    EXPECT_GT(window.HelpDisplay->x(), wideLeft);
    EXPECT_LT(window.HelpDisplay->width(), wideWidth);
    EXPECT_EQ(window.contentslb->count(), 1);
    EXPECT_EQ(window.contentslb->item(0)->text(), "Chapter");
}

TEST_F(HelpWindowTest, ChoosingEntriesJumpsAndKeepsHistory) {
    Thelpdialog window;
    window.resize(673, 501);
    window.show();
    window.AddHTML(chapters(), true);
    ASSERT_EQ(window.contentslb->count(), 2);
    // Document position of the second chapter's marker, where choosing that entry must put the
    // cursor.
    const int keys = window.HelpDisplay->Contents()[1].position;

    window.contentslb->setFocus();
    window.contentslb->setCurrentRow(1);
    // Return on the selected row jumps to its chapter and scrolls there. The jump is recorded, so
    // back and forward move between it and the start.
    QTest::keyClick(window.contentslb, Qt::Key_Return);
    EXPECT_EQ(window.HelpDisplay->textCursor().position(), keys);
    EXPECT_GT(window.HelpDisplay->verticalScrollBar()->value(), 0);
    window.backbtn->click();
    EXPECT_EQ(window.HelpDisplay->textCursor().position(), 0);
    window.Forwardsbtn->click();
    EXPECT_EQ(window.HelpDisplay->textCursor().position(), keys);

    // Keys on the display scroll it: Ctrl+Home goes back to the top with the cursor at 0, and
    // PageDown moves down.
    QTest::keyClick(window.HelpDisplay, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(window.HelpDisplay->verticalScrollBar()->value(), 0);
    EXPECT_EQ(window.HelpDisplay->textCursor().position(), 0);
    QTest::keyClick(window.HelpDisplay, Qt::Key_PageDown);
    EXPECT_GT(window.HelpDisplay->verticalScrollBar()->value(), 0);

    // Topic names match regardless of case and surrounding spaces. A successful jump also selects
    // the list row, and an unknown name returns false.
    EXPECT_TRUE(window.JumpToContentItem("  keys "));
    EXPECT_EQ(window.contentslb->currentRow(), 1);
    EXPECT_FALSE(window.JumpToContentItem("Nothing"));
}

TEST_F(HelpWindowTest, WheelScrollsTheDisplayAndMovesTheListSelection) {
    Thelpdialog window;
    window.show();
    window.AddHTML(chapters(), true);
    window.HelpDisplay->ScrollToTop();
    // Sends one wheel step straight to the widget at its centre. A negative delta scrolls down and
    // a positive one scrolls up.
    const auto turn = [](QWidget* target, int delta) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    };
    turn(window.HelpDisplay->viewport(), -120);
    const int scrolled = window.HelpDisplay->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    turn(window.HelpDisplay->viewport(), 120);
    EXPECT_LT(window.HelpDisplay->verticalScrollBar()->value(), scrolled);

    // Over the contents list the wheel moves the selected row by one per step instead of
    // scrolling, and the display stays at the top.
    window.contentslb->setCurrentRow(0);
    window.HelpDisplay->ScrollToTop();
    turn(window.contentslb->viewport(), -120);
    EXPECT_EQ(window.contentslb->currentRow(), 1);
    EXPECT_EQ(window.HelpDisplay->verticalScrollBar()->value(), 0); // selecting does not jump
    turn(window.contentslb->viewport(), 120);
    EXPECT_EQ(window.contentslb->currentRow(), 0);
}

TEST_F(HelpWindowTest, SearchFindsEachMatchThenOffersToStartAgain) {
    Thelpdialog window;
    window.show();
    window.AddHTML(chapters(), true);
    const QString text = window.HelpDisplay->toPlainText();
    // Plain-text offsets of the two occurrences of "camera", where the search selections must
    // start.
    const int first = static_cast<int>(text.indexOf("camera"));
    const int second = static_cast<int>(text.indexOf("camera", first + 1));

    // Going by the comments below, the two flags are match case and whole words. Each call selects
    // the next match after the cursor.
    window.StartSearch();
    window.FindNext("CAMERA", false, true);
    EXPECT_EQ(window.HelpDisplay->textCursor().selectionStart(), first);
    window.FindNext("CAMERA", false, true);
    EXPECT_EQ(window.HelpDisplay->textCursor().selectionStart(), second);
    // After the last match the window asks whether to start over. With a yes answer the one
    // question is recorded and the search wraps to the first match.
    messages->answer = true;
    window.FindNext("CAMERA", false, true);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_TRUE(messages->entries[0].question);
    EXPECT_EQ(messages->entries[0].message, "Item not found. Start again at the beginning?");
    EXPECT_EQ(window.HelpDisplay->textCursor().selectionStart(), first);

    messages->entries.clear();
    // A fresh cursor at the start removes the selection, so the next searches begin from the top.
    QTextCursor none(window.HelpDisplay->document());
    window.HelpDisplay->setTextCursor(none);
    window.StartSearch();
    window.FindNext("CAMERA", true, false); // match case: no match
    EXPECT_EQ(messageTexts(), QStringList{"Could not find \"CAMERA\""});
    window.FindNext("cam", false, true); // whole words only: no match
    EXPECT_EQ(messageTexts().last(), "Could not find \"cam\"");

    messages->entries.clear();
    // Two finds reach both matches. Declining the offer to restart puts the cursor back at the
    // window's startingpos and hides the find dialog.
    window.FindNext("camera", false, false);
    window.FindNext("camera", false, false);
    messages->answer = false;
    window.FindNext("camera", false, false);
    EXPECT_EQ(window.HelpDisplay->textCursor().position(), window.startingpos);
    EXPECT_TRUE(window.HelpFindDialog->isHidden());
}

TEST_F(HelpWindowTest, CopyingVisibleTextAndRefusingIt) {
    Thelpdialog window;
    window.show();
    window.AddHTML(chapters(), true);
    window.HelpDisplay->ScrollToTop();
    // At the top, copying takes only the text in view, with lines ended by CR LF, so the second
    // chapter far below is left out.
    window.copybtn->click();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("Getting started\r\n"));
    EXPECT_FALSE(copied.contains("Space takes a snapshot"));
    EXPECT_TRUE(window.HelpDisplay->isReadOnly());

    // With copying refused, the button is hidden. Ctrl+C on a selection then shows the refusal,
    // leaves the clipboard empty and drops the selection.
    window.SetAllowCopy(false);
    EXPECT_TRUE(window.copybtn->isHidden());
    window.HelpDisplay->selectAll();
    QTest::keyClick(window.HelpDisplay, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(messageTexts(), QStringList{"Sorry, copying text not enabled."});
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_FALSE(window.HelpDisplay->textCursor().hasSelection());
}

TEST_F(HelpWindowTest, FileNameLoadsOnlyIntoAnEmptyWindowAndEscCloses) {
    const QString first = writeFile("first.html", "<p>First document</p>");
    const QString second = writeFile("second.html", "<p>Second document</p>");
    // Made on the heap so the test can delete it and then check that HelpWindowExists turns false.
    auto* window = new Thelpdialog;
    bool closed = false;
    window->OnClose = [&] { closed = true; };
    window->SetHTMLFileName(first);
    EXPECT_TRUE(window->Text().contains("First document"));
    // A second file name is not loaded while the window already holds text.
    window->SetHTMLFileName(second);
    EXPECT_TRUE(window->Text().contains("First document"));
    window->show();
    EXPECT_TRUE(HelpWindowExists());
    // Escape closes the window, runs OnClose and clears the text, but the object lives on until
    // deleted.
    QTest::keyClick(window->HelpDisplay, Qt::Key_Escape);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Text().isEmpty()); // cleared on close
    delete window;
    EXPECT_FALSE(HelpWindowExists());
}

TEST_F(HelpWindowTest, ShortcutsOfOtherWindowsDoNotFireWhileItIsActive) {
    QWidget mainWindow;
    int snapshots = 0;
    // An application-wide shortcut on another window, counting each time it fires.
    auto* space = new QShortcut(QKeySequence(Qt::Key_F5), &mainWindow);
    space->setContext(Qt::ApplicationShortcut);
    QObject::connect(space, &QShortcut::activated, [&] { ++snapshots; });
    mainWindow.show();
    Thelpdialog window;
    window.show();
    QApplication::setActiveWindow(&window);
    window.HelpDisplay->setFocus();
    window.AddHTML(chapters(), true);
    // While the help window is active it keeps the other window's shortcut from firing. Setting
    // StandAloneHelpViewer lets the shortcut through.
    QTest::keyClick(window.HelpDisplay, Qt::Key_F5);
    EXPECT_EQ(snapshots, 0);
    window.StandAloneHelpViewer = true;
    QTest::keyClick(window.HelpDisplay, Qt::Key_F5);
    EXPECT_EQ(snapshots, 1);
}

TEST_F(HelpWindowTest, DarkSchemeAndSizeGrip) {
    Thelpdialog window;
    // Dark mode gives the window and the page a dark grey background and the contents list white
    // text.
    window.SetDarkMode(true);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(34, 34, 34));
    EXPECT_EQ(window.HelpDisplay->palette().color(QPalette::Base), QColor(34, 34, 34));
    EXPECT_EQ(window.contentslb->palette().color(QPalette::Text), QColor(Qt::white));
    window.SetDarkMode(false);
    // A light page even under the program's dark style: documents colour themselves for it.
    EXPECT_EQ(window.HelpDisplay->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(window.HelpDisplay->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(window.contentslb->palette().color(QPalette::Base), QColor(Qt::white));
    // sgCustom hides the status bar and sgStatusBar shows it; each is checked after the window has
    // been shown.
    window.SetSizeGrip(TSizeGrip::sgCustom);
    window.show();
    EXPECT_TRUE(window.sb->isHidden());
    window.close();
    window.SetSizeGrip(TSizeGrip::sgStatusBar);
    window.show();
    EXPECT_FALSE(window.sb->isHidden());
}

TEST_F(HelpWindowTest, ComponentOpensRaisesAndRemembersItsWindow) {
    const QString file = writeFile("Pixmora help.html", chapters());
    TvxHelpDialog help;
    EXPECT_FALSE(help.HelpDialogCreated());
    EXPECT_TRUE(help.IsEmpty());
    help.SetHTMLFileName(file);
    // The first Execute creates and shows the window and returns true; the window is titled Help
    // and lists both chapters.
    EXPECT_TRUE(help.Execute());
    ASSERT_TRUE(help.Visible());
    EXPECT_TRUE(help.HelpDialogCreated());
    EXPECT_FALSE(help.IsEmpty());
    EXPECT_EQ(help.HelpDialog()->windowTitle(), "Help");
    EXPECT_EQ(help.HelpDialog()->contentslb->count(), 2);

    // A second press brings the window to the front without reloading.
    writeFile("Pixmora help.html", "<p>Changed</p>");
    Thelpdialog* window = help.HelpDialog();
    // On an open window, Execute returns false and keeps the same window with its old text, even
    // though the file has changed.
    EXPECT_FALSE(help.Execute());
    EXPECT_EQ(help.HelpDialog(), window);
    EXPECT_TRUE(window->Text().contains("Space takes a snapshot"));

    window->move(40, 50);
    window->resize(620, 480);
    // Closing only schedules the deletion. Delivering the deferred deletes lets the component see
    // the window gone, while it keeps the last size.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(help.HelpDialog(), nullptr);
    EXPECT_FALSE(help.Visible());
    EXPECT_EQ(help.FormWidth(), 620);
    EXPECT_EQ(help.FormHeight(), 480);

    writeFile("Pixmora help.html", chapters());
    // The next Execute builds a new window from the file and gives it the remembered size and
    // position, with no message shown along the way.
    EXPECT_TRUE(help.Execute());
    ASSERT_NE(help.HelpDialog(), nullptr);
    EXPECT_EQ(help.HelpDialog()->size(), QSize(620, 480));
    EXPECT_EQ(help.HelpDialog()->pos(), QPoint(40, 50));
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(HelpWindowTest, TopicsAndForwarding) {
    const QString file = writeFile("help.html", chapters());
    TvxHelpDialog help;
    help.SetHTMLFileName(file);
    // A blank topic is refused without creating a window.
    EXPECT_FALSE(help.ShowHelpTopic("   "));
    EXPECT_EQ(help.HelpDialog(), nullptr);

    // A topic matched regardless of case and spaces opens the window at that chapter and selects
    // its row.
    EXPECT_TRUE(help.ShowHelpTopic("  KEYS "));
    ASSERT_NE(help.HelpDialog(), nullptr);
    const int keys = help.HelpDialog()->HelpDisplay->Contents()[1].position;
    EXPECT_EQ(help.HelpDialog()->HelpDisplay->textCursor().position(), keys);
    EXPECT_EQ(help.HelpDialog()->contentslb->currentRow(), 1);

    // An unknown topic shows "Topic not found" and leaves the window open.
    help.JumpToTopic("Missing chapter");
    EXPECT_EQ(messageTexts(), QStringList{"Topic not found"});
    EXPECT_TRUE(help.Visible());

    help.HelpDialog()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(help.HelpDialog(), nullptr);
    // Adding HTML after the window has closed creates a new window to hold it.
    help.AddHTML("<p>Added after closing</p>", true);
    ASSERT_NE(help.HelpDialog(), nullptr);
    EXPECT_TRUE(help.Text().contains("Added after closing"));

    // Text given by SetHTML is shown as well. A missing file makes AddHTMLFromFile return false
    // and shows "File not found.".
    help.SetHTML("<p>Pending</p>");
    EXPECT_TRUE(help.Text().contains("Pending"));
    EXPECT_FALSE(help.AddHTMLFromFile(dir.filePath("none.html"), true));
    EXPECT_EQ(messageTexts().last(), "File not found.");
}

TEST_F(HelpWindowTest, ProgramHelpDocumentRendersWithContentsAndPicture) {
    // The program's real help document from the source tree, so any change to it is checked here.
    const QString file = QStringLiteral(PIXMORA_SOURCE_DIR) + "/resources/help/Pixmora help.html";
    ASSERT_TRUE(QFileInfo::exists(file));
    Thelpdialog window;
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(window.AddHTMLFromFile(file, true));
    EXPECT_GE(window.contentslb->count(), 10);
    const QString text = window.Text();
    EXPECT_FALSE(text.contains("[IMAGE:")) << "a picture of the help file was not shown";
    EXPECT_FALSE(text.contains("&")) << "an entity was not decoded";
    // Each of these chapters must be reachable by name, and loading must raise no message.
    for (const char* topic : {"Cameras and resolutions", "Snapshots", "Recording video",
                              "Motion detection", "Options", "Keyboard keys", "Troubleshooting"}) {
        EXPECT_TRUE(window.JumpToContentItem(topic)) << topic;
    }
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(HelpWindowTest, ProgramHelpPictureFitsTheWindowAtItsDefaultSize) {
    TvxHelpDialog help;
    help.SetHTMLFileName(QStringLiteral(PIXMORA_SOURCE_DIR) + "/resources/help/Pixmora help.html");
    ASSERT_TRUE(help.Execute());
    // 700 by 600 is the component's default size, asserted so the fit check below runs at that
    // size.
    ASSERT_EQ(help.HelpDialog()->size(), QSize(700, 600));
    THelpDisplay* display = help.HelpDialog()->HelpDisplay;
    // A picture sits in the text as one object replacement character, and its offset leads to the
    // block and line that hold it.
    const qsizetype at = display->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(at, 0) << "the help document shows no picture";
    const QTextBlock block = display->document()->findBlock(static_cast<int>(at));
    const int index = static_cast<int>(at) - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(index);
    const double left = display->document()->documentLayout()->blockBoundingRect(block).left();
    // The picture's edges are the cursor x before and after that character, shifted by the block's
    // left edge, and both must lie within the viewport.
    const double pictureLeft = left + line.cursorToX(index);
    const double pictureRight = left + line.cursorToX(index + 1);
    EXPECT_GE(pictureLeft, 0);
    EXPECT_LE(pictureRight, display->viewport()->width());
    // Scaled or not, the picture keeps its shape.
    const QSize picture =
        QImage(QStringLiteral(PIXMORA_SOURCE_DIR) + "/resources/help/Pixmora window.jpg").size();
    ASSERT_FALSE(picture.isEmpty());
    // The drawn width times the image's height over its width must match the line height within
    // 1.5. The line height stands for the drawn height here, so the check holds only if both sides
    // are scaled alike.
    EXPECT_NEAR((pictureRight - pictureLeft) * picture.height() / picture.width(), line.height(),
                1.5);
    EXPECT_TRUE(messages->entries.empty());
}

} // namespace
} // namespace pixmora
