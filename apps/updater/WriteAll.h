#pragma once

#include <cstddef>

// Writes all size bytes to fd, again after an interrupted or short write;
// false on an error or a write that takes nothing.
bool WriteAll(int fd, const void *data, size_t size);
