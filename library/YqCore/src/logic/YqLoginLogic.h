#pragma once

#include "YqCoreExport.h"

#include <string>

// The login page's logic. Every call blocks on one synchronous backend
// request. The state is shared by all instances and carries no lock: the
// login page uses it from one thread at a time.
class YQCORE_API YqLoginLogic {
public:
    YqLoginLogic() = default;
    YqLoginLogic(const YqLoginLogic &) = default;
    YqLoginLogic &operator=(const YqLoginLogic &) = default;
    // Any instance going away resets the shared login state.
    ~YqLoginLogic();

    bool GetPhoneVerificationCode(const std::string &strPhone, std::string &strOut, const std::string &strNationCode);
    // strType "1": strCredential is an SMS code; "2": the account's password.
    bool PhoneNumberLogin(const std::string &strPhone, const std::string &strType, const std::string &strCredential,
                          int &nErrorCode, std::string &strResult);
    // The state of the attempt is kept whether the request succeeded or not.
    bool GetWeChatLoginQRCodeUrl(std::string &strUrl);
    // The token is kept only when the request succeeded.
    bool GetWeWorkLoginQRCodeUrl(std::string &strUrl);
    // Polls the pending QR-code login once and keeps the answer.
    bool Login();
    bool LogOut();
    void UpdateIsLogin(bool bIsLogin);
    static bool VerifyIsLogin();

    static bool m_bIsLogin;
    static std::string m_strToken;
};
