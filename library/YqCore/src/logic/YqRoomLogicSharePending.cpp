// ---- Placeholders: least forms of room and IM operations that the sharing
// paths call and that the going-live, permission and IM work own. Each keeps
// its final signature; the full operations replace this file. ----
#include "YqImLogic.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqRoomLogic.h"

bool YqImLogic::SendSyncOperationImMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, IMConvType convType) {
    YQ_LOG_INFO("placeholder: SendSyncOperationImMsg(%d, %f, %d)", int(type), data.dTimeStamp, int(convType));
    return true;
}

bool YqImLogic::SendTextImMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, IMConvType convType) {
    YQ_LOG_INFO("placeholder: SendTextImMsg(%d, %s, %d)", int(type), data.strFromUserId.c_str(), int(convType));
    return true;
}
