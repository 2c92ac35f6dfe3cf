// XMP packets: reading from bytes in any Unicode encoding, writing in UTF-8.
#include <libxmp/xmppacket.h>

#include <libxmp/rdfxmlgenerator.h>
#include <libxmp/rdfxmlparser.h>

#include "xmpinternal.h"

#include <libxml/xmldocument.h>

#include <duzuru/system/ruvlibrary.h>
#include <duzuru/core/ruvlog.h>

#include <string>
#include <vector>

namespace XMP {

using Internal::CText;
using Internal::W;

// Reads an XMP packet from bytes into a CPacket and writes one back. CXmlParser::ParseXml settles
// the encoding, transcodes to UTF-8, builds an XML document, takes the pseudo-attributes from its
// xpacket instructions and turns the chosen element first into an RDF graph, then into a CMeta.
// The packet, context, conformance, strictness and information loss of a run are members that
// ParseXml sets before it calls the other reading methods. Writing goes the other way: Serialize
// puts the element made by CMeta::ToXmlElement between a fixed header and trailer.
unsigned short const sz_xpacket[] = {'x', 'p', 'a', 'c', 'k', 'e', 't', 0};
unsigned short const szPacketId[] = {'W', '5', 'M', '0', 'M', 'p', 'C', 'e', 'h', 'i', 'H', 'z', 'r',
                                     'e', 'S', 'z', 'N', 'T', 'c', 'z', 'k', 'c', '9', 'd', 0};
// The begin value is the character U+FEFF itself, which becomes the bytes EF BB BF when written as
// UTF-8. The id has the same characters as szPacketId, and ParseHeader compares against that under
// strict reading.
unsigned short const szXpacketHeaderData[] = {'b', 'e', 'g', 'i', 'n', '=', '\'', 0xFEFF, '\'', ' ', 'i', 'd', '=',
                                              '\'', 'W', '5', 'M', '0', 'M', 'p', 'C', 'e', 'h', 'i', 'H', 'z',
                                              'r', 'e', 'S', 'z', 'N', 'T', 'c', 'z', 'k', 'c', '9', 'd', '\'', 0};
unsigned short const szXpacketTrailerData[] = {'e', 'n', 'd', '=', '\'', 'w', '\'', 0};
unsigned short const szByteOrderMark[] = {0xFEFF, 0};
unsigned short const sz_begin[] = {'b', 'e', 'g', 'i', 'n', 0};
unsigned short const sz_id[] = {'i', 'd', 0};
unsigned short const sz_bytes[] = {'b', 'y', 't', 'e', 's', 0};
unsigned short const sz_encoding[] = {'e', 'n', 'c', 'o', 'd', 'i', 'n', 'g', 0};
unsigned short const sz_end[] = {'e', 'n', 'd', 0};
unsigned short const sz_w[] = {'w', 0};
unsigned short const sz_r[] = {'r', 0};
unsigned short const szXmpNamespaceUri[] = {'a', 'd', 'o', 'b', 'e', ':', 'n', 's', ':', 'm', 'e', 't', 'a', '/', 0};
unsigned short const sz_xmpmeta[] = {'x', 'm', 'p', 'm', 'e', 't', 'a', 0};
unsigned short const sz_xapmeta[] = {'x', 'a', 'p', 'm', 'e', 't', 'a', 0};
unsigned short const sz_x[] = {'x', 0};
unsigned short const szToolkitBanner[] = {'T', 'e', 'l', 'v', 'a', 'n', 'i', 's', '(', 'T', 'M', ')', ' ', 'X',
                                          'M', 'P', ' ', 'L', 'i', 'b', 'r', 'a', 'r', 'y', ' ', 0};

namespace {

constexpr TPDFErrorCode kInvalidEncoding = 0x0A09C001u;
constexpr TPDFErrorCode kUnreadable = 0x0341853Fu;
constexpr TPDFErrorCode kHeaderMissing = 0x0A09C003u;
constexpr TPDFErrorCode kTrailerMissing = 0x0A09C004u;
constexpr TPDFErrorCode kAttributeMissing = 0x0A09C005u;
constexpr TPDFErrorCode kDeprecatedContent = 0x0A094006u;
constexpr TPDFErrorCode kInvalidContent = 0x0A09C006u;
constexpr TPDFErrorCode kInvalidOrder = 0x0A09C007u;
constexpr TPDFErrorCode kInvalidSpacing = 0x0A09C008u;
constexpr TPDFErrorCode kDeprecatedAttribute = 0x0A094009u;
constexpr TPDFErrorCode kDuplicateAttribute = 0x0A09400Au;
constexpr TPDFErrorCode kNoRdf = 0x0A09C401u;
constexpr TPDFErrorCode kExtraElements = 0x8A094402u;
constexpr TPDFErrorCode kXapmeta = 0x0A094406u;
constexpr TPDFErrorCode kWrongRdfNamespace = 0x0A09C40Fu;

// The RDF/XML parser of a packet reports every feature it refuses as such.
constexpr unsigned int kRdfOptions = 0xFFFFFFFFu;
// Bytes looked at to find the encoding.
constexpr uint64_t kDetectionBytes = 1024;

// Covers tab to carriage return (0x09 to 0x0D) and the blank. Other Unicode spacing, such as a
// no-break space, counts as an ordinary character.
bool IsSpace(unsigned short c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

void ReportOn(RUV::IErrorContext* pContext, RUV::CError* pError)
{
    RUV::IErrorContext::ReportError(pContext, pError);
}

// Adds packet before attr, while AttrError adds the same two properties in the opposite order;
// ContentError builds on this one and appends content as the third.
RUV::CError* PacketError(TPDFErrorCode code, char16_t const* szPacket, unsigned short const* szAttr)
{
    auto* pError = new RUV::CError(code);
    pError->GetProperties().Add("packet", W(szPacket));
    pError->GetProperties().Add("attr", szAttr);
    return pError;
}

RUV::CError* AttrError(TPDFErrorCode code, unsigned short const* szAttr, char16_t const* szPacket)
{
    auto* pError = new RUV::CError(code);
    pError->GetProperties().Add("attr", szAttr);
    pError->GetProperties().Add("packet", W(szPacket));
    return pError;
}

RUV::CError* ContentError(TPDFErrorCode code, char16_t const* szPacket, unsigned short const* szAttr,
                          unsigned short const* szContent)
{
    RUV::CError* pError = PacketError(code, szPacket, szAttr);
    pError->GetProperties().Add("content", szContent);
    return pError;
}

// The transcoded bytes in memory, with an encoding named by the XML declaration changed
// to UTF-8: the declaration still names the encoding the bytes had before transcoding,
// and the XML parser would switch to it.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> RelabelAsUtf8(RUV::IBasicStream<unsigned char>* pStream)
{
    RUV::IBasicStream<unsigned char>::TBuffer bytes;
    pStream->ReadToEnd(bytes);
    std::string text(reinterpret_cast<char const*>(bytes.data()), static_cast<size_t>(bytes.size()));
    // A UTF-8 byte order mark may precede the declaration, which then starts at offset 3 instead
    // of 0.
    size_t nStart = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (text.compare(nStart, 5, "<?xml") == 0) {
        size_t const nEnd = text.find("?>", nStart);
        // The search can run past the declaration into the document, so a hit counts only when it
        // lies before nEnd. A declaration that is not closed leaves nName at npos and the text
        // unchanged.
        size_t const nName = nEnd == std::string::npos ? nEnd : text.find("encoding", nStart);
        if (nName != std::string::npos && nName < nEnd) {
            // For a declaration with version="1.0" and then encoding="UTF-16", the quotes are
            // found at 29 and 36, and the six characters from 30 on become UTF-8.
            size_t const nOpen = text.find_first_of("'\"", nName);
            // The test on nOpen also covers npos, so text[nOpen] is read only when a quote was
            // found. The closing quote must be of the same kind as the opening one.
            size_t const nClose = nOpen < nEnd ? text.find(text[nOpen], nOpen + 1) : std::string::npos;
            if (nClose != std::string::npos && nClose < nEnd)
                text.replace(nOpen + 1, nClose - nOpen - 1, "UTF-8");
        }
    }
    if (text.empty())
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(new RUV::CMemoryStream());
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
        new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
}

// Writes a node followed by a line feed.
void WriteLine(XML::CNode* pNode, RUV::IBasicStream<unsigned char>* pStream)
{
    // A null node still gets its line feed, so the parts after it stay on lines of their own.
    if (pNode)
        pNode->Serialize(pStream);
    unsigned char const lf = '\n';
    pStream->Write(&lf, 1);
}

} // namespace

// ---------------------------------------------------------------------------
// CPacket

CPacket::CPacket(XML::CUriPool* pUriPool, RUV::IErrorContext* pParent) : RUV::CBasicErrorContext(pParent)
{
    // A packet starts with empty metadata that reports to it. ParseXml leaves this in place when
    // it finds no element to read or the graph yields no metadata.
    m_pMetadata = new CMeta(nullptr, pUriPool, this);
}

CPacket::~CPacket()
{
    m_header.Clear();
    m_trailer.Clear();
    m_pMetadata = nullptr;
}

bool CPacket::OnIsValid() const
{
    return m_pMetadata.IsValid();
}

void CPacket::OnAddContextInfo(RUV::CContextError*) {}

// Attaches the metadata to this packet as its parent context. An unusable pointer clears the
// metadata held so far and gives null as the result, so a caller can tell the two outcomes apart.
CMeta* CPacket::SetMetadata(CMeta* pMetadata)
{
    if (RUV::IsObjectAddress(pMetadata))
        pMetadata->SetParentContext(this);
    else
        pMetadata = nullptr;
    m_pMetadata = pMetadata;
    return pMetadata;
}

unsigned short const* CPacket::GetHeaderAttribute(unsigned short const* szName) const
{
    return szName ? m_header.GetEntry(szName) : nullptr;
}

// A null name is ignored and the result is true all the same, so the return value does not show
// whether anything was stored.
bool CPacket::SetHeaderAttribute(unsigned short const* szName, unsigned short const* szValue)
{
    if (szName)
        m_header.AddEntry(szName, szValue);
    return true;
}

void CPacket::DeleteHeaderAttribute(unsigned short const* szName)
{
    if (szName)
        m_header.Delete(szName);
}

unsigned short const* CPacket::GetTrailerAttribute(unsigned short const* szName) const
{
    return szName ? m_trailer.GetEntry(szName) : nullptr;
}

bool CPacket::SetTrailerAttribute(unsigned short const* szName, unsigned short const* szValue)
{
    if (szName)
        m_trailer.AddEntry(szName, szValue);
    return true;
}

void CPacket::DeleteTrailerAttribute(unsigned short const* szName)
{
    if (szName)
        m_trailer.Delete(szName);
}

bool CPacket::Serialize(RUV::IBasicStream<unsigned char>* pStream)
{
    RUV::CObjectPtr<XML::CDocument> pDocument(new XML::CDocument(nullptr, nullptr));
    RUV::CObjectPtr<XML::CDocumentFragment> pFragment(pDocument->CreateDocumentFragment());
    if (!pFragment)
        return true;
    // If the metadata held is not valid, an empty object is written in its place; m_pMetadata
    // itself is not changed.
    RUV::CObjectPtr<CMeta> pMetadata = m_pMetadata;
    if (!pMetadata.IsValid())
        pMetadata = new CMeta(nullptr, nullptr, this);

    XML::CNode* pHeader =
        pFragment->AppendChild(pDocument->CreateProcessingInstruction(sz_xpacket, szXpacketHeaderData));
    XML::CNode* pElement = pFragment->AppendChild(pMetadata->ToXmlElement(pDocument, eXMLStylePacket));
    XML::CNode* pTrailer =
        pFragment->AppendChild(pDocument->CreateProcessingInstruction(sz_xpacket, szXpacketTrailerData));
    // Each part on its own line, whatever the serialisation does between siblings.
    WriteLine(pHeader, pStream);
    WriteLine(pElement, pStream);
    WriteLine(pTrailer, pStream);
    return true;
}

// ---------------------------------------------------------------------------
// CMeta::ToXmlElement

XML::CElement* CMeta::ToXmlElement(XML::CDocument* pDocument, TXMLStyle style)
{
    if (!RUV::IsValidObject(pDocument))
        return nullptr;
    CRdfGenerator generator;
    RUV::CObjectPtr<RDF::CGraph> pGraph = generator.GenerateRdf(*this);
    XML::CUri* pRdf = pGraph->GetRdfNamespace();
    // The graph uses the namespace pool of the metadata, so a prefix already given to the RDF
    // namespace there is kept and the usual one is set only if there is none.
    if (!pGraph->GetPrefix(pRdf))
        pGraph->SetPrefix(pRdf, RDF::sz_rdf);

    XML::CElement* pElement = pDocument->CreateElement(sz_xmpmeta);
    if (!pElement)
        return nullptr;
    // The element was created without a namespace; declaring the namespace on it and then
    // assigning that declaration puts it there under the prefix x.
    XML::CNamespaceDecl* pDecl = pElement->_DeclareNamespace(pDocument->UriFromString(szXmpNamespaceUri), sz_x);
    pElement->_SetNamespaceDecl(pDecl);
    CText banner(szToolkitBanner);
    banner += RUV::CLibrary::GetInstance()->GetVersion();
    pElement->SetAttributeText(pDecl, W(u"xmptk"), banner.data());

    RDF::CXmlGenerator rdfGenerator;
    if (XML::CElement* pRdfElement = rdfGenerator.GenerateXml(*pGraph, pDocument, style))
        pElement->AppendChild(pRdfElement);
    return pElement;
}

// ---------------------------------------------------------------------------
// Reading

RUV::CObjectPtr<CPacket> CXmlParser::ParseXml(RUV::IBasicStream<unsigned char>* pBytes, RUV::CByteEncoding encoding,
                                              TConformance eConformance, bool bStrict, XML::CUri* pBaseUri,
                                              XML::CUriPool* pUriPool, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<CPacket> pResult;
    m_eConformance = eConformance;
    m_bStrict = bStrict;
    m_bInformationLoss = false;
    m_pContext = pContext;
    // The metadata and the document share one pool, so that names compare by identity.
    RUV::CObjectPtr<XML::CUriPool> pPool(RUV::IsObjectAddress(pUriPool) ? pUriPool : new XML::CUriPool);
    m_pPacket = new CPacket(pPool, pContext);

    // 1. The encoding.
    if (!encoding.IsKnown())
        encoding = RUV::DetectStreamEncoding(pBytes, kDetectionBytes);
    unsigned char kind = encoding.GetEncoding();
    // A caller may name a known encoding that is not a Unicode one. Only strict reading reports
    // this; in both cases detection on the first 1024 bytes replaces the caller's choice, and kind
    // is read again because the relabelling below depends on it. An encoding still unknown after
    // detection passes by without a report.
    if (encoding.IsKnown() && kind != RUV::CByteEncoding::eUTF8 && kind != RUV::CByteEncoding::eUTF16 &&
        kind != RUV::CByteEncoding::eUTF32) {
        if (bStrict) {
            auto* pError = new RUV::CError(kInvalidEncoding, "enc", static_cast<char const*>(encoding));
            pError->GetProperties().Add("exp", "UTF-8, UTF-16 or UTF-32");
            ReportOn(pContext, pError);
        }
        // Reading goes on with the encoding the bytes show.
        encoding = RUV::DetectStreamEncoding(pBytes, kDetectionBytes);
        kind = encoding.GetEncoding();
    }
    RUV::CByteEncoding const utf8(RUV::CByteEncoding::eUTF8, 0);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pUtf8 = RUV::TranscodeStream(pBytes, utf8, encoding, utf8, pContext);
    if (pUtf8) {
        pUtf8->Reset();
        // Text taken as UTF-8 keeps its declaration as written. After UTF-16 or UTF-32 the
        // declaration may name an encoding the bytes no longer have.
        if (kind == RUV::CByteEncoding::eUTF16 || kind == RUV::CByteEncoding::eUTF32)
            pUtf8 = RelabelAsUtf8(pUtf8);
    }

    // 2. The XML document; without strict its syntax reports are not passed on.
    RUV::CObjectPtr<XML::CDocument> pDocument;
    {
        // The suppressor lives until the end of this block, so the kUnreadable report further down
        // is passed on even without strict.
        RUV::CAutoDisposePtr<RUV::CErrorSuppressor> pSuppressor;
        if (!bStrict && RUV::IsObjectAddress(pContext) && RUV::IErrorContext::GetErrorHandler(pContext))
            pSuppressor = RUV::CAutoDisposePtr<RUV::CErrorSuppressor>(new RUV::CErrorSuppressor(pContext));
        // The document is read here and dropped: its names can live in its dictionary.
        pDocument = new XML::CDocument(pUtf8, pBaseUri, true, pPool, pContext, true);
    }
    // An unreadable document gives a null result. Failures after this point still return a packet,
    // with whatever attributes were read and empty metadata.
    if (!pDocument.IsValid()) {
        ReportOn(pDocument, new RUV::CError(kUnreadable));
        m_bInformationLoss = true;
        m_pPacket = nullptr;
        return pResult;
    }

    // 3. Header and trailer.
    std::vector<XML::CProcessingInstruction*> instructions;
    // The scan covers the direct children of the document, so an xpacket instruction inside an
    // element is not counted.
    for (XML::CNode* pChild = pDocument->_GetFirstChild(); pChild; pChild = pChild->_GetNextSibling()) {
        auto* pInstruction = dynamic_cast<XML::CProcessingInstruction*>(pChild);
        if (pInstruction && pInstruction->_HasName(sz_xpacket))
            instructions.push_back(pInstruction);
    }
    XML::CElement* pElement = nullptr;
    bool bRead = true;
    // A single instruction is taken as the header. With no trailer to mark the end, the document
    // element is read wherever it stands.
    if (instructions.size() == 1) {
        ParseHeader(instructions[0]);
        if (bStrict)
            ReportOn(pDocument, new RUV::CError(kTrailerMissing));
        pElement = pDocument->_GetDocumentElement();
    } else if (instructions.size() == 2) {
        ParseHeader(instructions[0]);
        ParseTrailer(instructions[1]);
        // With both instructions present, the first element between them is the metadata. The loop
        // starts at the header itself, which fails the cast. If no element lies between, bRead
        // stays false: the packet keeps its attributes and empty metadata, and ReadGraph, which
        // would report missing RDF, is not called.
        bRead = false;
        for (XML::CNode* p = instructions[0]; p && p != instructions[1]; p = p->_GetNextSibling()) {
            if (auto* pCandidate = dynamic_cast<XML::CElement*>(p)) {
                pElement = pCandidate;
                bRead = true;
                break;
            }
        }
    } else {
        // Reached with no instruction or with more than two; no attributes are read then, and the
        // document element is tried.
        if (bStrict) {
            ReportOn(pDocument, new RUV::CError(kHeaderMissing));
            ReportOn(pDocument, new RUV::CError(kTrailerMissing));
        }
        pElement = pDocument->_GetDocumentElement();
    }

    // 4. The metadata. The graph holds all the mapping needs: the document goes first,
    // so that the tree is built in the memory it leaves (the graph then reports straight
    // to the context, which is all the document did with its reports).
    if (bRead) {
        // The document is dropped right after this call, so the RDF parser may release its node
        // wrappers as it goes.
        RUV::CObjectPtr<RDF::CGraph> pGraph = ReadGraph(pElement, true);
        // These are plain pointers into the document and are cleared before it is released.
        instructions.clear();
        pElement = nullptr;
        pDocument = nullptr;
        if (pGraph) {
            pGraph->SetParentContext(pContext);
            if (RUV::CObjectPtr<CMeta> pMeta = MapGraph(*pGraph))
                m_pPacket->SetMetadata(pMeta);
        }
    }
    pResult = m_pPacket;
    m_pPacket = nullptr;
    m_pContext = nullptr;
    return pResult;
}

// Reads one pseudo-attribute and returns how many characters it took, counting leading white space
// and the closing quote. A text of one blank and id='W' gives 7, with nWhitespace 1, name id and
// value W. The result is 0 at the end of the text and for a malformed attribute; name and value
// are then left as they were.
unsigned long CXmlParser::ScanAttribute(unsigned short const* szText, RUV::CBasicString<unsigned short>& name,
                                        RUV::CBasicString<unsigned short>& value, int& nWhitespace)
{
    nWhitespace = 0;
    if (!szText)
        return 0;
    unsigned short const* p = szText;
    while (IsSpace(*p)) {
        ++p;
        ++nWhitespace;
    }
    if (*p == 0)
        return 0;
    unsigned short const* const pName = p;
    // The name must run straight up to the equals sign, so white space or a quote before it ends
    // the scan with an error.
    while (*p != '=') {
        if (*p == 0 || IsSpace(*p) || *p == '"' || *p == '\'') {
            RUV_LOG_ERROR("Incorrect XMP packet attribute");
            return 0;
        }
        ++p;
    }
    unsigned short const* const pNameEnd = p;
    ++p;
    // If the text ends after the equals sign, this reads the terminating zero, which is no quote
    // and so is refused.
    unsigned short const quote = *p;
    if (quote != '\'' && quote != '"') {
        RUV_LOG_ERROR("Incorrect XMP packet attribute");
        return 0;
    }
    ++p;
    unsigned short const* const pValue = p;
    // Either quote character, an equals sign or the end stops the value. A value in single quotes
    // therefore cannot hold a double quote or an equals sign: the stop is then not at the opening
    // kind of quote, and the attribute is refused.
    while (*p != '\'' && *p != '"' && *p != '=' && *p != 0)
        ++p;
    if (*p != quote) {
        RUV_LOG_ERROR("XMP packet attributes must be enclosed with single or double quotes");
        return 0;
    }
    name.Set(pName, static_cast<uint64_t>(pNameEnd - pName));
    value.Set(pValue, static_cast<uint64_t>(p - pValue));
    return static_cast<unsigned long>(p + 1 - szText);
}

namespace {

// The pseudo-attributes of a header or trailer, one after the other. Under strict
// reading, spacing other than one blank before an attribute after the first is reported
// on the instruction.
class CAttributeReader {
public:
    CAttributeReader(XML::CProcessingInstruction* pInstruction, char16_t const* szPacket, bool bStrict)
        : m_data(pInstruction->_GetValue()), m_pInstruction(pInstruction), m_szPacket(szPacket), m_bStrict(bStrict)
    {
    }

