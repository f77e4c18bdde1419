// The preview logic's views and notifications without an engine: attaching
// and detaching, the connections InitLogic makes, which view each
// notification reaches under which sharing state, the meta methods, and
// views detached while another thread notifies.
#include "Cache.h"
#include "HandOffThread.h"
#include "HostPreviewView.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "YqLiveRoomCache.h"
#include "YqNetworkManager.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"

#include <QMetaMethod>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bound in milliseconds on every wait in these tests, so a hang fails the test instead of blocking
// it; ReachingView triples it so its hand-off always outlasts the test's own waits.
constexpr int kWaitMs = 20000;

// Every test shares this one instance, so the fixture's tear-down must detach its views and reset
// the sharing state, or the next test would inherit them.
YqPreviewLogic *Preview() {
    return YqPreviewLogic::GetInstance();
}

// The number of receivers of a signal of the backend client. QObject keeps
// the count protected: a member pointer named through this subclass reaches
// it on any QObject, without pretending the client is one of these.
class ReceiverCount : public QObject {
public:
    // The signal must be in the normalized SIGNAL() form the watched list uses. The member pointer
    // is formed inside the subclass, where the protected member is reachable, and then applied to
    // the client.
    static int Of(const char *signal) {
        const auto receivers = &ReceiverCount::receivers;
        const QObject *client = YqNetworkManager::GetInstance();
        return (client->*receivers)(signal);
    }
};

class PreviewViews : public testing::Test {
protected:
    // InitLogic runs after the two cache values are set. Each view is attached under the key equal
    // to its index, so m_views[k] stands for _PREVIEW_OBJECT k; the tests read keys 0, 1, 2, 3, 4,
    // 7 and 9 by index.
    void SetUp() override {
        yqtest::EnsureApp();
        Cache::GetInstance()->Set("YqRoomConfigCache.nIsRoundTableOn", 1);
        Cache::GetInstance()->Set("YqRoomConfigCache.nAliveMode", 0);
        Preview()->InitLogic();
        for (int key = 0; key < 10; ++key) {
            Preview()->Attach(&m_views[key], static_cast<YqCommonDef::_PREVIEW_OBJECT>(key));
        }
    }
    // Resetting to a default-constructed cache (sharedType 15, as PreviewRecords checks) leaves
    // nothing shared for the next test.
    void TearDown() override {
        for (HostPreviewView &view : m_views) {
            Preview()->Detach(&view);
        }
        Preview()->SetRoomSharedState(YqCommonDef::_ROOM_SHARED_CACHE());
    }

    // The sharer id is empty only when nothing is shared. Tests use state 1 as the local teacher's
    // share and state 2 as another teacher's share.
    static void Share(int state, int type) {
        YqCommonDef::_ROOM_SHARED_CACHE shared;
        shared.sharedState = state;
        shared.sharedType = type;
        shared.strSharedUserId = state == 0 ? "" : "teacher-2";
        Preview()->SetRoomSharedState(shared);
    }

    // "key:call" of every view call since the last clear, ascending keys.
    std::vector<std::string> Received() {
        // Each view is cleared after it is read, so a call made before a notification drains
        // earlier calls and the next call returns only new ones. For example, views 1 and 4 each
        // getting one call give {"1:...", "4:..."}.
        std::vector<std::string> out;
        for (int key = 0; key < 10; ++key) {
            for (const std::string &call : m_views[key].Calls()) {
                out.push_back(std::to_string(key) + ":" + call);
            }
            m_views[key].Clear();
        }
        return out;
    }

    HostPreviewView m_views[10];
};

} // namespace

