#pragma once
// A classroom worker with nothing behind it: the fuzz targets drive the worker base's row
// processing through it.
#include "network/BaseWorker.h"

class TFuzzWorker final : public TCRBaseWorkerModule {
public:
    bool Connect() override { return true; }
    bool Connected() override { return true; }
    void Disconnect() override {}
    void StartWorkerModule() override {}
    void StopWorkerModule() override {}
};
