// The characteristics a PDF font shows: its descriptor, the words of its name and the
// widths of its letters.
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>

#include <cstring>
#include <string>

namespace PDF {

namespace {

// How often each letter a to z occurs in English text, for a representative width.
int const g_letterWeights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20,
                                 56, 56, 17, 4,  49, 56, 71,  31, 10, 18, 3, 18, 2};
// The letters add up to 834, so together with the space the weights make 1000.
int const g_nSpaceWeight = 166;

// A rule applies only if the weight lies below (bBelow) or above dLimit and the name contains one
// of the words; it then sets both weight and bold. The second word may be null.
struct SWeightWord {
    bool bBelow;
    double dLimit;
    char const* words[2];
    double dWeight;
    bool bBold;
};

// The first matching rule wins, so "extrabold" has to come before "bold", which it contains. A
// weight of 400 with "extrabold" in the name becomes 800, not 700.
SWeightWord const g_weightWords[] = {
    {true, 900, {"black", "heavy"}, 900, true},
    {true, 800, {"extrabold", "ultrabold"}, 800, true},
    {true, 700, {"bold", "fett"}, 700, true},
    {true, 500, {"medium", nullptr}, 500, false},
    {false, 300, {"light", nullptr}, 300, false},
    {false, 200, {"extralight", "ultralight"}, 200, false},
    {false, 100, {"thin", nullptr}, 100, false},
};

} // namespace

// Averages the widths of a to z and, at index 26, the space. Zero means unknown and is left out of
// both sums, so gaps do not pull the average down: b at 500 and g at 600, each with weight 14,
// give 550.
double CFontCharacteristics::WeightedWidth(double const (&widths)[27]) noexcept
{
    double dSum = 0;
    double dTotal = 0;
    for (int i = 0; i < 27; ++i) {
        if (widths[i] == 0)
            continue;
        int const nWeight = i < 26 ? g_letterWeights[i] : g_nSpaceWeight;
        dSum += widths[i] * nWeight;
        dTotal += nWeight;
    }
    return dTotal != 0 ? dSum / dTotal : 0;
}

