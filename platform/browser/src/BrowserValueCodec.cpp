#include "BrowserValueCodec.h"

#include <algorithm>
#include <cstring>

namespace browser_codec {

namespace {

void PutU32(std::string &out, uint32_t v) {
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(bytes, 4);
}

bool GetU32(std::string_view data, size_t &pos, uint32_t &v) {
    if (data.size() - pos < 4) {
        return false;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(data.data() + pos);
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    pos += 4;
    return true;
}

void PatchU32(std::string &out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        out[at + i] = char((v >> (8 * i)) & 0xFF);
    }
}

bool PutBytes(std::string &out, const void *bytes, size_t size) {
    if (size > kMaxFrameBytes) {
        return false;
    }
    PutU32(out, uint32_t(size));
    out.append(static_cast<const char *>(bytes), size);
    return true;
}

// The text as UTF-8, written in place: its length is known once it is.
bool PutText(std::string &out, const CefString &text) {
    const size_t at = out.size();
    PutU32(out, 0);
    cefstr::AppendUtf8(text.ToString16(), out);
    const size_t length = out.size() - at - 4;
    if (length > kMaxFrameBytes) {
        out.resize(at);
        return false;
    }
    PatchU32(out, at, uint32_t(length));
    return true;
}

// What one message may still decode to. A failed charge marks the budget
// spent, so the caller can tell "too much" from "malformed".
class Budget {
public:
    explicit Budget(size_t payloadBytes) : m_bytes(payloadBytes * kDecodeBytesPerPayloadByte + kDecodeByteSlack) {}

