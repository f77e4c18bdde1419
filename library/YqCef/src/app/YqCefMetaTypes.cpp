// The library's value types travel inside QVariant and queued signals.
#include "YqCefConfig.h"
#include "YqCefEvent.h"
#include "YqCefSetting.h"
#include "YqHandOff.h"

#include <QtGlobal>

static void RegisterYqCefMetaTypes() {
    yqhandoff::RegisterMetaType<YqCefConfig>("YqCefConfig");
    yqhandoff::RegisterMetaType<YqCefSetting>("YqCefSetting");
    yqhandoff::RegisterMetaType<YqCefEvent>("YqCefEvent");
}

Q_CONSTRUCTOR_FUNCTION(RegisterYqCefMetaTypes)
