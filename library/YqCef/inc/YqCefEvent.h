#pragma once

#include "YqCefExport.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

class YqCefEventPrivate;

// An event sent to pages: a name and its arguments.
class YQCEF_EXPORT YqCefEvent {
public:
    YqCefEvent();
    explicit YqCefEvent(const QString &name);
    YqCefEvent(const YqCefEvent &other);
    YqCefEvent &operator=(const YqCefEvent &other);
    ~YqCefEvent();

    const QString eventName() const;
    void setEventName(const QString &name);
    // Callers append to the list in place.
    QList<QVariant> &arguments();
    void setArguments(const QList<QVariant> &arguments);

private:
    YqCefEventPrivate *d_ptr;
    Q_DECLARE_PRIVATE(YqCefEvent)
};

Q_DECLARE_METATYPE(YqCefEvent)
