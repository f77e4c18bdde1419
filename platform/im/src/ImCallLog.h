#pragma once

#include "ImSdkControl.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The record of every SDK call and the failures armed for coming calls.
class ImCallLog {
public:
    struct Failure {
        int nCode = 0;
        std::string strDesc;
        ImSdkControl::FailMode mode = ImSdkControl::FailMode::Return;
    };

    static ImCallLog &Instance();

    void Record(const std::string &function, std::vector<std::string> args);
    std::vector<ImSdkControl::Call> Calls();
    void Clear();

    void Arm(const std::string &function, const Failure &failure, int times);
    // Takes the next armed failure of a function, if any.
    bool Take(const std::string &function, Failure &failure);
    void Disarm();

    static std::string Text(const char *text);
    static std::string Pointer(const void *pointer);

private:
    std::mutex m_mutex;
    std::vector<ImSdkControl::Call> m_calls;
    std::map<std::string, std::deque<Failure>> m_failures;
};
