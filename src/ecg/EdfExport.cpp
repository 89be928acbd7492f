/*
 * Turns a recording read through TRecordFileReader into an EDF+ file with EDFlib, reading the
 * records twice. The first pass finds each channel's largest absolute value in mV and counts
 * non-finite samples. It also collects annotations for the start time, time restarts, gaps, pace
 * events and the implant's markers. The header is then written with a symmetric physical range per
 * channel, followed by the annotations. The second pass writes one-second data records of 16-bit
 * samples, with zeros filling the last one. If either pass sees a record count other than Count,
 * the export throws; EDFlib errors also throw, and TEdfWriter closes the file.
 */
#include "EdfExport.h"

#include "core/KordavexError.h"

#include <edflib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace {

constexpr int KRate = 1000; // samples per second and signal: one record per millisecond
constexpr int KMaxAnnotationSignals = 64;
constexpr double KMinLimit = 0.001; // mV
constexpr double KMaxLimit = 1e7;   // mV: the widest number the header's 8 characters hold

struct TAnnotation {
    int64_t Index; // sample (millisecond) from the start of the file
    std::string Text;
};

// snprintf cuts text longer than 95 characters rather than overrunning the buffer.
std::string Format(const char* AFormat, long long AValue) {
    char S[96];
    std::snprintf(S, sizeof S, AFormat, AValue);
    return S;
}

std::string EdfError(const std::string& AFile, const char* AWhat, int ACode) {
    return "Cannot write the EDF file \"" + AFile + "\": " + AWhat + " (EDFlib error " +
           std::to_string(ACode) + ")";
}

// The annotations of a recording, at most ACapacity kept.
class TAnnotationList {
public:
    explicit TAnnotationList(int64_t ACapacity) : FCapacity(ACapacity) {}
    // Once full, further annotations are only counted, so the earliest ones are kept in the order
    // they arrived.
    void Add(int64_t AIndex, std::string AText) {
        if (int64_t(FItems.size()) >= FCapacity) {
            ++FDropped;
            return;
        }
        FItems.push_back({AIndex, std::move(AText)});
    }
    const std::vector<TAnnotation>& Items() const { return FItems; }
    int64_t Dropped() const { return FDropped; }

private:
    int64_t FCapacity;
    int64_t FDropped = 0;
    std::vector<TAnnotation> FItems;
};

// The EDF file: closed by the destructor when an error left it open.
class TEdfWriter {
public:
    TEdfWriter(const std::string& AFile, int ASignals) : FFile(AFile) {
        FHandle = edfopen_file_writeonly(AFile.c_str(), EDFLIB_FILETYPE_EDFPLUS, ASignals);
        // A negative handle is EDFlib's error code; it goes into the message.
        if (FHandle < 0) throw EKordavexError(EdfError(AFile, "cannot create it", FHandle));
    }
    ~TEdfWriter() {
        // Only a file that Close has not handled is closed here.
        if (FHandle >= 0) edfclose_file(FHandle);
    }
    int Handle() const { return FHandle; }
    void Check(int AResult, const char* AWhat) const {
        if (AResult < 0) throw EKordavexError(EdfError(FFile, AWhat, AResult));
    }
    void Close() {
        const int R = edfclose_file(FHandle);
        // Cleared before Check, so a failing close is not tried a second time by the destructor.
        FHandle = -1;
        Check(R, "closing it failed");
    }

private:
    std::string FFile;
    int FHandle = -1;
};

} // namespace

// For example, event 2 from psHardware, bipolar, gives "Pace RV hardware bipolar"; unknown events
// read "event N".
std::string PaceAnnotationText(int AEventNumber, TPaceOriginType AOrigin, bool ABipolar) {
    std::string Where;
    switch (AEventNumber) {
    case 1:
        Where = "A";
        break;
    case 2:
        Where = "RV";
        break;
    case 3:
        Where = "LV";
        break;
    case 10:
        Where = "CS";
        break;
    default:
        Where = "event " + std::to_string(AEventNumber);
    }
    const std::string Origin = AOrigin == psHardware   ? "hardware"
                               : AOrigin == psSoftware ? "software"
                                                       : "origin " + std::to_string(int(AOrigin));
    return "Pace " + Where + " " + Origin + (ABipolar ? " bipolar" : "");
}

