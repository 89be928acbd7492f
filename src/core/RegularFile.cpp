/*
 * Opens paths named by outside input with O_NONBLOCK, checks the descriptor with fstat, then
 * clears O_NONBLOCK so that later I/O blocks as usual. The read helpers build on that open and
 * stop at a byte cap; ReadRegularFile turns failure into EKordavexError.
 */
#include "RegularFile.h"

#include "KordavexError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string KindError(mode_t AMode) {
    return S_ISDIR(AMode) ? "it is a folder" : "not a regular file";
}

} // namespace

int OpenRegularFile(const std::string& APath, int AFlags, mode_t AMode, std::string& AError) {
    // Non-blocking for the open only: a FIFO opens (or refuses a writer) at once and is then
    // turned away by its type.
    const int Fd = ::open(APath.c_str(), AFlags | O_CLOEXEC | O_NONBLOCK, AMode);
    if (Fd < 0) {
        // EISDIR and ENXIO get the same texts KindError gives; ENXIO comes, for example, from a
        // FIFO opened for writing with no reader.
        AError = errno == EISDIR  ? "it is a folder"
                 : errno == ENXIO ? "not a regular file"
                                  : std::strerror(errno);
        return -1;
    }
    struct stat St {};
    // If fstat fails, St stays zeroed and KindError reports "not a regular file".
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
        AError = KindError(St.st_mode);
        ::close(Fd);
        return -1;
    }
    const int Flags = ::fcntl(Fd, F_GETFL);
    if (Flags >= 0) ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);
    return Fd;
}

bool IsRegularOrMissing(const std::string& APath, std::string& AError) {
    struct stat St {};
    // Any stat failure counts as missing, whatever errno says.
    if (::stat(APath.c_str(), &St) != 0) return true;
    if (S_ISREG(St.st_mode)) return true;
    AError = KindError(St.st_mode);
    return false;
}

bool TryReadRegularFile(const std::string& APath, size_t AMaxBytes, std::string& AText, std::string& AError) {
    AText.clear();
    const int Fd = OpenRegularFile(APath, O_RDONLY, 0, AError);
    if (Fd < 0) return false;
    char Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) {
            AError = std::strerror(errno);
            break;
        }
        if (N == 0) {
            ::close(Fd);
            return true;
        }
        // The cap is checked before appending, so a file of exactly AMaxBytes passes and one byte
        // more fails.
        if (AText.size() + size_t(N) > AMaxBytes) {
            // Whole megabytes, e.g. AMaxBytes 10485760 gives "larger than 10 MB".
            AError = "larger than " + std::to_string(AMaxBytes / (1024 * 1024)) + " MB";
            break;
        }
        AText.append(Buffer, size_t(N));
    }
    ::close(Fd);
    // On failure AText is left empty, never partly filled.
    AText.clear();
    return false;
}

std::string ReadRegularFile(const std::string& APath, size_t AMaxBytes) {
    std::string Text, Error;
    if (!TryReadRegularFile(APath, AMaxBytes, Text, Error))
        throw EKordavexError("Cannot read file \"" + APath + "\": " + Error);
    return Text;
}
