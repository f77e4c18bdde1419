/*
 * Pins the bridge names and interactive board commands that YqWebSDK exchanges with web pages, so
 * a renamed constant shows up as a failing case. GetInteractBoardFuncName maps a board signal
 * index to its command name, and GetInteractSignalType maps a name back. The final loop checks
 * that round trip for every index below BOARD_FUNC_COUNT.
 */
#include "YqWebSDK.h"

#include <gtest/gtest.h>

#include <string>

TEST(YqWebSDK, BridgeNamesKeepTheirWireValues) {
    // Several constants carry wire values unlike their own names: kWebRequest is
    // "SendRequestActively" and kSetBrushWeigh is "SetBrushThin". InteractBoardInitFinshed is
    // spelled that way on the wire as well.
    const std::pair<const char *, const char *> cases[] = {
        {YqWebSDK::kGetSystemInfo, "GetSystemInfo"},
        {YqWebSDK::kWebRequest, "SendRequestActively"},
        {YqWebSDK::kWebResponse, "ReturnRequestResults"},
        {YqWebSDK::kLanguageChangeCallback, "onLanguageChangeCallback"},
        {YqWebSDK::kOnConfigChanged, "onConfigChanged"},
        {YqWebSDK::kStartAppParams, "OnStartAppParams"},
        {YqWebSDK::kZoomRatioChange, "OnZoomRatioChange"},
        {YqWebSDK::kSwitchSharedFileType, "SwitchFileType"},
        {YqWebSDK::kComputerAudioStatusChange, "NotifyComputerAudioStatusChange"},
        {YqWebSDK::kSetBrushWeigh, "SetBrushThin"},
        {YqWebSDK::kCefPluginMessageId, "CefViewClientBrowser.TriggerEvent"},
        {YqWebSDK::kInteractBoardInitFinshed, "InteractBoardInitFinshed"},
        {YqWebSDK::kDestroyBoard, "DestroyBoard"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(c.first, c.second);
    }
}

TEST(YqWebSDK, BoardCommandsBothWays) {
    EXPECT_EQ(YqWebSDK::GetInteractBoardFuncName(YqWebSDK::BOARD_PREV_STEP), "PrevStep");
    EXPECT_EQ(YqWebSDK::GetInteractBoardFuncName(YqWebSDK::BOARD_NEXT_STEP), "NextStep");
    // Index 9 gives "PrevStep", the same name as BOARD_PREV_STEP.
    EXPECT_EQ(YqWebSDK::GetInteractBoardFuncName(static_cast<YqWebSDK::_INTERACT_BOARD_SIGNAL_TYPE>(9)), "PrevStep");
    // Index 28, a negative index and a large one all give an empty name.
    EXPECT_EQ(YqWebSDK::GetInteractBoardFuncName(static_cast<YqWebSDK::_INTERACT_BOARD_SIGNAL_TYPE>(28)), "");
    EXPECT_EQ(YqWebSDK::GetInteractBoardFuncName(static_cast<YqWebSDK::_INTERACT_BOARD_SIGNAL_TYPE>(-1)), "");
    EXPECT_EQ(YqWebSDK::GetInteractBoardFuncName(static_cast<YqWebSDK::_INTERACT_BOARD_SIGNAL_TYPE>(1000)), "");
    // The name lookup is case sensitive: "Clear" and "clear" give different values, and an empty
    // name gives BOARD_NO_MATCH.
    EXPECT_EQ(YqWebSDK::GetInteractSignalType("Clear"), 15);
    EXPECT_EQ(YqWebSDK::GetInteractSignalType("clear"), 30);
    EXPECT_EQ(YqWebSDK::GetInteractSignalType(""), YqWebSDK::BOARD_NO_MATCH);
    EXPECT_EQ(YqWebSDK::kInteractBoardFuncList[0], "SwitchMode");
    // The list runs from "SwitchMode" at index 0 to "DestroyBoard" at index 27.
    EXPECT_EQ(YqWebSDK::kInteractBoardFuncList[27], "DestroyBoard");
    for (int i = 0; i < YqWebSDK::BOARD_FUNC_COUNT; ++i) {
        const auto type = static_cast<YqWebSDK::_INTERACT_BOARD_SIGNAL_TYPE>(i);
        EXPECT_EQ(YqWebSDK::GetInteractSignalType(YqWebSDK::GetInteractBoardFuncName(type)), type) << i;
    }
}
