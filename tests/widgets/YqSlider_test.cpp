#include "WidgetTestEnv.h"
