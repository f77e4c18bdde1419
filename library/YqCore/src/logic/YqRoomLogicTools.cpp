// The interactive toolbox: the backend's layout merged into the live-room
// cache, and the tool icons fetched into the cache folder, each checked to
// be a picture before it replaces anything.
#include "YqRoomLogic.h"

#include "Cache.h"
#include "YqBusinessManager.h"
#include "YqFrontendModel.h"
#include "YqHttp.h"
#include "YqImage.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetwork.h"
#include "YqNetworkManager.h"
#include "YqRedact.h"
#include "YqUtils.h"

#include <json11.hpp>
#include <util/bmem.h>
#include <util/platform.h>

#include <QUrl>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Icon downloads give up after 8 seconds and accept at most 2 MiB (2097152 bytes). Tags longer
// than 200 bytes cannot name an icon file.
constexpr int kIconTimeoutSeconds = 8;
constexpr int64_t kMaxIconBytes = 2 * 1024 * 1024;
constexpr size_t kMaxTagBytes = 200;

// Exact, case-sensitive matches only; "lucky_draw" is not commercial.
bool IsCommercialTag(const std::string &tag) {
    return tag == "LUCKY_DRAW" || tag == "TAKE_THE_GOODS" || tag == "COUPONS" || tag == "RECOMMEND_CARD";
}

// Missing JSON keys read as false, 0 or empty text through json11's accessors.
YqToolItem ReadTool(const json11::Json &item, bool personal) {
    YqToolItem tool;
    tool.bIsEnable = item["is_enable"].bool_value();
    tool.nState = item["state"].int_value();
    tool.nWebWidth = item["web_width"].int_value();
    tool.nWebHeight = item["web_height"].int_value();
    tool.nGuideType = item["guide_type"].int_value();
    tool.nUrlType = item["url_type"].int_value();
    tool.strToolTag = item["tool_tag"].string_value();
    tool.strToolName = item["tool_name"].string_value();
    tool.strToolNameEn = item["tool_name_en"].string_value();
    tool.strToolTitle = item["tool_title"].string_value();
    tool.strToolTitleEn = item["tool_title_en"].string_value();
    // An IN_TRAY tool ignores the backend's url and opens the file disk page instead.
    tool.strUrl = tool.strToolTag == "IN_TRAY"
                      ? YqUtils::GetFrontendUrl(YqFrontendModel::URL_FILE_DISK) + "&scene=discuss&type=all"
                      : item["url"].string_value();
    tool.strHelpUrl = item["help_url"].string_value();
    tool.strImgUrl2x = item["img_url_2x"].string_value();
    tool.strImgUrl1x = item["img_url_1x"].string_value();
    tool.strImgUrl2xDisable = item["img_url_2x_disable"].string_value();
    tool.strImgUrl1xDisable = item["img_url_1x_disable"].string_value();
    tool.strAdminDetailUrl = item["admin_detail_url"].string_value();
    tool.strServiceBuyUrl = item["service_buy_url"].string_value();
    tool.strDialogMsgChinese = item["dialog_msg"]["chinese"].string_value();
    tool.strDialogMsgEnglish = item["dialog_msg"]["english"].string_value();
    // In a personal room the four commercial tools are switched off and given guide type 1,
    // whatever the backend sent.
    if (personal && IsCommercialTag(tool.strToolTag)) {
        tool.bIsEnable = false;
        tool.nGuideType = 1;
    }
    return tool;
}

// True when the icon is already in the cache folder and readable.
bool IconCached(const std::string &path) {
    // A file that exists but cannot be read counts as missing, so it is fetched again.
    if (!os_file_exists(path.c_str())) {
        return false;
    }
    char *text = os_quick_read_utf8_file(path.c_str());
    const bool readable = text != nullptr;
    bfree(text);
    return readable;
}

