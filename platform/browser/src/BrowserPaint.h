#pragma once

// The painting side's own entry beside the hooks in BrowserImpl.h.

namespace browser_engine {

class BrowserImpl;

// Asks for the view rectangle and paints the whole view now, whatever the
// frame rate (UI thread; nothing for windowed browsers or before the first
// load end). The paint benchmark drives it.
void PaintViewNow(BrowserImpl &browser);

} // namespace browser_engine
