/*
 * Reads the client's application file as a minimal INI file. ConfigHome comes from the
 * environment, DataFolder and AppFilePath build on it, and Basic reopens and scans the file on
 * each call; BasicPositive and ReportHost are layered on Basic.
 */
#include "YqAppSettings.h"

#include "YqBackendHostTable.h"

#include <cstdlib>
#include <fstream>

namespace YqCom {
namespace {

std::string Trim(const std::string &text) {
    // Carriage returns are trimmed too, so CRLF files give the same values; a line of only
    // whitespace becomes empty.
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

} // namespace

std::string YqAppSettings::ConfigHome() {
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // Only absolute values count, as the XDG base directory rules require.
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config";
    }
    // With no folder every path is empty, the file fails to open and every lookup gives "".
    return {};
}

std::string YqAppSettings::AppFilePath() {
    const std::string folder = DataFolder();
    return folder.empty() ? std::string() : folder + "/config/Applicaiton.ini";
}

std::string YqAppSettings::DataFolder() {
    const std::string home = ConfigHome();
    return home.empty() ? std::string() : home + "/Mivora";
}

std::string YqAppSettings::Basic(const std::string &key) {
    std::ifstream in(AppFilePath());
    std::string line;
    std::string section;
    // The first matching key in any [Basic] section wins; a later duplicate is never reached.
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            // "[]" gives an empty section name; a lone "[" is not a header and is checked as a key
            // line.
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t eq = line.find('=');
        if (section == "Basic" && eq != std::string::npos && Trim(line.substr(0, eq)) == key) {
            return Trim(line.substr(eq + 1));
        }
    }
    return {};
}

int YqAppSettings::BasicPositive(const std::string &key, int fallback) {
    const std::string text = Basic(key);
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Accepts 1 to 86,400,000 (a day in milliseconds). "12abc" and "" give fallback, and an
    // overflowing text clamps to LONG_MAX, which is above the limit.
    if (text.empty() || *end != '\0' || value <= 0 || value > 24L * 3600 * 1000) {
        return fallback;
    }
    return static_cast<int>(value);
}

std::string YqAppSettings::ReportHost() {
    const std::string host = Basic("ReportHost");
    // An empty ReportHost reads the file a second time, for BackendEnv.
    return host.empty() ? YqBackendHostTable::For(Basic("BackendEnv")).strReport : host;
}

} // namespace YqCom
