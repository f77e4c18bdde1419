#pragma once

#include "YqLoginLogic.h"

#include <QObject>

#include <functional>
#include <string>

namespace yqbackend {
class LoginService;
}

// What the login page does once the teacher has typed: a phone login with a
// password, or with an SMS code that the teacher asks for (through the page's
// login logic) and reads on the phone, then the confirmation of the token,
// polled a bounded number of times, which saves the login record. The phone
// login goes through the asynchronous client: it is the one that hands the
// token back. Runs on the Qt main thread; results of the asynchronous
// requests arrive queued while it pumps the event loop.
class HostLogin : public QObject {
public:
    enum class Method { Password, SmsCode };

    HostLogin(const yqbackend::LoginService &service, YqLoginLogic &logic);

    // True when the token was confirmed and the login record written.
    bool Run(Method method);

    // Bounds of the confirmation poll and of every wait for an answer.
    static constexpr int kMaxConfirmRounds = 5;
    static constexpr int kConfirmIntervalMs = 500;
    static constexpr int kAnswerWaitMs = 20000;

private:
    bool RequestSmsCode(std::string &strCode);
    bool PhoneLogin(const std::string &strType, const std::string &strSecret, std::string &strToken);
    bool Confirm(const std::string &strToken);
    // Runs the main thread's events until done() or the time is up.
    static bool WaitFor(const std::function<bool()> &done, int timeoutMs);

    const yqbackend::LoginService &m_service;
    YqLoginLogic &m_logic;
};
