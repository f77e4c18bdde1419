/*
 * An intrusive count kept inside each object: AddRef and Release change an atomic counter, and
 * Release deletes the object when it takes the count from one to zero. A new object starts at
 * zero; CefRefPtr adds a reference when it takes a pointer and releases it when it lets go, so the
 * object lives while any CefRefPtr holds it.
 */
#pragma once

// Reference counting of engine objects: every engine object derives from
// CefBaseRefCounted and is held through CefRefPtr.

#include <atomic>
#include <cstddef>
#include <utility>

class CefBaseRefCounted {
public:
    void AddRef() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference (the object is gone then).
    bool Release() const {
        // fetch_sub returns the old value, so 1 means this call reached zero; acq_rel makes other
        // holders' writes visible before the delete.
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }
    bool HasOneRef() const { return m_refs.load(std::memory_order_acquire) == 1; }

protected:
    CefBaseRefCounted() = default;
    virtual ~CefBaseRefCounted() = default;
    CefBaseRefCounted(const CefBaseRefCounted &) = delete;
    CefBaseRefCounted &operator=(const CefBaseRefCounted &) = delete;

private:
    mutable std::atomic<int> m_refs{0};
};

template <class T> class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    // Taking a raw pointer counts it: a fresh object goes from 0 to 1 here.
    CefRefPtr(T *p) : m_p(p) { Acquire(); }
    CefRefPtr(const CefRefPtr &other) : m_p(other.m_p) { Acquire(); }
    template <class U> CefRefPtr(const CefRefPtr<U> &other) : m_p(other.get()) { Acquire(); }
    // A move hands the reference over without touching the count and leaves the source null.
    CefRefPtr(CefRefPtr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CefRefPtr() { Drop(); }

    // Taken by value: the parameter already holds a reference to the new object, the swap gives it
    // the old pointer, and its destructor releases that; self-assignment works the same way.
    CefRefPtr &operator=(CefRefPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    T &operator*() const { return *m_p; }
    operator T *() const { return m_p; }

private:
    void Acquire() {
        if (m_p != nullptr) {
            m_p->AddRef();
        }
    }
    void Drop() {
        if (m_p != nullptr) {
            m_p->Release();
            m_p = nullptr;
        }
    }
    T *m_p = nullptr;
};
