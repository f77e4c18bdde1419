#pragma once

// How a renderer child ended, as the engine reports it to the browser's
// request handler: 0 abnormal exit, 1 killed (SIGKILL or SIGTERM), 2 crashed
// (any other signal).

namespace browser_engine {

// waitStatus as waitpid gives it.
int RendererEndStatus(int waitStatus);

} // namespace browser_engine