// Attach records the key on the view, and a second view under key PREVIEW_MAIN takes the place of
// m_views[0], so only the second view hears the pop.
TEST_F(PreviewViews, ASecondViewUnderAKeyReplacesTheFirstAndDetachGoesByKey) {
    HostPreviewView second;
    Preview()->Attach(&second, YqCommonDef::PREVIEW_MAIN);
    EXPECT_EQ(YqCommonDef::PREVIEW_MAIN, second.m_eViewObject);
    Preview()->NotifyShowSwitchCourseFirstPagePop();
    EXPECT_EQ(0u, m_views[0].CountOf("ShowSwitchCourseFirstPagePop"));
    EXPECT_EQ(1u, second.CountOf("ShowSwitchCourseFirstPagePop"));

    // Detaching the first view removes the entry under its key: the second's.
    Preview()->Detach(&m_views[0]);
    // Detach looks up the detached view's key, not the view itself, so removing m_views[0] drops
    // the second view's entry: its count stays 1.
    Preview()->NotifyShowSwitchCourseFirstPagePop();
    EXPECT_EQ(1u, second.CountOf("ShowSwitchCourseFirstPagePop"));

    // A view never attached (key 10), a null view and key 10 change nothing.
    HostPreviewView never;
    // The view was never attached, so there is no entry to remove, and the fixture's views keep
    // theirs.
    Preview()->Detach(&never);
    Preview()->Detach(nullptr);
    Preview()->Attach(nullptr, YqCommonDef::PREVIEW_MAIN);
    // The key is still stored on the view, but under PREVIEW_NONE it gets no call, as the final
    // check shows.
    Preview()->Attach(&never, YqCommonDef::PREVIEW_NONE);
    EXPECT_EQ(YqCommonDef::PREVIEW_NONE, never.m_eViewObject);
    Preview()->NotifyUpdatePenToolView("pen", YqCommonDef::PenOption());
    // The pen-tool view at key 7 still hears its notice, so none of the calls above removed or
    // replaced a fixture view.
    EXPECT_EQ(1u, m_views[7].CountOf("UpdatePenToolView(pen"));
    Preview()->NotifyShowSwitchCourseFirstPagePop();
    EXPECT_TRUE(never.Calls().empty());
}

// SetUp's InitLogic has already connected each of these five signals at least once. Repeating
// InitLogic and ConnectSignals must leave every receiver count unchanged, so the connections are
// not made twice.
TEST_F(PreviewViews, ASecondInitLogicKeepsFiveConnectionsAndForgetsEveryView) {
    const char *watched[] = {
        SIGNAL(sigGetCurrentCustomTemplateV2(int, std::string, bool, bool)),
        SIGNAL(sigSwitchDeviceV3(int, std::string, YqSwitchDeviceType, YqSwitchDeviceParam, bool, std::string)),
        SIGNAL(sigUpdateCustomTemplateV2(int, std::string, std::string, std::string, int, int, int)),
        SIGNAL(sigUpdateSort(int, std::string, std::string)), SIGNAL(sigBackgroundInfo(int, std::string))};
    std::vector<int> before;
    for (const char *signal : watched) {
        before.push_back(ReceiverCount::Of(signal));
        EXPECT_GE(before.back(), 1) << signal;
    }
    Preview()->InitLogic();
    Preview()->ConnectSignals();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i], ReceiverCount::Of(watched[i])) << watched[i];
    }
    // After the second InitLogic, the views attached in SetUp get nothing. TearDown's detaches
    // then hit views that are no longer attached, which the first test shows change nothing.
    Received();
    Preview()->NotifyShowSwitchCourseFirstPagePop();
    Preview()->UpdateCourseRenderRect(QSize(1, 1));
    EXPECT_TRUE(Received().empty()) << "views attached before InitLogic hear nothing";
}

