// Any URL or body through the log redaction. A JSON body that carries a
// sensitive string member must never come back with that member's value.
#include "FuzzQuietLog.h"
#include "YqRedact.h"

#include <json11.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    YqRedact::Url(text);
    YqRedact::Body(text);

    // The input as the value of a password member of an object.
    const std::string secret = "s3cr3t-" + text;
    const std::string body = json11::Json(json11::Json::object{{"password", secret}, {"user", "u"}}).dump();
    const std::string masked = YqRedact::Body(body);
    if (masked.find(json11::Json(secret).dump()) != std::string::npos) {
        std::abort(); // the secret reached the log text
    }
    return 0;
}
