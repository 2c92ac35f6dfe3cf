#include <rudadu/syntax/pdfcompliance.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstring.h>

#include <cstring>

namespace PDF {

namespace {

struct CComplianceName {
    char const* m_szShort;
    unsigned short const* m_wszShort;
    TPDFCompliance m_code;
    char const* m_szDisplay;
    unsigned short const* m_wszDisplay;
};

#define VRLX_U16(s) reinterpret_cast<unsigned short const*>(u##s)

CComplianceName const c_aNames[] = {
    {"pdf1.0", VRLX_U16("pdf1.0"), 0x1000, "PDF 1.0", VRLX_U16("PDF 1.0")},
    {"pdf1.1", VRLX_U16("pdf1.1"), 0x1100, "PDF 1.1", VRLX_U16("PDF 1.1")},
    {"pdf1.2", VRLX_U16("pdf1.2"), 0x1200, "PDF 1.2", VRLX_U16("PDF 1.2")},
    {"pdf1.3", VRLX_U16("pdf1.3"), 0x1300, "PDF 1.3", VRLX_U16("PDF 1.3")},
    {"pdf1.4", VRLX_U16("pdf1.4"), 0x1400, "PDF 1.4", VRLX_U16("PDF 1.4")},
    {"pdf1.5", VRLX_U16("pdf1.5"), 0x1500, "PDF 1.5", VRLX_U16("PDF 1.5")},
    {"pdf1.6", VRLX_U16("pdf1.6"), 0x1600, "PDF 1.6", VRLX_U16("PDF 1.6")},
    {"pdf1.7", VRLX_U16("pdf1.7"), 0x1700, "PDF 1.7", VRLX_U16("PDF 1.7")},
    {"pdf2.0", VRLX_U16("pdf2.0"), 0x2000, "PDF 2.0", VRLX_U16("PDF 2.0")},
    {"pdfa-1a", VRLX_U16("pdfa-1a"), 0x1402, "PDF/A-1a", VRLX_U16("PDF/A-1a")},
    {"pdfa-1b", VRLX_U16("pdfa-1b"), 0x1401, "PDF/A-1b", VRLX_U16("PDF/A-1b")},
    {"pdfa-2a", VRLX_U16("pdfa-2a"), 0x1703, "PDF/A-2a", VRLX_U16("PDF/A-2a")},
    {"pdfa-2b", VRLX_U16("pdfa-2b"), 0x1701, "PDF/A-2b", VRLX_U16("PDF/A-2b")},
    {"pdfa-2u", VRLX_U16("pdfa-2u"), 0x1702, "PDF/A-2u", VRLX_U16("PDF/A-2u")},
    {"pdfa-3a", VRLX_U16("pdfa-3a"), 0x1713, "PDF/A-3a", VRLX_U16("PDF/A-3a")},
    {"pdfa-3b", VRLX_U16("pdfa-3b"), 0x1711, "PDF/A-3b", VRLX_U16("PDF/A-3b")},
    {"pdfa-3u", VRLX_U16("pdfa-3u"), 0x1712, "PDF/A-3u", VRLX_U16("PDF/A-3u")},
};

#undef VRLX_U16

CComplianceName const* FindCode(TPDFCompliance code) noexcept
{
    for (auto const& name : c_aNames)
        if (name.m_code == code)
            return &name;
    return nullptr;
}

TPDFCompliance PlainCode(RUV::CMajorMinorVersion const& version) noexcept
{
    if (version.m_nMajor == 1 && version.m_nMinor <= 7)
        return static_cast<TPDFCompliance>(0x1000 | version.m_nMinor << 8);
    if (version.m_nMajor == 2 && version.m_nMinor == 0)
        return 0x2000;
    return 0;
}

// The text set to the name, or the name appended to it.
template <class C>
void PutName(RUV::CBasicString<C>& text, C const* szName, bool bAppend)
{
    if (bAppend)
        text += szName;
    else
        text = szName;
}

} // namespace

CCompliance& CCompliance::operator=(TPDFCompliance compliance) noexcept
{
    m_compliance = compliance;
    m_bPDFA = false;
    m_nPart = 0;
    m_level = eLevelNone;
    switch (compliance) {
    case 0x1401:
    case 0x1402:
        m_bPDFA = true;
        m_nPart = 1;
        m_level = compliance == 0x1401 ? eLevelB : eLevelA;
        break;
    case 0x1701:
    case 0x1702:
    case 0x1703:
    case 0x1711:
    case 0x1712:
    case 0x1713:
        m_bPDFA = true;
        m_nPart = (compliance & 0xF0) == 0x10 ? 3 : 2;
        m_level = static_cast<TPDFAConfLevel>(compliance & 0x0F);
        break;
    default:
        break;
    }
    return *this;
}

CCompliance& CCompliance::operator=(RUV::CMajorMinorVersion const& version) noexcept
{
    return *this = PlainCode(version);
}

void CCompliance::SetCompliance(int nPart, TPDFAConfLevel level) noexcept
{
    TPDFCompliance code = 0;
    switch (nPart) {
    case 1:
        code = level == eLevelB ? 0x1401 : (level == eLevelA ? 0x1402 : 0);
        break;
    case 2:
        if (level >= eLevelB && level <= eLevelA)
            code = 0x1700 | static_cast<TPDFCompliance>(level);
        break;
    case 3:
        if (level >= eLevelB && level <= eLevelA)
            code = 0x1710 | static_cast<TPDFCompliance>(level);
        break;
    default:
        break;
    }
    *this = code;
}

RUV::CMajorMinorVersion CCompliance::GetVersion() const noexcept
{
    switch (m_compliance) {
    case 0x1000:
    case 0x1100:
    case 0x1200:
    case 0x1300:
    case 0x1400:
    case 0x1500:
    case 0x1600:
    case 0x1700:
        return RUV::CMajorMinorVersion(1, (m_compliance >> 8) & 0x0F);
    case 0x1401:
    case 0x1402:
        return RUV::CMajorMinorVersion(1, 4);
    case 0x1701:
    case 0x1702:
    case 0x1703:
    case 0x1711:
    case 0x1712:
    case 0x1713:
        return RUV::CMajorMinorVersion(1, 7);
    case 0x2000:
        return RUV::CMajorMinorVersion(2, 0);
    default:
        return RUV::CMajorMinorVersion();
    }
}

void CCompliance::SetMinimalVersion(RUV::CMajorMinorVersion const& version) noexcept
{
    if (GetVersion() >= version)
        return;
    *this = PlainCode(version);
}

bool CCompliance::CanMergeWith(CCompliance const& other) const noexcept
{
    if (IsEmpty())
        return true;
    if (other.IsEmpty())
        return false;
    if (!m_bPDFA) {
        RUV::CMajorMinorVersion const mine = GetVersion();
        RUV::CMajorMinorVersion const theirs = other.GetVersion();
        return mine.m_nMajor == theirs.m_nMajor && mine.m_nMinor >= theirs.m_nMinor;
    }
    if (!other.m_bPDFA || other.m_level < m_level)
        return false;
    switch (m_nPart) {
    case 1:
        return other.m_nPart == 1;
    case 2:
        return other.m_nPart == 2;
    case 3:
        return other.m_nPart == 2 || other.m_nPart == 3;
    default:
        return false;
    }
}

bool CCompliance::IsCompatibleWith(CCompliance const& other) const noexcept
{
    if (IsEmpty() || other.IsEmpty())
        return true;
    return GetVersion().m_nMajor == other.GetVersion().m_nMajor;
}

void CCompliance::MergeCompliance(CCompliance const& other) noexcept
{
    if (IsEmpty()) {
        *this = other;
        return;
    }
    if (other.IsEmpty())
        return;
    RUV::CMajorMinorVersion const mine = GetVersion();
    RUV::CMajorMinorVersion const theirs = other.GetVersion();
    if (mine != theirs) {
        *this = PlainCode(mine > theirs ? mine : theirs);
        return;
    }
    if (m_bPDFA && other.m_bPDFA) {
        int const nPart = m_nPart > other.m_nPart ? m_nPart : other.m_nPart;
        TPDFAConfLevel const level = m_level < other.m_level ? m_level : other.m_level;
        SetCompliance(nPart, level);
        return;
    }
    *this = PlainCode(mine);
}

void CCompliance::GetDisplayName(RUV::CBasicString<char>& text, bool bAppend) const
{
    if (CComplianceName const* pName = FindCode(m_compliance))
        PutName(text, pName->m_szDisplay, bAppend);
}

void CCompliance::GetDisplayName(RUV::CBasicString<unsigned short>& text, bool bAppend) const
{
    if (CComplianceName const* pName = FindCode(m_compliance))
        PutName(text, pName->m_wszDisplay, bAppend);
}

TPDFCompliance CCompliance::ConvertCompliance(char const* szName) noexcept
{
    if (!szName)
        return 0;
    for (auto const& name : c_aNames)
        if (std::strcmp(name.m_szShort, szName) == 0)
            return name.m_code;
    return 0;
}

TPDFCompliance CCompliance::ConvertCompliance(unsigned short const* szName) noexcept
{
    if (!szName)
        return 0;
    for (auto const& name : c_aNames)
        if (ruv_wcscmp(name.m_wszShort, szName) == 0)
            return name.m_code;
    return 0;
}

char const* CCompliance::ConvertCompliance(TPDFCompliance compliance) noexcept
{
    CComplianceName const* pName = FindCode(compliance);
    return pName ? pName->m_szShort : "unk";
}

unsigned short const* CCompliance::ConvertComplianceW(TPDFCompliance compliance) noexcept
{
    static unsigned short const c_unk[] = {'u', 'n', 'k', 0};
    CComplianceName const* pName = FindCode(compliance);
    return pName ? pName->m_wszShort : c_unk;
}

} // namespace PDF
