#pragma once

#include "YqQKitExport.h"

#include <QObject>

#include <functional>

// Watches the logical DPI of the screens present at construction and hands
// every change to one callback of the user-interface program, which forwards
// it to the widgets it wants re-scaled.
class YQQKIT_API YqDpiCore : public QObject {
    Q_OBJECT

public:
    using DpiCallback = std::function<void(void *userData, double dpi)>;

    YqDpiCore();

    void RegisterDPICoreCallBack(DpiCallback callback);
    void SetUserData(void *userData);
    void *GetUserData() const;

private slots:
    void onDpiChange(double dpi);

private:
    DpiCallback m_fnCallback;
    void *m_pUserData = nullptr;
};
