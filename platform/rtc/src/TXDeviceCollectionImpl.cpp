/*
 * Holds a moved-in device list and answers name, id and property lookups by index; returned
 * pointers point into the held strings and stay valid until release deletes the object.
 */
#include "TXDeviceCollectionImpl.h"

TXDeviceCollectionImpl::TXDeviceCollectionImpl(std::vector<RtcEngineDevice> devices) : m_devices(std::move(devices)) {}

const char *TXDeviceCollectionImpl::getDeviceName(uint32_t index) {
    return index < m_devices.size() ? m_devices[index].name.c_str() : "";
}

const char *TXDeviceCollectionImpl::getDevicePID(uint32_t index) {
    return index < m_devices.size() ? m_devices[index].id.c_str() : "";
}

const char *TXDeviceCollectionImpl::getDeviceProperties(uint32_t index) {
    return index < m_devices.size() ? m_devices[index].properties.c_str() : "";
}

void TXDeviceCollectionImpl::release() {
    delete this;
}
