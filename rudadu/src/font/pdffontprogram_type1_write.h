// The steps that make a Type 1 font the font file of a PDF font, shared by the Type 1
// program and by the CFF program writing itself as Type 1.
#pragma once

namespace PFB {
class CPFB;
}

namespace RUV {
class CRect;
}

namespace PDF {

class CEncoding;

// When the font's FontBBox has no width or no height: grows it over the charstrings of
// all glyphs into box and answers true; false (box untouched) when the box is usable.
bool GrowEmptyType1BBox(PFB::CPFB& font, RUV::CRect& box);

// Gives every code whose name in the PDF font's encoding is missing or not in the glyph
// list the name "uni%04X" of its Unicode value there (0 without exactly one value): the
// glyphs named as the code's Encoding entry take the new name, and so does the entry.
// pProgramEncoding (256 entries, may be null) follows the Encoding.
void NameType1GlyphsForText(PFB::CPFB& font, CEncoding* pEncoding, char const** pProgramEncoding);

} // namespace PDF
