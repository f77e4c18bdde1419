// The stage-list comparisons: (old, new) rows and the change entries they give.
#include "YqOnlineList.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds a stage record with nState set to 1 and every switch defaulting to on. An empty name
// becomes "name-" plus the id, so U("a", 1) is named "name-a"; passing a name is how a row forces
// a rename.
YqConnectMicUser U(const std::string &id, int sort, int onStage = 1, int camera = 1, int mic = 1,
                   const std::string &name = "") {
    YqConnectMicUser user;
    user.strUserId = id;
    user.strUserName = name.empty() ? "name-" + id : name;
    user.nSort = sort;
    user.nOnStage = onStage;
    user.nCameraOn = camera;
    user.nMicOn = mic;
    user.nState = 1;
    return user;
}

// Keys each record by its id, so a repeated id keeps the last record given.
YqConnectMicUserMap Map(std::initializer_list<YqConnectMicUser> users) {
    YqConnectMicUserMap map;
    for (const YqConnectMicUser &user : users) {
        map[user.strUserId] = user;
    }
    return map;
}

// "type:id" of every entry, sorted (the maps' order is not fixed).
std::vector<std::string> Entries(const std::vector<YqConnectMicUser> &changes) {
    std::vector<std::string> out;
    for (const YqConnectMicUser &user : changes) {
        out.push_back(std::to_string(user.nType) + ":" + user.strUserId);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Each row passes old and new on-stage maps, with "me" as the own id, and compares the sorted
// "type:id" strings. By the rows, 3 is an arrival, 4 a departure, 5 a sort change, 6 camera, 7
// microphone and 11 name. A user gets one entry at most: camera wins over name, and a sort change
// drops the switch entries.
TEST(YqOnlineListTest, ChangeEntriesFollowTheRows) {
    struct Row {
        const char *name;
        YqConnectMicUserMap oldOnStage;
        YqConnectMicUserMap newOnStage;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"nothing changed", Map({U("a", 1), U("b", 2)}), Map({U("a", 1), U("b", 2)}), {}},
        {"one comes while another leaves; other switches not looked at",
         Map({U("a", 1), U("b", 2)}),
         Map({U("a", 1, 1, 0, 0, "renamed"), U("c", 3)}),
         {"3:c", "4:b"}},
        {"own arrival gives no entry", Map({U("a", 1)}), Map({U("a", 1), U("me", 2)}), {}},
        {"own departure gives an entry", Map({U("a", 1), U("me", 2)}), Map({U("a", 1)}), {"4:me"}},
        {"camera and name change of one user: camera only",
         Map({U("a", 1)}),
         Map({U("a", 1, 1, 0, 1, "new name")}),
         {"6:a"}},
        {"microphone", Map({U("a", 1)}), Map({U("a", 1, 1, 1, 0)}), {"7:a"}},
        {"name", Map({U("a", 1)}), Map({U("a", 1, 1, 1, 1, "other")}), {"11:a"}},
        {"swapped orders: one sort entry per user, switches dropped",
         Map({U("a", 1), U("b", 2), U("c", 3)}),
         Map({U("a", 2, 1, 0), U("b", 1), U("c", 3, 1, 1, 0)}),
         {"5:a", "5:b", "5:c"}},
    };
    // A fresh vector per row keeps an earlier row's entries out of this comparison.
    for (const Row &row : rows) {
        std::vector<YqConnectMicUser> changes;
        YqOnlineList::GetOnStageUserChangeList(row.oldOnStage, row.newOnStage, "me", changes);
        EXPECT_EQ(Entries(changes), row.expected) << row.name;
    }
}

// b has nOnStage 0, so OnStage keeps two of the three users. SameUsers treats a change to any text
// field, even strAvatar, as a difference, and a missing key as well.
TEST(YqOnlineListTest, OnStageMapsAndEqualityReadTheRecords) {
    const YqConnectMicUserMap users = Map({U("a", 1), U("b", 2, 0), U("c", 3, 1)});
    const YqConnectMicUserMap onStage = YqOnlineList::OnStage(users);
    EXPECT_EQ(onStage.size(), 2u);
    EXPECT_EQ(onStage.count("b"), 0u);
    EXPECT_TRUE(YqOnlineList::SameUsers(users, users));
    YqConnectMicUserMap changed = users;
    changed["c"].strAvatar = "x";
    EXPECT_FALSE(YqOnlineList::SameUsers(users, changed)) << "any text counts";
    changed = users;
    changed.erase("b");
    EXPECT_FALSE(YqOnlineList::SameUsers(users, changed));
}

// Only an own record with nState 0 counts as dropped out. Then online turns false and one entry of
// type 10 for the own id is appended; otherwise changes stays empty.
TEST(YqOnlineListTest, OwnEntryWithStateZeroIsADropOut) {
    std::vector<YqConnectMicUser> changes;
    bool online = false;
    EXPECT_FALSE(YqOnlineList::IsSelfDisconnected(Map({U("a", 1), U("me", 2)}), "me", changes, online));
    EXPECT_TRUE(online);
    EXPECT_TRUE(changes.empty());

    YqConnectMicUser me = U("me", 2);
    me.nState = 0;
    EXPECT_TRUE(YqOnlineList::IsSelfDisconnected(Map({me}), "me", changes, online));
    EXPECT_FALSE(online);
    EXPECT_EQ(Entries(changes), std::vector<std::string>{"10:me"});

    online = true;
    changes.clear();
    // An empty map returns false without touching online, so the value set just before (true)
    // survives.
    EXPECT_FALSE(YqOnlineList::IsSelfDisconnected({}, "me", changes, online));
    EXPECT_TRUE(online) << "an empty list leaves the flag alone";
}

} // namespace
