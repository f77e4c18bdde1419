/*
 * Exports C entry points, each returning a new instance of a concrete class behind its interface,
 * or null when allocation fails; the caller owns the result.
 */
#include "YqCom.h"
#include "YqReporter.h"
#include "YqWinAppDispatch.h"
#include "YqWinGuardClient.h"
#include "YqWinGuardServer.h"

#include <new>

extern "C" {

YqCom::IYqAppDispatch *getYqAppDispatchInstance() {
    return new (std::nothrow) YqCom::YqWinAppDispatch();
}

YqCom::IYqClient *getYqClientInstance() {
    return new (std::nothrow) YqCom::YqWinGuardClient();
}

YqCom::IYqServer *getYqServerInstance() {
    return new (std::nothrow) YqCom::YqWinGuardServer();
}

YqCom::IYqReporter *getYqReporterInstance() {
    return new (std::nothrow) YqCom::YqReporter();
}
}
