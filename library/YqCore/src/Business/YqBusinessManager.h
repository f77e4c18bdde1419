#pragma once

#include "YqCoreExport.h"

#include <QObject>

// Owner of the business task queues and the RTC callback router. One object,
// created on the heap when the library loads; its queues start in Init.
class YQCORE_API YqBusinessManager : public QObject {
    Q_OBJECT

public:
    explicit YqBusinessManager(QObject *parent = nullptr);
    ~YqBusinessManager() override;

    static YqBusinessManager *sm_pInstance;
    static YqBusinessManager *GetInstance() { return sm_pInstance; }
};
