/*
 * Collects volume and mute values for one filter in a call-data bag and emits them as one signal
 * when the object is destroyed.
 */
#include "YqTesselSet.h"

YqTesselSet::YqTesselSet(OBSSource filter) : m_filter(filter) {
    // Initialised before the null check so the destructor can always free it.
    calldata_init(&m_data);
    if (m_filter == nullptr) {
        return;
    }
    m_pSignal = obs_source_get_signal_handler(m_filter);
    OBSDataAutoRelease settings = obs_source_get_settings(m_filter);
    m_bMuted = obs_data_get_bool(settings, "mute");
}

YqTesselSet::~YqTesselSet() {
    send();
    calldata_free(&m_data);
}

YqTesselSet::YqTesselSet(const YqTesselSet &other)
    : m_filter(other.m_filter), m_pSignal(other.m_pSignal), m_bMuted(other.m_bMuted) {
    calldata_init(&m_data);
}

YqTesselSet &YqTesselSet::operator=(const YqTesselSet &other) {
    if (this != &other) {
        m_filter = other.m_filter;
        m_pSignal = other.m_pSignal;
        m_bMuted = other.m_bMuted;
        calldata_free(&m_data);
        calldata_init(&m_data);
    }
    return *this;
}

void YqTesselSet::VoiceVolume(int percent) {
    if (m_bMuted) {
        return;
    }
    // Rounds percent / 20 to the nearest whole level: 50 gives 3, 100 gives 5, 0 gives 0.
    calldata_set_int(&m_data, "volume", static_cast<long long>(percent / 20.0 + 0.5));
}

void YqTesselSet::MuteVolume(bool mute) {
    if (m_filter != nullptr) {
        OBSDataAutoRelease settings = obs_source_get_settings(m_filter);
        obs_data_set_bool(settings, "mute", mute);
    }
    m_bMuted = mute;
    // Overwrites any level set earlier on this object.
    calldata_set_int(&m_data, "volume", mute ? -1 : 0);
}

void YqTesselSet::send() {
    // An object made on a null filter has no signal handler and sends nothing.
    if (m_pSignal == nullptr) {
        return;
    }
    signal_handler_signal(m_pSignal, "input_value", &m_data);
}
