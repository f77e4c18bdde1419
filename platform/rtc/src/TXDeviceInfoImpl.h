#pragma once

#include <string>

#include "ITXDeviceManager.h"

// One device as the device manager hands it out; deletes itself on release.
class TXDeviceInfoImpl : public ITXDeviceInfo {
public:
    TXDeviceInfoImpl(std::string name, std::string id, std::string properties);

    const char *getDeviceName() override { return m_name.c_str(); }
    const char *getDevicePID() override { return m_id.c_str(); }
    const char *getDeviceProperties() override { return m_properties.c_str(); }
    void release() override;

private:
    ~TXDeviceInfoImpl() override = default;

    std::string m_name;
    std::string m_id;
    std::string m_properties;
};
