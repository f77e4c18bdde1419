// A 64 MiB file into the loopback store over HTTPS: through YqCos::Upload in
// parts and as one PUT, next to plain libcurl sending the same requests (the
// same parts, the same signed headers, a new verified connection for each
// request as the storage client makes them) to the same store.
#include "Cache.h"
#include "CosSigner.h"
#include "CosTestStore.h"
#include "YqConfig.h"
#include "YqCos.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <util/base.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// With parts of kPartSize, 32 full parts cover 67,108,832 bytes of the 64 MiB, leaving a 33rd part
// of 32 bytes.
constexpr size_t kFileSize = 64 * 1024 * 1024;
constexpr size_t kPartSize = 2097151;
// Used only in the signed resource path; the request URL carries the key alone, behind the store's
// virtual host.
const char *kBucket = "live-1250000000";

// No-op log handler installed for the whole run.
void Quiet(int, const char *, va_list, void *) {}

struct Fixture {
    Fixture() {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
        // passed.
        std::string folder = (std::filesystem::temp_directory_path() / "yqbench-cos-XXXXXX").string();
        if (mkdtemp(folder.data()) != nullptr) {
            dir = folder;
            // XDG_CONFIG_HOME points at the new folder before YqConfig::Init runs.
            setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        }
        base_set_log_handler(&Quiet, nullptr);
        YqConfig *config = YqConfig::GetInstance();
        config->Init();
        // Each setting goes to the app config's Basic group; endpoint, domain and CA bundle all
        // come from the loopback store.
        const auto set = [config](const char *key, const std::string &value) {
            config->SetString(YqConfig::YqCONFIG_APP, "Basic", key, value.c_str());
        };
        set("CosEndpoint", store.HttpsEndpoint());
        set("CosDomain", store.GetOptions().strDomain);
        set("CaBundle", store.CaFile());
        // The user id 7 reappears in the libcurl peer's object key.
        Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 7);
        file = dir + "/bench.bin";
        std::string bytes(kFileSize, '\0');
        // Deterministic bytes from the index: for i = 4093 the value is 4093*13 + 1 = 53,210,
        // whose low byte 218 is stored.
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 13 + i / 4093);
        }
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The callback records the outcome in ok; YqCosUpload clears ok before each upload and
        // checks it right after Upload returns.
        YqCos::GetInstance()->SetResultCallback(
            YqCosUploadSource(1), [this](const YqCosUploadFileInfo &, const YqCosErrorInfo &e) { ok = e.is_succ; });
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    costest::CosTestStore store;
    std::string dir;
    std::string file;
    bool ok = false;
    const std::string config = R"({"cos_region": "ap-shanghai", "cos_bucket": "live", "cos_app_id": "1250000000",
        "group_img_path": "/bench/", "credentials": {"tmpSecretId": "TMP-ID-test", "tmpSecretKey": "TMP-KEY-test",
        "sessionToken": "TMP-SESSION-test"}})";
};

Fixture &TheFixture() {
    // One fixture, built on first use, serves all four benchmarks; its store and file persist
    // across them.
    static Fixture fixture;
    return fixture;
}

void YqCosUpload(benchmark::State &state, bool multipart) {
    Fixture &f = TheFixture();
    for (auto _ : state) {
        f.ok = false;
        YqCos::GetInstance()->Upload(f.config.c_str(), multipart, YqCosUploadSource(1), "bench", f.file.c_str());
        if (!f.ok) {
            state.SkipWithError("upload failed");
            break;
        }
        // The store is cleared with the timer paused, so each iteration times only an upload into
        // an empty store.
        state.PauseTiming();
        f.store.Clear();
        state.ResumeTiming();
    }
    // Bytes per iteration are the whole file, 67,108,864, whichever mode ran.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Plain libcurl with the same addressing and signature.
class CurlPeer {
public:
    explicit CurlPeer(const costest::CosTestStore &store) : m_store(store) {
        m_host = store.VirtualHost();
        m_resolve =
            curl_slist_append(nullptr, (m_host + ":" + std::to_string(store.HttpsPort()) + ":127.0.0.1").c_str());
    }
    ~CurlPeer() { curl_slist_free_all(m_resolve); }

    // One request; body from memory, or from a file when in is set.
    bool Send(const std::string &method, const std::string &key, const std::string &query,
              const std::string &contentType, const char *body, size_t size, FILE *in, std::string &answer,
              std::string &etag) const {
        // The signed resource puts the bucket in the path, /bucket/key?query, while the URL below
        // addresses the bucket through the host name.
        const std::string resource = "/" + std::string(kBucket) + "/" + key + (query.empty() ? "" : "?" + query);
        const std::vector<std::pair<std::string, std::string>> amz = {
            {"x-amz-date", Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::HTTP_FORMAT)},
            {"x-amz-security-token", "TMP-SESSION-test"}};
        // The signature covers method, content type, the two x-amz headers and the resource, so
        // the headers sent must be these same values.
        const std::string auth = qcloud_cos::CosSigner::Authorization(
            "TMP-ID-test", "TMP-KEY-test", qcloud_cos::CosSigner::StringToSign(method, contentType, amz, resource));
        curl_slist *headers = nullptr;
        for (const auto &h : amz) {
            headers = curl_slist_append(headers, (h.first + ": " + h.second).c_str());
        }
        headers = curl_slist_append(headers, ("Authorization: " + auth).c_str());
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
        // An empty Expect header stops libcurl from sending Expect: 100-continue and waiting for
        // an interim reply before the body.
        headers = curl_slist_append(headers, "Expect:");
        // A new easy handle per request, so each request opens and verifies its own TLS
        // connection.
        CURL *curl = curl_easy_init();
        const std::string url = "https://" + m_host + ":" + std::to_string(m_store.HttpsPort()) + "/" + key +
                                (query.empty() ? "" : "?" + query);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_RESOLVE, m_resolve);
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_store.CaFile().c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        Reader reader{body, size, 0};
        if (method == "PUT") {
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
            // With a FILE, libcurl's default read function reads it with fread; otherwise Reader
            // serves the memory buffer.
            if (in != nullptr) {
                curl_easy_setopt(curl, CURLOPT_READDATA, in);
            } else {
                curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Reader::Read);
                curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
            }
        } else {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // An empty string stands in for a null body so libcurl posts zero bytes instead of
            // falling back to a read callback.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body != nullptr ? body : "");
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &etag);
        long status = 0;
        const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        return ok;
    }

