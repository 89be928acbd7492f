#pragma once
// The fixed connections of the heart network.
#include "interfaces/Interface.h"

#include <vector>

// One outgoing connection: owner, target, kind (a connection interface identifier), delay in ms
// and whether it is created blocked.
struct TConnectionSpec {
    int From;
    int To;
    const TGUID* Kind;
    int Delay;
    bool Blocked;
};

// Every connection, in the order the elements create them (element number order, then the
// order within each element).
const std::vector<TConnectionSpec>& NetworkConnections();