// Which view hears each notification, under which sharing state.
TEST_F(PreviewViews, NotificationsReachTheirKeysUnderTheirConditions) {
    struct Case {
        const char *name;
        int sharedState;
        int sharedType;
        std::function<void()> call;
        std::vector<std::string> expected;
    };
    // Each case sets sharing state and type, then compares the whole list of calls, so an extra
    // receiver fails the case as surely as a missing one. The render rect reaches view 1 under
    // courseware (type 1) and nothing under video (type 5). A page reaches view 3 for a board
    // (type 4), and view 1 for courseware shared with state 2. A turn reaches view 3 or view 2 and
    // nothing when unshared.
    const std::vector<Case> cases = {
        {"render rect, courseware shared",
         1,
         1,
         [] { Preview()->NotifyUpdateCourseBoardRenderRect(); },
         {"1:UpdateCourseBoardRenderRect()"}},
        {"render rect, video shared", 1, 5, [] { Preview()->NotifyUpdateCourseBoardRenderRect(); }, {}},
        {"page, board",
         1,
         4,
         [] { Preview()->NotifyUpdateCourseBoardCurrentPage(3, true); },
         {"3:UpdateCourseBoardCurrentPage(3, true)"}},
        {"board page while courseware is shared still reaches 3",
         1,
         1,
         [] { Preview()->NotifyUpdateCourseBoardCurrentPage(3, true); },
         {"3:UpdateCourseBoardCurrentPage(3, true)"}},
        {"page, courseware",
         2,
         1,
         [] { Preview()->NotifyUpdateCourseBoardCurrentPage(5, false); },
         {"1:UpdateCourseBoardCurrentPage(5, false)"}},
        {"page, nothing shared", 0, 15, [] { Preview()->NotifyUpdateCourseBoardCurrentPage(5, false); }, {}},
        {"turn, board",
         1,
         4,
         [] { Preview()->NotifyTurnCourseBoardPage(true); },
         {"3:KeyBoardChangeCourseBoardPage(true, true)"}},
        {"turn, courseware",
         2,
         1,
         [] { Preview()->NotifyTurnCourseBoardPage(false); },
         {"2:KeyBoardChangeCourseBoardPage(false, false)"}},
        {"turn, nothing shared", 0, 1, [] { Preview()->NotifyTurnCourseBoardPage(true); }, {}},
        {"turn, video shared", 1, 5, [] { Preview()->NotifyTurnCourseBoardPage(true); }, {}},
        {"display enable",
         0,
         15,
         [] { Preview()->NotifyUpdateDisplayOperateEnable(YqCommonDef::DISPLAY_ENABLE_CAMERA_PIP, true); },
         {"0:UpdateDisplayOperateEnable(1, true)"}},
        {"empty board list",
         0,
         15,
         [] { Preview()->NotifyUpdateIntractBoardList({}, false); },
         {"3:UpdateIntractBoardList([], false)"}},
        {"board list",
         0,
         15,
         [] {
             // The recorded form lists the ids in brackets separated by spaces, so {"b1", "b2"}
             // reads "[b1 b2]" and an empty list "[]".
             Preview()->NotifyUpdateIntractBoardList({"b1", "b2"}, true);
         },
         {"3:UpdateIntractBoardList([b1 b2], true)"}},
        {"pen",
         0,
         15,
         [] {
             // Only the first two of the option's four fields appear in the recorded call, so 3
             // and 4 show and 5 and true do not.
             Preview()->NotifyUpdatePenToolView("eraser", YqCommonDef::PenOption{3, 4, 5, true});
         },
         {"7:UpdatePenToolView(eraser, 3, 4)"}},
        {"first page pop",
         0,
         15,
         [] { Preview()->NotifyShowSwitchCourseFirstPagePop(); },
         {"0:ShowSwitchCourseFirstPagePop()"}},
        {"using user",
         0,
         15,
         [] { Preview()->NotifyUpdateUsingBoardAndCourseUser("u9", "Name 9"); },
         {"1:UpdateUsingBoardAndCourseUser(u9, Name 9)", "4:UpdateUsingBoardAndCourseUser(u9, Name 9)"}},
        {"desktop audio",
         0,
         15,
         [] { Preview()->NotifyEnableDesktopAudioShared(false); },
         {"9:EnableDesktopAudioShared(false)"}},
        {"course render rect",
         0,
         15,
         [] { Preview()->UpdateCourseRenderRect(QSize(640, 360)); },
         {"0:UpdateCourseRenderRect(640x360)"}},
        {"course size", 0, 15, [] { Preview()->GetCourseSize(); }, {"1:GetCourseSize()"}},
    };
    // Share runs before the drain, so any view call made by SetRoomSharedState itself is discarded
    // and not charged to the case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Share(c.sharedState, c.sharedType);
        Received();
        c.call();
        EXPECT_EQ(c.expected, Received());
    }
    // The last desktop-audio case passed false, and the getter returns false afterwards.
    EXPECT_FALSE(Preview()->GetDesktopAudioShared()) << "the desktop audio notice stores the choice";
}

