#pragma once

// Process-wide singleton over a class T. T derives from YqSingleton<T> and
// declares it a friend so that GetInstance can reach T's protected or private
// constructor. The instance is a function-local static: the language makes
// its construction thread-safe and destroys it at process exit in reverse
// order of construction.
template <typename T> class YqSingleton {
public:
    static T *GetInstance() {
        static T instance;
        return &instance;
    }

    YqSingleton(const YqSingleton &) = default;
    YqSingleton &operator=(const YqSingleton &) = default;

protected:
    YqSingleton() = default;
    virtual ~YqSingleton() {}
};
