#pragma once
// Lockstep of the box device with the virtual box: one heart-loop tick is one step of the box.
// A step ends at a fixed point decided by counts, not by time, so that a run repeats exactly.
// Heart thread.
#include "../interfaces/VirtualAdapterBox.h"
#include "TransferThreads.h"

// Everything queued went to the box, or the rest waits for acknowledgements the box has not made
// yet (lost, or due later): only a delivery can move the send thread on.
bool SendsSettled(const TTransferCommandList<TSendCommand>& ASendList, const TTransferThreads& AThreads);

// The sends made this tick reached the box, the box stepped to ANow, and every answer it made sits
// in the receive queue. Without transfer threads only the box's plug notifications are delivered.
void SettleLockstep(IVirtualAdapterBox& ABox, const TTransferCommandList<TSendCommand>& ASendList,
                    const TTransferThreads* AThreads, TKordavexTime ANow);

// The same fixed point on the direct path, with no thread to wait for: the sends queued since the
// last step go to the box (at most four unacknowledged), the box steps to ANow, then answers are
// taken and the sends they free go out until nothing moves; then the step ends.
void SettleDirect(IVirtualAdapterBox& ABox, TTransferThreads& AThreads, TKordavexTime ANow);
