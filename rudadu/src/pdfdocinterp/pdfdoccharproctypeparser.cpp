// The Type 3 glyph-procedure type parser: d0 and d1 with the colour operators around them.
#include <rudadu/pdfdocinterp/pdfdoccharproctypeparser.h>

#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include "pdfdocinterp/pdfdocoperands.h"

namespace PDFDOC {

namespace {

// Reads a Type 3 glyph procedure without painting it, to learn whether the glyph is coloured, how
// wide it is and what box it has. ParseContent clears the members, then pulls operators until the
// end of the stream, while OnOperator notes in those members what d0, d1 and the colour operators
// say. The caller's arguments are written only after a whole pass that met a category 9 operator,
// so a failed parse leaves them as they were.
constexpr TPDFErrorCode c_errOperandCount = 0x80410503;
constexpr int c_iTokend0 = 73;
constexpr int c_iTokend1 = 74;

} // namespace

CCharProcTypeParser::CCharProcTypeParser(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pGlyphProcedure)
    : PDF::CContentParserBase(pDocument, pGlyphProcedure)
{
    PDF::CContentParserBase::Reset();
}

CCharProcTypeParser::~CCharProcTypeParser() = default;

bool CCharProcTypeParser::ParseContent(bool& bColoured, double& dWidth, RUV::CRect& box, uint32_t option)
{
    m_Box = box;
    m_dWidth = 0;
    m_bGlyphOperator = false;
    m_bColoured = false;
    m_bColourUsed = false;
    PDF::CContentParserBase::Reset();
    for (;;) {
        int const token = GetNextOperator();
        if (token == PDF::CScanner::eTokenEOF)
            break;
        if (token == PDF::CScanner::eTokenInvalid)
            return false;
    }
    if (!m_bGlyphOperator)
        return false;
    bColoured = m_bColoured;
    dWidth = m_dWidth;
    // With this option a d0 glyph that used no operator of category 10, 11 or 13 counts as
    // uncoloured. m_bColoured itself stays true, so the box is still left alone.
    if (m_bColoured && (option & CContentStreamParser::eGlyphProcedure) && !m_bColourUsed)
        bColoured = false;
    // The box of a d1 glyph; a d0 glyph keeps the one given, even after an earlier d1.
    if (!m_bColoured)
        box = m_Box;
    return true;
}

int CCharProcTypeParser::OnOperator(PDF::CScanner::TToken token)
{
    int const k = static_cast<int>(token) - PDF::CScanner::eTokenFirstOperator;
    int const nCategory = k >= 0 && k < PDF::CScanner::kOperatorCount ? m_iCategory[k] : -1;
    if (nCategory == 9)
        m_bGlyphOperator = true;
    else if (nCategory == 10 || nCategory == 11 || nCategory == 13)
        m_bColourUsed = true;
    if (token == c_iTokend0 || token == c_iTokend1) {
        int const nNeeded = token == c_iTokend0 ? 2 : 6;
        if (m_nOperands < nNeeded) {
            ReportCode(c_errOperandCount);
            return -1;
        }
        // The operands are counted back from the last one: with 7 present, d1 starts at index 1.
        // The second number, p[1], is not read.
        PDF::CContentOperand const* p = m_aOperands + m_nOperands - nNeeded;
        m_dWidth = NumberOf(p[0]);
        m_bColoured = token == c_iTokend0;
        if (token == c_iTokend1) {
            m_Box = RUV::CRect(NumberOf(p[2]), NumberOf(p[3]), NumberOf(p[4]), NumberOf(p[5]));
            m_Box.Normalize();
        }
        return nNeeded;
    }
    return CountOperandGroups(m_aOperands, m_nOperands);
}

} // namespace PDFDOC
