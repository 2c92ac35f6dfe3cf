// What the embedded-font factory decided about a new font, shared by its simple and
// CID-keyed branches, and the small object helpers both use.
#pragma once

#include <rudadu/creator/pdfcreator.h>

#include <string>
#include <vector>

namespace PDF {

struct CStandardCMap;

struct CCreator::SEmbeddedFont {
    // The program written or described, and the one that gives names and metrics (the
    // OpenType program a plain program was converted from, else the program itself).
    CFontProgram* pProgram = nullptr;
    CFontProgram* pMetrics = nullptr;
    // The predefined CMap of a CID-keyed font.
    CStandardCMap const* pCMap = nullptr;
    std::string encoding;
    int nType = 0;
    unsigned nFlags = 0;
    bool bSymbolic = false;
    bool bCID = false;
    bool bEmbed = false;
    bool bSubset = false;
    bool bIdentity = true;
    // UTF-16 with its terminating zero.
    std::vector<unsigned short> baseFont;
    double const* pWidths = nullptr;
    int nGlyphs = 0;
    int nDefaultWidth = 0;
    CObjectPtr pDescriptor;
};

namespace EmbeddedFont {

CObjectPtr Name(char const* sz);
CObjectPtr Integer(long long n);
CObjectPtr Real(double d);
CObjectPtr String(char const* sz);
// A width as the font dictionaries carry it: plus 0.5, truncated toward zero.
int Rounded(double d);
// The width of a glyph; glyph 0's for one the widths do not cover.
double WidthOf(double const* pWidths, int nGlyphs, int nGlyph);
std::string UTF8(unsigned short const* sz);

} // namespace EmbeddedFont

} // namespace PDF