double EdfPhysicalLimit(double AMaxAbs) {
    // The negated test also catches NaN. A channel that is all zero gets ±1 mV, and a tiny
    // positive maximum gets 0.001 mV.
    if (!(AMaxAbs > KMinLimit)) return AMaxAbs > 0 ? KMinLimit : 1.0;
    if (AMaxAbs >= KMaxLimit) return KMaxLimit;
    // Rounds up to two significant digits: 0.4567 has step 0.01 and gives 0.46; 1234 has step 100
    // and gives 1300.
    const double Step = std::pow(10.0, std::floor(std::log10(AMaxAbs)) - 1);
    double R = std::ceil(AMaxAbs / Step) * Step;
    // Printed with few digits, the limit must not fall below the largest sample.
    char S[32];
    std::snprintf(S, sizeof S, "%.6g", R);
    // R is read back from its %.6g text; if that text rounds below AMaxAbs, one step is added.
    R = std::strtod(S, nullptr);
    if (R < AMaxAbs) R += Step;
    return std::min(R, KMaxLimit);
}

TEdfExportResult ExportRecordingToEdf(const TRecordFileReader& AReader, const std::string& AEdfFile) {
    const int64_t Count = AReader.Info().Count;
    if (Count == 0)
        throw EKordavexError("The recording \"" + AReader.FileName() +
                             "\" holds no records: nothing to export.");
    TEdfExportResult Result;
    // Data records are whole seconds, rounded up: 2500 records give 3.
    const int64_t DataRecords = (Count + KRate - 1) / KRate;

    // Pass 1: the range of each channel and the annotations.
    std::array<double, KHWChannelCount> MaxAbs{};
    // At most 64 annotations per data record are kept.
    TAnnotationList Annotations(DataRecords * KMaxAnnotationSignals);
    int64_t Index = 0;
    TKordavexTime Previous = 0;
    // The implant's markers go with the first record of their simulated time.
    std::multimap<TKordavexTime, std::string> Markers;
    // Several markers can share one simulated time, hence a multimap.
    for (auto& A : AReader.Annotations())
        Markers.emplace(A.Time, std::move(A.Text));
    AReader.ForEach([&](const TECGNewValues& R) {
        for (int C = 0; C < KHWChannelCount; ++C) {
            // The ×1000 gives the mV that the limits and the header use.
            const double V = double(R.WaveData[size_t(C)]) * 1000.0;
            if (std::isfinite(V))
                MaxAbs[size_t(C)] = std::max(MaxAbs[size_t(C)], std::fabs(V));
            else
                ++Result.InvalidValues;
        }
        const TKordavexTime T = R.SimulationTime;
        // Only the first record gets its start time. Later records are annotated when the time
        // fails to step forward by exactly 1: for example, 500 after 497 reads "Records missing
        // before 500".
        if (Index == 0)
            Annotations.Add(0, Format("Simulated time %lld ms", T));
        else if (T < Previous || T == Previous)
            Annotations.Add(Index, Format("Simulated time restarts at %lld ms", T));
        else if (Previous == std::numeric_limits<TKordavexTime>::max() || T != Previous + 1)
            Annotations.Add(Index, Format("Records missing before %lld ms", T));
        // Pace events 1 to 10 are checked for every record.
        for (int E = 1; E <= 10; ++E)
            if (const TPaceOriginType O = R.Pace.Origin(E); O != psNone)
                Annotations.Add(Index, PaceAnnotationText(E, O, R.Pace.Bipolar));
        if (!Markers.empty()) {
            const auto [First, Last] = Markers.equal_range(T);
            for (auto M = First; M != Last; ++M)
                Annotations.Add(Index, M->second);
            // Markers are erased once used, so a restart that repeats a time does not add them
            // again.
            Markers.erase(First, Last);
        }
        Previous = T;
        ++Index;
    });
    // A reader that gives a different number of records than its header says counts as a changed
    // file.
    if (Index != Count)
        throw EKordavexError("The recording \"" + AReader.FileName() + "\" changed while it was exported.");
    // For example, 2500 records leave 500 ms of padding; the end annotation at index 2500 marks
    // where the real data stops.
    const int64_t Padding = DataRecords * KRate - Count;
    if (Padding > 0) {
        Annotations.Add(Count, "End of recording");
        Result.Warnings.push_back(
            Format("The last second is filled up with %lld ms of zeros (EDF data records "
                   "are whole seconds).",
                   Padding));
    }

    std::array<double, KHWChannelCount> Limit{};
    for (int C = 0; C < KHWChannelCount; ++C)
        Limit[size_t(C)] = EdfPhysicalLimit(MaxAbs[size_t(C)]);

    // The file is only made after pass 1, so an empty or changing recording leaves no file behind.
    TEdfWriter Edf(AEdfFile, KHWChannelCount);
    const int H = Edf.Handle();
    for (int C = 0; C < KHWChannelCount; ++C) {
        const std::string Label(KHWChannelLabels[size_t(C)]);
        Edf.Check(edf_set_samplefrequency(H, C, KRate), "sample rate");
        Edf.Check(edf_set_physical_maximum(H, C, Limit[size_t(C)]), "physical maximum");
        Edf.Check(edf_set_physical_minimum(H, C, -Limit[size_t(C)]), "physical minimum");
        Edf.Check(edf_set_digital_maximum(H, C, 32767), "digital maximum");
        Edf.Check(edf_set_digital_minimum(H, C, -32768), "digital minimum");
        Edf.Check(edf_set_label(H, C, Label.c_str()), "label");
        Edf.Check(edf_set_physical_dimension(H, C, "mV"), "physical dimension");
    }
    Edf.Check(edf_set_equipment(H, "Kordavex III"), "equipment");
    Edf.Check(edf_set_recording_additional(H, "simulated ECG"), "recording");
    // Annotations per data record, rounded up and at least 1: 130 annotations over 3 records need
    // 44. The capacity of TAnnotationList keeps this at or below 64.
    const int64_t Needed =
        std::max<int64_t>(1, (int64_t(Annotations.Items().size()) + DataRecords - 1) / DataRecords);
    Edf.Check(edf_set_number_of_annotation_signals(H, int(std::min<int64_t>(Needed, KMaxAnnotationSignals))),
              "annotation signals");
    for (const auto& A : Annotations.Items())
        Edf.Check(edfwrite_annotation_utf8(H, A.Index * 10, -1, A.Text.c_str()), "annotation");
    Result.Annotations = int64_t(Annotations.Items().size());
    Result.AnnotationsDropped = Annotations.Dropped();
    if (Result.AnnotationsDropped > 0)
        Result.Warnings.push_back(Format("%lld annotations did not fit into the EDF file and are left out.",
                                         Result.AnnotationsDropped));
    if (Result.InvalidValues > 0)
        Result.Warnings.push_back(
            Format("%lld samples were not numbers and are written as 0.", Result.InvalidValues));

    // Pass 2: one second of every signal at a time. The samples are made digital here, rounded
    // to the nearest step (EDFlib's own conversion truncates, an error of up to a whole step).
    std::array<double, KHWChannelCount> Step{};
    for (int C = 0; C < KHWChannelCount; ++C)
        Step[size_t(C)] = 2.0 * Limit[size_t(C)] / 65535.0;
    // Holds one second of every signal, channel by channel, in the order the per-signal writes
    // below need.
    std::vector<short> Second(size_t(KHWChannelCount) * KRate, 0);
    int Filled = 0;
    auto WriteSecond = [&] {
        for (int C = 0; C < KHWChannelCount; ++C)
            Edf.Check(edfwrite_digital_short_samples(H, Second.data() + size_t(C) * KRate),
                      "writing samples failed");
        Result.Samples += KRate;
        Filled = 0;
    };
    AReader.ForEach([&](const TECGNewValues& R) {
        for (int C = 0; C < KHWChannelCount; ++C) {
            const double V = double(R.WaveData[size_t(C)]) * 1000.0;
            // Physical = step * (digital + 0.5) for the symmetric range over -32768..32767.
            const double D = std::isfinite(V) ? std::round(V / Step[size_t(C)] - 0.5) : 0.0;
            Second[size_t(C) * KRate + size_t(Filled)] = short(std::clamp(D, -32768.0, 32767.0));
        }
        if (++Filled == KRate) WriteSecond();
    });
    // The partial last second is filled with zeros, matching the padding counted in pass 1.
    if (Filled > 0) {
        for (int C = 0; C < KHWChannelCount; ++C)
            std::fill(Second.begin() + C * KRate + Filled, Second.begin() + (C + 1) * KRate, short(0));
        WriteSecond();
    }
    // Samples counts per-signal samples, so it must equal the whole seconds in the header.
    if (Result.Samples != DataRecords * KRate)
        throw EKordavexError("The recording \"" + AReader.FileName() + "\" changed while it was exported.");
    // Closed explicitly so that a failing close throws instead of being lost in the destructor.
    Edf.Close();
    return Result;
}
