#include "YqImLogic.h"

YqImLogic::YqImLogic() = default;

YqImLogic::~YqImLogic() = default;
