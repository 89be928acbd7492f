#pragma once
// The trainer-mode switch (a trainer prepares scenarios; the class sees them run).
#include "Interface.h"

struct ITrainer : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0006}");
    virtual bool GetActive() const = 0;
    virtual void SetActive(bool AValue) = 0;
};
