/*
 * Holds the manager's state: the engine app, the folder mappings, a config pointer it does not
 * own, and the running flag that Initialize sets and UnInitialize clears.
 */
#pragma once

#include "ClientApp.h"
#include "YqCefManager.h"

#include <QObject>

class YqCefManagerPrivate : public QObject {
public:
    bool Initialize(int argc, char **argv);
    void UnInitialize();
    bool AddCookie(const QString &name, const QString &value, const QString &domain, const QString &url);
    bool DeleteCookie(const QString &url, const QString &name);

    CefRefPtr<ClientApp> app;
    QList<FolderResourceMapping> folderResourceMappingList;
    YqCefConfig *cefConfig = nullptr;
    bool running = false;

private:
    cef_settings_t EngineSettings() const;
};
