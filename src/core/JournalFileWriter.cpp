/*
 * Writes entries of one log into daily text files whose names carry the local journal date
 * (yyyymmdd). Write and WriteRestart catch errors and go through PrepareFile, which clears old
 * files once per date, closes the file when the date changes and opens or creates the file for the
 * current date. Entries then pass through FormatEntry and WriteRaw, which appends CR LF, retries
 * partial writes and closes the file on failure so the next entry reopens it. The journal time is
 * the system clock plus an atomic day offset. Callbacks announce file creation, opening, closing,
 * each line, deletions, which they can veto, and errors.
 */
#include "JournalFileWriter.h"

#include "Folders.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// localtime_r fills a caller-owned struct, so this helper does not share the static buffer used by
// std::localtime.
std::tm LocalTm(TJournalClock::time_point ATime) {
    std::time_t T = TJournalClock::to_time_t(ATime);
    std::tm Tm{};
    localtime_r(&T, &Tm);
    return Tm;
}

char UpperAscii(char C) {
    return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
}

// Splits an eight-digit yyyymmdd number: /10000 gives the year, /100%100 the month and %100 the
// day; month 3 and day 7 come out of the last four digits 0307.
std::chrono::sys_days DaysOf(int AYyyymmdd) {
    using namespace std::chrono;
    return sys_days(year(AYyyymmdd / 10000) / month(unsigned(AYyyymmdd / 100 % 100)) /
                    day(unsigned(AYyyymmdd % 100)));
}

// Rejects numbers like month 13 or day 31 in a 30-day month, which DaysOf would otherwise roll
// over into a different day.
bool ValidDate(int AYyyymmdd) {
    using namespace std::chrono;
    return year_month_day(year(AYyyymmdd / 10000), month(unsigned(AYyyymmdd / 100 % 100)),
                          day(unsigned(AYyyymmdd % 100)))
        .ok();
}

} // namespace

// Builds year*10000 + month*100 + day from the local date, so the numbers sort in date order.
int LocalDateNumber(TJournalClock::time_point ATime) {
    std::tm Tm = LocalTm(ATime);
    return (Tm.tm_year + 1900) * 10000 + (Tm.tm_mon + 1) * 100 + Tm.tm_mday;
}

TJournalFileWriter::~TJournalFileWriter() {
    try {
        // Close runs OnCloseJournalFile, which may throw, and a destructor must not let that
        // exception escape.
        Close();
    } catch (...) {
        // A close handler that throws must not end the program here.
    }
}

// Converts fractional days through a duration of 86400-second units; 0.5 adds 12 hours and a
// negative value goes back in time. Zero returns the time unchanged, without any conversion.
TJournalClock::time_point TJournalFileWriter::AddDays(TJournalClock::time_point ATime, double ADays) {
    if (ADays == 0) return ATime;
    return ATime + std::chrono::duration_cast<TJournalClock::duration>(
                       std::chrono::duration<double, std::ratio<86400>>(ADays));
}

TJournalClock::time_point TJournalFileWriter::JournalTime() const {
    return AddDays(TJournalClock::now(), GetOffset());
}

std::string TJournalFileWriter::FormatDateTime(TJournalClock::time_point ATime) {
    std::tm Tm = LocalTm(ATime);
    char Buffer[64];
    // Produces dd.mm.yyyy hh:mm:ss with zero-padded fields, for the file header and the OS time
    // line.
    std::snprintf(Buffer, sizeof Buffer, "%.2d.%.2d.%.4d %.2d:%.2d:%.2d", Tm.tm_mday, Tm.tm_mon + 1,
                  Tm.tm_year + 1900, Tm.tm_hour, Tm.tm_min, Tm.tm_sec);
    return Buffer;
}

std::string TJournalFileWriter::FormatTime(TJournalClock::time_point ATime) {
    std::tm Tm = LocalTm(ATime);
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%.2d:%.2d:%.2d", Tm.tm_hour, Tm.tm_min, Tm.tm_sec);
    return Buffer;
}

// Trailing CR and LF are dropped first, so text that ends in a line break adds no empty indented
// line. Each inner line break becomes CR LF followed by as many blanks as the prefix is long,
// which lines continuation lines up under the text.
std::string TJournalFileWriter::FormatEntry(const std::string& AText, const std::string& APrefix) {
    size_t End = AText.size();
    while (End > 0 && (AText[End - 1] == '\r' || AText[End - 1] == '\n'))
        --End;
    std::string R;
    R.reserve(APrefix.size() + End + 16);
    R += APrefix;
    const std::string Indent = "\r\n" + std::string(APrefix.size(), ' ');
    for (size_t I = 0; I < End; ++I) {
        char C = AText[I];
        if (C == '\r' || C == '\n') {
            // CR LF, LF and CR alone all end a line.
            if (C == '\r' && I + 1 < End && AText[I + 1] == '\n') ++I;
            R += Indent;
        } else {
            R += C;
        }
    }
    return R;
}

