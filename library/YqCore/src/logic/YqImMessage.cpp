/*
 * Builds the JSON text of the room IM messages this client sends, and sorts received messages into
 * IM_RECV_MSG_TYPE values while filling a YqIMCustomMsgData_t with the fields each kind carries.
 * All three builders go through BuildMessage, which wraps an element array with the sender and two
 * clock readings. The typed builders pick the conversation id, the room or group id read from
 * Cache, by send type. A received element is tried in a fixed order: room values first (group
 * report, tip, text), then custom elements by their ext tag, then by descriptor through the sync,
 * teacher and sender checks. Texts the platform embeds as strings pass through Unwrapped and
 * ParseOrNull, so bad data reads as empty fields instead of failing.
 */
#include "YqImMessage.h"

#include "Cache.h"
#include "YqLogDef.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>

using json11::Json;

namespace {

// Cache keys for the room, group and own user ids. They are looked up in Cache on every build or
// classification, so no id is held here between calls.
const char *const kRoomIdKey = "YqRoomConfigCache.strRoomId";
const char *const kGroupIdKey = "YqRoomConfigCache.strGroupId";
const char *const kUserIdKey = "YqRoomConfigCache.strUserId";

// Values of custom_elem_ext. Received elements with either of the first two tags go to
// ClassifySyncOperationMsg. The builders here only ever write the first tag and the whiteboard
// tag.
const char *const kExtSyncOperation = "sync-operation";
const char *const kExtSendAlarm = "send-alarm-im";
const char *const kExtWhiteBoard = "TXWhiteBoardExt";

// Keys every received message is looked up by, made once: a key longer than
// the string's inline buffer would cost an allocation per look-up.
const std::string kElemArrayKey = "message_elem_array";
const std::string kUserDataKey = "group_report_elem_user_data";
const std::string kTipTypeKey = "group_tips_elem_tip_type";
const std::string kTextContentKey = "text_elem_content";
const std::string kCustomDataKey = "custom_elem_data";
const std::string kCustomDescKey = "custom_elem_desc";

// Keys read from received data: a missing key or one of another JSON type
// reads as "", 0 or false.
std::string ReadString(const Json &object, const char *key) {
    return object[key].string_value();
}

// Fractions truncate toward zero; values beyond int saturate instead of
// overflowing.
int IntOf(const Json &value) {
    // Non-numbers (null, strings, bools) read as 0, just as ReadString gives "" for a missing key.
    if (!value.is_number()) {
        return 0;
    }
    const double number = value.number_value();
    // NaN fails every comparison below, and converting it to int is undefined, so it is caught
    // first.
    if (std::isnan(number)) {
        return 0;
    }
    // Converting an out-of-range double to int is undefined, hence the clamp. For example, 3e9
    // gives INT_MAX, while -2.9 reaches the final cast and gives -2.
    if (number >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (number <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

int ReadInt(const Json &object, const char *key) {
    return IntOf(object[key]);
}

// Only a JSON bool counts: the number 1 or the string "true" still reads false.
bool ReadBool(const Json &object, const char *key) {
    return object[key].bool_value();
}

// T keys: the teacher who acts and the teacher the operation aims at.
Json TeacherKeys(const YqIMCustomMsgData_t &data) {
    // These key names must match ReadTeacherKeys, which fills the same four fields on the
    // receiving side.
    return Json::object{{"teacherId", data.strFromUserId},
                        {"teacherName", data.strFromUserName},
                        {"teacherImg", data.strFromUserAvatar},
                        {"targetTeacherId", data.strTargetUserId}};
}

// S keys: the student side of a connection.
Json StudentKeys(const YqIMCustomMsgData_t &data) {
    // The from keys are the ones ReadSenderKeys reads; no reader in this file reads to_user_id.
    return Json::object{{"from_user_id", data.strFromUserId},
                        {"from_user_name", data.strFromUserName},
                        {"from_user_avatar", data.strFromUserAvatar},
                        {"to_user_id", data.strTargetUserId}};
}

void ReadTeacherKeys(const Json &payload, YqIMCustomMsgData_t &data) {
    data.strFromUserId = ReadString(payload, "teacherId");
    data.strFromUserName = ReadString(payload, "teacherName");
    data.strFromUserAvatar = ReadString(payload, "teacherImg");
    data.strTargetUserId = ReadString(payload, "targetTeacherId");
}

// The platform sends some payloads as an array of one record.
const Json &FirstRecord(const Json &payload) {
    // This is a function-local static so the returned reference stays valid. An empty array yields
    // it, and every lookup on it reads as absent.
    static const Json null;
    if (payload.is_array()) {
        return payload.array_items().empty() ? null : payload.array_items().front();
    }
    return payload;
}

// Only the three from fields are written; the target fields keep whatever an earlier step set.
void ReadSenderKeys(const Json &record, YqIMCustomMsgData_t &data) {
    data.strFromUserId = ReadString(record, "from_user_id");
    data.strFromUserName = ReadString(record, "from_user_name");
    data.strFromUserAvatar = ReadString(record, "from_user_avatar");
}

std::string RoomId() {
    return Cache::GetInstance()->GetString(kRoomIdKey);
}
std::string GroupId() {
    return Cache::GetInstance()->GetString(kGroupIdKey);
}

} // namespace

// This is the default Clock; a caller can pass another Clock to fix the times that get written.
int64_t YqImMessage::Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Names exist for send types 1 to 12, 14 and 15; types 13 and 16 get "". The strings for 1 to 10
// are the descriptors ClassifyTeacherMsg matches, so an operation round-trips by name even though
// its send and receive enum values differ.
std::string YqImMessage::SyncOperationDesc(IM_SEND_MSG_TYPE type) {
    switch (type) {
    case IM_SEND_MSG_TYPE_REQUEST_JOIN_LIVE:
        return "requestJoinLive";
    case IM_SEND_MSG_TYPE_APPLY_CANCELED:
        return "applyCanceled";
    case IM_SEND_MSG_TYPE_AGREE_JOIN_LIVE:
        return "agreeJoinLive";
    case IM_SEND_MSG_TYPE_REFUSE_JOIN_LIVE:
        return "refuseJoinLive";
    case IM_SEND_MSG_TYPE_INVITE_QUIT_LIVE:
        return "inviteQuitLive";
    case IM_SEND_MSG_TYPE_AGREE_OTHERS_JOIN_LIVE:
        return "agreeOthersJoinLive";
    case IM_SEND_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE:
        return "refuseOthersJoinLive";
    case IM_SEND_MSG_TYPE_INVITE_JOIN_LIVE:
        return "inviteJoinLive";
    case IM_SEND_MSG_TYPE_CANCEL_INVITE:
        return "cancelInvite";
    case IM_SEND_MSG_TYPE_TEACHER_QUIT_LIVE:
        return "teacherQuitLive";
    case IM_SEND_MSG_TYPE_CLOSE_CONN:
        return "closeConn";
    case IM_SEND_MSG_TYPE_UPDATE_ONLINE_LIST:
        return "updateOnlineList";
    case IM_SEND_MSG_TYPE_KICK_SUB_STREAM:
        return "kickSubStream";
    case IM_SEND_MSG_TYPE_KICK_SUB_STREAM_DONE:
        return "kickSubStreamDone";
    default:
        return std::string();
    }
}

YqImOutMsg YqImMessage::BuildSyncOperationMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data,
                                              const Clock &now) {
    YqImOutMsg out;
    Json payload;
    // This relies on enum order: every type from 1 to 10 is a teacher operation, sent to the room
    // with teacher keys, and 11 goes to the group with student keys. Types 12 and 16 keep a null
    // payload, which dumps as the text null; type 16 also keeps an empty conversation id.
    if (type <= IM_SEND_MSG_TYPE_TEACHER_QUIT_LIVE) {
        payload = TeacherKeys(data);
        out.strConvId = RoomId();
    } else if (type == IM_SEND_MSG_TYPE_CLOSE_CONN) {
        payload = StudentKeys(data);
        out.strConvId = GroupId();
    }
    std::string desc = SyncOperationDesc(type);
    std::string ext = kExtSyncOperation;
    if (type == IM_SEND_MSG_TYPE_UPDATE_ONLINE_LIST) {
        out.strConvId = RoomId();
    } else if (type == IM_SEND_MSG_TYPE_KICK_SUB_STREAM || type == IM_SEND_MSG_TYPE_KICK_SUB_STREAM_DONE) {
        // The timestamp is the only field sent; ClassifySyncOperationMsg reads it back as a double
        // for kickSubStream.
        payload = Json::object{{"timeStamp", data.dTimeStamp}};
        out.strConvId = RoomId();
    }
    std::string dataText = payload.dump();
    if (type == IM_SEND_MSG_TYPE_BOARD) {
        // Board data travels as the board gave it, not as a JSON string.
        dataText = data.strBoardData;
        // The whiteboard tag makes ClassifyElement return IM_RECV_MSG_TYPE_BOARD directly,
        // skipping the descriptor checks.
        ext = kExtWhiteBoard;
        desc.clear();
        out.strConvId = RoomId();
    }
    // elem_type 3 marks a custom element. Its data, desc and ext strings are exactly what
    // ClassifyElement and ClassifySyncOperationMsg read when the message is received.
    const Json element = Json::object{
        {"elem_type", 3}, {"custom_elem_data", dataText}, {"custom_elem_desc", desc}, {"custom_elem_ext", ext}};
    out.strMessage = BuildMessage(Json::array{element}, data.strFromUserId, now);
    return out;
}

YqImOutMsg YqImMessage::BuildTextMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, const Clock &now) {
    YqImOutMsg out;
    Json content;
    // Only tick-teacher has content, and its keys are exactly those ClassifyTextMsg reads for the
    // tickTeacher action.
    if (type == IM_SEND_MSG_TYPE_TICK_TEACHER) {
        content = Json::object{{"system_type", 0},
                               {"system_action", "tickTeacher"},
                               {"teacherId", data.strFromUserId},
                               {"teacherName", data.strFromUserName},
                               {"teacherImg", data.strFromUserAvatar},
                               {"beforeClass", 1}};
        out.strConvId = GroupId();
    }
    // The content goes inside text_elem_content as a JSON string, which is why the receiver parses
    // content.string_value() a second time; for other types it is the text null.
    const Json element = Json::object{{"elem_type", 0}, {"text_elem_content", content.dump()}};
    out.strMessage = BuildMessage(Json::array{element}, data.strFromUserId, now);
    return out;
}

std::string YqImMessage::BuildWebMsg(const std::string &elements, const Clock &now) {
    // Text that doesn't parse becomes a null element array, still sent inside a complete envelope.
    return BuildMessage(ParseOrNull(elements), Cache::GetInstance()->GetString(kUserIdKey), now);
}

std::string YqImMessage::BuildMessage(const Json &elements, const std::string &sender, const Clock &now) {
    // The clock is read twice, client time first.
    // Written as JSON numbers: an integer up to 2^53 prints as its own digits.
    const double clientTime = static_cast<double>(now());
    const double serverTime = static_cast<double>(now());
    return Json(Json::object{{"message_elem_array", elements},
                             {"message_sender", sender},
                             {"message_client_time", clientTime},
                             {"message_server_time", serverTime},
                             {"message_priority", 0}})
        .dump();
}

Json YqImMessage::ElementsOf(const Json &message) {
    if (message.is_array()) {
        // For an array, only the first message's elements are returned. An empty array, or a first
        // item without the key, gives null.
        return message.array_items().empty() ? Json() : message.array_items().front()[kElemArrayKey];
    }
    if (message.is_object()) {
        return message[kElemArrayKey];
    }
    return Json();
}

const Json &YqImMessage::ElementArrayOf(const Json &message) {
    // Returns a reference into message, so message must outlive it. Unlike ElementsOf, it does not
    // look into arrays.
    return message[kElemArrayKey];
}

Json YqImMessage::Without(const Json &value, const std::vector<Place> &places) {
    const auto keeps = [&places](size_t message, size_t element) {
        // This is a linear search per element, so the cost grows with places times elements;
        // duplicate places have no extra effect.
        return std::find(places.begin(), places.end(), Place{message, element}) == places.end();
    };
    // A message with an element to drop is copied without it; the others stay as they came.
    const auto trimmed = [&](size_t index, const Json &message) -> Json {
        // A message without an element array gives an empty list here. Kept then equals it in
        // size, so the message is kept unchanged.
        const Json::array &elements = message[kElemArrayKey].array_items();
        Json::array kept;
        for (size_t element = 0; element < elements.size(); ++element) {
            if (keeps(index, element)) {
                kept.push_back(elements[element]);
            }
        }
        if (kept.size() == elements.size()) {
            return message;
        }
        if (kept.empty()) {
            return Json();
        }
        Json::object copy = message.object_items();
        copy[kElemArrayKey] = std::move(kept);
        return Json(std::move(copy));
    };
    if (!value.is_array()) {
        // A bare object is message 0. Other values (null, strings, numbers) have no elements and
        // come back as given.
        return value.is_object() ? trimmed(0, value) : value;
    }
    Json::array messages;
    // Indexes are positions in the original array, so places stay valid even when an earlier
    // message is dropped. For example, [m0 with 2 elements, m1 with 1] and places {0,1},{1,0} give
    // [m0 with only its first element].
    ForEachMessage(value, [&](size_t index, const Json &message) {
        Json kept = trimmed(index, message);
        if (!kept.is_null()) {
            messages.push_back(std::move(kept));
        }
    });
    return messages.empty() ? Json() : Json(std::move(messages));
}

int YqImMessage::ClassifyImMsg(const Json &elements, YqIMCustomMsgData_t &data, bool *pbUpdateOnlineList) {
    if (!elements.is_array()) {
        return IM_RECV_MSG_TYPE_UNKNOWN;
    }
    // Only the first element is classified. An empty array passes null, which every check below
    // reads as absent, so the result is UNKNOWN.
    return ClassifyElement(FirstRecord(elements), data, pbUpdateOnlineList);
}

int YqImMessage::ClassifyElement(const Json &element, YqIMCustomMsgData_t &data, bool *pbUpdateOnlineList) {
    // Room values win: an element with group report, tip or text keys is looked at as a custom
    // element only when this check gives UNKNOWN, for example for a tip type other than 1.
    const int roomValue = ClassifyRoomValueMsg(element, data);
    if (roomValue != IM_RECV_MSG_TYPE_UNKNOWN) {
        return roomValue;
    }
    const Json &ext = element["custom_elem_ext"];
    if (ext.is_null()) {
        return IM_RECV_MSG_TYPE_UNKNOWN;
    }
    // Both tags share the descriptor checks; only the descriptor decides the kind.
    if (ext.string_value() == kExtSyncOperation || ext.string_value() == kExtSendAlarm) {
        return ClassifySyncOperationMsg(element, data, pbUpdateOnlineList);
    }
    if (ext.string_value() == kExtWhiteBoard) {
        // Board data is kept as the raw string, just as BuildSyncOperationMsg sends it unparsed.
        data.strBoardData = element[kCustomDataKey].string_value();
        return IM_RECV_MSG_TYPE_BOARD;
    }
    return IM_RECV_MSG_TYPE_UNKNOWN;
}

int YqImMessage::ClassifyRoomValueMsg(const Json &element, YqIMCustomMsgData_t &data) {
    const Json &userData = element[kUserDataKey];
    // Any user data that is present makes this a group report, even if it parses to nothing; pv
    // and num then read as 0.
    if (!userData.is_null()) {
        const std::string text = userData.dump();
        YQ_LOG_INFO("Test IMLogic ClassifyRoomValueMsg: strUserData %s", text.c_str());
        // dump() of a JSON string keeps its quotes, so this matches user data that is the string
        // "0", not the number 0.
        if (text == "\"0\"") {
            return IM_RECV_MSG_TYPE_LIVE_STREAM_STOPPED;
        }
        std::string buffer;
        // For user data that is the string {"pv":3}, dump gives it quoted with backslash-escaped
        // inner quotes. The clean-up removes the backslashes, then the quote before { and the one
        // after }, leaving {"pv":3}, so nPv becomes 3. An object value dumps as plain JSON and is
        // parsed as it is.
        const Json report = ParseOrNull(Unwrapped(text, buffer));
        data.nPv = ReadInt(report, "pv");
        data.nLikeNum = ReadInt(report, "num");
        return IM_RECV_MSG_TYPE_GROUP_REPORT;
    }
    const Json &tipType = element[kTipTypeKey];
    if (!tipType.is_null()) {
        // Only tip type 1 counts. Other tips, and non-numbers (read as 0), return UNKNOWN, so
        // ClassifyElement goes on to try the custom ext.
        if (IntOf(tipType) == 1) {
            YQ_LOG_INFO("收到IM消息:人次+1");
            return IM_RECV_MSG_TYPE_VIEW_ADD;
        }
        return IM_RECV_MSG_TYPE_UNKNOWN;
    }
    const Json &content = element[kTextContentKey];
    if (!content.is_null()) {
        return ClassifyTextMsg(content, data);
    }
    return IM_RECV_MSG_TYPE_UNKNOWN;
}

int YqImMessage::ClassifyTextMsg(const Json &content, YqIMCustomMsgData_t &data) {
    std::string buffer;
    // Text content is itself JSON sent as a string, as BuildTextMsg writes it. Content that is not
    // a string, or does not parse, gives TEXT_OTHER.
    const Json text = ParseOrNull(Unwrapped(content.string_value(), buffer));
    if (text.is_null()) {
        return IM_RECV_MSG_TYPE_TEXT_OTHER;
    }
    const std::string action = ReadString(text, "system_action");
    if (action == "aliveHeat") {
        data.nHeat = ReadInt(text, "heat");
        YQ_LOG_INFO("收到IM消息:热度");
        return IM_RECV_MSG_TYPE_ALIVE_HEAT;
    }
    if (action == "showGiveLike") {
        data.nLikeNum = ReadInt(text, "totalLike");
        YQ_LOG_INFO("收到IM消息:点赞 %d", data.nLikeNum);
        return IM_RECV_MSG_TYPE_SHOW_GIVE_LIKE;
    }
    if (action == "stopAlive") {
        YQ_LOG_INFO("[TIM] recv stopAlive from admin");
        return IM_RECV_MSG_TYPE_STOP_ALIVE;
    }
    if (action == "pauseLive") {
        YQ_LOG_INFO("[TIM] recv pauseLive");
        return IM_RECV_MSG_TYPE_PAUSE_LIVE_TEXT;
    }
    if (action == "tickTeacher") {
        data.strFromUserId = ReadString(text, "teacherId");
        data.strFromUserName = ReadString(text, "teacherName");
        data.strFromUserAvatar = ReadString(text, "teacherImg");
        YQ_LOG_INFO("[TIM] recv tickTeacher, from_user_id = %s", data.strFromUserId.c_str());
        return IM_RECV_MSG_TYPE_TICK_TEACHER;
    }
    if (action == "live_nickname") {
        // Only the entry for this client's own user id is taken. When none matches, the target
        // fields keep their previous values, but the kind is still LIVE_NICKNAME.
        const std::string ownUserId = Cache::GetInstance()->GetString(kUserIdKey);
        for (const Json &entry : text["data"].array_items()) {
            if (ReadString(entry, "user_id") == ownUserId) {
                data.strTargetUserName = ReadString(entry, "custom_name");
                data.strTargetUserId = ReadString(entry, "user_id");
                break;
            }
        }
        YQ_LOG_INFO("[TIM] recv changeName, from_user_id = %s", data.strTargetUserId.c_str());
        return IM_RECV_MSG_TYPE_LIVE_NICKNAME;
    }
    return IM_RECV_MSG_TYPE_TEXT_OTHER;
}

int YqImMessage::ClassifySyncOperationMsg(const Json &element, YqIMCustomMsgData_t &data, bool *pbUpdateOnlineList) {
    // ClassifyElement only calls this for an element that has an ext, so null can arrive only from
    // a direct call.
    if (element.is_null()) {
        return IM_RECV_MSG_TYPE_UNKNOWN;
    }
    const std::string desc = element[kCustomDescKey].string_value();
    // A missing or unparsable data string gives null, so every field read below becomes "" or 0.
    const Json payload = ParseOrNull(element[kCustomDataKey].string_value());
    if (desc == "updateOnlineList" || desc == "updateOnlineListCycle") {
        // Only the plain descriptor sets the flag; the Cycle variant is classified the same way
        // but leaves the flag untouched. A null pointer is allowed.
        if (desc == "updateOnlineList" && pbUpdateOnlineList) {
            *pbUpdateOnlineList = true;
        }
        // A connect success comes inside an online-list update and is reported instead of it,
        // together with the sender's keys.
        if (ReadString(payload, "ext_desc") == "connect_success") {
            ReadSenderKeys(payload, data);
            YQ_LOG_INFO("[TIM] [ConnectMic] recv connect_success, from_user_id = %s", data.strFromUserId.c_str());
            return IM_RECV_MSG_TYPE_CONNECT_SUCCESS;
        }
        YQ_LOG_INFO("[TIM] [ConnectMic] recv updateOnlineList or updateOnlineListCycle");
        return IM_RECV_MSG_TYPE_UPDATE_ONLINE_LIST;
    }
    if (desc == "updateCustomTemplate") {
        YQ_LOG_INFO("[TIM] recv updateCustomTemplate");
        return IM_RECV_MSG_TYPE_UPDATE_CUSTOM_TEMPLATE;
    }
    if (desc == "kickSubStream") {
        // number_value() gives 0.0 when the key is missing or not a number.
        data.dTimeStamp = payload["timeStamp"].number_value();
        YQ_LOG_INFO("[TIM] recv kickSubStream");
        return IM_RECV_MSG_TYPE_KICK_SUB_STREAM;
    }
    if (desc == "stopTryAlive") {
        YQ_LOG_INFO("[TIM] recv stopTryAlive");
        return IM_RECV_MSG_TYPE_STOP_TRY_ALIVE;
    }
    if (desc == "background_change") {
        data.strFromUserId = ReadString(payload, "from_user_id");
        data.nSourceType = ReadInt(payload, "source_type");
        data.strFromUserName = ReadString(payload, "from_user_name");
        data.nOperationType = ReadInt(payload, "operation_type");
        YQ_LOG_INFO("[TIM] recv background_change, from_user_id = %s", data.strFromUserId.c_str());
        return IM_RECV_MSG_TYPE_BACKGROUND_CHANGE;
    }
    if (desc == "switchToCamera") {
        data.strFromUserId = ReadString(payload, "switchUser");
        data.strFromUserName = ReadString(payload, "teacherName");
        YQ_LOG_INFO("[TIM] recv switchToCamera");
        return IM_RECV_MSG_TYPE_SWITCH_TO_CAMERA;
    }
    if (desc == "startLive") {
        data.strFromUserId = ReadString(payload, "from_user_id");
        YQ_LOG_INFO("[TIM] [push_state] recv startLive");
        return IM_RECV_MSG_TYPE_START_LIVE;
    }
    if (desc == "pauseLive") {
        data.strFromUserId = ReadString(payload, "from_user_id");
        YQ_LOG_INFO("[TIM] recv pauseLive");
        return IM_RECV_MSG_TYPE_PAUSE_LIVE;
    }
    // Descriptors not handled above go on through the teacher checks and then the sender checks;
    // whatever is left is UNKNOWN.
    return ClassifyTeacherMsg(desc, payload, data);
}

int YqImMessage::ClassifyTeacherMsg(const std::string &desc, const Json &payload, YqIMCustomMsgData_t &data) {
    // This runs before any match. Every descriptor that reaches here, including ones later found
    // UNKNOWN, gets the from and target fields overwritten with teacher keys (or ""), and the
    // target keeps that value unless a later branch replaces it.
    ReadTeacherKeys(payload, data);
    if (desc == "tickTeacher") {
        YQ_LOG_INFO("[TIM] recv tickTeacher");
        return IM_RECV_MSG_TYPE_TICK_TEACHER;
    }
    static const struct {
        const char *desc;
        IM_RECV_MSG_TYPE type;
    } kConnectMic[] = {
        {"requestJoinLive", IM_RECV_MSG_TYPE_REQUEST_JOIN_LIVE},
        {"applyCanceled", IM_RECV_MSG_TYPE_APPLY_CANCELED},
        {"agreeJoinLive", IM_RECV_MSG_TYPE_AGREE_JOIN_LIVE},
        {"refuseJoinLive", IM_RECV_MSG_TYPE_REFUSE_JOIN_LIVE},
        {"teacherQuitLive", IM_RECV_MSG_TYPE_TEACHER_QUIT_LIVE},
        {"inviteJoinLive", IM_RECV_MSG_TYPE_INVITE_JOIN_LIVE},
        {"cancelInvite", IM_RECV_MSG_TYPE_CANCEL_INVITE},
        {"inviteQuitLive", IM_RECV_MSG_TYPE_INVITE_QUIT_LIVE},
        {"agreeOthersJoinLive", IM_RECV_MSG_TYPE_AGREE_OTHERS_JOIN_LIVE},
        {"refuseOthersJoinLive", IM_RECV_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE},
    };
    // The first equal descriptor wins, and the log names it.
    for (const auto &entry : kConnectMic) {
        if (desc == entry.desc) {
            YQ_LOG_INFO("[TIM] [ConnectMic] recv %s", desc.c_str());
            return entry.type;
        }
    }
    if (desc == "remove_user") {
        data.strFromUserId = ReadString(payload, "from_user_id");
        data.strRequestUnionId = ReadString(payload, "request_union_id");
        // The target set by ReadTeacherKeys is cleared for this kind, leaving the request union id
        // as the extra field.
        data.strTargetUserId.clear();
        YQ_LOG_INFO("[TIM] recv remove_user, 同账号踢出房间, from_user_id = %s", data.strFromUserId.c_str());
        return IM_RECV_MSG_TYPE_REMOVE_USER;
    }
    if (desc == "AutoConnectMicStateChange") {
        data.bAutoConnectMicState = ReadBool(payload, "state");
        YQ_LOG_INFO("[TIM] [ConnectMic] recv AutoConnectMicStateChange, state = %d", data.bAutoConnectMicState);
        return IM_RECV_MSG_TYPE_AUTO_CONNECT_MIC_STATE_CHANGE;
    }
    if (desc == "switchOthersMic") {
        data.strTargetUserId = ReadString(payload, "targetTeacherId");
        // Only a JSON true gives 1. Anything else, including a missing key, gives 0 rather than
        // the struct's -1.
        data.nMicOn = ReadBool(payload, "micOn") ? 1 : 0;
        YQ_LOG_INFO("[TIM] [ConnectMic] [Device] recv switchOthersMic, target_user_id = %s, mic_on = %d",
                    data.strTargetUserId.c_str(), data.nMicOn);
        return IM_RECV_MSG_TYPE_SWITCH_OTHERS_MIC;
    }
    if (desc == "switchOthersCamera") {
        data.strTargetUserId = ReadString(payload, "targetTeacherId");
        data.nCameraOn = ReadBool(payload, "cameraOn") ? 1 : 0;
        YQ_LOG_INFO("[TIM] [ConnectMic] [Device] recv switchOthersCamera, target_user_id = %s, camera_on = %d",
                    data.strTargetUserId.c_str(), data.nCameraOn);
        return IM_RECV_MSG_TYPE_SWITCH_OTHERS_CAMERA;
    }
    return ClassifySenderMsg(desc, payload, data);
}

int YqImMessage::ClassifySenderMsg(const std::string &desc, const Json &payload, YqIMCustomMsgData_t &data) {
    // Sender payloads may arrive as an array holding one record. The record's sender keys replace
    // the teacher keys set earlier, while the target field keeps the teacher one.
    const Json &record = FirstRecord(payload);
    ReadSenderKeys(record, data);
    static const struct {
        const char *desc;
        IM_RECV_MSG_TYPE type;
    } kConnect[] = {
        {"connect_switch", IM_RECV_MSG_TYPE_CONNECT_SWITCH}, {"invite_connect", IM_RECV_MSG_TYPE_INVITE_CONNECT},
        {"apply_connect", IM_RECV_MSG_TYPE_APPLY_CONNECT},   {"cancel_apply", IM_RECV_MSG_TYPE_CANCEL_APPLY},
        {"agree_apply", IM_RECV_MSG_TYPE_AGREE_APPLY},       {"timeout_connect", IM_RECV_MSG_TYPE_TIMEOUT_CONNECT},
        {"agree_invite", IM_RECV_MSG_TYPE_AGREE_INVITE},     {"invited_timeout", IM_RECV_MSG_TYPE_INVITED_TIMEOUT},
    };
    for (const auto &entry : kConnect) {
        if (desc == entry.desc) {
            YQ_LOG_INFO("[TIM] [ConnectMic] recv %s", desc.c_str());
            return entry.type;
        }
    }
    if (desc == "updateCoursewareList" || desc == "updateWhiteboard") {
        YQ_LOG_INFO("[TIM] recv %s", desc.c_str());
        return desc == "updateCoursewareList" ? IM_RECV_MSG_TYPE_UPDATE_COURSEWARE_LIST
                                              : IM_RECV_MSG_TYPE_UPDATE_WHITEBOARD;
    }
    if (desc == "super send alarm im") {
        // The warning texts come from the same record, so for an array payload they are read from
        // its first item.
        data.strWarningZh = ReadString(record, "content_zh");
        data.strWarningEn = ReadString(record, "content_en");
        YQ_LOG_INFO("[TIM] recv teacher warning Msg, Zh: %s, En: %s", data.strWarningZh.c_str(),
                    data.strWarningEn.c_str());
        return IM_RECV_MSG_TYPE_TEACHER_WARNING;
    }
    return IM_RECV_MSG_TYPE_UNKNOWN;
}

void YqImMessage::DecodeUrl(const std::string &text, std::string &out) {
    const size_t length = text.size();
    // Most texts have nothing escaped: they are appended whole.
    size_t i = text.find('%');
    // When the text has no '%', i is npos and the whole text is appended at once. out is appended
    // to, never cleared.
    out.append(text, 0, i == std::string::npos ? length : i);
    if (i == std::string::npos) {
        return;
    }
    while (i < length) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '%') {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // A '%' near the end reads its missing digits as 0, never past the text.
        const unsigned char hi = i + 1 < length ? FromHex(static_cast<unsigned char>(text[i + 1])) : 0;
        const unsigned char lo = i + 2 < length ? FromHex(static_cast<unsigned char>(text[i + 2])) : 0;
        // For example, "%2" at the end of a text gives hi 2 and lo 0 (read as missing), which
        // makes the byte 0x20. The mask keeps the result to one byte when a letter past F gives a
        // value above 15.
        out.push_back(static_cast<char>(((hi << 4) & 0xFF) | lo));
        // i always moves by three, so it can go past length, which ends the loop.
        i += 3;
    }
}

