// Rendered frames and the local video process hook. They run outside the
// event lock, through the frame gate: each stream's frames arrive on their
// own engine thread and go on side by side.
#include "YqTRtcImpl.h"
#include "YqTRtcText.h"

using yqrtc::Text;

void YqTRtcImpl::onRenderVideoFrame(const char *userId, TRTCVideoStreamType streamType, TRTCVideoFrame *frame) {
    if (frame == nullptr) {
        return;
    }
    const YqRtcFrameGate::Pass pass(m_frameGate);
    if (IYqRtcCallBack *callback = pass.Callback()) {
        callback->CallBackRenderVideoFrame(Text(userId), streamType, frame);
    }
}

int YqTRtcImpl::onProcessVideoFrame(TRTCVideoFrame *srcFrame, TRTCVideoFrame *dstFrame) {
    if (srcFrame == nullptr || dstFrame == nullptr || srcFrame->data == nullptr || dstFrame->data == nullptr) {
        return 0;
    }
    const YqRtcFrameGate::Pass pass(m_frameGate);
    if (IYqRtcCallBack *callback = pass.Callback()) {
        callback->CallBackProcessVideoFrame(srcFrame->width, srcFrame->height,
                                            reinterpret_cast<const unsigned char *>(srcFrame->data),
                                            reinterpret_cast<unsigned char *>(dstFrame->data));
    }
    return 0;
}
