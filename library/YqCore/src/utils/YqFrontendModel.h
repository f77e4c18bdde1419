#pragma once

// The platform's web pages whose addresses the client builds.
namespace YqFrontendModel {

enum URL_TYPE : int {
    URL_LIVE_ENTRANCE = 0,
    URL_COURSEWARE_IFRAME = 1,
    URL_FILE_DISK = 2,
    URL_BOARD = 3,
    URL_ONLINE_LIST = 4,
    URL_SHARE_PAGE = 5,
    URL_PC_CLIENT = 6,
    URL_CHART = 7,
};

} // namespace YqFrontendModel
