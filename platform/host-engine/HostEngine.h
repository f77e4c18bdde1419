#pragma once

// The compositing-engine part of the host stand-in's start-up, as the
// user-interface program runs it: engine start, audio and video reset and
// plug-in loading (YqObsLogic::StartupContext, InitContext), a report of the
// error bits and of the plug-in validity map, and the engine's shut-down.
// Needs an X server (run the host under xvfb-run). Call it from the Qt main
// thread after the application's configuration is loaded and the network
// manager is initialised (missing plug-ins are sent as link reports). Returns
// InitContext's result: 0 when audio and video reset, else the error bits
// (-1 without an engine context).
int RunHostEngine();
