// Text operators of the content rewriter.
//
// Fonts pass the converter's font rules and are entered in the output resources under
// their input name (a name taken by another font's copy gives the next free one). What
// the font preparation decided for a font (its conversion record) is applied to each
// string: codes are re-encoded, removed or drawn as outlines glyph by glyph while the
// remaining glyphs keep their input positions through TJ adjustments; the rendering mode
// is adapted where PDF/A-1 transparency is simulated or a font is to be stroked as well;
// TJ numbers beyond the operand limit become text-matrix moves.
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/pdfafont/pdfconvfonts.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_msgInvalidString = 0x06430300;
constexpr TPDFErrorCode c_msgPartialClip = 0x06430900;
// The plain name is tried first and then the suffixes 1 to 64, which makes 65 candidates in all.
constexpr int c_nMaxNameTries = 64;
// Alpha below this paints nothing visible.
constexpr double c_dInvisible = 1.0 / 510;
// Adjustments of this magnitude or less (thousandths) are not written.
constexpr double c_dAdjustmentThreshold = 0.5;

// A applied first, then B.
RUV::CTransformMatrix Mul(RUV::CTransformMatrix const& A, RUV::CTransformMatrix const& B)
{
    // The matrices act on row vectors, x' = a*x + c*y + e, so the order of the arguments matters.
    // Scaling by 2 and then shifting by 10 takes x = 3 to 16; with the arguments swapped it would
    // become 26.
    return RUV::CTransformMatrix(A.a * B.a + A.b * B.c, A.a * B.b + A.b * B.d, A.c * B.a + A.d * B.c,
                                 A.c * B.b + A.d * B.d, A.e * B.a + A.f * B.c + B.e, A.e * B.b + A.f * B.d + B.f);
}

bool Near(double a, double b)
{
    // The tolerance grows with the values and has a floor of 1e-6: two numbers near 0 may differ
    // by 0.000001, two near 1000 by about 0.002. A NaN compares as different, so a matrix holding
    // one counts as changed.
    return std::fabs(a - b) <= 1e-6 * (1 + std::fabs(a) + std::fabs(b));
}

bool NearMatrix(CTransformMatrix const& x, CTransformMatrix const& y)
{
    return Near(x.a, y.a) && Near(x.b, y.b) && Near(x.c, y.c) && Near(x.d, y.d) && Near(x.e, y.e) && Near(x.f, y.f);
}

// The advance of a code in text space for a font size of 1 (without spacing).
double GlyphAdvance(CFont* pFont, int nCode, int nIndex, bool bVertical)
{
    // The result is per unit of font size, so a width of 500 in a composite font gives 0.5.
    // Composite fonts are indexed by CID (nIndex), simple fonts by the code itself, and bVertical
    // counts for the former only. A missing font or width table, or a simple code outside 0 to
    // 255, gives an advance of 0.
    if (!pFont)
        return 0;
    if (pFont->IsCID())
        return 0.001 * (bVertical ? pFont->GetW1(nIndex) : pFont->GetW0(nIndex));
    double const* pWidths = pFont->GetWidths();
    if (!pWidths || nCode < 0 || nCode > 255)
        return 0;
    return pWidths[nCode] * pFont->GetScale();
}

// The CID of a code of a composite font's CMap, -1 when the bytes are no code.
int LookupCID(CEncoding* pEncoding, bool bTwoBytes, unsigned nCode)
{
    if (!pEncoding || nCode > 0xFFFF)
        return -1;
    // The length in bytes is part of the question: 0x41 as one byte and 0x0041 as two are looked
    // up separately. An answer of 0xFFFF is folded into -1, so callers need to test only for a
    // negative result; CID 0 remains a valid answer.
    int const n = bTwoBytes ? pEncoding->GetCID2(static_cast<unsigned short>(nCode))
                            : pEncoding->GetCID1(static_cast<unsigned short>(nCode));
    return n < 0 || n == 0xFFFF ? -1 : n;
}

// Whether the ToUnicode map tells nothing usable about the code.
bool IsInvalidUnicode(IToUnicode* pMap, int nCode)
{
    if (!pMap || nCode < 0 || nCode > 0xFFFF)
        return true;
    unsigned short buffer[2] = {0, 0};
    unsigned long const n = pMap->GetUnicodes(static_cast<unsigned short>(nCode), buffer, 2);
    if (n == 0)
        return true;
    // A code mapped to several characters, such as a ligature, counts as usable without a look at
    // the characters.
    if (n != 1)
        return false;
    unsigned const u = buffer[0];
    unsigned const c = static_cast<unsigned>(nCode);
    // Besides control characters, the byte order mark, surrogates and values above 0xFFF8, a value
    // that merely repeats the code is refused. For code 0x41 that is 0xE041 or 0xF041 by the low
    // twelve bits, and 0xF141 by the low byte.
    return u < 32 || u == 0xFEFF || u > 0xFFF8 || (u >= 0xD800 && u <= 0xDFFF) ||
           (u >= 0xE000 && (u & 0xFFF) == c) || (((u >> 8) == 0xF0 || (u >> 8) == 0xF1) && (u & 0xFF) == c);
}

