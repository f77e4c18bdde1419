/*
 * Tests the network manager's Qt surface and its response-envelope check. The tests cover its own
 * methods being exactly the listed signals in order, with registered argument types, metatypes and
 * the instance existing at load, a start time of zero before Init in a fresh process, and the
 * result codes ValidBody gives for each kind of answer. The fixture runs Init, connects three
 * signals to lambdas with a main-thread receiver as context, and uses a loopback backend from
 * NetworkTestEnv. RequestHeat reproduces a response handler, checking the envelope on the callback
 * thread and emitting there, so the tests can see results queued to the main thread.
 */
#include "YqNetworkManager.h"

#include "Cache.h"
#include "NetworkTestEnv.h"
#include "YqNetwork.h"

#include <QMetaMethod>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

using yqbackend::BackendResponse;
using yqbackend::BackendServer;

// Reaches the private envelope check, as the response handlers do.
class YqNetworkManagerTester {
public:
    // code is both input and output: it enters as the transport code and leaves as the result
    // code, while data is overwritten on success and on failure.
    static bool ValidBody(int &code, const std::string &resp, json11::Json &data) {
        return YqNetworkManager::ValidBody(code, resp, data);
    }
};

namespace {

TEST(YqNetworkManager, SignalsAreDeclaredInOrderWithTheirArgumentTypes) {
    const std::vector<std::string> expected = {
        "sigGetUserBeautyConfig(int,std::string)",
        "sigAliveLinkReport(int)",
        "sigErrorReport(int)",
        "sigGetRoomShareURL(int,std::string,std::string,std::string,std::string,bool)",
        "sigGetRoomShareURL(int,std::string,std::string,std::string,std::string)",
        "sigInviteConnect(int,std::string)",
        "sigGetLiveRoomPushState(int,int,int)",
        "sigSwitchDeviceV3(int,std::string,YqSwitchDeviceType,YqSwitchDeviceParam,bool,std::string)",
        "sigGetAdditionalLiveRoomInfoV3(int,std::string)",
        "sigGetConnectMicUserList(int,std::string,bool)",
        "sigEnterRoom(int)",
        "sigPhoneNumberLogin(int,int,std::string,std::string)",
        "sigGetPhoneVerificationCode(int,std::string)",
        "sigGetWxWorkLoginQRCodeUrl(int,std::string,std::string)",
        "sigGetWeChatLoginQRCodeUrl(int,std::string,std::string,std::string)",
        "sigJoinLiveV2(int,int)",
        "sigUpdateQuality(int)",
        "sigUpdateTemplateV2(int)",
        "sigStartLive(int,int)",
        "sigGetCanRushStartLive(int,bool)",
        "sigGetCurrentCustomTemplateV2(int,std::string,bool,bool)",
        "sigGetCurrentCustomTemplateV2(int,std::string,bool)",
        "sigUpdateSort(int,std::string,std::string)",
        "sigUpdateCustomTemplateV2(int,std::string,std::string,std::string,int,int,int)",
        "sigQuitLiveV2(int,std::string,YqCommonDef::USER_ROLE_TPYE,std::string)",
        "sigAgreeStudentConnectMic(int,std::string)",
        "sigGetWelcomeParam(int,bool,int,std::string,std::string)",
        "sigGetUserSettingConfig(int,std::string)",
        "sigSetUserSettingConfig(int)",
        "sigSetCurrentTeacher(int,bool)",
        "sigSendFeedback(int)",
        "sigBackgroundInfo(int,std::string)",
        "sigGetToolsInfo(int,std::string)",
        "sigStopLive(int)",
        "sigGetH5KoToken(int,std::string)",
        "sigGetInviteTeacherUrl(int,std::string,std::string)",
        "sigTrainingLogin(int)",
        "sigSetAutoConnectMicState(int,std::string)",
        "sigGetAutoConnectMicState(int,std::string)",
        "sigGetRetweetList(int,bool)",
        "sigGetFeedbackQuestionNew(int,std::string)",
        "sigLogout(int)",
        "sigGetAliveCommunityInfo(int,std::string)",
        "sigAliveJumpCommunity(int,std::string)",
        "sigGetLiveRoomHotValue(int,int)",
        "sigGetLiveRoomLikeValue(int,int,bool)",
        "sigSetUserBeautyConfig(int,YqSetBeautyConfigType)",
        "sigGetAboutConfig(int,std::string)",
        "sigGetMivoraErrConfig(int,std::string,std::string,std::string,std::string)",
        "sigCheckUrl(int,std::string)",
        "sigCheckUpdateInfo(int,std::string,bool)",
        "sigLeaveLiveRoom(int)",
        "sigManualStop(int)",
        "sigGetPosition(int,std::string)",
        "sigGetCosToken(int,std::string,std::string,std::string)",
        "sigGetOnlineUserListSync(int,int)",
    };
    const QMetaObject &meta = YqNetworkManager::staticMetaObject;
    std::vector<std::string> signatures;
    // methodOffset skips the methods QObject declares, so only the manager's own are checked, all
    // expected to be signals. Both overloads of sigGetRoomShareURL and
    // sigGetCurrentCustomTemplateV2 count.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        EXPECT_EQ(method.methodType(), QMetaMethod::Signal) << method.methodSignature().toStdString();
        signatures.push_back(method.methodSignature().toStdString());
    }
    EXPECT_EQ(signatures, expected);
    // Every argument type can travel in a queued connection.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        for (int p = 0; p < method.parameterCount(); ++p) {
            // UnknownType means the type is not registered, and a queued connection could then not
            // copy that argument.
            EXPECT_NE(method.parameterType(p), QMetaType::UnknownType)
                << method.methodSignature().toStdString() << " argument " << p;
        }
    }
}

