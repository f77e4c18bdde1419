/*
 * Builds the JSON text of a callback envelope. data is parsed as JSON and nested as a value; data
 * that is empty or does not parse becomes JSON null. For example, "{\"a\":1}" nests as an object,
 * and "abc" becomes null.
 */
#include "YqCefPrivate.h"

#include "json11.hpp"

#include <string>

// The envelope pages receive with every "WebCallback" event.
QString YqCefPrivate::BuildWebCallback(int code, const QString &message, const QString &sdk, const QString &event,
                                       const QString &data, int exectime) {
    json11::Json dataValue;
    if (!data.isEmpty()) {
        std::string error;
        dataValue = json11::Json::parse(data.toStdString(), error);
        if (!error.empty()) {
            dataValue = json11::Json();
        }
    }
    // json11's object is a std::map, so the keys print in sorted order: code, data, event,
    // exectime, message, sdk.
    const json11::Json envelope = json11::Json::object{
        {"code", code},
        {"message", message.toStdString()},
        {"sdk", sdk.toStdString()},
        {"event", event.toStdString()},
        {"data", dataValue},
        {"exectime", exectime},
    };
    return QString::fromStdString(envelope.dump());
}
