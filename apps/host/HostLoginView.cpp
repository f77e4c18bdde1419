/*
 * Counts each Show call and prints a line, so a step can check that the page was shown.
 */
#include "HostLoginView.h"

#include <cstdio>

void HostLoginView::Show() {
    ++m_nShown;
    std::printf("[view] login: Show\n");
}
