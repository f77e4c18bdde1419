/*
 * Gathers process-wide helpers: JSON field readers, text filtering and truncation for display,
 * cache and config paths, front-end addresses chosen by the configured backend environment, and
 * facts about the host read from Qt's interface list and Linux /proc files. The host's IP address,
 * MAC address, network type and OS version live in globals under one mutex; the IP address and OS
 * version are worked out once, while the MAC search repeats until it finds one. Texts shown to the
 * user come from YqTextLookup.
 */
#include "YqUtils.h"

#include "Cache.h"
#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqTextLookup.h"

#include <util/platform.h>

#include <QNetworkInterface>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char *const kCacheFolder = "Mivora/cache";

// The platform's web front ends per backend environment.
struct FrontendHosts {
    // Matched exactly against the BackendEnv config value.
    const char *env;
    const char *components;
    const char *pcClient;
};

const FrontendHosts kFrontendHosts[] = {
    {"current", "https://components.mivora.example/", "https://pc.mivora.example/live_pc/"},
    {"inside", "https://components.inside.mivora.example/", "https://pc.inside.mivora.example/live_pc/"},
    {"test", "https://components.test.mivora.example/", "https://pc.test.mivora.example/live_pc/"},
};

// The production H5 host; other environments insert their name as the
// second label.
const char *const kH5HostFirstLabel = "h5";
const char *const kH5HostRest = "mivora.example";

// Host facts computed once and kept for the life of the process.
std::mutex g_factsMutex;
std::string g_strOSVersion;
std::string g_strHostIp;
std::string g_strHostMac;
int g_nNetType = 0;

std::string BackendEnv() {
    return YqConfig::GetInstance()->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", "BackendEnv");
}

// Null for an unknown or empty environment; callers then build addresses on an empty host.
const FrontendHosts *HostsOf(const std::string &env) {
    for (const FrontendHosts &hosts : kFrontendHosts) {
        if (env == hosts.env) {
            return &hosts;
        }
    }
    return nullptr;
}

std::string ConfigPath(const char *relative) {
    char path[2048] = {};
    // os_get_config_path returns the written length; zero or less means no path, and callers treat
    // "" as failure.
    if (os_get_config_path(path, sizeof path, relative) <= 0) {
        return "";
    }
    return path;
}

// Whether the filter keeps one UTF-16 code unit.
bool KeepUnit(char16_t unit) {
    switch (unit) {
    case 10:
    case 13:
    case 32:
    case 0x3000:
    // The no-break space lies below 255, so it needs its own case to be dropped, as do LF, CR and
    // the plain space.
    case 0x00A0:
        return false;
    default:
        // Keeps the range up to 254 and the CJK Unified Ideographs block; surrogate halves, and so
        // emoji, fall outside both and are dropped.
        return unit < 255 || (unit >= 0x4E00 && unit <= 0x9FFF);
    }
}

QString Filtered(const std::string &in) {
    const QString text = QString::fromStdString(in);
    QString kept;
    kept.reserve(text.size());
    // Walks UTF-16 code units, not code points.
    for (const QChar ch : text) {
        if (KeepUnit(ch.unicode())) {
            kept.append(ch);
        }
    }
    return kept;
}

