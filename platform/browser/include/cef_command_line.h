#pragma once

// A program's command line: the program, switches ("--name" or
// "--name=value") and other arguments, in order.

#include "cef_base.h"
#include "cef_string.h"

#include <map>
#include <vector>

class CefCommandLine : public CefBaseRefCounted {
public:
    using ArgumentList = std::vector<CefString>;
    using SwitchMap = std::map<CefString, CefString>;

    static CefRefPtr<CefCommandLine> CreateCommandLine();
    // The browser process's own command line while the engine runs, or the
    // child's in a child process; null otherwise.
    static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

    void InitFromArgv(int argc, const char *const *argv);
    CefRefPtr<CefCommandLine> Copy() const;

    CefString GetProgram() const { return m_program; }
    void SetProgram(const CefString &program) { m_program = program; }
    bool HasSwitches() const { return !m_switches.empty(); }
    bool HasSwitch(const CefString &name) const;
    // The last value given to name; empty when absent or without value.
    CefString GetSwitchValue(const CefString &name) const;
    void GetSwitches(SwitchMap &switches) const;
    void AppendSwitch(const CefString &name);
    void AppendSwitchWithValue(const CefString &name, const CefString &value);
    void AppendArgument(const CefString &argument) { m_arguments.push_back(argument); }
    void GetArguments(ArgumentList &arguments) const { arguments = m_arguments; }
    // Program, switches in the order appended, then the other arguments.
    void GetArgv(std::vector<std::string> &argv) const;
    CefString GetCommandLineString() const;

private:
    CefString m_program;
    std::vector<std::pair<CefString, CefString>> m_switches; // value empty: plain switch
    ArgumentList m_arguments;
};
