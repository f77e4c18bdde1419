// The library's value types travel inside QVariant and queued signals.
#include "YqCefConfig.h"
#include "YqCefEvent.h"
#include "YqCefSetting.h"

#include <QtGlobal>

static void RegisterYqCefMetaTypes() {
    qRegisterMetaType<YqCefConfig>("YqCefConfig");
    qRegisterMetaType<YqCefSetting>("YqCefSetting");
    qRegisterMetaType<YqCefEvent>("YqCefEvent");
}

Q_CONSTRUCTOR_FUNCTION(RegisterYqCefMetaTypes)
