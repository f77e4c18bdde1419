#include "YqNetDetectLogic.h"

YqNetDetectLogic::YqNetDetectLogic() = default;

YqNetDetectLogic::~YqNetDetectLogic() = default;
