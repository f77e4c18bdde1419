#pragma once

// The compositing-engine part of the host stand-in, as the user-interface
// program runs it: engine start, audio and video reset and plug-in loading
// (YqObsLogic::StartupContext, InitContext) with a report of the error bits
// and of the plug-in validity map; the engine then stays up for the rooms
// until StopHostEngine shuts it down. Needs an X server (run the host under
// xvfb-run). Call both from the Qt main thread after the application's
// configuration is loaded and the network manager is initialised (missing
// plug-ins are sent as link reports). StartHostEngine returns InitContext's
// result: 0 when audio and video reset, else the error bits (-1 without an
// engine context).
int StartHostEngine();
void StopHostEngine();
