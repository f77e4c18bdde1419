// A received IM value through the room message classification, and the raw
// text through the platform's percent decoding and embedded-JSON repair.
#include "FuzzQuietLog.h"
#include "YqImMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    std::string decoded;
    YqImMessage::DecodeUrl(text, decoded);
    const std::string repaired = YqImMessage::FormatToJson(text);

    for (const std::string *candidate : {&text, &repaired}) {
        std::string err;
        const json11::Json value = json11::Json::parse(*candidate, err);
        if (!err.empty()) {
            continue;
        }
        YqIMCustomMsgData_t fields;
        bool onlineList = false;
        YqImMessage::ClassifyImMsg(YqImMessage::ElementsOf(value), fields, &onlineList);
        YqIMCustomMsgData_t element;
        YqImMessage::ClassifyRoomValueMsg(value, element);
        YqIMCustomMsgData_t operation;
        YqImMessage::ClassifySyncOperationMsg(value, operation);
    }
    return 0;
}