    // Reads the attribute with index i into name and value; false at the end of the list.
    bool Next(int i, CText& name, CText& value)
    {
        int nWhitespace = 0;
        unsigned long const n = CXmlParser::ScanAttribute(m_data.data() + m_nPosition, name, value, nWhitespace);
        // Zero also stands for a malformed attribute, so whatever follows one in the instruction
        // is not read.
        if (n == 0)
            return false;
        m_nPosition += n;
        // The white space counted is what stands before this attribute. None at all is reported as
        // well, because a name may follow directly on the closing quote before it.
        if (m_bStrict && nWhitespace != 1 && i != 0) {
            auto* pError = new RUV::CError(kInvalidSpacing);
            pError->GetProperties().Add("attr", W(m_szPacket));
            ReportOn(m_pInstruction, pError);
        }
        return true;
    }

private:
    CText const m_data;
    XML::CProcessingInstruction* m_pInstruction;
    char16_t const* m_szPacket;
    bool m_bStrict;
    // Offset in m_data of the first character not yet taken; it grows by what ScanAttribute
    // returns.
    unsigned long m_nPosition = 0;
};

// The begin value names the byte order mark: the character itself, or the bytes of the
// mark in UTF-8 or UTF-16 taken one byte per character (a packet re-encoded without
// regard to its header spells the mark so).
bool IsByteOrderMark(CText const& value)
{
    static unsigned short const s_aForms[][4] = {{0xFEFF, 0}, {0xEF, 0xBB, 0xBF, 0}, {0xFE, 0xFF, 0}, {0xFF, 0xFE, 0}};
    for (auto const& form : s_aForms)
        if (value == form)
            return true;
    return false;
}

} // namespace

// Checks begin and id without storing them and puts the other attributes on the packet, where the
// first value of a repeated name is kept. Reading without strict stores the same things and leaves
// out the reports.
void CXmlParser::ParseHeader(XML::CProcessingInstruction* pInstruction)
{
    if (!RUV::IsValidObject(pInstruction) || !m_pPacket)
        return;
    CAttributeReader reader(pInstruction, u"header", m_bStrict);
    bool bBegin = false;
    bool bId = false;
    CText name;
    CText value;
    for (int i = 0; reader.Next(i, name, value); ++i) {
        if (name == sz_begin) {
            if (m_bStrict) {
                if (bBegin)
                    ReportOn(pInstruction, AttrError(kDuplicateAttribute, name, u"header"));
                // The value is judged only when begin comes first; in another place just the order
                // is reported. An empty value gets the code for deprecated content, and one that
                // is no byte order mark the code for invalid content.
                if (i == 0 && !IsByteOrderMark(value))
                    ReportOn(pInstruction, ContentError(value.empty() ? kDeprecatedContent : kInvalidContent,
                                                        u"header", name, value));
                if (i != 0)
                    ReportOn(pInstruction, PacketError(kInvalidOrder, u"header", name));
            }
            // Set after the checks so that the first begin is not taken for a repetition. If the
            // first two attributes are both begin, the second gives two reports, one as a
            // duplicate and one for its order.
            bBegin = true;
        } else if (name == sz_id) {
            if (m_bStrict) {
                if (bId)
                    ReportOn(pInstruction, AttrError(kDuplicateAttribute, name, u"header"));
                if (i == 1 && value != szPacketId)
                    ReportOn(pInstruction, ContentError(kInvalidContent, u"header", name, value));
                if (i != 1)
                    ReportOn(pInstruction, PacketError(kInvalidOrder, u"header", name));
            }
            bId = true;
        } else if (!m_pPacket->GetHeaderAttribute(name)) {
            m_pPacket->SetHeaderAttribute(name, value);
        } else if (m_bStrict) {
            ReportOn(pInstruction, AttrError(kDuplicateAttribute, name, u"header"));
        }
    }
    if (!m_bStrict)
        return;
    if (!bId)
        ReportOn(pInstruction, AttrError(kAttributeMissing, sz_id, u"header"));
    if (!bBegin)
        ReportOn(pInstruction, AttrError(kAttributeMissing, sz_begin, u"header"));
    // These two names were stored like ordinary attributes in the loop, so the test has to come
    // after it.
    if (m_pPacket->GetHeaderAttribute(sz_bytes))
        ReportOn(pInstruction, PacketError(kDeprecatedAttribute, u"header", sz_bytes));
    if (m_pPacket->GetHeaderAttribute(sz_encoding))
        ReportOn(pInstruction, PacketError(kDeprecatedAttribute, u"header", sz_encoding));
}

// Works like ParseHeader, except that end also takes effect on the packet: w clears the read-only
// flag and r sets it, with or without strict. Another value leaves the flag alone, and of several
// valid ends the last one decides.
void CXmlParser::ParseTrailer(XML::CProcessingInstruction* pInstruction)
{
    if (!RUV::IsValidObject(pInstruction) || !m_pPacket)
        return;
    CAttributeReader reader(pInstruction, u"trailer", m_bStrict);
    bool bEnd = false;
    CText name;
    CText value;
    for (int i = 0; reader.Next(i, name, value); ++i) {
        if (name == sz_end) {
            if (m_bStrict) {
                if (bEnd)
                    ReportOn(pInstruction, AttrError(kDuplicateAttribute, name, u"trailer"));
                if (i != 0)
                    ReportOn(pInstruction, PacketError(kInvalidOrder, u"trailer", name));
            }
            if (value == sz_w)
                m_pPacket->SetIsReadOnly(false);
            else if (value == sz_r)
                m_pPacket->SetIsReadOnly(true);
            else if (m_bStrict)
                ReportOn(pInstruction, ContentError(kInvalidContent, u"trailer", name, value));
            bEnd = true;
        } else if (!m_pPacket->GetTrailerAttribute(name)) {
            m_pPacket->SetTrailerAttribute(name, value);
        } else if (m_bStrict) {
            ReportOn(pInstruction, AttrError(kDuplicateAttribute, name, u"trailer"));
        }
    }
    if (m_bStrict && !bEnd)
        ReportOn(pInstruction, AttrError(kAttributeMissing, sz_end, u"trailer"));
}

// Reads metadata from an element directly, without header or trailer. Conformance, strictness and
// context are taken from the members as they stand, and the result is null when no graph or no
// metadata comes out.
RUV::CObjectPtr<CMeta> CXmlParser::ParseMeta(XML::CElement* pElement)
{
    RUV::CObjectPtr<CMeta> pResult;
    if (RUV::CObjectPtr<RDF::CGraph> pGraph = ReadGraph(pElement))
        pResult = MapGraph(*pGraph);
    return pResult;
}

// Goes from the given element down to rdf:RDF, through an xmpmeta or xapmeta wrapper if there is
// one, and parses it. Where no RDF element is found, the result is null, the error is reported and
// m_bInformationLoss is set.
RUV::CObjectPtr<RDF::CGraph> CXmlParser::ReadGraph(XML::CElement* pElement, bool bOwnDocument)
{
    RUV::CObjectPtr<RDF::CGraph> pResult;
    if (!RUV::IsValidObject(pElement)) {
        ReportOn(nullptr, new RUV::CError(kNoRdf));
        m_bInformationLoss = true;
        return pResult;
    }
    XML::CDocument* pDocument = pElement->_GetOwnerDocument();
    if (!RUV::IsValidObject(pDocument)) {
        ReportOn(nullptr, new RUV::CError(kNoRdf));
        m_bInformationLoss = true;
        return pResult;
    }

    XML::CElement* pRdf = pElement;
    // The URIs are compared by address, which works because UriFromString returns the object the
    // pool holds for that text.
    if (pElement->_GetNamespace() == pDocument->UriFromString(szXmpNamespaceUri)) {
        CText const localName(pElement->_GetLocalName());
        bool const bXapmeta = localName == sz_xapmeta;
        if (bXapmeta && m_bStrict)
            ReportOn(pDocument, new RUV::CError(kXapmeta));
        if (bXapmeta || localName == sz_xmpmeta) {
            // Only the first element in the wrapper is read. Others are passed over, and strict
            // reading reports them.
            pRdf = pElement->_GetFirstChildElement();
            if (!pRdf) {
                ReportOn(pDocument, new RUV::CError(kNoRdf));
                m_bInformationLoss = true;
                return pResult;
            }
            if (pRdf->_GetNextSiblingElement() && m_bStrict)
                ReportOn(pDocument, new RUV::CError(kExtraElements));
        }
    }

    XML::CUri* pRdfNamespace = nullptr;
    XML::CUri* pStandard = pDocument->UriFromString(RDF::szRdfNamespaceUri);
    bool const bNamedRdf = pRdf->_HasLocalName(RDF::sz_RDF);
    if (bNamedRdf && pRdf->_GetNamespace() == pStandard) {
        pRdfNamespace = pStandard;
    } else if (bNamedRdf && pRdf->_HasPrefix(RDF::sz_rdf)) {
        // An element RDF with the prefix rdf but a different namespace is accepted too. Its own
        // namespace is then handed to the parser as the RDF namespace, so that the names inside it
        // are recognised.
        pRdfNamespace = pRdf->_GetNamespace();
        if (m_bStrict) {
            XML::CUri* pOwn = pRdf->_GetNamespace();
            ReportOn(pDocument, new RUV::CError(kWrongRdfNamespace, "ns", pOwn ? pOwn->_GetString() : nullptr));
        }
    } else {
        ReportOn(pDocument, new RUV::CError(kNoRdf));
        m_bInformationLoss = true;
        return pResult;
    }

    RUV::CObjectPtr<RDF::CGraph> pGraph;
    {
        // This suppressor sits on the document and covers just the RDF parser; the reports about
        // the wrapper and the namespace were made before it.
        RUV::CAutoDisposePtr<RUV::CErrorSuppressor> pSuppressor;
        if (!m_bStrict && RUV::IsObjectAddress(m_pContext) && RUV::IErrorContext::GetErrorHandler(m_pContext))
            pSuppressor = RUV::CAutoDisposePtr<RUV::CErrorSuppressor>(new RUV::CErrorSuppressor(pDocument));
        RDF::CXmlParser parser;
        unsigned int const nRelease = RDF::CXmlParser::eOptionReleaseWrappers;
        // For a document that belongs to the caller, the bit for releasing wrappers is masked out
        // and all other options stay on.
        unsigned int const nOptions = bOwnDocument ? kRdfOptions : kRdfOptions & ~nRelease;
        pGraph = parser.ParseXml(*pRdf, nOptions, pRdfNamespace);
    }
    return pGraph;
}

// Uses the packet as the context of the new metadata. The loss flag is raised here but not
// lowered, so a loss noted earlier in the run survives a mapping that went well.
RUV::CObjectPtr<CMeta> CXmlParser::MapGraph(RDF::CGraph& graph)
{
    CRdfParser mapping;
    RUV::CObjectPtr<CMeta> pResult = mapping.ParseRdf(graph, m_eConformance, m_pPacket, m_bStrict);
    if (mapping.GetInformationLoss())
        m_bInformationLoss = true;
    return pResult;
}

} // namespace XMP
