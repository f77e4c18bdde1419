#pragma once

// The room the IM tests receive in: a round table seen by a teacher who is
// not the main teacher, with another teacher and a student on the stage list,
// and a barrier message that shows when every message before it is handled.
#include "ConnectMicFixture.h"

#include <string>

namespace yqtest {

class ImRoomTest : public ConnectMicTest {
protected:
    static constexpr const char *kMe = "u_me";
    static constexpr const char *kMain = "u_main";
    static constexpr const char *kOther = "u_other"; // a teacher of the room
    static constexpr const char *kStudent = "u_stu";

    void SetUp() override {
        m_desc.strOwnUserId = kMe;
        m_desc.strOwnName = "我";
        m_desc.strMainTeacherId = kMain;
        m_desc.strMainTeacherName = "主讲";
        m_desc.bRoundTable = true;
        ConnectMicTest::SetUp();
        m_room->AddUser(kOther, "other", 1, true);
        m_room->AddUser(kStudent, "student", 2, false);
        ASSERT_TRUE(YqNetworkManager::GetInstance()->GetConnectMicUserListSync());
    }

    // Every message before it has been handled once this one has.
    void Barrier() {
        const size_t before = BarrierCount();
        InjectText(kPlatform, BarrierContent());
        ASSERT_TRUE(yqtest::PumpUntil([&] { return BarrierCount() > before; }, 10000));
    }
    size_t BarrierCount() const {
        size_t n = 0;
        for (const std::string &call : m_view.CallsOf("NotifyImMessage(")) {
            n += IsBarrier(call) ? 1 : 0;
        }
        return n;
    }
    static json11::Json BarrierContent() {
        return json11::Json::object{{"system_action", "aliveHeat"}, {"heat", 4242}};
    }
    // A view line is the barrier when its one message is the barrier's text,
    // judged on the parsed message: the IM server stamps numbers of its own
    // (the server time in seconds, message ids) that may hold the same digits.
    static bool IsBarrier(const std::string &call) {
        static const std::string kPrefix = "NotifyImMessage(";
        if (call.compare(0, kPrefix.size(), kPrefix) != 0 || call.back() != ')') {
            return false;
        }
        std::string err;
        const json11::Json messages =
            json11::Json::parse(call.substr(kPrefix.size(), call.size() - kPrefix.size() - 1), err);
        if (messages.array_items().size() != 1) {
            return false;
        }
        const json11::Json::array &elements = messages[0]["message_elem_array"].array_items();
        if (elements.size() != 1 || elements[0]["elem_type"].int_value() != 0) {
            return false;
        }
        return json11::Json::parse(elements[0]["text_elem_content"].string_value(), err) == BarrierContent();
    }
};

} // namespace yqtest