// The value of a "Name: value" line of a /proc file, "" when absent.
std::string ProcField(const char *file, const std::string &name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        // /proc/cpuinfo pads its keys with tabs before the colon, so trailing blanks are trimmed
        // before comparing.
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
            key.pop_back();
        }
        if (key == name) {
            const auto start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

// A "<number> kB" field of a /proc file in MiB, 0 when absent.
uint64_t ProcKiBField(const char *file, const std::string &name) {
    const std::string value = ProcField(file, name);
    // strtoull stops at the space before "kB"; the shift by 10 turns KiB into MiB, so "16384 kB"
    // gives 16.
    return value.empty() ? 0 : std::strtoull(value.c_str(), nullptr, 10) >> 10;
}

bool IsUsable(const QNetworkInterface &iface, bool needRunning) {
    const auto flags = iface.flags();
    // needRunning also demands IsRunning, which the two stricter MAC passes use.
    return flags.testFlag(QNetworkInterface::IsUp) && !flags.testFlag(QNetworkInterface::IsLoopBack) &&
           (!needRunning || flags.testFlag(QNetworkInterface::IsRunning));
}

bool HasBroadcast(const QNetworkInterface &iface) {
    for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
        if (!entry.broadcast().isNull()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool YqUtils::CheckJsonIsValid(const json11::Json &value, YqCommonDef::BASIC_DATA_TYPE kind) {
    // Null fails for every kind; any kind other than bool, string or number accepts an object or
    // an array.
    if (value.is_null()) {
        return false;
    }
    switch (kind) {
    case YqCommonDef::BASIC_DATA_TYPE_BOOL:
        return value.is_bool();
    case YqCommonDef::BASIC_DATA_TYPE_STRING:
        return value.is_string();
    case YqCommonDef::BASIC_DATA_TYPE_NUMBER:
        return value.is_number();
    default:
        return value.is_object() || value.is_array();
    }
}

bool YqUtils::ParseJsonPropertyToBoole(const json11::Json &value) {
    return value.is_bool() && value.bool_value();
}

int YqUtils::ParseJsonPropertyToInt(const json11::Json &value, int fallback) {
    // json11's int_value truncates a fractional number.
    return value.is_number() ? value.int_value() : fallback;
}

std::string YqUtils::ParseJsonPropertyToString(const json11::Json &value) {
    return value.is_string() ? value.string_value() : "";
}

void YqUtils::FormatCustomResponseToJson(const json11::Json &in, json11::Json &out) {
    // A non-container input leaves out unchanged; a container without a string "data" member sets
    // out to null, as does a data text that fails to parse.
    if (!in.is_object() && !in.is_array()) {
        return;
    }
    const json11::Json &data = in["data"];
    if (!data.is_string()) {
        out = json11::Json();
        return;
    }
    std::string err;
    out = json11::Json::parse(data.string_value(), err);
}

void YqUtils::FilterUnexpectedChars(const std::string &in, std::string &out) {
    out = Filtered(in).toStdString();
}

void YqUtils::SubString(const std::string &in, int n, bool ellipsis, std::string &out) {
    const QString filtered = Filtered(in);
    // Counts UTF-16 units of the filtered text: "abcdef" with n 3 and ellipsis gives "abc..."; n
    // below zero, or not below the length, returns the whole filtered text without dots.
    if (n >= 0 && n < filtered.size()) {
        out = filtered.left(n).toStdString();
        if (ellipsis) {
            out += "...";
        }
        return;
    }
    out = filtered.toStdString();
}

void YqUtils::GetLimitString(const QString &in, int width, QString &out) {
    int used = 0;
    int taken = 0;
    // Units below 256 count 1 and others 2, and a unit is taken while the count is still below
    // width, so the last one can overshoot: "ab中文" with width 3 takes a, b and 中 (count 4) and
    // gives "ab中...".
    while (used < width && taken < in.size()) {
        used += in.at(taken).unicode() < 256 ? 1 : 2;
        ++taken;
    }
    out = in.left(taken);
    if (taken < in.size()) {
        out += "...";
    }
}

std::string YqUtils::UTF8ToGBK(const char *utf8) {
    return utf8 != nullptr ? utf8 : "";
}

std::wstring YqUtils::UTF8ToWideChar(const char *utf8) {
    return utf8 != nullptr ? QString::fromUtf8(utf8).toStdWString() : std::wstring();
}

void YqUtils::GenerateUUID(std::string &out) {
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<int> digit(0, 15);
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "0123456789abcdef"[digit(generator)];
        }
        return text;
    };
    // The fixed "4" and "a" digits give the version-4, variant-1 layout of a random UUID.
    out = digits(8) + "-" + digits(4) + "-4" + digits(3) + "-a" + digits(3) + "-" + digits(12);
}

bool YqUtils::GetCachePath(std::string &out) {
    const std::string folder = ConfigPath(kCacheFolder);
    if (folder.empty()) {
        YQ_LOG_ERROR("获取目录路径[%s]失败.", kCacheFolder);
        return false;
    }
    // out is set even when the folder does not exist; the result tells whether it is a directory.
    out = folder + "/";
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

bool YqUtils::GetCacheHeadPath(const std::string &name, std::string &out) {
    const std::string folder = ConfigPath(kCacheFolder);
    if (folder.empty()) {
        YQ_LOG_ERROR("获取目录路径[%s]失败.", kCacheFolder);
        return false;
    }
    // The name comes from outside: it may only name a file in the cache folder.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        YQ_LOG_WARN("头像缓存名称无效.");
        return false;
    }
    out = UTF8ToGBK(folder.c_str()) + "/" + name + "_head.png";
    std::error_code ec;
    return fs::exists(out, ec);
}

void YqUtils::GetSystemCacheFolderAddress(std::string &out) {
    out = ConfigPath(kCacheFolder);
}

void YqUtils::GetSystemConfigFolderAddress(std::string &out) {
    out = ConfigPath(YqConfig::kConfigFolder);
}

std::string YqUtils::GetFrontendLoaclDir() {
    return "webres";
}

// Removes the folder in-process: no shell, no command text built from the path.
bool YqUtils::RemoveDir(const std::string &dir) {
    std::error_code ec;
    // symlink_status makes a dangling link count as present; remove_all then removes the link
    // itself, not its target.
    if (dir.empty() || !fs::exists(fs::symlink_status(dir, ec))) {
        return false;
    }
    fs::remove_all(dir, ec);
    if (ec) {
        YQ_LOG_ERROR("删除目录失败: %s", ec.message().c_str());
        return false;
    }
    return true;
}

std::string YqUtils::GetFrontendHost() {
    const FrontendHosts *hosts = HostsOf(BackendEnv());
    return hosts != nullptr ? hosts->components : "";
}

std::string YqUtils::GetFrontendUrl(YqFrontendModel::URL_TYPE kind) {
    const std::string appId = Cache::GetInstance()->GetString("YqRoomConfigCache.strAppId");
    const std::string env = BackendEnv();
    const FrontendHosts *hosts = HostsOf(env);
    // Any language other than simplified Chinese gives "en".
    std::string language = YqTextLookup::GetInstance()->GetCurLang() == YqCommonDef::LANGUAGE_ZH_CN ? "zh" : "en";
    const std::string query = "?app_id=" + appId + "&language=";
    const std::string base = hosts != nullptr ? hosts->components : "";

    switch (kind) {
    case YqFrontendModel::URL_LIVE_ENTRANCE:
        return base + "liveEntrance.html" + query + language + "#/";
    case YqFrontendModel::URL_COURSEWARE_IFRAME:
        return base + "courseWareIframe/" + query + language;
    case YqFrontendModel::URL_FILE_DISK:
        return base + "fileDisk.html" + query + language;
    case YqFrontendModel::URL_BOARD:
        return base + "board.html" + query + language;
    case YqFrontendModel::URL_ONLINE_LIST:
        if (Cache::GetInstance()->GetBool("YqLoginCache.bIsTraining")) {
            // "zh" becomes "zhCompany" for a training room, for example.
            language += "Company";
        }
        return base + "onlineList.html" + query + language;
    case YqFrontendModel::URL_CHART:
        return base + "chart.html" + query + language;
    case YqFrontendModel::URL_PC_CLIENT:
        // The client page takes no app or language query.
        return hosts != nullptr ? hosts->pcClient : "";
    case YqFrontendModel::URL_SHARE_PAGE: {
        // A page address cached for the room wins over the built one.
        const std::string page = YqLiveRoomCache::GetInstance()->GetShareLivingRoomCacheConst().strPageUrl;
        if (!page.empty()) {
            return page;
        }
        // The production environment uses the host without an environment label; any other, such
        // as "test", puts its name between the first label and the rest.
        const std::string h5Host = env == "current" ? std::string(kH5HostFirstLabel) + "." + kH5HostRest
                                                    : std::string(kH5HostFirstLabel) + "." + env + "." + kH5HostRest;
        return "https://" + appId + "." + h5Host + "/v2/course/alive/" +
               Cache::GetInstance()->GetString("YqRoomConfigCache.strAliveId");
    }
    default:
        return base;
    }
}

std::string YqUtils::GetHostIpAddress() {
    std::lock_guard<std::mutex> lock(g_factsMutex);
    if (g_strHostIp.empty()) {
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol &&
                address != QHostAddress(QHostAddress::LocalHost)) {
                g_strHostIp = address.toString().toStdString();
                break;
            }
        }
        if (g_strHostIp.empty()) {
            g_strHostIp = "127.0.0.1";
        }
    }
    return g_strHostIp;
}

