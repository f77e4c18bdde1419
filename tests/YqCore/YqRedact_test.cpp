/*
 * Checks YqRedact::Url and YqRedact::Body against one table. Url masks credential values in a
 * query as "***", leaving empty values, path segments and anything after '#' alone. Body also
 * re-emits JSON with its keys sorted, masking secrets at any depth, numeric ones included. It
 * shortens phone numbers to their first three and last four digits, and masks key=value text such
 * as pwd.
 */
#include "YqRedact.h"

#include <gtest/gtest.h>

namespace {

TEST(YqRedact, MasksCredentialsInUrlsAndBodies) {
    struct Case {
        std::string in;
        std::string url;  // expected from Url
        std::string body; // expected from Body
    };
    // Example: "13800000001", as text or number, becomes "138****0001". The short phone "1"
    // becomes a single "*".
    const std::vector<Case> cases = {
        {"https://h/p?app_id=1&token=abc&x=2", "https://h/p?app_id=1&token=***&x=2",
         "https://h/p?app_id=1&token=***&x=2"},
        {"https://h/p?ko_token=abc#frag?token=keep", "https://h/p?ko_token=***#frag?token=keep",
         "https://h/p?ko_token=***#frag?token=keep"},
        {"https://h/p?token=", "https://h/p?token=", "https://h/p?token="},
        {"https://h/token/p", "https://h/token/p", "https://h/token/p"},
        {R"({"phone": "1", "phone_code": "2", "password": "3", "nested": [{"sessionToken": "4", "n": 5}]})",
         R"({"phone": "1", "phone_code": "2", "password": "3", "nested": [{"sessionToken": "4", "n": 5}]})",
         R"({"nested": [{"n": 5, "sessionToken": "***"}], "password": "***", "phone": "*", "phone_code": "***"})"},
        // Phone numbers keep their first three and last four digits, as texts
        // or numbers; numeric secrets are masked like texts.
        {R"({"phone": "13800000001", "data": {"phone_number": 13800000001, "sms_code": 123456, "isbindphone": 1}})", "",
         R"({"data": {"isbindphone": 1, "phone_number": "138****0001", "sms_code": "***"}, "phone": "138****0001"})"},
        {"https://h/p?phone=13800000001&mobile=+8613800000001&phone_code=1234",
         "https://h/p?phone=138****0001&mobile=+86*******0001&phone_code=***",
         "https://h/p?phone=138****0001&mobile=+86*******0001&phone_code=***"},
        {R"({"data": {"tmpSecretId": "a", "tmpSecretKey": "b", "trtc_pc_sign": "c", "is_sign_in_on": 1}})", "",
         R"({"data": {"is_sign_in_on": 1, "tmpSecretId": "***", "tmpSecretKey": "***", "trtc_pc_sign": "***"}})"},
        {"user=1&pwd=secret", "user=1&pwd=secret", "user=1&pwd=***"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        // An empty expected url marks a Body-only case. The empty input is the exception: both
        // calls must return it empty.
        if (!c.url.empty() || c.in.empty()) {
            EXPECT_EQ(YqRedact::Url(c.in), c.url) << c.in;
        }
        EXPECT_EQ(YqRedact::Body(c.in), c.body) << c.in;
    }
}

} // namespace
