#pragma once

// The few settings the helper programs read from [Basic] of the client's
// application file ("<XDG config>/Mivora/config/Applicaiton.ini"): the report
// host and CA bundle, where the monitoring stand-in drops uploads, and the
// timings that tests shorten. The helpers do not load the core library, so
// this is a small reader of its own over the same file.

#include <string>

namespace YqCom {

class YqAppSettings {
public:
    // The user's XDG config folder ($XDG_CONFIG_HOME, else $HOME/.config).
    static std::string ConfigHome();
    static std::string AppFilePath();
    // The client's own data folder, which holds its log ("<XDG config>/Mivora").
    static std::string DataFolder();

    // Value of [Basic] key, "" when absent.
    static std::string Basic(const std::string &key);
    // A positive number from [Basic] key, else fallback.
    static int BasicPositive(const std::string &key, int fallback);

    // "host[:port]" of the report endpoint: ReportHost, else the default of
    // the environment named by BackendEnv.
    static std::string ReportHost();
    static std::string CaBundle() { return Basic("CaBundle"); }
};

} // namespace YqCom
