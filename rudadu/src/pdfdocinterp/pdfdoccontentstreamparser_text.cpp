// The text operators of the content-stream interpreter: text state (Tc Tw Tz TL Tf Tr Ts),
// positioning (Td TD Tm T*) and showing (Tj TJ ' "). The consumer lays out the glyphs; the
// interpreter only keeps the text matrix moving by the widths of the shown codes.
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include "pdfdocinterp/pdfdocoperands.h"

#include <algorithm>

namespace PDFDOC {

namespace {

// Each code goes through ReportCode or ReportValue, after which the operator returns -1, so a
// malformed operator leaves a report and moves no matrix.
constexpr TPDFErrorCode c_errOperandCount = 0x80410503;
constexpr TPDFErrorCode c_errNotString = 0x80410506;
constexpr TPDFErrorCode c_errNotName = 0x80410507;
constexpr TPDFErrorCode c_errNotArray = 0x80410508;
constexpr TPDFErrorCode c_errRange = 0x8041050A;

constexpr int c_iTokenQuote = 23;
constexpr int c_iTokenDoubleQuote = 24;
constexpr int c_iTokenTStar = 52;
constexpr int c_iTokenTD = 53;
constexpr int c_iTokenTJ = 54;
constexpr int c_iTokenTL = 55;
constexpr int c_iTokenTc = 56;
constexpr int c_iTokenTd = 57;
constexpr int c_iTokenTf = 58;
constexpr int c_iTokenTj = 59;
constexpr int c_iTokenTm = 60;
constexpr int c_iTokenTr = 61;
constexpr int c_iTokenTs = 62;
constexpr int c_iTokenTw = 63;
constexpr int c_iTokenTz = 64;

// In the PDF standard pattern type 1 is a tiling and type 2 a shading. The null test comes first
// because a plain colour carries no pattern object to ask.
bool IsShadingPattern(CPaint const& paint)
{
    return paint.m_pPattern && paint.m_pPattern->GetEntry("PatternType")->GetIntegerValue() == 2;
}

// m := translate(tx, ty) x m.
void Translate(RUV::CTransformMatrix& m, double tx, double ty) noexcept
{
    // The offset is taken in the matrix's own units, so it is scaled and rotated before it is
    // added. With m = (2 0 0 2 10 20) and tx = 3, ty = 0, e becomes 3*2 + 10 = 16 and f stays 20.
    m.e = tx * m.a + ty * m.c + m.e;
    m.f = tx * m.b + ty * m.d + m.f;
}

} // namespace

// Returns how many operands the operator used, a whole TJ array counting as one, or -1 once an
// error has been reported. Operands are read from the end of the stack, so surplus ones in front
// are ignored.
int CContentStreamParser::InterpretTextOperator(PDF::CScanner::TToken token, int nCategory)
{
    int const iToken = static_cast<int>(token);
    if ((nCategory == 7 || nCategory == 8) && !m_State.m_bInText) {
        // Positioning or showing outside BT ... ET opens a text object of its own; the
        // matrices keep what the last one left.
        bool const bKnockout = m_State.GetTextKnockout();
        // The flag is set even without a consumer, so the following operators do not open the text
        // object again. This happens before the operand check, so an operator that then fails has
        // opened it too.
        m_State.m_bInText = true;
        if (m_pOperators)
            m_pOperators->BeginText(bKnockout);
    }
    // The minimum count guards the fixed offsets used below: pLast[-1] for Tf, Td and TD,
    // pLast[-2] for the double quote and pLast - 5 for Tm. A new operator that looks further back
    // needs its own entry here.
    int nNeeds = 1;
    if (iToken == c_iTokenTStar)
        nNeeds = 0;
    else if (iToken == c_iTokenTf || iToken == c_iTokenTd || iToken == c_iTokenTD)
        nNeeds = 2;
    else if (iToken == c_iTokenDoubleQuote)
        nNeeds = 3;
    else if (iToken == c_iTokenTm)
        nNeeds = 6;
    if (m_nOperands < nNeeds) {
        ReportCode(c_errOperandCount);
        return -1;
    }
    // Null is possible for T* alone, which needs no operand and does not touch pLast. The other
    // operators have passed a check for at least one.
    PDF::CContentOperand const* const pLast = m_nOperands > 0 ? m_aOperands + m_nOperands - 1 : nullptr;
    switch (iToken) {
    case c_iTokenTc:
        m_State.SetCharacterSpacing(NumberOf(*pLast));
        return 1;
    case c_iTokenTw:
        m_State.SetWordSpacing(NumberOf(*pLast));
        return 1;
    case c_iTokenTz:
        // The operand is a percentage and the state holds a factor: 50 Tz stores 0.5, which
        // AdvanceText multiplies in directly.
        m_State.SetHorizontalScaling(NumberOf(*pLast) / 100.0);
        return 1;
    case c_iTokenTL:
        m_State.SetLeading(NumberOf(*pLast));
        return 1;
    case c_iTokenTs:
        m_State.SetTextRise(NumberOf(*pLast));
        return 1;
    case c_iTokenTr: {
        double const d = NumberOf(*pLast);
        // Written as a negated range so that a NaN, which fails both comparisons, is rejected as
        // well. A fraction inside the range is truncated, so 2.7 selects mode 2.
        if (!(d >= 0 && d <= 7)) {
            ReportValue(c_errRange, d);
            return -1;
        }
        m_State.SetTextRenderingMode(static_cast<int32_t>(d));
        return 1;
    }
    case c_iTokenTf: {
        PDF::CContentOperand const& name = pLast[-1];
        if (name.m_iKind != PDF::CScanner::eTokenName) {
            ReportCode(c_errNotName);
            return -1;
        }
        // If no font comes back, the previous font and size stay in force, and the operator still
        // counts as done.
        if (PDF::CFont* pFont = FindFont(name.m_Name.c_str()))
            m_State.SetFont(pFont, NumberOf(*pLast));
        return 2;
    }
    case c_iTokenTd:
    case c_iTokenTD: {
        double const tx = NumberOf(pLast[-1]);
        double const ty = NumberOf(*pLast);
        // TD also sets the leading, with the sign turned: 0 -14 TD stores 14, so a later T* moves
        // down by another 14.
        if (iToken == c_iTokenTD)
            m_State.SetLeading(-ty);
        // The move starts from the line matrix, not from the text matrix, so whatever the shown
        // strings advanced is dropped and tx counts from the start of the line.
        Translate(m_State.m_TextLineMatrix, tx, ty);
        m_State.m_TextMatrix = m_State.m_TextLineMatrix;
        return 2;
    }
    case c_iTokenTm: {
        PDF::CContentOperand const* p = pLast - 5;
        RUV::CTransformMatrix const m(NumberOf(p[0]), NumberOf(p[1]), NumberOf(p[2]), NumberOf(p[3]), NumberOf(p[4]),
                                      NumberOf(p[5]));
        // Tm replaces both matrices instead of multiplying into them; later Td and T* moves start
        // from this line matrix.
        m_State.m_TextLineMatrix = m;
        m_State.m_TextMatrix = m;
        return 6;
    }
    case c_iTokenTStar:
        MoveToNextLine();
        return 0;
    case c_iTokenTj:
    case c_iTokenQuote:
    case c_iTokenDoubleQuote: {
        if (pLast->m_iKind != PDF::CScanner::eTokenString) {
            ReportCode(c_errNotString);
            return -1;
        }
        // The operands are word spacing, character spacing and string, in that order. Both
        // spacings are stored before the string is shown so that they apply to it, and they stay
        // set afterwards. The string check above comes first, so a bad operand changes neither.
        if (iToken == c_iTokenDoubleQuote) {
            m_State.SetWordSpacing(NumberOf(pLast[-2]));
            m_State.SetCharacterSpacing(NumberOf(pLast[-1]));
        }
        if (iToken != c_iTokenTj)
            MoveToNextLine();
        ShowText(pLast, 1);
        return iToken == c_iTokenDoubleQuote ? 3 : 1;
    }
    case c_iTokenTJ: {
        if (pLast->m_iKind != PDF::CScanner::eTokenArrayEnd) {
            ReportCode(c_errNotArray);
            return -1;
        }
        // The elements are the slots between the brackets; a short stack keeps what it has.
        int64_t const nElements = std::min<int64_t>(pLast->m_iValue - 2, m_nOperands - 2);
        // The closing bracket's value counts both brackets. For [(A) -120 (B)] it is 5, which
        // leaves 3 elements starting at pLast - 3. An empty array gives 0 and shows nothing, yet
        // still counts as one used operand.
        if (nElements > 0)
            ShowText(pLast - nElements, static_cast<int>(nElements));
        return 1;
    }
    default:
        return CountOperandGroups(m_aOperands, m_nOperands);
    }
}

// Looks in the current resources first, then in the form's default resources, and last falls back
// to a standard font. The last two steps need a document, so without one an unknown name gives
// null.
PDF::CFont* CContentStreamParser::FindFont(char const* szName)
{
    PDF::CDocument* const pDocument = GetDocument();
    if (PDF::CFont* pFont = m_Resources.GetFont(pDocument, szName))
        return pFont;
    if (!pDocument)
        return nullptr;
    PDF::CObjectPtr const pFonts = pDocument->GetCatalog()->GetEntry("AcroForm")->GetEntry("DR")->GetEntry("Font");
    PDF::CObjectPtr const pDictionary = pFonts->GetEntry(szName);
    if (pDictionary->IsDictionary())
        if (PDF::CFont* pFont = PDF::CFont::Create(pDocument, pDictionary))
            return pFont;
    // An unknown name is common in real files; show the text in the usual fallback.
    static unsigned short const c_szHelvetica[] = {'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a', 0};
    return pDocument->CreateStandardFont(c_szHelvetica, "WinAnsiEncoding");
}

void CContentStreamParser::MoveToNextLine()
{
    double const dLeading = m_State.GetLeading();
    // The leading is a distance downwards, hence the minus sign: with an unscaled matrix and a
    // leading of 14, a line at 700 is followed by one at 686.
    Translate(m_State.m_TextLineMatrix, 0, -dLeading);
    m_State.m_TextMatrix = m_State.m_TextLineMatrix;
}

void CContentStreamParser::GetTextFillStrokeClip(bool& bFill, bool& bStroke, bool& bClip)
{
    // The returned value is not used here. The call has to stay ahead of the reads of
    // m_TextParams, which follow in this method and later in PaintText and AdvanceText.
    m_State.GetTextParams();
    int32_t const iMode = m_State.GetTextRenderingMode();
    PDF::CFont* const pFont = m_State.m_TextParams.m_pFont;
    if (pFont && pFont->GetType() == PDF::CFont::eType3) {
        // Type 3 glyphs ignore the stroke modes; invisible mode 7 was not honoured for them
        // before PDF 2.0.
        bFill = iMode != 3;
        PDF::CDocument* const pDocument = GetDocument();
        PDF::CFile* const pFile = pDocument ? pDocument->GetFile() : nullptr;
        if (pFile && pFile->GetVersion().m_nMajor > 1)
            bFill = iMode != 3 && iMode != 7;
        bStroke = bClip = false;
        return;
    }
    // Modes 0 to 3 are fill, stroke, both and neither; 4 to 7 repeat them with clipping added.
    // Mode 5 is odd, so no fill, but it strokes and clips; mode 7 only clips.
    bFill = iMode % 2 == 0;
    bStroke = iMode == 1 || iMode == 2 || iMode == 5 || iMode == 6;
    bClip = iMode >= 4;
}

void CContentStreamParser::ShowText(PDF::CContentOperand const* pOperands, int nOperands)
{
    // Hidden text is neither painted nor measured.
    if (!m_State.IsTextPainted() || !IsVisible())
        return;
    // Painting comes first because the consumer needs the matrix at the start of the string;
    // advancing then moves that same matrix to its end.
    PaintText(pOperands, nOperands);
    AdvanceText(pOperands, nOperands);
}

void CContentStreamParser::PaintText(PDF::CContentOperand const* pOperands, int nOperands)
{
    bool bFill = false, bStroke = false, bClip = false;
    GetTextFillStrokeClip(bFill, bStroke, bClip);
    // The empty paint stands for a part that the rendering mode leaves out, so the consumer is
    // handed a valid reference either way.
    CPaint const* pFill = &EmptyPaint();
    if (bFill) {
        CPaint const& fill = m_State.GetFillPaint();
        pFill = m_bColoured ? &fill : &m_State.GetUncoloredPaint();
    }
    CPaint const* pStroke = &EmptyPaint();
    DOC::CStrokeShape shape;
    if (bStroke) {
        CPaint const& stroke = m_State.GetStrokePaint();
        pStroke = m_bColoured ? &stroke : &m_State.GetUncoloredPaint();
        shape = m_State.GetStrokeShape();
    }
    double dSmoothness = -1.0;
    // A smoothness of -1 tells the consumer that no shading is involved. The tolerance is passed
    // on, and recorded as used, only if a part that is really painted has a shading pattern.
    if ((bFill && IsShadingPattern(*pFill)) || (bStroke && IsShadingPattern(*pStroke))) {
        dSmoothness = m_State.m_dSmoothness;
        m_State.Use(0xF000000F);
    } else {
        m_State.Use(0xF0000007);
    }
    // This test follows the Use calls, so the state is marked as used even when nobody is
    // listening.
    if (!m_pOperators)
        return;
    CGraphicsState const state = (m_iOption & eFreshTextState)
                                     ? CGraphicsState(GetDocument())
                                     : CGraphicsState(m_State.GetCurrent());
    RUV::CTransformMatrix const& t = m_State.m_TextMatrix;
    PDF::CTransformMatrix const tm(t.a, t.b, t.c, t.d, t.e, t.f);
    m_pOperators->PaintText(m_Resources, state, pOperands, nOperands, tm, m_State.m_TextParams, *pFill, *pStroke,
                            shape, bClip, m_State.m_dFlatness, m_State.m_ColorParams, dSmoothness);
}

void CContentStreamParser::AdvanceText(PDF::CContentOperand const* pOperands, int nOperands)
{
    CTextParams const& tp = m_State.m_TextParams;
    PDF::CFont* const pFont = tp.m_pFont;
    PDF::CEncoding* const pEncoding = pFont->GetEncoding();
    bool const bVertical = pEncoding && pEncoding->IsVertical();
    bool const bComposite = pFont->IsCID();
    double const dSize = tp.m_dFontSize;
    double const dScaling = tp.m_dHorizontalScaling;
    RUV::CTransformMatrix& tm = m_State.m_TextMatrix;
    for (int i = 0; i < nOperands; ++i) {
        PDF::CContentOperand const& operand = pOperands[i];
        if (operand.m_iKind != PDF::CScanner::eTokenString) {
            // An adjustment is in thousandths of the font size and is subtracted: at size 10, -120
            // moves forward by 1.2 and 120 moves back by 1.2. Horizontal scaling applies to
            // horizontal writing alone.
            double const adj = NumberOf(operand) * -0.001 * dSize;
            if (bVertical)
                Translate(tm, 0, adj);
            else
                Translate(tm, adj * dScaling, 0);
            continue;
        }
        unsigned char const* const p = operand.m_String.GetData();
        size_t const n = p ? static_cast<size_t>(std::max(operand.m_String.GetLength(), 0)) : 0;
        double tx = 0, ty = 0;
        if (!bComposite) {
            double const* const pWidths = pFont->GetWidths();
            double const dScale = pFont->GetScale();
            for (size_t k = 0; k < n; ++k) {
                double const w = pWidths ? pWidths[p[k]] : 0.0;
                // Spacing is added before the horizontal scaling, so it is scaled too. With a
                // scale of 0.001, size 12, Tc 0.5 and Tw 2, a letter of width 500 advances 6.5 and
                // a space of width 250 advances 3 + 0.5 + 2 = 5.5.
                tx += (dScale * w * dSize + tp.m_dCharacterSpacing + (p[k] == 32 ? tp.m_dWordSpacing : 0.0)) *
                      dScaling;
            }
        } else if (pEncoding) {
            // Each code is tried as one byte first and as two bytes if that is not mapped. If 0x81
            // is not mapped alone, 0x81 0x40 is read as 0x8140. A lone last byte is completed with
            // a zero, and a code that still has no mapping is measured as CID 0.
            for (size_t k = 0; k < n; ++k) {
                unsigned char const c = p[k];
                int cid = pEncoding->GetCID1(c);
                bool bOneByte = true;
                // The encodings answer -1 for a code they do not map; 0xFFFF is taken alike.
                if (cid < 0 || cid == 0xFFFF) {
                    bOneByte = false;
                    unsigned short const code =
                        static_cast<unsigned short>((c << 8) | (k + 1 < n ? p[k + 1] : 0));
                    ++k;
                    cid = pEncoding->GetCID2(code);
                    if (cid < 0 || cid == 0xFFFF)
                        cid = 0;
                }
                // Word spacing belongs to the one-byte code 32; a two-byte code gets none, even if
                // one of its bytes is 32.
                double const dWord = bOneByte && c == 32 ? tp.m_dWordSpacing : 0.0;
                if (bVertical)
                    ty += pFont->GetW1(cid) * 0.001 * dSize + tp.m_dCharacterSpacing + dWord;
                else
                    tx += (pFont->GetW0(cid) * 0.001 * dSize + tp.m_dCharacterSpacing + dWord) * dScaling;
            }
        }
        if (bVertical)
            Translate(tm, 0, ty);
        else
            Translate(tm, tx, 0);
    }
}

} // namespace PDFDOC
