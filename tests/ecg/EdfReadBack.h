#pragma once
// Reads an EDF+ file back with EDFlib's own reader (tests of the export).
#include <edflib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TEdfReadBack {
    int FileType = -1;
    int Signals = 0;
    long long DataRecordDuration = 0; // 100 ns units
    std::vector<std::string> Labels, Dimensions;
    std::vector<double> PhysMax, PhysMin;
    std::vector<int> SamplesPerRecord;
    std::vector<std::vector<double>> Samples;
    std::vector<std::pair<long long, std::string>> Annotations; // onset in ms, text
    std::string Error;

    explicit TEdfReadBack(const std::string& AFile) {
        auto Hdr = std::make_unique<edf_hdr_struct>();
        if (edfopen_file_readonly(AFile.c_str(), Hdr.get(), EDFLIB_READ_ALL_ANNOTATIONS) != 0) {
            Error = "EDFlib cannot open the file (error " + std::to_string(Hdr->filetype) + ")";
            return;
        }
        FileType = Hdr->filetype;
        Signals = Hdr->edfsignals;
        DataRecordDuration = Hdr->datarecord_duration;
        for (int S = 0; S < Signals; ++S) {
            const auto& P = Hdr->signalparam[S];
            std::string L = P.label, D = P.physdimension;
            while (!L.empty() && L.back() == ' ')
                L.pop_back();
            while (!D.empty() && D.back() == ' ')
                D.pop_back();
            Labels.push_back(L);
            Dimensions.push_back(D);
            PhysMax.push_back(P.phys_max);
            PhysMin.push_back(P.phys_min);
            SamplesPerRecord.push_back(P.smp_in_datarecord);
            std::vector<double> V(size_t(P.smp_in_file));
            if (edfread_physical_samples(Hdr->handle, S, int(V.size()), V.data()) != int(V.size()))
                Error = "short read of signal " + std::to_string(S);
            Samples.push_back(std::move(V));
        }
        for (long long I = 0; I < Hdr->annotations_in_file; ++I) {
            edf_annotation_struct A{};
            if (edf_get_annotation(Hdr->handle, int(I), &A) == 0)
                Annotations.emplace_back(A.onset / 10000, A.annotation);
        }
        edfclose_file(Hdr->handle);
    }
};
