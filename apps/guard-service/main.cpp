// MivoraService: watches one session of the client. The client starts it,
// connects to its guard socket and sends OpenApp at start and CloseApp when
// it closes normally; the service reports the session's opening and end and
// uploads the client's log when the session is over.

#include "YqCom.h"
#include "YqServiceSession.h"

#include <cstdio>

int main() {
    // Line by line, so that a watcher of the output sees each line at once.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    YqServiceSession session;
    return session.Run();
}
