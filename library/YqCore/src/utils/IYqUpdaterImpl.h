#pragma once

// What the updater facade forwards to: one implementation per platform.
class IYqUpdaterImpl {
public:
    virtual bool Init() = 0;
    virtual void CheckForUpdates() = 0;
    virtual ~IYqUpdaterImpl() = default;
};
