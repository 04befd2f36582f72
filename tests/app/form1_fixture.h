#pragma once
// The main window under test: its own configuration, cache, pictures and videos folders, a
// recording message presenter, a scripted synthetic camera (small and slow unless a test asks for
// more) and a fake device monitor.

#include "app/form1.h"
#include "capture/backends/synthetic/synthetic_backend.h"
#include "form1_test_access.h"
#include "mylib/qt/messages.h"
#include "support/fake_device_monitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace pixmora::test {

inline CaptureCapability Format(const char* fourCC, int width, int height) {
    CaptureCapability cap;
    cap.fourCC = fourCC[0] == 0
                     ? 0u
                     : static_cast<uint32_t>(fourCC[0]) | static_cast<uint32_t>(fourCC[1]) << 8 |
                           static_cast<uint32_t>(fourCC[2]) << 16 |
                           static_cast<uint32_t>(fourCC[3]) << 24;
    cap.width = width;
    cap.height = height;
    return cap;
}

// A camera of the given name and formats; 320x240 YUY2 at 15 frames a second by default.
inline SyntheticDeviceSetup Camera(const std::string& name,
                                   std::vector<CaptureCapability> formats = {}) {
    SyntheticDeviceSetup setup;
    setup.name = name;
    setup.formats =
        formats.empty() ? std::vector<CaptureCapability>{Format("YUY2", 320, 240)} : formats;
    setup.framesPerSecond = 15;
    return setup;
}

// A backend whose device list the test changes while the window runs (plugging and unplugging):
// every call goes to the synthetic backend of the current configuration.
class SwitchableBackend : public CaptureBackend {
public:
    explicit SwitchableBackend(SyntheticConfig config) { setDevices(std::move(config)); }
    void setDevices(SyntheticConfig config) {
        std::lock_guard lock(m_mutex);
        m_current = createSyntheticBackend(std::move(config));
    }
    HResult enumerateDevices(std::vector<std::string>& names) override {
        ++enumerations;
        return current()->enumerateDevices(names);
    }
    HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) override {
        ++opens;
        return current()->openDevice(position, device);
    }
    int enumerations = 0;
    int opens = 0;

private:
    std::shared_ptr<CaptureBackend> current() {
        std::lock_guard lock(m_mutex);
        return m_current;
    }
    std::mutex m_mutex;
    std::shared_ptr<CaptureBackend> m_current;
};

inline SyntheticConfig Devices(std::vector<SyntheticDeviceSetup> devices) {
    SyntheticConfig config;
    config.devices = std::move(devices);
    return config;
}

// Every test starts with its own configuration folder and a recording message presenter.
class Form1Test : public ::testing::Test {
protected:
    QTemporaryDir home;
    RecordingPresenter* messages = nullptr;
    std::unique_ptr<MessagePresenter> previous;
    std::shared_ptr<SwitchableBackend> backend =
        std::make_shared<SwitchableBackend>(Devices({Camera("Test Camera")}));

    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        // Snapshots, recordings and the temporary recording file stay inside the test's folder.
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        QDir().mkpath(home.filePath("config"));
        QFile dirs(home.filePath("config/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly)) {
            dirs.write("XDG_PICTURES_DIR=\"" + picturesFolder().toUtf8() + "\"\n" +
                       "XDG_VIDEOS_DIR=\"" + videosFolder().toUtf8() + "\"\n");
        }
        auto rec = std::make_unique<RecordingPresenter>();
        messages = rec.get();
        previous = SetMessagePresenter(std::move(rec));
    }
    void TearDown() override {
        SetMessagePresenter(std::move(previous));
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }
    QString picturesFolder() const { return home.filePath("pictures"); }
    QString videosFolder() const { return home.filePath("videos"); }
    // The device monitor of the window last built with services(): tests push arrivals and
    // removals into it.
    FakeDeviceMonitor* devices = nullptr;

    Form1Services services() {
        auto monitor = std::make_unique<FakeDeviceMonitor>();
        devices = monitor.get();
        Form1Services s;
        s.backend = backend;
        s.deviceMonitor = std::move(monitor);
        return s;
    }
    QString iniPath() const { return home.filePath("config/TarnwickSoftware/lumivex/lumivex.ini"); }
    void writeIni(const QByteArray& text) const {
        QDir().mkpath(QFileInfo(iniPath()).path());
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray readIni() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace pixmora::test
