/*
 * Runs the host login against the test backend's account. Run takes either the SMS-code route or
 * the password route into PhoneLogin, then Confirm polls TrainingLogin. The login counts as done
 * only when the login record file exists afterwards. PhoneLogin and Confirm each connect a
 * cross-thread slot to a YqNetworkManager signal, send the request, wait or loop, and then
 * disconnect the slot.
 */
#include "HostLogin.h"

#include "HostRoomEntry.h"
#include "HostStep.h"
#include "YqCommonCache.h"
#include "YqHandOff.h"
#include "YqLoginRoutes.h"
#include "YqNetworkManager.h"

#include <filesystem>

namespace {

// The phone as a login page shows it back: first three and last four digits.
std::string MaskedPhone(const std::string &phone) {
    // A number longer than seven digits keeps its first three and last four digits, so
    // "12345678901" shows as "123****8901"; a shorter number is starred entirely.
    return phone.size() > 7 ? phone.substr(0, 3) + std::string(phone.size() - 7, '*') + phone.substr(phone.size() - 4)
                            : std::string(phone.size(), '*');
}

} // namespace

HostLogin::HostLogin(const yqbackend::LoginService &service, YqLoginLogic &logic)
    : m_service(service), m_logic(logic) {}

bool HostLogin::WaitFor(const std::function<bool()> &done, int timeoutMs) {
    return HostRoomEntry::WaitFor(done, timeoutMs);
}

bool HostLogin::Run(Method method) {
    const yqbackend::TestAccount &account = m_service.Account();
    HostStep::Print("Login", "test account " + MaskedPhone(account.strPhone) +
                                 (method == Method::SmsCode ? " by SMS code" : " by password"));
    std::string token;
    if (method == Method::SmsCode) {
        std::string code;
        // The login type is "1" with an SMS code and "2" with the password.
        if (!RequestSmsCode(code) || !PhoneLogin("1", code, token)) {
            return false;
        }
    } else if (!PhoneLogin("2", account.strPassword, token)) {
        return false;
    }
    if (!Confirm(token)) {
        return false;
    }
    // Success depends only on the file's presence, and UpdateIsLogin receives that same result.
    const bool saved = std::filesystem::exists(YqCommonCache::LoginFilePath());
    HostStep::Print("SaveLogin", saved ? "login.dat written" : "login.dat missing");
    m_logic.UpdateIsLogin(saved);
    return saved;
}

bool HostLogin::RequestSmsCode(std::string &strCode) {
    const yqbackend::TestAccount &account = m_service.Account();
    std::string message;
    const bool sent = m_logic.GetPhoneVerificationCode(account.strPhone, message, account.strNationCode);
    HostStep::Print("GetPhoneVerificationCode", sent ? "sent" : "failed " + message);
    if (!sent) {
        return false;
    }
    // The teacher reads the code on the phone and types it in.
    strCode = m_service.LastSmsCode(account.strPhone);
    // An empty code fails this step, so PhoneLogin is not tried.
    return !strCode.empty();
}

bool HostLogin::PhoneLogin(const std::string &strType, const std::string &strSecret, std::string &strToken) {
    int ret = -1;
    int serverCode = 0;
    bool answered = false;
    // The slot captures these locals by reference, so it is disconnected below before they go out
    // of scope.
    const auto connection =
        connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigPhoneNumberLogin, this,
                yqhandoff::CrossThreadSlot([&](int code, int errCode, const std::string &token, const std::string &) {
                    ret = code;
                    serverCode = errCode;
                    strToken = token;
                    answered = true;
                }));
    YqNetworkManager::GetInstance()->PhoneNumberLogin(m_service.Account().strPhone, strType, strSecret);
    const bool arrived = WaitFor([&] { return answered; }, kAnswerWaitMs);
    disconnect(connection);
    HostStep::Print("PhoneNumberLogin",
                    !arrived
                        ? std::string("no answer")
                        : std::to_string(ret) +
                              (serverCode != 0 ? " (server code " + std::to_string(serverCode) + ")" : std::string()));
    // Success needs both a zero code and a non-empty token; with no answer, ret stays at -1.
    return ret == 0 && !strToken.empty();
}

bool HostLogin::Confirm(const std::string &strToken) {
    int ret = -1;
    const auto connection = connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigTrainingLogin, this,
                                    yqhandoff::CrossThreadSlot([&](int code) { ret = code; }));
    int rounds = 0;
    // 30 means "not confirmed yet": ask again a bounded number of times; any other code ends the poll.
    do {
        // The first request goes out without a pause. Later rounds pump events for the whole
        // interval, because the condition is never true.
        if (rounds > 0) {
            WaitFor([] { return false; }, kConfirmIntervalMs);
        }
        // Resetting ret makes a round with no signal read as -1, which ends the loop.
        ret = -1;
        YqNetworkManager::GetInstance()->TrainingLogin(strToken); // emits before it returns
        ++rounds;
    } while (ret == 30 && rounds < kMaxConfirmRounds);
    disconnect(connection);
    HostStep::Print("TrainingLogin", std::to_string(ret) + " after " + std::to_string(rounds) + " round(s)");
    return ret == 0;
}