// Builds the wanted side for GetPenalty. The order matters: descriptor flags first, then the name,
// then weight and width, which depend on the flags found before.
void CFontCharacteristics::GetFromFont(CFont* pFont)
{
    if (!pFont)
        return;
    CodePages = 1;
    if (pFont->IsCID()) {
        CEncoding const* pEncoding = pFont->GetEncoding();
        char const* szOrdering = pEncoding ? pEncoding->GetOrdering() : nullptr;
        if (szOrdering && std::strcmp(szOrdering, "Identity") != 0) {
            static struct {
                char const* szOrdering;
                int nBit;
            } const orderings[] = {{"Japan1", 17}, {"GB1", 18}, {"Korea1", 19}, {"CNS1", 20}};
            for (auto const& o : orderings) {
                // Japan1 gives 0x20001, so a candidate must cover bit 17 as well as bit 0.
                if (std::strcmp(szOrdering, o.szOrdering) == 0)
                    CodePages |= uint64_t{1} << o.nBit;
            }
        }
    }

    // The name key: subset tag skipped, spaces dropped, lower case.
    unsigned short const* szBase = pFont->GetBaseFont();
    size_t nLength = 0;
    while (szBase && szBase[nLength])
        ++nLength;
    // "ABCDEF+Arial" becomes "Arial". Only the plus sign at index 6 is tested, not the six
    // characters before it.
    if (nLength > 7 && szBase[6] == '+') {
        szBase += 7;
        nLength -= 7;
    }
    std::string key;
    for (size_t i = 0; i < nLength && i < 255; ++i) {
        unsigned short const c = szBase[i];
        if (c == ' ')
            continue;
        // Characters outside ASCII become 0x7F, which occurs in none of the searched words.
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c < 0x80 ? static_cast<char>(c) : '\x7F';
    }
    auto has = [&key](char const* szWord) { return szWord && key.find(szWord) != std::string::npos; };

    CFontDescriptor const* pDescriptor = pFont->GetFontDescriptor();
    if (pDescriptor) {
        int const nFlags = pDescriptor->GetFlags();
        FixedPitch = (nFlags & 1) != 0;
        Serif = (nFlags & 2) != 0;
        Script = (nFlags & 8) != 0;
        Italic = (nFlags & 64) != 0;
        Bold = (nFlags & 0x40000) != 0;
        Symbolic = pFont->IsSymbolic();
    }
    if (!FixedPitch && (has("courier") || has("console")))
        FixedPitch = true;
    // Tested before "serif", because "sansserif" contains that word too.
    if (has("helvetica") || has("arial") || has("sans"))
        Serif = false;
    else if (has("times") || has("book") || has("serif"))
        Serif = true;
    if (!Italic && (has("italic") || has("oblique")))
        Italic = true;
    if (pDescriptor) {
        ItalicAngle = pDescriptor->GetItalicAngle();
        Weight = pDescriptor->GetFontWeight();
        // Without a stated weight the bold flag supplies one, so the word rules below have a
        // number to compare.
        if (Weight == 0)
            Weight = Bold ? 700 : 400;
    }
    // An italic font without an angle gets a typical slant, so GetPenalty compares it with real
    // angles rather than with upright.
    if (Italic && ItalicAngle == 0)
        ItalicAngle = -15;

    bool bWeightWord = false;
    for (SWeightWord const& rule : g_weightWords) {
        bool const bTest = rule.bBelow ? Weight < rule.dLimit : Weight > rule.dLimit;
        if (bTest && (has(rule.words[0]) || has(rule.words[1]))) {
            Weight = rule.dWeight;
            Bold = rule.bBold;
            bWeightWord = true;
            break;
        }
    }
    // Without a matching word, bold follows from the weight alone and replaces the descriptor's
    // flag.
    if (!bWeightWord)
        Bold = Weight >= 600;

    AvgWidth = 0;
    if (pDescriptor && pDescriptor->GetAvgWidth() != 0) {
        AvgWidth = pDescriptor->GetAvgWidth();
    } else if (pFont->IsCID() || pFont->IsSymbolic()) {
        AvgWidth = FixedPitch ? 600 : 400;
    } else {
        CEncoding const* pEncoding = pFont->GetEncoding();
        double const* pWidths = pFont->GetWidths();
        double widths[27] = {};
        double dFirst = 0;
        bool bAllEqual = true;
        for (int i = 0; i < 26 && pEncoding; ++i) {
            // Widths are indexed by character code, so each letter goes through the encoding
            // first; letters without a code or width stay zero.
            int const nCode = pEncoding->Encode(static_cast<unsigned short>('a' + i));
            if (nCode < 0 || nCode > 255 || !pWidths)
                continue;
            double const dWidth = pWidths[nCode];
            if (dWidth == 0)
                continue;
            widths[i] = dWidth;
            if (dFirst == 0)
                dFirst = dWidth;
            else if (dWidth != dFirst)
                bAllEqual = false;
        }
        int const nSpace = pEncoding ? pEncoding->Encode(static_cast<unsigned short>(' ')) : -1;
        // The space joins the average but not the equality test: letters all 600 wide with a space
        // of 300 still count as fixed pitch, with an average of 550.2.
        if (nSpace >= 0)
            widths[26] = pFont->GetW0(nSpace);
        AvgWidth = WeightedWidth(widths);
        // True only if at least one letter had a width; the space alone does not count.
        MeasuredWidths = dFirst != 0;
        if (bAllEqual) {
            FixedPitch = true;
            if (AvgWidth == 0)
                AvgWidth = 600;
        } else if (AvgWidth == 0) {
            AvgWidth = FixedPitch ? 600 : 400;
        }
    }
    // Heights that are zero here are skipped by GetPenalty.
    if (pDescriptor) {
        Ascent = pDescriptor->GetAscent();
        Descent = pDescriptor->GetDescent();
        XHeight = pDescriptor->GetXHeight();
        CapHeight = pDescriptor->GetCapHeight();
    }
}

} // namespace PDF
