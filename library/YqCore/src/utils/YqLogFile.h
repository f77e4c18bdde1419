#pragma once

#include <cstddef>
#include <string>

// The open log file. Each Write hands its bytes to the file at once, with no
// buffer of its own: a line is flushed by the time Write returns, and a line
// composed whole goes out in one system call.
class YqLogFile {
public:
    YqLogFile() = default;
    ~YqLogFile();
    YqLogFile(const YqLogFile &) = delete;
    YqLogFile &operator=(const YqLogFile &) = delete;

    // Opens for reading and writing, created when missing, emptied when
    // present; readable by the owner only (0600).
    bool Open(const std::string &path);
    void Close();
    bool IsOpen() const;
    // Writes all bytes, resuming after signals and short writes; other write
    // errors drop the rest, as a log has no one to report them to.
    void Write(const char *data, size_t size);

private:
    int m_fd = -1;
};
