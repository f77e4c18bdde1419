#include "YqCefUrlOrigin.h"

#include "YqCefManager.h"

#include <QUrl>

#include <algorithm>

namespace {

int DefaultPort(const QString &scheme) {
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) {
        return 80;
    }
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) {
        return 443;
    }
    return -1;
}

void AddOrigin(std::vector<std::string> &origins, const std::string &origin) {
    if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end()) {
        origins.push_back(origin);
    }
}

} // namespace

std::string UrlOrigin(const std::string &url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || scheme.isEmpty()) {
        return {};
    }
    if (scheme == QLatin1String("file")) {
        return "file://";
    }
    const QString host = parsed.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty()) {
        return {};
    }
    const bool ipv6 = host.contains(QLatin1Char(':'));
    QString origin = scheme + QStringLiteral("://") + (ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host);
    const int port = parsed.port(-1);
    if (port >= 0 && port != DefaultPort(scheme)) {
        origin += QLatin1Char(':') + QString::number(port);
    }
    return origin.toStdString();
}

bool IsWebUrl(const std::string &url) {
    const QString scheme = QUrl(QString::fromStdString(url), QUrl::TolerantMode).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::vector<std::string> BrowserTrustedOrigins(const std::string &browserUrl) {
    std::vector<std::string> origins;
    AddOrigin(origins, UrlOrigin(browserUrl));
    YqCefManager *manager = YqCefManager::GetInstance();
    for (const FolderResourceMapping &mapping : manager->folderResourceMappingList()) {
        AddOrigin(origins, UrlOrigin(mapping.url.toStdString()));
    }
    for (const QString &origin : manager->trustedOriginList()) {
        AddOrigin(origins, origin.toStdString());
    }
    return origins;
}
