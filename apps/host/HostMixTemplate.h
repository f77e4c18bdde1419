#pragma once

namespace yqbackend {
class BackendServer;
}

// The preview step of an entered room: the preview views attached (main,
// courseware panel, stop-share panel, layout), two remote cameras added, the
// layout chosen as the top strip and then as picture-in-picture beside one
// shared image; every custom mix-stream template the backend received is
// printed with its answer. The views are detached again before it returns.
// Runs on the Qt main thread after the room entry.
bool RunHostMixTemplate(yqbackend::BackendServer &server);
