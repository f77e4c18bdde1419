// Any text through the JSON parser, both strategies and the multi-value
// reader. Whatever parses must dump to a text that parses again.
#include <json11.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const json11::JsonParse strategy : {json11::JsonParse::STANDARD, json11::JsonParse::COMMENTS}) {
        std::string err;
        const json11::Json value = json11::Json::parse(text, err, strategy);
        if (!err.empty()) {
            continue;
        }
        std::string again;
        json11::Json::parse(value.dump(), again);
        if (!again.empty()) {
            std::abort(); // our own output refused by our own parser
        }
    }
    std::string err;
    std::string::size_type stop = 0;
    const auto values = json11::Json::parse_multi(text, stop, err);
    if (stop > text.size()) {
        std::abort();
    }
    (void)values;
    return 0;
}
