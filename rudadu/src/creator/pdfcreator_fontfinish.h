// What finishing a simple font and finishing a CID-keyed font share: the subset name,
// the used flags as the ToUnicode writer takes them, and a FlateDecode stream written
// by a callback.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <memory>
#include <string>
#include <vector>

namespace PDF {

class CDocument;
class CFontProgram;

namespace fontfinish {

// The longest subset name, in UTF-16 units.
constexpr size_t kMaxNameUnits = 256;

// A font name in both forms: UTF-16 for the program and the ToUnicode writer, UTF-8 for
// the name objects.
struct CFontName {
    std::vector<unsigned short> utf16; // zero-terminated
    std::string utf8;
    unsigned short const* Units() const { return utf16.data(); }
};

// The program's subset tag, "+" and the descriptor's FontName (without a tag the FontName
// alone), cut to kMaxNameUnits units without splitting a surrogate pair.
CFontName SubsetName(CFontProgram* pProgram, CObjectPtr const& pDescriptor);

// The name written as FontName, BaseFont (with the suffix appended) and the program's own.
void ApplyName(CFontName const& name, CFontProgram* pProgram, CObjectPtr const& pDescriptor,
               CObjectPtr const& pFontDictionary, char const* szBaseFontSuffix);

// One bool per entry of a set of byte flags (null gives an empty vector).
std::unique_ptr<bool[]> UsedFlags(unsigned char const* pSet, int nCount);

// The code-to-glyph map of the program for nCodes codes, taken from the program; empty
// when it has none.
std::vector<uint16_t> CodeToGlyphMap(CFontProgram* pProgram, int nCodes, bool bSymbolic, char const* const* pNames);

// A width as the font dictionaries hold it: plus 0.5, truncated toward zero.
inline long long RoundedWidth(double dWidth)
{
    return static_cast<long long>(dWidth + 0.5);
}

} // namespace fontfinish
} // namespace PDF
