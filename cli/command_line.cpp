/*
 * Turns the program's arguments into one of the commands list, snapshot, record or watch, or into
 * the main help or the version, and returns the command's exit code. IsCommandLine looks only at
 * the raw argv to choose between the command line and the window; RunCommandLine then fills a
 * CommandContext, with stdout, stderr and a terminal check standing in for anything
 * CommandServices leaves empty, and hands it to a Runner. Runner::run chooses the command by the
 * second argument. Each command builds a Parser with its own options, calls parse() for help and
 * the positional count, then value() for each option, and only then loadSettings() and the
 * matching Run function. Every wrong argument ends in usage(), which writes one line to err and
 * returns kExitUsage before any camera or settings file is touched.
 */
#include "cli/command_line.h"

#include "capture/backend_factory.h"
#include "cli/command_camera.h"
#include "cli/commands.h"
#include "mylib/qt/system.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>

#include <cstring>

#include <unistd.h>

namespace pixmora::cli {

namespace {

// Appended to the main help and to every command's help text, so each --help ends with the same
// table of exit codes.
const QString kExitCodes =
    QStringLiteral("\nExit codes:\n"
                   "  0  done\n"
                   "  2  wrong arguments\n"
                   "  3  no such camera\n"
                   "  4  the camera is busy or failing (the reason is printed)\n"
                   "  5  an output could not be written\n");

// Printed for "pixmora --help" or "-h" as the first argument.
QString MainHelp() {
    return QStringLiteral(
               "Usage: pixmora [COMMAND] [OPTIONS]\n"
               "Without a command Pixmora opens its window. The commands work without a display "
               "and\n"
               "use the camera as set up in the window: they read its settings and never change "
               "them.\n"
               "\n"
               "Commands:\n"
               "  list             the cameras with their formats, sizes and frame rates\n"
               "  snapshot FILE    one picture, or a series, as PNG, JPEG or BMP\n"
               "  record SECONDS FILE\n"
               "                   a video, MP4 through FFmpeg or else motion-JPEG\n"
               "  watch            snapshots and videos when motion is seen, until stopped\n"
               "\n"
               "Options:\n"
               "  -h, --help       this help; \"pixmora COMMAND --help\" for a command's options\n"
               "  -v, --version    the version\n") +
           kExitCodes;
}

// The parts every command shares.
struct Parser {
    QCommandLineParser parser;
    // Added to every command's parser by the constructor; parse() checks it before the positional
    // count, so "pixmora record --help" shows the help even without SECONDS and FILE.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help.")};
    // Only used by helpText() to rewrite the usage line; it is never declared to the parser.
    QString syntax; // "snapshot [options] FILE"

    Parser(const QString& description, const QString& syntaxText)
        : syntax(syntaxText) {
        // A single dash followed by a word, as in -camera, is read as the long option --camera
        // rather than as a group of one-letter options; -h is still the help.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(description);
        parser.addOption(help);
    }
    // Qt's help with our own usage line: the program's name rather than the path it was started
    // by, and the command with its arguments (which are therefore not declared to the parser: it
    // would list the command as an argument of its own).
    QString helpText() const {
        QString text = parser.helpText();
        // Qt's first line reads "Usage: <path the program was started by> [options]". Everything
        // up to the first newline is replaced, so for snapshot it becomes "Usage: pixmora snapshot
        // [options] FILE" and the rest of Qt's text follows unchanged.
        text.replace(0, text.indexOf(u'\n'), QStringLiteral("Usage: pixmora ") + syntax);
        return text + kExitCodes;
    }
};

// Made by a function so that each command's parser gets its own option object with the same name
// and text; snapshot, record and watch all take it.
QCommandLineOption CameraOption() {
    return {QStringLiteral("camera"),
            QStringLiteral("The camera: its name or its number in \"pixmora list\" (default: the "
                           "first)."),
            QStringLiteral("NAME|INDEX")};
}

// Shared by snapshot, record and watch. It is a flag without a value, so only isSet() is read.
QCommandLineOption EffectsOption() {
    return {QStringLiteral("effects"),
            QStringLiteral("Apply the colour corrections stored by the window (default: the "
                           "camera's picture as it is).")};
}

// Holds the context and the full argument list, including the program name at index 0. m_command
// is empty until parse() runs and then names the command, so usage() can point to that command's
// help.
class Runner {
public:
    Runner(CommandContext& context, const QStringList& arguments)
        : m_context(context)
        , m_arguments(arguments) {}

