// The appearance generator: font selection for a text, the default appearance, line
// breaking, automatic size, quadding, comb cells and check glyphs. Every operator goes
// through the lazy state of the content generator, which writes only what changed.
#include <rudadu/annotation/pdfapgenerator.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PDF {

namespace {

// Text reaches the stream in two passes: TryLayoutText measures and fills m_lines with the needed
// sizes, then DoLayoutText places those lines. A font must be set first, through SetFont or
// DefaultAppearance, because LayoutText returns false without one. A current font size of 0 asks
// for an automatic size; the size found stays in the current state, so a later call sees it as
// fixed. Comb text with a usable cell width and check glyphs compute their own positions and do
// not touch m_lines. Each of the layout methods turns down a rectangle that is not finite before
// it writes an operator.
constexpr int c_nHelvetica = 4;
constexpr int c_nZapfDingbats = 13;
// The single-byte code pages an installed font near the standard font covers: Latin 1,
// Latin 2, Cyrillic, Greek, Turkish, Hebrew.
constexpr uint32_t c_nNearestCodePages = 0x3F;

// A pointer into the table gives its row by subtraction, so &g_StandardFont[13] gives 13. A
// descriptor held elsewhere is matched by name, and one with no known name counts as Helvetica, so
// the result can always be used as an index.
int RowOf(CStandardFont const* pFont)
{
    if (pFont >= &g_StandardFont[0] && pFont < &g_StandardFont[0] + g_nStandardFonts)
        return static_cast<int>(pFont - &g_StandardFont[0]);
    for (int i = 0; i < g_nStandardFonts; ++i)
        if (pFont->m_szName && ruv_wcscmp(pFont->m_szName, g_StandardFont[i].m_szName) == 0)
            return i;
    return c_nHelvetica;
}

bool IsTextFont(CStandardFont const* pFont)
{
    // The pointer test accepts the shared constant cheaply; the string test catches an equal name
    // stored elsewhere. SetFont looks for installed fonts and Unicode fallbacks only for rows that
    // pass here.
    return pFont->m_szEncoding == g_szStandardEncoding ||
           (pFont->m_szEncoding && std::strcmp(pFont->m_szEncoding, "StandardEncoding") == 0);
}

// The range of the code-page map holding the value, null when none does.
COs2CprMap const* FindCodePageRange(unsigned short u)
{
    int lo = 0;
    int hi = g_nOs2CprMaps - 1;
    // The search needs the ranges sorted in ascending order and free of overlap. Both bounds are
    // inclusive, so an empty table starts with hi at -1 and returns null at once.
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        COs2CprMap const& range = g_Os2CprMap[mid];
        if (u < range.m_nFirst)
            hi = mid - 1;
        else if (u > range.m_nLast)
            lo = mid + 1;
        else
            return &range;
    }
    return nullptr;
}

// The code pages every character of the text lies in (single-byte code-page bits of
// the OS/2 table).
uint32_t CodePageMask(unsigned short const* pText, int nLength)
{
    // No text counts as Latin 1 only, which leads SetFont to the nearest standard font.
    if (!pText)
        return 1;
    uint32_t nMask = 0xFFFFFFFFu;
    for (int i = 0; i < nLength; ++i) {
        COs2CprMap const* pRange = FindCodePageRange(pText[i]);
        // A character in no range leaves the mask as it is instead of clearing it, so one unknown
        // character does not rule out a font for the rest.
        if (!pRange) {
            RUV_LOG_INFO("No code page found for Unicode U+{:04X}.", static_cast<unsigned>(pText[i]));
            continue;
        }
        nMask &= pRange->m_nBits;
        // The mask is an intersection and can only lose bits: characters with bits 0x3 and 0x4
        // leave 0, and no later character can change that. SetFont then asks for a font with an
        // empty mask.
        if (nMask == 0) {
            RUV_LOG_INFO("Abort, text cannot be represented using single code page.");
            break;
        }
    }
    return nMask;
}

bool NeedsMoreThanPDFDoc(unsigned short const* pText, int nLength)
{
    // Codes up to the space are passed over, so tabs and line breaks alone do not force a Unicode
    // font. A null text needs nothing.
    for (int i = 0; pText && i < nLength; ++i)
        if (pText[i] > 0x20 && CEncoding::m_pdfdoc.EncodeEx(pText[i]) < 0)
            return true;
    return false;
}

