// The engine's own messages between a browser and its renderer.
#include "EngineMessages.h"

namespace engine_messages {

// rfind with position 0 only tests whether the name starts with the prefix. A null message gives
// false.
bool IsEngineMessage(const CefRefPtr<CefProcessMessage> &message) {
    return message && message->GetName().ToString().rfind(kPrefix, 0) == 0;
}

// Argument 0 carries the frame id as a double.
CefRefPtr<CefProcessMessage> Make(const char *name, int64_t frameId) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetDouble(0, double(frameId));
    return message;
}

// Returns -1 when argument 0 is not a double, is negative, or is 2^53 or more, beyond which
// doubles stop being exact. A fractional value is truncated.
int64_t FrameIdOf(const CefRefPtr<CefProcessMessage> &message) {
    const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    if (arguments->GetType(0) != VTYPE_DOUBLE) {
        return -1;
    }
    const double id = arguments->GetDouble(0);
    return id >= 0 && id < 9007199254740992.0 ? int64_t(id) : -1;
}

// Arguments 1–3 hold code, script URL and start line, after the frame id.
CefRefPtr<CefProcessMessage> Execute(int64_t frameId, const std::string &code, const std::string &scriptUrl,
                                     int startLine) {
    CefRefPtr<CefProcessMessage> message = Make(kExecute, frameId);
    const CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    arguments->SetString(1, CefString(code));
    arguments->SetString(2, CefString(scriptUrl));
    arguments->SetInt(3, startLine);
    return message;
}

// The client's arguments are copied into a list at index 2, so later changes to message do not
// alter the wrapped one.
CefRefPtr<CefProcessMessage> Wrap(int64_t frameId, const CefRefPtr<CefProcessMessage> &message, int64_t documentId) {
    CefRefPtr<CefProcessMessage> wrapped = Make(kFrameMessage, frameId);
    const CefRefPtr<CefListValue> arguments = wrapped->GetArgumentList();
    arguments->SetString(1, message->GetName());
    CefRefPtr<CefValue> list = CefValue::Create();
    list->SetList(message->GetArgumentList()->Copy());
    arguments->SetValue(2, list);
    arguments->SetDouble(3, double(documentId));
    return wrapped;
}

// Returns null unless argument 1 is a string and argument 2 a list. Each inner value is copied
// back to the same index. The document id becomes 0 when it is missing, not positive, or 2^53 or
// more.
CefRefPtr<CefProcessMessage> Unwrap(const CefRefPtr<CefProcessMessage> &wrapped) {
    const CefRefPtr<CefListValue> arguments = wrapped->GetArgumentList();
    if (arguments->GetType(1) != VTYPE_STRING || arguments->GetType(2) != VTYPE_LIST) {
        return nullptr;
    }
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(arguments->GetString(1));
    const CefRefPtr<CefListValue> inner = arguments->GetValue(2)->GetList();
    const CefRefPtr<CefListValue> target = message->GetArgumentList();
    for (size_t i = 0; i < inner->GetSize(); ++i) {
        target->SetValue(i, inner->GetValue(i));
    }
    const double documentId = arguments->GetType(3) == VTYPE_DOUBLE ? arguments->GetDouble(3) : 0.0;
    message->SetDocumentId(documentId > 0 && documentId < 9007199254740992.0 ? int64_t(documentId) : 0);
    return message;
}

} // namespace engine_messages
