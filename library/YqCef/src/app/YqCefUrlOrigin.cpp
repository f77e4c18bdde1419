#include "YqCefUrlOrigin.h"

#include "YqCefManager.h"

#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char *kFileEntry = "file://";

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
    // Keeps the order of first appearance and drops empty and repeated entries.
    if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end()) {
        origins.push_back(origin);
    }
}

bool IsFileUrl(const QUrl &parsed) {
    return parsed.isValid() && parsed.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

// The absolute path a file address names here, read the way the engine
// loads it; empty for another host (never this machine's files under a
// second name) and for a NUL, which would cut the path short.
std::string LocalPath(const QUrl &parsed) {
    if (!parsed.host().isEmpty()) {
        return {};
    }
    const std::string path = parsed.toLocalFile().toStdString();
    // A relative or drive-letter path is refused, as is a path with a NUL.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
        return {};
    }
    return path;
}

// Compared part by part, so "/a/bc" is not inside "/a/b".
bool IsWithin(const fs::path &file, const fs::path &folder) {
    // For example, "/a/b/c" is within "/a/b" because the parts "/", "a" and "b" match in turn.
    // Every absolute path is within "/".
    auto part = file.begin();
    for (const fs::path &expected : folder) {
        if (part == file.end() || *part != expected) {
            return false;
        }
        ++part;
    }
    return true;
}

// The folder of a file entry; empty for an entry that names none.
fs::path EntryFolder(const std::string &entry) {
    if (entry.compare(0, 8, "file:///") != 0) {
        return {};
    }
    std::string folder = entry.substr(7);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool IsTrustedFile(const std::vector<std::string> &entries, const QUrl &parsed) {
    const std::string path = LocalPath(parsed);
    std::error_code error;
    // canonical follows links and resolves "..". A file that does not exist sets error and is
    // refused.
    const fs::path file = path.empty() ? fs::path() : fs::canonical(path, error);
    if (file.empty() || error) {
        return false;
    }
    return std::any_of(entries.begin(), entries.end(), [&](const std::string &entry) {
        const fs::path folder = EntryFolder(entry);
        return !folder.empty() && IsWithin(file, folder);
    });
}

} // namespace

std::string UrlOrigin(const std::string &url) {
    // Strict parsing: an address that does not parse gives no origin.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || scheme.isEmpty()) {
        return {};
    }
    if (scheme == QLatin1String("file")) {
        // Every file address shares this one origin. IsTrustedUrl never compares file addresses by
        // origin.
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
    // Only the scheme is read, and it is parsed tolerantly, unlike the strict parsing elsewhere.
    const QString scheme = QUrl(QString::fromStdString(url), QUrl::TolerantMode).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::string UrlTrustEntry(const std::string &url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!IsFileUrl(parsed)) {
        return UrlOrigin(url);
    }
    const std::string path = LocalPath(parsed);
    if (path.empty()) {
        return {};
    }
    // A page's folder; an address ending in "/" names the folder itself.
    const fs::path named = path.back() == '/' ? fs::path(path) : fs::path(path).parent_path();
    std::error_code error;
    const fs::path folder = fs::canonical(named, error);
    // The folder must exist and must be a directory once links are followed.
    if (error || !fs::is_directory(folder, error)) {
        return {};
    }
    std::string entry = kFileEntry + folder.string();
    if (entry.back() != '/') {
        entry.push_back('/');
    }
    return entry;
}

bool IsTrustedUrl(const std::vector<std::string> &entries, const std::string &url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (IsFileUrl(parsed)) {
        return IsTrustedFile(entries, parsed);
    }
    const std::string origin = UrlOrigin(url);
    // An exact match of strings; an empty origin never matches.
    return !origin.empty() && std::find(entries.begin(), entries.end(), origin) != entries.end();
}

std::vector<std::string> BrowserTrustedOrigins(const std::string &browserUrl) {
    std::vector<std::string> origins;
    AddOrigin(origins, UrlTrustEntry(browserUrl));
    YqCefManager *manager = YqCefManager::GetInstance();
    for (const FolderResourceMapping &mapping : manager->folderResourceMappingList()) {
        AddOrigin(origins, UrlTrustEntry(mapping.url.toStdString()));
    }
    for (const QString &origin : manager->trustedOriginList()) {
        AddOrigin(origins, origin.toStdString());
    }
    return origins;
}