    // count values holding extraBytes of text or bytes between them. Value
    // objects count against the value bound alone: a page may send as many
    // one-byte nulls as values, and the bound keeps them to what that costs.
    bool Charge(size_t count, size_t extraBytes) {
        if (count > m_values || extraBytes > m_bytes) {
            m_spent = true;
            return false;
        }
        m_values -= count;
        m_bytes -= extraBytes;
        return true;
    }
    // UTF-8 text of length bytes: at most one UTF-16 unit (2 bytes) per byte.
    bool ChargeText(size_t length) { return Charge(0, length * 2); }
    bool Spent() const { return m_spent; }

private:
    size_t m_values = kMaxDecodedValues;
    size_t m_bytes;
    bool m_spent = false;
};

bool GetBytes(std::string_view data, size_t &pos, Budget &budget, std::string_view &bytes) {
    uint32_t length = 0;
    if (!GetU32(data, pos, length) || data.size() - pos < length || !budget.Charge(0, length)) {
        return false;
    }
    bytes = data.substr(pos, length);
    pos += length;
    return true;
}

bool GetText(std::string_view data, size_t &pos, Budget &budget, CefString &text) {
    uint32_t length = 0;
    std::u16string utf16;
    if (!GetU32(data, pos, length) || data.size() - pos < length || !budget.ChargeText(length) ||
        !cefstr::DecodeValidUtf8(data.data() + pos, length, utf16)) {
        return false;
    }
    pos += length;
    text = CefString(std::move(utf16));
    return true;
}

// A container's element count, charged before any element is made: every
// element is at least one value and takes at least minBytes of the data.
bool GetCount(std::string_view data, size_t &pos, size_t minBytes, Budget &budget, uint32_t &count) {
    return GetU32(data, pos, count) && count <= (data.size() - pos) / minBytes && budget.Charge(count, 0);
}

bool Encode(const CefValue &value, int depth, std::string &out) {
    if (depth > kMaxDepth) {
        return false;
    }
    out += char(value.GetType());
    switch (value.GetType()) {
    case VTYPE_INVALID:
    case VTYPE_NULL:
        return true;
    case VTYPE_BOOL:
        out += char(value.GetBool() ? 1 : 0);
        return true;
    case VTYPE_INT:
        PutU32(out, uint32_t(value.GetInt()));
        return true;
    case VTYPE_DOUBLE: {
        const double d = value.GetDouble();
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        PutU32(out, uint32_t(bits & 0xFFFFFFFFu));
        PutU32(out, uint32_t(bits >> 32));
        return true;
    }
    case VTYPE_STRING:
        return PutText(out, value.GetString());
    case VTYPE_BINARY: {
        const auto &bytes = value.GetBinary()->Bytes();
        return PutBytes(out, bytes.data(), bytes.size());
    }
    case VTYPE_DICTIONARY: {
        // The count is patched in once the entries are written: a
        // dictionary whose keys cannot be listed goes as an empty one.
        const size_t countAt = out.size();
        PutU32(out, 0);
        uint32_t count = 0;
        bool ok = true;
        value.GetDictionary()->ForEachEntry([&](const CefString &key, const CefValue &element) {
            ok = ok && PutText(out, key) && Encode(element, depth + 1, out);
            ++count;
        });
        PatchU32(out, countAt, count);
        return ok;
    }
    case VTYPE_LIST: {
        const CefRefPtr<CefListValue> list = value.GetList();
        PutU32(out, uint32_t(list->GetSize()));
        for (size_t i = 0; i < list->GetSize(); ++i) {
            if (!Encode(*list->GetValue(i), depth + 1, out)) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

// The bytes Encode writes for value. What lies past kMaxDepth counts
// nothing: Encode refuses it anyway.
size_t EncodedSize(const CefValue &value, int depth) {
    if (depth > kMaxDepth) {
        return 0;
    }
    switch (value.GetType()) {
    case VTYPE_BOOL:
        return 2;
    case VTYPE_INT:
        return 5;
    case VTYPE_DOUBLE:
        return 9;
    case VTYPE_STRING:
        return 5 + cefstr::Utf8Length(value.GetString().ToString16());
    case VTYPE_BINARY:
        return 5 + value.GetBinary()->GetSize();
    case VTYPE_DICTIONARY: {
        size_t size = 5;
        value.GetDictionary()->ForEachEntry([&size, depth](const CefString &key, const CefValue &element) {
            size += 4 + cefstr::Utf8Length(key.ToString16()) + EncodedSize(element, depth + 1);
        });
        return size;
    }
    case VTYPE_LIST: {
        const CefRefPtr<CefListValue> list = value.GetList();
        size_t size = 5;
        for (size_t i = 0; i < list->GetSize(); ++i) {
            size += EncodedSize(*list->GetValue(i), depth + 1);
        }
        return size;
    }
    default: // invalid, null
        return 1;
    }
}

// The value's own charge was made by whoever counted it (a container, or
// the argument count).
bool Decode(std::string_view data, size_t &pos, int depth, Budget &budget, CefRefPtr<CefValue> &value) {
    if (depth > kMaxDepth || pos >= data.size()) {
        return false;
    }
    const auto tag = static_cast<unsigned char>(data[pos++]);
    value = CefValue::Create();
    switch (tag) {
    case VTYPE_INVALID:
        value = CefValue::CreateInvalid();
        return true;
    case VTYPE_NULL:
        return true;
    case VTYPE_BOOL: {
        if (pos >= data.size() || static_cast<unsigned char>(data[pos]) > 1) {
            return false;
        }
        value->SetBool(data[pos++] == 1);
        return true;
    }
    case VTYPE_INT: {
        uint32_t v = 0;
        if (!GetU32(data, pos, v)) {
            return false;
        }
        value->SetInt(int32_t(v));
        return true;
    }
    case VTYPE_DOUBLE: {
        uint32_t low = 0;
        uint32_t high = 0;
        if (!GetU32(data, pos, low) || !GetU32(data, pos, high)) {
            return false;
        }
        const uint64_t bits = uint64_t(high) << 32 | low;
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        value->SetDouble(d);
        return true;
    }
    case VTYPE_STRING: {
        CefString text;
        if (!GetText(data, pos, budget, text)) {
            return false;
        }
        value->SetString(text);
        return true;
    }
    case VTYPE_BINARY: {
        std::string_view bytes;
        if (!GetBytes(data, pos, budget, bytes)) {
            return false;
        }
        value->SetBinary(CefBinaryValue::Create(bytes.data(), bytes.size()));
        return true;
    }
    case VTYPE_DICTIONARY: {
        uint32_t count = 0;
        // Every entry takes at least five bytes: no count can ask for more than the data holds.
        if (!GetCount(data, pos, 5, budget, count)) {
            return false;
        }
        // Room for the count is made at once: the count has been charged
        // against the value bound, whose figure covers an entry's slot.
        CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
        dict->Reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            CefString key;
            CefRefPtr<CefValue> element;
            if (!GetText(data, pos, budget, key) || !Decode(data, pos, depth + 1, budget, element)) {
                return false;
            }
            dict->SetValue(key, std::move(element));
        }
        value->SetDictionary(dict);
        return true;
    }
    case VTYPE_LIST: {
        uint32_t count = 0;
        if (!GetCount(data, pos, 1, budget, count)) {
            return false;
        }
        CefRefPtr<CefListValue> list = CefListValue::Create();
        list->Reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            CefRefPtr<CefValue> element;
            if (!Decode(data, pos, depth + 1, budget, element)) {
                return false;
            }
            list->SetValue(i, std::move(element));
        }
        value->SetList(list);
        return true;
    }
    default:
        return false;
    }
}

// The argument list itself: its elements lie at depth 0.
bool EncodeArguments(const CefListValue &list, std::string &out) {
    PutU32(out, uint32_t(list.GetSize()));
    for (size_t i = 0; i < list.GetSize(); ++i) {
        if (!Encode(*list.GetValue(i), 0, out)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool EncodeValue(const CefRefPtr<CefValue> &value, std::string &out) {
    if (!value) {
        return false;
    }
    const size_t at = out.size();
    if (!Encode(*value, 0, out)) {
        out.resize(at);
        return false;
    }
    return true;
}

bool DecodeValue(std::string_view data, size_t &pos, CefRefPtr<CefValue> &value) {
    size_t at = pos;
    Budget budget(data.size());
    if (pos > data.size() || !budget.Charge(1, 0) || !Decode(data, at, 0, budget, value)) {
        return false;
    }
    pos = at;
    return true;
}

bool EncodeMessage(const CefRefPtr<CefProcessMessage> &message, std::string &frame) {
    if (!message) {
        return false;
    }
    // Written in place behind a length patched at the end, into room made
    // for it first: one allocation, not a dozen growing copies of a large
    // frame. A frame past the cap is refused before anything is written.
    const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    size_t size = 4 + cefstr::Utf8Length(message->GetName().ToString16()) + 4;
    for (size_t i = 0; i < arguments->GetSize() && size <= kMaxFrameBytes; ++i) {
        size += EncodedSize(*arguments->GetValue(i), 0);
    }
    if (size > kMaxFrameBytes) {
        return false;
    }
    if (frame.capacity() < frame.size() + 4 + size) {
        frame.reserve(std::max(frame.size() + 4 + size, 2 * frame.capacity()));
    }
    const size_t at = frame.size();
    PutU32(frame, 0);
    if (!PutText(frame, message->GetName()) || !EncodeArguments(*arguments, frame) ||
        frame.size() - at - 4 > kMaxFrameBytes) {
        frame.resize(at);
        return false;
    }
    PatchU32(frame, at, uint32_t(frame.size() - at - 4));
    return true;
}

bool DecodeMessage(std::string_view payload, CefRefPtr<CefProcessMessage> &message) {
    return DecodeMessageChecked(payload, nullptr, message) == DecodeStatus::kOk;
}

DecodeStatus DecodeMessageChecked(std::string_view payload, const NameCheck &accept,
                                  CefRefPtr<CefProcessMessage> &message) {
    Budget budget(payload.size());
    const auto failed = [&budget] { return budget.Spent() ? DecodeStatus::kOverBudget : DecodeStatus::kMalformed; };
    size_t pos = 0;
    CefString name;
    if (payload.size() > kMaxFrameBytes || !GetText(payload, pos, budget, name)) {
        return failed();
    }
    // The name comes before the arguments: a sender that may not send it
    // costs no more than the name.
    if (accept && !accept(name.ToString())) {
        return DecodeStatus::kRefused;
    }
    uint32_t count = 0;
    if (!GetCount(payload, pos, 1, budget, count)) {
        return failed();
    }
    CefRefPtr<CefProcessMessage> decoded = CefProcessMessage::Create(name);
    const CefRefPtr<CefListValue> arguments = decoded->GetArgumentList();
    for (uint32_t i = 0; i < count; ++i) {
        CefRefPtr<CefValue> element;
        if (!Decode(payload, pos, 0, budget, element)) {
            return failed();
        }
        arguments->SetValue(i, element);
    }
    if (pos != payload.size()) {
        return DecodeStatus::kMalformed;
    }
    message = decoded;
    return DecodeStatus::kOk;
}

} // namespace browser_codec
