// The rich-text appearance: the runs of a parsed CRichTextParser cut into word boxes,
// broken greedily into lines of the rectangle's width, written with the standard fonts
// in the runs' colours and alignment, then the underline and line-through strokes.
#include <rudadu/annotation/pdfrichtext.h>

#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruverror.h>

#include <libdoc/doccolorspace.h>

#include <algorithm>
#include <cmath>

namespace PDF {

namespace {

// Reported when ShowTextEx returns false for a box. It does not stop the generation: the remaining
// boxes are still written.
constexpr TPDFErrorCode c_warnRichText = 0x00418810u;

// Rows of g_StandardFont.
enum : int {
    // The values index g_StandardFont directly in FontOf, with no range check, so they must follow
    // the order of that table. Rows 1 to 3 have no name here because no style maps to them.
    eCourier = 0,
    eHelvetica = 4,
    eHelveticaBold = 5,
    eHelveticaBoldOblique = 6,
    eHelveticaOblique = 7,
    eSymbol = 8,
    eTimesBold = 9,
    eTimesBoldItalic = 10,
    eTimesItalic = 11,
    eTimesRoman = 12,
    eZapfDingbats = 13,
};

// Margin kept free left and right of the text.
constexpr double c_dMargin = 2;
// The first baseline's cursor starts this far below the top.
constexpr double c_dTopOffset = 1.4;
// Ascent and descent of a line reach this much of the size beyond the font's.
constexpr double c_dLineGap = 0.14;

// U+0020 alone separates words. A tab is not a space here: it becomes part of the word around it,
// with the width 0 that GetWidths leaves for control characters.
bool IsSpace(unsigned short c) noexcept
{
    return c == 0x20;
}

bool IsLineEnd(unsigned short c) noexcept
{
    return c == 0x0A || c == 0x0D;
}

// Characters that are not measured. This is wider than IsLineEnd: NUL and tab have no width
// either, but they do not end a line.
bool IsControl(unsigned short c) noexcept
{
    return c == 0 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// 1 for LF or a lone CR, 2 for CR LF.
int32_t BreakLength(unsigned short const* p, int32_t nLeft) noexcept
{
    // The caller has already found a line end at p[0], which is not checked again. Testing nLeft
    // first keeps p[1] from being read past the end of the run.
    return p[0] == 0x0D && nLeft > 1 && p[1] == 0x0A ? 2 : 1;
}

// The top byte is masked off, so 0xFF336699 and 0x00336699 give the same colour.
CColor RGB(uint32_t nColor)
{
    CColor color;
    color.SetRGB(nColor & 0x00FFFFFFu);
    return color;
}

} // namespace

// --- Word boxes ---------------------------------------------------------------------------

double CWordBox::GetWidth(int32_t nMask) const noexcept
{
    double d = 0;
    if (nMask & ePartLeading)
        d += m_dLeadingWidth;
    if (nMask & ePartWord)
        d += m_dWordWidth;
    if (nMask & ePartTrailing)
        d += m_dTrailingWidth;
    return d;
}

// Counts characters for the same parts as GetWidth. The line end is in none of them: for "foo "
// followed by CR LF all parts give 4, so the break itself is never passed to ShowTextEx.
int32_t CWordBox::GetLength(int32_t nMask) const noexcept
{
    int32_t n = 0;
    if (nMask & ePartLeading)
        n += m_nLeadingCount;
    if (nMask & ePartWord)
        n += m_nWordCount;
    if (nMask & ePartTrailing)
        n += m_nTrailingCount;
    return n;
}

// --- The generator ------------------------------------------------------------------------

CRichTextAPGenerator::CRichTextAPGenerator(CDocument* pDocument, CObjectPtr const& pResources,
                                           RUV::IBasicStream<unsigned char>* pStream, CRichTextParser const* pParser,
                                           bool bFlag)
    : CAPGenerator(pDocument, pResources, pStream, bFlag), m_pParser(pParser)
{
    m_iPrecision = 6;
}

CRichTextAPGenerator::~CRichTextAPGenerator() = default;

// A null result means a family without a row here, and ConstructWordBoxes then gives up the whole
// text, not just the run.
CStandardFont const* CRichTextAPGenerator::FontOf(CRichTextStyle const& style) noexcept
{
    int iRow = -1;
    switch (style.m_iFamily) {
    case CRichTextStyle::eFamilyHelvetica:
        iRow = style.m_bBold ? (style.m_bItalic ? eHelveticaBoldOblique : eHelveticaBold)
                             : (style.m_bItalic ? eHelveticaOblique : eHelvetica);
        break;
    case CRichTextStyle::eFamilyTimes:
        iRow = style.m_bBold ? (style.m_bItalic ? eTimesBoldItalic : eTimesBold)
                             : (style.m_bItalic ? eTimesItalic : eTimesRoman);
        break;
    case CRichTextStyle::eFamilyCourier:
        // Courier runs are always drawn upright and regular.
        iRow = eCourier;
        break;
    case CRichTextStyle::eFamilySymbol:
        iRow = eSymbol;
        break;
    case CRichTextStyle::eFamilyZapfDingbats:
        iRow = eZapfDingbats;
        break;
    default:
        return nullptr;
    }
    return &g_StandardFont[iRow];
}

bool CRichTextAPGenerator::GenerateRichTextAP(CRect const& rect)
{
    m_dLeft = rect.left;
    m_dBottom = rect.bottom;
    m_dRight = rect.right;
    m_dTop = rect.top;
    // A rectangle 200 wide leaves 196 for the text. ComputeLineInfos breaks against this value, so
    // it must be set before the lines are computed.
    m_dAvailableWidth = m_dRight - m_dLeft - 2 * c_dMargin;
    // Written as a negated comparison so that a NaN width is refused as well; a plain test for <=
    // 0 would let it through.
    if (!(m_dAvailableWidth > 0))
        return false;
    // A rectangle that is not finite has no place for the text either.
    if (!std::isfinite(m_dLeft) || !std::isfinite(m_dBottom) || !std::isfinite(m_dRight) || !std::isfinite(m_dTop))
        return false;
    // The results of an earlier call are dropped, so the generator can be used again. The steps
    // below depend on their order: boxes are cut first, lines refer to boxes by index, and the
    // appearance reads both.
    m_boxes.clear();
    m_lineInfos.clear();
    m_decorations.clear();
    m_bMissingGlyphs = false;
    if (!ConstructWordBoxes())
        return false;
    ComputeLineInfos();
    if (!GenerateAppearance())
        return false;
    EndStream();
    return true;
}

void CRichTextAPGenerator::GetWidths(unsigned short const* pText, int nLength, std::vector<double>& widths)
{
    // The result has one entry for each character whatever happens below, so callers may index it
    // by text position. Entries that are not measured, such as those for control characters, stay
    // 0.
    widths.assign(nLength > 0 ? static_cast<size_t>(nLength) : 0, 0.0);
    // Measures with the font of the current graphics state, so SetFont has to come before this
    // call. Without a font all widths remain 0.
    CFont* const pFont = GetState().m_pFont;
    if (!pFont || nLength <= 0)
        return;
    bool const bUnicode = !pFont->IsSymbolic();
    std::vector<double> stretch;
    int i = 0;
    while (i < nLength) {
        if (IsControl(pText[i])) {
            ++i;
            continue;
        }
        // Only the stretches between control characters are measured. "ab", a tab and "c" make two
        // calls, and their widths go to positions 0, 1 and 3 while position 2 stays 0. As pText[i]
        // is not a control character here, j always ends beyond i and the loop advances.
        int j = i;
        while (j < nLength && !IsControl(pText[j]))
            ++j;
        stretch.clear();
        if (!CContentGeneratorEx::GetWidths(pText + i, j - i, bUnicode, stretch))
            m_bMissingGlyphs = true;
        // The base may deliver fewer widths than characters were asked for; the rest keep 0 and
        // nothing is read past the end of stretch.
        size_t const n = std::min(stretch.size(), static_cast<size_t>(j - i));
        for (size_t k = 0; k < n; ++k)
            widths[static_cast<size_t>(i) + k] = stretch[k];
        i = j;
    }
}

bool CRichTextAPGenerator::ConstructWordBoxes()
{
    // Without a parser there are no boxes, which is not a failure: the appearance is then
    // generated without text.
    if (!m_pParser)
        return true;
    for (int iRun = 0; iRun < m_pParser->GetRunCount(); ++iRun) {
        CRichTextElement const* const pRun = m_pParser->GetRun(iRun);
        if (!pRun || pRun->m_text.empty())
            continue;
        CRichTextStyle const& style = pRun->m_style;
        CStandardFont const* const pFont = FontOf(style);
        if (!pFont)
            return false;
        // Texts beyond the range of a count are not laid out past it.
        uint64_t const nSize = pRun->m_text.size();
        int32_t const nLength = nSize > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(nSize);
        unsigned short const* const pText = pRun->m_text.data();
        // Font and size are set before measuring, because the widths are later summed and compared
        // with the available width without any further scaling.
        SetFont(pFont, pText, nLength);
        SetFontSize(style.m_dSize);
        GetWidths(pText, nLength, m_charWidths);

        int32_t i = 0;
        // Each pass cuts one box: leading spaces, a word, trailing spaces and perhaps a line end.
        // " foo-bar " followed by CR LF and "x" gives three boxes: " foo-", then "bar " with a
        // break of length 2, then "x". A pass consumes at least one character, so the loop ends.
        while (i < nLength) {
            CWordBox box;
            box.m_pFont = pFont;
            // The box points into the text of the run and copies nothing, so the parser and its
            // runs must stay unchanged until GenerateAppearance has shown the boxes.
            box.m_pText = pText + i;
            box.m_dSize = style.m_dSize;
            box.m_nColor = style.m_nColor;
            box.m_nDecoration = style.m_nDecoration;
            // Spaces lead a box just at the start of a run or after a line end; elsewhere the box
            // before has already taken them as its trailing spaces.
            while (i < nLength && IsSpace(pText[i])) {
                ++box.m_nLeadingCount;
                box.m_dLeadingWidth += m_charWidths[i];
                ++i;
            }
            // Set when the word loop itself consumed the line end. The trailing scan must then be
            // skipped, or it would take what belongs to the next line: in "a", LF, LF, "b" the
            // second LF would be swallowed and the empty line lost.
            bool bEnded = false;
            while (i < nLength && !IsSpace(pText[i])) {
                if (IsLineEnd(pText[i])) {
                    box.m_bBreak = 1;
                    box.m_nBreakLength = BreakLength(pText + i, nLength - i);
                    i += box.m_nBreakLength;
                    bEnded = true;
                    break;
                }
                ++box.m_nWordCount;
                box.m_dWordWidth += m_charWidths[i];
                ++i;
                // A hyphen stays with the word before it and ends the box, so that a line can
                // break after it: "well-known" becomes "well-" and "known". Spaces or a line end
                // right after the hyphen are still picked up below.
                if (pText[i - 1] == '-')
                    break;
            }
            if (!bEnded) {
                while (i < nLength && IsSpace(pText[i])) {
                    ++box.m_nTrailingCount;
                    box.m_dTrailingWidth += m_charWidths[i];
                    ++i;
                }
                if (i < nLength && IsLineEnd(pText[i])) {
                    box.m_bBreak = 1;
                    box.m_nBreakLength = BreakLength(pText + i, nLength - i);
                    i += box.m_nBreakLength;
                }
            }
            m_boxes.push_back(box);
        }
    }
    return true;
}

// Fills each line with as many boxes as fit. The trailing spaces of a line's last box are not
// counted, so they may reach into the margin without forcing a break.
void CRichTextAPGenerator::ComputeLineInfos()
{
    size_t const nBoxes = m_boxes.size();
    size_t i = 0;
    while (i < nBoxes) {
        CWordBox const& first = m_boxes[i];
        CLineInfo line;
        line.m_iFirst = static_cast<int32_t>(i);
        // Font metrics are in thousandths of the size. With an ascent of 700, a descent of -200
        // and size 10 the line reaches 7 + 1.4 = 8.4 above the baseline and to -2 - 1.4 = -3.4
        // below it.
        line.m_dAscent = first.m_pFont->m_dAscent * first.m_dSize / 1000 + c_dLineGap * first.m_dSize;
        line.m_dDescent = first.m_pFont->m_dDescent * first.m_dSize / 1000 - c_dLineGap * first.m_dSize;
        // u is the width used so far, and h the trailing spaces held back until another box
        // follows. With 100 available and boxes of 40 and 50, each with 3 of trailing space, then
        // one of 10: u goes from 40 to 93, and 93 + 3 + 10 exceeds 100, so the line ends there.
        double u = first.m_dLeadingWidth + first.m_dWordWidth;
        double h = first.m_dTrailingWidth;
        bool bBreak = first.m_bBreak != 0;
        size_t iLast = i;
        // The first box is taken without a width test, which guarantees progress. A word wider
        // than the line therefore stands alone on it and is not split.
        if (!bBreak) {
            while (iLast + 1 < nBoxes && u < m_dAvailableWidth) {
                CWordBox const& next = m_boxes[iLast + 1];
                double const dNext = next.m_dLeadingWidth + next.m_dWordWidth;
                if (u + h + dNext > m_dAvailableWidth)
                    break;
                u += h + dNext;
                h = next.m_dTrailingWidth;
                // The line takes the largest ascent and the lowest descent of its boxes, so mixed
                // sizes share one baseline. Descents are negative, hence the minimum.
                line.m_dAscent =
                    std::max(line.m_dAscent, next.m_pFont->m_dAscent * next.m_dSize / 1000 + c_dLineGap * next.m_dSize);
                line.m_dDescent = std::min(line.m_dDescent,
                                           next.m_pFont->m_dDescent * next.m_dSize / 1000 - c_dLineGap * next.m_dSize);
                ++iLast;
                if (next.m_bBreak) {
                    bBreak = true;
                    break;
                }
            }
        }
        line.m_iLast = static_cast<int32_t>(iLast);
        // Negative when a single box is too wide. Lines of several boxes never get there, as a
        // further box is added only if the sum still fits.
        line.m_dFreeWidth = m_dAvailableWidth - u;
        line.m_bBreak = bBreak;
        m_lineInfos.push_back(line);
        i = iLast + 1;
    }
}

bool CRichTextAPGenerator::GenerateAppearance()
{
    CDocument* const pDocument = GetDocument();
    if (pDocument)
        SetFillColorSpace(pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
    SetFillColor(RGB(0));
    BeginText();

    int32_t const iAlignment = m_pParser ? m_pParser->GetAlignment() : CRichTextParser::eAlignLeft;
    int32_t const nAll = CWordBox::ePartLeading | CWordBox::ePartWord | CWordBox::ePartTrailing;
    // The cursor is the top edge of the next line, not its baseline. With a top of 100 and an
    // ascent of 8.4 it starts at 98.6 and the first baseline lies at 90.2.
    double dCursor = m_dTop - c_dTopOffset;
    for (CLineInfo const& line : m_lineInfos) {
        // Open strokes are closed at each new line; otherwise the next line's boxes would extend a
        // stroke that lies on the previous baseline.
        m_openUnderlines.clear();
        m_bOpenLineThrough = false;
        double const y = dCursor - line.m_dAscent;
        double x = m_dLeft + c_dMargin;
        if (iAlignment == CRichTextParser::eAlignRight)
            x += line.m_dFreeWidth;
        else if (iAlignment == CRichTextParser::eAlignCenter)
            x += line.m_dFreeWidth / 2;
        SetTextPosition(x, y);
        // A line ended by an explicit break keeps its natural spacing, and a line of one box has
        // no gap to widen; this also keeps the division below from having a zero divisor.
        bool const bJustify =
            iAlignment == CRichTextParser::eAlignJustify && line.m_iLast > line.m_iFirst && !line.m_bBreak;
        // The free width is shared among the gaps between boxes: 12 units over 4 boxes add 4 to
        // each of the 3 gaps.
        double const dGap = bJustify ? line.m_dFreeWidth / (line.m_iLast - line.m_iFirst) : 0;
        for (int32_t iBox = line.m_iFirst; iBox <= line.m_iLast; ++iBox) {
            CWordBox const& box = m_boxes[static_cast<size_t>(iBox)];
            int32_t const nCount = box.GetLength(nAll);
            // A box holding nothing but a line end shows no text, yet its font still counted for
            // the line's ascent and descent, so an empty line takes up its height.
            if (nCount == 0)
                continue;
            SetFont(box.m_pFont, box.m_pText, nCount);
            SetFontSize(box.m_dSize);
            SetFillColor(RGB(box.m_nColor));
            if (!ShowTextEx(box.m_pText, nullptr, nCount, IsUnicodeFont())) {
                m_bMissingGlyphs = true;
                RUV::CBasicString<unsigned short> msg;
                for (char const* sz = "Missing glyphs in font '"; *sz; ++sz)
                    msg += static_cast<unsigned short>(*sz);
                msg += box.m_pFont->m_szName;
                for (char const* sz = "' for text: '"; *sz; ++sz)
                    msg += static_cast<unsigned short>(*sz);
                msg.Append(box.m_pText, static_cast<uint64_t>(nCount));
                msg += static_cast<unsigned short>('\'');
                RUV::IErrorContext::ReportError(pDocument ? pDocument->GetFile() : nullptr,
                                                new CError(c_warnRichText, 0, "msg", msg));
            }
            CreateTextDecorations(box, x, y);
            double const dWidth = box.GetWidth(nAll);
            x += dWidth;
            if (bJustify) {
                // The move covers the box and the gap, the same distance x grows in total, so that
                // the strokes recorded for the next box start where its text does.
                AdvanceTextPosition(dWidth + dGap, 0);
                x += dGap;
            }
        }
        // The descent is negative, so subtracting it adds to the height: 8.4 and -3.4 lower the
        // cursor by 11.8.
        dCursor -= line.m_dAscent - line.m_dDescent;
    }
    // The strokes are drawn after the text object is closed, because PDF does not allow path
    // construction inside one. Until then they are just collected in m_decorations.
    EndText();
    GenerateTextDecorationAppearance();
    return true;
}

// Records the strokes of one box and draws nothing. Boxes must come in order from left to right,
// since an open stroke is continued by moving its end to the current box.
void CRichTextAPGenerator::CreateTextDecorations(CWordBox const& box, double x, double y)
{
    int32_t const nFlags = box.m_nDecoration;
    if (nFlags == 0) {
        m_openUnderlines.clear();
        m_bOpenLineThrough = false;
        return;
    }
    double const dXHeight = box.m_pFont->m_dXHeight * box.m_dSize / 1000;
    // Trailing spaces are left out, so a stroke ends with the last word. If the next box continues
    // it, the end moves on and the space between, including a justification gap, is covered.
    double const dEnd = x + box.m_dLeadingWidth + box.m_dWordWidth;

    if ((nFlags & CRichTextStyle::eDecorationUnderline) && (nFlags & CRichTextStyle::eDecorationByWords)) {
        CDecorationInfo stroke;
        stroke.m_nFlags = nFlags & 7;
        stroke.m_nColor = box.m_nColor;
        stroke.m_dSize = box.m_dSize;
        stroke.m_dXHeight = dXHeight;
        // Underlining by words starts after the leading spaces and gives each box its own stroke,
        // leaving the spaces bare.
        stroke.m_dStartX = x + box.m_dLeadingWidth;
        stroke.m_dEndX = dEnd;
        stroke.m_dY = y;
        m_decorations.push_back(stroke);
        m_openUnderlines.clear();
    } else if (nFlags & CRichTextStyle::eDecorationUnderline) {
        if (!m_openUnderlines.empty()) {
            // Open strokes are kept as indices because push_back may move the elements of
            // m_decorations.
            size_t const iOpen = m_openUnderlines.back();
            // A change of colour ends the old piece at x and starts a copy there. The copy keeps
            // the baseline and size, so the pieces join up as one line.
            if (m_decorations[iOpen].m_nColor != box.m_nColor) {
                m_decorations[iOpen].m_dEndX = x;
                CDecorationInfo copy = m_decorations[iOpen];
                copy.m_nColor = box.m_nColor;
                copy.m_dStartX = x;
                m_decorations.push_back(copy);
                m_openUnderlines.push_back(m_decorations.size() - 1);
            }
            m_decorations[m_openUnderlines.back()].m_dEndX = dEnd;
            // A larger box raises the size of all open pieces, so that thickness and depth match
            // along the underline. If a red piece of size 10 is followed by a blue one of size 14,
            // both are drawn 0.49 thick and 0.91 below the baseline.
            if (box.m_dSize > m_decorations[m_openUnderlines.back()].m_dSize)
                for (size_t iOpenLine : m_openUnderlines)
                    m_decorations[iOpenLine].m_dSize = box.m_dSize;
        } else {
            CDecorationInfo stroke;
            stroke.m_nFlags = nFlags & 7;
            stroke.m_nColor = box.m_nColor;
            stroke.m_dSize = box.m_dSize;
            stroke.m_dXHeight = dXHeight;
            stroke.m_dStartX = x;
            stroke.m_dEndX = dEnd;
            stroke.m_dY = y;
            m_decorations.push_back(stroke);
            m_openUnderlines.push_back(m_decorations.size() - 1);
        }
    } else {
        // A box that is not underlined ends the continuous underline, so that a later
        // underlined box on the line does not draw it across this one.
        m_openUnderlines.clear();
    }

    if (nFlags & CRichTextStyle::eDecorationLineThrough) {
        // This pointer is valid only until the push_back below, which may reallocate; it is not
        // used after that.
        CDecorationInfo* const pOpen = m_bOpenLineThrough ? &m_decorations[m_iOpenLineThrough] : nullptr;
        // Unlike an underline, a line-through is not adapted to a new size. Its height depends on
        // the x-height and its thickness on the size, so any difference starts a new stroke at x.
        if (pOpen && pOpen->m_nColor == box.m_nColor && pOpen->m_dSize == box.m_dSize &&
            pOpen->m_dXHeight == dXHeight) {
            pOpen->m_dEndX = dEnd;
        } else {
            if (pOpen)
                pOpen->m_dEndX = x;
            CDecorationInfo stroke;
            stroke.m_nFlags = CRichTextStyle::eDecorationLineThrough;
            stroke.m_nColor = box.m_nColor;
            stroke.m_dSize = box.m_dSize;
            stroke.m_dXHeight = dXHeight;
            stroke.m_dStartX = x;
            stroke.m_dEndX = dEnd;
            stroke.m_dY = y;
            m_decorations.push_back(stroke);
            m_iOpenLineThrough = m_decorations.size() - 1;
            m_bOpenLineThrough = true;
        }
    } else {
        m_bOpenLineThrough = false;
    }
}

void CRichTextAPGenerator::GenerateTextDecorationAppearance()
{
    if (m_decorations.empty())
        return;
    // Keeps the cap, join, width and stroke colour set here from affecting content written after
    // Restore.
    Save();
    LineCap(2);
    LineJoin(2);
    if (CDocument* const pDocument = GetDocument())
        SetStrokeColorSpace(pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
    for (CDecorationInfo const& stroke : m_decorations) {
        SetStrokeColor(RGB(stroke.m_nColor));
        double const s = stroke.m_dSize;
        auto segment = [this, &stroke](double yLine) {
            Move(stroke.m_dStartX, yLine);
            Line(stroke.m_dEndX, yLine);
            CloseSubpath();
        };
        if (stroke.m_nFlags & CRichTextStyle::eDecorationLineThrough) {
            LineWidth(0.035 * s);
            // Placed at 0.6 of the x-height: for size 10 and an x-height of 5 the line lies 3
            // above the baseline and is 0.35 thick.
            segment(stroke.m_dY + 0.6 * stroke.m_dXHeight);
        } else if (stroke.m_nFlags & CRichTextStyle::eDecorationDouble) {
            // Two thinner lines: at size 10 each is 0.2 thick, and they lie 0.65 and 1.3 below the
            // baseline.
            LineWidth(0.02 * s);
            segment(stroke.m_dY - 0.065 * s);
            segment(stroke.m_dY - 0.13 * s);
        } else {
            LineWidth(0.035 * s);
            segment(stroke.m_dY - 0.065 * s);
        }
        // Stroked once per decoration, because PDF applies the colour and width current at the
        // time of painting; one common path would give all strokes the last values.
        StrokePath();
    }
    Restore();
}

} // namespace PDF
