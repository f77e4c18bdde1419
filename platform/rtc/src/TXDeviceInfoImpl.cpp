/*
 * Keeps its own copies of one device's texts; returned pointers last until release deletes it.
 */
#include "TXDeviceInfoImpl.h"

TXDeviceInfoImpl::TXDeviceInfoImpl(std::string name, std::string id, std::string properties)
    : m_name(std::move(name)), m_id(std::move(id)), m_properties(std::move(properties)) {}

void TXDeviceInfoImpl::release() {
    delete this;
}