// A rectangle with a coordinate that is not a finite number places nothing anywhere.
bool IsFinite(CRect const& rect)
{
    return std::isfinite(rect.left) && std::isfinite(rect.bottom) && std::isfinite(rect.right) &&
           std::isfinite(rect.top);
}

bool RefuseRect(CRect const& rect)
{
    // True means refused. The callers test this before BeginText, so a refused rectangle leaves no
    // half-written text object.
    if (IsFinite(rect))
        return false;
    RUV_LOG_ERROR("Text appearance: the rectangle is not finite.");
    return true;
}

bool IsEmbedded(CFont* pFont)
{
    CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    return pDescriptor && pDescriptor->GetFontFileType() != 0;
}

} // namespace

CAPGenerator::CAPGenerator(CDocument* pDocument, CObjectPtr const& pResources,
                           RUV::IBasicStream<unsigned char>* pStream, bool bFlag)
    : CContentGeneratorEx(pDocument, pResources, pStream), m_bFlag(bFlag)
{
    m_iPrecision = 6;
}

CAPGenerator::~CAPGenerator() = default;

// --- Fonts ---------------------------------------------------------------------------

CFont* CAPGenerator::SetFont(CStandardFont const* pStandardFont, unsigned short const* szText, int nLength)
{
    if (!pStandardFont)
        return nullptr;
    int const nRow = RowOf(pStandardFont);
    // A length of -1 means the text runs to its terminator; any other negative length counts as 0.
    int const n = nLength == -1 ? (szText ? static_cast<int>(ruv_wcslen(szText)) : 0) : std::max(nLength, 0);
    bool const bPDFA = m_pDocument && m_pDocument->GetCompliance().IsPDFA();

    CFont* pFont = nullptr;
    auto* const pCreator = dynamic_cast<CCreator*>(m_pDocument);
    if (pCreator && IsTextFont(pStandardFont)) {
        // An empty text gives all bits and a null text gives bit 0 only; both meet
        // c_nNearestCodePages below.
        uint32_t const nMask = szText && n == 0 ? 0xFFFFFFFFu : CodePageMask(szText, n);
        char const* szEncoding = bPDFA ? "Identity-H" : "WinAnsiEncoding";
        CInstalledFontCollection* pFonts = CLibrary::GetInstance()->GetInstalledFontCollection();
        CInstalledFont* pInstalled = nullptr;
        if (pFonts) {
            // One shared bit is enough: a mask of 0x5 takes the nearest standard font, while
            // 0x20000 has no bit within 0x3F and goes to the search by code page.
            if (nMask & c_nNearestCodePages) {
                pInstalled = pFonts->GetNearestStandardFont(nRow);
            } else {
                unsigned int const aCodePages[2] = {nMask, 0};
                pInstalled = pFonts->GetFont(aCodePages);
                // A font chosen for code pages beyond the single-byte ones (CJK, Thai,
                // Arabic, ...) cannot show the text through WinAnsiEncoding: it gets CIDs.
                if (pInstalled)
                    szEncoding = "Identity-H";
                else
                    pInstalled = pFonts->GetNearestStandardFont(nRow);
            }
        }
        if (pInstalled)
            pFont = pCreator->CreateEmbeddedFont(pInstalled, szEncoding, true, bPDFA);
    }

    // This is reached when the document is no CCreator, when no installed font was found, when
    // embedding gave nothing, or when the font is not a text font.
    if (!pFont && m_pDocument) {
        if (!IsTextFont(pStandardFont)) {
            pFont = m_pDocument->CreateStandardFont(pStandardFont->m_szName, nullptr);
        } else if (NeedsMoreThanPDFDoc(szText, n)) {
            if (pStandardFont->m_szAlternative)
                pFont = m_pDocument->CreateNonEmbeddedFont(pStandardFont->m_szAlternative, "Identity-H");
            // The loop ends at the first synonym of this row that yields a font. The order is the
            // alternative name, the synonyms, then the font's own name, all with Identity-H;
            // WinAnsiEncoding comes last because it cannot encode every character.
            for (int i = 0; !pFont && i < g_nStandardFontSynonyms; ++i)
                if (g_StandardFontSynonym[i].m_nFont == nRow)
                    pFont = m_pDocument->CreateNonEmbeddedFont(g_StandardFontSynonym[i].m_szName, "Identity-H");
            if (!pFont)
                pFont = m_pDocument->CreateNonEmbeddedFont(pStandardFont->m_szName, "Identity-H");
            if (!pFont)
                pFont = m_pDocument->CreateStandardFont(pStandardFont->m_szName, "WinAnsiEncoding");
        } else {
            pFont = m_pDocument->CreateStandardFont(pStandardFont->m_szName, "PDFDocEncoding");
        }
    }
    if (!pFont)
        return nullptr;

    // The Tf operator names its font through the resource dictionary, so the font is entered there
    // as well as made current. The qualified call reaches the base class's SetFont, not the
    // selection above.
    GetResources().AddFont(m_pDocument, CObjectPtr(*pFont));
    CContentGeneratorEx::SetFont(pFont);

    // A PDF/A document cannot hold a font without its program: rather than showing no
    // text, the document stops claiming PDF/A.
    if (bPDFA && !IsEmbedded(pFont)) {
        // The version is carried over. The change holds for the whole document, so later SetFont
        // calls, which read the compliance afresh, choose their encoding by the new state.
        CCompliance const plain(m_pDocument->GetCompliance().GetVersion());
        m_pDocument->SetCompliance(plain);
    }
    return pFont;
}