// Writes an outline as path operators without painting it. bPath is set once a point is written
// and is not reset here, so a caller can run several glyphs through one flag and paint them
// together.
void AppendPath(CContentGeneratorEx* pGen, RUV::CTransformMatrix const& m, CFontProgram* pProgram, bool& bPath,
                CFontProgram::COutline const* pOutline, int nDepth)
{
    using T = CFontOutlineTypes;
    if (!pOutline || !pGen)
        return;
    if (pOutline->m_nType == T::eOutlineCompound) {
        // A compound naming itself, or a ring of them, draws nothing below this depth.
        if (nDepth >= c_nMaxGlyphCompareDepth || !pProgram)
            return;
        auto const* p = static_cast<T::CCompound const*>(pOutline);
        if (p->m_nComponents <= 0 || !p->m_pComponents)
            return;
        // Fetching a component may change what the program hands out: copied first.
        std::vector<T::CComponent> const parts(p->m_pComponents, p->m_pComponents + p->m_nComponents);
        // The component's own matrix applies before the one handed down, so nested compounds
        // accumulate from the inside out. A component without an outline yields null and is
        // skipped by the test at the top of the function.
        for (T::CComponent const& part : parts)
            AppendPath(pGen, Mul(part.matrix, m), pProgram, bPath, pProgram->OnGetGlyphOutline(part.glyph, false),
                       nDepth + 1);
        return;
    }
    if (pOutline->m_nType != T::eOutlinePath)
        return;
    auto const* p = static_cast<T::CPath const*>(pOutline);
    int const n = p->m_nPoints;
    if (n <= 0 || !p->m_pPoints || !p->m_pKinds)
        return;
    auto at = [&](int i, double& x, double& y) {
        T::CPoint const& q = p->m_pPoints[i];
        x = m.a * q.x + m.c * q.y + m.e;
        y = m.b * q.x + m.d * q.y + m.f;
    };
    bool bOpen = false;
    double cx = 0, cy = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t nKind = p->m_pKinds[i];
        double x = 0, y = 0;
        at(i, x, y);
        // The low seven bits select the segment; the close flag is tested separately, on the
        // segment's last point.
        int const k = nKind & 0x7F;
        // The first point after the start or after a close opens a subpath whatever its kind,
        // since a line or curve needs a current point. A subpath still open at a move is closed
        // first, so that a stroked outline gets its last edge too.
        if (k == T::ePointMove || !bOpen) {
            if (bOpen)
                pGen->CloseSubpath();
            pGen->Move(x, y);
            bOpen = true;
        } else if (k == T::ePointCubic && i + 2 < n) {
            double x2 = 0, y2 = 0, x3 = 0, y3 = 0;
            at(i + 1, x2, y2);
            at(i + 2, x3, y3);
            pGen->Curve(x, y, x2, y2, x3, y3);
            // The curve has used two points beyond its first and its close flag sits on the end
            // point, so index and kind both move there. A cubic with fewer than three points left
            // ends up in the line branch instead.
            i += 2;
            nKind = p->m_pKinds[i];
            x = x3;
            y = y3;
        } else if (k == T::ePointQuadratic && i + 1 < n) {
            double x2 = 0, y2 = 0;
            at(i + 1, x2, y2);
            // A quadratic curve is raised to a cubic: each new control point lies two thirds of
            // the way from an end point to the quadratic control. From (0,0) over (3,6) to (6,0)
            // the controls become (2,4) and (4,4). Working on transformed points is fine, as
            // affine maps keep such ratios.
            pGen->Curve(cx + (x - cx) * 2 / 3, cy + (y - cy) * 2 / 3, x2 + (x - x2) * 2 / 3, y2 + (y - y2) * 2 / 3, x2,
                        y2);
            i += 1;
            nKind = p->m_pKinds[i];
            x = x2;
            y = y2;
        } else {
            pGen->Line(x, y);
        }
        // The end point is kept because a following quadratic curve needs its start for the
        // conversion above.
        cx = x;
        cy = y;
        bPath = true;
        if (nKind & T::ePointClose) {
            pGen->CloseSubpath();
            bOpen = false;
        }
    }
    if (bOpen)
        pGen->CloseSubpath();
}

} // namespace

void GenerateOutlinePath(CContentGeneratorEx* pGenerator, RUV::CTransformMatrix const& m, CFontProgram* pProgram,
                         bool& bPath, CFontProgram::COutline const* pOutline)
{
    AppendPath(pGenerator, m, pProgram, bPath, pOutline, 0);
}