    int run() {
        // value(1) gives an empty string when only the program name was passed, which leads to "No
        // command given." below. Help and version are recognised only in this first position;
        // after a command word they belong to that command's parser.
        const QString first = m_arguments.value(1);
        if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
            out() << "pixmora " << QCoreApplication::applicationVersion() << Qt::endl;
            return kExitDone;
        }
        if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
            out() << MainHelp() << Qt::flush;
            return kExitDone;
        }
        if (first == QLatin1String("list")) {
            return list();
        }
        if (first == QLatin1String("snapshot")) {
            return snapshot();
        }
        if (first == QLatin1String("record")) {
            return record();
        }
        if (first == QLatin1String("watch")) {
            return watch();
        }
        // An unknown word such as "snapshto" arrives here because IsCommandLine accepts any word;
        // m_command is still empty, so the hint points to the main help.
        return usage(first.isEmpty() ? QStringLiteral("No command given.")
                                     : QStringLiteral("Unknown command \"%1\".").arg(first),
                     MainHelp());
    }

private:
    QTextStream& out() { return *m_context.out; }
    QTextStream& err() { return *m_context.err; }

    int usage(const QString& problem, const QString& helpText) {
        // The hint becomes "Try "pixmora snapshot --help"." once parse() has set m_command, or
        // "Try "pixmora --help"." before that.
        err() << "pixmora: " << problem << "\n"
              << "Try \"pixmora " << (m_command.isEmpty() ? QString() : m_command + u' ')
              << "--help\".\n"
              << Qt::flush;
        (void)helpText;
        // Every wrong argument, whether found by Qt's parser, the positional count or an option's
        // value, returns this code, which the help lists as 2.
        return kExitUsage;
    }

    // Parses the arguments after the command. False with the exit code in code when the command
    // must not run (help shown, or wrong arguments).
    bool parse(Parser& p, int positionalCount, int& code) {
        m_command = m_arguments.value(1);
        QStringList args = m_arguments;
        // The command word is removed so that arguments[0] stays the program name, which
        // QCommandLineParser skips. Left in place, it would count as the first positional argument
        // and shift every count check by one.
        args.removeAt(1); // the command
        // Qt's parser fails on an unknown option or on an option given without its value; its
        // message becomes the usage line.
        if (!p.parser.parse(args)) {
            code = usage(p.parser.errorText(), p.helpText());
            return false;
        }
        if (p.parser.isSet(p.help)) {
            out() << p.helpText() << Qt::flush;
            code = kExitDone;
            return false;
        }
        const QStringList positional = p.parser.positionalArguments();
        // Each command passes its exact count. For example, "pixmora record 10" gives one
        // positional where two are needed, so the message is "Missing arguments.". "pixmora
        // snapshot a.png b.png" gives two where one is needed, and value(1) names the first extra
        // one, "b.png".
        if (positional.size() != positionalCount) {
            code = usage(positional.size() < positionalCount
                             ? QStringLiteral("Missing arguments.")
                             : QStringLiteral("Unexpected argument \"%1\".")
                                   .arg(positional.value(positionalCount)),
                         p.helpText());
            return false;
        }
        return true;
    }

    // Reads an option's value with parse(); false (and the usage exit) when it is wrong.
    template<typename Parse>
    bool value(const QCommandLineParser& parser, const QCommandLineOption& option,
               Parse&& parseValue, int& code) {
        // An option that is not given leaves the default in the options struct untouched; the
        // parsing lambda runs only for options actually set.
        if (!parser.isSet(option)) {
            return true;
        }
        QString error;
        if (!parseValue(parser.value(option), error)) {
            // The option's name goes before the lambda's error: a bad --size value prints
            // "pixmora: --size: <error>". Each option here has a single name, so constLast() is
            // that name.
            code =
                usage(QStringLiteral("--%1: %2").arg(option.names().constLast(), error), QString());
            return false;
        }
        return true;
    }

