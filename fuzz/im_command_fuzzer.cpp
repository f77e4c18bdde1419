// A received room IM value through the classification and the sender table,
// as the message thread takes it: the stamped sender and a few people of a
// fixed room ask for every command the classification finds. Aborts when a
// class has no row, or when the table lets through someone its row excludes.
// The same text also goes through the platform-account list parser.
#include "FuzzQuietLog.h"
#include "YqImLogicSenderTable.h"
#include "YqImMessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char *kPlatform = "administrator";
constexpr const char *kMain = "u_main";
constexpr const char *kOwn = "u_me";
constexpr const char *kTeacher = "u_teacher";

const YqImSenderRoster &Roster() {
    static const YqImSenderRoster roster = [] {
        YqImSenderRoster r;
        r.fnIsPlatform = [](const std::string &id) { return id == kPlatform; };
        r.fnIsRoomTeacher = [](const std::string &id) { return id == kMain || id == kOwn || id == kTeacher; };
        r.fnMainTeacherId = [] { return std::string(kMain); };
        r.fnOwnUserId = [] { return std::string(kOwn); };
        return r;
    }();
    return roster;
}

std::string StampedSender(const json11::Json &message) {
    const json11::Json &first =
        message.is_array() && !message.array_items().empty() ? message.array_items().front() : message;
    return first["message_sender"].string_value();
}

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void CheckSender(int type, const std::string &sender, const YqIMCustomMsgData_t &data) {
    const YqImSenderRule *rule = YqImLogicSenderTable::Find(type);
    Check(rule != nullptr);
    const bool allowed = YqImLogicSenderTable::IsAllowed(type, sender, data, Roster());
    if (rule->eSender == YqImSender::AnyMember) {
        Check(allowed);
        return;
    }
    if (sender == kPlatform) {
        Check(allowed);
        return;
    }
    if (!allowed) {
        return;
    }
    Check(!sender.empty() && rule->eSender != YqImSender::Platform);
    Check(!rule->bKeysNameSender || data.strFromUserId == sender);
    switch (rule->eSender) {
    case YqImSender::RoomTeacher:
        Check(sender == kMain || sender == kOwn || sender == kTeacher);
        break;
    case YqImSender::MainTeacher:
        Check(sender == kMain);
        break;
    case YqImSender::OwnAccount:
        Check(sender == kOwn);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    for (const std::string &account : YqImLogicSenderTable::ParseAccounts(text)) {
        Check(!account.empty() && account.find(',') == std::string::npos);
        Check(account.front() != ' ' && account.back() != ' ');
    }

    std::string err;
    const json11::Json message = json11::Json::parse(text, err);
    if (!err.empty()) {
        return 0;
    }
    YqIMCustomMsgData_t fields;
    bool onlineList = false;
    const int type = YqImMessage::ClassifyImMsg(YqImMessage::ElementsOf(message), fields, &onlineList);
    if (type == IM_RECV_MSG_TYPE_UNKNOWN) {
        return 0;
    }
    for (const std::string &sender :
         {StampedSender(message), std::string(), std::string(kPlatform), std::string(kMain), std::string(kOwn),
          std::string(kTeacher), std::string("u_student"), fields.strFromUserId}) {
        CheckSender(type, sender, fields);
    }
    return 0;
}