bool CAPGenerator::DefaultAppearance(CString const& da, unsigned short const* szText)
{
    // A string that does not parse leaves Helvetica as the parser's standard font, so a font can
    // still be chosen. The font the parser resolved for itself is not used: only its standard row
    // is, and SetFont picks a font from that row to suit szText.
    CDAParser parser(m_pDocument, da);
    parser.Parse();
    if (!SetFont(parser.GetStandardFont(), szText, -1)) {
        RUV_LOG_ERROR("Failed to create font.");
        return false;
    }
    SetFontSize(parser.GetFontSize());
    CGraphicsState const& gs = parser.GetGraphicsState();
    // The space goes before the colour, here and for the fill, because in PDF selecting a colour
    // space resets the current colour to its initial value.
    if (gs.m_pStrokeColorSpace)
        SetStrokeColorSpace(gs.m_pStrokeColorSpace);
    SetStrokeColor(gs.m_strokeColor, gs.m_strokePattern);
    if (gs.m_pFillColorSpace)
        SetFillColorSpace(gs.m_pFillColorSpace);
    SetFillColor(gs.m_fillColor, gs.m_fillPattern);
    return true;
}

// --- Colour spaces -------------------------------------------------------------------

namespace {

CColorSpace* AptColorSpace(CDocument* pDocument, CColorSpace* pColorSpace)
{
    if (!pColorSpace)
        return nullptr;
    auto* const pCreator = dynamic_cast<CCreator*>(pDocument);
    int const nType = pColorSpace->GetType();
    // The range test relies on the device spaces being consecutive in the enumeration, from gray
    // to CMYK. Other spaces, other document classes and a null result of the creator all keep the
    // space that was passed in.
    if (pCreator && nType >= DOC::CColorSpace::eDeviceGray && nType <= DOC::CColorSpace::eDeviceCMYK)
        if (CColorSpace* pApt = pCreator->CreateAptDeviceColorSpace(nType))
            return pApt;
    return pColorSpace;
}

} // namespace

void CAPGenerator::SetStrokeColorSpace(CColorSpace* pColorSpace)
{
    CContentGeneratorEx::SetStrokeColorSpace(AptColorSpace(m_pDocument, pColorSpace));
}

void CAPGenerator::SetFillColorSpace(CColorSpace* pColorSpace)
{
    CContentGeneratorEx::SetFillColorSpace(AptColorSpace(m_pDocument, pColorSpace));
}

bool CAPGenerator::IsUnicodeFont()
{
    // Tells whether text is handed over as Unicode or as raw character codes. TryLayoutText and
    // DoLayoutText both ask here, so the widths measured belong to the glyphs shown.
    CFont* const pFont = m_current.m_pFont;
    return pFont && (pFont->IsCID() || !pFont->IsSymbolic());
}

// --- Layout --------------------------------------------------------------------------

