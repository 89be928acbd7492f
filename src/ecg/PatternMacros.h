#pragma once
// Declares the many pattern classes that differ only in their record and numbers.
#include "generated/PatternTables.h"

#include <array>

// A class replaying RECORD under the pattern numbers given last.
#define KX_STORED_PATTERN(NAME, BASE, RECORD, ...)                                                           \
    class NAME final : public BASE {                                                                         \
    public:                                                                                                  \
        static constexpr std::array PatternIdx{__VA_ARGS__};                                                 \
        using BASE::BASE;                                                                                    \
                                                                                                             \
    protected:                                                                                               \
        void SelectPattern() override { FECGPattern = RECORD; }                                              \
    }

// The same with a separate record for the S-ICD sensing vectors.
#define KX_STORED_PATTERN_SICD(NAME, BASE, RECORD, SICD_RECORD, ...)                                         \
    class NAME final : public BASE {                                                                         \
    public:                                                                                                  \
        static constexpr std::array PatternIdx{__VA_ARGS__};                                                 \
        using BASE::BASE;                                                                                    \
                                                                                                             \
    protected:                                                                                               \
        void SelectPattern() override { FECGPattern = FDeviceType == dtSICD ? SICD_RECORD : RECORD; }        \
    }
