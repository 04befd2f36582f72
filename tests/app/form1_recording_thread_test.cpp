// The window's recording across its two threads: frames handed to the writer thread, the
// writer's end posted back to the window, the file finished on the window's thread. Runs under
// ThreadSanitizer (no outside process is started here).
#include "form1_fixture.h"
#include "media/finishing.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

using namespace pixmora;
using namespace pixmora::test;

TEST_F(Form1Test, RecordingHandsFramesToTheWriterAndFinishesOnTheWindowsThread) {
    TForm1 form(services());
    state(form).ffmpeg.clear();
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() > 0; }, 15000));
    for (int i = 0; i < 2; ++i) {
        state(form).recordbtn->click();
        ASSERT_TRUE(form.recording());
        ASSERT_TRUE(WaitUntil(
            [&] { return form.captureSession().recorder().queue().pushed() >= 8; }, 30000));
        state(form).recordbtn->click();
        ASSERT_TRUE(WaitUntil([&] { return form.RecordProcessingFinished(); }, 30000));
        const QString output = videosFolder() + QStringLiteral("/output_000000%1.mjpeg").arg(i);
        ASSERT_TRUE(QFile::exists(output));
        // Every queued frame is a whole image in the file.
        EXPECT_EQ(WholeImagesLength(output.toStdString()), QFileInfo(output).size());
        EXPECT_GE(QFileInfo(output).size(), 8 * 1000);
    }
    EXPECT_TRUE(messages->entries.empty());
    form.close();
}
