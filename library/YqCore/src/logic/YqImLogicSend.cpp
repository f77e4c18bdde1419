/*
 * Builds and sends outgoing IM messages: custom sync operations, plain text, and element lists
 * forwarded from the web view. Each one goes through YqIm::SendImMessage with the static
 * SendImCallback. The immediate return code decides the bool result, and failures that arrive
 * later are only logged by the callback. SendLogText supplies the per-type log line for sync
 * operations.
 */
#include "YqImLogic.h"

#include "IYqRoom.h"
#include "YqImMessage.h"
#include "YqLogDef.h"
#include "YqRoomLogic.h"

namespace {

// The send log line of each custom type (types without one log nothing).
const char *SendLogText(IM_SEND_MSG_TYPE type) {
    // Types without a case return nullptr, and the caller then skips the log line.
    switch (type) {
    case IM_SEND_MSG_TYPE_REQUEST_JOIN_LIVE:
        return "发送IM消息:讲师申请上麦";
    case IM_SEND_MSG_TYPE_APPLY_CANCELED:
        return "发送IM消息:讲师取消申请上麦";
    case IM_SEND_MSG_TYPE_AGREE_JOIN_LIVE:
        return "发送IM消息:讲师同意邀请上麦";
    case IM_SEND_MSG_TYPE_REFUSE_JOIN_LIVE:
        return "发送IM消息:讲师拒绝邀请上麦";
    case IM_SEND_MSG_TYPE_INVITE_QUIT_LIVE:
        return "发送IM消息:主讲人结束其他讲师连麦";
    case IM_SEND_MSG_TYPE_AGREE_OTHERS_JOIN_LIVE:
        return "发送IM消息:主讲人同意其他讲师上麦";
    case IM_SEND_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE:
        return "发送IM消息:主讲人拒绝其他讲师上麦";
    case IM_SEND_MSG_TYPE_INVITE_JOIN_LIVE:
        return "发送IM消息:邀请讲师连麦";
    case IM_SEND_MSG_TYPE_CANCEL_INVITE:
        return "发送IM消息:取消邀请讲师连麦";
    case IM_SEND_MSG_TYPE_TEACHER_QUIT_LIVE:
        return "发送IM消息:讲师主动退出连麦";
    case IM_SEND_MSG_TYPE_CLOSE_CONN:
        return "发送IM消息:结束学员连麦";
    case IM_SEND_MSG_TYPE_UPDATE_ONLINE_LIST:
        return "发送IM消息:更新在线列表";
    case IM_SEND_MSG_TYPE_KICK_SUB_STREAM:
        return "发送IM消息:顶替屏幕共享";
    case IM_SEND_MSG_TYPE_KICK_SUB_STREAM_DONE:
        return "发送IM消息:被动发送顶替屏幕共享完成";
    default:
        return nullptr;
    }
}

} // namespace

bool YqImLogic::SendSyncOperationImMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, IMConvType convType) {
    // The refused request is removed from the view before building and sending, so it stays
    // removed even if the send fails.
    if (type == IM_SEND_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE) {
        // The request leaves the view first, whatever the send gives.
        if (IYqRoom *view = m_pRoomView) {
            view->RemoveConnectMicRequest(data);
        }
    }
    if (const char *text = SendLogText(type)) {
        YQ_LOG_INFO("%s", text);
    }
    // Board logging applies only to the board type with a non-zero sync type. A board message with
    // type 0 is sent without these lines.
    const bool board = data.nSyncBoardDataType != 0 && type == IM_SEND_MSG_TYPE_BOARD;
    if (board) {
        YQ_LOG_INFO("【BOARD_IM】构造白板消息体. nSyncBoardDataType: %d", data.nSyncBoardDataType);
    }
    const YqImOutMsg out = YqImMessage::BuildSyncOperationMsg(type, data);
    // The buffer is zeroed so it reads as empty if the send writes no id. The last byte is forced
    // to zero before it is logged as a string.
    char messageId[128] = {0};
    const int code = YqIm::GetInstance()->SendImMessage(out.strConvId.c_str(), convType, out.strMessage.c_str(),
                                                        messageId, nullptr, &YqImLogic::SendImCallback);
    if (board) {
        messageId[sizeof(messageId) - 1] = '\0';
        YQ_LOG_INFO("【BOARD_IM】发送白板IM完成. nSyncBoardDataType: %d, strSendMsgId: %s", data.nSyncBoardDataType,
                    messageId);
    }
    // A non-zero immediate code returns false. A zero code only means the send was accepted, and a
    // later failure reaches only SendImCallback.
    if (code != 0) {
        YQ_LOG_ERROR("<<< Send im failure - code: %d", code);
        return false;
    }
    if (board) {
        YQ_LOG_INFO("【BOARD_IM】Send im success. nSyncBoardDataType: %d", data.nSyncBoardDataType);
    }
    return true;
}

bool YqImLogic::SendTextImMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, IMConvType convType) {
    // Unlike sync operations, no message id is requested and nothing is logged on success.
    const YqImOutMsg out = YqImMessage::BuildTextMsg(type, data);
    const int code = YqIm::GetInstance()->SendImMessage(out.strConvId.c_str(), convType, out.strMessage.c_str(),
                                                        nullptr, nullptr, &YqImLogic::SendImCallback);
    if (code != 0) {
        YQ_LOG_ERROR("<<< Send im failure - code: %d", code);
        return false;
    }
    return true;
}

bool YqImLogic::TranspondImMsgFromWeb(const std::string &convId, IMConvType convType, const std::string &elements) {
    const std::string message = YqImMessage::BuildWebMsg(elements);
    // The code stays -1 when the room is missing or the network check fails, so the log shows -1
    // even though no send was attempted.
    int code = -1;
    YqRoomLogic *room = m_pRoomLogic;
    if (room != nullptr && room->CheckNetWork()) {
        code = YqIm::GetInstance()->SendImMessage(convId.c_str(), convType, message.c_str(), nullptr, nullptr,
                                                  &YqImLogic::SendImCallback);
        if (code == 0) {
            return true;
        }
    }
    YQ_LOG_ERROR("<<< Send im failure - code: %d", code);
    return false;
}

void YqImLogic::SendImCallback(int code, const char *desc, const char *json, const void *) {
    // Success is silent. A null desc or json is printed as an empty string, because passing null
    // to %s is undefined.
    if (code != 0) {
        YQ_LOG_ERROR("<<< { Send IM failure callback - code: %d, desc: %s, jsonParams: %s}", code,
                     desc != nullptr ? desc : "", json != nullptr ? json : "");
    }
}