    // Called only after every argument has been checked, so wrong arguments never open the backend
    // or read the window's settings file. list calls ensureBackend() instead, because it reads no
    // settings.
    void loadSettings() {
        ensureBackend();
        m_context.settings = ReadCommandSettings(SettingsFileName());
        m_context.picturesFolder = GetPicturesFolder();
        m_context.videosFolder = GetVideosFolder();
    }

    void ensureBackend() {
        // A backend given through CommandServices is kept; only when none was given is one created
        // here.
        if (!m_context.backend) {
            m_context.backend = createCaptureBackend();
        }
    }

    int list() {
        Parser p(QStringLiteral("Lists the cameras: their names, devices and identities, each with "
                                "the formats Pixmora can show (those snapshot --format takes), "
                                "their sizes and frame rates."),
                 QStringLiteral("list [options]"));
        const QCommandLineOption json(QStringLiteral("json"),
                                      QStringLiteral("Print the list as JSON, for scripts."));
        const QCommandLineOption all(QStringLiteral("all"),
                                     QStringLiteral("Also the formats Pixmora cannot show."));
        p.parser.addOptions({json, all});
        int code = kExitDone;
        // list takes no positional arguments, so any extra word is refused as unexpected.
        if (!parse(p, 0, code)) {
            return code;
        }
        ListOptions options;
        options.json = p.parser.isSet(json);
        options.all = p.parser.isSet(all);
        ensureBackend();
        return RunList(m_context, options);
    }

    int snapshot() {
        Parser p(
            QStringLiteral("Takes a picture and saves it as FILE, its type from the extension "
                           "(.png, .jpg, .bmp). FILE may be a folder: the picture is then named "
                           "as the window names snapshots, in the type chosen in the window."),
            QStringLiteral("snapshot [options] FILE"));
        const QCommandLineOption camera = CameraOption();
        const QCommandLineOption size(QStringLiteral("size"),
                                      QStringLiteral("The camera's size (default: the size the "
                                                     "window opens it at)."),
                                      QStringLiteral("WxH"));
        const QCommandLineOption format(
            QStringLiteral("format"),
            QStringLiteral("The camera's format, as \"pixmora list\" shows it: %1 (default: YUY2 "
                           "or MJPG, as the window chooses).")
                .arg(FourCCChoicesText()),
            QStringLiteral("FORMAT"));
        const QCommandLineOption skip(QStringLiteral("skip"),
                                      QStringLiteral("Frames skipped before the one saved, for the "
                                                     "camera's exposure and white balance to "
                                                     "settle (default: one second's frames)."),
                                      QStringLiteral("N"));
        const QCommandLineOption effects = EffectsOption();
        const QCommandLineOption count(QStringLiteral("count"),
                                       QStringLiteral("Take N pictures, numbered (default 1)."),
                                       QStringLiteral("N"));
        const QCommandLineOption interval(QStringLiteral("interval"),
                                          QStringLiteral("Seconds between the pictures of a series "
                                                         "(default 1)."),
                                          QStringLiteral("S"));
        p.parser.addOptions({camera, size, format, skip, effects, count, interval});
        int code = kExitDone;
        // Exactly one positional argument, FILE, which may be a file or a folder.
        if (!parse(p, 1, code)) {
            return code;
        }
        SnapshotOptions options;
        options.file = p.parser.positionalArguments().at(0);
        options.camera.camera = p.parser.value(camera);
        options.effects = p.parser.isSet(effects);
        const QCommandLineParser& pp = p.parser;
        // The || chain stops at the first option whose value is wrong, so only that option's error
        // is printed and code holds the usage exit. With several wrong options, this order decides
        // which one is reported.
        if (!value(
                pp, size,
                [&](const QString& t, QString& e) {
                    FrameSize s;
                    const bool ok = ParseFrameSize(t, s, e);
                    // The result is stored whether or not parsing succeeded; on failure the
                    // command returns before the options are used.
                    options.camera.size = s;
                    return ok;
                },
                code) ||
            !value(
                pp, format,
                [&](const QString& t, QString& e) {
                    uint32_t code = 0;
                    const bool ok = ParseFourCC(t, code, e);
                    options.camera.fourCC = code;
                    return ok;
                },
                code) ||
            !value(
                pp, skip,
                [&](const QString& t, QString& e) {
                    // --skip accepts 0 to 10000. When it is not given, options.skip keeps its
                    // default, which RunSnapshot reads as one second's frames.
                    return ParseCount(t, 0, 10000, options.skip, e);
                },
                code) ||
            !value(
                pp, count,
                [&](const QString& t, QString& e) {
                    // --count accepts 1 to 1000000. Above 1, RunSnapshot numbers the files.
                    return ParseCount(t, 1, 1000000, options.count, e);
                },
                code) ||
            !value(
                pp, interval,
                [&](const QString& t, QString& e) {
                    return ParseDuration(t, options.interval, e, true);
                },
                code)) {
            return code;
        }
        // Settings and folders are read into the context just before the command runs; RunSnapshot
        // takes the folder type and the stored colours from them.
        loadSettings();
        return RunSnapshot(m_context, options);
    }

