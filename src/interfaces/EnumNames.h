#pragma once
// One constexpr name table per enumeration: macros, state files and the journal use the
// member names ("dtStandard") as text.
#include <array>
#include <optional>
#include <string_view>

template <class E>
struct TEnumNames; // specialised next to each enumeration: static constexpr std::array Names{...}

template <class E>
constexpr std::string_view EnumName(E AValue) {
    const auto& N = TEnumNames<E>::Names;
    auto I = static_cast<long long>(AValue);
    return (I >= 0 && I < static_cast<long long>(N.size())) ? N[static_cast<size_t>(I)] : std::string_view{};
}

template <class E>
constexpr int EnumCount() {
    return static_cast<int>(TEnumNames<E>::Names.size());
}

// Case-insensitive lookup of a member name.
template <class E>
std::optional<E> EnumFromName(std::string_view AName) {
    const auto& N = TEnumNames<E>::Names;
    for (size_t I = 0; I < N.size(); ++I) {
        if (N[I].size() != AName.size()) continue;
        bool Same = true;
        for (size_t K = 0; K < AName.size() && Same; ++K) {
            char A = N[I][K], B = AName[K];
            if (A >= 'A' && A <= 'Z') A = char(A - 'A' + 'a');
            if (B >= 'A' && B <= 'Z') B = char(B - 'A' + 'a');
            Same = A == B;
        }
        if (Same) return static_cast<E>(I);
    }
    return std::nullopt;
}

#define KX_ENUM_NAMES(E, ...)                                                                       \
    template <>                                                                                     \
    struct TEnumNames<E> {                                                                          \
        static constexpr std::array Names{__VA_ARGS__};                                             \
    }
