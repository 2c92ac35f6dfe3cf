// What the font preparation's passes share: flag bits, message codes and small helpers.
#pragma once

#include <rudadu/pdfafont/pdfconvfonts.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/font/pdffont.h>

#include <cstdint>
#include <string>

namespace PDF::convfonts {

// The problems of the flag word (its low 16 bits); the top bits are usage marks.
constexpr std::uint32_t c_nProblems = 0xFFFF;
constexpr std::uint32_t c_nNoGlyph = 0x1;
constexpr std::uint32_t c_nEncoding = 0x2;
constexpr std::uint32_t c_nToUnicode = 0x4;
constexpr std::uint32_t c_nNotEmbedded = 0x8;
constexpr std::uint32_t c_nCMapRebuilt = 0x10;
constexpr std::uint32_t c_nWidths = 0x80;
constexpr std::uint32_t c_nDamaged = 0x100;
constexpr std::uint32_t c_nWrongKind = 0x200;
constexpr std::uint32_t c_nWriteToUnicode = 0x400;
constexpr std::uint32_t c_nVisible = 0x40000000;

// Message templates of the events and errors.
constexpr TPDFErrorCode c_msgEmbedded = 0x06430700;
constexpr TPDFErrorCode c_msgSubstituted = 0x06430800;
constexpr TPDFErrorCode c_msgSubstitutedMM = 0x06430801;
constexpr TPDFErrorCode c_msgNonItalic = 0x06430203;
constexpr TPDFErrorCode c_msgRepairedFont = 0x06430201;
constexpr TPDFErrorCode c_msgRotated = 0x06430202;
constexpr TPDFErrorCode c_msgRemovedCIDToGIDMap = 0x06430208;
constexpr TPDFErrorCode c_msgCorruptRepaired = 0x06430305;
constexpr TPDFErrorCode c_msgReembedded = 0x06430304;
constexpr TPDFErrorCode c_errCannotRepair = 0x80410113;
constexpr TPDFErrorCode c_errMissingFont = 0x83410543;
constexpr TPDFErrorCode c_errStopped = 0x80410625;

// Whether the pointer holds an object.
inline bool Has(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// UTF-16 text as UTF-8 for log lines.
std::string Narrow(unsigned short const* sz);
// Whether the font dictionary names a base font (a Type 0 font its own).
bool HasBaseFontName(CFont* pFont);
// The font's embedded program (through its descriptor), or null.
CFontProgram* GetEmbeddedProgram(CFont* pFont);
// The same for a font whose program the conversion may change (glyphs added, renamed,
// prepared and written anew): its font file's own, not the one font files of equal data
// share (read again when shared).
CFontProgram* GetOwnEmbeddedProgram(CFont* pFont);
// The text the glyph name of a simple font's code stands for (the glyph list, TeX's
// names, uniXXXX names, the symbol of a TeX size variant): the units written, at most
// nCapacity; 0 for a CID font or a code without such a name.
unsigned long GlyphNameText(CFont* pFont, int nCode, unsigned short* pUnits, unsigned long nCapacity);
// The search name's standard font, -1 when none (the name is the font's base font).
int GetStandardFontOf(CFont* pFont);
// The missing-font error naming the plain name (empty for none).
[[noreturn]] void ThrowMissingFont(unsigned short const* szPlainName);
// The missing-font error for a font without a name (a file cut short loses the names that
// stood in objects of their own): it names the font by its object number.
[[noreturn]] void ThrowMissingNamelessFont(CFont* pFont);
// The corrupt-font error naming the base font.
[[noreturn]] void ThrowCorruptFont(CFont* pFont);

} // namespace PDF::convfonts
