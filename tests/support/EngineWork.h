#pragma once

// Works the browser engine's UI thread until a condition holds; false when
// the limit passes first. For tests that link the browser engine.

#include "cef_app.h"

#include <chrono>
#include <functional>
#include <thread>

inline bool WorkUntil(const std::function<bool()> &cond, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        cef_do_message_loop_work();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
