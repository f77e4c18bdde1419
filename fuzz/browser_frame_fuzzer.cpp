// A process-message payload from another process of the browser engine
// through the frame decoder; whatever decodes must encode and decode again
// (or, when encoding dropped repeated keys, at least not read as malformed).
#include "BrowserValueCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string payload(reinterpret_cast<const char *>(data), size);
    CefRefPtr<CefProcessMessage> message;
    if (browser_codec::DecodeMessage(payload, message)) {
        std::string frame;
        CefRefPtr<CefProcessMessage> again;
        if (!browser_codec::EncodeMessage(message, frame) ||
            browser_codec::DecodeMessageChecked(std::string_view(frame).substr(4), nullptr, again) ==
                browser_codec::DecodeStatus::kMalformed) {
            std::abort(); // a decoded message must always travel again
        }
    }
    size_t pos = 0;
    CefRefPtr<CefValue> value;
    browser_codec::DecodeValue(payload, pos, value);
    return 0;
}
