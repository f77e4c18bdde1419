#pragma once

#include "YqCommonDef.h"
#include "YqCoreExport.h"
#include "YqSingleton.h"

#include <QObject>

#include <string>

// The connect-mic logic between teachers. A parentless Qt object created
// when the library loads; its constructor only sets members.
class YQCORE_API YqConnectMic : public QObject, public YqSingleton<YqConnectMic> {
    Q_OBJECT
    friend class YqSingleton<YqConnectMic>;

public:
    static YqConnectMic *sm_pInstance;

    // ---- Placeholders until the connect-mic flow lands (bodies in YqRoomLogicPlaceholders.cpp) ----
    bool RequestConnectMic(const std::string &userId);
    bool CancelRequestConnectMic(bool stopTimer);
    bool EndConnectMic(const std::string &userId, YqCommonDef::USER_ROLE_TPYE role, bool kickOthers, std::string event);

protected:
    YqConnectMic();
    ~YqConnectMic() override;
};
