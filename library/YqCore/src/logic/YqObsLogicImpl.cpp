#include "YqObsLogicImpl.h"

#include "YqConfig.h"

YqObsLogicImpl::YqObsLogicImpl() : m_pConfig(YqConfig::GetInstance()) {}

YqObsLogicImpl::~YqObsLogicImpl() = default;
