// A 2xx backend answer body through the checks every request's result goes
// through: the envelope check, the synchronous result readers and the
// readers of numbers given as texts.
#include "FuzzQuietLog.h"
#include "YqNetworkManager.h"
#include "YqNumberText.h"
#include "YqRoomApiHelper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The envelope check is private to the client; its tester friend reaches it.
class YqNetworkManagerTester {
public:
    static bool ValidBody(int &code, const std::string &answer, json11::Json &data) {
        return YqNetworkManager::ValidBody(code, answer, data);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    int code = API_RET_OK;
    json11::Json payload;
    const bool valid = YqNetworkManagerTester::ValidBody(code, text, payload);
    if (valid != (code == API_RET_OK)) {
        std::abort(); // success and its code disagree
    }

    json11::Json answer;
    const int result = YqRoomApiHelper::SyncResult(text, answer);
    if (text.empty() && result != YqRoomApiHelper::kEmptyAnswer) {
        std::abort();
    }
    YqRoomApiHelper::TransportResult(API_RET_OK, text);
    YqRoomApiHelper::HasOpenRelayTask(payload);
    YqRoomApiHelper::HasOpenRelayTask(answer["data"]);
    YqRoomApiHelper::IsDnsLabel(text);
    YqNumberText::LeadingInt(text);
    return 0;
}
