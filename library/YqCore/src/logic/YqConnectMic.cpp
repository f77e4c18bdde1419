#include "YqConnectMic.h"

YqConnectMic::YqConnectMic() : QObject(nullptr) {}

YqConnectMic::~YqConnectMic() = default;