    int record() {
        Parser p(QStringLiteral("Records SECONDS of video into FILE (.mp4 through FFmpeg, or "
                                ".mjpeg), through the same writer and finishing as the window's. "
                                "FILE may be a folder: the video is then named as the window "
                                "names recordings. Without a working FFmpeg the motion-JPEG file "
                                "is kept, beside FILE with the extension .mjpeg. A name taken "
                                "meanwhile is never replaced: a numbered name beside it is used. "
                                "Ctrl+C or SIGTERM ends the recording early and keeps it."),
                 QStringLiteral("record [options] SECONDS FILE"));
        const QCommandLineOption camera = CameraOption();
        const QCommandLineOption size(QStringLiteral("size"),
                                      QStringLiteral("The recording's size from the options' list: "
                                                     "same, 896x504, 960x540, 1280x720, 1920x1080, "
                                                     "2560x1440, 3840x2160, 5120x2880 (default: "
                                                     "the window's)."),
                                      QStringLiteral("WxH|same"));
        const QCommandLineOption rate(QStringLiteral("rate"),
                                      QStringLiteral("The recording's rate from the options' list: "
                                                     "same, 1, 5, 10, 15, 25, 30, 60 (default: the "
                                                     "window's)."),
                                      QStringLiteral("FPS|same"));
        const QCommandLineOption effects = EffectsOption();
        p.parser.addOptions({camera, size, rate, effects});
        int code = kExitDone;
        // Two positional arguments, SECONDS and then FILE, in that order.
        if (!parse(p, 2, code)) {
            return code;
        }
        RecordOptions options;
        QString error;
        if (!ParseDuration(p.parser.positionalArguments().at(0), options.seconds, error)) {
            // SECONDS is checked before any option, and its error is prefixed "SECONDS: ", so
            // "pixmora record abc out.mp4" fails on the duration first.
            return usage(QStringLiteral("SECONDS: ") + error, p.helpText());
        }
        options.file = p.parser.positionalArguments().at(1);
        // Unlike snapshot, record takes only the camera's name or number; size and rate here apply
        // to the recording, not to the camera.
        options.camera = p.parser.value(camera);
        options.effects = p.parser.isSet(effects);
        const QCommandLineParser& pp = p.parser;
        if (!value(
                pp, size,
                [&](const QString& t, QString& e) {
                    // outputframesize stays at its default of -1, the settings' value, unless
                    // --size is given.
                    return ParseOutputSize(t, options.outputframesize, e);
                },
                code) ||
            !value(
                pp, rate,
                [&](const QString& t, QString& e) {
                    return ParseOutputRate(t, options.outputframerate, e);
                },
                code)) {
            return code;
        }
        loadSettings();
        return RunRecord(m_context, options);
    }

