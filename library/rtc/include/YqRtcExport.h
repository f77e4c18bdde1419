#pragma once

// Marks the functions and classes that the RTC wrapper library exports.
#define YQRTC_API __attribute__((visibility("default")))
