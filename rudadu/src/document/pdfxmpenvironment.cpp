/*
 * Provides what reading and making XMP packets needs: a shared URI pool, an error context and the
 * schema descriptions. Schema pools are built on first request and kept until the environment
 * goes; some lie over another pool, which is then built first. Reports pass through the context,
 * which can raise one of them in strict mode and notes whether anything serious was seen before
 * handing them on.
 */
#include <rudadu/document/pdfxmpenvironment.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmpschema.h>
#include <libxmp/xmpschemasets.h>

#include <libxml/xmluri.h>

#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_infoDeprecatedAttribute = 0x0A094009u;
constexpr TPDFErrorCode c_warnForbiddenAttribute = 0x0A09C009u;

using TFactory = XMP::CSchemaDescriptionPool* (*)(XML::CUriPool*, XMP::CSchemaDescriptionPool*, bool);

struct SSchemaSet {
    TFactory pfnCreate;
    // The set the pool lies over, or -1.
    int nParent;
    bool bOverrideParent;
};

// GetXMPSchemas uses the enumerator as the index, so the rows must stay in the order of TSchemas.
// The PDF/A sets lie over one of the two XMP sets; the others stand alone.
SSchemaSet const c_aSchemaSets[CXMPEnvironment::c_nSchemaSets] = {
    {XMP::CreateSchemas_XMP_2004_01, -1, false},
    {XMP::CreateSchemas_XMP_2005_06, -1, false},
    {XMP::CreateSchemas_PDFA_1, CXMPEnvironment::eXMP_2004_01, true},
    {XMP::CreateSchemas_PDFA_2, CXMPEnvironment::eXMP_2005_06, true},
    {XMP::CreateSchemas_PDFA_3, CXMPEnvironment::eXMP_2005_06, true},
    {XMP::CreateSchemas_ZUGFeRD_RC, -1, false},
    {XMP::CreateSchemas_ZUGFeRD_1p0, -1, false},
    {XMP::CreateSchemas_ZUGFeRD_2p0, -1, false},
    {XMP::CreateSchemas_FacturX_1p0, -1, false},
    {XMP::CreateSchemas_OCR_1, -1, false},
    {XMP::CreateSchemas_PDFUA_1, -1, false},
    {XMP::CreateSchemas_PRN_1, -1, false},
};

template <class T>
void ReleaseOf(T*& p) noexcept
{
    if (RUV::IsObjectAddress(p))
        p->Release();
    p = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The context

void CXMPErrorContext::OnReportError(RUV::CContextError* pError)
{
    if (!RUV::IsObjectAddress(pError))
        return;
    // Only this one code is exchanged, and only in strict mode; other reports go on unchanged.
    if (m_bStrict && pError->GetCode() == c_infoDeprecatedAttribute) {
        // The same report as a warning: every property moves over, in its order.
        auto* pUpgraded = new RUV::CError(c_warnForbiddenAttribute);
        RUV::CErrorProperties& from = pError->GetProperties();
        RUV::CBasicMap& map = from.GetMap();
        while (map.GetCount() > 0) {
            int const i = map.GetBegin();
            // The name is copied because it is still needed after Delete has taken the entry out
            // of the map.
            std::string const name(static_cast<char const*>(map.GetKey(i)));
            auto* pProperty = static_cast<RUV::CErrorProperty*>(map.Delete(map.GetKey(i), map.GetKeyLength(i)));
            pUpgraded->GetProperties().AddProperty(name.c_str(), pProperty);
        }
        // The map is empty by now, so the old report goes while its properties live on in the new
        // one.
        delete pError;
        pError = pUpgraded;
    }
    // Tested after the exchange, so the level of the replacement counts. This method only ever
    // clears the flag.
    if (pError->GetLevel() > 0)
        m_bClean = false;
    RUV::CBasicErrorContext::OnReportError(pError);
}

void CXMPErrorContext::OnAddContextInfo(RUV::CContextError*) {}

// ---------------------------------------------------------------------------------------
// The environment

CXMPEnvironment::CXMPEnvironment(XML::CUriPool* pUriPool, RUV::IErrorContext* pParent)
    : m_context(RUV::IsObjectAddress(pParent) ? pParent : nullptr, false)
{
    m_pUriPool = RUV::IsObjectAddress(pUriPool) ? pUriPool : new XML::CUriPool();
    // The reference is taken for a given pool and a new one alike, so the single release in the
    // destructor fits both cases.
    m_pUriPool->AddRef();
}

CXMPEnvironment::~CXMPEnvironment()
{
    ReleaseOf(m_pDocumentSchemas);
    ReleaseOf(m_pUriPool);
    // Runs backwards so that a pool lying over another is released before the pool beneath it.
    for (int i = c_nSchemaSets - 1; i >= 0; --i)
        ReleaseOf(m_apSchemas[i]);
}

RUV::CObjectPtr<XMP::CPacket> CXMPEnvironment::ParsePacket(RUV::IBasicStream<unsigned char>* pStream,
                                                          RUV::CByteEncoding encoding,
                                                          XMP::TConformance eConformance, bool bStrict,
                                                          XML::CUri* pBaseUri)
{
    XMP::CXmlParser parser;
    return parser.ParseXml(pStream, encoding, eConformance, bStrict, pBaseUri, m_pUriPool, &m_context);
}

XMP::CPacket* CXMPEnvironment::CreatePacket()
{
    return new XMP::CPacket(m_pUriPool, &m_context);
}

// The pool returned is borrowed: the environment holds the reference, and a caller that outlives
// it needs its own. An index outside the table gives null.
XMP::CSchemaDescriptionPool* CXMPEnvironment::GetXMPSchemas(TSchemas eSchemas)
{
    int const n = static_cast<int>(eSchemas);
    if (n < 0 || n >= c_nSchemaSets)
        return nullptr;
    if (m_apSchemas[n])
        return m_apSchemas[n];
    SSchemaSet const& set = c_aSchemaSets[n];
    // For eXMP-based sets this call builds or finds the base pool. The recursion ends there, since
    // the base sets have -1 as parent.
    XMP::CSchemaDescriptionPool* pParent = set.nParent >= 0 ? GetXMPSchemas(static_cast<TSchemas>(set.nParent)) : nullptr;
    XMP::CSchemaDescriptionPool* pPool = set.pfnCreate(m_pUriPool, pParent, set.bOverrideParent);
    // A failed creation is not remembered, so null is returned and the next request tries again.
    if (RUV::IsObjectAddress(pPool)) {
        pPool->AddRef();
        m_apSchemas[n] = pPool;
    }
    return m_apSchemas[n];
}

// The new pool is referenced before the old one is released, so setting the same pool again keeps
// it alive. Null removes the current pool.
void CXMPEnvironment::SetDocumentSchemas(XMP::CSchemaDescriptionPool* pPool)
{
    if (RUV::IsObjectAddress(pPool))
        pPool->AddRef();
    XMP::CSchemaDescriptionPool* pOld = m_pDocumentSchemas;
    m_pDocumentSchemas = RUV::IsObjectAddress(pPool) ? pPool : nullptr;
    ReleaseOf(pOld);
}

} // namespace PDF
