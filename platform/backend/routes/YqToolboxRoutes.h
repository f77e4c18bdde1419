#pragma once

#include <string>

namespace yqbackend {
class BackendServer;

// The toolbox family: the layout (an array of groups, each with its "list"
// of tools, tags "IN_TRAY" and "COUPONS" among them) whose icons live on the
// icon host "cdn.yq.localhost" of the same server, the icons themselves (a
// small PNG and its grey disabled form) and icon fault paths:
//   /toolbox/icon/<name>.png, /toolbox/icon/<name>_disable.png  the pictures
//   /toolbox/fault/404          404 with a page
//   /toolbox/fault/html         200 with an HTML page
//   /toolbox/fault/big          200 with 8 MiB of PNG-headed bytes
//   /toolbox/fault/big-chunked  the same without a length (chunked)
//   /toolbox/fault/hang         answers only after ReleaseHangs
//   /toolbox/fault/to-file      302 to a file URL
void AddToolboxRoutes(BackendServer &server);

// The icon host's base address over TLS: "https://cdn.yq.localhost:<port>".
std::string ToolboxIconBase(const BackendServer &server);

// The two pictures the icon paths answer.
const std::string &ToolboxIconPng();
const std::string &ToolboxDisabledIconPng();
} // namespace yqbackend
