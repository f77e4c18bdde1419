#pragma once

// Stands in for the system resolver inside a test program: the program's own
// getaddrinfo answers numeric addresses through the C library and refuses
// every host name without sending a query, recording the names it was asked
// for. A program that links this must export its symbols (ENABLE_EXPORTS) so
// that the libraries it loads reach this getaddrinfo first.

#include <string>
#include <vector>

namespace ResolverProbe {

// Host names asked for since the last Clear, in order.
std::vector<std::string> Names();
void Clear();

} // namespace ResolverProbe