TEST(YqNetworkManager, MetaTypesAreRegisteredAtLoad) {
    // The instance pointer is set before any GetInstance call, and GetInstance returns that same
    // object.
    ASSERT_NE(YqNetworkManager::sm_pInstance, nullptr);
    EXPECT_EQ(YqNetworkManager::sm_pInstance, YqNetworkManager::GetInstance());
    for (const char *name : {"YqSetBeautyConfigType", "YqSwitchDeviceType", "YqCommonDef::USER_ROLE_TPYE",
                             "YqCommonDef", "YqSwitchDeviceParam", "std::string"}) {
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    }
    const int id = QMetaType::type("YqSwitchDeviceParam");
    // create with no copy source default-constructs the record: empty ids and -1 for camera and
    // mic. destroy with the same id frees it.
    void *made = QMetaType::create(id);
    const auto *param = static_cast<YqSwitchDeviceParam *>(made);
    EXPECT_TRUE(param->strUserId.empty());
    EXPECT_TRUE(param->strTargetUserId.empty());
    EXPECT_EQ(param->nCameraOn, -1);
    EXPECT_EQ(param->nMicOn, -1);
    QMetaType::destroy(id, made);
}

// Init is never undone in a process, so the time before it is looked at in a
// fresh one: a death test run in a new program, which prints what it got.
TEST(YqNetworkManager, StartTimeIsZeroBeforeInit) {
    // The threadsafe style re-executes the test program for the child, so its singletons are fresh
    // and Init has not run. _Exit ends the child without running static destructors, and the
    // printed value shows what was read if the match fails.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "start time %lld.\n",
                         static_cast<long long>(YqNetworkManager::GetInstance()->GetStartTime()));
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "start time 0\\.");
}

