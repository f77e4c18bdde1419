#pragma once

// Marks the classes and functions that the core library exports.
#define YQCORE_API __attribute__((visibility("default")))