private:
    struct Reader {
        const char *data;
        size_t size;
        size_t at;
        // Hands out at most n*count bytes per call from where the last call stopped; returning 0
        // once at reaches size ends the upload.
        static size_t Read(char *out, size_t n, size_t count, void *self) {
            auto *r = static_cast<Reader *>(self);
            const size_t take = std::min(n * count, r->size - r->at);
            std::memcpy(out, r->data + r->at, take);
            r->at += take;
            return take;
        }
    };
    static size_t Append(char *data, size_t n, size_t count, void *out) {
        static_cast<std::string *>(out)->append(data, n * count);
        return n * count;
    }
    static size_t Header(char *data, size_t n, size_t count, void *out) {
        const std::string line(data, n * count);
        // For the line ETag: "a1" followed by CRLF, the value starts at 6 and the last non-CRLF
        // character is at 9, so 9 - 5 = 4 characters are kept: "a1" with its quotes.
        if (strncasecmp(line.c_str(), "etag:", 5) == 0) {
            *static_cast<std::string *>(out) = line.substr(6, line.find_last_not_of("\r\n") - 5);
        }
        return n * count;
    }

    const costest::CosTestStore &m_store;
    std::string m_host;
    curl_slist *m_resolve = nullptr;
};

void CurlUpload(benchmark::State &state, bool multipart) {
    Fixture &f = TheFixture();
    const CurlPeer peer(f.store);
    // Every iteration writes the same key; the store is cleared between iterations.
    const std::string key = "bench/file/7/curl.bin";
    for (auto _ : state) {
        bool ok = true;
        std::string answer;
        std::string etag;
        if (!multipart) {
            // The single PUT streams the file straight from disk.
            FILE *in = std::fopen(f.file.c_str(), "rb");
            ok = in != nullptr &&
                 peer.Send("PUT", key, "", "application/octet-stream", nullptr, kFileSize, in, answer, etag);
            if (in != nullptr) {
                std::fclose(in);
            }
        } else {
            ok = peer.Send("POST", key, "uploads", "", nullptr, 0, nullptr, answer, etag);
            // The id lies between <UploadId> and </UploadId>; 10 is the length of the opening tag.
            const size_t at = answer.find("<UploadId>");
            const std::string id = answer.substr(at + 10, answer.find("</UploadId>") - at - 10);
            std::ifstream in(f.file, std::ios::binary);
            std::vector<char> buffer(kPartSize + 1);
            std::string xml = "<CompleteMultipartUpload>";
            // Reads up to kPartSize per part; the short last read still has gcount above 0 and is
            // sent, and the next read, returning nothing, ends the loop, as does a failed part.
            for (int part = 1; ok && in.read(buffer.data(), kPartSize).gcount() > 0; ++part) {
                std::string partAnswer;
                std::string partEtag;
                ok = peer.Send("PUT", key, "partNumber=" + std::to_string(part) + "&uploadId=" + id,
                               "application/octet-stream", buffer.data(), static_cast<size_t>(in.gcount()), nullptr,
                               partAnswer, partEtag);
                // Each part's number and ETag, quotes included, go into the completion body in
                // upload order.
                xml +=
                    "<Part><PartNumber>" + std::to_string(part) + "</PartNumber><ETag>" + partEtag + "</ETag></Part>";
            }
            xml += "</CompleteMultipartUpload>";
            std::string done;
            // The completing POST runs only if the initiation and every part succeeded.
            ok = ok && peer.Send("POST", key, "uploadId=" + id, "application/xml", xml.data(), xml.size(), nullptr,
                                 done, etag);
        }
        if (!ok) {
            state.SkipWithError("libcurl upload failed");
            break;
        }
        state.PauseTiming();
        f.store.Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

} // namespace

// Each upload runs five times on wall-clock time, with each YqCos run registered next to the
// libcurl run of the same mode.
BENCHMARK_CAPTURE(YqCosUpload, Multipart, true)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(CurlUpload, Multipart, true)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(YqCosUpload, Put, false)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(CurlUpload, Put, false)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