void CAPGenerator::TryLayoutText(CRect const& rect, unsigned short const* szText, bool bMultiLine,
                                 bool bCompressLeading)
{
    double const s = m_current.m_dFontSize;
    double dLeading = Leading(s);
    m_dMaxLineWidth = 0;
    m_dNeededWidth = 0;
    TextLeading(dLeading);
    m_lines.clear();
    if (!szText || !*szText)
        return;

    GetWidths(szText, -1, IsUnicodeFont(), m_advances);
    int const n = static_cast<int>(m_advances.size());
    // The bound on n comes first, so that the text is not read beyond the measured characters.
    auto lineEnd = [&](int i) { return i >= n || szText[i] == 0 || szText[i] == 0x0A || szText[i] == 0x0D; };
    auto addLine = [&](int iStart, int iEnd) {
        CLineEntry line;
        line.m_iStart = iStart;
        line.m_nLength = iEnd - iStart;
        for (int k = iStart; k < iEnd; ++k)
            line.m_dWidth += m_advances[static_cast<size_t>(k)];
        m_lines.push_back(line);
    };

    double const dAvailable = (rect.right - rect.left) - 2 * Margin(s);
    // P is the width of the line up to its last space, w the width from that space on, and iSpace
    // the index of that space or -1. All three start afresh with each line.
    int iStart = 0;
    int i = 0;
    double P = 0;
    double w = 0;
    int iSpace = -1;
    for (;;) {
        if (lineEnd(i)) {
            bool const bEnd = i >= n || szText[i] == 0;
            // A break at the very end adds no empty line, but one in the middle does: "a", CR
            // gives one line, while "a", CR, CR, "b" gives three.
            if (!(bEnd && i == iStart))
                addLine(iStart, i);
            if (bEnd)
                break;
            // CR followed by LF is one break; LF followed by CR is two.
            if (szText[i] == 0x0D && i + 1 < n && szText[i + 1] == 0x0A)
                ++i;
            iStart = ++i;
            P = w = 0;
            iSpace = -1;
            continue;
        }
        // Without bMultiLine only wrapping by width is off; CR and LF have already been handled
        // above and still start a new line.
        if (!bMultiLine) {
            ++i;
            continue;
        }
        double const dAdvance = m_advances[static_cast<size_t>(i)];
        if (szText[i] == 0x20) {
            P += w;
            w = 0;
            iSpace = i;
        }
        // With advances of 5 and 17 available, "ab cd" reaches P = 10 and w = 5 after the space.
        // The "c" would make 20, so "ab" becomes a line of width 10 and the next one starts at
        // "c".
        if (P + w + dAdvance <= dAvailable) {
            w += dAdvance;
            ++i;
            continue;
        }
        // The character does not fit: wrap.
        if (iSpace > iStart) {
            addLine(iStart, iSpace);
            i = iSpace + 1;
        } else if (i == iStart) {
            // A character wider than the whole line gets a line of its own. Without this step i
            // would not advance and the loop would not end.
            addLine(iStart, i + 1);
            ++i;
        } else {
            // With no space to break at, the word is cut before this character, which is measured
            // again on the next line.
            addLine(iStart, i);
        }
        // One more space at the break is dropped, so that the new line does not start with it.
        if (i < n && szText[i] == 0x20)
            ++i;
        iStart = i;
        P = w = 0;
        iSpace = -1;
    }

    for (CLineEntry const& line : m_lines)
        m_dMaxLineWidth = std::max(m_dMaxLineWidth, line.m_dWidth);
    size_t const nLines = m_lines.size();
    if (nLines > 1 && bCompressLeading) {
        double const dHeight = (rect.top - rect.bottom) - TopAllowance(s, bMultiLine);
        double const nGaps = static_cast<double>(nLines - 1);
        // Lines are drawn together before anything else shrinks, but not below the font size. With
        // size 10, leading 13, four lines and a height of 46, 3 * 13 + 10 = 49 is too much, and
        // the leading becomes (46 - 10) / 3 = 12.
        if (nGaps * dLeading + s > dHeight)
            dLeading = std::max(s, (dHeight - s) / nGaps);
        TextLeading(dLeading);
    }
    m_dTextHeight = static_cast<double>(nLines) * dLeading;
    m_dNeededWidth = m_dMaxLineWidth + 2 * Margin(s);
    m_dNeededHeight = m_dTextHeight + TopAllowance(s, bMultiLine) + BottomAllowance(s, bMultiLine);
}

void CAPGenerator::UpdateSize(double dSize, bool bMultiLine)
{
    double const s = m_current.m_dFontSize;
    // Widths grow in proportion to the size, so lines measured at 12 are scaled by 0.75 for size 9
    // instead of being measured again. This holds only while the breaks do not depend on the
    // width, as in single-line text. The old size must be read before SetFontSize replaces it.
    double const dScale = s != 0 ? dSize / s : 0;
    for (CLineEntry& line : m_lines)
        line.m_dWidth *= dScale;
    double const dLeading = Leading(dSize);
    TextLeading(dLeading);
    SetFontSize(dSize);
    m_dTextHeight = static_cast<double>(m_lines.size()) * dLeading;
    m_dNeededHeight = m_dTextHeight + TopAllowance(dSize, bMultiLine) + BottomAllowance(dSize, bMultiLine);
}

