#pragma once

// Work a test program does once its last test has run, before main returns:
// while the Qt application object and the libraries' singletons still live,
// and before Qt's own pools wait for their threads at exit.

#include <functional>

namespace yqtest {

// Adds a step; steps run in the reverse order of adding.
void AtEndOfTests(std::function<void()> step);
// Runs (and forgets) the steps; the test main calls it.
void RunEndOfTests();

} // namespace yqtest
