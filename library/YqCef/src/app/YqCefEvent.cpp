/*
 * Keeps an event's name and argument list in a private object that each YqCefEvent owns alone.
 * Copies and assignments duplicate that object, so events behave as independent values.
 * arguments() returns a reference into it for in-place edits.
 */
#include "YqCefEvent.h"

class YqCefEventPrivate {
public:
    QString eventName;
    QList<QVariant> arguments;
};

YqCefEvent::YqCefEvent() : d_ptr(new YqCefEventPrivate()) {}

YqCefEvent::YqCefEvent(const QString &name) : d_ptr(new YqCefEventPrivate()) {
    d_ptr->eventName = name;
}

// The new private object is a copy, so later edits through arguments() never reach the source
// event.
YqCefEvent::YqCefEvent(const YqCefEvent &other) : d_ptr(new YqCefEventPrivate(*other.d_ptr)) {}

// The check stops an event from being copied onto itself.
YqCefEvent &YqCefEvent::operator=(const YqCefEvent &other) {
    if (this != &other) {
        *d_ptr = *other.d_ptr;
    }
    return *this;
}

YqCefEvent::~YqCefEvent() {
    delete d_ptr;
}

const QString YqCefEvent::eventName() const {
    return d_ptr->eventName;
}

void YqCefEvent::setEventName(const QString &name) {
    d_ptr->eventName = name;
}

QList<QVariant> &YqCefEvent::arguments() {
    return d_ptr->arguments;
}

void YqCefEvent::setArguments(const QList<QVariant> &arguments) {
    d_ptr->arguments = arguments;
}
