#pragma once

#include "YqCefExport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class YqCefConfig;
class YqCefManagerPrivate;

// A local folder served to pages under a URL prefix.
struct YQCEF_EXPORT FolderResourceMapping {
    QString path;
    QString url;
    int priority = 0;
};

// The process-wide entry to the browser engine. Used on the Qt main thread:
// SetCefConfig, then Initialize before the first browser, UnInitialize at exit.
class YQCEF_EXPORT YqCefManager : public QObject {
    Q_OBJECT
public:
    static YqCefManager *GetInstance();
    ~YqCefManager() override;

    // Keeps the pointer (no copy, no ownership).
    void SetCefConfig(YqCefConfig *config);
    YqCefConfig *GetCefConfig();

    // Starts the engine in the browser process; false without a
    // configuration, in a child process of the engine, when the engine
    // refuses and when it runs already.
    bool Initialize(int argc, char **argv);
    // Works the engine's loop for at least 300 ms, then stops it; nothing
    // when it is not running.
    void UnInitialize();

    // False while the engine is not running or when it refuses the request.
    bool AddCookie(const QString &name, const QString &value, const QString &domain, const QString &url);
    bool DeleteCookie(const QString &url, const QString &name);

    void addLocalFolderResource(const QString &path, const QString &url, int priority = 0);
    const QList<FolderResourceMapping> &folderResourceMappingList();

    // Page hosts besides a browser's own URL and its folder mappings whose
    // pages may call native functions and receive page events. Takes a URL
    // or an origin and keeps "scheme://host[:port]"; file URLs and texts
    // without a host are refused with a warning. Browsers take the list when
    // they are created.
    void addTrustedOrigin(const QString &origin);
    QStringList trustedOriginList() const;

protected:
    YqCefManager();

private:
    YqCefManagerPrivate *d_ptr;
    Q_DECLARE_PRIVATE(YqCefManager)
};