std::string TJournalFileWriter::JournalFolder(TJournalClock::time_point AJournalTime) const {
    // A folder callback takes precedence over JournalFilePath and the [APP] replacement.
    if (JournalFolderOf) return ExcludeTrailingSeparator(JournalFolderOf(AJournalTime));
    std::string Path = JournalFilePath.empty() ? std::string("[APP]") : JournalFilePath;
    // Replaces every [APP] occurrence; 5 is the length of "[APP]".
    for (size_t P; (P = Path.find("[APP]")) != std::string::npos;)
        Path.replace(P, 5, TFolders::ExeFolder());
    return ExcludeTrailingSeparator(Path);
}

std::string TJournalFileWriter::JournalFileName(TJournalClock::time_point AJournalTime) const {
    char Date[16];
    // %.8d pads the date number to eight digits, so the name fits the eight "?" of
    // JournalFileMask.
    std::snprintf(Date, sizeof Date, "%.8d", LocalDateNumber(AJournalTime));
    return JournalFolder(AJournalTime) + "/" + JournalFilePre + Date + "." + JournalFileExt;
}

bool TJournalFileWriter::MatchesMask(const std::string& AName) const {
    const std::string Mask = JournalFileMask();
    if (AName.size() != Mask.size()) return false;
    for (size_t I = 0; I < Mask.size(); ++I) {
        if (Mask[I] == '?') {
            // Every ? in the mask must be a decimal digit; all other characters are compared
            // case-insensitively in ASCII only.
            if (AName[I] < '0' || AName[I] > '9') return false;
        } else if (UpperAscii(AName[I]) != UpperAscii(Mask[I])) {
            return false;
        }
    }
    return true;
}

void TJournalFileWriter::DeleteOldFiles(TJournalClock::time_point AToday, bool ASilent) {
    const std::string Folder = JournalFolder(AToday);
    // Files whose date is earlier than today minus DeleteAfterDays are deleted; with 10 days, a
    // file exactly 10 days old is kept.
    const auto Limit = DaysOf(LocalDateNumber(AToday)) - std::chrono::days(DeleteAfterDays);
    const size_t DatePos = JournalFilePre.size();
    std::error_code Ec;
    // The error_code overloads end the loop on a missing folder or a read error instead of
    // throwing.
    for (auto It = fs::directory_iterator(Folder, Ec); !Ec && It != fs::directory_iterator();
         It.increment(Ec)) {
        const std::string Name = It->path().filename().string();
        if (!MatchesMask(Name)) continue;
        // After MatchesMask, the eight characters after the prefix are digits, so stoi cannot
        // fail; ValidDate then rejects digit strings that are not calendar dates.
        const int Date = std::stoi(Name.substr(DatePos, 8));
        if (!ValidDate(Date) || DaysOf(Date) >= Limit) continue;
        bool CanDelete = true;
        // CanDelete starts true, so a handler only has to clear it to veto the deletion.
        if (OnDeleteFile) OnDeleteFile(It->path().string(), CanDelete);
        if (!CanDelete) continue;
        std::error_code DelEc;
        if (!fs::remove(It->path(), DelEc) && !ASilent && OnError)
            OnError(EJournalError("Kann Datei nicht löschen: " + It->path().string()));
    }
}

void TJournalFileWriter::Close() {
    if (FHandle < 0) return;
    ::close(FHandle);
    FHandle = -1;
    // The name is moved out first so OnCloseJournalFile still receives it after the state has been
    // reset.
    std::string Name = std::move(FFileName);
    // Clearing gives the moved-from string a defined empty value.
    FFileName.clear();
    FOpenDate = 0;
    if (OnCloseJournalFile) OnCloseJournalFile(Name);
}