TEST(YqNetworkManager, ValidBodyChecksTheEnvelope) {
    struct Case {
        int codeIn;
        const char *answer;
        bool ok;
        int codeOut;
        json11::Json data;
    };
    // Worked codes from the table: a nonzero transport code is kept (1, 10); an empty or non-JSON
    // body gives 20; a missing or non-numeric code, missing or null data, or a non-object top
    // level gives 31. A numeric code whose integer value is nonzero gives 30 with data set to that
    // code. Thus 1.5 fails while 0.5 passes and accepts the non-object data 3.
    const std::vector<Case> cases = {
        {0, R"({"code": 0, "data": {}})", true, 0, json11::Json::object()},
        {0, R"({"code": 0, "data": {"a": [1]}, "msg": "ok"})", true, 0,
         json11::Json::object{{"a", json11::Json::array{1}}}},
        {0, R"({"code": 0, "data": null})", false, 31, json11::Json()},
        {0, R"({"code": 0})", false, 31, json11::Json()},
        {0, R"({"code": "0", "data": {}})", false, 31, json11::Json()},
        {0, R"({"data": {}})", false, 31, json11::Json()},
        {0, R"({"code": 1.5, "data": {}})", false, 30, json11::Json(1.5)},
        {0, R"({"code": 40001, "data": {}, "msg": "expired"})", false, 30, json11::Json(40001)},
        {0, R"({"code": -1, "data": {}})", false, 30, json11::Json(-1)},
        {0, R"({"code": 1e10, "data": {}})", false, 30, json11::Json(1e10)},
        {0, R"({"code": 0.5, "data": 3})", true, 0, json11::Json(3)},
        {0, R"([1, 2])", false, 31, json11::Json()},
        {0, "<html>error</html>", false, 20, json11::Json()},
        {0, "", false, 20, json11::Json()},
        {1, R"({"code": 0, "data": {}})", false, 1, json11::Json()},
        {10, "<html>502</html>", false, 10, json11::Json()},
    };
    for (const Case &c : cases) {
        int code = c.codeIn;
        // Starting from "stale" proves every case overwrites data, including the failures that
        // leave it null.
        json11::Json data = json11::Json("stale");
        EXPECT_EQ(YqNetworkManagerTester::ValidBody(code, c.answer, data), c.ok) << c.answer;
        EXPECT_EQ(code, c.codeOut) << c.answer;
        EXPECT_EQ(data, c.data) << c.answer;
    }
}

// A receiver on the main thread, as the room logic is.
class Receiver : public QObject {
public:
    // The defaults differ from what the signals carry (ret -100, SWITCH_DEVICE_SYNC, teacher), so
    // an update is visible.
    std::atomic<int> calls{0};
    int ret = -100;
    int heat = -1;
    YqSwitchDeviceParam param;
    YqSwitchDeviceType type = SWITCH_DEVICE_SYNC;
    YqCommonDef::USER_ROLE_TPYE role = YqCommonDef::USER_ROLE_TEACHER;
    std::string event;
    bool onMainThread = false;

    // Records whether the slot ran on the application's main thread, then bumps the counter that
    // PumpUntil watches.
    void Note() {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++calls;
    }
};

class YqNetworkManagerSignals : public ::testing::Test {
protected:
    // The receiver is the context object and lives on the main thread, so emissions from other
    // threads are queued there. The connections end when the fixture's receiver is destroyed.
    void SetUp() override {
        YqNetworkManager::GetInstance()->Init();
        QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigGetLiveRoomHotValue, &m_receiver,
                         [this](int ret, const int &heat) {
                             m_receiver.ret = ret;
                             m_receiver.heat = heat;
                             m_receiver.Note();
                         });
        QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigSwitchDeviceV3, &m_receiver,
                         [this](int ret, const std::string &, YqSwitchDeviceType type, YqSwitchDeviceParam param, bool,
                                const std::string &event) {
                             m_receiver.ret = ret;
                             m_receiver.type = type;
                             m_receiver.param = param;
                             m_receiver.event = event;
                             m_receiver.Note();
                         });
        QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigQuitLiveV2, &m_receiver,
                         [this](int ret, const std::string &, YqCommonDef::USER_ROLE_TPYE role, const std::string &) {
                             m_receiver.ret = ret;
                             m_receiver.role = role;
                             m_receiver.Note();
                         });
    }

    // What a response handler does: check the envelope on the pool thread and emit.
    void RequestHeat(const std::string &path) {
        YqHttpRequestParams params;
        params.strPath = path;
        YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [](int code, const std::string &body) {
            json11::Json data;
            int heat = -1;
            if (YqNetworkManagerTester::ValidBody(code, body, data)) {
                if (data["heat"].is_number()) {
                    heat = data["heat"].int_value();
                } else {
                    code = API_RET_BAD_FIELD;
                }
            }
            emit YqNetworkManager::GetInstance()->sigGetLiveRoomHotValue(code, heat);
        });
    }

    BackendServer m_server;
    yqtest::NetworkTestEnv m_env{m_server};
    Receiver m_receiver;
};

