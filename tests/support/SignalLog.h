#pragma once

// Records every emission of one Qt signal as a tuple of its arguments. The
// receiving context lives on the test's thread, so signals emitted on other
// threads arrive queued while the test pumps its events (Wait).

#include "NetworkTestEnv.h"

#include <QObject>

#include <tuple>
#include <type_traits>
#include <vector>

namespace yqtest {

template <typename... Args> class SignalLog {
public:
    using Item = std::tuple<std::decay_t<Args>...>;

    template <typename Sender, typename Signal> SignalLog(Sender *sender, Signal signal) {
        QObject::connect(sender, signal, &m_context, [this](Args... args) { m_items.emplace_back(args...); });
    }

    // Pumps events until at least count emissions arrived (bounded).
    bool Wait(size_t count = 1, int timeoutMs = 10000) {
        return PumpUntil([&] { return m_items.size() >= count; }, timeoutMs);
    }
    size_t Size() const { return m_items.size(); }
    const Item &Last() const { return m_items.back(); }
    const std::vector<Item> &Items() const { return m_items; }

private:
    QObject m_context;
    std::vector<Item> m_items;
};

} // namespace yqtest
