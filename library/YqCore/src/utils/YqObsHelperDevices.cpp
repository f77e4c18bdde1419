// The engine helper's devices and source states: camera resolutions, mute,
// mirror flip, audio device lists and output channels.
#include "YqObsHelperImpl.h"

#include "YqLogDef.h"
#include "YqObsHelperShared.h"
#include "YqObsPlatform.h"

namespace {

constexpr const char *kMirrorFilterId = "mirror_turn";
// ResetAllOutputChannel clears channels 0 through 63.
constexpr uint32_t kOutputChannels = 64;

const char *OnOff(bool on) {
    return on ? "On" : "Off";
}

// The list property of that name, or null when absent or of another type.
obs_property_t *ListProperty(obs_properties_t *props, const char *name) {
    obs_property_t *prop = obs_properties_get(props, name);
    return prop != nullptr && obs_property_get_type(prop) == OBS_PROPERTY_LIST ? prop : nullptr;
}

} // namespace

// Returns the string values of the enabled entries of the source's "resolution" list, in list
// order. The result is empty for a null source, missing properties or no such list. The properties
// are created per call and destroyed before returning.
std::vector<std::string> YqObsHelperImpl::GetCameraResolutionList(const OBSSource &source) {
    std::vector<std::string> list;
    if (!source) {
        HELPER_LOG(LOG_INFO, "source is nullptr, end...");
        return list;
    }
    obs_properties_t *props = obs_source_properties(source);
    if (props == nullptr) {
        HELPER_LOG(LOG_INFO, "properties is nullptr, end...");
        return list;
    }
    if (obs_property_t *prop = ListProperty(props, "resolution")) {
        const size_t count = obs_property_list_item_count(prop);
        for (size_t i = 0; i < count; ++i) {
            const char *text = obs_property_list_item_string(prop, i);
            // Disabled entries and entries without a string are skipped, so a result index need
            // not match the list index.
            if (!obs_property_list_item_disabled(prop, i) && text != nullptr) {
                list.emplace_back(text);
            }
        }
    }
    obs_properties_destroy(props);
    return list;
}

// True means audible (not muted). A null source reads as false, just like a muted one.
bool YqObsHelperImpl::GetSourceVoiceState(OBSSource source) {
    if (!source) {
        return false;
    }
    const bool on = !obs_source_muted(source);
    HELPER_LOG(LOG_INFO, "Get Source Voice State [%s], end...", OnOff(on));
    return on;
}

void YqObsHelperImpl::SetSourceVoiceState(OBSSource source, bool on) {
    HELPER_LOG(LOG_INFO, "Set Source Voice State [%s], start...", OnOff(on));
    // Muted equal to on means the state differs from the wanted one. For example, on=true while
    // muted gives set_muted(false). A matching state or a null source makes no call.
    if (source && obs_source_muted(source) == on) {
        obs_source_set_muted(source, !on);
    }
}

// Stores the flag in the source's settings and signals the mirror filter named "mirror_turn_" plus
// the source name. If either the source or the filter is missing, nothing changes.
void YqObsHelperImpl::UpdateSourceFilpState(const std::string &sourceName, bool horizontal, bool on) {
    HELPER_LOG(LOG_INFO, "start...");
    if (sourceName.empty()) {
        HELPER_LOG(LOG_WARNING, "Source Name Is Empty, Can't Get Source.");
        return;
    }
    OBSSource source = GetSourceByName(sourceName);
    OBSSource filter = GetFitlerFromSource(kMirrorFilterId, sourceName);
    if (!source || !filter) {
        return;
    }
    const char *key = horizontal ? "horizontal" : "vertical";
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    obs_data_set_bool(settings, key, on);
    // The filter reads exactly one 1-byte value under the key, during the call.
    calldata_t data = {};
    const uint8_t value = on ? 1 : 0;
    calldata_set_data(&data, key, &value, sizeof(value));
    signal_handler_signal(obs_source_get_signal_handler(filter), "flip", &data);
    // Frees the buffer that calldata_set_data filled.
    calldata_free(&data);
    HELPER_LOG(LOG_INFO, "Update [%s] %s Filp %s, end...", sourceName.c_str(), key, OnOff(on));
}

// Queries the registered type's properties, mapped through YqObsPlatform::SourceId, rather than a
// live source. Any entry in "device_id" counts, including disabled or unnamed ones.
bool YqObsHelperImpl::HasAudioDevices(const std::string &sourceTypeId) {
    obs_properties_t *props = obs_get_source_properties(YqObsPlatform::SourceId(sourceTypeId).c_str());
    if (props == nullptr) {
        HELPER_LOG(LOG_INFO, "props is nullptr, end...");
        return false;
    }
    obs_property_t *prop = ListProperty(props, "device_id");
    // The count is read before the destroy because prop belongs to props.
    const size_t count = prop != nullptr ? obs_property_list_item_count(prop) : 0;
    obs_properties_destroy(props);
    HELPER_LOG(LOG_INFO, "Audio Devices Count = %d, end...", int(count));
    return count > 0;
}

// The caller's list is replaced only when the "device_id" list exists; otherwise it is left
// untouched.
void YqObsHelperImpl::EnumAudioDevices(const OBSSource &source, YqObsDeviceList &devices) {
    obs_properties_t *props = source ? obs_source_properties(source) : nullptr;
    if (props == nullptr) {
        HELPER_LOG(LOG_WARNING, "The source '%s' properties is not found.", GetSourceName(source).c_str());
        return;
    }
    if (obs_property_t *prop = ListProperty(props, "device_id")) {
        devices.clear();
        const size_t count = obs_property_list_item_count(prop);
        for (size_t i = 0; i < count; ++i) {
            const char *id = obs_property_list_item_string(prop, i);
            const char *name = obs_property_list_item_name(prop, i);
            // Entries with no or an empty display name are dropped, and a missing id becomes an
            // empty string. The logged count includes the dropped entries.
            if (name != nullptr && *name != '\0') {
                devices.emplace_back(name, id != nullptr ? id : "");
            }
        }
        HELPER_LOG(LOG_INFO, "Enum Audio Devices (%zu), end...", count);
    }
    obs_properties_destroy(props);
}

// Detaches every channel by setting a null source, including channel 0, where InitTransition
// places the fade transition.
void YqObsHelperImpl::ResetAllOutputChannel() {
    for (uint32_t channel = 0; channel < kOutputChannels; ++channel) {
        obs_set_output_source(channel, nullptr);
    }
}
