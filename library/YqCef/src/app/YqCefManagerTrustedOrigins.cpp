#include "YqCefManager.h"
#include "YqCefUrlOrigin.h"

#include <QtDebug>

namespace {

// Kept beside the manager's other state for the life of the program; the
// manager is the one instance and is used on the Qt main thread only.
QStringList &TrustedOrigins() {
    static QStringList origins;
    return origins;
}

} // namespace

void YqCefManager::addTrustedOrigin(const QString &origin) {
    const QString normalized = QString::fromStdString(UrlOrigin(origin.toStdString()));
    if (normalized.isEmpty() || normalized == QLatin1String("file://")) {
        qWarning() << "YqCefManager::addTrustedOrigin ignores" << origin;
        return;
    }
    if (!TrustedOrigins().contains(normalized)) {
        TrustedOrigins().append(normalized);
    }
}

QStringList YqCefManager::trustedOriginList() const {
    return TrustedOrigins();
}
