// Toolbox text: fragments with their text states, the text that holds them, and the
// generator that lays text out in fragments and measures it.
#include <rudadu/toolbox/pdftoolbox_text.h>

#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>

namespace PDF {
namespace TBX {

// --- Fragments ---------------------------------------------------------------------------

CTextFragment::CTextState& CTextFragment::CTextState::operator=(CTextState const& other)
{
    // Assigning a state to itself still clears the flag, so after any assignment the target counts
    // as not positioned.
    if (this == &other) {
        m_bPositioned = false;
        return *this;
    }
    m_fill = other.m_fill;
    m_stroke = other.m_stroke;
    m_pFont = other.m_pFont;
    m_dCharSpacing = other.m_dCharSpacing;
    m_dWordSpacing = other.m_dWordSpacing;
    m_dHorizontalScaling = other.m_dHorizontalScaling;
    m_dLeading = other.m_dLeading;
    m_dFontSize = other.m_dFontSize;
    m_dRise = other.m_dRise;
    m_position = other.m_position;
    // The coordinates are copied but not marked as set: a later NewLine can still count down from
    // them, while only MoveTo and NewLine raise the flag.
    m_bPositioned = false;
    return *this;
}

CTextFragment::~CTextFragment() = default;

// --- Texts -------------------------------------------------------------------------------

CText::~CText() = default;

// An empty text gets its first fragment here, so merely asking can change the text.
CTextFragment* CText::GetLast()
{
    int const n = m_fragments.size();
    if (n == 0)
        return Add();
    return m_fragments.GetAt(n - 1);
}

// The new fragment inherits the previous one's state through the assignment above, so it starts
// out unpositioned. The raw pointer returned relies on m_fragments holding the fragment once the
// local reference is gone.
CTextFragment* CText::Add()
{
    RUV::CObjectPtr<CTextFragment> const pFragment(new CTextFragment());
    int const n = m_fragments.size();
    if (n > 0)
        if (CTextFragment* const pPrevious = m_fragments.GetAt(n - 1))
            pFragment->m_state = pPrevious->m_state;
    m_fragments.Add(pFragment.get());
    return pFragment.get();
}

// State may only be changed on a fragment without text, as otherwise characters already shown
// would change with it. Several setters in a row therefore share one empty fragment.
CTextFragment* CText::UpdateTS()
{
    CTextFragment* const pLast = GetLast();
    return pLast->m_text.empty() ? pLast : Add();
}

// --- The generator -----------------------------------------------------------------------

CTextGenerator::CTextGenerator(RUV::CObjectPtr<CText> const& pText, PDF::CFont* pFont, double dFontSize,
                               RUV::CPoint const* pPosition)
    : m_pText(pText)
{
    SetFont(pFont);
    SetFontSize(dFontSize);
    // Leading is derived from the size only here: size 10 gives 12, and a later SetFontSize leaves
    // it at 12.
    SetLeading(1.2 * dFontSize);
    if (pPosition)
        MoveTo(*pPosition);
}

CTextGenerator::~CTextGenerator() = default;

CTextFragment* CTextGenerator::Update()
{
    // A generator over no text has nowhere to put anything: it gets a text of its own.
    if (!m_pText)
        m_pText = new CText();
    return m_pText->UpdateTS();
}

void CTextGenerator::SetFont(PDF::CFont* pFont)
{
    Update()->m_state.m_pFont = pFont;
}

void CTextGenerator::SetFontSize(double dFontSize)
{
    Update()->m_state.m_dFontSize = dFontSize;
}

void CTextGenerator::SetCharSpacing(double dCharSpacing)
{
    Update()->m_state.m_dCharSpacing = dCharSpacing;
}

void CTextGenerator::SetWordSpacing(double dWordSpacing)
{
    Update()->m_state.m_dWordSpacing = dWordSpacing;
}

// A plain factor, not a percentage: GetWidth multiplies by it directly, so 1 leaves widths
// unchanged.
void CTextGenerator::SetHorizontalScaling(double dScaling)
{
    Update()->m_state.m_dHorizontalScaling = dScaling;
}

void CTextGenerator::SetLeading(double dLeading)
{
    Update()->m_state.m_dLeading = dLeading;
}

void CTextGenerator::SetRise(double dRise)
{
    Update()->m_state.m_dRise = dRise;
}

void CTextGenerator::SetFill(PDF::TBX::CPaint* pPaint)
{
    CTextFragment::CTextState& state = Update()->m_state;
    state.m_bDefaultFill = false;
    // A null paint stores a default-constructed one.
    state.m_fill = pPaint ? static_cast<DOC::CPaint const&>(*pPaint) : DOC::CPaint();
}

void CTextGenerator::SetStroke(PDF::TBX::CStrokeParams* pStroke)
{
    Update()->m_state.m_stroke = pStroke ? static_cast<DOC::CStrokeParams const&>(*pStroke) : DOC::CStrokeParams();
}

void CTextGenerator::MoveTo(RUV::CPoint const& point)
{
    CTextFragment::CTextState& state = Update()->m_state;
    state.m_position = point;
    state.m_bPositioned = true;
}

// Show never advances m_position, so x is still the start of the current line and only y moves.
// With leading 12, a line at y 700 is followed by one at 688. Add is called even when the last
// fragment is empty, so each blank line leaves a fragment of its own.
void CTextGenerator::NewLine()
{
    if (!m_pText)
        m_pText = new CText();
    CTextFragment::CTextState& state = m_pText->Add()->m_state;
    state.m_position.y -= state.m_dLeading;
    state.m_bPositioned = true;
}

// Splits a zero-terminated string at its line breaks: "A", CR LF, LF, "B" appends A, starts two
// lines and appends B. A break at the very end still starts a new line.
void CTextGenerator::Show(unsigned short const* szText)
{
    if (!szText)
        return;
    unsigned short const* p = szText;
    for (;;) {
        unsigned short const* pEnd = p;
        while (*pEnd && *pEnd != 0x0D && *pEnd != 0x0A)
            ++pEnd;
        if (pEnd != p) {
            if (!m_pText)
                m_pText = new CText();
            m_pText->GetLast()->m_text.Append(p, static_cast<uint64_t>(pEnd - p));
        }
        // Checked before NewLine, so the terminator itself adds no line.
        if (!*pEnd)
            return;
        NewLine();
        // CR LF is one break.
        p = pEnd[0] == 0x0D && pEnd[1] == 0x0A ? pEnd + 2 : pEnd + 1;
    }
}

// Takes the units as they come: unlike the zero-terminated form, CR, LF and zero are appended and
// start no line.
void CTextGenerator::Show(unsigned short const* pText, unsigned long nCount)
{
    if (!pText || nCount == 0)
        return;
    if (!m_pText)
        m_pText = new CText();
    m_pText->GetLast()->m_text.Append(pText, nCount);
}

void CTextGenerator::ShowLine(unsigned short const* szText)
{
    Show(szText);
    EndLine();
}

void CTextGenerator::EndLine()
{
    NewLine();
}

// Only the state of pFragment is used, not its text. Characters are turned into codes through the
// font's ToUnicode map, or through its encoding when there is none.
double CTextGenerator::GetWidth(unsigned short const* pText, unsigned long nCount, CTextFragment* pFragment)
{
    if (!pText || nCount == 0 || !pFragment)
        return 0.0;
    CTextFragment::CTextState const& state = pFragment->m_state;
    PDF::CFont* const pFont = state.m_pFont;
    if (!pFont)
        return 0.0;
    CEncoding* const pEncoding = pFont->GetEncoding();
    IToUnicode* pMap = pFont->GetToUnicode();
    if (!pMap)
        pMap = pEncoding;
    if (!pMap)
        return 0.0;
    bool const bVertical = pEncoding && pEncoding->IsVertical();
    double const s = state.m_dFontSize;
    double const dTc = state.m_dCharSpacing;
    double const dTw = state.m_dWordSpacing;
    double const dTh = state.m_dHorizontalScaling;
    double dWidth = 0.0;
    if (!pFont->IsCID()) {
        double const dScale = pFont->GetScale();
        for (unsigned long i = 0; i < nCount; ++i) {
            unsigned short const u = pText[i];
            int nCode = pMap->Encode(u);
            // A character without a one-byte code is measured as code 0 rather than skipped.
            if (nCode < 0 || nCode >= 256)
                nCode = 0;
            // Word spacing depends on the character being a space, not on the code it maps to.
            double const w = pFont->GetW0(nCode) * dScale * s + dTc + (u == 0x20 ? dTw : 0.0);
            dWidth += w * dTh;
        }
        return dWidth;
    }
    bool const bSymbolic = pFont->IsSymbolic();
    int const nCIDs = pFont->GetCIDCount();
    for (unsigned long i = 0; i < nCount; ++i) {
        unsigned short const u = pText[i];
        int nCode = pMap->Encode(u);
        // Symbolic fonts get a second try at 0xF000 higher, so 0x41 is looked up again as 0xF041.
        if ((nCode < 0 || nCode == 0xFFFF) && bSymbolic)
            nCode = pMap->Encode(static_cast<unsigned short>(u + 0xF000));
        if (nCode < 0 || nCode >= nCIDs)
            nCode = 0;
        double const dExtra = dTc + (u == 0x20 ? dTw : 0.0);
        // Horizontal scaling applies to horizontal writing only. There, a W0 of 500 at size 12
        // with character spacing 0.5 and scaling 0.5 gives (6 + 0.5) * 0.5 = 3.25.
        if (bVertical)
            dWidth += pFont->GetW1(nCode) * 0.001 * s + dExtra;
        else
            dWidth += (pFont->GetW0(nCode) * 0.001 * s + dExtra) * dTh;
    }
    return dWidth;
}

// Measures a string in the state of the last fragment. With a compound font the string is cut into
// runs of one code page, and each run is measured with the sub-font for its page.
double CTextGenerator::GetWidthEx(unsigned short const* szText)
{
    // The count is tested before GetLast, which would otherwise add a fragment to an empty text.
    if (!szText || !*szText || !m_pText || m_pText->GetCount() == 0)
        return 0.0;
    CTextFragment* const pLast = m_pText->GetLast();
    PDF::CFont* const pFont = pLast->m_state.m_pFont;
    if (!pFont)
        return 0.0;
    unsigned long n = 0;
    while (szText[n])
        ++n;
    CCompoundFont* const pCompound = pFont->GetCompoundFont();
    if (!pCompound)
        return GetWidth(szText, n, pLast);

    // Held while measuring: the sub-fonts keep it alive, and the font changes on the way.
    RUV::CObjectPtr<CCompoundFont> const pHold(pCompound);
    bool const bPDFA1 = pCompound->m_compliance.IsPDFA() && pCompound->m_compliance.GetPDFAPart() == 1;
    // The first run begins on the page of the current font, so text of that page needs no switch.
    int nRunPage = pFont->GetCompoundKey();
    unsigned long nRunStart = 0;
    double dWidth = 0.0;
    for (unsigned long i = 0; i < n; ++i) {
        unsigned short const c = szText[i];
        // Spaces and ASCII stay with the text around them.
        if ((nRunPage != 0 && c == 0x20) || (nRunPage > 0 && c < 0x80))
            continue;
        int const nPage = GetCodePageOfChar(c, pCompound->m_nCodePageBits, bPDFA1);
        if (nPage == nRunPage)
            continue;
        // The finished run must be measured before the font is switched, because GetWidth reads
        // the font from pLast. Nothing is pending when the very first character already changes
        // the page.
        if (i > nRunStart)
            dWidth += GetWidth(szText + nRunStart, i - nRunStart, pLast);
        // A code page whose sub-font cannot be made is measured with the font at hand.
        if (PDF::CFont* const pSub = pCompound->GetFont(nPage))
            pLast->m_state.m_pFont = pSub;
        // Recorded even when no sub-font was made, so following characters of the same page
        // continue this run instead of asking again.
        nRunPage = nPage;
        nRunStart = i;
    }
    // The last run has no page change after it to trigger its measuring. It holds at least one
    // character, since n is not zero and a run starts at an existing index.
    return dWidth + GetWidth(szText + nRunStart, n - nRunStart, pLast);
}

} // namespace TBX
} // namespace PDF
