/*
 * Serves the toolbox layout, its icons and several fault answers, each registered once through
 * Answer. Layout builds the JSON by string concatenation from one tool template. Each icon URL
 * points at ToolboxIconBase, which takes the icon host address from the server. The icon paths
 * return the two PNG strings. The fault paths vary status, content type, size, chunking, hanging
 * and redirects.
 */
#include "YqToolboxRoutes.h"

#include "BackendServer.h"

namespace yqbackend {

namespace {

constexpr const char *kLayoutPath = "/_qt_client/yq.toolbox.get_layout/1.0.0";
// 8 * 1024 * 1024 = 8388608 zero bytes.
constexpr size_t kBigBodyBytes = 8u * 1024u * 1024u;

// Only body and content type are set; the status is BackendResponse's default.
BackendResponse Png(const std::string &body) {
    BackendResponse response;
    response.strBody = body;
    response.strContentType = "image/png";
    return response;
}

std::string Layout(const std::string &icons) {
    // tool_name_en reuses the tag; tool_title repeats the name.
    const auto tool = [&icons](const std::string &tag, const std::string &name, bool enabled, int guide) {
        return R"({"tool_tag": ")" + tag + R"(", "tool_name": ")" + name + R"(", "tool_name_en": ")" + tag +
               R"(", "tool_title": ")" + name + R"(", "is_enable": )" + (enabled ? "true" : "false") +
               R"(, "state": 1, "web_width": 800, "web_height": 450, "guide_type": )" + std::to_string(guide) +
               R"(, "url_type": 1, "url": "https://h5.yq.localhost/tool/)" + tag + R"(", "help_url": "",
               "img_url_1x": ")" +
               icons + "/toolbox/icon/" + tag + R"(.png", "img_url_2x": ")" + icons + "/toolbox/icon/" + tag +
               R"(@2x.png", "img_url_1x_disable": ")" + icons + "/toolbox/icon/" + tag +
               R"(_disable.png", "img_url_2x_disable": ")" + icons + "/toolbox/icon/" + tag +
               R"(_disable@2x.png", "dialog_msg": {"chinese": "即将开放", "english": "Coming soon"}})";
    };
    // Two groups: Interaction, holding ANSWER_SHEET and IN_TRAY, with its name shown; and
    // Marketing, holding COUPONS, with is_show_name false.
    return R"([{"name": "互动", "name_en": "Interaction", "is_show_name": true, "list": [)" +
           tool("ANSWER_SHEET", "答题器", true, 0) + ", " + tool("IN_TRAY", "网盘", true, 0) +
           R"(]}, {"name": "营销", "name_en": "Marketing", "is_show_name": false, "list": [)" +
           tool("COUPONS", "优惠券", true, 0) + "]}]";
}

} // namespace

std::string ToolboxIconBase(const BackendServer &server) {
    return "https://" + server.HttpsHost("cdn.yq.localhost");
}

const std::string &ToolboxIconPng() {
    // The length is passed explicitly because the bytes contain zeros; the char-pointer
    // constructor alone would stop at the first zero.
    static const std::string png("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04"
                                 "\x00\x00\x00\x04\x08\x02\x00\x00\x00\x26\x93\x09\x29\x00\x00\x00\x11\x49\x44\x41"
                                 "\x54\x78\x9c\x63\x90\x9b\xf0\x1f\x8e\x18\x88\xe3\x00\x00\xab\x62\x1a\xd1\x1f\xcf"
                                 "\x23\x12\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
                                 74);
    // A function-local static, built once, so returned references stay valid.
    return png;
}

const std::string &ToolboxDisabledIconPng() {
    // Same pattern as the enabled icon, with length 72.
    static const std::string png("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04"
                                 "\x00\x00\x00\x04\x08\x02\x00\x00\x00\x26\x93\x09\x29\x00\x00\x00\x0f\x49\x44\x41"
                                 "\x54\x78\x9c\x63\x58\x80\x04\x18\x88\xe3\x00\x00\x0c\x61\x1e\x01\xca\x40\xbd\xcd"
                                 "\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
                                 72);
    return png;
}

void AddToolboxRoutes(BackendServer &server) {
    // The layout is built at registration, so it holds the icon host address the server gives at
    // that moment.
    server.Answer(kLayoutPath, BackendResponse::Envelope(Layout(ToolboxIconBase(server))));
    // TOOL gets icon paths although no tool in the layout uses that tag.
    for (const char *tag : {"ANSWER_SHEET", "IN_TRAY", "COUPONS", "TOOL"}) {
        const std::string base = std::string("/toolbox/icon/") + tag;
        server.Answer(base + ".png", Png(ToolboxIconPng()));
        server.Answer(base + "_disable.png", Png(ToolboxDisabledIconPng()));
    }
    server.Answer("/toolbox/fault/404", BackendResponse::Text("<html>not found</html>", 404));
    BackendResponse html = BackendResponse::Text("<html><body>maintenance</body></html>");
    html.strContentType = "text/html";
    server.Answer("/toolbox/fault/html", html);
    // The body is the icon's 74 bytes followed by 8388608 zeros, 8388682 bytes in all.
    BackendResponse big = Png(ToolboxIconPng() + std::string(kBigBodyBytes, '\0'));
    server.Answer("/toolbox/fault/big", big);
    // The same response is registered again under a second path, this time flagged as chunked.
    big.bChunked = true;
    server.Answer("/toolbox/fault/big-chunked", big);
    BackendResponse hang = Png(ToolboxIconPng());
    // bHang holds this answer until ReleaseHangs.
    hang.bHang = true;
    server.Answer("/toolbox/fault/hang", hang);
    // A 302 with an empty body; the redirect target is only in the Location header.
    BackendResponse toFile = BackendResponse::Text("", 302);
    toFile.headers.emplace_back("Location", "file:///etc/hostname");
    server.Answer("/toolbox/fault/to-file", toFile);
}

} // namespace yqbackend