bool TJournalFileWriter::Open(TJournalClock::time_point AJournalTime) {
    const std::string Folder = JournalFolder(AJournalTime);
    if (!ForceFolders(Folder)) throw EJournalError("Kann Verzeichnis nicht anlegen");
    const std::string Name = JournalFileName(AJournalTime);
    // With CreateAlways, the file is deleted only on the first open in this writer's lifetime;
    // later opens on the same day append.
    if (CreateAlways && !FCreateAlwaysDone) {
        FCreateAlwaysDone = true;
        ::unlink(Name.c_str());
    }
    bool IsNew = true;
    // O_EXCL tells apart a file created now, which gets the header, from an existing one, which
    // errno EEXIST reports and which is then opened for appending.
    int H = ::open(Name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (H < 0 && errno == EEXIST) {
        IsNew = false;
        H = ::open(Name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (H < 0) throw EJournalError("Kann Datei nicht öffnen: " + Name + " (" + std::strerror(errno) + ")");
    FHandle = H;
    FFileName = Name;
    FOpenDate = LocalDateNumber(AJournalTime);
    if (IsNew && OnCreateJournalFile) OnCreateJournalFile(Name);
    if (OnOpenJournalFile) OnOpenJournalFile(Name);
    // Feeds the file's existing lines to OnWriteJournalFile before anything new is written, so a
    // listener sees the whole day's file.
    if (!IsNew && GetAllLinesAfterOpen && OnWriteJournalFile) ReadExistingLines();
    if (IsNew) {
        WriteRaw(JournalHeader + FormatDateTime(AJournalTime));
        // With a nonzero offset, the real clock time is recorded under the header next to the
        // shifted journal time.
        if (GetOffset() != 0) WriteRaw("OS Date/Time: " + FormatDateTime(TJournalClock::now()));
    }
    return IsNew;
}

void TJournalFileWriter::ReadExistingLines() {
    std::string Text;
    char Buffer[65536];
    off_t Pos = 0;
    for (;;) {
        // pread reads from explicit offsets, so the O_APPEND write position is not involved.
        ssize_t N = ::pread(FHandle, Buffer, sizeof Buffer, Pos);
        if (N <= 0) break;
        Text.append(Buffer, size_t(N));
        Pos += N;
    }
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        // Strips the CR of CR LF line ends; a trailing line break yields no empty last line,
        // because Start then equals the text length.
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        OnWriteJournalFile(Line);
        Start = End + 1;
    }
}

void TJournalFileWriter::WriteRaw(std::string ALine) {
    // The handler sees the line before CR LF is appended and may rewrite what gets written.
    if (OnWriteJournalFile) OnWriteJournalFile(ALine);
    ALine += "\r\n";
    const char* P = ALine.data();
    size_t Left = ALine.size();
    while (Left > 0) {
        // write may store fewer bytes than asked for, so the loop continues from where it stopped.
        ssize_t N = ::write(FHandle, P, Left);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) {
            const std::string Msg = "Kann nicht in Datei schreiben: " + FFileName + " (" +
                                    std::strerror(N < 0 ? errno : ENOSPC) + ")";
            // The next entry opens the file anew.
            Close();
            throw EJournalError(Msg);
        }
        P += N;
        Left -= size_t(N);
    }
    // With FlushAfterWrite, each entry's data is forced to disk before returning.
    if (FlushAfterWrite) ::fdatasync(FHandle);
}

bool TJournalFileWriter::PrepareFile(TJournalClock::time_point AJournalTime) {
    const int Date = LocalDateNumber(AJournalTime);
    // Old files are cleared once per journal date, on the first entry of that date.
    if (DeleteOldJournals && Date != FLastClearDate) {
        FLastClearDate = Date;
        DeleteOldFiles(AJournalTime, false);
    }
    // A date change closes yesterday's file, so the entry goes into the file for its own date.
    if (IsOpen() && Date != FOpenDate) Close();
    // True only when this call opened a file and Open created it; an already open file or an
    // existing file gives false.
    return !IsOpen() && Open(AJournalTime);
}

void TJournalFileWriter::DoWrite(const std::string& ALine, TJournalClock::time_point AJournalTime) {
    PrepareFile(AJournalTime);
    WriteRaw(FormatEntry(ALine, TimeBeforeLine ? FormatTime(AJournalTime) + " " : std::string()));
}

bool TJournalFileWriter::Write(const std::string& ALine) {
    return Write(ALine, JournalTime());
}

bool TJournalFileWriter::Write(const std::string& ALine, TJournalClock::time_point AJournalTime) {
    try {
        DoWrite(ALine, AJournalTime);
        return true;
    } catch (const std::exception& E) {
        // Without a handler, the exception is rethrown as is to the caller.
        if (!OnError) throw;
        OnError(E);
        return false;
    }
}

bool TJournalFileWriter::WriteRestart(const std::string& ANotice, TJournalClock::time_point AJournalTime) {
    try {
        // False means the file was already open or already existed and so got no header now; only
        // then is the header written again.
        if (!PrepareFile(AJournalTime)) WriteRaw(JournalHeader + FormatDateTime(AJournalTime));
        // PrepareFile in DoWrite finds the file open for this date and does nothing more.
        DoWrite(ANotice, AJournalTime);
        return true;
    } catch (const std::exception& E) {
        if (!OnError) throw;
        OnError(E);
        return false;
    }
}
