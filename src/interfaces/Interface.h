#pragma once
// Interface convention: every component interface derives virtually from IInterface and
// carries its identifier as `static constexpr TGUID IID`.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    std::array<uint8_t, 8> D4{};

    friend constexpr bool operator==(const TGUID& A, const TGUID& B) {
        return A.D1 == B.D1 && A.D2 == B.D2 && A.D3 == B.D3 && A.D4 == B.D4;
    }

    // Parses the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time.
    static consteval TGUID FromString(const char (&S)[39]) {
        TGUID G;
        int Pos = 1;
        auto Hex = [&](int Digits) {
            uint32_t V = 0;
            for (int I = 0; I < Digits; ++I) {
                char C = S[Pos++];
                uint32_t N = (C >= '0' && C <= '9')   ? uint32_t(C - '0')
                             : (C >= 'A' && C <= 'F') ? uint32_t(C - 'A' + 10)
                             : (C >= 'a' && C <= 'f') ? uint32_t(C - 'a' + 10)
                                                      : throw std::invalid_argument("bad GUID digit");
                V = V * 16 + N;
            }
            return V;
        };
        auto Dash = [&]() {
            if (S[Pos++] != '-') throw std::invalid_argument("bad GUID layout");
        };
        if (S[0] != '{' || S[37] != '}') throw std::invalid_argument("bad GUID braces");
        G.D1 = Hex(8);
        Dash();
        G.D2 = uint16_t(Hex(4));
        Dash();
        G.D3 = uint16_t(Hex(4));
        Dash();
        G.D4[0] = uint8_t(Hex(2));
        G.D4[1] = uint8_t(Hex(2));
        Dash();
        for (int I = 2; I < 8; ++I) G.D4[I] = uint8_t(Hex(2));
        return G;
    }

    bool IsEmpty() const { return *this == TGUID{}; }
};

// Registry form, upper-case: "{8-4-4-4-12}".
inline std::string GUIDToString(const TGUID& G) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string S = "{";
    auto Put = [&](uint64_t V, int N) {
        for (int I = N - 1; I >= 0; --I) S += Digits[(V >> (I * 4)) & 0xF];
    };
    Put(G.D1, 8);
    S += '-';
    Put(G.D2, 4);
    S += '-';
    Put(G.D3, 4);
    S += '-';
    Put(G.D4[0], 2);
    Put(G.D4[1], 2);
    S += '-';
    for (int I = 2; I < 8; ++I) Put(G.D4[I], 2);
    S += '}';
    return S;
}

struct IInterface {
    virtual ~IInterface() = default;
};

using TInterfacePtr = std::shared_ptr<IInterface>;
// A notification's message object: immutable, shared, possibly empty.
using TMessagePtr = std::shared_ptr<const IInterface>;

// Four lifecycle phases driven by the component registry (main thread only).
struct IFactoryManaged : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5B0E2A61-3C7D-4E1F-9A20-6D8B1C0F4A01}");
    virtual void InitializeInterfaceLinks() = 0;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual void FinalizeInterfaceLinks() = 0;
};

// Scenario reset; called by the heart model in its fixed order, between two loop cycles.
struct IReset : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5B0E2A61-3C7D-4E1F-9A20-6D8B1C0F4A02}");
    virtual void Reset() = 0;
};
