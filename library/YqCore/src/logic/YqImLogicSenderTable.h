#pragma once

#include "YqCoreExport.h"
#include "YqImMsgDef.h"

#include <functional>
#include <string>
#include <vector>

// Who may send a received room command. The platform's accounts may send
// every command; the others are met by the room's people as named.
enum class YqImSender {
    AnyMember,   // any member of the room's groups
    RoomTeacher, // a teacher or assistant of the room, the main teacher included
    MainTeacher, // the room's main teacher
    OwnAccount,  // this teacher's own account, signed in elsewhere
    Platform     // only the platform's accounts ([Basic] "ImPlatformSenders")
};

// One row of the table: a class of received message and who may send it.
struct YQCORE_API YqImSenderRule {
    IM_RECV_MSG_TYPE eType;
    const char *szName; // the command as the log names it
    YqImSender eSender;
    // The acting user the message names (teacherId, from_user_id) must be its
    // stamped sender; the platform acts for others.
    bool bKeysNameSender;
};

// What the table asks about the room, each question only when a row needs it.
struct YQCORE_API YqImSenderRoster {
    std::function<bool(const std::string &)> fnIsPlatform;
    std::function<bool(const std::string &)> fnIsRoomTeacher;
    std::function<std::string()> fnMainTeacherId;
    std::function<std::string()> fnOwnUserId;
};

// The one table of who may send each command the classification knows.
class YQCORE_API YqImLogicSenderTable {
public:
    static const std::vector<YqImSenderRule> &Rules();
    // Null for a class the classification does not produce.
    static const YqImSenderRule *Find(int type);
    // The command's name for the log ("unknown" for a class without a row).
    static const char *NameOf(int type);
    // Whether the stamped sender may send a message of this class with these
    // fields. A class without a row and an empty sender are refused unless
    // any member may send it.
    static bool IsAllowed(int type, const std::string &sender, const YqIMCustomMsgData_t &data,
                          const YqImSenderRoster &roster);
    // The accounts of a comma list, blanks around each removed, empty items dropped.
    static std::vector<std::string> ParseAccounts(const std::string &text);
};