TEST_F(YqNetworkManagerSignals, ResultsArriveQueuedOnTheMainThreadWithTheirCodes) {
    // Init in SetUp has set the start time.
    EXPECT_GT(YqNetworkManager::GetInstance()->GetStartTime(), 0);
    m_server.Answer("/_qt_client/heat/ok", BackendResponse::Envelope(R"({"heat": 42})"));
    m_server.Answer("/_qt_client/heat/text", BackendResponse::Json(R"({"code": 0, "data": {"heat": "42"}})"));
    m_server.Answer("/_qt_client/heat/server", BackendResponse::Json(R"({"code": 5, "data": {}})"));
    m_server.Answer("/_qt_client/heat/html", BackendResponse::Text("<html>ok</html>"));
    m_server.Answer("/_qt_client/heat/gateway", BackendResponse::Text("<html>bad</html>", 502));
    struct Case {
        const char *path;
        int ret;
        int heat;
    };
    // Worked cases: a numeric heat gives 0 and 42; a heat sent as text gives 31; a server code of
    // 5 gives 30; HTML with status 200 gives 20; a 502 and an unanswered path both keep the
    // transport code 10.
    for (const Case &c : {Case{"heat/ok", 0, 42}, Case{"heat/text", 31, -1}, Case{"heat/server", 30, -1},
                          Case{"heat/html", 20, -1}, Case{"heat/gateway", 10, -1}, Case{"heat/missing", 10, -1}}) {
        const int before = m_receiver.calls;
        RequestHeat(c.path);
        ASSERT_TRUE(yqtest::PumpUntil([&] { return m_receiver.calls > before; })) << c.path;
        EXPECT_EQ(m_receiver.ret, c.ret) << c.path;
        EXPECT_EQ(m_receiver.heat, c.heat) << c.path;
        EXPECT_TRUE(m_receiver.onMainThread) << c.path;
        // A further 20 ms pump would catch a second emission for the same request.
        yqtest::PumpFor(20);
        EXPECT_EQ(m_receiver.calls, before + 1) << c.path; // exactly once
    }

    // After switching to a refused gateway and running Init again, the request fails with
    // transport code 1. This makes the seventh call: six cases plus this one.
    m_env.Set("GatewayHost", "refused.yq.localhost:1");
    YqNetworkManager::GetInstance()->Init();
    RequestHeat("heat/ok");
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_receiver.calls == 7; }));
    EXPECT_EQ(m_receiver.ret, 1);
}

TEST_F(YqNetworkManagerSignals, RecordAndEnumerationArgumentsTravelQueued) {
    YqSwitchDeviceParam param;
    param.strUserId = "u1";
    param.strTargetUserId = "u2";
    param.nMicOn = 1;
    // Emitting from a plain thread queues copies of the record and enum arguments through their
    // metatypes. The received param keeps the default -1 for the camera that was never set.
    std::thread pool([&param] {
        emit YqNetworkManager::GetInstance()->sigSwitchDeviceV3(0, "ok", SWITCH_DEVICE_LOCAL_MIC, param, false,
                                                                "event-1");
        emit YqNetworkManager::GetInstance()->sigQuitLiveV2(0, "u2", YqCommonDef::USER_ROLE_STUDENT, "event-2");
    });
    pool.join();
    EXPECT_EQ(m_receiver.calls, 0); // nothing runs before the main thread's loop
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_receiver.calls == 2; }));
    EXPECT_TRUE(m_receiver.onMainThread);
    EXPECT_EQ(m_receiver.type, SWITCH_DEVICE_LOCAL_MIC);
    EXPECT_EQ(m_receiver.param.strTargetUserId, "u2");
    EXPECT_EQ(m_receiver.param.nMicOn, 1);
    EXPECT_EQ(m_receiver.param.nCameraOn, -1);
    EXPECT_EQ(m_receiver.event, "event-1");
    EXPECT_EQ(m_receiver.role, YqCommonDef::USER_ROLE_STUDENT);
}

} // namespace
