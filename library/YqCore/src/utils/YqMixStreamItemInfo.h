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
