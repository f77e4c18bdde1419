// Objects that exist from the moment the core library is loaded. They are
// all defined in this one file so that they are created in this order (the
// order of definition within a translation unit) before any exported call.
// None of their constructors starts a thread or a timer or touches a file.
#include "YqBusinessManager.h"
#include "YqConnectMic.h"
#include "YqImLogic.h"
#include "YqLoginLogic.h"
#include "YqNetDetectLogic.h"
#include "YqNetworkManager.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"

#include <string>

// Logic singletons of the live room.
YqConnectMic *YqConnectMic::sm_pInstance = YqSingleton<YqConnectMic>::GetInstance();
YqImLogic *YqImLogic::sm_pInstance = YqSingleton<YqImLogic>::GetInstance();
YqNetDetectLogic *YqNetDetectLogic::sm_pInstance = YqSingleton<YqNetDetectLogic>::GetInstance();

// Preview logic of the compositing layer.
YqPreviewLogic *YqPreviewLogic::sm_pInstance = YqSingleton<YqPreviewLogic>::GetInstance();

// Room logic: released by its owner, never at load or exit.
std::atomic<YqRoomLogic *> YqRoomLogic::sm_pInstance{new YqRoomLogic()};

// Pending QR-code login state of the login page.
std::string YqLoginLogic::m_strToken;

// Asynchronous backend client, before the business manager that connects to it.
YqNetworkManager *YqNetworkManager::sm_pInstance = YqSingleton<YqNetworkManager>::GetInstance();

// Business manager: released by its owner, never at load or exit.
std::atomic<YqBusinessManager *> YqBusinessManager::sm_pInstance{new YqBusinessManager(nullptr)};
