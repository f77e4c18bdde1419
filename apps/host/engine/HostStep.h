#pragma once

#include <string>

// The host's progress lines on stdout, "[step] <name>: <result>", one per
// step of its run. Each line is flushed at once, so that whoever reads the
// host's output through a pipe sees a step as soon as it is done, even when
// a later step hangs or crashes.
class HostStep {
public:
    HostStep() = delete;

    static void Print(const char *name, const std::string &result);
    // The result text of a step that either works or does not.
    static const char *YesNo(bool ok);
};
