#pragma once

#include <vector>

#include "ITXDeviceManager.h"
#include "RtcEngineControl.h"

// A snapshot of one kind's devices; deletes itself on release. Indices out of
// range read as empty texts.
class TXDeviceCollectionImpl : public ITXDeviceCollection {
public:
    explicit TXDeviceCollectionImpl(std::vector<RtcEngineDevice> devices);

    uint32_t getCount() override { return static_cast<uint32_t>(m_devices.size()); }
    const char *getDeviceName(uint32_t index) override;
    const char *getDevicePID(uint32_t index) override;
    const char *getDeviceProperties(uint32_t index) override;
    void release() override;

private:
    ~TXDeviceCollectionImpl() override = default;

    std::vector<RtcEngineDevice> m_devices;
};
