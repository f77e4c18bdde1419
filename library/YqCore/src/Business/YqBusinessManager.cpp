#include "YqBusinessManager.h"

#include <QMetaType>

#include <string>

YqBusinessManager::YqBusinessManager(QObject *parent) : QObject(parent) {
    // Texts travel through queued signals of the business manager.
    qRegisterMetaType<std::string>("std::string");
}

YqBusinessManager::~YqBusinessManager() = default;
