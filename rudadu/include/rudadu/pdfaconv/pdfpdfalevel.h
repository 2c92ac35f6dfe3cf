// The premises of the PDF/A levels above b: level a needs a correctly tagged document
// whose private-use characters carry replacement text, levels u and a need a Unicode
// value for every used character. After validation the converter measures both as a
// state and a message (CConverter::GetPdfALevelPremises), then may raise or lower the
// target level and finally verifies the target against them (pdfdoccopier.h).
#pragma once

#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <optional>

namespace PDF {

class CFont;

// One premise: 0 met, 1 met with reservations (the converter repairs, for example by
// mapping characters to private-use code points), 2 not met; the message is the latest
// reason found, empty when the premise is met.
class CPdfALevelPremise {
public:
    enum TState : std::int32_t {
        eMet = 0,
        eReservations = 1,
        eNotMet = 2,
    };

    std::int32_t m_iState = eMet;
    RUV::CBasicString<unsigned short> m_strMessage;

    // Raises the state to n (never lowers it) with the message.
    void Raise(std::int32_t n, RUV::CBasicString<unsigned short> const& message);
};

// Whether the font likely shows symbols only: the Symbolic flag of its embedded program,
// else of the installed font that matches it exactly, else of its descriptor, else the
// font's own symbolic test. The answer is kept in the cache.
bool IsLikelySymbolsOnly(std::optional<bool>& cache, CFont* pFont);

} // namespace PDF
