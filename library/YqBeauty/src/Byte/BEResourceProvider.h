#pragma once

// The effect resource folders under one root: plain texts joined with
// forward slashes, never looked up on disk.

#include <string>

class BEResourceProvider {
public:
    // path must end with a separator; the root becomes path + "resource/".
    void SetResourceDir(const std::string &path);

    const std::string &GetModelDir() const { return m_modelDir; }
    const std::string &GetFilterDir() const { return m_filterDir; }
    const std::string &GetStickerDir() const { return m_stickerDir; }
    const std::string &GetComposeMakeupDir() const { return m_composeDir; }

private:
    std::string m_rootDir;
    std::string m_modelDir;
    std::string m_filterDir;
    std::string m_stickerDir;
    std::string m_composeDir;
};
