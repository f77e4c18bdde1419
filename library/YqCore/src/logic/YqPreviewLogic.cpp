#include "YqPreviewLogic.h"

YqPreviewLogic::YqPreviewLogic() = default;

YqPreviewLogic::~YqPreviewLogic() = default;
