/*
 * Tests the backend test server and the fake DNS server that other tests run against. Fetch sends
 * one libcurl request with a trace header and an optional POST body, and the tests then check both
 * the reply and what the server recorded. Fault answers (a delay, or a hang ended by ReleaseHangs
 * or Stop) are timed from another thread that first waits for the server to record the request.
 * AskA builds a raw DNS question, sends it over UDP and reads the rcode and address count from the
 * reply.
 */
#include "BackendServer.h"
#include "FakeDnsServer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using yqbackend::BackendRequest;
using yqbackend::BackendResponse;
using yqbackend::BackendServer;
using yqbackend::FakeDnsServer;

namespace {

// status stays 0 when no HTTP answer arrived, so a failed transfer shows as code != CURLE_OK with
// status 0.
struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// Returning size * count tells libcurl that every byte was taken; any other count makes it abort
// the transfer.
size_t Collect(char *data, size_t size, size_t count, void *out) {
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

// Each call uses a fresh easy handle, so no connection is reused between calls; the 10 s time-out
// bounds any hang the server fails to end.
Reply Fetch(const std::string &url, const std::string &ca, const char *postBody = nullptr) {
    Reply reply;
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "X-Trace: t1");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    if (postBody != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody);
    }
    // The status is read even after a failed perform; it then stays 0.
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

TEST(BackendServer, RoutesRecordAndAnswer) {
    BackendServer server;
    server.Route("/echo", [](const BackendRequest &request) {
        // QueryValue yields the decoded value: "a%20b" comes back as "a b" in the JSON body.
        return BackendResponse::Json(R"({"n": ")" + request.QueryValue("n") + R"("})", 201);
    });
    const std::string base = "https://" + server.HttpsHost("api.yq.localhost");
    const Reply echo = Fetch(base + "/echo?n=a%20b&m=2", server.CaFile(), "payload");
    EXPECT_EQ(echo.code, CURLE_OK);
    EXPECT_EQ(echo.status, 201);
    EXPECT_EQ(echo.body, R"({"n": "a b"})");
    const Reply missing = Fetch(base + "/nowhere", server.CaFile());
    EXPECT_EQ(missing.status, 404);
    // Plain HTTP goes to HttpHost; the CA file plays no part without TLS.
    const Reply plain = Fetch("http://" + server.HttpHost("api.yq.localhost") + "/echo?n=1", server.CaFile());
    EXPECT_EQ(plain.body, R"({"n": "1"})");

    // Three requests so far (/echo over TLS, /nowhere, /echo over plain HTTP), so
    // RequestsFor("/echo") holds two in arrival order.
    ASSERT_TRUE(server.WaitForRequests(3, std::chrono::seconds(1)));
    const BackendRequest first = server.RequestsFor("/echo").at(0);
    EXPECT_EQ(first.strMethod, "POST");
    // strQuery keeps the raw encoded text while QueryKeys lists the names in their order of
    // appearance.
    EXPECT_EQ(first.strQuery, "n=a%20b&m=2");
    EXPECT_EQ(first.QueryKeys(), (std::vector<std::string>{"n", "m"}));
    EXPECT_EQ(first.strBody, "payload");
    // The lowercase name finds the header sent as X-Trace.
    EXPECT_EQ(first.Header("x-trace"), "t1");
    EXPECT_TRUE(first.bTls);
    EXPECT_FALSE(server.RequestsFor("/echo").at(1).bTls);
    EXPECT_EQ(server.CountFor("/nowhere"), 1u);
    server.ClearRequests();
    EXPECT_TRUE(server.Requests().empty());
}

TEST(BackendServer, FaultsDelayHangAndStatus) {
    BackendServer server;
    BackendResponse slow = BackendResponse::Envelope("1");
    slow.nDelayMs = 300;
    server.Answer("/slow", slow);
    BackendResponse hang = BackendResponse::Text("late", 503);
    hang.bHang = true;
    server.Answer("/hang", hang);
    const std::string base = "https://" + server.HttpsHost("api.yq.localhost");

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(base + "/slow", server.CaFile()).status, 200);
    // Elapsed time must cover the 300 ms delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    start = std::chrono::steady_clock::now();
    std::thread release([&server] {
        // Request 1 was /slow, so waiting for 2 means the /hang request is recorded before the
        // release.
        server.WaitForRequests(2, std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.ReleaseHangs();
    });
    const Reply late = Fetch(base + "/hang", server.CaFile());
    release.join();
    // Once released, the hang answer still carries its own status and body.
    EXPECT_EQ(late.status, 503);
    EXPECT_EQ(late.body, "late");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

    // Stop wakes a hanging handler at once.
    std::thread stopper([&server] {
        // Waiting for 3 makes Stop land while the second /hang request is held.
        server.WaitForRequests(3, std::chrono::seconds(5));
        server.Stop();
    });
    start = std::chrono::steady_clock::now();
    Fetch(base + "/hang", server.CaFile());
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Stop cuts a delayed answer short as it does a hang: neither Stop nor the
// client waits out the delay.
TEST(BackendServer, StopCutsADelayedAnswerShort) {
    BackendServer server;
    BackendResponse slow = BackendResponse::Envelope("1");
    // A 30 s delay, far past both bounds below, so only Stop can end it in time.
    slow.nDelayMs = 30000;
    server.Answer("/slow", slow);
    std::future<Reply> reply = std::async(std::launch::async, [&server] {
        return Fetch("https://" + server.HttpsHost("api.yq.localhost") + "/slow", server.CaFile());
    });
    // Stop must come after the request is recorded, so it meets a delay already running.
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
    const auto start = std::chrono::steady_clock::now();
    server.Stop();
    const auto stopMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(stopMs, 5000) << "Stop waited for the delay";
    EXPECT_EQ(std::future_status::ready, reply.wait_for(std::chrono::seconds(5))) << "the client waited for the delay";
}

// A release right after a hanging request shows (here while its handler
// still runs) ends that request's hang: tests release as soon as they see
// the request recorded.
TEST(BackendServer, AReleaseAsSoonAsTheRequestShowsEndsItsHang) {
    BackendServer server;
    std::promise<void> inHandler;
    std::promise<void> released;
    std::shared_future<void> releasedDone = released.get_future().share();
    // The handler signals it is running, then blocks until the test has called ReleaseHangs, so
    // the release is issued before this hang answer is returned.
    server.Route("/hold", [&inHandler, releasedDone](const BackendRequest &) {
        inHandler.set_value();
        releasedDone.wait();
        BackendResponse hang = BackendResponse::Text("late", 503);
        hang.bHang = true;
        return hang;
    });
    std::future<Reply> reply = std::async(std::launch::async, [&server] {
        return Fetch("https://" + server.HttpsHost("api.yq.localhost") + "/hold", server.CaFile());
    });
    inHandler.get_future().wait();
    EXPECT_EQ(server.CountFor("/hold"), 1u);
    server.ReleaseHangs();
    released.set_value();
    // A lost release would hold the answer for the server's longest hang,
    // past the client's 10 s time-out.
    const Reply late = reply.get();
    EXPECT_EQ(late.code, CURLE_OK);
    EXPECT_EQ(late.status, 503);
}

// Sends one A question for the name and returns the answer's rcode and
// address count, or -1 without an answer.
std::pair<int, int> AskA(const std::string &server, const std::string &name) {
    // The first two header bytes are compared against the reply's to match it to this question.
    std::string query("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    size_t start = 0;
    // Each dot-separated label is written as a length byte followed by its text, e.g.
    // "known.yq.localhost" becomes 5 known 2 yq 9 localhost.
    while (start <= name.size()) {
        const size_t dot = name.find('.', start);
        const std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        query += static_cast<char>(label.size());
        query += label;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    query += std::string("\x00\x00\x01\x00\x01", 5);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    inet_pton(AF_INET, server.c_str(), &addr.sin_addr);
    sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    pollfd pfd{fd, POLLIN, 0};
    char buffer[512];
    std::pair<int, int> result{-1, 0};
    // Waits at most 2 s; on time-out or a reply whose first two bytes differ the result stays {-1,
    // 0}.
    if (poll(&pfd, 1, 2000) > 0) {
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got >= 12 && buffer[0] == 0x12 && buffer[1] == 0x34) {
            // The rcode is the low four bits of byte 3; the count is bytes 6 and 7 read
            // big-endian.
            result = {buffer[3] & 0x0f, (static_cast<unsigned char>(buffer[6]) << 8) | buffer[7]};
        }
    }
    close(fd);
    return result;
}

TEST(FakeDnsServer, AnswersKnownNamesAndNxDomainOtherwise) {
    FakeDnsServer dns;
    // Binding port 53 can fail without privileges, so the test is skipped rather than failed.
    if (!dns.IsRunning()) {
        GTEST_SKIP() << "cannot bind port 53: " << dns.Error();
    }
    EXPECT_EQ(dns.Address().rfind("127.0.53.", 0), 0u);
    // The name is set with mixed case yet asked in lowercase below, so lookups ignore case; an
    // empty list answers rcode 0 with no addresses.
    dns.SetA("Known.yq.localhost", {"127.0.0.2", "127.0.0.3"});
    dns.SetA("empty.yq.localhost", {});
    EXPECT_EQ(AskA(dns.Address(), "known.yq.localhost"), std::make_pair(0, 2));
    EXPECT_EQ(AskA(dns.Address(), "empty.yq.localhost"), std::make_pair(0, 0));
    // A name never set answers rcode 3 with no addresses.
    EXPECT_EQ(AskA(dns.Address(), "other.yq.localhost"), std::make_pair(3, 0));
    // The count ignores case too: one query for the known name so far.
    EXPECT_EQ(dns.QueryCount("KNOWN.yq.localhost"), 1);
    dns.Remove("known.yq.localhost");
    // After Remove the name answers rcode 3 like any unknown name.
    EXPECT_EQ(AskA(dns.Address(), "known.yq.localhost").first, 3);
}

} // namespace
