#pragma once

// The render process's hooks; the render side of the engine calls them.

#include "cef_base.h"

class CefRenderProcessHandler : public virtual CefBaseRefCounted {};