std::string YqUtils::GetHostMacAddress() {
    std::lock_guard<std::mutex> lock(g_factsMutex);
    if (!g_strHostMac.empty()) {
        return g_strHostMac;
    }
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    const auto search = [&](auto accept) {
        for (const QNetworkInterface &iface : interfaces) {
            if (accept(iface) && !iface.hardwareAddress().isEmpty()) {
                return iface.hardwareAddress().toUpper().toStdString();
            }
        }
        return std::string();
    };
    // Three passes, each looser: running with a broadcast address, then running, then merely up.
    // An empty result is not cached, so the search runs again on the next call.
    g_strHostMac = search([](const QNetworkInterface &i) { return IsUsable(i, true) && HasBroadcast(i); });
    if (g_strHostMac.empty()) {
        g_strHostMac = search([](const QNetworkInterface &i) { return IsUsable(i, true); });
    }
    if (g_strHostMac.empty()) {
        g_strHostMac = search([](const QNetworkInterface &i) { return IsUsable(i, false); });
    }
    return g_strHostMac;
}

void YqUtils::GetHostNetTypeString(std::string &name, std::string &kind) {
    int type = 0;
    {
        std::lock_guard<std::mutex> lock(g_factsMutex);
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
            if (!IsUsable(iface, true)) {
                continue;
            }
            // Interfaces here are named "enp3s0" or "wlan0", not "以太网" or
            // "WLAN": the interface type says which kind it is.
            const QString readable = iface.humanReadableName();
            const bool named = readable.contains(QStringLiteral("以太网")) || readable.contains(QStringLiteral("WLAN"));
            const bool typed = iface.type() == QNetworkInterface::Ethernet || iface.type() == QNetworkInterface::Wifi;
            if (named || typed) {
                // Kept across calls: when no interface matches, the type found last stays in
                // force.
                g_nNetType = static_cast<int>(iface.type());
                break;
            }
        }
        type = g_nNetType;
    }
    YqTextLookup *texts = YqTextLookup::GetInstance();
    // Both outputs start as the unknown text, and only Ethernet or Wi-Fi replaces them.
    name = kind = texts->Str("YqRoomQuality.Unknow");
    if (type == QNetworkInterface::Ethernet) {
        name = texts->Str("YqRoomQuality.NetLan");
        kind = texts->Str("YqRoomQuality.NetTypeLan");
    } else if (type == QNetworkInterface::Wifi) {
        name = texts->Str("YqRoomQuality.NetWlan");
        kind = texts->Str("YqRoomQuality.NetTypeWlan");
    }
}

