#pragma once

namespace yqbackend {

class BackendServer;

// "report/alive_information" on the report host: accepts a JSON report
// object and answers {"code": 0}; anything else gets code 400.
void AddLinkReportRoutes(BackendServer &server);

} // namespace yqbackend
