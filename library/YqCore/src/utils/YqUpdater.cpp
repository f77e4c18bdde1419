/*
 * Forwards initialisation and update checks to the platform updater made at construction.
 */
#include "YqUpdater.h"

#include "YqWinUpdaterImpl.h"

YqUpdater::YqUpdater() : m_pImpl(std::make_unique<YqWinUpdaterImpl>()) {}

YqUpdater::~YqUpdater() = default;

bool YqUpdater::Init() {
    return m_pImpl->Init();
}

void YqUpdater::CheckForUpdates() {
    m_pImpl->CheckForUpdates();
}