// Adds one glyph to the current path, placed by the size, scaling, rise and text matrix of gs;
// painting is left to PaintOutlinePath. The text matrix in gs must already stand at the glyph's
// origin, which is why ShowGlyphs swaps it around the call.
void GenerateOutlinePath(CContentGeneratorEx* pGenerator, CGraphicsState const& gs, CFont* pFont, bool& bPath,
                         int nCode, CFontRef const* pRef)
{
    if (!pGenerator || !pFont)
        return;
    CFontProgram* pProgram = pFont->GetFontProgram();
    // Program and glyph map are taken from the same source, the font first and its conversion
    // record second. A map from one used with the program of the other could select the wrong
    // glyphs.
    uint16_t const* pMap = nullptr;
    int nMapLength = 0;
    if (pProgram) {
        pMap = pFont->GetToGIDMap();
        nMapLength = pMap ? pFont->GetCIDCount() : 0;
    } else if (pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram) {
        pProgram = pRef->m_pDescRef->m_pProgram;
        pMap = pRef->m_pGIDMap;
        nMapLength = pRef->m_nCount;
    }
    if (!pProgram)
        return;
    int nGlyph = 0;
    // Without a map the code is the glyph index. A negative code, a code past the map or a glyph
    // past the program's count becomes glyph 0: with a map of 300 entries, code 500 draws glyph 0.
    if (nCode >= 0 && (!pMap || nCode < nMapLength))
        nGlyph = pMap ? pMap[nCode] : nCode;
    if (nGlyph >= pProgram->OnGetGlyphCount())
        nGlyph = 0;
    CFontProgram::COutline const* pOutline = pProgram->OnGetGlyphOutline(nGlyph, false);
    if (!pOutline)
        return;
    RUV::CTransformMatrix font(0.001, 0, 0, 0.001, 0, 0);
    {
        CTransformMatrix fm;
        if (pProgram->OnGetFontMatrix(fm))
            font = RUV::CTransformMatrix(fm.a, fm.b, fm.c, fm.d, fm.e, fm.f);
    }
    // Glyph units pass through the font matrix, then size, horizontal scaling and rise, then the
    // text matrix. With the default 0.001, size 12 and no scaling, 500 units become 6. The CTM is
    // absent because it applies to the written path operators anyway.
    RUV::CTransformMatrix const textSpace(gs.m_dHorizScaling * gs.m_dFontSize, 0, 0, gs.m_dFontSize, 0, gs.m_dRise);
    RUV::CTransformMatrix const& tm = gs.m_textMatrix;
    RUV::CTransformMatrix m = Mul(Mul(font, textSpace), RUV::CTransformMatrix(tm.a, tm.b, tm.c, tm.d, tm.e, tm.f));
    // The shift is in glyph units, so it goes ahead of the font matrix and scales along with the
    // glyph.
    if (pOutline->m_dShift != 0)
        m = Mul(RUV::CTransformMatrix(1, 0, 0, 1, pOutline->m_dShift, 0), m);
    AppendPath(pGenerator, m, pProgram, bPath, pOutline, 0);
}

