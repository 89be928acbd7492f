/*
 * Turns implant marker kinds into the short codes and texts a programmer prints, and sorts them
 * into episode markers and beat markers for the journal levels. KCodes is indexed directly by the
 * enum value.
 */
#include "ImplantMarkers.h"

#include <cstdio>

namespace {
constexpr const char* KCodes[] = {"AS",     "AR", "AP", "VS",  "TS", "FS",  "VP", "BV",  "LV",  "TR", "MS",
                                  "MS-END", "VT", "VF", "ATP", "TP", "CHG", "CE", "ABT", "SHK", "END"};
// Checks only the count. The codes must also stay in the enum's order, since ImplantMarkerCode
// indexes the array by kind.
static_assert(sizeof KCodes / sizeof KCodes[0] == mkEnd + 1, "a code per marker");
} // namespace

const char* ImplantMarkerCode(TImplantMarkerKind AKind) {
    return AKind <= mkEnd ? KCodes[AKind] : "?";
}

bool IsEpisodeMarker(TImplantMarkerKind AKind) {
    switch (AKind) {
    case mkMS:
    case mkMSEnd:
    case mkVT:
    case mkVF:
    case mkATP:
    case mkCHG:
    case mkCE:
    case mkABT:
    case mkSHK:
    case mkEnd:
        return true;
    default:
        return false;
    }
}

const char* ImplantMarkerText(const TImplantMarker& AMarker, char* ABuffer, int ASize) {
    const char* Code = ImplantMarkerCode(AMarker.Kind);
    switch (AMarker.Kind) {
    case mkCHG:
    case mkSHK:
        std::snprintf(ABuffer, size_t(ASize), "%s %g J", Code, AMarker.Value);
        break;
    case mkVS:
    case mkTS:
    case mkFS:
    case mkATP:
        // A zero value means none, so a VS with value 0 prints its code alone, as "VS".
        if (AMarker.Value > 0) {
            std::snprintf(ABuffer, size_t(ASize), "%s %g", Code, AMarker.Value);
            break;
        }
        [[fallthrough]];
    default:
        std::snprintf(ABuffer, size_t(ASize), "%s", Code);
    }
    return ABuffer;
}
