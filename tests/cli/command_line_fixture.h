#pragma once
// The commands' test fixture: a temporary home with the settings file and the user's folders,
// and the test camera (and a busy one) as the backend.
#include "cli/command_line.h"

#include "capture/backends/synthetic/synthetic_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace pixmora::cli::fixture {

// A temporary home: configuration (the settings file, the user's folders), cache, pictures and
// videos, set through the XDG variables that QStandardPaths reads.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        const QString root = home.path();
        QDir().mkpath(root + QStringLiteral("/config/TarnwickSoftware/lumivex"));
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
        QFile dirs(root + QStringLiteral("/config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(
            QStringLiteral("XDG_PICTURES_DIR=\"%1/pictures\"\nXDG_VIDEOS_DIR=\"%1/videos\"\n")
                .arg(root)
                .toUtf8());
        dirs.close();

        SyntheticConfig config;
        SyntheticDeviceSetup camera = defaultSyntheticDevice();
        camera.framesPerSecond = 60;
        config.devices.push_back(camera);
        SyntheticDeviceSetup busy = defaultSyntheticDevice();
        busy.name = "Busy Camera";
        busy.busy = true;
        config.devices.push_back(busy);
        backend = createSyntheticBackend(config);
    }
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }

    QString path(const QString& relative) const { return home.path() + u'/' + relative; }
    QString settingsFile() const {
        return path(QStringLiteral("config/TarnwickSoftware/lumivex/lumivex.ini"));
    }
    void writeSettings(const QByteArray& text) {
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    int run(QStringList arguments, std::shared_ptr<CaptureBackend> on = {}) {
        arguments.prepend(QStringLiteral("pixmora"));
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        CommandServices services;
        services.backend = on ? on : backend;
        services.out = &outStream;
        services.err = &errStream;
        services.terminal = false;
        return RunCommandLine(arguments, services);
    }

    QTemporaryDir home;
    std::shared_ptr<CaptureBackend> backend;
    QString out;
    QString err;
};

} // namespace pixmora::cli::fixture