// The course size is asked of the view at key 1. With no view under that key, the result is an
// empty QSize(0, 0).
TEST_F(PreviewViews, CourseSizeAndFirstPageFollowTheViewAndTheSharingState) {
    m_views[1].SetCourseSize(QSize(1280, 720));
    EXPECT_EQ(QSize(1280, 720), Preview()->GetCourseSize());
    Preview()->Detach(&m_views[1]);
    EXPECT_EQ(QSize(0, 0), Preview()->GetCourseSize());

    LogCapture log;
    Share(1, 1);
    // Confirming succeeds only with state 1 and type 1, and it logs the message checked below.
    // State 2 with the same type fails, and so does a board share (type 4).
    EXPECT_TRUE(Preview()->ConfirmSwitchCourseFirstPage());
    EXPECT_TRUE(log.Contains("确认切换到课件首页进行演示..."));
    Share(2, 1);
    EXPECT_FALSE(Preview()->ConfirmSwitchCourseFirstPage()) << "another teacher's courseware";
    Share(1, 4);
    EXPECT_FALSE(Preview()->ConfirmSwitchCourseFirstPage());

    YqCommonDef::tagSharedFileInfo info;
    info.file_id = "f-1";
    info.vecViewList = {"a"};
    // The info goes in through the setter and comes back through the getter's out parameter with
    // both its id and its view list.
    Preview()->SetBoardCourseInfo(info);
    YqCommonDef::tagSharedFileInfo out;
    Preview()->GetBoardCourseInfo(out);
    EXPECT_EQ("f-1", out.file_id);
    EXPECT_EQ(std::vector<std::string>{"a"}, out.vecViewList);
}

TEST(PreviewRecords, DefaultsAndMaterialClassesFollowTheTables) {
    const YqCommonDef::tagCaptureInfo capture;
    EXPECT_EQ(15, capture.fileType);
    EXPECT_EQ(-1, capture.nScreenId);
    EXPECT_EQ(-1, capture.nWindowId);
    EXPECT_EQ(0u, capture.uHandle);
    const YqCommonDef::tagSharedFileInfo file;
    EXPECT_EQ(15, file.nMaterialType);
    EXPECT_EQ(1, file.active_page);
    EXPECT_EQ(-1, file.nViewValue1);
    const YqCommonDef::_ROOM_SHARED_CACHE shared;
    EXPECT_EQ(15, shared.sharedType);

    // material kind -> item class, scene value of a local share
    const int table[][3] = {{0, 0, 9}, {1, 1, 2},  {4, 1, 1},  {5, 2, 7}, {6, 3, 9},
                            {7, 2, 8}, {13, 2, 0}, {15, 3, 9}, {2, 3, 9}, {42, 3, 9}};
    for (const auto &row : table) {
        EXPECT_EQ(row[1], YqCommonDef::GetMixStreamItemType(row[0])) << row[0];
        EXPECT_EQ(row[2], YqCommonDef::GetMixStreamSceneValue(row[0])) << row[0];
    }
}

// In these rows, live type 2 is main whatever the role and mic. With live type 1, role 2 is main,
// and role 1 only with mic 3. Live type 0 is not main even with role 2 and mic 3.
TEST(PreviewPermission, MainRoleFollowsLiveTypeRoleAndStage) {
    struct Case {
        int liveType, role, mic;
        bool main;
    };
    const Case cases[] = {{2, 1, 1, true},  {2, 0, 0, true},  {1, 2, 1, true}, {1, 1, 3, true},
                          {1, 1, 2, false}, {1, 0, 3, false}, {0, 2, 3, false}};
    for (const Case &c : cases) {
        // A fresh capture per case means each log check sees only that case's line, e.g. "Yes,
        // liveType = 1, eRole = 2, eMic = 1".
        LogCapture log;
        YqPermission permission;
        permission.liveType = c.liveType;
        permission.eRole = c.role;
        permission.eMic = c.mic;
        EXPECT_EQ(c.main, IsMainPermissionRole(permission)) << c.liveType << c.role << c.mic;
        EXPECT_TRUE(log.Contains(std::string(c.main ? "Yes" : "No") + ", liveType = " + std::to_string(c.liveType) +
                                 ", eRole = " + std::to_string(c.role) + ", eMic = " + std::to_string(c.mic)));
    }
}