void QueueIconDownload(const YqToolItem &tool, const std::string &cacheFolder) {
    if (!YqRoomLogic::IsSafeToolTag(tool.strToolTag)) {
        YQ_LOG_WARN("<<< [直播间业务] tool tag [%s] cannot name an icon file, no icon", tool.strToolTag.c_str());
        return;
    }
    const std::string path = cacheFolder + tool.strToolTag;
    // When the main icon is already cached nothing is queued, so the disabled icon is not fetched
    // in that case either.
    if (IconCached(path)) {
        YQ_LOG_INFO("<<< [AddLogTest][直播间业务] 文件:%s 已存在, Win url: %s, Mac url: %s", path.c_str(),
                    tool.strImgUrl1x.c_str(), tool.strImgUrl2x.c_str());
        return;
    }
    YqBusinessManager *manager = YqBusinessManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    // Plain copies go into the lambda because the task runs later on the room queue, after tool
    // may be gone.
    const std::string iconUrl = tool.strImgUrl1x;
    const std::string disabledUrl = tool.strImgUrl1xDisable;
    manager->AddRoomExecuteTask(
        [iconUrl, path, disabledUrl] { YqRoomLogic::DownloadToolIcon(iconUrl, path, disabledUrl); }, "",
        YqCommonDef::TASK_EXEC_ALWAYS);
}

void MergeToolGroup(YqInteractiveToolCache &table, int index, const json11::Json &group, bool personal,
                    const std::string &cacheFolder) {
    YqToolGroup key;
    key.nIndex = index;
    key.strName = group["name"].string_value();
    key.strNameEn = group["name_en"].string_value();
    key.bIsShowName = group["is_show_name"].bool_value();
    const auto found = table.mapToolGroups.find(key);
    // The stored tools are the starting point and new entries overwrite indexes 0 to n-1. With 5
    // stored tools and a new list of 3, indexes 3 and 4 stay.
    std::map<int, YqToolItem> tools = found != table.mapToolGroups.end() ? found->second : std::map<int, YqToolItem>();
    if (group["list"].is_array()) {
        int j = 0;
        for (const json11::Json &item : group["list"].array_items()) {
            YqToolItem tool = ReadTool(item, personal);
            // An empty cache folder means no icon is fetched; the tools are still merged.
            if (!cacheFolder.empty()) {
                QueueIconDownload(tool, cacheFolder);
            }
            tools[j++] = tool;
        }
    }
    if (found != table.mapToolGroups.end()) {
        found->second = tools; // a known group keeps its stored names
    } else {
        table.mapToolGroups.emplace(key, tools);
    }
}

