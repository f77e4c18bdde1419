#pragma once

#include "YqCommonDef.h"
#include "YqCoreExport.h"

struct text_lookup;
typedef struct text_lookup lookup_t;

// User-interface texts by dotted key, from the locale file of the configured
// language ("../data/locale/<language>.ini" beside the executable's folder).
// Created on first use on the user-interface thread during start-up; later
// readers on other threads only read.
class YQCORE_API YqTextLookup {
public:
    static YqTextLookup *GetInstance();
    // Destroys the object and its texts; a later GetInstance starts afresh.
    static void Release();
    virtual ~YqTextLookup();

    bool Init();
    // The text of the key, or the key itself when it has none.
    const char *Str(const char *key);
    const YqCommonDef::_LANGUAGE_TYPE &GetCurLang() const;
    bool SetCurLang(YqCommonDef::_LANGUAGE_TYPE lang);
    lookup_t *GetTextLookup() const;

    YqTextLookup(const YqTextLookup &) = delete;
    YqTextLookup &operator=(const YqTextLookup &) = delete;

private:
    YqTextLookup();
    bool LoadLanguage(const char *name);

    lookup_t *m_pTextLookup = nullptr;
    YqCommonDef::_LANGUAGE_TYPE m_curLang = YqCommonDef::LANGUAGE_ZH_CN;
};
