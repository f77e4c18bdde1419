#pragma once

#include "YqCoreExport.h"

#include <string>
#include <vector>

// The one table between the engine names the rest of the system speaks (those
// of the Windows engine: source ids, graphics modules, folders beside the
// program) and the ones of the engine on this platform. Callers keep using the
// original names as data; only the engine helper translates, at the call.
class YQCORE_API YqObsPlatform {
public:
    // Engine source id for an original source id; ids without an entry are the
    // same on both platforms (our plug-ins, images, media, text, filters).
    static std::string SourceId(const std::string &originalId);

    // Module file the engine loads for an original graphics module name.
    // "libobs-d3d11.dll" has no counterpart here: the engine refuses it and the
    // video reset falls back to "libobs-opengl.dll", as on a Windows machine
    // without Direct3D 11, so the record shows what is really in use.
    static std::string GraphicsModule(const std::string &originalModule);

    // The engine's own plug-in modules that the system needs (by module name),
    // loaded by path from the engine's plug-in folder. Everything else in that
    // folder (capture cards, remote control servers, ...) stays unloaded.
    static const std::vector<std::string> &SystemModules();
    static std::string SystemModuleFolder();
    // Data folder pattern of the engine's modules ("%module%" is the name).
    static std::string SystemModuleDataPath();

    // Folders beside the program. Our plug-ins are built into the program's
    // own folder (without the "lib" prefix of libraries), their data into
    // "data" next to that folder: bin/ and data/ are siblings, as installed.
    static std::string ProgramPluginFolder();
    static std::string ProgramDataFolder();

    // True when a file name in the plug-in folder names an engine plug-in:
    // "*.so" without the "lib" prefix that the libraries beside it carry.
    static bool IsPluginFileName(const std::string &fileName);
};
