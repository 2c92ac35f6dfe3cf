// Electronic invoices: the kinds and their values, detection from the invoice XML, and
// attaching an invoice to a PDF/A-3 document with its XMP description.
#include <rudadu/document/pdfinvoice.h>

#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfxmpenvironment.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>
#include <libxml/xmluri.h>
#include <libxmp/xmppacket.h>
#include <libxmp/xmpschema.h>
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstringutils.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace PDF {

// The XMP namespaces end in '#', the namespaces of the XML root elements further down do not.
// Comparisons are exact, so one set cannot stand in for the other.
char const szZf1p0XmpSchema[] = "urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#";
char const szZf2p0XmpSchema[] = "urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#";
char const szFx1p0XmpSchema[] = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";
// The namespace of the root element selects the detection: this one leads to DetectZf1, the next
// to DetectCrossIndustryInvoice.
char const szZf1p0RsmNs[] = "urn:ferd:CrossIndustryDocument:invoice:1p0";
char const szFx1p0RsmNs[] = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
char const szFx1p0RamNs[] = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";

namespace {

using TText = RUV::CBasicString<unsigned short>;

// Failures of SetInvoiceXml that go through SetOutcome share this code; the reason text tells them
// apart.
constexpr TPDFErrorCode c_errInvoice = 0x80410812u;

// One row per single kind. TInvoice values are bit masks, and a mask of several kinds matches no
// row.
struct SKind {
    TInvoice eKind;
    char const* szCode;
    // The default AFRelationship of the attached file, used when the caller of SetInvoiceXml names
    // none.
    char const* szRelationship;
    // Written to XMP as ConformanceLevel.
    char const* szLevel;
};

constexpr SKind c_aKinds[] = {
    {eInvoiceZf1Basic, "zf1bas", "Alternative", "BASIC"},
    {eInvoiceZf1Comfort, "zf1com", "Alternative", "COMFORT"},
    {eInvoiceZf1Extended, "zf1ext", "Alternative", "EXTENDED"},
    {eInvoiceZf20Minimum, "zf20min", "Data", "MINIMUM"},
    {eInvoiceZf20BasicWL, "zf20bwl", "Data", "BASIC WL"},
    {eInvoiceZf20Basic, "zf20bas", "Alternative", "BASIC"},
    {eInvoiceZf20EN16931, "zf20en", "Alternative", "EN 16931"},
    {eInvoiceZf20Extended, "zf20ext", "Alternative", "EXTENDED"},
    {eInvoiceFx1Minimum, "fx1min", "Data", "MINIMUM"},
    {eInvoiceFx1BasicWL, "fx1bwl", "Data", "BASIC WL"},
    {eInvoiceFx1Basic, "fx1bas", "Alternative", "BASIC"},
    {eInvoiceFx1EN16931, "fx1en", "Alternative", "EN 16931"},
    {eInvoiceFx1Extended, "fx1ext", "Alternative", "EXTENDED"},
    {eInvoiceZf21Minimum, "zf21min", "Data", "MINIMUM"},
    {eInvoiceZf21BasicWL, "zf21bwl", "Data", "BASIC WL"},
    {eInvoiceZf21Basic, "zf21bas", "Alternative", "BASIC"},
    {eInvoiceZf21EN16931, "zf21en", "Alternative", "EN 16931"},
    {eInvoiceZf21Extended, "zf21ext", "Alternative", "EXTENDED"},
    {eInvoiceXRechnung, "zf21xr", "Source", "XRECHNUNG"},
};

// A code that stands for several kinds at once, leaving the exact one to be settled by the XML.
struct SCombined {
    char const* szCode;
    TInvoice eKinds;
};

// "zf2min" is 0x2000 | 0x8, the same profile in two generations of the format. "zf" and "fx" share
// no bit and together give 0x7ffff, 19 bits for the 19 rows of c_aKinds.
constexpr SCombined c_aCombined[] = {
    {"zf", 0x7e0ff}, {"fx", 0x1f00},     {"zf2min", 0x2008}, {"zf2bwl", 0x4010},
    {"zf2bas", 0x8020}, {"zf2en", 0x10040}, {"zf2ext", 0x20080}, {"zf2xr", 0x40000},
};

// Compares for equality, not for common bits, so it also serves as the test that a mask has been
// narrowed to one kind.
SKind const* FindKind(TInvoice eInvoice)
{
    for (SKind const& kind : c_aKinds) {
        if (kind.eKind == eInvoice)
            return &kind;
    }
    return nullptr;
}

// The guideline identifiers of the Cross Industry Invoice profiles.
#define FX_ID(p) "urn:factur-x.eu:1p0:" p
// For identifiers in which "urn:" is not repeated after the ":compliant:" or ":conformant:" part.
// The macros rely on the joining of adjacent string literals.
#define FX_ID_NO_URN(p) "factur-x.eu:1p0:" p
#define ZF_ID(p) "urn:zugferd.de:2p0:" p
#define EN_ID "urn:cen.eu:en16931:2017"

// The kinds are a mask because one identifier can be shared by several formats.
struct SGuideline {
    char const* szId;
    TInvoice eKinds;
};

// The bare EN 16931 identifier gives 0x10840, that is 0x10000 | 0x800 | 0x40: three kinds that the
// identifier alone cannot tell apart. SetInvoiceXml intersects the mask with the caller's choice
// and then passes the rest to disambiguateInvoiceType. A new spelling of a profile needs its own
// row, since the comparison is exact.
constexpr SGuideline c_aGuidelines[] = {
    {FX_ID("minimum"), 0x2100},
    {ZF_ID("minimum"), 0x8},
    {FX_ID("basicwl"), 0x4200},
    {ZF_ID("basicwl"), 0x10},
    {EN_ID "#compliant#" FX_ID("basic"), 0x8400},
    {EN_ID ":compliant:" FX_ID_NO_URN("basic"), 0x8400},
    {EN_ID ":compliant:" FX_ID("basic"), 0x8400},
    {EN_ID "#compliant#" ZF_ID("basic"), 0x20},
    {EN_ID, 0x10840},
    {EN_ID "#conformant#" FX_ID("extended"), 0x21000},
    {EN_ID ":conformant:" FX_ID_NO_URN("extended"), 0x21000},
    {EN_ID ":conformant:" FX_ID("extended"), 0x21000},
    {EN_ID "#conformant#" ZF_ID("extended"), 0x80},
};

// These are prefixes rather than rows of c_aGuidelines because a version number follows them.
constexpr char const* c_aXRechnungPrefixes[] = {
    EN_ID "#compliant#urn:xoev-de:kosit:standard:xrechnung_",
    EN_ID "#compliant#urn:xeinkauf.de:kosit:xrechnung_",
};

std::string Narrow(unsigned short const* szText)
{
    return std::string(UTF16ToLocal(szText).data());
}

// A null text equals the empty string, so callers can pass the result of a getter directly. The
// final test for the terminator rejects a longer text that merely begins with the expected one.
bool EqualsAscii(unsigned short const* szText, char const* szAscii)
{
    if (!szText)
        return *szAscii == 0;
    for (; *szAscii; ++szAscii, ++szText) {
        if (*szText != static_cast<unsigned char>(*szAscii))
            return false;
    }
    return *szText == 0;
}

// The two numbers after an XRechnung prefix of the identifier, read as "%d.%d" reads.
bool ReadXRechnungVersion(unsigned short const* szGuideline, int& nMajor, int& nMinor)
{
    if (!szGuideline)
        return false;
    // Narrowed because sscanf reads char text.
    std::string const id = Narrow(szGuideline);
    for (char const* szPrefix : c_aXRechnungPrefixes) {
        size_t const nPrefix = std::strlen(szPrefix);
        // For an identifier ending in "xrechnung_2.3" the scan gives 2 and 3. Both numbers are
        // required; text after the second is ignored. The outputs are meaningful only when the
        // result is true.
        if (id.compare(0, nPrefix, szPrefix) == 0 &&
            std::sscanf(id.c_str() + nPrefix, "%d.%d", &nMajor, &nMinor) == 2)
            return true;
    }
    return false;
}

// Consumes one expected token of a guideline identifier.
bool CheckToken(XML::CElement const& id, RUV::CTokenizer<unsigned short>& tokens, char const* szExpected)
{
    // Advances only on a match, so the tokenizer then stands on the token for the next call. A
    // missing token fails like a wrong one.
    if (tokens.WasFound() && EqualsAscii(tokens.GetToken(), szExpected)) {
        tokens.FindNextToken();
        return true;
    }
    RUV_LOG_ERROR("Unsuported ID \"{}\".", Narrow(id._GetTextContent()));
    return false;
}

// Looks at direct children only. A null parent gives null, which lets callers nest the calls along
// a path and test just the final result. A null namespace accepts the local name in any namespace;
// otherwise a child without a namespace is passed over.
XML::CElement* FirstChildNamed(XML::CElement const* pParent, char const* szNamespace, char const* szLocalName)
{
    for (XML::CElement* pChild = pParent ? pParent->_GetFirstChildElement() : nullptr; pChild;
         pChild = pChild->_GetNextSiblingElement()) {
        if (!EqualsAscii(pChild->_GetLocalName(), szLocalName))
            continue;
        if (!szNamespace)
            return pChild;
        XML::CUri* pNamespace = pChild->_GetNamespace();
        if (pNamespace && EqualsAscii(pNamespace->_GetString(), szNamespace))
            return pChild;
    }
    return nullptr;
}

// Walks to the ID element, then reads the identifier token by token. The result is one kind, the
// mask of the 1.0 kinds for an unknown profile, or 0. The guideline text is returned as well.
TInvoice DetectZf1(XML::CElement const& root, TText& guideline)
{
    XML::CUri* pRootNs = root._GetNamespace();
    std::string const rootNs = pRootNs ? Narrow(pRootNs->_GetString()) : std::string();
    // The outer element must be in the root's own namespace; the two inner ones are matched by
    // local name alone.
    XML::CElement* pId = FirstChildNamed(
        FirstChildNamed(FirstChildNamed(&root, rootNs.c_str(), "SpecifiedExchangedDocumentContext"), nullptr,
                        "GuidelineSpecifiedDocumentContextParameter"),
        nullptr, "ID");
    if (!pId) {
        RUV_LOG_ERROR("ID not found at CrossIndustryDocument/SpecifiedExchangedDocumentContext/"
                      "GuidelineSpecifiedDocumentContextParameter/ID.");
        return 0;
    }
    guideline.Clear();
    if (unsigned short const* szText = pId->_GetTextContent())
        guideline = szText;
    // Surrounding whitespace, as from indented XML, would otherwise end up in the first or last
    // token and make its comparison fail.
    guideline.TrimWhitespace();
    RUV::CTokenizer<unsigned short> tokens(guideline.data(), static_cast<unsigned short>(':'));
    // The five fixed parts must come in this order. For
    // "urn:ferd:CrossIndustryDocument:invoice:1p0:comfort" the loop consumes up to "1p0" and
    // leaves "comfort" as the current token, which is read as the profile.
    for (char const* szToken : {"urn", "ferd", "CrossIndustryDocument", "invoice", "1p0"}) {
        if (!CheckToken(*pId, tokens, szToken))
            return 0;
    }
    // An identifier that stops after "1p0" names no profile and is refused, unlike one with an
    // unknown profile.
    if (!tokens.WasFound()) {
        RUV_LOG_ERROR("Unsuported ID \"{}\".", Narrow(pId->_GetTextContent()));
        return 0;
    }
    unsigned short const* szProfile = tokens.GetToken();
    if (EqualsAscii(szProfile, "basic"))
        return eInvoiceZf1Basic;
    if (EqualsAscii(szProfile, "comfort"))
        return eInvoiceZf1Comfort;
    if (EqualsAscii(szProfile, "extended"))
        return eInvoiceZf1Extended;
    // The identifier is a ZUGFeRD 1.0 one: the caller chooses among its profiles.
    RUV_LOG_ERROR("Unknown profile ID \"{}\".", Narrow(pId->_GetTextContent()));
    return c_invoiceZf1;
}

// Here every step of the path checks its namespace. The identifier is compared as a whole with the
// table; XRechnung comes afterwards, as its identifiers vary with the version.
TInvoice DetectCrossIndustryInvoice(XML::CElement const& root, TText& guideline)
{
    if (!EqualsAscii(root._GetLocalName(), "CrossIndustryInvoice")) {
        RUV_LOG_ERROR("Root element must be rsm:CrossIndustryInvoice");
        return 0;
    }
    XML::CElement* pId = FirstChildNamed(
        FirstChildNamed(FirstChildNamed(&root, szFx1p0RsmNs, "ExchangedDocumentContext"), szFx1p0RamNs,
                        "GuidelineSpecifiedDocumentContextParameter"),
        szFx1p0RamNs, "ID");
    if (!pId) {
        RUV_LOG_ERROR("ID not found at rsm:CrossIndustryInvoice/rsm:ExchangedDocumentContext/"
                      "ram:GuidelineSpecifiedDocumentContextParameter/ram:ID.");
        return 0;
    }
    guideline.Clear();
    if (unsigned short const* szText = pId->_GetTextContent())
        guideline = szText;
    for (SGuideline const& entry : c_aGuidelines) {
        if (EqualsAscii(guideline.data(), entry.szId))
            return entry.eKinds;
    }
    int nMajor = 0;
    int nMinor = 0;
    // The numbers are not needed here, only that they can be read. getInvoiceVersion reads them
    // again from the guideline text.
    if (ReadXRechnungVersion(guideline.data(), nMajor, nMinor))
        return eInvoiceXRechnung;
    // An identifier that names no profile tells nothing about the invoice: it is no
    // invoice of any kind, whatever the caller asks for.
    RUV_LOG_ERROR("Unknown profile ID \"{}\".", Narrow(guideline.data()));
    return 0;
}

// Sets the thread's last error: success, or the invoice failure with its reason.
void SetOutcome(char const* szReason)
{
    if (!szReason) {
        RUV::IError::s_lastError.Replace(new RUV::CError(0));
        return;
    }
    RUV::IError::s_lastError.Replace(new RUV::CError(c_errInvoice, "reason", LocalToUTF16(szReason)));
}

} // namespace

// Tries the single kinds before the combined codes. Case counts, and 0 stands for null or an
// unknown code.
TInvoice ParseInvoiceType(char const* szCode)
{
    if (!szCode)
        return 0;
    for (SKind const& kind : c_aKinds) {
        if (std::strcmp(kind.szCode, szCode) == 0)
            return kind.eKind;
    }
    for (SCombined const& combined : c_aCombined) {
        if (std::strcmp(combined.szCode, szCode) == 0)
            return combined.eKinds;
    }
    return 0;
}

// Reduces a mask to one kind by precedence: Factur-X first, then the bits 0x7e000, then the lowest
// eight bits. 0x10040, left when "zf" meets the EN 16931 identifier, loses its 0xff part and
// becomes 0x10000. If several bits remain, as with more than one ZUGFeRD 1.0 profile, FindKind
// matches nothing and the result is 0.
TInvoice disambiguateInvoiceType(TInvoice eInvoice)
{
    if (eInvoice & c_invoiceFx1)
        eInvoice &= ~static_cast<TInvoice>(0x7e0ff);
    else if (eInvoice & 0x7e000)
        eInvoice &= ~static_cast<TInvoice>(0xff);
    return FindKind(eInvoice) ? eInvoice : 0;
}

// The names for the 1.0 and 2.0 kinds differ in case, so they are not interchangeable. XRechnung
// is tested before the Factur-X schema mask so that its own name wins. Like its neighbours this
// expects a single kind: with a mask, the first test that hits decides.
char const* getInvoiceFilename(TInvoice eInvoice)
{
    if (eInvoice & c_invoiceZf1)
        return "ZUGFeRD-invoice.xml";
    if (eInvoice & c_invoiceZf20)
        return "zugferd-invoice.xml";
    if (eInvoice & eInvoiceXRechnung)
        return "xrechnung.xml";
    if (eInvoice & c_invoiceFxSchema)
        return "factur-x.xml";
    return nullptr;
}

// XRechnung has no branch of its own here, unlike in getInvoiceFilename; the namespace follows
// from the three masks alone.
char const* getInvoiceXmpSchemaString(TInvoice eInvoice)
{
    if (eInvoice & c_invoiceZf1)
        return szZf1p0XmpSchema;
    if (eInvoice & c_invoiceZf20)
        return szZf2p0XmpSchema;
    if (eInvoice & c_invoiceFxSchema)
        return szFx1p0XmpSchema;
    return nullptr;
}

char const* getInvoiceXmpPrefix(TInvoice eInvoice)
{
    // The low eight bits are the kinds before the Factur-X schema.
    if (eInvoice & 0xff)
        return "zf";
    if (eInvoice & c_invoiceFxSchema)
        return "fx";
    return nullptr;
}

char const* getInvoiceDescription(TInvoice eInvoice)
{
    if (eInvoice & c_invoiceZf1)
        return "ZUGFeRD 1.0 Rechnung";
    if (eInvoice & c_invoiceZf20)
        return "ZUGFeRD 2.0 Rechnung";
    // Must come before the next test, because 0x7e000 includes 0x40000, the bit that the code
    // "zf2xr" stands for.
    if (eInvoice & eInvoiceXRechnung)
        return "XRechnung Rechnung";
    if (eInvoice & 0x7e000)
        return "ZUGFeRD/Factur-X-Rechnung";
    if (eInvoice & c_invoiceFx1)
        return "Factur-X 1.0 Invoice";
    return nullptr;
}

// Parallel to getInvoiceXmpSchemaString: the same masks in the same order, so the description
// belongs to the namespace that is written. A missing environment gives null.
XMP::CSchemaDescriptionPool* getInvoiceXmpSchemaDescription(TInvoice eInvoice, CXMPEnvironment* pEnvironment)
{
    if (!pEnvironment)
        return nullptr;
    if (eInvoice & c_invoiceZf1)
        return pEnvironment->GetXMPSchemas(CXMPEnvironment::eZUGFeRD_1p0);
    if (eInvoice & c_invoiceZf20)
        return pEnvironment->GetXMPSchemas(CXMPEnvironment::eZUGFeRD_2p0);
    if (eInvoice & c_invoiceFxSchema)
        return pEnvironment->GetXMPSchemas(CXMPEnvironment::eFacturX_1p0);
    return nullptr;
}

// Null unless the value is exactly one kind, so the mask has to be disambiguated first. The same
// holds for the level string below.
char const* getInvoiceAFRelationship(TInvoice eInvoice)
{
    SKind const* pKind = FindKind(eInvoice);
    return pKind ? pKind->szRelationship : nullptr;
}

char const* getInvoiceLevelString(TInvoice eInvoice)
{
    SKind const* pKind = FindKind(eInvoice);
    return pKind ? pKind->szLevel : nullptr;
}

// For XRechnung the version comes from the identifier, "xrechnung_2.3" giving "2.3", and is empty
// if it cannot be read. For the other kinds it is fixed; the 2.0 text is spelled "2p0", as in its
// namespace.
TText getInvoiceVersion(TInvoice eInvoice, unsigned short const* szGuideline)
{
    TText version;
    if (eInvoice & eInvoiceXRechnung) {
        int nMajor = 0;
        int nMinor = 0;
        if (ReadXRechnungVersion(szGuideline, nMajor, nMinor))
            version = LocalToUTF16((std::to_string(nMajor) + "." + std::to_string(nMinor)).c_str());
        return version;
    }
    if (eInvoice & c_invoiceZf1)
        version = LocalToUTF16("1.0");
    else if (eInvoice & c_invoiceZf20)
        version = LocalToUTF16("2p0");
    else if (eInvoice & c_invoiceFxSchema)
        version = LocalToUTF16("1.0");
    return version;
}

// Parses the attached XML and returns the mask of kinds its identifier allows, or 0. A missing
// file, an unusable stream and invalid XML leave the root null and end in the same failure as an
// unknown namespace.
TInvoice getInvoiceType(CEmbeddedFile* pFile, CXMPEnvironment* pEnvironment, RUV::IErrorContext* pErrorContext,
                        TText& guideline)
{
    TByteStream* pStream = pFile ? pFile->GetStream() : nullptr;
    XML::CElement* pRoot = nullptr;
    RUV::CObjectPtr<XML::CDocument> pDocument;
    if (RUV::IsObjectAddress(pStream)) {
        // Parsing must begin at the first byte, wherever an earlier reader left the stream.
        pStream->Reset();
        pDocument = new XML::CDocument(pStream, nullptr, false, pEnvironment ? pEnvironment->GetUriPool() : nullptr,
                                       pErrorContext);
        if (pDocument->IsValid())
            pRoot = pDocument->_GetDocumentElement();
        // The file is stored from its first byte again.
        pStream->Reset();
    }
    XML::CUri* pNamespace = pRoot ? pRoot->_GetNamespace() : nullptr;
    unsigned short const* szNamespace = pNamespace ? pNamespace->_GetString() : nullptr;
    // The document reference lives until this function returns, so the elements stay valid while
    // the detection walks them.
    if (pRoot && EqualsAscii(szNamespace, szZf1p0RsmNs))
        return DetectZf1(*pRoot, guideline);
    if (pRoot && EqualsAscii(szNamespace, szFx1p0RsmNs))
        return DetectCrossIndustryInvoice(*pRoot, guideline);
    RUV_LOG_ERROR("Unknown namespace \"{}\".", Narrow(szNamespace));
    return 0;
}

// Checks everything first and changes the document afterwards: compliance, detection, intersection
// with the caller's choice, narrowing to one kind. Then it attaches the file and writes the XMP
// properties. Each exit sets the last error, including success.
bool CDocument::SetInvoiceXml(TInvoice eInvoice, RUV::CObjectPtr<CEmbeddedFile> const& pFile,
                              char const* szAFRelationship)
{
    if (!pFile.IsValid()) {
        SetOutcome("No invoice file was given");
        return false;
    }
    CCompliance const& compliance = GetCompliance();
    if (!compliance.IsPDFA() || compliance.GetPDFAPart() != 3) {
        RUV_LOG_ERROR("Unsupported compliance {:#x}.", static_cast<unsigned>(compliance.GetCompliance()));
        SetOutcome("XML invoices are only supported with PDF/A-3");
        return false;
    }
    TText guideline;
    CXMPEnvironment* pEnvironment = GetXMPEnvironment();
    TInvoice const eDetected = getInvoiceType(pFile.get(), pEnvironment, m_pErrorContext, guideline);
    if (eDetected == 0) {
        RUV_LOG_ERROR("The XML is not a valid invoice.");
        SetOutcome("The XML is not a valid invoice");
        return false;
    }
    // The caller's mask acts as a filter. For the Factur-X "minimum" identifier, detected as
    // 0x2100, a caller asking for "zf" keeps 0x2000 and one asking for "fx" keeps 0x100. A single
    // kind that the XML does not allow leaves 0.
    TInvoice const eAllowed = eDetected & eInvoice;
    if (eAllowed == 0) {
        RUV_LOG_ERROR("The chosen invoice type and/or profile conflicts with the information in the XML.");
        SetOutcome("The chosen invoice type and/or profile conflicts with the information in the XML.");
        return false;
    }
    TInvoice const eKind = disambiguateInvoiceType(eAllowed);
    if (eKind == 0) {
        RUV_LOG_ERROR("Unable to automatically determine the XML invoice type and/or profile.");
        SetOutcome("Unable to determine the XML invoice type and/or profile");
        return false;
    }

    // The metadata must be there before the file is: nothing that can fail comes after
    // the file is embedded and listed in /AF.
    CMetadata* pMetadata = GetMetadata();
    // Passing true creates a packet when the document has none. GetXmp then also brings Info and
    // XMP in step, before the invoice properties are added.
    XMP::CPacket* pPacket = pMetadata ? pMetadata->GetXmp(true) : nullptr;
    XMP::CMeta* pMeta = RUV::IsObjectAddress(pPacket) ? pPacket->GetMetadata() : nullptr;
    if (!RUV::IsObjectAddress(pMeta)) {
        SetOutcome("Unable to create XMP metadata");
        return false;
    }

    char const* szFileName = getInvoiceFilename(eKind);
    // Overrides the name the file came with, so that the attachment and DocumentFileName in XMP
    // agree.
    pFile->SetFileName(LocalToUTF16(szFileName).data());
    pFile->SetMimeType("text/xml");
    pFile->SetAssociate(0);
    // The caller's value wins; otherwise the table supplies it, which is never null here because
    // eKind was found in c_aKinds.
    pFile->SetAFRelationship(szAFRelationship ? szAFRelationship : getInvoiceAFRelationship(eKind));
    pFile->SetDesc(LocalToUTF16(getInvoiceDescription(eKind)).data());
    // Still a failure without XMP changes by this method: the invoice properties are written only
    // once the file has been added.
    if (!AddEmbeddedFile(pFile, 0)) {
        SetOutcome("Unable to create associated file");
        return false;
    }

    RDF::CUriNamespacePool* pPool = pMeta->GetNamespacePool();
    char const* szSchema = getInvoiceXmpSchemaString(eKind);
    // The same namespace reference is used for the prefix and the four properties, so they land in
    // one schema.
    XML::CUri* pNamespace = pPool->UriRefFromString(LocalToUTF16(szSchema).data());
    pMeta->SetPrefix(pNamespace, LocalToUTF16(getInvoiceXmpPrefix(eKind)).data());
    pMeta->SetPropertyLiteral(pNamespace, LocalToUTF16("DocumentType").data(), LocalToUTF16("INVOICE").data());
    pMeta->SetPropertyLiteral(pNamespace, LocalToUTF16("DocumentFileName").data(), LocalToUTF16(szFileName).data());
    // The guideline found during detection is needed again here, as it carries the version of an
    // XRechnung.
    pMeta->SetPropertyLiteral(pNamespace, LocalToUTF16("Version").data(),
                              getInvoiceVersion(eKind, guideline.data()).data());
    pMeta->SetPropertyLiteral(pNamespace, LocalToUTF16("ConformanceLevel").data(),
                              LocalToUTF16(getInvoiceLevelString(eKind)).data());

    // The PDF/A extension schema describing the invoice properties, once.
    XML::CUri* pContainer = pPool->UriRefFromString(LocalToUTF16(XMP::szSchemaPDFAExtension).data());
    XML::CUri* pSchemaType = pPool->UriRefFromString(LocalToUTF16(XMP::szFSchemaPDFASchema).data());
    bool bDescribed = false;
    // If the property is missing or is no array the cast gives null, and the schema counts as not
    // described.
    if (auto* pSchemas = dynamic_cast<XMP::CArray*>(pMeta->_GetProperty(pContainer, LocalToUTF16("schemas").data()))) {
        for (int i = 0; i < pSchemas->size() && !bDescribed; ++i) {
            auto* pSchema = dynamic_cast<XMP::CStructure*>(pSchemas->GetAt(i));
            if (!pSchema)
                continue;
            auto* pUri =
                dynamic_cast<XMP::CLiteral*>(pSchema->_GetProperty(pSchemaType, LocalToUTF16("namespaceURI").data()));
            // The namespace URI identifies a description. Without this search, a second call on
            // the same document would add the same description again.
            bDescribed = pUri && EqualsAscii(pUri->_GetTextContent(), szSchema);
        }
    }
    if (!bDescribed) {
        // Without an environment there is no description pool; the properties then stay without a
        // description and the call still succeeds.
        if (XMP::CSchemaDescriptionPool* pDescriptions = getInvoiceXmpSchemaDescription(eKind, pEnvironment)) {
            XMP::CSchemaXMPGenerator generator;
            generator.GenerateXMP(pDescriptions->GetCurrentSchemaMap(), pMeta);
        }
    }
    // The properties were set on the packet directly, past the setters of CMetadata. Without this
    // call GetXmpStream could return cached bytes that lack them.
    pMetadata->SetDirty();
    SetOutcome(nullptr);
    return true;
}

} // namespace PDF
