// What the font program tests share: the fontTools check of the peer tests, a digest that
// keeps the bytes it is fed, and glyph outlines written as the outline peer prints them.
#pragma once

#include <rudadu/fontprog/pdffontprogram.h>

#include <duzuru/core/ruvhash.h>

#include "vorlex_test_tools.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fontprogramtest {

// Debian's python3 has fontTools and the font file is there.
inline bool HaveFontTools(std::string const& font)
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0 && access(font.c_str(), R_OK) == 0;
}

// Collects the bytes fed to a digest.
struct FedBytes : RUV::CHashFunction {
    std::vector<unsigned char> bytes;
    int GetHashSize() const override { return 0; }
    void BeginHash() override { bytes.clear(); }
    void ContinueHash(void const* p, unsigned long n) override
    {
        auto const* b = static_cast<unsigned char const*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void EndHash(unsigned char*) override {}
};

// A point as the peer prints it: "x,y" rounded to thousandths, without negative zeros.
inline std::string Point(double x, double y)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g,%g", std::round(x * 1000) / 1000 + 0.0, std::round(y * 1000) / 1000 + 0.0);
    return buf;
}

// Our points in the peer's form: every point of every segment; the closing line back to
// the start of a contour that the peer leaves implicit is dropped.
inline std::vector<std::string> OurPoints(PDF::CFontProgram& program, int nGlyph)
{
    using PDF::CFontProgram;
    std::vector<std::string> pts;
    auto* pOutline = program.OnGetGlyphOutline(nGlyph, false);
    if (!pOutline || pOutline->m_nType != CFontProgram::eOutlinePath)
        return pts;
    auto const* pPath = static_cast<CFontProgram::CPath const*>(pOutline);
    int nStart = 0;
    for (int i = 0; i < pPath->m_nPoints; ++i) {
        uint8_t const k = pPath->m_pKinds[i];
        if ((k & 0x7F) == CFontProgram::ePointMove)
            nStart = i;
        bool const bCloseLine = (k & CFontProgram::ePointClose) && (k & 0x7F) == CFontProgram::ePointLine &&
                                pPath->m_pPoints[i].x == pPath->m_pPoints[nStart].x &&
                                pPath->m_pPoints[i].y == pPath->m_pPoints[nStart].y;
        if (!bCloseLine)
            pts.push_back(Point(pPath->m_pPoints[i].x, pPath->m_pPoints[i].y));
    }
    return pts;
}

} // namespace fontprogramtest
