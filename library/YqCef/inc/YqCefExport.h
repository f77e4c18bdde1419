#pragma once

// Symbols of the browser library that its users see.
#if defined(YQCEF_LIBRARY)
#define YQCEF_EXPORT __attribute__((visibility("default")))
#else
#define YQCEF_EXPORT
#endif