TEST(PreviewMeta, MetaMethodsInTheirOrderWithTheirParameterNames) {
    const QMetaObject &meta = YqPreviewLogic::staticMetaObject;
    const std::vector<std::string> expected = {
        "onUpdateCustomTemplate(int nRet, std::string strUpdateCustomTemplateV2Data, std::string strUserId, "
        "std::string "
        "sharedUserId, int nPIPState, int nOperateScene, int nCurrentScene)",
        "onUpdateSort(int nRet, std::string strSrcUserId, std::string strDestUserId)",
        "onBackgroundInfoResponse(int nRet, std::string strResponseData)",
        "AddRemoteBoardCourseSource(MixStreamSceneType mixStreamScene, std::string strUserId)",
        "AddRoomSharedBoardSource(YqCommonDef::SharedFileInfo boardInfo, bool bRemoteBoard)",
        "AddRoomSharedBoardSource(YqCommonDef::SharedFileInfo boardInfo)",
        "NotifyUpdateCourseBoardRenderRect()",
        "NotifyUpdateCourseBoardCurrentPage(int nPage, bool bBoard)",
        "NotifyUpdateIntractBoardList(std::vector<std::string> boardList, bool bAddOrRemove)",
        "NotifyUpdateUsingBoardAndCourseUser(std::string strActiveUserId, std::string strActiveUserName)",
        "NotifyUpdatePenToolView(std::string strType, YqCommonDef::PenOption option)",
        "onSwitchDeviceV3(int ret, std::string msg, YqSwitchDeviceType type, YqSwitchDeviceParam param, bool bCamera, "
        "std::string event)",
        "onGetCurrentCustomTemplateV2(int , std::string , bool bOperateScene, bool bIsCheck)",
    };
    std::vector<std::string> got;
    // Starting at methodOffset keeps QObject's own methods out, so the list holds only
    // YqPreviewLogic's slots, signals and invokables, in declaration order. A parameter without a
    // name still gets the space after its type, hence "int ," in the last entry.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        std::string text = method.name().toStdString() + "(";
        const QList<QByteArray> types = method.parameterTypes();
        const QList<QByteArray> names = method.parameterNames();
        for (int p = 0; p < types.size(); ++p) {
            text += (p ? ", " : "") + types[p].toStdString() + " " + names[p].toStdString();
        }
        got.push_back(text + ")");
    }
    EXPECT_EQ(expected, got);
    // Queued calls need these argument types known to QMetaType by name. An unregistered name
    // yields UnknownType.
    for (const char *type : {"YqCommonDef::SharedFileInfo", "YqCommonDef::PenOption", "MixStreamSceneType"}) {
        EXPECT_NE(QMetaType::UnknownType, QMetaType::type(type)) << type;
    }
}

TEST_F(PreviewViews, QueuedMetaCallsFromAnotherThreadArriveOnTheLogicsThread) {
    // The option is static so the capture-less thread lambda can pass it.
    static const YqCommonDef::PenOption kMarkerPen{9, 2};
    std::thread caller([] {
        // Queued invocation posts each call to the logic's thread instead of running it on the
        // calling thread. Both calls are posted in order to the same object, so once the
        // board-list call has been seen, the pen call has already been delivered; that is why the
        // pen check needs no wait.
        QMetaObject::invokeMethod(Preview(), "NotifyUpdatePenToolView", Qt::QueuedConnection,
                                  Q_ARG(std::string, "marker"),
                                  Q_ARG(YqCommonDef::PenOption, kMarkerPen));
        QMetaObject::invokeMethod(Preview(), "NotifyUpdateIntractBoardList", Qt::QueuedConnection,
                                  Q_ARG(std::vector<std::string>, std::vector<std::string>{"x"}), Q_ARG(bool, true));
    });
    caller.join();
    EXPECT_TRUE(
        yqtest::PumpUntil([this] { return m_views[3].CountOf("UpdateIntractBoardList([x], true)") == 1; }, kWaitMs));
    EXPECT_EQ(1u, m_views[7].CountOf("UpdatePenToolView(marker, 9, 2)"));
}

