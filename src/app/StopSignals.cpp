/*
 * Keeps the number of the first stop signal in a flag and wakes watchers through a self-pipe. The
 * handler only stores that number and writes one byte.
 */
#include "StopSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t GSignal = 0;
int GPipe[2] = {-1, -1};
std::atomic<bool> GInstalled{false};

void OnStopSignal(int ASignal) {
    // errno is restored because the write may change it under the interrupted code.
    const int Saved = errno;
    if (GSignal == 0) GSignal = ASignal;
    if (GPipe[1] >= 0) {
        const char Byte = 1;
        // A full pipe already wakes its reader.
        [[maybe_unused]] const ssize_t N = ::write(GPipe[1], &Byte, 1);
    }
    errno = Saved;
}

} // namespace

void InstallStopSignals() {
    if (GInstalled.exchange(true)) return;
    // Without a pipe the flag still works, and StopSignalFd then answers -1.
    if (::pipe2(GPipe, O_NONBLOCK | O_CLOEXEC) != 0) GPipe[0] = GPipe[1] = -1;
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (int S : {SIGTERM, SIGINT, SIGHUP})
        sigaction(S, &Action, nullptr);
}

bool StopRequested() {
    return GSignal != 0;
}

int StopSignalNumber() {
    return GSignal;
}

int StopSignalFd() {
    return GPipe[0];
}

void DrainStopSignalFd() {
    if (GPipe[0] < 0) return;
    char Buffer[64];
    // The read end is non-blocking, so the loop ends once the pipe is empty instead of waiting.
    while (::read(GPipe[0], Buffer, sizeof Buffer) > 0) {
    }
}
