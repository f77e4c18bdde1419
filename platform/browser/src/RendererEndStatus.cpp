#include "RendererEndStatus.h"

#include <csignal>
#include <sys/wait.h>

namespace browser_engine {

int RendererEndStatus(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        return signal == SIGKILL || signal == SIGTERM ? 1 : 2;
    }
    // A renderer that exits by itself while its browser lives ended
    // abnormally, whatever its code.
    return 0;
}

} // namespace browser_engine