namespace {

// A view whose display call blocks until released, recording the order of events.
class BlockingView : public HostPreviewView {
public:
    // Everything here runs under the view's mutex. The view announces entry, waits up to kWaitMs
    // for the release, and records "call ended" only after it.
    void UpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE, bool) override {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return released; });
        order.push_back("call ended");
    }
    // Guards entered, released and order, which the notifier, the detacher and the test thread all
    // touch.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::vector<std::string> order;
};

} // namespace

TEST_F(PreviewViews, ConcurrentDetachReturnsOnlyAfterARunningCallEnded) {
    BlockingView view;
    Preview()->Attach(&view, YqCommonDef::PREVIEW_MAIN);
    std::thread notifier(
        [] { Preview()->NotifyUpdateDisplayOperateEnable(YqCommonDef::DISPLAY_ENABLE_BOARD_COURSE, true); });
    {
        std::unique_lock<std::mutex> lock(view.mutex);
        // The notifier thread is now inside the view call, so a detach started from here overlaps
        // a running call.
        ASSERT_TRUE(view.changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return view.entered; }));
    }
    std::atomic<bool> detaching{false};
    // "detached" is recorded only after Detach has returned, so the order vector shows whether
    // Detach waited for the call.
    std::thread detacher([&] {
        detaching = true;
        Preview()->Detach(&view);
        std::lock_guard<std::mutex> lock(view.mutex);
        view.order.push_back("detached");
    });
    // Spinning until the detacher thread has started keeps the release from coming before the
    // detach attempt is under way.
    while (!detaching) {
        std::this_thread::yield();
    }
    {
        std::lock_guard<std::mutex> lock(view.mutex);
        // Setting the flag under the mutex lets the blocked wait's predicate see it when it is
        // woken.
        view.released = true;
    }
    view.changed.notify_all();
    notifier.join();
    detacher.join();
    // "call ended" before "detached" means Detach returned only after the running call had
    // finished.
    EXPECT_EQ((std::vector<std::string>{"call ended", "detached"}), view.order);
}

TEST_F(PreviewViews, ConcurrentAttachDetachWhileAnotherThreadNotifies) {
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        while (!stop) {
            Preview()->NotifyUpdateDisplayOperateEnable(YqCommonDef::DISPLAY_ENABLE_CAMERA_PIP, false);
            Preview()->NotifyUpdateUsingBoardAndCourseUser("u", "n");
            Preview()->GetCourseSize();
        }
    });
    // Each round re-keys one view from PREVIEW_MAIN to PREVIEW_COURSE_PANNEL, then detaches it,
    // while the notifier keeps calling into the views. The transient view is destroyed at the end
    // of each round, so no call may reach it after its last Detach.
    for (int round = 0; round < 300; ++round) {
        HostPreviewView transient;
        Preview()->Attach(&transient, YqCommonDef::PREVIEW_MAIN);
        Preview()->Attach(&transient, YqCommonDef::PREVIEW_COURSE_PANNEL);
        Preview()->Detach(&transient); // under its last key
        Preview()->Attach(&transient, YqCommonDef::PREVIEW_MAIN);
        Preview()->Detach(&transient);
    }
    stop = true;
    notifier.join();
    // The final Detach in the loop removed the PREVIEW_MAIN entry, which had replaced m_views[0],
    // so this notice reaches no view at key 0.
    Preview()->NotifyUpdateDisplayOperateEnable(YqCommonDef::DISPLAY_ENABLE_CAMERA_PIP, true);
    EXPECT_EQ(0u, m_views[0].CountOf("UpdateDisplayOperateEnable(1, true)")) << "key 0 was detached last";
}

