#include "YqLoginLogic.h"

#include "YqBackend.h"

YqLoginLogic::~YqLoginLogic() {
    m_bIsLogin = false;
    m_strToken.clear();
}

bool YqLoginLogic::GetPhoneVerificationCode(const std::string &strPhone, std::string &strOut,
                                            const std::string &strNationCode) {
    return YqBackend::GetInstance()->GetPhoneVerificationCode(strPhone, strOut, strNationCode);
}

bool YqLoginLogic::PhoneNumberLogin(const std::string &strPhone, const std::string &strType,
                                    const std::string &strCredential, int &nErrorCode, std::string &strResult) {
    return YqBackend::GetInstance()->PhoneNumberLogin(strPhone, strType, strCredential, nErrorCode, strResult);
}

bool YqLoginLogic::GetWeChatLoginQRCodeUrl(std::string &strUrl) {
    std::string state;
    std::string ignored;
    const bool ok = YqBackend::GetInstance()->GetWeChatLoginQRCodeUrl(strUrl, state, ignored);
    m_strToken = state;
    return ok;
}

bool YqLoginLogic::GetWeWorkLoginQRCodeUrl(std::string &strUrl) {
    std::string token;
    const bool ok = YqBackend::GetInstance()->GetWxWorkLoginQRCodeUrl(strUrl, token);
    if (ok) {
        m_strToken = token;
    }
    return ok;
}

bool YqLoginLogic::Login() {
    m_bIsLogin = YqBackend::GetInstance()->TrainingLogin(m_strToken);
    return m_bIsLogin;
}

bool YqLoginLogic::LogOut() {
    m_bIsLogin = false;
    return false;
}

void YqLoginLogic::UpdateIsLogin(bool bIsLogin) {
    m_bIsLogin = bIsLogin;
}

bool YqLoginLogic::VerifyIsLogin() {
    return m_bIsLogin;
}
