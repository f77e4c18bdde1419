#pragma once

// Key-value entries kept in ascending key order, one value a key.
//
// Engine dictionaries are nearly always filled in key order: a decoded
// message lists its keys sorted, and so does every map converted from Qt.
// Entries filled that way sit in one array, each insert an append and each
// lookup a binary search, with no allocation of their own. Keys arriving out
// of order (a script object's own property order) are inserted in place
// while the array is small; past that the entries move into a tree once, so
// that no order of inserts or removals costs more than a tree would.

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

template <class Key, class Value> class SortedEntries {
public:
    // The largest array an out-of-order insert or a removal shifts in place.
    static constexpr size_t kMaxShift = 32;

    size_t size() const { return m_inTree ? m_tree.size() : m_array.size(); }
    bool empty() const { return size() == 0; }

    // The value under key, or null.
    const Value *Find(const Key &key) const {
        if (m_inTree) {
            const auto found = m_tree.find(key);
            return found != m_tree.end() ? &found->second : nullptr;
        }
        const auto found = LowerBound(key);
        return found != m_array.end() && !(key < found->first) ? &found->second : nullptr;
    }

    // Stores value under key, replacing what was there.
    void Set(Key key, Value value) {
        if (m_inTree) {
            m_tree[std::move(key)] = std::move(value);
            return;
        }
        if (m_array.empty() || m_array.back().first < key) {
            m_array.emplace_back(std::move(key), std::move(value));
            return;
        }
        const auto found = LowerBound(key);
        if (!(key < found->first)) {
            found->second = std::move(value);
        } else if (m_array.size() < kMaxShift) {
            m_array.emplace(found, std::move(key), std::move(value));
        } else {
            MoveToTree();
            m_tree.emplace(std::move(key), std::move(value));
        }
    }

    // False when key is absent.
    bool Erase(const Key &key) {
        if (m_inTree) {
            return m_tree.erase(key) != 0;
        }
        const auto found = LowerBound(key);
        if (found == m_array.end() || key < found->first) {
            return false;
        }
        if (found + 1 == m_array.end() || m_array.size() <= kMaxShift) {
            m_array.erase(found);
            return true;
        }
        MoveToTree();
        return m_tree.erase(key) != 0;
    }

    // Room for count entries filled in key order, before they come.
    void Reserve(size_t count) {
        if (!m_inTree) {
            m_array.reserve(count);
        }
    }

    void Clear() {
        m_array.clear();
        m_tree.clear();
        m_inTree = false;
    }

    // Calls visit(key, value) for every entry in ascending key order.
    template <class Visit> void ForEach(Visit &&visit) const {
        if (m_inTree) {
            for (const auto &entry : m_tree) {
                visit(entry.first, entry.second);
            }
            return;
        }
        for (const auto &entry : m_array) {
            visit(entry.first, entry.second);
        }
    }

private:
    using Entry = std::pair<Key, Value>;

    typename std::vector<Entry>::iterator LowerBound(const Key &key) {
        return std::lower_bound(m_array.begin(), m_array.end(), key,
                                [](const Entry &entry, const Key &k) { return entry.first < k; });
    }
    typename std::vector<Entry>::const_iterator LowerBound(const Key &key) const {
        return std::lower_bound(m_array.begin(), m_array.end(), key,
                                [](const Entry &entry, const Key &k) { return entry.first < k; });
    }

    void MoveToTree() {
        for (auto &entry : m_array) {
            m_tree.emplace_hint(m_tree.end(), std::move(entry.first), std::move(entry.second));
        }
        m_array.clear();
        m_array.shrink_to_fit();
        m_inTree = true;
    }

    std::vector<Entry> m_array; // while every insert kept the order cheaply
    std::map<Key, Value> m_tree;
    bool m_inTree = false;
};
