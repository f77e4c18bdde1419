#pragma once

// The application object of every child that is not a render process.

#include "YqCefAppBase.h"

class YqCefOtherApp : public YqCefAppBase {};
