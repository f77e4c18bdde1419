#pragma once

#include <string>

namespace YqBackendModel {

// One placed item of a custom mix-stream template (one element of the
// template's "custom_layout_arr").
struct _MixStreamItemInfo {
    std::string strUserId;     // "user_id"
    int nLocationX = 0;        // "location_x"
    int nLocationY = 0;        // "location_y"
    int nImageWidth = 0;       // "image_width"
    int nImageHeight = 0;      // "image_height"
    int nZOrder = 0;           // "z_order"
    int nAppendStreamType = 0; // "append_stream_type"
    int nRenderMode = 0;       // "render_mode"

    bool operator==(const _MixStreamItemInfo &other) const {
        return strUserId == other.strUserId && nLocationX == other.nLocationX && nLocationY == other.nLocationY &&
               nImageWidth == other.nImageWidth && nImageHeight == other.nImageHeight && nZOrder == other.nZOrder &&
               nAppendStreamType == other.nAppendStreamType && nRenderMode == other.nRenderMode;
    }
    bool operator!=(const _MixStreamItemInfo &other) const { return !(*this == other); }
};

} // namespace YqBackendModel

namespace YqBackendModel {

// The mix scene of a custom mix-stream template: the material shared now
// ("mcu_mix_scene") or the operation that caused the template
// ("operating_scene"). 4 and 5 are not produced.
enum _MixStreamSceneType : int {
    MIX_SCENE_SCREEN_SHARE = 0,
    MIX_SCENE_BOARD = 1,
    MIX_SCENE_COURSEWARE = 2,
    MIX_SCENE_STOP_SHARED = 3,
    MIX_SCENE_CAMERA_LAYOUT = 6,
    MIX_SCENE_VIDEO = 7,
    MIX_SCENE_IMAGE = 8,
    MIX_SCENE_NONE = 9
};

} // namespace YqBackendModel

// The name under which the mix scene travels in queued meta calls.
typedef YqBackendModel::_MixStreamSceneType MixStreamSceneType;
