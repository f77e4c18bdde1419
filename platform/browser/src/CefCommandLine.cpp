/*
 * Holds a parsed command line as a program name, an ordered list of switches with possibly empty
 * values, and plain arguments. InitFromArgv replaces all three, the lookups and Append calls work
 * on the switch list, and GetArgv writes everything back as words InitFromArgv can read again.
 */
#include "cef_command_line.h"

#include "EngineState.h"

#include <cstring>

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
    return new CefCommandLine();
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
    browser_engine::EngineState &state = browser_engine::State();
    // The lock covers only reading the shared pointer; callers get the one process-wide instance
    // itself.
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.commandLine;
}

// "--name=value" and "--name" are switches (a single dash too); a lone "--"
// ends them, and everything else is an argument.
void CefCommandLine::InitFromArgv(int argc, const char *const *argv) {
    // Cleared first, so a null argv or a count of zero leaves an empty command line rather than
    // the old contents.
    m_program = CefString();
    m_switches.clear();
    m_arguments.clear();
    if (argc <= 0 || argv == nullptr) {
        return;
    }
    m_program = CefString(argv[0] != nullptr ? argv[0] : "");
    bool switchesEnded = false;
    // Parsing stops at the first null entry even if argc claims more.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string word = argv[i];
        // Only the first lone "--" is swallowed; any later one is kept as an argument.
        if (!switchesEnded && word == "--") {
            switchesEnded = true;
            continue;
        }
        // A leading "--" counts two dashes, else a leading "-" one, so "---x" gives the switch
        // "-x".
        const size_t dashes = word.rfind("--", 0) == 0 ? 2 : (word.rfind('-', 0) == 0 ? 1 : 0);
        if (switchesEnded || dashes == 0 || word.size() == dashes) {
            m_arguments.emplace_back(word);
            continue;
        }
        const std::string body = word.substr(dashes);
        const size_t eq = body.find('=');
        if (eq == std::string::npos) {
            m_switches.emplace_back(CefString(body), CefString());
        } else {
            // Split at the first '=': "--a=b=c" gives name "a" and value "b=c".
            m_switches.emplace_back(CefString(body.substr(0, eq)), CefString(body.substr(eq + 1)));
        }
    }
}

CefRefPtr<CefCommandLine> CefCommandLine::Copy() const {
    CefRefPtr<CefCommandLine> copy = CreateCommandLine();
    copy->m_program = m_program;
    copy->m_switches = m_switches;
    copy->m_arguments = m_arguments;
    return copy;
}

bool CefCommandLine::HasSwitch(const CefString &name) const {
    for (const auto &entry : m_switches) {
        if (entry.first == name) {
            return true;
        }
    }
    return false;
}

CefString CefCommandLine::GetSwitchValue(const CefString &name) const {
    CefString value;
    for (const auto &entry : m_switches) {
        // No early exit: with repeated switches the last value wins, as in GetSwitches.
        if (entry.first == name) {
            value = entry.second;
        }
    }
    return value;
}

void CefCommandLine::GetSwitches(SwitchMap &switches) const {
    switches.clear();
    for (const auto &entry : m_switches) {
        switches[entry.first] = entry.second;
    }
}

void CefCommandLine::AppendSwitch(const CefString &name) {
    m_switches.emplace_back(name, CefString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString &name, const CefString &value) {
    m_switches.emplace_back(name, value);
}

void CefCommandLine::GetArgv(std::vector<std::string> &argv) const {
    argv.clear();
    argv.push_back(m_program.ToString());
    for (const auto &entry : m_switches) {
        // Every switch comes out with two dashes and an empty value as a bare switch, so "-a" and
        // "--a=" both become "--a".
        argv.push_back("--" + entry.first.ToString() + (entry.second.empty() ? "" : "=" + entry.second.ToString()));
    }
    if (!m_arguments.empty()) {
        // The separator makes arguments that begin with a dash parse as arguments again.
        argv.push_back("--");
    }
    for (const auto &argument : m_arguments) {
        argv.push_back(argument.ToString());
    }
}

CefString CefCommandLine::GetCommandLineString() const {
    std::vector<std::string> argv;
    GetArgv(argv);
    std::string text;
    for (const auto &word : argv) {
        // Words are joined by single spaces without any quoting.
        text += (text.empty() ? "" : " ") + word;
    }
    return CefString(text);
}