void PaintOutlinePath(CContentGeneratorEx* pGenerator, bool bPath)
{
    if (!pGenerator || !bPath)
        return;
    // This is the mode of the output, not of the input, so a mode changed for simulated or
    // invisible text holds for its outlines as well. A negative mode is treated as fill.
    int const iMode = pGenerator->GetState().m_iRenderingMode;
    if (iMode < 0) {
        pGenerator->FillPath();
        return;
    }
    // The clip has to be requested before the painting operator, since that operator ends the
    // path. Mode 6 thus clips, strokes and fills, and mode 7 clips and ends the path unpainted.
    if (iMode & 4)
        pGenerator->SetClipPath();
    switch (iMode & 3) {
    case 1:
        pGenerator->StrokePath();
        break;
    case 2:
        pGenerator->StrokeAndFillPath();
        break;
    case 3:
        pGenerator->EndNoPaintPath();
        break;
    default:
        pGenerator->FillPath();
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Tf

void CConverterContentCopier::OnFont(char const* szName, double dSize)
{
    if (!m_pConverter) {
        CContentCopier::OnFont(szName, dSize);
        return;
    }
    RUV::CValueGuard<TKind> const node(m_pConverter->m_pCurrentNode, g_aFont);
    dSize = Limited(dSize);
    // The parser's handler is called directly, past the copier's: the state's font is needed at
    // once, while the output font can be set only at the end, when its copy has a resource name.
    CContentParser::OnFont(szName, dSize);
    CFont* const pFont = m_GraphicsState.m_pFont;
    if (!m_pGenerator || !pFont || !m_pTargetContext || !m_pTargetDocument)
        return;
    CFontRef const* const pRef = m_pConverter->GetFontRef(pFont);
    // Text of such a font needs no font in the output: it is dropped or, with marked codes, taken
    // out of the strings and drawn as outlines by ShowGlyphs. The return therefore comes before
    // the copy and its resource entry are made.
    if (pRef && (pRef->m_bRemoveText || pRef->m_bMarkedCodes))
        return;
    CObjectPtr const pSource(*pFont);
    if (!szName && m_pContext)
        szName = m_pContext->m_Resources.AddFont(m_pDocument, pSource);
    if (!szName)
        return;
    CObjectPtr const pCopy = CopyFont(pSource);
    if (!Present(pCopy))
        return;

    std::string base = szName;
    std::string repaired;
    if (CResources::GetResourceName2(repaired, szName))
        base = repaired;
    CResources& target = m_pTargetContext->m_Resources;
    CObjectPtr pFonts = target->GetEntry("Font");
    if (!pFonts->IsDictionary()) {
        pFonts = CObjectPtr(new CDictionaryObject());
        target->AddEntry("Font", pFonts);
    }
    // The name holds this copy already, or is free; a name another font's copy holds
    // would draw this text with that font.
    std::string name;
    for (int i = 0; i <= c_nMaxNameTries && name.empty(); ++i) {
        std::string const candidate = i == 0 ? base : base + std::to_string(i);
        // For F1 the candidates are F1, F11, F12 and so on. An entry counts as this copy when it
        // is the same object or shares its object number. The number is compared only when
        // positive, since objects without one would otherwise match each other.
        CObjectPtr const pEntry = pFonts->GetEntry(candidate.c_str());
        if (!Present(pEntry)) {
            pFonts->AddEntry(candidate.c_str(), pCopy);
            name = candidate;
        } else if (pEntry.get() == pCopy.get() ||
                   (pEntry->GetObjNumber() > 0 && pEntry->GetObjNumber() == pCopy->GetObjNumber())) {
            name = candidate;
        }
    }
    if (name.empty()) {
        RUV_LOG_ERROR("No resource name is left for the font {}.", szName);
        return;
    }
    CFont* const pTarget = CFont::Create(m_pTargetDocument, pCopy);
    if (!pTarget)
        return;
    // ShowGlyphs takes this font back from the generator's state to find output codes and widths,
    // so it has to be the one built on the copy, not the input font.
    m_pGenerator->SetFont(pTarget);
    m_pGenerator->SetFontSize(dSize);
}

// ---------------------------------------------------------------------------------------
// Text position

void CConverterContentCopier::OnMoveToNextLine(double tx, double ty)
{
    CContentParser::OnMoveToNextLine(tx, ty);
    // The move is written as an absolute matrix instead of a relative one. A matrix written by
    // SyncTextMatrix also resets the output's line start, so a relative move could begin at a
    // different point than in the input.
    if (m_pGenerator)
        m_pGenerator->TextMatrix(m_GraphicsState.m_textMatrix);
}

void CConverterContentCopier::SyncTextMatrix()
{
    // Brings the output's text position back to the input's after text was shown, because the two
    // can part once codes or widths have changed. Nothing is written while they agree within the
    // tolerance of Near.
    if (m_pGenerator && !NearMatrix(m_pGenerator->GetState().m_textMatrix, m_GraphicsState.m_textMatrix))
        m_pGenerator->TextMatrix(m_GraphicsState.m_textMatrix);
}

// ---------------------------------------------------------------------------------------
// Tj and TJ

void CConverterContentCopier::OnShowText(CString const& s)
{
    // Tj is handled as a TJ with a single string, so that colour, mode and glyph decisions are
    // made in one place.
    CContentOperand operand;
    operand.m_iKind = CScanner::eTokenString;
    operand.m_String = s;
    OnShowTextWithAdjustment(&operand, 1);
}

void CConverterContentCopier::DoShowText(CString const& s)
{
    if (s.GetLength() > (m_bTargetPdfA1 ? 65535 : 32767)) {
        // Too long for one string of the target: written as several.
        CContentOperand operand;
        operand.m_iKind = CScanner::eTokenString;
        operand.m_String = s;
        DoShowTextWithAdjustment(&operand, 1);
        return;
    }
    CContentCopier::OnShowText(s);
    SyncTextMatrix();
}

void CConverterContentCopier::DoShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    if (!pElements || nCount <= 0) {
        SyncTextMatrix();
        return;
    }
    // A string longer than the target allows is shown as consecutive strings, which
    // draw the same; the cut falls on a multiple of four bytes, within every code.
    int const nLimit = m_bTargetPdfA1 ? 65535 : 32767;
    // Clearing the two low bits gives 65532 for PDF/A-1 and 32764 otherwise. For PDF/A-1 a string
    // of 70000 bytes becomes parts of 65532 and 4468 bytes.
    int const nChunk = nLimit & ~3;
    bool bLong = false;
    for (int i = 0; i < nCount && !bLong; ++i)
        bLong = pElements[i].m_iKind == CScanner::eTokenString && pElements[i].m_String.GetLength() > nLimit;
    if (bLong) {
        std::vector<CContentOperand> split;
        for (int i = 0; i < nCount; ++i) {
            CContentOperand const& e = pElements[i];
            int const nLength = e.m_iKind == CScanner::eTokenString ? e.m_String.GetLength() : 0;
            if (nLength <= nLimit) {
                split.push_back(e);
                continue;
            }
            for (int nAt = 0; nAt < nLength; nAt += nChunk) {
                CContentOperand part;
                part.m_iKind = CScanner::eTokenString;
                part.m_String.Copy(e.m_String.GetData() + nAt,
                                   static_cast<unsigned long>(std::min(nChunk, nLength - nAt)));
                split.push_back(std::move(part));
            }
        }
        // This recursion goes one level deep, as the parts are now within the limit. Numbers and
        // short strings were carried over in their order.
        DoShowTextWithAdjustment(split.data(), static_cast<int>(split.size()));
        return;
    }
    // b is the first element not yet written. For [(A) x (B)] with x beyond the limit, (A) is
    // written, x moves the text matrix and (B) starts a new array. A number that is not finite
    // still splits the array but moves nothing.
    int b = 0;
    for (int i = 0; i < nCount; ++i) {
        CContentOperand& e = pElements[i];
        bool const bNumber = e.m_iKind == CScanner::eTokenInteger || e.m_iKind == CScanner::eTokenReal;
        if (bNumber && !IsInsideLimit(e.m_dValue)) {
            if (i > b)
                CContentCopier::OnShowTextWithAdjustment(pElements + b, i - b);
            // A move that no number may write: the text matrix takes it.
            if (std::isfinite(e.m_dValue))
                CContentParser::OnAdjustment(e.m_dValue);
            SyncTextMatrix();
            b = i + 1;
            continue;
        }
        if (i == nCount - 1) {
            CContentCopier::OnShowTextWithAdjustment(pElements + b, nCount - b);
            SyncTextMatrix();
            b = nCount;
        }
    }
}

void CConverterContentCopier::OnShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    CGraphicsState& gs = m_GraphicsState;
    CFont* const pFont = gs.m_pFont;
    int const Tr = gs.m_iRenderingMode;
    bool const bType3 = pFont && pFont->GetType() == CFont::eType3;
    bool bFill = false, bStroke = false, bClip = false;
    if (bType3) {
        // Type 3 glyphs paint through their own procedures, so here the mode decides only whether
        // they show: 3 and 7 hide them.
        bFill = (Tr & 3) != 3;
    } else {
        // Bit 0 switches the fill off, the stroke is on when exactly one of the two low bits is
        // set, and bit 2 adds the clip. Fill thus holds for modes 0, 2, 4 and 6, stroke for 1, 2,
        // 5 and 6, clip for 4 to 7.
        bFill = (Tr & 1) == 0;
        bStroke = ((Tr & 1) != 0) != ((Tr & 2) != 0);
        bClip = (Tr & 4) != 0;
    }

    // 1. Text in the default gray space gets the output's gray.
    if (m_pConverter) {
        if (bFill)
            DeclareDefaultColorSpace(false);
        if (bStroke)
            DeclareDefaultColorSpace(true);
    }

    // 2. A font that could not be repaired loses its text.
    CFontRef const* const pRef = m_pConverter && pFont ? m_pConverter->GetFontRef(pFont) : nullptr;
    if (pRef && pRef->m_bRemoveText)
        return;

    // 3.
    UpdateTh(bFill || bStroke || bClip);

    // 4. The written rendering mode.
    CStrokeGraphicsState saved;
    // Set once PrepareStrokeGS has succeeded; step 7 then puts back the settings kept in saved, so
    // that the temporary outline does not leak into later painting.
    bool bRestore = false;
    if (m_pGenerator) {
        int const iWriterMode = m_pGenerator->GetState().m_iRenderingMode;
        if (bType3) {
            m_pGenerator->TextRenderingMode(bFill ? 0 : 3);
        } else if (!bFill && !bStroke) {
            RestoreColors(false, false);
            if (iWriterMode >= 0)
                m_pGenerator->TextRenderingMode(Tr);
        } else {
            double const ca = gs.m_dFillAlpha;
            double const CA = gs.m_dStrokeAlpha;
            bool bDone = false;
            if (!bClip) {
                // Mode 3 paints nothing but keeps the string and its advance, so what follows
                // stays in place. A mode that fills and strokes needs both alphas below the
                // threshold: with fill 0 and stroke 1 this case is not taken.
                if ((bFill && ca < c_dInvisible && (!bStroke || CA < c_dInvisible)) ||
                    (!bFill && bStroke && CA < c_dInvisible)) {
                    m_pGenerator->TextRenderingMode(3);
                    bDone = true;
                }
            } else if (bFill && !bStroke && ca < c_dInvisible) {
                // Mode 4 must keep its contribution to the clip, hence 7 here and not 3.
                m_pGenerator->TextRenderingMode(7);
                bDone = true;
            }
            // PrepareStrokeGS stands last in the condition, so it runs only when the other tests
            // have passed and its success is what has to be undone at the end.
            if (!bDone && (Tr == 0 || Tr == 4) &&
                ((pRef && pRef->m_pDescRef && pRef->m_pDescRef->m_bStroke) || (m_bSimulateFill && bFill)) &&
                PrepareStrokeGS(saved)) {
                bRestore = true;
                // Simulated transparency turns the fill into an outline alone (0 to 1, 4 to 5),
                // while a font marked for stroking gets fill and stroke (0 to 2, 4 to 6). Where
                // both apply, the simulation wins.
                m_pGenerator->TextRenderingMode(m_bSimulateFill && bFill ? Tr + 1 : Tr + 2);
                CTransformMatrix const& wm = m_pGenerator->GetState().m_textMatrix;
                // The text matrix does not scale the line width, so its vertical scale is worked
                // in here: the line is 2% of the text height. Size 12 gives 0.24 under an unscaled
                // matrix and 0.48 under one that doubles the height.
                m_pGenerator->LineWidth(std::fabs(std::sqrt(wm.c * wm.c + wm.d * wm.d) * gs.m_dFontSize * 0.02));
                bDone = true;
            }
            if (!bDone) {
                RestoreColors(bStroke, bFill);
                if (iWriterMode >= 0)
                    m_pGenerator->TextRenderingMode(Tr);
            }
        }
    }

    // A composite font with a conversion record takes the glyph route even when the record asks
    // for nothing else; a font without a record is written plainly.
    bool const bGlyphs = pRef && ((pRef->m_bReencode && pRef->m_pReencoding) || pRef->m_pWidthDelta ||
                                  (pFont && pFont->IsCID()) || pRef->m_bToType0 || pRef->m_bMarkedCodes);
    if (!bGlyphs || !m_pGenerator) {
        // 5. The plain write.
        if (nCount == 1 && pElements && pElements[0].m_iKind == CScanner::eTokenString)
            DoShowText(pElements[0].m_String);
        else if (nCount > 0)
            DoShowTextWithAdjustment(pElements, nCount);
    } else {
        ShowGlyphs(pElements, nCount, pRef, bClip);
    }

    // 7.
    if (bRestore && m_pGenerator) {
        // Negative values in saved are skipped, which leaves those settings of the output as they
        // are.
        if (saved.m_iTextRenderingMode >= 0)
            m_pGenerator->TextRenderingMode(saved.m_iTextRenderingMode);
        if (saved.m_dLineWidth >= 0)
            m_pGenerator->LineWidth(saved.m_dLineWidth);
        if (saved.m_iDashCount >= 0)
            m_pGenerator->DashPattern(saved.m_aDash, saved.m_iDashCount, saved.m_dDashPhase);
    }
}

