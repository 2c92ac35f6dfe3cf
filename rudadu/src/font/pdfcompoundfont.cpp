// The interface of compound fonts the content writers use: a font's compound font and
// the code page that shows a character.
#include <rudadu/font/pdfcompoundfont.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

CCompoundFont::~CCompoundFont() = default;

bool CCompoundFont::UnlockAndStore()
{
    RUV_LOG_AT(::RUV::Logging::trace, "compound font: no sub-fonts to finish");
    return true;
}

CCompoundFont* CFont::GetCompoundFont() const noexcept
{
    return RUV::ObjectCast<CCompoundFont*>(m_pCompoundFont.get());
}

void CFont::SetCompoundFont(CCompoundFont* pCompoundFont)
{
    m_pCompoundFont = static_cast<RUV::IObject*>(pCompoundFont);
}

int GetCodePageOfChar(unsigned short nChar, uint32_t nSupportedBits, bool bPDFA1) noexcept
{
    uint32_t const nBits = GetCodePageBits(nChar);
    // The single-byte code pages first, in the order of their bits.
    static constexpr struct {
        int nBit;
        int nCodePage;
    } kSingle[] = {{0, 1252}, {1, 1250}, {2, 1251}, {3, 1253}, {4, 1254}, {5, 1255},
                   {6, 1256}, {7, 1257}, {16, 874}, {24, -1}};
    for (auto const& e : kSingle)
        if (nBits & (1u << e.nBit))
            return e.nCodePage;
    // PDF/A-1 has no way to use the predefined Unicode CMaps: CJK goes to Identity-H.
    if (bPDFA1)
        return 0;
    uint32_t const nCJK = nBits & nSupportedBits;
    static constexpr struct {
        int nBit;
        int nCodePage;
    } kCJK[] = {{17, 932}, {18, 936}, {19, 949}, {20, 950}};
    for (auto const& e : kCJK)
        if (nCJK & (1u << e.nBit))
            return e.nCodePage;
    return 0;
}

} // namespace PDF
