// A small engine plug-in for the engine tests: a sized source with the
// property lists the helper reads, a mirror filter that records its "flip"
// signal, and stand-ins for some of the system's plug-in ids.
#include <obs-module.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

OBS_DECLARE_MODULE()

namespace {

// type_data holds the registered id, so the display name of each type is its id string.
const char *GetName(void *typeData) {
    return static_cast<const char *>(typeData);
}

// Size of a test source, taken from its settings; it stays 0 until "width" and "height" are set.
struct TestSource {
    uint32_t width = 0;
    uint32_t height = 0;
};

void UpdateSource(void *data, obs_data_t *settings) {
    auto *source = static_cast<TestSource *>(data);
    // The int64 settings are narrowed to uint32; a missing key reads as 0.
    source->width = uint32_t(obs_data_get_int(settings, "width"));
    source->height = uint32_t(obs_data_get_int(settings, "height"));
}

void *CreateSource(obs_data_t *settings, obs_source_t *) {
    auto *source = new TestSource();
    UpdateSource(source, settings);
    return source;
}

void DestroySource(void *data) {
    delete static_cast<TestSource *>(data);
}
uint32_t SourceWidth(void *data) {
    return static_cast<TestSource *>(data)->width;
}
uint32_t SourceHeight(void *data) {
    return static_cast<TestSource *>(data)->height;
}

// "resolution": two usable entries and a disabled one; "device_id": a default
// entry, one without a name and a named device.
obs_properties_t *SourceProperties(void *) {
    obs_properties_t *props = obs_properties_create();
    obs_property_t *res =
        obs_properties_add_list(props, "resolution", "Resolution", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_list_add_string(res, "1920x1080", "1920x1080");
    obs_property_list_add_string(res, "1280x720", "1280x720");
    // The third entry's index is kept so that exactly this entry can be disabled.
    const size_t disabled = obs_property_list_add_string(res, "640x480", "640x480");
    obs_property_list_item_disable(res, disabled, true);
    obs_property_t *dev =
        obs_properties_add_list(props, "device_id", "Device", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_list_add_string(dev, "Default", "default");
    obs_property_list_add_string(dev, "", "unnamed");
    obs_property_list_add_string(dev, "Mic A", "mic-a");
    return props;
}

// The mirror filter stand-in writes what each "flip" brought into its own
// settings: the key, its 1-byte value and how many signals arrived.
void OnFlip(void *data, calldata_t *cd) {
    // data is the filter's own source, because CreateFlipFilter passes the filter when it connects
    // this handler.
    auto *filter = static_cast<obs_source_t *>(data);
    obs_data_t *settings = obs_source_get_settings(filter);
    for (const char *key : {"horizontal", "vertical"}) {
        uint8_t value = 0;
        // Reads one byte for each key that the signal carries; if both keys arrive, "vertical" is
        // written last and wins.
        if (calldata_get_data(cd, key, &value, sizeof(value))) {
            obs_data_set_string(settings, "flip_key", key);
            obs_data_set_int(settings, "flip_value", value);
        }
    }
    // The count rises on every "flip", even one that carries neither key.
    obs_data_set_int(settings, "flip_count", obs_data_get_int(settings, "flip_count") + 1);
    // Releases the reference taken by obs_source_get_settings.
    obs_data_release(settings);
}

void *CreateFlipFilter(obs_data_t *, obs_source_t *filter) {
    signal_handler_t *handler = obs_source_get_signal_handler(filter);
    // The signal is declared before the handler is connected to it.
    signal_handler_add(handler, "void flip()");
    signal_handler_connect(handler, "flip", OnFlip, filter);
    // Returns the source itself as the filter data, so DestroyFilter has nothing to free.
    return filter;
}

void DestroyFilter(void *) {}

void *CreatePlainFilter(obs_data_t *, obs_source_t *filter) {
    return filter;
}

// Rendering passes the input through unchanged.
void FilterRender(void *data, gs_effect_t *) {
    obs_source_skip_video_filter(static_cast<obs_source_t *>(data));
}

obs_source_info InputInfo(const char *id) {
    obs_source_info info = {};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO;
    // The ids are string literals, so the pointers stored in the info stay valid after
    // registration.
    info.type_data = const_cast<char *>(id);
    info.get_name = GetName;
    info.create = CreateSource;
    info.destroy = DestroySource;
    info.update = UpdateSource;
    info.get_width = SourceWidth;
    info.get_height = SourceHeight;
    info.get_properties = SourceProperties;
    return info;
}

obs_source_info FilterInfo(const char *id, void *(*create)(obs_data_t *, obs_source_t *)) {
    obs_source_info info = {};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.type_data = const_cast<char *>(id);
    info.get_name = GetName;
    info.create = create;
    info.destroy = DestroyFilter;
    info.video_render = FilterRender;
    return info;
}

} // namespace

bool obs_module_load(void) {
    // Three input types share the same callbacks and differ only in id.
    for (const char *id : {"yq_test_source", "yqpen_source", "yqrtc_stream_source"}) {
        const obs_source_info info = InputInfo(id);
        obs_register_source(&info);
    }
    // The two filter types differ only in their create function: just "mirror_turn" listens for
    // "flip".
    const obs_source_info mirror = FilterInfo("mirror_turn", CreateFlipFilter);
    obs_register_source(&mirror);
    const obs_source_info tessel = FilterInfo("tessel_overlay", CreatePlainFilter);
    obs_register_source(&tessel);
    return true;
}