void YqUtils::GetCPUInfo(unsigned &cores) {
    cores = static_cast<unsigned>(os_get_physical_cores());
}

void YqUtils::GetCPUInfo(std::string &model, unsigned long &mhz) {
    // /proc/cpuinfo repeats each field per processor and the first one is taken; an output stays
    // as it was when its field is absent.
    const std::string name = ProcField("/proc/cpuinfo", "model name");
    if (!name.empty()) {
        model = name;
    }
    const std::string clock = ProcField("/proc/cpuinfo", "cpu MHz");
    if (!clock.empty()) {
        // Rounded to the nearest whole MHz.
        mhz = static_cast<unsigned long>(std::strtod(clock.c_str(), nullptr) + 0.5);
    }
}

void YqUtils::GetOSMemoryInfo(uint64_t &process, uint64_t &used, uint64_t &total) {
    total = ProcKiBField("/proc/meminfo", "MemTotal");
    const uint64_t available = ProcKiBField("/proc/meminfo", "MemAvailable");
    // Clamped at zero should the available figure ever exceed the total.
    used = total >= available ? total - available : 0;
    // This process's own anonymous memory, resident or swapped out.
    process = ProcKiBField("/proc/self/status", "RssAnon") + ProcKiBField("/proc/self/status", "VmSwap");
}

// Read from /proc/self/statm directly: the engine's figure for the virtual
// size comes in pages here, not bytes.
void YqUtils::GetProcMemoryUsage(unsigned &resident, unsigned &virtualSize) {
    resident = virtualSize = 0;
    std::ifstream statm("/proc/self/statm");
    uint64_t sizePages = 0;
    uint64_t residentPages = 0;
    // The first two fields are the total and resident sizes in pages; a failed read leaves both
    // outputs at 0.
    if (!(statm >> sizePages >> residentPages)) {
        return;
    }
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // Pages times page size, shifted by 20, gives MiB: 25600 pages of 4096 bytes give 100.
    resident = static_cast<unsigned>((residentPages * page) >> 20);
    virtualSize = static_cast<unsigned>((sizePages * page) >> 20);
}

std::string YqUtils::GetOSVersion() {
    std::string version;
    {
        std::lock_guard<std::mutex> lock(g_factsMutex);
        if (g_strOSVersion.empty()) {
            struct utsname name = {};
            int major = 0;
            int minor = 0;
            int build = 0;
            if (uname(&name) == 0) {
                // Reads up to three leading numbers of the release; any it cannot parse stay 0,
                // and a failed uname leaves the name empty, so "Linux" is used.
                sscanf(name.release, "%d.%d.%d", &major, &minor, &build);
            }
            char text[128];
            snprintf(text, sizeof text, "%s-%d.%d.%d", name.sysname[0] != '\0' ? name.sysname : "Linux", major, minor,
                     build);
            g_strOSVersion = text;
        }
        version = g_strOSVersion;
    }
    // Written to the request parameters on every call, not only the first.
    Cache::GetInstance()->Set("YqRequestParamCache.strCV", version);
    return version;
}

// Only very old Windows releases are refused; this build never runs on one.
bool YqUtils::CheckWindowsOS() {
    return false;
}