// Works in three passes: the strings are decoded into codes and the adjustments between them; each
// code is kept, replaced, removed or drawn as an outline; the kept ones are then written together.
// Two positions run side by side: T follows the input, and dPending is the adjustment the output
// owes before its next kept glyph. The latter puts kept glyphs where the input had them after
// others were removed or changed in width. pRef must not be null, which the caller's bGlyphs test
// ensures.
void CConverterContentCopier::ShowGlyphs(CContentOperand* pElements, int nCount, CFontRef const* pRef, bool bClip)
{
    CGraphicsState& gs = m_GraphicsState;
    CFont* const pFont = gs.m_pFont;
    if (!pFont)
        return;
    int const Tr = gs.m_iRenderingMode;
    bool const bCID = pFont->IsCID();
    bool const bVertical = gs.m_bVertical;
    CEncoding* const pEncoding = bCID ? pFont->GetEncoding() : nullptr;
    double const Tfs = gs.m_dFontSize;
    double const Tc = gs.m_dCharSpacing;
    double const Tw = gs.m_dWordSpacing;
    double const Th = gs.m_dHorizScaling;
    bool const bMap = pRef->m_bReencode && pRef->m_pReencoding;
    int const nRefCount = pRef->m_nCount;
    CFont* const pOutFont = m_pGenerator->GetState().m_pFont;
    CEncoding* const pOutEncoding = pOutFont && pOutFont->IsCID() ? pOutFont->GetEncoding() : nullptr;

    // The arrays of this operator: the kept ones unless a show outside is using them.
    SGlyphScratch local;
    SGlyphScratch& scratch = m_glyphScratch.bInUse ? local : m_glyphScratch;
    struct SInUse {
        SGlyphScratch& s;
        explicit SInUse(SGlyphScratch& r) : s(r) { s.bInUse = true; }
        ~SInUse()
        {
            s.bInUse = false;
            s.operands.clear();
            // An operator of very many glyphs does not keep its memory for the rest of
            // the stream.
            if (s.codes.capacity() > c_nKeptGlyphs) {
                s.codes = {};
                s.slots = {};
                s.kept = {};
                s.operands = {};
                s.run = {};
            }
        }
        SInUse(SInUse const&) = delete;
        SInUse& operator=(SInUse const&) = delete;
    } const inUse(scratch);
    using SCode = SGlyphCode;
    std::vector<SCode>& codes = scratch.codes;
    std::vector<double>& slots = scratch.slots;
    codes.clear();
    // There is one slot more than there are codes: slots[0] precedes the first code and slots[k +
    // 1] follows codes[k]. [(AB) 50 (C) -20] gives 0, 0, 50, -20. Numbers next to each other add
    // up in one slot.
    slots.assign(1, 0.0);

    // 1. Codes and the adjustment slots between them.
    bool bReported = false;
    for (int k = 0; pElements && k < nCount; ++k) {
        CContentOperand& e = pElements[k];
        if (e.m_iKind == CScanner::eTokenInteger || e.m_iKind == CScanner::eTokenReal) {
            if (std::isfinite(e.m_dValue))
                slots.back() += e.m_dValue;
            continue;
        }
        if (e.m_iKind != CScanner::eTokenString)
            continue;
        unsigned char const* p = e.m_String.GetData();
        int const n = e.m_String.GetLength();
        for (int i = 0; p && i < n; ++i) {
            SCode code{p[i], p[i], false, {p[i], 0}, 1};
            if (!bCID) {
                code.bSpace = p[i] == 32;
            } else {
                // One byte is tried before two. Word spacing belongs to the single-byte code 32,
                // so the two-byte branch leaves bSpace unset whatever the value of the code.
                int nCID = LookupCID(pEncoding, false, p[i]);
                if (nCID >= 0) {
                    code.bSpace = p[i] == 32;
                } else {
                    unsigned char const b2 = i + 1 < n ? p[i + 1] : 0;
                    code.nCode = (static_cast<unsigned>(p[i]) << 8) | b2;
                    code.bytes[1] = b2;
                    code.nBytes = 2;
                    ++i;
                    nCID = LookupCID(pEncoding, true, code.nCode);
                    // Bytes that are no code in either length become CID 0 and still use up two
                    // bytes, after which decoding goes on. The event is raised once per operator,
                    // and not for mode 3.
                    if (nCID < 0) {
                        if (Tr != 3 && !bReported && m_pConverter) {
                            m_pConverter->OnConversionEvent(CConversionEvents::eCorrupt,
                                                            CConversionEvents::eUnspecified, c_msgInvalidString,
                                                            "font", pFont->GetBaseFont());
                            bReported = true;
                        }
                        nCID = 0;
                    }
                }
                code.nIndex = nCID;
            }
            codes.push_back(code);
            slots.push_back(0.0);
        }
    }

    // The advance of a code in thousandths, spacing included.
    auto advance = [&](SCode const& c) {
        // Spacing is in text space units but TJ numbers are thousandths of the font size, hence
        // the division: a Tc of 0.6 at size 12 counts as 50. At size 0 it cannot be expressed this
        // way and is left out.
        double a = GlyphAdvance(pFont, static_cast<int>(c.nCode), c.nIndex, bVertical) * 1000;
        if (Tfs != 0)
            a += (Tc + (c.bSpace ? Tw : 0)) * 1000 / Tfs;
        return a;
    };
    // The output width of a new code in thousandths.
    auto outputWidth = [&](int v) {
        if (!pOutFont)
            return 0.0;
        if (pOutFont->IsCID()) {
            int nCID = LookupCID(pOutEncoding, false, static_cast<unsigned>(v));
            if (nCID < 0)
                nCID = LookupCID(pOutEncoding, true, static_cast<unsigned>(v));
            return nCID < 0 ? 0.0 : (bVertical ? pOutFont->GetW1(nCID) : pOutFont->GetW0(nCID));
        }
        return GlyphAdvance(pOutFont, v, v, false) * 1000;
    };
    // The text matrix moved by a distance along the writing direction.
    auto move = [&](CTransformMatrix& T, double d) {
        // The distance d already contains font size and scaling; the matrix row (c, d) is the
        // vertical writing direction, (a, b) the horizontal one.
        if (bVertical) {
            T.e += d * T.c;
            T.f += d * T.d;
        } else {
            T.e += d * T.a;
            T.f += d * T.b;
        }
    };

    // 2. to 7.
    CTransformMatrix T = gs.m_textMatrix;
    CTransformMatrix const start = gs.m_textMatrix;
    // A TJ number moves against the writing direction, so it is negated: 100 at size 12 without
    // scaling moves T by -1.2. Horizontal scaling does not touch vertical writing.
    move(T, -slots[0] / 1000 * Tfs * (bVertical ? 1 : Th));
    using SKept = SKeptGlyph;
    std::vector<SKept>& kept = scratch.kept;
    kept.clear();
    double dPending = slots[0];
    bool bPath = false;
    int const iWriterMode = m_pGenerator->GetState().m_iRenderingMode;
    for (size_t k = 0; k < codes.size(); ++k) {
        SCode const& c = codes[k];
        int const idx = c.nIndex;
        // v is the decision for this code: 0 or more is the code to write, -1 removes the glyph,
        // and -2 or less removes it and draws the outline of number -2 - v. Code 65 marked for
        // drawing is -67, and -2 + 67 gives 65 again.
        int v = 0;
        if (pRef->m_bMarkedCodes) {
            v = -2 - static_cast<int>(c.nCode);
        } else {
            if (idx == 0)
                v = bMap && nRefCount > 0 ? pRef->m_pReencoding[0] : 0;
            else if (idx > 0 && idx < nRefCount)
                v = bMap ? pRef->m_pReencoding[idx] : static_cast<int>(c.nCode);
            else if (Tr != 3 && IsInvalidUnicode(pFont->GetToUnicode(), static_cast<int>(c.nCode)))
                v = bClip ? 0 : -2;
            else
                v = static_cast<int>(c.nCode);
            // In a clipping mode the glyph has to stay in the text to take part in its clip, so an
            // outline request is turned back into a code: -67 becomes 65. A plain removal, -1,
            // stays.
            if (bClip && v < -1)
                v = -2 - v;
        }
        double const dAfterInput = slots[k + 1];
        if (v >= 0) {
            SKept g{dPending, {c.bytes[0], c.bytes[1]}, c.nBytes};
            double dAfter = dAfterInput;
            if (v == static_cast<int>(c.nCode)) {
                if (pRef->m_pWidthDelta && idx >= 0 && idx < nRefCount)
                    dAfter += pRef->m_pWidthDelta[idx];
            } else {
                // Zero bytes mean that no code was found yet. For a composite font the new code
                // must exist in the output font's encoding, or in the input's if there is none,
                // first as one byte and then as two.
                g.nBytes = 0;
                if (!bCID) {
                    g.bytes[0] = static_cast<unsigned char>(v & 0xFF);
                    g.nBytes = 1;
                } else if (v <= 0xFF && LookupCID(pOutEncoding ? pOutEncoding : pEncoding, false, v) >= 0) {
                    g.bytes[0] = static_cast<unsigned char>(v);
                    g.nBytes = 1;
                } else if (v <= 0xFFFF && LookupCID(pOutEncoding ? pOutEncoding : pEncoding, true, v) >= 0) {
                    g.bytes[0] = static_cast<unsigned char>(v >> 8);
                    g.bytes[1] = static_cast<unsigned char>(v & 0xFF);
                    g.nBytes = 2;
                }
                double const wIn = GlyphAdvance(pFont, static_cast<int>(c.nCode), idx, bVertical) * 1000;
                // The difference in width is taken up after the glyph: if the new code is 600 wide
                // and the old one 500, the added 100 pulls the next glyph back to its input
                // position.
                dAfter += outputWidth(v) - wIn;
                // The replacement no longer receives the word spacing of code 32, so the gap is
                // written as an adjustment: a Tw of 1.2 at size 12 gives -100.
                if (c.bSpace && Tfs != 0)
                    dAfter -= Tw * 1000 / Tfs;
            }
            if (g.nBytes > 0) {
                kept.push_back(g);
                dPending = dAfter;
            } else {
                // No code of the output reaches the glyph: it goes as a removed one.
                dPending = dPending + dAfterInput - advance(c);
            }
        } else {
            // The removed glyph's advance becomes a forward move, on top of what was already owed.
            // A glyph 500 wide without spacing or adjustments leaves -500, and removed neighbours
            // add up until a glyph is kept.
            dPending = dPending + dAfterInput - advance(c);
            if (v < -1 && iWriterMode != 3) {
                CTransformMatrix const saved = gs.m_textMatrix;
                // The outline is placed by the text matrix in gs, which stands at the start of the
                // string; T is lent to it for the call and the old value put back.
                gs.m_textMatrix = T;
                GenerateOutlinePath(m_pGenerator, gs, pFont, bPath, -2 - v, pRef);
                gs.m_textMatrix = saved;
            }
        }
        double const w = GlyphAdvance(pFont, static_cast<int>(c.nCode), idx, bVertical);
        double const sp = Tc + (c.bSpace ? Tw : 0);
        // This is the advance of the input, with its own widths and adjustments, whatever was
        // decided for the output. A width of 0.5 followed by 100 at size 10, without spacing or
        // scaling, moves T by (0.5 - 0.1) * 10 = 4.
        double const d = bVertical ? (w - dAfterInput / 1000) * Tfs + sp : ((w - dAfterInput / 1000) * Tfs + sp) * Th;
        move(T, d);
    }

    // 8.
    if (bPath)
        PaintOutlinePath(m_pGenerator, true);
    // With nothing kept there is no string to carry the advance, so the end position is written as
    // a matrix.
    if (kept.empty()) {
        gs.m_textMatrix = T;
        if (bPath)
            m_pGenerator->BeginText();
        m_pGenerator->TextMatrix(T);
        return;
    }
    if (bPath) {
        int const iMode = m_pGenerator->GetState().m_iRenderingMode;
        if (iMode >= 0 && (iMode & 4) && m_pConverter)
            m_pConverter->OnConversionEvent(CConversionEvents::eTransparency, CConversionEvents::eUnspecified,
                                            c_msgPartialClip);
        // A new text object begins with an identity matrix, so the start of the string is written
        // again. The adjustments of the kept glyphs count from there, the first of them including
        // slots[0].
        m_pGenerator->BeginText();
        m_pGenerator->TextMatrix(start);
    }
    std::vector<CContentOperand>& operands = scratch.operands;
    operands.clear();
    std::vector<unsigned char>& collected = scratch.run;
    collected.clear();
    auto flushString = [&]() {
        if (collected.empty())
            return;
        CContentOperand o;
        o.m_iKind = CScanner::eTokenString;
        o.m_String.Add(collected.data(), static_cast<unsigned long>(collected.size()));
        operands.push_back(std::move(o));
        collected.clear();
    };
    for (SKept const& g : kept) {
        // Glyphs without a notable adjustment between them share one string. What is left out is
        // small: 0.5 at size 12 is a shift of 0.006.
        if (std::fabs(g.dBefore) > c_dAdjustmentThreshold) {
            flushString();
            operands.emplace_back(g.dBefore);
        }
        collected.insert(collected.end(), g.bytes, g.bytes + g.nBytes);
    }
    flushString();
    // What is still owed after the last kept glyph, such as the advance of glyphs removed at the
    // end, becomes a closing number.
    if (std::fabs(dPending) > c_dAdjustmentThreshold)
        operands.emplace_back(dPending);
    if (operands.size() == 1 && operands[0].m_iKind == CScanner::eTokenString)
        CContentCopier::OnShowText(operands[0].m_String);
    else
        DoShowTextWithAdjustment(operands.data(), static_cast<int>(operands.size()));
    // The input's end of the string, whatever widths the parser took for the new codes.
    gs.m_textMatrix = T;
    SyncTextMatrix();
}

} // namespace PDF
