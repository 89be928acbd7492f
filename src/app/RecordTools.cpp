/*
 * The offline record tools open a recording with TRecordFileReader, write the reader's warnings to
 * AErr and then either describe the file or export it. Any exception from reading or writing
 * becomes its message on AErr and ecError, while a --to name with the wrong ending is refused with
 * ecUsage before the recording is opened.
 */
#include "RecordTools.h"

#include "ECGDump.h"
#include "MainRoutine.h"
#include "ecg/EdfExport.h"
#include "ecg/RecordReader.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

void WriteWarnings(const std::string& AFile, const std::vector<std::string>& AWarnings, std::ostream& AErr) {
    for (const auto& W : AWarnings)
        AErr << "Warning: \"" << AFile << "\": " << W << "\n";
}

// Only the text's characters are lowered before the comparison, so AEnd must be given in lower
// case: "OUT.EDF" ends with ".edf", but an AEnd of ".EDF" would never match.
bool EndsWith(const std::string& AText, const std::string& AEnd) {
    if (AText.size() < AEnd.size()) return false;
    return std::equal(AEnd.begin(), AEnd.end(), AText.end() - long(AEnd.size()),
                      [](char A, char B) { return A == std::tolower((unsigned char)B); });
}

} // namespace

int RunRecordInfo(const std::string& AFile, std::ostream& AOut, std::ostream& AErr) {
    try {
        TRecordFileReader Reader(AFile);
        const TRecordFileInfo& Info = Reader.Info();
        WriteWarnings(AFile, Info.Warnings, AErr);
        AOut << "File: " << AFile << "\n" << DescribeRecordFile(Info);
        std::vector<TECGNewValues> R;
        // One record is read at the first index and one at the last. Each time line is printed
        // only when its read returned exactly one record.
        if (Reader.Read(0, 1, R) == 1) AOut << "First simulated time: " << R[0].SimulationTime << " ms\n";
        if (Reader.Read(Info.Count - 1, 1, R) == 1)
            AOut << "Last simulated time: " << R[0].SimulationTime << " ms\n";
        return ecOk;
    } catch (const std::exception& E) {
        AErr << E.what() << "\n";
        return ecError;
    }
}

int RunRecordExport(const std::string& AFile, const std::string& ATo, std::ostream& AOut,
                    std::ostream& AErr) {
    const bool Edf = EndsWith(ATo, ".edf");
    if (!Edf && !EndsWith(ATo, ".csv")) {
        AErr << "--to needs a file ending in .edf (EDF+) or .csv: \"" << ATo << "\"\n";
        return ecUsage;
    }
    try {
        TRecordFileReader Reader(AFile);
        WriteWarnings(AFile, Reader.Info().Warnings, AErr);
        if (Edf) {
            const TEdfExportResult R = ExportRecordingToEdf(Reader, ATo);
            WriteWarnings(ATo, R.Warnings, AErr);
            AOut << "Exported " << Reader.Info().Count << " records to " << ATo << " (EDF+, 19 signals, "
                 << R.Samples << " samples each, " << R.Annotations << " annotations)\n";
        } else {
            // The same rows as --dump-ecg.
            TECGDumpWriter Csv(ATo);
            // The CSV writer receives each record the reader yields and is closed before the row
            // count is printed.
            Reader.ForEach([&](const TECGNewValues& R) { Csv.RecordStored(R); });
            Csv.Close();
            AOut << "Exported " << Csv.Rows() << " records to " << ATo << " (CSV)\n";
        }
        return ecOk;
    } catch (const std::exception& E) {
        AErr << E.what() << "\n";
        return ecError;
    }
}
