#pragma once

// The default backend hosts of each environment. Header-only so that the
// helper programs, which do not load the core library, read the same table.

#include <string>

// The hosts of one backend environment, each "name" or "name:port".
struct YqBackendHosts {
    std::string strGateway;
    std::string strReport;
    std::string strH5;
    std::string strInteractive;
};

struct YqBackendHostTable {
    // "current" production, "test" test, anything else pre-production.
    static YqBackendHosts For(const std::string &strEnv) {
        if (strEnv == "current") {
            return {"client-api.mivora.example", "report.mivora.example", "h5.mivora.example",
                    "interact.mivora.example"};
        }
        if (strEnv == "test") {
            return {"client-api.test.mivora.example", "report.test.mivora.example", "h5.test.mivora.example",
                    "interact.test.mivora.example"};
        }
        return {"client-api.inside.mivora.example", "report.inside.mivora.example", "h5.inside.mivora.example",
                "interact.inside.mivora.example"};
    }
};
