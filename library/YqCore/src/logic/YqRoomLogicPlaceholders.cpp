// Logging stand-ins for operations whose real bodies come with the going-live
// and connect-mic work; the live button and its tasks call them already.
#include "YqConnectMic.h"
#include "YqLogDef.h"
#include "YqRoomLogic.h"

bool YqConnectMic::RequestConnectMic(const std::string &userId) {
    YQ_LOG_INFO("<<<[ConnectMic] RequestConnectMic dest_user_id = %s", userId.c_str());
    return true;
}

bool YqConnectMic::CancelRequestConnectMic(bool stopTimer) {
    YQ_LOG_INFO("<<<[ConnectMic] CancelRequestConnectMic stop_timer = %d", stopTimer ? 1 : 0);
    return true;
}

bool YqConnectMic::EndConnectMic(const std::string &userId, YqCommonDef::USER_ROLE_TPYE role, bool kickOthers,
                                 std::string event) {
    YQ_LOG_INFO("<<<[ConnectMic] EndConnectMic dest_user_id = %s, role = %d, kick = %d, event = %s", userId.c_str(),
                static_cast<int>(role), kickOthers ? 1 : 0, event.c_str());
    return true;
}
