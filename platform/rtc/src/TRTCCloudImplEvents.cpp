// What the control side makes happen: remote users entering and leaving,
// their streams changing and devices changing, as events to the callbacks.
#include "TRTCCloudImpl.h"

void TRTCCloudImpl::OnRemoteUserEntered(const std::string &userId) {
    // Remote-user events are dropped while the engine is not in a room; they are queued, so
    // receivers get them later on the event thread.
    if (!IsInRoom()) {
        return;
    }
    Emit([userId](ITRTCCloudCallback &cb) { cb.onRemoteUserEnterRoom(userId.c_str()); });
    RefreshRemotePumps();
}

void TRTCCloudImpl::OnRemoteUserLeft(const std::string &userId, int reason) {
    if (!IsInRoom()) {
        return;
    }
    // Pumps are refreshed before the leave event is queued, the reverse of the entering order.
    RefreshRemotePumps();
    Emit([userId, reason](ITRTCCloudCallback &cb) { cb.onRemoteUserLeaveRoom(userId.c_str(), reason); });
}

void TRTCCloudImpl::OnRemoteVideoChanged(const std::string &userId, int streamType, bool available) {
    if (!IsInRoom()) {
        return;
    }
    RefreshRemotePumps();
    Emit([userId, streamType, available](ITRTCCloudCallback &cb) {
        // From the control side, streamType is the slot from StreamSlot, 0 or 2.
        if (streamType == TRTCVideoStreamTypeSub) {
            cb.onUserSubStreamAvailable(userId.c_str(), available);
        } else {
            cb.onUserVideoAvailable(userId.c_str(), available);
        }
    });
}

void TRTCCloudImpl::OnRemoteAudioChanged(const std::string &userId, bool available) {
    if (!IsInRoom()) {
        return;
    }
    Emit([userId, available](ITRTCCloudCallback &cb) { cb.onUserAudioAvailable(userId.c_str(), available); });
}

// Device changes are sent whether or not the engine is in a room.
void TRTCCloudImpl::OnDeviceChanged(const std::string &deviceId, int type, int state) {
    Emit([deviceId, type, state](ITRTCCloudCallback &cb) {
        cb.onDeviceChange(deviceId.c_str(), static_cast<TXMediaDeviceType>(type),
                          static_cast<TXMediaDeviceState>(state));
    });
}
