// The commands with a child process: a recording converted by a stand-in FFmpeg. Kept out of the
// ThreadSanitizer run, which cannot follow QProcess's clone() (its runtime stops at the fork).
#include "cli/command_camera.h"
#include "cli/command_line.h"
#include "tests/cli/command_line_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

namespace pixmora::cli {
namespace {

using fixture::CommandLineTest;

// The lines written while the progress line is open: each Qt log line (caught on the thread of
// the command) must begin a line of its own.
struct LogLinesAfterProgress {
    static inline QTextStream* stream = nullptr;
    static inline QString* text = nullptr;
    static inline QStringList lines;           // the messages logged
    static inline QStringList continuingLines; // those that would have continued another line
    static inline QtMessageHandler previous = nullptr;

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (QThread::currentThread() == qApp->thread()) {
            stream->flush();
            lines << message;
            if (!text->isEmpty() && !text->endsWith(u'\n')) {
                continuingLines << message;
            }
        }
        if (previous) {
            previous(type, context, message);
        }
    }
};

// A recording into a file named on the command line, converted by a stand-in FFmpeg, on a
// terminal: the file is made under that name from the start (every message names it), and the
// progress line is ended before a log line or the end.
TEST_F(CommandLineTest, ARecordingNamedOnTheCommandLineIsToldUnderItsNameAfterTheProgressLine) {
    const QString ffmpeg = path(QStringLiteral("ffmpeg"));
    {
        QFile script(ffmpeg);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a; do out=\"$a\"; done\n"
                     "printf 'out_time_us=500000\\nprogress=continue\\n'\n"
                     "printf 'out_time_us=1000000\\nprogress=end\\n'\n"
                     "printf mp4 > \"${out#file:}\"\n");
    }
    QFile::setPermissions(ffmpeg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeSettings("[Settings]\nFFMpegLocation=" + ffmpeg.toUtf8() + "\n");
    const QString file = path(QStringLiteral("clips/clip.mp4"));
    QDir().mkpath(path(QStringLiteral("clips")));

    out.clear();
    err.clear();
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    LogLinesAfterProgress::stream = &errStream;
    LogLinesAfterProgress::text = &err;
    LogLinesAfterProgress::lines.clear();
    LogLinesAfterProgress::continuingLines.clear();
    LogLinesAfterProgress::previous = qInstallMessageHandler(&LogLinesAfterProgress::handle);
    CommandServices services;
    services.backend = backend;
    services.out = &outStream;
    services.err = &errStream;
    services.terminal = true;
    const int code =
        RunCommandLine({QStringLiteral("pixmora"), QStringLiteral("record"), QStringLiteral("1"),
                        file, QStringLiteral("--size"), QStringLiteral("896x504")},
                       services);
    qInstallMessageHandler(LogLinesAfterProgress::previous);
    ASSERT_EQ(code, kExitDone) << err.toStdString();

    EXPECT_EQ(out, file + u'\n');
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(QDir(path(QStringLiteral("clips"))).entryList(QDir::Files),
              QStringList{QStringLiteral("clip.mp4")});
    EXPECT_TRUE(err.contains(QStringLiteral("\rConverting "))) << err.toStdString();
    EXPECT_TRUE(err.endsWith(u'\n')) << "the progress line is ended: " << err.toStdString();
    EXPECT_TRUE(
        LogLinesAfterProgress::lines.contains(QStringLiteral("Recording saved: \"%1\"").arg(file)))
        << LogLinesAfterProgress::lines.join(u'|').toStdString();
    EXPECT_TRUE(LogLinesAfterProgress::continuingLines.isEmpty())
        << "logged while the progress line was open: "
        << LogLinesAfterProgress::continuingLines.join(u'|').toStdString();
}

} // namespace
} // namespace pixmora::cli
