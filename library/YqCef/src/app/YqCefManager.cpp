/*
 * A public facade whose calls all forward to a private object it owns. GetInstance makes the one
 * instance on first use and it is destroyed at program exit. Folder resource mappings collect in
 * the private list, and each browser reads them when it is created.
 */
#include "YqCefManager.h"

#include "YqCefManagerPrivate.h"

YqCefManager *YqCefManager::GetInstance() {
    static YqCefManager instance;
    return &instance;
}

YqCefManager::YqCefManager() : d_ptr(new YqCefManagerPrivate()) {}

YqCefManager::~YqCefManager() {
    delete d_ptr;
}

// Only the pointer is stored; the destructor deletes the private object and not the config, so the
// caller must keep the config alive.
void YqCefManager::SetCefConfig(YqCefConfig *config) {
    d_ptr->cefConfig = config;
}

YqCefConfig *YqCefManager::GetCefConfig() {
    return d_ptr->cefConfig;
}

bool YqCefManager::Initialize(int argc, char **argv) {
    return d_ptr->Initialize(argc, argv);
}

void YqCefManager::UnInitialize() {
    d_ptr->UnInitialize();
}

bool YqCefManager::AddCookie(const QString &name, const QString &value, const QString &domain, const QString &url) {
    return d_ptr->AddCookie(name, value, domain, url);
}

bool YqCefManager::DeleteCookie(const QString &url, const QString &name) {
    return d_ptr->DeleteCookie(url, name);
}

// Duplicates are not checked. A mapping reaches only browsers created after it is added, since
// each browser copies the list at creation.
void YqCefManager::addLocalFolderResource(const QString &path, const QString &url, int priority) {
    d_ptr->folderResourceMappingList.append({path, url, priority});
}

const QList<FolderResourceMapping> &YqCefManager::folderResourceMappingList() {
    return d_ptr->folderResourceMappingList;
}
