#pragma once

#include "YqCoreExport.h"
#include "YqSingleton.h"

#include <QObject>

// The connect-mic logic between teachers. A parentless Qt object created
// when the library loads; its constructor only sets members.
class YQCORE_API YqConnectMic : public QObject, public YqSingleton<YqConnectMic> {
    Q_OBJECT
    friend class YqSingleton<YqConnectMic>;

public:
    static YqConnectMic *sm_pInstance;

protected:
    YqConnectMic();
    ~YqConnectMic() override;
};