namespace {

// A view whose display call reaches the courseware view through the preview
// logic (a layout pass asking for the course size) on its own thread, or
// first hands that work to its user-interface thread with a blocking call.
class ReachingView : public HostPreviewView {
public:
    // Without a user-interface thread, the view calls GetCourseSize directly from inside its own
    // view call, on the notifying thread.
    explicit ReachingView(yqtest::HandOffThread *ui = nullptr) : m_pUi(ui) {}
    void UpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE type, bool enable) override {
        HostPreviewView::UpdateDisplayOperateEnable(type, enable);
        entered.Set();
        if (m_pUi == nullptr) {
            courseSize = Preview()->GetCourseSize();
            return;
        }
        // The hand-off outlasts every bound of the test, as a blocking call would.
        const auto bound = std::chrono::milliseconds(3 * kWaitMs);
        // The hand-off starts only after the posted user-interface task has begun, so that thread
        // is busy attaching and detaching while this view call is still running.
        if (uiBusy.WaitFor(bound)) {
            // Call blocks this notifying thread until the user-interface thread has run the lambda
            // or the bound has passed.
            m_pUi->Call([this] { courseSize = Preview()->GetCourseSize(); }, bound);
        }
    }
    yqtest::HandOffThread::Flag entered;
    yqtest::HandOffThread::Flag uiBusy;
    QSize courseSize;

private:
    yqtest::HandOffThread *m_pUi;
};

// A deadlock keeps the preview logic's views locked for good: nothing after
// it could run, the fixture's own tear-down included.
void EndOnDeadlock(bool finished, const char *what) {
    // _Exit ends the process without destructors or exit handlers, which would wait on the locked
    // views; flushing first keeps the message.
    if (!finished) {
        std::fprintf(stderr, "deadlock: %s\n", what);
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

} // namespace

// A view call reaching another view through the preview logic, on the same
// thread or through the view's own thread while that thread attaches and
// detaches views: views are called outside the view lock.
TEST_F(PreviewViews, AViewCallMayReachAnotherViewOnItsOwnOrItsUserInterfaceThread) {
    // The reaching view must read back this size through the preview logic, which asks view 1.
    m_views[1].SetCourseSize(QSize(640, 360));
    for (const bool handOff : {false, true}) {
        SCOPED_TRACE(handOff ? "through its user-interface thread" : "on its own thread");
        // On the heap: a deadlock would keep them in use for good.
        auto *ui = handOff ? new yqtest::HandOffThread() : nullptr;
        auto *view = new ReachingView(ui);
        auto *other = new HostPreviewView();
        auto *delivered = new yqtest::HandOffThread::Flag();
        // Under key PREVIEW_MAIN the reaching view replaces m_views[0], so the display notice goes
        // only to it.
        Preview()->Attach(view, YqCommonDef::PREVIEW_MAIN);
        auto *notifier = new std::thread([delivered] {
            Preview()->NotifyUpdateDisplayOperateEnable(YqCommonDef::DISPLAY_ENABLE_BOARD_COURSE, true);
            delivered->Set();
        });
        ASSERT_TRUE(view->entered.WaitFor(std::chrono::milliseconds(kWaitMs)));
        if (ui != nullptr) {
            auto *uiDone = new yqtest::HandOffThread::Flag();
            // The posted task attaches and detaches on the user-interface thread while the
            // notifier is inside the view call. It can finish only if the view call is not made
            // while the view lock is held.
            ui->Post([view, other, uiDone] {
                view->uiBusy.Set();
                Preview()->Attach(other, YqCommonDef::PREVIEW_PEN_TOOL);
                Preview()->Detach(other);
                uiDone->Set();
            });
            EndOnDeadlock(uiDone->WaitFor(std::chrono::milliseconds(kWaitMs)),
                          "attach and detach on the view's thread");
            delete uiDone;
        }
        // delivered is set only after the notification returns, which needs the course-size
        // request on either thread to have finished.
        EndOnDeadlock(delivered->WaitFor(std::chrono::milliseconds(kWaitMs)), "a view call reaching another view");
        notifier->join();
        EXPECT_EQ(view->courseSize, QSize(640, 360));
        // Exactly one course-size call per pass, and view 1 is cleared so the second pass counts
        // afresh.
        EXPECT_EQ(m_views[1].CountOf("GetCourseSize()"), 1u);
        m_views[1].Clear();
        // The view is detached before it is deleted, and the notifier is joined before its thread
        // object is deleted.
        Preview()->Detach(view);
        delete notifier;
        delete delivered;
        delete other;
        delete view;
        delete ui;
    }
}