    int watch() {
        Parser p(
            QStringLiteral("Watches the camera for motion with the window's motion settings and "
                           "takes snapshots and/or videos as they say (without beeps), until "
                           "stopped. One line per event, its time in ISO 8601 with the offset from "
                           "UTC. SIGTERM or Ctrl+C finishes a running recording first. The "
                           "window's Options must take snapshots or videos on motion (\"Take a "
                           "snapshot when motion is detected\", \"Take a video when motion is "
                           "detected\"); otherwise watch refuses to start (exit 2)."),
            QStringLiteral("watch [options]"));
        const QCommandLineOption camera = CameraOption();
        const QCommandLineOption forOption(
            QStringLiteral("for"), QStringLiteral("Stop after this long (90, 30s, 10m, 2h)."),
            QStringLiteral("DURATION"));
        const QCommandLineOption keep(
            QStringLiteral("keep"),
            QStringLiteral("A storage cap: when Pixmora's own snapshots and "
                           "videos in the pictures and videos folders "
                           "take more, the oldest of them are removed "
                           "(500M, 2G). Other files are never touched."),
            QStringLiteral("SIZE"));
        const QCommandLineOption onEvent(
            QStringLiteral("on-event"),
            QStringLiteral("Run this program with the file's path added "
                           "when a snapshot or video is finished (no "
                           "shell; quotes group arguments). A program that "
                           "cannot be run is refused at the start."),
            QStringLiteral("CMD"));
        const QCommandLineOption armDelay(
            QStringLiteral("arm-delay"),
            QStringLiteral("Seconds before motion counts (default 0)."), QStringLiteral("SECONDS"));
        const QCommandLineOption effects = EffectsOption();
        p.parser.addOptions({camera, forOption, keep, onEvent, armDelay, effects});
        int code = kExitDone;
        // watch takes no positional arguments.
        if (!parse(p, 0, code)) {
            return code;
        }
        WatchOptions options;
        options.camera = p.parser.value(camera);
        options.effects = p.parser.isSet(effects);
        const QCommandLineParser& pp = p.parser;
        if (!value(
                pp, forOption,
                [&](const QString& t, QString& e) {
                    return ParseDuration(t, options.forSeconds, e);
                },
                code) ||
            !value(
                pp, keep,
                [&](const QString& t, QString& e) {
                    return ParseByteSize(t, options.keepBytes, e);
                },
                code) ||
            !value(
                pp, armDelay,
                [&](const QString& t, QString& e) {
                    return ParseDuration(t, options.armDelay, e, true);
                },
                code) ||
            !value(
                pp, onEvent,
                [&](const QString& t, QString& e) {
                    // QProcess::splitCommand splits on spaces and groups quoted parts. An empty or
                    // all-blank value gives an empty list, which is refused with "no program
                    // given".
                    options.onEvent = QProcess::splitCommand(t);
                    if (options.onEvent.isEmpty()) {
                        e = QStringLiteral("no program given");
                        return false;
                    }
                    // Checked once here rather than failing at every event.
                    return CheckProgram(options.onEvent.first(), e);
                },
                code)) {
            return code;
        }
        loadSettings();
        // RunWatch gets the options only after a given --on-event program has passed CheckProgram.
        return RunWatch(m_context, options);
    }

    CommandContext& m_context;
    QStringList m_arguments;
    QString m_command;
};

} // namespace

// Works on the raw argv, so the choice can be made before any Qt application object exists.
bool IsCommandLine(int argc, const char* const* argv) {
    // Only the program name: the window opens.
    if (argc < 2) {
        return false;
    }
    const char* first = argv[1];
    // A word is a command (an unknown one is refused with a message); options such as Qt's own
    // -platform or -style belong to the window.
    if (first[0] != '-') {
        return true;
    }
    // Help and version are taken only when they are the sole argument. "pixmora --help -platform
    // x" goes to the window, whose options such as -platform are not known here.
    const bool alone = argc == 2;
    return alone && (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0 ||
                     std::strcmp(first, "--version") == 0 || std::strcmp(first, "-v") == 0);
}

int RunCommandLine(const QStringList& arguments, CommandServices services) {
    // These streams live only for this call; the context points at them only while the Runner
    // runs.
    QTextStream standardOut(stdout);
    QTextStream standardErr(stderr);
    CommandContext context;
    context.backend = services.backend; // made when a command needs it
    context.tickMs = services.tickMs;
    // A stream given through CommandServices replaces the standard one.
    context.out = services.out ? services.out : &standardOut;
    context.err = services.err ? services.err : &standardErr;
    // Unless given, the progress line is shown only when standard error is a terminal, so output
    // that is piped or redirected carries no progress line.
    context.terminal = services.terminal ? *services.terminal : ::isatty(STDERR_FILENO) == 1;
    const int code = Runner(context, arguments).run();
    // Both streams are flushed before the code is returned, so everything written reaches the
    // output before the caller exits.
    context.out->flush();
    context.err->flush();
    return code;
}

} // namespace pixmora::cli
