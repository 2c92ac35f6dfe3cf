// The document's compliance: determined once from the PDF/A identification of its XMP
// metadata, else from the file's PDF version; set and merged by writers.
#include <rudadu/document/pdfdoc.h>

#include <rudadu/document/pdfxmpenvironment.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmptree.h>

namespace PDF {

namespace {

struct SPDFAIdentification {
    char16_t const* szPart;
    char16_t const* szConformance;
    TPDFCompliance compliance;
};

// Compared exactly, case included.
SPDFAIdentification const c_aIdentifications[] = {
    {u"1", u"A", ePDFA1a}, {u"1", u"B", ePDFA1b}, {u"2", u"A", ePDFA2a}, {u"2", u"U", ePDFA2u},
    {u"2", u"B", ePDFA2b}, {u"3", u"A", ePDFA3a}, {u"3", u"U", ePDFA3u}, {u"3", u"B", ePDFA3b},
};

bool Equals(unsigned short const* szText, char16_t const* szLiteral)
{
    if (!szText)
        return false;
    for (; *szText && *szLiteral; ++szText, ++szLiteral)
        if (*szText != static_cast<unsigned short>(*szLiteral))
            return false;
    return *szText == 0 && *szLiteral == 0;
}

unsigned short const* TextOf(XMP::CMeta* pMeta, XML::CUri* pNamespace, char16_t const* szName)
{
    XMP::CNode const* pNode = pMeta->_GetProperty(pNamespace, reinterpret_cast<unsigned short const*>(szName));
    return RUV::IsObjectAddress(pNode) ? pNode->_GetTextContent() : nullptr;
}

} // namespace

void CDocument::DetermineCompliance()
{
    m_compliance = ePDFUnk;
    m_bComplianceDetermined = false;
    CObjectPtr const pMetadata = m_catalog->GetEntry("Metadata");
    if (RUV::IsObjectAddress(pMetadata.get())) {
        CByteStreamPtr const pStream = pMetadata->GetDecodedStream();
        if (RUV::IsValidObject(pStream.get())) {
            pStream->Reset();
            RUV::CObjectPtr<XMP::CPacket> const pPacket = GetXMPEnvironment()->ParsePacket(
                pStream.get(), RUV::CByteEncoding(), static_cast<XMP::TConformance>(0), true, nullptr);
            XMP::CMeta* pMeta = pPacket.IsValid() ? pPacket->GetMetadata() : nullptr;
            if (RUV::IsObjectAddress(pMeta)) {
                XML::CUri* pNamespace = pMeta->GetPredefinedSchema(XMP::eSchemaPDFAid);
                unsigned short const* szPart = TextOf(pMeta, pNamespace, u"part");
                unsigned short const* szConformance = TextOf(pMeta, pNamespace, u"conformance");
                for (SPDFAIdentification const& id : c_aIdentifications) {
                    if (Equals(szPart, id.szPart) && Equals(szConformance, id.szConformance)) {
                        m_compliance = id.compliance;
                        break;
                    }
                }
                m_bComplianceDetermined = !m_compliance.IsEmpty();
            }
        }
    }
    if (!m_bComplianceDetermined)
        m_compliance = m_pFile ? CCompliance(m_pFile->GetVersion()) : CCompliance();
    m_bComplianceDetermined = true;
}

CCompliance const& CDocument::GetCompliance()
{
    if (!m_bComplianceDetermined)
        DetermineCompliance();
    return m_compliance;
}

TPDFCompliance CDocument::GetClaimedCompliance()
{
    return GetCompliance().GetCompliance();
}

void CDocument::ApplyComplianceVersion()
{
    if (m_pFile && !m_compliance.IsEmpty())
        m_pFile->SetVersion(m_compliance.GetVersion());
}

void CDocument::SetCompliance(TPDFCompliance compliance)
{
    m_bComplianceDetermined = true;
    m_compliance = compliance;
    ApplyComplianceVersion();
}

void CDocument::SetCompliance(CCompliance const& compliance)
{
    m_bComplianceDetermined = true;
    m_compliance = compliance;
    ApplyComplianceVersion();
}

// Merging and raising start from the document's own compliance: taken from the
// undetermined value, a PDF/A claim not yet read would be lost.
void CDocument::MergeCompliance(TPDFCompliance compliance)
{
    if (!m_bComplianceDetermined)
        DetermineCompliance();
    m_compliance.MergeCompliance(CCompliance(compliance));
    ApplyComplianceVersion();
}

void CDocument::SetMinimalVersion(int nMajor, int nMinor)
{
    if (!m_bComplianceDetermined)
        DetermineCompliance();
    m_compliance.SetMinimalVersion(RUV::CMajorMinorVersion(static_cast<uint32_t>(nMajor), static_cast<uint32_t>(nMinor)));
    ApplyComplianceVersion();
}

} // namespace PDF
