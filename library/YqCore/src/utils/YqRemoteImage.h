#pragma once

#include "YqCoreExport.h"

#include <functional>
#include <string>

// Images the backend names (room backgrounds, avatars) reach an image source
// only as a local copy: the engine's image loader would otherwise open
// whatever the value names, a device, a private file or a network stream, on
// the graphics thread. Only http(s) addresses are accepted; they are fetched
// with TLS checks on, a time-out and a size cap into the cache folder under
// the SHA-256 of the address, and the source is given that path. A copy is
// kept and handed out only while it decodes whole as a PNG, JPEG or BMP
// picture, opened as nothing else.
class YQCORE_API YqRemoteImage {
public:
    enum Result {
        REFUSED = 0, // not an http(s) address (never opened), or no queue to fetch it
        READY = 1,   // the copy exists: path holds it
        PENDING = 2  // a download task is queued: apply runs when it ends
    };

    // Called on the OBS queue's worker once a queued download ended; path is
    // empty when it failed.
    using Apply = std::function<void(bool ok, const std::string &path)>;

    static constexpr long long kMaxBytes = 20LL * 1024 * 1024;
    static constexpr int kTimeoutSeconds = 20;

    // An http or https address with a host and no ".." segment.
    static bool IsAcceptedUrl(const std::string &value);
    // The copy's path for an accepted address ("" for any other value or
    // without a cache folder).
    static std::string CachePath(const std::string &url);
    // Path of an existing copy; false when there is none. A copy that no
    // longer decodes as a picture is removed (and so fetched again).
    static bool FindCached(const std::string &url, std::string &path);
    // Fetches the address into its copy on the calling thread, which must not
    // be the Qt main thread. A status other than 200, a body over kMaxBytes,
    // an empty body or one that is no whole picture leaves no copy.
    static bool Download(const std::string &url, std::string &path);
    // The copy at once when it exists; otherwise queues a download on the
    // OBS queue (PENDING) that ends in apply. A download of the address that
    // is already pending is joined, not repeated: every apply waiting for it
    // runs when it ends. Refused values log a warning.
    static Result Resolve(const std::string &url, std::string &path, const Apply &apply);
};