bool CAPGenerator::LayoutText(CRect const& rect, unsigned short const* szText, bool bMultiLine,
                              CAnnotation::TQuadding eQuadding)
{
    if (!m_current.m_pFont || RefuseRect(rect))
        return false;
    double const W = (rect.right - rect.left);
    double const H = (rect.top - rect.bottom);
    if (m_current.m_dFontSize != 0) {
        TryLayoutText(rect, szText, bMultiLine, true);
        return DoLayoutText(rect, szText, bMultiLine, eQuadding);
    }

    double dSize = 12;
    SetFontSize(dSize);
    TryLayoutText(rect, szText, bMultiLine, false);
    if (bMultiLine) {
        // This reads the results of the latest TryLayoutText, so each change of size has to be
        // followed by a new layout before the next test.
        auto fits = [&]() { return !(m_dNeededWidth > W || m_dNeededHeight > H); };
        if (!fits()) {
            for (int k = 1; k <= 9; ++k) {
                // The step halves each time, growing after a fit and shrinking otherwise: 12 fails
                // and gives 6; if 6 fits, 1.25 * 6 = 7.5 is tried; if that fails, 0.875 * 7.5 =
                // 6.5625.
                double const dStep = std::ldexp(1.0, -k);
                double const dFactor = fits() ? 1 + dStep : 1 - dStep;
                dSize = std::max(4.0, dFactor * dSize);
                SetFontSize(dSize);
                TryLayoutText(rect, szText, true, true);
                if (dSize == 4)
                    break;
            }
        }
    } else {
        // The layout at 12 gives width and height per unit of size, and the added terms let the
        // surrounding space grow with the size. With W = 103.4 and a line of 60, the size by width
        // is 100 / (5 + 0.05), about 19.8. The smaller of the two results fits both ways.
        double const dByWidth = (W - 3.4) / (m_dMaxLineWidth / 12 + 0.05);
        double const dByHeight = (H - 0.001) / (m_dTextHeight / 12 + 0.27);
        dSize = std::min(dByWidth, dByHeight);
        // Also catches a size that is not a number (a rectangle of no finite size).
        if (!(dSize >= 4))
            dSize = 4;
        UpdateSize(dSize, false);
    }
    return DoLayoutText(rect, szText, bMultiLine, eQuadding);
}

bool CAPGenerator::DoLayoutText(CRect const& rect, unsigned short const* szText, bool bMultiLine,
                                CAnnotation::TQuadding eQuadding)
{
    double const s = m_current.m_dFontSize;
    double const W = (rect.right - rect.left);
    double const H = (rect.top - rect.bottom);
    BeginText();
    if (!szText || !*szText) {
        EndText();
        return true;
    }

    double const dAscent = 0.75 * s;
    double y;
    // A single line that fits is centred by splitting the spare height in two: H = 20 with 16
    // needed moves it down by 2. Otherwise the text starts at the top, then has its ascent centred
    // if the allowance does not fit, and in a box lower than the ascent sits just above the bottom
    // edge.
    if (!bMultiLine && H >= m_dNeededHeight) {
        y = rect.top - dAscent - TopAllowance(s, false) - (H - m_dNeededHeight) / 2;
    } else {
        double const t = TopAllowance(s, bMultiLine);
        if (H > 2 * t + dAscent)
            y = rect.top - dAscent - t;
        else if (H > dAscent)
            y = rect.top - dAscent - (H - dAscent) / 2;
        else
            y = 0.2898 * s + 0.25 + rect.bottom;
    }

    bool const bUnicode = IsUnicodeFont();
    double const dMargin = Margin(s);
    double x = 0;
    bool bResult = true;
    for (CLineEntry const& line : m_lines) {
        switch (eQuadding) {
        case CAnnotation::eQuaddingLeft:
            x = rect.left + dMargin;
            break;
        case CAnnotation::eQuaddingCentered:
            x = (W - line.m_dWidth) / 2 + rect.left;
            break;
        case CAnnotation::eQuaddingRight:
            x = rect.right - line.m_dWidth - dMargin;
            break;
        default:
            break;
        }
        // A single line too wide for its box would start left of it: a width of 70 centred in 50
        // gives -10. It is held at the left margin so that its beginning stays in view.
        if (!bMultiLine && (eQuadding == CAnnotation::eQuaddingCentered || eQuadding == CAnnotation::eQuaddingRight))
            x = std::max(x, rect.left + dMargin);
        int nShown = line.m_nLength;
        // Trailing spaces and control characters are not shown, though the line width used for x
        // still counts them. A blank line writes nothing but still moves y down.
        while (nShown > 0 && szText[line.m_iStart + nShown - 1] <= 0x20)
            --nShown;
        if (nShown > 0) {
            SetTextPosition(x, y);
            if (!ShowTextEx(szText + line.m_iStart, nullptr, nShown, bUnicode))
                bResult = false;
        }
        y -= Leading(s);
    }
    EndText();
    return bResult;
}

