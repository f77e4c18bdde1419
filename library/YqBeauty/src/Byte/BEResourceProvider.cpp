/*
 * Derives every resource folder from one root by joining text; for path "/data/" the model folder
 * becomes "/data/resource/model/".
 */
#include "BEResourceProvider.h"

void BEResourceProvider::SetResourceDir(const std::string &path) {
    m_rootDir = path + "resource/";
    m_modelDir = m_rootDir + "model/";
    m_filterDir = m_rootDir + "Filter/";
    m_stickerDir = m_rootDir + "stickers_resource/";
    m_composeDir = m_rootDir + "ComposeMakeup/";
}
