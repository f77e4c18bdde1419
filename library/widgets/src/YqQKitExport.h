#pragma once

// Marks the classes and functions that the widget kit exports.
#define YQQKIT_API __attribute__((visibility("default")))
