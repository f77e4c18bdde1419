/*
 * Loads the locale file of one language into an engine text lookup and answers key lookups from
 * it, falling back to the key. Init reads the language name from the app config and maps it to its
 * index in kLanguageList; SetCurLang goes the other way, saving the name to the config before
 * loading it. Each load drops the previous texts first.
 */
#include "YqTextLookup.h"

#include "YqConfig.h"

#include <util/bmem.h>
#include <util/platform.h>
#include <util/profiler.h>
#include <util/text-lookup.h>

#include <string>
#include <vector>

namespace {

// The languages the client ships, in _LANGUAGE_TYPE order.
const std::vector<std::string> kLanguageList = {"zh-CN", "en-US"};

YqTextLookup *g_pInstance = nullptr;

std::string LocalePath(const std::string &name) {
    // The executable's folder; the locale path climbs one level up from it, so the name "en-US"
    // gives <folder>../data/locale/en-US.ini.
    char *folder = os_get_executable_path_ptr("");
    const std::string path = std::string(folder != nullptr ? folder : "") + "../data/locale/" + name + ".ini";
    bfree(folder);
    return path;
}

} // namespace

// No lock: the first call comes from start-up on the user-interface thread
// before any other thread asks for texts.
YqTextLookup *YqTextLookup::GetInstance() {
    if (g_pInstance == nullptr) {
        g_pInstance = new YqTextLookup();
    }
    return g_pInstance;
}

void YqTextLookup::Release() {
    delete g_pInstance;
    g_pInstance = nullptr;
}

YqTextLookup::YqTextLookup() = default;

YqTextLookup::~YqTextLookup() {
    text_lookup_destroy(m_pTextLookup);
}

bool YqTextLookup::LoadLanguage(const char *name) {
    // Dropped before the checks: a rejected name or a missing file leaves no texts, and Str then
    // returns the keys themselves.
    text_lookup_destroy(m_pTextLookup);
    m_pTextLookup = nullptr;
    // The name comes from a settings file: it must stay a plain file name.
    const std::string language = name;
    if (language.find_first_of("/\\") != std::string::npos || language.find("..") != std::string::npos) {
        return false;
    }
    m_pTextLookup = text_lookup_create(LocalePath(language).c_str());
    return m_pTextLookup != nullptr;
}

bool YqTextLookup::Init() {
    profile_start("OBSApp::InitLocale");
    std::string language = YqConfig::GetInstance()->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", "Language");
    if (language.empty()) {
        language = kLanguageList.front();
    }
    // A name that is not in the list keeps LANGUAGE_UNKNOWN, yet its file is still tried.
    m_curLang = YqCommonDef::LANGUAGE_UNKNOWN;
    for (size_t i = 0; i < kLanguageList.size(); ++i) {
        if (kLanguageList[i] == language) {
            m_curLang = static_cast<YqCommonDef::_LANGUAGE_TYPE>(i);
            break;
        }
    }
    // The result tells only whether the file loaded; m_curLang is set either way.
    const bool loaded = LoadLanguage(language.c_str());
    profile_end("OBSApp::InitLocale");
    return loaded;
}

const char *YqTextLookup::Str(const char *key) {
    if (key == nullptr) {
        return "";
    }
    const char *text = nullptr;
    if (m_pTextLookup != nullptr && text_lookup_getstr(m_pTextLookup, key, &text)) {
        return text;
    }
    return key;
}

const YqCommonDef::_LANGUAGE_TYPE &YqTextLookup::GetCurLang() const {
    return m_curLang;
}

bool YqTextLookup::SetCurLang(YqCommonDef::_LANGUAGE_TYPE lang) {
    m_curLang = lang;
    const int index = static_cast<int>(lang);
    // An index outside the list still sets m_curLang but keeps the loaded texts and the saved
    // setting unchanged.
    if (index < 0 || index >= static_cast<int>(kLanguageList.size())) {
        return false;
    }
    const std::string &name = kLanguageList[static_cast<size_t>(index)];
    // Saved before loading, so the choice stays in the config even when its file fails to load.
    YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", "Language", name.c_str());
    return LoadLanguage(name.c_str());
}

lookup_t *YqTextLookup::GetTextLookup() const {
    return m_pTextLookup;
}
