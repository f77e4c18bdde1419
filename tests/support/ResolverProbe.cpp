/*
 * Replaces the C library's getaddrinfo in the program it is linked into. Each non-numeric host
 * name is recorded and refused with EAI_NONAME. Numeric addresses go on to the next getaddrinfo
 * that dlsym finds, with AI_NUMERICHOST added. Names and Clear copy and reset the recorded list
 * under the same mutex the lookups take.
 */
#include "ResolverProbe.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>

#include <mutex>

namespace {

std::mutex &NamesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string> &AskedNames() {
    static std::vector<std::string> names;
    return names;
}

bool IsNumeric(const char *node) {
    in6_addr address{};
    // An in6_addr is large enough for either family's parse, so one buffer serves both tries.
    return inet_pton(AF_INET, node, &address) == 1 || inet_pton(AF_INET6, node, &address) == 1;
}

} // namespace

namespace ResolverProbe {

std::vector<std::string> Names() {
    std::lock_guard<std::mutex> lock(NamesMutex());
    return AskedNames();
}

void Clear() {
    std::lock_guard<std::mutex> lock(NamesMutex());
    AskedNames().clear();
}

} // namespace ResolverProbe

extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result) {
    using Real = int (*)(const char *, const char *, const addrinfo *, addrinfo **);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && !IsNumeric(node)) {
        std::lock_guard<std::mutex> lock(NamesMutex());
        AskedNames().emplace_back(node);
        return EAI_NONAME;
    }
    if (real == nullptr) {
        return EAI_SYSTEM;
    }
    // Numeric only: the C library answers without asking anyone.
    addrinfo numeric{};
    if (hints != nullptr) {
        numeric = *hints;
    }
    // This flag keeps the real call from querying any resolver, even when the caller's hints would
    // allow it.
    numeric.ai_flags |= AI_NUMERICHOST;
    return real(node, service, &numeric, result);
}
