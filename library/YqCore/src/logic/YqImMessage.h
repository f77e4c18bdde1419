#pragma once

#include "YqCoreExport.h"
#include "YqImMsgDef.h"

#include <json11.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One room IM message ready for the IM wrapper.
struct YqImOutMsg {
    std::string strConvId;
    std::string strMessage;
};

// The wire format of the room's IM messages: building what this client
// sends, and classifying what it receives into an IM_RECV_MSG_TYPE with the
// message's fields. Group ids and the own user id come from Cache.
class YQCORE_API YqImMessage {
public:
    // Seconds since 1970-01-01 UTC; read once per use. 64 bits, so that
    // times after 2038 go out as the same integer text.
    using Clock = std::function<int64_t()>;
    static int64_t Now();

    // Custom element for send types 1 to 15; other types as the sender
    // expects them (T keys to the room group up to 10, else null data).
    static YqImOutMsg BuildSyncOperationMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data,
                                            const Clock &now = Now);
    // Text element for send type 16; other types send "null" to no one.
    static YqImOutMsg BuildTextMsg(IM_SEND_MSG_TYPE type, const YqIMCustomMsgData_t &data, const Clock &now = Now);
    // A message around the element array a web page handed over; the sender
    // is always this client's user.
    static std::string BuildWebMsg(const std::string &elements, const Clock &now = Now);
    // The descriptor of a custom send type ("" when it has none).
    static std::string SyncOperationDesc(IM_SEND_MSG_TYPE type);

    // The element array of a received value: of the first message of an
    // array, or of a bare message; null otherwise.
    static json11::Json ElementsOf(const json11::Json &message);
    // Calls fn (index, message) for each message of a received value: the
    // items of an array, or a bare message as message 0.
    template <typename Fn> static void ForEachMessage(const json11::Json &value, Fn &&fn) {
        if (value.is_array()) {
            size_t index = 0;
            for (const json11::Json &message : value.array_items()) {
                fn(index++, message);
            }
        } else if (value.is_object()) {
            fn(size_t{0}, value);
        }
    }
    // The elements of one message (null when it has none).
    static const json11::Json &ElementArrayOf(const json11::Json &message);
    // Where an element stands in a received value: its message (0 for a bare
    // message) and its place in that message's element array.
    struct Place {
        size_t nMessage;
        size_t nElement;
        bool operator==(const Place &other) const { return nMessage == other.nMessage && nElement == other.nElement; }
    };
    // The value without the elements at these places. A message left with no
    // element is left out; null when no message is left.
    static json11::Json Without(const json11::Json &value, const std::vector<Place> &places);
    // Classifies the first element. pbUpdateOnlineList, when given, is set
    // when a real "updateOnlineList" message arrived.
    static int ClassifyImMsg(const json11::Json &elements, YqIMCustomMsgData_t &data,
                             bool *pbUpdateOnlineList = nullptr);
    // Classifies one element as ClassifyImMsg classifies the first.
    static int ClassifyElement(const json11::Json &element, YqIMCustomMsgData_t &data,
                               bool *pbUpdateOnlineList = nullptr);
    static int ClassifyRoomValueMsg(const json11::Json &element, YqIMCustomMsgData_t &data);
    static int ClassifySyncOperationMsg(const json11::Json &element, YqIMCustomMsgData_t &data,
                                        bool *pbUpdateOnlineList = nullptr);

    // Percent decoding of platform texts; appends to out. Missing digits at
    // the end read as 0.
    static void DecodeUrl(const std::string &text, std::string &out);
    static unsigned char FromHex(unsigned char c);
    // Undoes the platform's string-embedded JSON: removes "\n" pairs, line
    // feeds and backslashes, and the quotes around embedded objects and arrays.
    static std::string FormatToJson(const std::string &text);
    // The same clean-up on the text itself.
    static void CleanUpJson(std::string &text);
    // Whether the clean-up would change the text.
    static bool NeedsCleanUp(const std::string &text);
    // The text percent-decoded and cleaned up: the text itself when neither
    // changes it, else the result, made in buffer.
    static const std::string &Unwrapped(const std::string &text, std::string &buffer);
    static std::string StringReplace(const std::string &text, const std::string &from, const std::string &to);
    // Replaces every occurrence in place, scanning on after each replacement.
    static void ReplaceAll(std::string &text, const char *from, size_t fromSize, const char *to, size_t toSize);

private:
    static std::string BuildMessage(const json11::Json &elements, const std::string &sender, const Clock &now);
    static int ClassifyTextMsg(const json11::Json &content, YqIMCustomMsgData_t &data);
    static int ClassifyTeacherMsg(const std::string &desc, const json11::Json &payload, YqIMCustomMsgData_t &data);
    static int ClassifySenderMsg(const std::string &desc, const json11::Json &payload, YqIMCustomMsgData_t &data);
    static json11::Json ParseOrNull(const std::string &text);
};
