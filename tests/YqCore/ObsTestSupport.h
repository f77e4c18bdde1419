#pragma once

// Shared pieces of the engine tests: the log capture and the test plug-in's
// folder (the test program's own folder, see CMakeLists.txt).

#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Collects every engine log line (the engine logs from its own threads too)
// and passes it on to stderr for the test's output.
class ObsLogCapture {
public:
    void Install() { base_set_log_handler(&ObsLogCapture::Handle, this); }

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

    // How many lines of the given level end with the text.
    int Count(int level, const std::string &text) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return CountIn(m_lines, level, text);
    }
    // The same over lines kept apart from the capture.
    static int CountIn(const std::vector<std::string> &lines, int level, const std::string &text) {
        const std::string tagged = std::to_string(level) + "|";
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.rfind(tagged, 0) == 0 && line.size() >= text.size() &&
                   line.compare(line.size() - text.size(), text.size(), text) == 0;
        }));
    }

    bool Has(int level, const std::string &text) const { return Count(level, text) > 0; }

    // Whether a line of the given level holds the text anywhere.
    bool Contains(int level, const std::string &text) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string tagged = std::to_string(level) + "|";
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const std::string &line) {
            return line.rfind(tagged, 0) == 0 && line.find(text) != std::string::npos;
        });
    }

private:
    static void Handle(int level, const char *format, va_list args, void *param) {
        char buffer[4096];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        auto *self = static_cast<ObsLogCapture *>(param);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_lines.push_back(std::to_string(level) + "|" + buffer);
        }
        std::fprintf(stderr, "%d %s\n", level, buffer);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The folder of the running test program, where the test plug-in lies.
inline std::string TestProgramFolder() {
    char *path = os_get_executable_path_ptr("");
    std::string folder = path != nullptr ? path : "";
    bfree(path);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}
