#pragma once
// Notices a box that stopped acknowledging: packets are out, and no acknowledgement arrived for
// a bounded time. The device then journals it, counts those packets as lost and goes on sending
// (the four places would otherwise stay taken for good and the implant see a frozen signal).
// Heart thread, once per tick; plain values, no allocation.
#include <cstdint>

class TAckWatchdog {
public:
    // How long (ms) packets may wait for an acknowledgement before they count as lost.
    static constexpr int64_t KLimitMs = 1000;

    // ANowMs: the clock the box runs on; AUnacknowledged: packets out; AAcks: acknowledgements
    // received so far. True when the waiting packets are to count as lost now.
    bool Check(int64_t ANowMs, int64_t AUnacknowledged, int64_t AAcks) {
        if (AUnacknowledged <= 0 || AAcks != FAcks || FSince < 0) {
            FAcks = AAcks;
            FSince = AUnacknowledged > 0 ? ANowMs : -1;
            return false;
        }
        if (ANowMs - FSince < KLimitMs) return false;
        FSince = -1;
        return true;
    }
    void Restart() {
        FSince = -1;
        FAcks = 0;
    }

private:
    int64_t FSince = -1; // when the wait without progress began
    int64_t FAcks = 0;
};