// Letters map by their place in the alphabet: A or a is 10, F or f is 15, and later letters go on
// up to 35. Any other byte gives 0.
unsigned char YqImMessage::FromHex(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 55;
    }
    if (c >= 'a' && c <= 'z') {
        return c - 87;
    }
    if (c >= '0' && c <= '9') {
        return c - 48;
    }
    return 0;
}

std::string YqImMessage::FormatToJson(const std::string &text) {
    // The text is copied, so the caller's string stays as it was.
    std::string result = text;
    CleanUpJson(result);
    return result;
}

bool YqImMessage::NeedsCleanUp(const std::string &text) {
    // Each step's text holds a backslash, a line feed, or a bracket next to
    // a quote; without any of them no step finds anything. Brackets are
    // rarer than quotes in JSON, so the bytes are looked at by those, and
    // most bytes are none of them, which one look-up tells.
    static constexpr std::array<bool, 256> kMarkers = [] {
        std::array<bool, 256> markers{};
        for (const unsigned char c : {'\\', '\n', '{', '[', '}', ']'}) {
            markers[c] = true;
        }
        return markers;
    }();
    const char *const data = text.data();
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (!kMarkers[static_cast<unsigned char>(c)]) {
            continue;
        }
        if (c == '\\' || c == '\n') {
            return true;
        }
        // An opening bracket after a quote, a closing one before a quote
        // (the string's terminating null stands after the last byte).
        const bool opening = c == '{' || c == '[';
        if (opening ? (i > 0 && data[i - 1] == '"') : data[i + 1] == '"') {
            return true;
        }
    }
    return false;
}

