// The two interfaces are called by slot position: each operation must sit in
// its place in the virtual table (Itanium C++ ABI: a pointer to a virtual
// member holds 1 + the slot's byte offset).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "IYqRtc.h"

namespace {

// Reads the first word of a member-function pointer. For a virtual member the Itanium ABI stores 1
// plus the vtable byte offset there, so the low bit marks a virtual member and (word - 1) /
// pointer size gives the slot. On 64-bit, slot 3 stores 1 + 24 = 25, and (25 - 1) / 8 = 3.
template <class F> long Slot(F member) {
    // An Itanium member pointer is two words: this word plus a this-adjustment. Any other size
    // means a different ABI, and compilation stops.
    static_assert(sizeof(member) == 2 * sizeof(uintptr_t), "Itanium member pointer");
    uintptr_t word = 0;
    std::memcpy(&word, &member, sizeof word);
    // An even word is treated as a plain function address, and -1 fails every slot check.
    if ((word & 1u) == 0) {
        return -1; // not virtual
    }
    return static_cast<long>((word - 1) / sizeof(void *));
}

// Streams the member's name into the failure message, so a mismatch names the operation.
#define SLOT(Class, name, position) EXPECT_EQ(Slot(&Class::name), position) << #name

// Reserved entries are checked as well, since their positions fix the slots of the operations
// after them.
TEST(RtcInterfaceTest, IYqRtcOperationsSitInTheirSlots) {
    SLOT(IYqRtc, IsInRoom, 0);
    SLOT(IYqRtc, SetLogDirPath, 1);
    SLOT(IYqRtc, SetCallback, 2);
    SLOT(IYqRtc, RemoveCallback, 3);
    SLOT(IYqRtc, EnterRoom, 4);
    SLOT(IYqRtc, ExitRoom, 5);
    SLOT(IYqRtc, StartStreamOutput, 6);
    SLOT(IYqRtc, Reserved7, 7);
    SLOT(IYqRtc, Reserved11, 11);
    SLOT(IYqRtc, Reserved12, 12);
    SLOT(IYqRtc, Reserved16, 16);
    SLOT(IYqRtc, Reserved20, 20);
    SLOT(IYqRtc, Reserved22, 22);
    SLOT(IYqRtc, Reserved24, 24);
    SLOT(IYqRtc, StartCustomSubVideoCapture, 25);
    SLOT(IYqRtc, StopCustomSubVideoCapture, 26);
    SLOT(IYqRtc, StartLocalPreview, 27);
    SLOT(IYqRtc, StopLocalPreview, 28);
    SLOT(IYqRtc, IsLocalPreviewStarted, 29);
    SLOT(IYqRtc, StartScreenCapture, 30);
    SLOT(IYqRtc, StopScreenCapture, 31);
    SLOT(IYqRtc, PauseScreenCapture, 32);
    SLOT(IYqRtc, ResumeScreenCapture, 33);
    SLOT(IYqRtc, StartRemoteView, 34);
    SLOT(IYqRtc, StopRemoteView, 35);
    SLOT(IYqRtc, SetRemoteVideoRenderCallback, 36);
    SLOT(IYqRtc, Reserved37, 37);
    SLOT(IYqRtc, GetDeviceList, 38);
    SLOT(IYqRtc, SetCurrentDevice, 39);
    SLOT(IYqRtc, SetCurrentDeviceByIndex, 40);
    SLOT(IYqRtc, SetCurrentDeviceVolume, 41);
    SLOT(IYqRtc, GetCurrentDeviceVolume, 42);
    SLOT(IYqRtc, GetRemoteUsers, 43);
    SLOT(IYqRtc, StartSpeakerTest, 44);
    SLOT(IYqRtc, StopSpeakerTest, 45);
    SLOT(IYqRtc, StartMicTest, 46);
    SLOT(IYqRtc, StopMicTest, 47);
    SLOT(IYqRtc, StartCameraTest, 48);
    SLOT(IYqRtc, StopCameraTest, 49);
    SLOT(IYqRtc, SetLocalMirror, 50);
    SLOT(IYqRtc, IsLocalMirror, 51);
    SLOT(IYqRtc, GetSDKVersion, 52);
    SLOT(IYqRtc, SetVideoQuality, 53);
    SLOT(IYqRtc, Reserved54, 54);
    SLOT(IYqRtc, Reserved56, 56);
    SLOT(IYqRtc, MuteLocalAudio, 57);
    SLOT(IYqRtc, GetCurrentDevice, 58);
    SLOT(IYqRtc, StartSystemAudioLoopback, 59);
    SLOT(IYqRtc, StopSystemAudioLoopback, 60);
    SLOT(IYqRtc, MuteRemoteAudio, 61);
    SLOT(IYqRtc, EnableFollowingDefaultAudioDevice, 62);
    SLOT(IYqRtc, StartLocalAudio, 63);
    SLOT(IYqRtc, CallExperimentalAPI, 64);
    SLOT(IYqRtc, GetScreenCaptureSources, 65);
    SLOT(IYqRtc, SetVideoEncoderParam, 66);
    SLOT(IYqRtc, Reserved67, 67);
    SLOT(IYqRtc, SelectScreenCaptureTarget, 68);
    SLOT(IYqRtc, EnableLocalVideoProcess, 69);
    SLOT(IYqRtc, StartSpeedTestLegacy, 70);
    SLOT(IYqRtc, StartSpeedTest, 71);
    SLOT(IYqRtc, StopSpeedTest, 72);
    SLOT(IYqRtc, SetCameraCaptureParam, 73);
}

// The same check for the callback interface, where onFirstVideoFrame keeps its lower-case name at
// slot 21.
TEST(RtcInterfaceTest, IYqRtcCallBackOperationsSitInTheirSlots) {
    SLOT(IYqRtcCallBack, CallBackEnterRoom, 0);
    SLOT(IYqRtcCallBack, CallBackExitRoom, 1);
    SLOT(IYqRtcCallBack, CallBackMicVolumeChanged, 2);
    SLOT(IYqRtcCallBack, CallBackSpeakerVolumeChanged, 3);
    SLOT(IYqRtcCallBack, CallBackDeviceChange, 4);
    SLOT(IYqRtcCallBack, CallBackUserVoiceVolume, 5);
    SLOT(IYqRtcCallBack, CallBackRemoteUserEnterRoom, 6);
    SLOT(IYqRtcCallBack, CallBackError, 7);
    SLOT(IYqRtcCallBack, CallBackWarning, 8);
    SLOT(IYqRtcCallBack, CallBackUserVideoAvailable, 9);
    SLOT(IYqRtcCallBack, CallBackUserSubStreamAvailable, 10);
    SLOT(IYqRtcCallBack, CallBackRemoteUserLeaveRoom, 11);
    SLOT(IYqRtcCallBack, CallBackUserAudioAvailable, 12);
    SLOT(IYqRtcCallBack, CallBackTestMicVolume, 13);
    SLOT(IYqRtcCallBack, CallBackTestSpeakerVolume, 14);
    SLOT(IYqRtcCallBack, CallBackNetworkQuality, 15);
    SLOT(IYqRtcCallBack, CallBackStatistics, 16);
    SLOT(IYqRtcCallBack, CallBackSpeedTest, 17);
    SLOT(IYqRtcCallBack, CallBackConnectionRecovery, 18);
    SLOT(IYqRtcCallBack, CallBackConnectionLost, 19);
    SLOT(IYqRtcCallBack, CallBackRenderVideoFrame, 20);
    SLOT(IYqRtcCallBack, onFirstVideoFrame, 21);
    SLOT(IYqRtcCallBack, CallBackProcessVideoFrame, 22);
    SLOT(IYqRtcCallBack, CallBackScreenCaptureStopped, 23);
    SLOT(IYqRtcCallBack, CallBackScreenCapturePaused, 24);
    SLOT(IYqRtcCallBack, CallBackScreenCaptureResumed, 25);
    SLOT(IYqRtcCallBack, CallBackScreenCaptureStarted, 26);
}

TEST(RtcInterfaceTest, ReservedFlagIsSetOnceAndClearedOnce) {
    IYqRtc *rtc = GetRtcInstance();
    ASSERT_NE(rtc, nullptr);
    // A second call returns the same instance.
    EXPECT_EQ(GetRtcInstance(), rtc);
    // Reserved11 returns false and then true, so it sets the flag and reports whether the flag was
    // already set. Reserved12 then returns true once and false afterwards, so it reports whether
    // it cleared a set flag.
    EXPECT_FALSE(rtc->Reserved11());
    EXPECT_TRUE(rtc->Reserved11());
    EXPECT_TRUE(rtc->Reserved12());
    EXPECT_FALSE(rtc->Reserved12());
    EXPECT_STREQ(rtc->GetSDKVersion(), "10.0.0.1");
    // Releases the instance, so later tests get a fresh one.
    ReleaseRtcInstance();
}

} // namespace
