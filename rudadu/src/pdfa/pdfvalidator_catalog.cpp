// The document-level hooks: the catalog with the dispatch of its entries, the document
// information, the encryption entry, the XMP metadata of the document and of single
// objects, and the viewports and number formats of pages.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfoptionalcontent.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/document/pdfxmpenvironment.h>
#include <rudadu/document/pdfxmphelper.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemavalidator.h>
#include <libxmp/xmptree.h>

#include <duzuru/filters/ruvcharset.h>

#include <cstring>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errKeyForbidden = 0x00418608;
constexpr TPDFErrorCode c_errKeyMissing = 0x00418604;
constexpr TPDFErrorCode c_errKeyValue = 0x00418607;
constexpr TPDFErrorCode c_errKeyRecommended = 0x0041060B;
constexpr TPDFErrorCode c_errEncrypt = 0x00418110;
constexpr TPDFErrorCode c_errProfileEncryption = 0x83510004;
constexpr TPDFErrorCode c_errProfileCreator = 0x83510100;
constexpr TPDFErrorCode c_errProfileProducer = 0x83510101;
constexpr TPDFErrorCode c_errXmpEncoding = 0x0341852F;

// The packet's encoding is judged from its first bytes.
constexpr unsigned long long c_nEncodingBytes = 1024;

// The text of a string entry; empty when missing or of another kind.
CTextString TextOf(CObjectPtr const& pDict, char const* szKey)
{
    CObjectPtr const p = pDict->GetEntry(szKey);
    if (!p->IsString())
        return CTextString();
    return CTextString(p->GetStringValue());
}

// The text content of a property of the metadata root; null when missing.
unsigned short const* PropertyText(XMP::CMeta* pMeta, XMP::TPredefinedSchema eSchema, char16_t const* szName)
{
    if (!pMeta)
        return nullptr;
    XMP::CNode const* pNode =
        pMeta->_GetProperty(pMeta->GetPredefinedSchema(eSchema), reinterpret_cast<unsigned short const*>(szName));
    return pNode ? pNode->_GetTextContent() : nullptr;
}

unsigned short const* W(char16_t const* sz) noexcept
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// The allowed "conformance" texts by level (1 a, 2 u, 3 b... as CCompliance numbers them).
unsigned short const* const aszAllowedConformanceA[] = {W(u"A"), nullptr};
unsigned short const* const aszAllowedConformanceU[] = {W(u"A"), W(u"U"), nullptr};
unsigned short const* const aszAllowedConformance2B[] = {W(u"A"), W(u"U"), W(u"B"), nullptr};
unsigned short const* const aszAllowedConformance1B[] = {W(u"A"), W(u"B"), nullptr};
unsigned short const* const aszAllowedConformanceNone[] = {nullptr};

// The Info entries compared with their XMP counterparts, in order.
struct SInfoPair {
    char const* szKey;
    XMP::TPredefinedSchema eSchema;
    char16_t const* szProperty;
    CXMPHelper::TType eType;
};
SInfoPair const c_infoPairs[] = {
    {"Title", XMP::eSchemaDublinCore, u"title", CXMPHelper::eTypeLangAlt},
    {"Author", XMP::eSchemaDublinCore, u"creator", CXMPHelper::eTypeSeq},
    {"Subject", XMP::eSchemaDublinCore, u"description", CXMPHelper::eTypeLangAlt},
    {"Creator", XMP::eSchemaXMPBasic, u"CreatorTool", CXMPHelper::eTypeText},
    {"CreationDate", XMP::eSchemaXMPBasic, u"CreateDate", CXMPHelper::eTypeDate},
    {"ModDate", XMP::eSchemaXMPBasic, u"ModifyDate", CXMPHelper::eTypeDate},
    {"Keywords", XMP::eSchemaPDF, u"Keywords", CXMPHelper::eTypeText},
    {"Producer", XMP::eSchemaPDF, u"Producer", CXMPHelper::eTypeText},
};

