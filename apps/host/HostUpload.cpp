/*
 * Uploads a generated file to a loopback object store and checks that the same bytes arrived. It
 * creates a private work folder and starts the store. It points the app settings at the store,
 * using one CA bundle that joins the backend's CA with the store's, and then refreshes the storage
 * credentials. It uploads the file while counting progress callbacks. The stored object is
 * compared byte for byte with the generated data. A local Restore object resets the settings on
 * every return path.
 */
#include "HostUpload.h"

#include "CosTestStore.h"
#include "HostStep.h"
#include "YqConfig.h"
#include "YqCos.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// An unreadable or missing file yields an empty string.
std::string ReadAll(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void SetBasic(const char *key, const std::string &value) {
    YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", key, value.c_str());
}

// A private folder for the bundle and the generated file, gone afterwards.
class WorkFolder {
public:
    // mkdtemp replaces the XXXXXX suffix in place and creates the directory. On failure m_path
    // stays empty, and Run treats that as a failed step.
    WorkFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "yqhost-upload-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    // The error_code overload keeps a removal error from throwing out of the destructor.
    ~WorkFolder() {
        std::error_code ec;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ec);
        }
    }
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

bool HostUpload::Run() {
    WorkFolder work;
    if (work.Path().empty()) {
        return false;
    }
    // The backend hands out bucket "live-1250000000" of app 1250000000.
    costest::CosTestStore::Options options;
    options.strBucket = "live-1250000000-1250000000";
    options.strDomain = kStoreDomain;
    costest::CosTestStore store(options);

    // The settings point at this store only while it runs.
    struct Restore {
        std::string strCa;
        ~Restore() {
            SetBasic("CaBundle", strCa);
            SetBasic("CosEndpoint", "");
            SetBasic("CosDomain", "");
        }
    } restore{m_backend.CaFile()};
    const std::string bundle = work.Path() + "/ca-bundle.pem";
    // The temporary ofstream is flushed and closed at the end of this statement, before the path
    // is stored in the settings.
    std::ofstream(bundle) << ReadAll(m_backend.CaFile()) << ReadAll(store.CaFile());
    SetBasic("CaBundle", bundle);
    SetBasic("CosEndpoint", store.HttpsEndpoint());
    SetBasic("CosDomain", kStoreDomain);

    YqCos *cos = YqCos::GetInstance();
    // Called only after all three settings point at the store, so the refreshed configuration uses
    // this store.
    const bool refreshed = cos->UpdateCosConfig(true);
    HostStep::Print("UpdateCosConfig", HostStep::YesNo(refreshed));
    if (!refreshed) {
        return false;
    }

    // Each 64 KiB block whose index is a multiple of 3 is zeros; other blocks follow the pattern.
    // For example, bytes 0 to 65535 are zero. For i = 65536 (block 1), the low byte of 65536*31 is
    // 0 and 65536/7 = 9362, so the byte is 9362 mod 256 = 146.
    std::string bytes(kFileSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = (i / 65536) % 3 == 0 ? '\0' : static_cast<char>(i * 31 + i / 7);
    }
    const std::string path = work.Path() + "/lesson-notes.pdf";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const YqCosUploadSource source = YqCosUploadSource(1);
    YqCosUploadFileInfo done;
    YqCosErrorInfo result;
    int progressCalls = 0;
    cos->SetProgressCallback(source, [&progressCalls](const YqCosUploadFileInfo &) { ++progressCalls; });
    cos->SetResultCallback(source, [&](const YqCosUploadFileInfo &info, const YqCosErrorInfo &error) {
        done = info;
        result = error;
    });
    // An empty credentials object: the credentials just refreshed serve.
    cos->Upload(R"({"credentials": {}})", true, source, "host-upload", path.c_str());
    cos->SetProgressCallback(source, nullptr);
    cos->SetResultCallback(source, nullptr);

    std::printf("[step] Upload: %s (status %d, %d parts)\n", result.is_succ ? "ok" : "failed", result.http_status,
                progressCalls);
    HostStep::Print("remote_url", done.remote_url);
    const std::string prefix = "https://" + options.strBucket + ".cos.ap-shanghai." + kStoreDomain + "/";
    bool stored = false;
    // `rfind(prefix, 0) == 0` tests for a prefix. Success requires the whole stored object to
    // equal the generated bytes.
    if (result.is_succ && done.remote_url.rfind(prefix, 0) == 0) {
        const auto object = store.Object(done.remote_url.substr(prefix.size()));
        stored = object.has_value() && *object == bytes;
    }
    HostStep::Print("StoredBytes", stored ? "equal" : "differ");
    return stored;
}