const std::string &YqImMessage::Unwrapped(const std::string &text, std::string &buffer) {
    // Most texts are plain JSON already: they are parsed where they are.
    if (text.find('%') == std::string::npos && !NeedsCleanUp(text)) {
        return text;
    }
    // Decoding comes first, so escaped backslashes, line feeds and brackets get cleaned up too.
    DecodeUrl(text, buffer);
    CleanUpJson(buffer);
    return buffer;
}

void YqImMessage::CleanUpJson(std::string &text) {
    // Text that none of the seven passes would change skips them all.
    if (!NeedsCleanUp(text)) {
        return;
    }
    // The replacements run in this order, each over the result of the one
    // before; one that finds nothing leaves the text as it is.
    static const std::pair<const char *, const char *> kSteps[] = {
        {"\\n", ""}, {"\n", ""}, {"\\", ""}, {"\"{", "{"}, {"}\"", "}"}, {"\"[", "["}, {"]\"", "]"}};
    for (const auto &step : kSteps) {
        ReplaceAll(text, step.first, std::char_traits<char>::length(step.first), step.second,
                   std::char_traits<char>::length(step.second));
    }
}

void YqImMessage::ReplaceAll(std::string &text, const char *from, size_t fromSize, const char *to, size_t toSize) {
    // An empty pattern would match at the same position forever, because each search restarts at
    // pos plus zero.
    if (fromSize == 0) {
        return;
    }
    size_t pos = text.find(from, 0, fromSize);
    if (pos == std::string::npos) {
        return;
    }
    // Built once from the pieces between the occurrences: replacing in place
    // would move the rest of the text for every one. The search goes on in
    // the original text after each occurrence, which is where the in-place
    // search would go on, right after the inserted text.
    std::string result;
    result.reserve(text.size());
    size_t copiedUpTo = 0;
    while (pos != std::string::npos) {
        result.append(text, copiedUpTo, pos - copiedUpTo).append(to, toSize);
        copiedUpTo = pos + fromSize;
        // Occurrences never overlap: in aaa, replacing aa with b gives ba.
        pos = text.find(from, copiedUpTo, fromSize);
    }
    result.append(text, copiedUpTo, std::string::npos);
    // The swap hands the new text to the caller's string without a further copy.
    text.swap(result);
}

std::string YqImMessage::StringReplace(const std::string &text, const std::string &from, const std::string &to) {
    std::string result = text;
    ReplaceAll(result, from.data(), from.size(), to.data(), to.size());
    return result;
}

Json YqImMessage::ParseOrNull(const std::string &text) {
    std::string err;
    Json value = Json::parse(text, err);
    // Any parse error yields null, which every Read helper treats as all keys missing.
    return err.empty() ? value : Json();
}
