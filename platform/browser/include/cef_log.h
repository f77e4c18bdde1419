/*
 * Collects a log line through a stream and hands it to cef_log together with its source file, line
 * and severity. The LOG macro builds a temporary LogMessage only when the severity passes the
 * minimum level.
 */
#pragma once

// The engine's log: lines "[pid:tid:SEVERITY:file(line)] text" appended to
// the configured log file (stderr when none), in every process of the engine.

#include "cef_types.h"

#include <sstream>

void cef_log(const char *file, int line, int severity, const char *message);
int cef_get_min_log_level();

namespace cef_logging {

class LogMessage {
public:
    LogMessage(const char *file, int line, int severity) : m_file(file), m_line(line), m_severity(severity) {}
    // The temporary made by LOG lives until the end of its full expression, so each LOG statement
    // ends in one cef_log call that carries all of its streamed text.
    ~LogMessage() { cef_log(m_file, m_line, m_severity, m_stream.str().c_str()); }
    std::ostream &stream() { return m_stream; }

private:
    const char *m_file;
    int m_line;
    int m_severity;
    std::ostringstream m_stream;
};

} // namespace cef_logging

#define CEF_LOG_SEVERITY_VERBOSE LOGSEVERITY_VERBOSE
#define CEF_LOG_SEVERITY_INFO LOGSEVERITY_INFO
#define CEF_LOG_SEVERITY_WARNING LOGSEVERITY_WARNING
#define CEF_LOG_SEVERITY_ERROR LOGSEVERITY_ERROR
#define CEF_LOG_SEVERITY_FATAL LOGSEVERITY_FATAL

// When the level is below the minimum, the else branch is never entered, so neither the stream nor
// any of its << operands is evaluated. For example, with a minimum of 3 (WARNING), LOG(INFO)
// compares 2 < 3 and skips the line.
#define LOG(severity)                                                                                                  \
    if (CEF_LOG_SEVERITY_##severity < cef_get_min_log_level()) {                                                       \
    } else                                                                                                             \
        cef_logging::LogMessage(__FILE__, __LINE__, CEF_LOG_SEVERITY_##severity).stream()
