// Rendered frames and the local video process hook.
#include "YqTRtcImpl.h"
#include "YqTRtcText.h"

using yqrtc::Text;

void YqTRtcImpl::onRenderVideoFrame(const char *userId, TRTCVideoStreamType streamType, TRTCVideoFrame *frame) {
    if (frame == nullptr) {
        return;
    }
    const std::string id = Text(userId);
    Forward([&](IYqRtcCallBack &cb) { cb.CallBackRenderVideoFrame(id, streamType, frame); });
}

int YqTRtcImpl::onProcessVideoFrame(TRTCVideoFrame *srcFrame, TRTCVideoFrame *dstFrame) {
    if (srcFrame == nullptr || dstFrame == nullptr || srcFrame->data == nullptr || dstFrame->data == nullptr) {
        return 0;
    }
    Forward([&](IYqRtcCallBack &cb) {
        cb.CallBackProcessVideoFrame(srcFrame->width, srcFrame->height,
                                     reinterpret_cast<const unsigned char *>(srcFrame->data),
                                     reinterpret_cast<unsigned char *>(dstFrame->data));
    });
    return 0;
}
