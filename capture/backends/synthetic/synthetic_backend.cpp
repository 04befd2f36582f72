/*
 * Serves configured synthetic cameras through the CaptureBackend interface. Each configured device
 * gets one DeviceState, built once in the constructor and shared with every SyntheticDevice opened
 * on it. enumerateDevices must run first: it lists the devices that are not unplugged and records
 * them in m_listed. deviceIdentity and openDevice take positions into that last listing, so before
 * any enumeration every position is rejected.
 */
#include "capture/backends/synthetic/synthetic_backend.h"

#include "capture/backends/synthetic/synthetic_device.h"
#include "mylib/log.h"

#include <cerrno>

namespace pixmora {

namespace {

using synthetic::DeviceState;
using synthetic::SyntheticDevice;

class SyntheticBackend final : public CaptureBackend {
public:
    explicit SyntheticBackend(SyntheticConfig config) {
        for (SyntheticDeviceSetup& setup : config.devices) {
            auto state = std::make_shared<DeviceState>();
            state->currentFormat = setup.initialFormat;
            // Positions are 1-based in configuration order and are set only here, so with B of A,
            // B, C unplugged, listed positions 0 and 1 give test-camera-1 and test-camera-3.
            state->position = static_cast<int>(m_devices.size()) + 1;
            state->setup = std::move(setup);
            synthetic::buildControls(*state);
            m_devices.push_back(std::move(state));
        }
    }

    HResult enumerateDevices(std::vector<std::string>& names) override {
        names.clear();
        // Rebuilt on each call, so positions from an earlier enumeration may now name a different
        // device.
        m_listed.clear();
        for (const auto& device : m_devices) {
            if (!device->unplugged) {
                names.push_back(device->setup.name);
                m_listed.push_back(device);
            }
        }
        return kS_OK;
    }

    std::string deviceIdentity(int position) const override {
        if (position < 0 || position >= static_cast<int>(m_listed.size())) {
            return {};
        }
        return "synthetic:test-camera-" +
               std::to_string(m_listed[static_cast<size_t>(position)]->position);
    }

    HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) override {
        device.reset();
        if (position < 0 || position >= static_cast<int>(m_listed.size())) {
            Log(LogLevel::Error, LogArea::Capture,
                "synthetic camera " + std::to_string(position + 1) + " does not exist");
            return hresultFromErrno(ENOENT);
        }
        const auto& state = m_listed[static_cast<size_t>(position)];
        // Enumeration checked the flag only when it listed the device; it is checked again here,
        // at open time.
        if (state->unplugged) {
            Log(LogLevel::Error, LogArea::Capture,
                "Camera \"" + state->setup.name + "\" was unplugged and cannot be opened");
            return hresultFromErrno(ENODEV);
        }
        // The device shares the state through the shared pointer, so the state lives as long as
        // either the device or the backend.
        device = std::make_unique<SyntheticDevice>(state);
        return kS_OK;
    }

private:
    std::vector<std::shared_ptr<DeviceState>> m_devices;
    std::vector<std::shared_ptr<DeviceState>> m_listed; // the last enumeration, by position
};

} // namespace

std::shared_ptr<CaptureBackend> createSyntheticBackend(SyntheticConfig config) {
    return std::make_shared<SyntheticBackend>(std::move(config));
}

std::shared_ptr<CaptureBackend> createSyntheticBackendFromEnvironment() {
    SyntheticConfig config;
    std::string error;
    if (!syntheticConfigFromEnvironment(config, error)) {
        Log(LogLevel::Error, LogArea::Capture, "The synthetic camera offers no device: " + error);
        // Cleared so that a bad configuration still yields a backend, one that lists no device.
        config.devices.clear();
    }
    return createSyntheticBackend(std::move(config));
}

} // namespace pixmora
