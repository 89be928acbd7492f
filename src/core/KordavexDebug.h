#pragma once
// The debug output component: present so that callers can always write, writes nothing here.
#include "Factory.h"

class TKordavexDebug : public TKordavexObject, public virtual IKordavexDebug {
public:
    bool ShouldFinalize() const override { return false; }
    void Write(const std::string& ADebugType, const std::string& S) override;
    void Write(const std::string& S) override;
};
