/*
 * Creates named process messages and copies them deeply, arguments and m_documentId included, into
 * independent messages.
 */
#include "cef_process_message.h"

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString &name) {
    CefRefPtr<CefProcessMessage> message = new CefProcessMessage();
    message->m_name = name;
    return message;
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
    CefRefPtr<CefProcessMessage> copy = Create(m_name);
    copy->m_arguments = m_arguments->Copy();
    copy->m_documentId = m_documentId;
    return copy;
}