bool CAPGenerator::LayoutCombText(CRect const& rect, unsigned short const* szText, int nMaxLength)
{
    if (RefuseRect(rect))
        return false;
    double const W = (rect.right - rect.left);
    double const H = (rect.top - rect.bottom);
    double const c = nMaxLength > 0 ? W / nMaxLength : 0;
    // A field without a positive maximum length (or one so large that the cell is no
    // finite width) has no cells; its text is laid out as one line instead of at infinite positions.
    if (nMaxLength <= 0 || !std::isfinite(c))
        return LayoutText(rect, szText, false, CAnnotation::eQuaddingLeft);

    CFont* const pFont = m_current.m_pFont;
    if (!pFont)
        return false;
    // The automatic size follows the cell: a width of 100 in 10 cells gives 0.7 * 10 = 7.
    if (m_current.m_dFontSize == 0)
        SetFontSize(std::max(4.0, 0.7 * c));
    double const s = m_current.m_dFontSize;
    if (!szText || !*szText)
        return true;

    int const n = static_cast<int>(ruv_wcslen(szText));
    bool bUnicode = !pFont->IsSymbolic();
    // For a symbolic font, a single character outside PDFDocEncoding switches the whole text to
    // Unicode, so measuring and showing use one mode throughout.
    if (!bUnicode)
        for (int i = 0; i < n && !bUnicode; ++i)
            if (CEncoding::m_pdfdoc.EncodeEx(szText[i]) < 0)
                bUnicode = true;

    // Centres the ascent in the height: with H = 20 and size 10 the baseline is 13.75 below the
    // top, leaving 6.25 above and below.
    double const y = rect.top - (0.75 * s + H) / 2;
    GetWidths(szText, n, bUnicode, m_advances);
    BeginText();
    bool bResult = true;
    for (int i = 0; i < n && i < static_cast<int>(m_advances.size()); ++i) {
        // Each glyph is centred in its cell: with c = 10 and an advance of 6, the third character
        // starts at 25 - 3 = 22 and fills 22 to 28 of the cell from 20 to 30.
        SetTextPosition((i + 0.5) * c - 0.5 * m_advances[static_cast<size_t>(i)] + rect.left, y);
        if (!ShowTextEx(szText + i, nullptr, 1, bUnicode))
            bResult = false;
    }
    EndText();
    return bResult;
}

bool CAPGenerator::LayoutCheck(CRect const& rect, unsigned short nCode)
{
    if (RefuseRect(rect))
        return false;
    // This replaces the current font but not the size, so a size set earlier from a default
    // appearance still applies.
    if (!SetFont(&g_StandardFont[c_nZapfDingbats], nullptr, -1))
        return false;
    double const W = (rect.right - rect.left);
    double const H = (rect.top - rect.bottom);
    // The glyph is taken as 0.83 of the size wide and 0.65 high. In a box of 20 by 20 the size is
    // min(18, 19.28) = 18, and the glyph starts at x = 2.53 and y = 4.15.
    if (m_current.m_dFontSize == 0)
        SetFontSize(std::min(0.9 * H, 0.8 * W / 0.83));
    double const s = m_current.m_dFontSize;
    BeginText();
    SetTextPosition((W - 0.83 * s) / 2 + rect.left, (H - 0.65 * s) / 2 + rect.bottom);
    // The code goes out as a raw character code, not as Unicode. The length of 1 matters because
    // the parameter has no terminator behind it.
    bool const bResult = ShowTextEx(&nCode, nullptr, 1, false);
    EndText();
    return bResult;
}

} // namespace PDF