// The XMP packet of the document, when it has one that parsed.
XMP::CMeta* DocumentXmp(CDocument* pDocument)
{
    CMetadata* const pMetadata = pDocument ? pDocument->GetMetadata() : nullptr;
    if (!RUV::IsObjectAddress(pMetadata))
        return nullptr;
    XMP::CPacket* const pPacket = pMetadata->GetXmp(false);
    return RUV::IsObjectAddress(pPacket) ? pPacket->GetMetadata() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Catalog

bool CValidator::OnCatalog(CObjectPtr const& pCatalog)
{
    CObjectNumberGuard const number(this, pCatalog);
    CStaticContextDescription const desc(m_pChainTop, "catalog");
    ValidateDictionary(&g_catalog, pCatalog, eIssuePdf);
    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;
    auto forbidden = [&](char const* szKey, TPdfIssueCategory category) {
        ReportError(CValidatorErrors::Create(c_errKeyForbidden, category, "key", szKey));
    };

    CObjectPtr const pNames = pCatalog->GetEntry("Names");
    if (bPDFA && Given(pNames->GetEntry("JavaScript")))
        forbidden("JavaScript", eIssueAction);

    CObjectPtr const pAA = pCatalog->GetEntry("AA");
    if (bPDFA && Given(pAA))
        forbidden("AA", eIssueAction);
    OnAdditionalAction(pAA);

    CObjectPtr const pOpenAction = pCatalog->GetEntry("OpenAction");
    if (pOpenAction->IsDictionary())
        OnAction(pOpenAction);
    else if (pOpenAction->IsArray())
        OnDestination(pOpenAction);

    CObjectPtr const pMetadata = pCatalog->GetEntry("Metadata");
    if (Given(pMetadata)) {
        if (!OnDocumentMetadata(pMetadata))
            return false;
    } else if (bPDFA) {
        ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssueMetadata, "key", "Metadata"));
    }

    CObjectPtr const pOCProperties = pCatalog->GetEntry("OCProperties");
    if (Given(pOCProperties)) {
        if (bPDFA && nPart == 1) {
            // Hidden content needs PDF/A-2 to be kept as it is.
            int const nGroups = m_pDocument ? m_pDocument->GetOCGCount() : 0;
            for (int i = 0; i < nGroups; ++i) {
                COCG* const pGroup = m_pDocument->GetOCG(i);
                if (RUV::IsObjectAddress(pGroup) && !pGroup->GetLabel() && !pGroup->GetVisible()) {
                    ApplyHintRule(m_nPartUpgradeHint);
                    break;
                }
            }
            forbidden("OCProperties", eIssueOptionalContent);
        } else if (m_compliance.GetCompliance() > 0x14FF) {
            OnOCProperties(pOCProperties);
        }
    }

    CObjectPtr const pMarkInfo = pCatalog->GetEntry("MarkInfo");
    if (Given(pMarkInfo)) {
        CObjectNumberGuard const markNumber(this, pMarkInfo);
        ValidateDictionary(&g_markinfo, pMarkInfo, eIssuePdf);
    }

    // Tagging.
    CObjectPtr const pMarked = pMarkInfo->GetEntry("Marked");
    bool const bMarked = pMarked->IsBoolean() && pMarked->GetBooleanValue();
    if (bPDFA && m_compliance.GetConformanceLevel() == CCompliance::eLevelA) {
        auto missing = [&](char const* szKey) {
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssueStructure, "key", szKey));
        };
        if (!Given(pMarkInfo)) {
            m_nTaggingFlags |= 1;
            missing("MarkInfo");
        } else if (!Given(pMarked)) {
            m_nTaggingFlags |= 1;
            missing("Marked");
        } else if (!bMarked) {
            m_nTaggingFlags |= 1;
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errKeyValue, eIssueStructure, "key", "Marked");
            pError->GetProperties().Add("v1", "false");
            pError->GetProperties().Add("v2", "true");
            ReportError(pError);
        }
        if (!Given(pCatalog->GetEntry("Lang")) && ReportsInformation())
            ReportError(CValidatorErrors::Create(c_errKeyRecommended, eIssueStructure, "key", "Lang"));
        CheckLanguage(pCatalog->GetEntry("Lang"));
        if (!pCatalog->GetEntry("StructTreeRoot")->IsDictionary()) {
            m_nTaggingFlags |= 1;
            missing("StructTreeRoot");
        }
    } else if (m_bPrepareToConvert && !bMarked) {
        m_nTaggingFlags |= 1;
    }

    if (bPDFA && (nPart == 2 || nPart == 3)) {
        CObjectPtr const pPerms = pCatalog->GetEntry("Perms");
        if (pPerms->IsDictionary()) {
            for (int i = pPerms->GetBegin(); i != pPerms->GetEnd(); i = pPerms->GetNext(i)) {
                char const* const szKey = pPerms->GetKey(i);
                if (!szKey)
                    continue;
                if (std::strcmp(szKey, "DocMDP") == 0) {
                    CObjectPtr const pReferences = pPerms->GetValue(i)->GetEntry("Reference");
                    int const nReferences = pReferences->IsArray() ? pReferences->GetSize() : 0;
                    for (int j = 0; j < nReferences; ++j) {
                        CObjectPtr const pReference = pReferences->GetAt(j);
                        if (!pReference->IsDictionary())
                            continue;
                        CObjectNumberGuard const refNumber(this, pReference);
                        for (char const* szDigest : {"DigestLocation", "DigestMethod", "DigestValue"})
                            if (Given(pReference->GetEntry(szDigest)))
                                forbidden(szDigest, eIssuePdf);
                    }
                } else if (std::strcmp(szKey, "UR3") != 0) {
                    forbidden(szKey, eIssuePdf);
                }
            }
        }
        if (Given(pNames->GetEntry("AlternatePresentations")))
            forbidden("AlternatePresentations", eIssuePdf);
        if (Given(pCatalog->GetEntry("Requirements")))
            forbidden("Requirements", eIssuePdf);
        if (Given(pCatalog->GetEntry("NeedsRendering")))
            forbidden("NeedsRendering", eIssueAppearance);
    }

    OnAssociatedFiles(pCatalog->GetEntry("AF"));
    if (m_compliance.GetCompliance() > 0x16FF && !OnCollection(pCatalog->GetEntry("Collection")))
        return false;
    if (!OnEmbeddedFiles(pNames->GetEntry("EmbeddedFiles")))
        return false;

    struct SEntry {
        char const* szKey;
        bool (CValidator::*pHook)(CObjectPtr const&);
    };
    static SEntry const s_aEntries[] = {
        {"StructTreeRoot", &CValidator::OnStructTreeRoot},
        {"OutputIntents", &CValidator::OnOutputIntents},
        {"Pages", &CValidator::OnPagesRoot},
        {"AcroForm", &CValidator::OnAcroForm},
        {"Outlines", &CValidator::OnOutlines},
    };
    for (SEntry const& entry : s_aEntries) {
        if (!(this->*entry.pHook)(pCatalog->GetEntry(entry.szKey)))
            return false;
        // The map of page objects to page numbers, for the findings on pages met from
        // elsewhere. Building it mends the document's tree in memory (Parent, Kids,
        // Count), so it is built once the tree has been checked as the file has it.
        if (entry.pHook == &CValidator::OnPagesRoot && m_pDocument &&
            RUV::IsObjectAddress(m_pDocument->GetPageTree()))
            m_pDocument->GetPageTree()->CreatePageObjMap();
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Document information and encryption

bool CValidator::OnInfo(CObjectPtr const& pInfo)
{
    CObjectNumberGuard const number(this, pInfo);
    CStaticContextDescription const desc(m_pChainTop, "info dictionary");
    ValidateDictionary(&g_info, pInfo, eIssuePdf);
    if (!m_pProfile)
        return true;

    CTextString creator = TextOf(pInfo, "Creator");
    CTextString producer = TextOf(pInfo, "Producer");
    if (XMP::CMeta* const pMeta = DocumentXmp(m_pDocument)) {
        // Under PDF/A the packet is what counts; otherwise it fills what Info leaves out.
        bool const bPDFA = m_compliance.IsPDFA();
        auto fromXmp = [&](CTextString& text, XMP::TPredefinedSchema eSchema, char16_t const* szName) {
            unsigned short const* const szEmpty = W(u"");
            unsigned short const* const szInfo = text;
            if (!bPDFA && szInfo && *szInfo)
                return;
            unsigned short const* const szXmp = PropertyText(pMeta, eSchema, szName);
            text = szXmp ? szXmp : szEmpty;
        };
        fromXmp(creator, XMP::eSchemaXMPBasic, u"CreatorTool");
        fromXmp(producer, XMP::eSchemaPDF, u"Producer");
    }
    auto judge = [&](CStrList& list, CTextString const& text, TPDFErrorCode code, char const* szProperty) {
        unsigned short const* const sz = text;
        if (list.IsSet() && sz && *sz && list.Find(sz))
            ReportError(CValidatorErrors::Create(code, eIssueProfile, szProperty, sz));
    };
    judge(m_pProfile->m_nonCreators, creator, c_errProfileCreator, "crea");
    judge(m_pProfile->m_nonProducers, producer, c_errProfileProducer, "prod");
    return true;
}

bool CValidator::OnEncrypt(CObjectPtr const& pEncrypt)
{
    CObjectNumberGuard const number(this, pEncrypt);
    CStaticContextDescription const desc(m_pChainTop, "encryption");
    bool const bPresent = Given(pEncrypt);
    if (m_compliance.IsPDFA() && bPresent)
        ReportError(CValidatorErrors::Create(c_errEncrypt, eIssueEncryption));
    if (m_pProfile && m_pProfile->m_encryption != eCheckNone) {
        bool const bRequired = m_pProfile->m_encryption == eCheckRequired;
        if (bRequired != bPresent)
            ReportError(CValidatorErrors::Create(c_errProfileEncryption, eIssueProfile, "neg", bRequired ? "" : "not "));
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// XMP metadata

namespace {

// The decoded packet of a metadata stream, reset; empty without data.
CByteStreamPtr OpenPacket(CObjectPtr const& pMetadata)
{
    if (!pMetadata->IsStream())
        return CByteStreamPtr();
    CByteStreamPtr pStream = pMetadata->GetDecodedStream();
    if (RUV::IsObjectAddress(pStream.get()))
        pStream->Reset();
    return pStream;
}

} // namespace

// Detects the packet's encoding (an undetected one counts as UTF-8) and, from PDF 1.5
// on, reports any other one through the XMP context; the stream is reset afterwards.
static RUV::CByteEncoding CheckPacketEncoding(RUV::IBasicStream<unsigned char>* pStream, CCompliance const& compliance,
                                              CXMPEnvironment* pEnvironment)
{
    RUV::CByteEncoding encoding = RUV::DetectStreamEncoding(pStream, c_nEncodingBytes);
    pStream->Reset();
    if (!encoding.IsKnown())
        encoding = RUV::CByteEncoding(RUV::CByteEncoding::eUTF8, 0);
    RUV::CMajorMinorVersion const version = compliance.GetVersion();
    bool const bFrom15 = version.GetMajor() > 1 || (version.GetMajor() == 1 && version.GetMinor() >= 5);
    if (bFrom15 && encoding.GetEncoding() != RUV::CByteEncoding::eUTF8) {
        RUV::CContextError* const pError = CValidatorErrors::Create(
            c_errXmpEncoding, eIssueMetadata, "enc", static_cast<char const*>(encoding));
        pError->GetProperties().Add("exp", "UTF-8");
        RUV::IErrorContext::ReportError(pEnvironment->GetContext(), pError);
    }
    return encoding;
}

bool CValidator::OnDocumentMetadata(CObjectPtr const& pMetadata)
{
    CObjectNumberGuard const number(this, pMetadata);
    CDocumentMetadataContextDescription const desc(m_pChainTop);
    ValidateDictionary(&g_metadata, pMetadata, eIssuePdf);
    if (!m_compliance.IsPDFA()) {
        if (m_compliance.GetCompliance() < 0x1400)
            return true;
        return OnMetadata(pMetadata);
    }
    int const nPart = m_compliance.GetPDFAPart();
    if (nPart == 1 && Given(pMetadata->GetEntry("Filter")))
        ReportError(CValidatorErrors::Create(c_errKeyForbidden, eIssueMetadata, "key", "Filter"));

    CXMPEnvironment* const pEnvironment = m_pDocument ? m_pDocument->GetXMPEnvironment() : nullptr;
    CByteStreamPtr const pStream = OpenPacket(pMetadata);
    if (!RUV::IsObjectAddress(pEnvironment) || !RUV::IsObjectAddress(pStream.get()))
        return true;
    XMP::CSchemaDescriptionPool* const pSchemas =
        pEnvironment->GetXMPSchemas(nPart == 1 ? CXMPEnvironment::ePDFA_1 : CXMPEnvironment::ePDFA_2);
    CXMPErrorContext& context = pEnvironment->GetXMPContext();
    context.m_bStrict = true;
    context.m_bClean = true;

    RUV::CByteEncoding const encoding = CheckPacketEncoding(pStream.get(), m_compliance, pEnvironment);
    RUV::CObjectPtr<XMP::CPacket> const pPacket = pEnvironment->ParsePacket(
        pStream.get(), encoding, nPart == 1 ? XMP::eConformancePDFA1 : XMP::eConformancePDFA2, true, nullptr);
    XMP::CMeta* const pMeta = pPacket ? pPacket->GetMetadata() : nullptr;
    if (!RUV::IsObjectAddress(pMeta) || !RUV::IsObjectAddress(pSchemas))
        return true;

    XMP::CValidator::COptions const strict = m_bStrictMode ? XMP::CValidator::COptions{XMP::CValidator::eStrictValues} : 0u;
    XMP::CValidator validator;
    if (nPart == 1) {
        validator.ValidateMetadata(*pMeta, pSchemas, XMP::CValidator::s_pdfa1Options | strict, true, false);
    } else {
        m_pExtensionSchemas = RUV::CObjectPtr<XMP::CSchemaDescriptionPool>(new XMP::CSchemaDescriptionPool(pSchemas, false));
        XMP::CSchemaParser parser;
        parser.ExtractSchemas(*pMeta, m_pExtensionSchemas.get());
        XMP::CSchemaValidator schemaValidator;
        schemaValidator.ValidateSchemas(m_pExtensionSchemas->GetCurrentSchemaMap(), m_pExtensionSchemas.get(), pMeta);
        validator.ValidateMetadata(*pMeta, m_pExtensionSchemas.get(), XMP::CValidator::s_pdfa2Options | strict, false,
                                   false);
    }

    // The predefined schemas are named by their usual prefixes where the packet binds none.
    for (XMP::TPredefinedSchema eSchema : {XMP::eSchemaDublinCore, XMP::eSchemaXMPBasic, XMP::eSchemaPDF}) {
        XML::CUri* const pNamespace = pMeta->GetPredefinedSchema(eSchema);
        unsigned short const* const szPrefix = pMeta->GetPrefix(pNamespace);
        if (pNamespace && (!szPrefix || !*szPrefix)) {
            // The usual prefixes are short ASCII names.
            unsigned short szUsual[8] = {};
            char const* const szName = XMP::GetPredefinedSchemaPrefix(eSchema);
            for (int i = 0; szName && szName[i] && i < 7; ++i)
                szUsual[i] = static_cast<unsigned char>(szName[i]);
            pMeta->SetPrefix(pNamespace, szUsual);
        }
    }

    // PDF/A identification.
    CXMPHelper helper(this);
    unsigned short const* const szPart = PropertyText(pMeta, XMP::eSchemaPDFAid, u"part");
    unsigned short const* const szConformance = PropertyText(pMeta, XMP::eSchemaPDFAid, u"conformance");
    unsigned short const* const szAmendment = PropertyText(pMeta, XMP::eSchemaPDFAid, u"amd");
    unsigned short const* const szCorrigendum = PropertyText(pMeta, XMP::eSchemaPDFAid, u"corr");
    unsigned short const* const szRequiredPart = nPart == 1 ? W(u"1") : nPart == 2 ? W(u"2") : W(u"3");
    unsigned short const* const* ppAllowed = aszAllowedConformanceNone;
    switch (m_compliance.GetConformanceLevel()) {
    case CCompliance::eLevelA:
        ppAllowed = aszAllowedConformanceA;
        break;
    case CCompliance::eLevelU:
        ppAllowed = aszAllowedConformanceU;
        break;
    case CCompliance::eLevelB:
        ppAllowed = nPart == 1 ? aszAllowedConformance1B : aszAllowedConformance2B;
        break;
    default:
        break;
    }
    helper.CheckPart(szPart, szRequiredPart);
    helper.CheckConformance(szConformance, ppAllowed);
    if (m_bStrictMode) {
        helper.CheckAmendment(szAmendment);
        helper.CheckCorrigendum(szCorrigendum);
    }

    CFile* const pFile = m_pDocument->GetFile();
    CObjectPtr const pInfo = RUV::IsObjectAddress(pFile) ? pFile->GetInfoObject() : CObjectPtr();
    if (pInfo->IsDictionary()) {
        bool const bPart1 = nPart == 1;
        for (SInfoPair const& pair : c_infoPairs)
            helper.CompareToInfo(pInfo.get(), pair.szKey, pMeta, pMeta->GetPredefinedSchema(pair.eSchema),
                                 W(pair.szProperty), pair.eType, bPart1, bPart1, m_bStrictMode);
    }
    return true;
}

bool CValidator::OnMetadata(CObjectPtr const& pMetadata)
{
    CObjectNumberGuard const number(this, pMetadata);
    CMetadataContextDescription const desc(m_pChainTop);
    ValidateDictionary(&g_metadata, pMetadata, eIssuePdf);
    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;
    if (nPart == 1 && Given(pMetadata->GetEntry("Filter")))
        ReportError(CValidatorErrors::Create(c_errKeyForbidden, eIssueMetadata, "key", "Filter"));
    TPDFCompliance const compliance = m_compliance.GetCompliance();
    if (compliance < 0x1400)
        return true;

    CXMPEnvironment* const pEnvironment = m_pDocument ? m_pDocument->GetXMPEnvironment() : nullptr;
    CByteStreamPtr const pStream = OpenPacket(pMetadata);
    if (!RUV::IsObjectAddress(pEnvironment) || !RUV::IsObjectAddress(pStream.get()))
        return true;
    XMP::CSchemaDescriptionPool* pSchemas = nullptr;
    if (nPart == 2 || nPart == 3)
        pSchemas = m_pExtensionSchemas ? m_pExtensionSchemas.get()
                                       : pEnvironment->GetXMPSchemas(nPart == 2 ? CXMPEnvironment::ePDFA_2
                                                                                : CXMPEnvironment::ePDFA_3);
    else
        pSchemas = pEnvironment->GetXMPSchemas(compliance < 0x1700 ? CXMPEnvironment::eXMP_2004_01
                                                                   : CXMPEnvironment::eXMP_2005_06);
    CXMPErrorContext& context = pEnvironment->GetXMPContext();
    context.m_bStrict = nPart == 2 || nPart == 3;
    context.m_bClean = true;

    RUV::CByteEncoding const encoding = CheckPacketEncoding(pStream.get(), m_compliance, pEnvironment);
    RUV::CObjectPtr<XMP::CPacket> const pPacket = pEnvironment->ParsePacket(
        pStream.get(), encoding, compliance < 0x1700 ? XMP::eConformancePDFA1 : XMP::eConformancePDFA2, true, nullptr);
    XMP::CMeta* const pMeta = pPacket ? pPacket->GetMetadata() : nullptr;
    if (!RUV::IsObjectAddress(pMeta) || !RUV::IsObjectAddress(pSchemas))
        return true;
    XMP::CValidator::COptions const strict = m_bStrictMode ? XMP::CValidator::COptions{XMP::CValidator::eStrictValues} : 0u;
    XMP::CValidator validator;
    if (nPart == 2 || nPart == 3)
        validator.ValidateMetadata(*pMeta, pSchemas, XMP::CValidator::s_pdfa2Options | strict, true, true);
    else
        validator.ValidateMetadata(*pMeta, pSchemas, strict, false, false);
    return true;
}

// ---------------------------------------------------------------------------------------
// Viewports and number formats

bool CValidator::OnViewports(CObjectPtr const& pViewports)
{
    int const nViewports = pViewports->IsArray() ? pViewports->GetSize() : 0;
    for (int i = 0; i < nViewports; ++i) {
        CObjectPtr const pViewport = pViewports->GetAt(i);
        CStaticContextDescription const desc(m_pChainTop, "viewport");
        ValidateDictionary(&g_viewport, pViewport, eIssuePdf);
        CObjectPtr const pMeasure = pViewport->GetEntry("Measure");
        if (pMeasure->IsDictionary()) {
            if (pMeasure->GetEntry("Subtype")->NameIs("GEO")) {
                CStaticContextDescription const measure(m_pChainTop, "geospatial measure");
                ValidateDictionary(&g_measure_geo, pMeasure, eIssuePdf);
            } else {
                // A measure without Subtype is rectilinear.
                CStaticContextDescription const measure(m_pChainTop, "rectilinear measure");
                ValidateDictionary(&g_measure_rl, pMeasure, eIssuePdf);
                for (char const* szKey : {"X", "Y", "D", "A", "T", "S"}) {
                    CObjectPtr const pFormats = pMeasure->GetEntry(szKey);
                    if (Given(pFormats))
                        OnNumberFormats(pFormats);
                }
            }
        }
        CObjectPtr const pPtData = pViewport->GetEntry("PtData");
        if (Given(pPtData)) {
            CStaticContextDescription const ptData(m_pChainTop, "point data");
            ValidateDictionary(&g_ptdata, pPtData, eIssuePdf);
        }
    }
    return true;
}

bool CValidator::OnNumberFormats(CObjectPtr const& pFormats)
{
    int const nFormats = pFormats->IsArray() ? pFormats->GetSize() : 0;
    for (int i = 0; i < nFormats; ++i) {
        CStaticContextDescription const desc(m_pChainTop, "number format");
        ValidateDictionary(&g_numfmt, pFormats->GetAt(i), eIssuePdf);
    }
    return true;
}

} // namespace PDF