// Only web addresses with a host name are fetched: no file, ftp or data URLs.
bool IsWebAddress(const std::string &address, QUrl &url) {
    url = QUrl(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

// Pins the address's own host to its cached address; the URL keeps the name.
void PinHost(YqHttp &http, const std::string &address, const QUrl &url) {
    YqNetwork *network = YqNetwork::GetInstance();
    if (network == nullptr) {
        return;
    }
    std::string copy = address;
    std::string host;
    std::string ip;
    if (network->TransformHostUrl(copy, host, ip)) {
        const int port = url.port(url.scheme().toLower() == "https" ? 443 : 80);
        http.SetResolve(host, port, ip);
    }
}

// Refuses a failed transfer, a status outside 200..299, an unreadable, empty or over-2-MiB file,
// and last a file that YqImage cannot open as a picture.
bool KeepDownloadedIcon(const YqHttp &http, bool transferred, const std::string &part) {
    const int status = http.GetStatusCode();
    std::error_code ec;
    const uintmax_t size = fs::file_size(fs::u8path(part), ec);
    if (!transferred || status < 200 || status > 299 || ec || size == 0 ||
        size > static_cast<uintmax_t>(kMaxIconBytes)) {
        YQ_LOG_WARN("<<< [直播间业务] icon download refused: curl %d, status %d, %llu bytes", http.GetErrorCode(),
                    status, static_cast<unsigned long long>(ec ? 0 : size));
        return false;
    }
    YqImage image;
    if (!image.OpenPicture(part.c_str())) {
        YQ_LOG_WARN("<<< [直播间业务] icon download refused: not a picture");
        return false;
    }
    return true;
}

// One icon into target through a temporary file beside it: a failure leaves
// no file, or the earlier good one.
void FetchIcon(const std::string &address, const std::string &target) {
    if (address.empty()) {
        return;
    }
    if (IconCached(target)) {
        YQ_LOG_INFO("<<< [直播间业务] icon %s already present", target.c_str());
        return;
    }
    QUrl url;
    if (!IsWebAddress(address, url)) {
        YQ_LOG_WARN("<<< [直播间业务] icon address refused (not http/https): %s", YqRedact::Url(address).c_str());
        return;
    }
    std::error_code ec;
    // A failure to create the folder is ignored here; the download into it then fails and is
    // refused.
    fs::create_directories(fs::u8path(target).parent_path(), ec);
    YqHttp http;
    http.SetTimeout(kIconTimeoutSeconds);
    http.SetAllowedProtocols("http,https");
    http.SetMaxDownloadBytes(kMaxIconBytes);
    PinHost(http, address, url);
    // The download goes to a ".part" file, so target only ever holds a complete, checked picture.
    const std::string part = target + ".part";
    const bool transferred = http.DownloadImageToFile(address.c_str(), part.c_str());
    if (KeepDownloadedIcon(http, transferred, part)) {
        fs::rename(fs::u8path(part), fs::u8path(target), ec);
        if (!ec) {
            return;
        }
        YQ_LOG_WARN("<<< [直播间业务] icon %s not stored: %s", target.c_str(), ec.message().c_str());
    }
    // Reached on refusal or on a failed rename; removing a missing part file only sets ec, which
    // is ignored.
    fs::remove(fs::u8path(part), ec);
}

} // namespace

// The separator set is built with an explicit length of 3 so it really contains NUL; from a plain
// C string the NUL would end the set early. "a/b", ".." and "" are refused.
bool YqRoomLogic::IsSafeToolTag(const std::string &tag) {
    return !tag.empty() && tag.size() <= kMaxTagBytes && tag != "." && tag != ".." &&
           tag.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The disabled icon goes beside the main one with the suffix "_disable". Each fetch checks its own
// cached file, so one may exist without the other.
void YqRoomLogic::DownloadToolIcon(const std::string &iconUrl, const std::string &path,
                                   const std::string &disabledUrl) {
    FetchIcon(iconUrl, path);
    FetchIcon(disabledUrl, path + "_disable");
}

// Only starts the tools request and always returns true; nothing is parsed here.
bool YqRoomLogic::ParseToolData() {
    YQ_LOG_INFO("<<< [直播间业务] 解析工具箱数据开始");
    YqNetworkManager::GetInstance()->GetToolsInfo();
    YQ_LOG_INFO("<<< [AddLogTest][直播间业务] 解析工具箱数据结束");
    return true;
}

void YqRoomLogic::onGetToolsInfoRequest(int ret, std::string strToolsInfo) {
    // The whole cache table is copied, merged and written back. A failed request or invalid JSON
    // returns early, so the cache stays as it was and no signal is sent.
    YqInteractiveToolCache table = YqLiveRoomCache::GetInstance()->GetInteractiveToolCache();
    if (ret != 0) {
        return;
    }
    std::string err;
    const json11::Json root = json11::Json::parse(strToolsInfo, err);
    if (!err.empty()) {
        YQ_LOG_INFO("<<< [直播间业务] 解析工具箱json数据失败");
        return;
    }
    const bool personal = Cache::GetInstance()->GetInt("YqRoomConfigCache.nIsPersonal") == 1;
    std::string cacheFolder;
    YqUtils::GetCachePath(cacheFolder);
    // A root that is not an array writes the table back unchanged and still emits
    // sigUpdateToolInfo. Each group's position in the array becomes its index.
    if (root.is_array()) {
        int index = 0;
        for (const json11::Json &group : root.array_items()) {
            MergeToolGroup(table, index++, group, personal, cacheFolder);
        }
    }
    YqLiveRoomCache::GetInstance()->SetInteractiveToolCache(table);
    emit sigUpdateToolInfo();
}
