/*
 * Counts each Show call and prints a line, so a step can check that the page was shown.
 */
#include "HostListingView.h"

#include <cstdio>

void HostListingView::Show() {
    ++m_nShown;
    std::printf("[view] listing: Show\n");
}
