#pragma once

#include <functional>
#include <string>

namespace qcloud_cos {

// The client's log: one line per request with its outcome. Lines go to the
// callback set last (process-wide); without one they are dropped. Lines
// never carry credentials or signatures.
using LogCallback = std::function<void(const std::string &line)>;

void SetLogCallback(const LogCallback &callback);
void CosLog(const std::string &line);

} // namespace qcloud_cos
