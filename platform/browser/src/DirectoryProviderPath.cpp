/*
 * Maps a request URL under a provider prefix to a regular file inside the provider's folder, and
 * picks the MIME type to answer with. LookUpDirectoryFile lower-cases the URL's scheme and host
 * and matches it against a prefix already passed through NormalizeProviderPrefix. It then drops
 * the query and fragment, percent-decodes the rest once and rejects unsafe forms. Finally it
 * canonicalizes both the folder and the candidate and checks that the file is contained in the
 * folder. The helpers keep no state.
 */
#include "DirectoryProviderPath.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace browser_engine {
namespace {

// Lower-cases ASCII letters only, independent of the locale.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Scheme and host are case-insensitive; the path is not.
std::string LowerSchemeAndHost(const std::string &url) {
    std::string out = url;
    const size_t scheme = out.find("://");
    if (scheme == std::string::npos) {
        return out;
    }
    const size_t hostEnd = out.find_first_of("/?#", scheme + 3);
    const size_t end = hostEnd == std::string::npos ? out.size() : hostEnd;
    std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(end), out.begin(), LowerAscii);
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = LowerAscii(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Once only: "%252e" stays "%2e". A '%' without two hex digits is kept.
std::string PercentDecode(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%'. For "%4" the '%' and the digit are copied as they
        // are.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // Decoding happens before the safety checks, so "%2e%2e" becomes ".." and "%00"
                // becomes NUL, and both are caught by IsUnsafeRest.
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Splits on '/' and looks for a segment that is exactly "..". "a/../b" gives true, while "a..b"
// and ".../x" give false. Empty segments from "//" or a trailing '/' are visited too.
bool HasDotDotSegment(const std::string &rest) {
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t slash = rest.find('/', start);
        const size_t end = slash == std::string::npos ? rest.size() : slash;
        if (end - start == 2 && rest.compare(start, 2, "..") == 0) {
            return true;
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return false;
}

// A rooted rest must be refused because std::filesystem's operator/ with an absolute right-hand
// side replaces the folder. An empty rest would name the folder itself.
bool IsUnsafeRest(const std::string &rest) {
    if (rest.empty() || rest.find('\0') != std::string::npos || rest.find('\\') != std::string::npos) {
        return true;
    }
    const bool rooted = rest.front() == '/';
    const bool drive = rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
    return rooted || drive || HasDotDotSegment(rest);
}

// Compares path components rather than characters, so "/srv/www" does not contain "/srv/wwwx/a"
// ("www" differs from "wwwx"). Both paths are expected to be canonical.
bool IsInside(const std::filesystem::path &file, const std::filesystem::path &folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (f == file.end() || *f != *d) {
            return false;
        }
    }
    return f != file.end(); // the folder itself is not a file inside it
}

} // namespace

std::string NormalizeProviderPrefix(const std::string &prefix) {
    std::string out = LowerSchemeAndHost(prefix);
    if (out.empty() || out.back() != '/') {
        out.push_back('/');
    }
    return out;
}

DirectoryLookup LookUpDirectoryFile(const std::string &prefix, const std::string &folder, const std::string &url) {
    DirectoryLookup result;
    const std::string normalized = LowerSchemeAndHost(url);
    // An empty prefix matches nothing, and a URL shorter than the prefix compares unequal, so both
    // cases give NotMine.
    if (prefix.empty() || normalized.compare(0, prefix.size(), prefix) != 0) {
        return result;
    }
    // From here on any failure returns Refused, because the URL does belong to this provider.
    result.kind = DirectoryLookup::Refused;
    std::string rawRest = normalized.substr(prefix.size());
    rawRest = rawRest.substr(0, rawRest.find_first_of("?#"));
    const std::string rest = PercentDecode(rawRest);
    const std::filesystem::path root(folder);
    if (IsUnsafeRest(rest) || !root.is_absolute()) {
        return result;
    }
    std::error_code ec;
    // canonical fails for a folder that does not exist, so a missing folder refuses every request.
    const std::filesystem::path canonicalRoot = std::filesystem::canonical(root, ec);
    if (ec) {
        return result;
    }
    // canonical follows symlinks, so a link inside the folder that points outside resolves outside
    // and fails IsInside. A file that does not exist sets ec.
    const std::filesystem::path file = std::filesystem::canonical(canonicalRoot / rest, ec);
    if (ec || !IsInside(file, canonicalRoot) || !std::filesystem::is_regular_file(file, ec)) {
        return result;
    }
    result.kind = DirectoryLookup::Found;
    result.file = file;
    return result;
}

// Matches the last extension, dot included, after lower-casing: "Logo.PNG" gives image/png.
// "a.tar.gz" gives octet-stream, and so does a name with no extension.
std::string MimeTypeForPath(const std::filesystem::path &file) {
    static const struct {
        const char *extension;
        const char *mime;
    } kTypes[] = {
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "application/javascript"},
        {".mjs", "application/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".txt", "text/plain"},
        {".xml", "text/xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".bmp", "image/bmp"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".mp4", "video/mp4"},
        {".webm", "video/webm"},
        {".wasm", "application/wasm"},
        {".pdf", "application/pdf"},
    };
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), LowerAscii);
    for (const auto &type : kTypes) {
        if (extension == type.extension) {
            return type.mime;
        }
    }
    return "application/octet-stream";
}

} // namespace browser_engine
