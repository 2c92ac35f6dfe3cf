// The document metadata: reading and writing the XMP packet of the Metadata stream, the
// typed getters and setters of the standard entries, and keeping Info in step with XMP.
#include <rudadu/document/pdfmetadata.h>

#include "pdfmetadatainternal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/document/pdfxmpenvironment.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdate.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace PDF {

using MetadataInternal::TText;
using MetadataInternal::W;

// One standard entry: its Info key, its XMP property with the kind of mapping, and the
// older properties of the same meaning that getters fall back to (outside PDF/A) and
// setters remove.
struct SMetadataEntry {
    // The name is null exactly where the schema is eSchemaNone, which marks an unused slot.
    struct SProperty {
        XMP::TPredefinedSchema eSchema;
        char16_t const* szName;
    };

    char const* szKey;
    SProperty property;
    // Decides which node type is created from an Info text and how a property is turned back into
    // text.
    CXMPHelper::TType eType;
    // Used slots come first: FindProperty stops at the first eSchemaNone, so an entry after an
    // empty slot would not be read.
    SProperty aFallbacks[2];
};

namespace {

// Reported when the metadata stream itself is unusable.
constexpr TPDFErrorCode c_warnInvalidXmp = 0x0341853Fu;
// Reported through RemovedError when a property is dropped.
constexpr TPDFErrorCode c_warnRemoved = 0x0A09C8C1u;

using XMP::eSchemaDublinCore;
using XMP::eSchemaNone;
using XMP::eSchemaPDF;
using XMP::eSchemaXMPBasic;

// A title is looked up as dc:title, then as Title in the XMP basic schema, then as Title in the
// PDF schema.
SMetadataEntry const c_title = {"Title", {eSchemaDublinCore, u"title"}, CXMPHelper::eTypeLangAlt,
                                {{eSchemaXMPBasic, u"Title"}, {eSchemaPDF, u"Title"}}};
// SetEntry recognises this entry and c_keywords by address, so they must be passed by reference
// and not as copies.
SMetadataEntry const c_author = {"Author", {eSchemaDublinCore, u"creator"}, CXMPHelper::eTypeSeq,
                                 {{eSchemaXMPBasic, u"Author"}, {eSchemaPDF, u"Author"}}};
SMetadataEntry const c_subject = {"Subject", {eSchemaDublinCore, u"description"}, CXMPHelper::eTypeLangAlt,
                                  {{eSchemaXMPBasic, u"Description"}, {eSchemaPDF, u"Subject"}}};
SMetadataEntry const c_creator = {"Creator", {eSchemaXMPBasic, u"CreatorTool"}, CXMPHelper::eTypeText,
                                  {{eSchemaPDF, u"Creator"}, {eSchemaNone, nullptr}}};
SMetadataEntry const c_producer = {"Producer", {eSchemaPDF, u"Producer"}, CXMPHelper::eTypeText,
                                   {{eSchemaNone, nullptr}, {eSchemaNone, nullptr}}};
// The one entry with a second property: dc:subject holds the same keywords as a bag, kept up by
// SetEntry and filled by Harmonize when it is missing.
SMetadataEntry const c_keywords = {"Keywords", {eSchemaPDF, u"Keywords"}, CXMPHelper::eTypeText,
                                   {{eSchemaNone, nullptr}, {eSchemaNone, nullptr}}};
SMetadataEntry const c_creationDate = {"CreationDate", {eSchemaXMPBasic, u"CreateDate"}, CXMPHelper::eTypeDate,
                                       {{eSchemaPDF, u"CreationDate"}, {eSchemaNone, nullptr}}};
SMetadataEntry const c_modDate = {"ModDate", {eSchemaXMPBasic, u"ModifyDate"}, CXMPHelper::eTypeDate,
                                  {{eSchemaPDF, u"ModDate"}, {eSchemaNone, nullptr}}};

// The order in which Harmonize brings the entries in step.
SMetadataEntry const* const c_apHarmonized[] = {&c_title,   &c_author,       &c_subject,  &c_creator,
                                                &c_creationDate, &c_keywords, &c_modDate, &c_producer};

// The language tag XMP uses for the default item of a language alternative.
unsigned short const* XDefault()
{
    return W(u"x-default");
}

// The text of a PDF text string object; empty for anything else.
TText InfoText(CObjectPtr const& pValue)
{
    if (!pValue->IsString())
        return TText();
    CTextString const text(pValue->GetStringValue());
    return TText(text.GetUnicode());
}

CObjectPtr TextObject(unsigned short const* szText)
{
    return CObjectPtr(new CStringObject(CTextString(szText)));
}

// Control characters other than tab, line feed and carriage return become spaces.
void ReplaceControlCharacters(TText& text)
{
    // XML 1.0 cannot carry the other characters below 32, so they have to go before a literal is
    // made from Info text. Replacing rather than deleting keeps words apart and the length
    // unchanged.
    for (uint64_t i = 0; i < text.size(); ++i) {
        unsigned short& c = text[i];
        if (c < 32 && c != 9 && c != 10 && c != 13)
            c = ' ';
    }
}

} // namespace

namespace MetadataInternal {

// Widens byte by byte without decoding, which is right for the ASCII keys and prefixes it is used
// for. Null gives an empty text.
TText Widen(char const* szText)
{
    TText text;
    for (char const* p = szText; p && *p; ++p)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*p));
    return text;
}

RUV::CBasicString<char> Utf8(unsigned short const* szText)
{
    if (!szText)
        return RUV::CBasicString<char>();
    size_t const nNeeded = UTF16_to_UTF8(szText, static_cast<size_t>(-1), nullptr, 0);
    if (nNeeded == 0)
        return RUV::CBasicString<char>();
    // The conversion writes straight into the buffer, so the string's length has to be adjusted
    // afterwards.
    RUV::CBasicString<char> text(static_cast<uint64_t>(nNeeded));
    UTF16_to_UTF8(szText, static_cast<size_t>(-1), text.data(), nNeeded);
    text.AdjustLength(RUV::CBasicString<char>::npos);
    return text;
}

RUV::CError* RemovedError(char const* szCause)
{
    return new RUV::CError(c_warnRemoved, "cause", szCause);
}

} // namespace MetadataInternal

// ---------------------------------------------------------------------------------------
// History events

CXMPHistoryEvent::CXMPHistoryEvent(unsigned short const* szAction, unsigned short const* szParameters)
    : m_action(szAction), m_parameters(szParameters)
{
}

CXMPHistoryEvent::~CXMPHistoryEvent() = default;

// ---------------------------------------------------------------------------------------
// Construction

CMetadata::CMetadata(CDocument* pDocument, PDF::CObject* pInfo, XMP::CPacket* pPacket)
    : m_pDocument(pDocument), m_pInfo(pInfo), m_pPacket(pPacket)
{
}

// Info and the document are set before Parse runs, because Parse needs the document for its XMP
// environment and for reporting errors. The two stores are not harmonised here.
CMetadata::CMetadata(CDocument* pDocument, PDF::CObject* pInfo, TByteStream* pXmp)
    : m_pDocument(pDocument), m_pInfo(pInfo), m_pXmpStream(pXmp)
{
    Parse();
}

CMetadata::CMetadata(CDocument* pDocument, PDF::CObject* pInfo, PDF::CObject* pMetadataStream)
    : m_pDocument(pDocument), m_pInfo(pInfo)
{
    // Only a stream holds XMP; anything else in the catalog's Metadata is replaced when
    // written.
    if (RUV::IsObjectAddress(pMetadataStream) && pMetadataStream->IsStream()) {
        // Left null for anything that is not a stream, which makes StoreXmp create a new object
        // instead of writing into the old one.
        m_pMetadataStream = pMetadataStream;
        m_pXmpStream = m_pMetadataStream->GetDecodedStream();
        Parse();
    }
}

// Releases the references and writes nothing: XMP changes that were not passed through StoreXmp
// are gone.
CMetadata::~CMetadata()
{
    m_aHistoryEvents.Clear();
    m_aHistoryPostEvents.Clear();
    m_pMetadataStream = nullptr;
    m_pXmpStream = nullptr;
    m_pPacket = nullptr;
    m_pInfo = nullptr;
}

// Parses without touching the members, so callers can decide whether to take the result. Without
// an XMP environment it returns before setting the loss flag, which is why callers initialise
// theirs to false.
RUV::CObjectPtr<XMP::CPacket> CMetadata::ParseBytes(TByteStream* pBytes, bool* pbLoss)
{
    CXMPEnvironment* pEnvironment = m_pDocument ? m_pDocument->GetXMPEnvironment() : nullptr;
    if (!pEnvironment)
        return RUV::CObjectPtr<XMP::CPacket>();
    // The stream may have been read before; parsing must start at its first byte.
    pBytes->Reset();
    XMP::CXmlParser parser;
    RUV::CObjectPtr<XMP::CPacket> const pPacket =
        parser.ParseXml(pBytes, RUV::CByteEncoding(), XMP::eConformancePDFA1, false, nullptr,
                        pEnvironment->GetUriPool(), pEnvironment->GetContext());
    *pbLoss = parser.GetInformationLoss();
    // An invalid packet is turned into an empty pointer, so callers have one test for failure.
    return pPacket.IsValid() ? pPacket : RUV::CObjectPtr<XMP::CPacket>();
}

void CMetadata::Parse()
{
    if (!RUV::IsObjectAddress(m_pXmpStream.get()))
        return;
    CFile* pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    // An unreadable stream is reported and counts as lost information. SetDirty also drops the
    // stream, so it is not handed out by GetXmpStream as cached XMP.
    if (!m_pXmpStream->IsValid()) {
        RUV::IErrorContext::ReportError(pFile, new CError(c_warnInvalidXmp, 0));
        m_bInformationLoss = true;
        SetDirty();
        return;
    }
    // An empty stream loses nothing, so there is no warning. Marking it dirty lets a packet be
    // written in its place once one exists.
    if (m_pXmpStream->GetLength() == 0) {
        SetDirty();
        return;
    }
    bool bLoss = false;
    RUV::CObjectPtr<XMP::CPacket> const pPacket = ParseBytes(m_pXmpStream.get(), &bLoss);
    m_bInformationLoss = bLoss;
    // If parsing failed the packet is empty, but the stream member is kept and nothing is marked
    // dirty, so GetXmpStream still returns the original bytes.
    m_pPacket = pPacket;
}

// ---------------------------------------------------------------------------------------
// The document's compliance

CCompliance const* CMetadata::Compliance() const
{
    // Null without a document. The queries below turn that into false or 0, except NamesNoVersion,
    // which answers true.
    return m_pDocument ? &m_pDocument->GetCompliance() : nullptr;
}

bool CMetadata::IsPDFA() const
{
    CCompliance const* pCompliance = Compliance();
    return pCompliance && pCompliance->IsPDFA();
}

bool CMetadata::IsPdf2() const
{
    CCompliance const* pCompliance = Compliance();
    return pCompliance && pCompliance->GetVersion().GetMajor() > 1;
}

// True without a document as well. In SetEntry and SetTrapped this asks for an XMP packet, though
// GetXmp can create one only if there is a document.
bool CMetadata::NamesNoVersion() const
{
    CCompliance const* pCompliance = Compliance();
    return !pCompliance || pCompliance->IsEmpty();
}

// Zero outside PDF/A, so a comparison such as PDFAPart() > 1 needs no separate test for PDF/A.
int CMetadata::PDFAPart() const
{
    CCompliance const* pCompliance = Compliance();
    return pCompliance && pCompliance->IsPDFA() ? pCompliance->GetPDFAPart() : 0;
}

// Zero outside PDF/A, for the same reason as PDFAPart.
int CMetadata::ConformanceLevel() const
{
    CCompliance const* pCompliance = Compliance();
    return pCompliance && pCompliance->IsPDFA() ? pCompliance->GetConformanceLevel() : 0;
}

// Looks at the packet that is there and never creates one; call GetXmp(true) first where one is
// needed.
XMP::CMeta* CMetadata::Meta() const
{
    XMP::CMeta* pMeta = m_pPacket.IsValid() ? m_pPacket->GetMetadata() : nullptr;
    return RUV::IsObjectAddress(pMeta) ? pMeta : nullptr;
}

// Null when there is no packet, since the namespace reference is obtained from the packet's
// metadata.
XML::CUri* CMetadata::Schema(int eSchema) const
{
    XMP::CMeta* pMeta = Meta();
    return pMeta ? pMeta->GetPredefinedSchema(static_cast<XMP::TPredefinedSchema>(eSchema)) : nullptr;
}

// A prefix that is already bound stays, so a packet read from a file keeps its own spelling. The
// metadata pointer must not be null.
void CMetadata::BindPrefix(XMP::CMeta* pMeta, int eSchema) const
{
    auto const e = static_cast<XMP::TPredefinedSchema>(eSchema);
    XML::CUri* pNamespace = pMeta->GetPredefinedSchema(e);
    if (pNamespace && !pMeta->GetPrefix(pNamespace))
        pMeta->SetPrefix(pNamespace, MetadataInternal::Widen(XMP::GetPredefinedSchemaPrefix(e)).data());
}

// ---------------------------------------------------------------------------------------
// The two stores

XMP::CPacket* CMetadata::GetXmp(bool bCreate)
{
    if (!m_pPacket.IsValid() && bCreate && m_pDocument) {
        if (CXMPEnvironment* pEnvironment = m_pDocument->GetXMPEnvironment()) {
            // The packet must be in the member before Harmonize runs, as that works through
            // Meta(). Harmonize then moves existing Info values into the new packet. This path is
            // also taken when the original XMP could not be parsed, so creating a packet means
            // replacing that XMP at the next store.
            m_pPacket = pEnvironment->CreatePacket();
            Harmonize();
        }
    }
    return m_pPacket.IsValid() ? m_pPacket.get() : nullptr;
}

// Replaces the packet without checking it. The old XMP is gone even if the new pointer is null; in
// that case Harmonize has nothing to do and returns true.
bool CMetadata::SetXmp(XMP::CPacket* pPacket)
{
    m_pPacket = pPacket;
    SetDirty();
    return Harmonize();
}

// Parses before it changes anything: an invalid, empty or unparsable stream returns false and
// leaves packet, loss flag and dirty state as they were. After success the new XMP wins over Info,
// and Info values it lacks are moved into it.
bool CMetadata::SetXmp(TByteStream* pXmp)
{
    if (!RUV::IsValidObject(pXmp) || pXmp->GetLength() == 0)
        return false;
    bool bLoss = false;
    RUV::CObjectPtr<XMP::CPacket> const pPacket = ParseBytes(pXmp, &bLoss);
    if (!pPacket.IsValid())
        return false;
    m_bInformationLoss = bLoss;
    m_pPacket = pPacket;
    SetDirty();
    Harmonize();
    return true;
}

// Returns the Info object, or an empty pointer if there is none and none was asked for or could be
// created.
CObjectPtr CMetadata::GetInfo(bool bCreate)
{
    if (!RUV::IsObjectAddress(m_pInfo.get()) && bCreate && m_pDocument && m_pDocument->GetFile()) {
        CObjectPtr const pInfo = m_pDocument->GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        if (RUV::IsObjectAddress(pInfo.get())) {
            // The dictionary is put in and the member set before Harmonize, which returns at once
            // without an Info object. Harmonize then fills the new dictionary from XMP.
            pInfo->SetValueObject(CObjectPtr(new CDictionaryObject()));
            m_pInfo = pInfo;
            Harmonize();
        }
    }
    return m_pInfo;
}

// Both steps are needed. With the cache kept, GetXmpStream would return the old bytes; without the
// flag, it would decode the stored stream instead of serialising the packet.
void CMetadata::SetDirty()
{
    m_pXmpStream = nullptr;
    m_bDirty = true;
}

// Looks in three places in turn: the cached bytes, the packet if it is dirty or there is no stream
// object yet, and finally the decoded data of the stored stream. The returned pointer is borrowed
// from m_pXmpStream and is good until that member changes, for instance through SetDirty.
TByteStream* CMetadata::GetXmpStream(bool bCreate)
{
    if (RUV::IsObjectAddress(m_pXmpStream.get()))
        return m_pXmpStream.get();
    if (!RUV::IsObjectAddress(m_pMetadataStream.get()) || m_bDirty) {
        XMP::CPacket* pPacket = GetXmp(bCreate);
        if (RUV::IsObjectAddress(pPacket)) {
            CByteStreamPtr const pBytes(new RUV::CMemoryStream());
            // The fresh bytes are not in the document yet, so they count as unsaved until StoreXmp
            // has written them.
            m_bDirty = true;
            // Nothing is cached if serialising fails, so a later call tries again.
            if (!pPacket->Serialize(pBytes.get()))
                return nullptr;
            m_pXmpStream = pBytes;
            return m_pXmpStream.get();
        }
        // Without a packet to write, the stream's own data stays what it was: XMP that
        // could not be read is kept rather than deleted.
        if (!RUV::IsObjectAddress(m_pMetadataStream.get()))
            return nullptr;
    }
    m_pXmpStream = m_pMetadataStream->GetDecodedStream();
    return m_pXmpStream.get();
}

// Writes the current XMP into the metadata stream object and returns that object for the catalog,
// or an empty pointer if there is nothing to store. Bytes are fetched first, because that step may
// create or harmonise the packet and so change the dirty flag tested below.
CObjectPtr CMetadata::StoreXmp(bool bCreate)
{
    TByteStream* pBytes = GetXmpStream(bCreate);
    if (!RUV::IsObjectAddress(pBytes))
        return CObjectPtr();
    if (!m_pPacket.IsValid())
        // The original stream, unchanged: there is nothing valid to write in its place.
        return m_pMetadataStream;
    if (!RUV::IsObjectAddress(m_pMetadataStream.get())) {
        CFile* pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
        if (!pFile)
            return CObjectPtr();
        m_pMetadataStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (!RUV::IsObjectAddress(m_pMetadataStream.get()))
            return CObjectPtr();
        // A new object is empty, so it has to be written even if the packet has not changed.
        m_bDirty = true;
    } else if (!m_bDirty) {
        return m_pMetadataStream;
    }
    // The pointer is borrowed from m_pXmpStream. This reference keeps the bytes alive while they
    // are encoded, even if the member is cleared on the way.
    CByteStreamPtr const pHold(pBytes);
    // Serialising or an earlier reader may have left the position at the end.
    pBytes->Reset();
    m_pMetadataStream->Encode(pBytes, nullptr, CObjectPtr::Null);
    m_pMetadataStream->AddEntry("Type", CObjectPtr(new CNameObject("Metadata")));
    m_pMetadataStream->AddEntry("Subtype", CObjectPtr(new CNameObject("XML")));
    m_pMetadataStream->Store(true);
    // The cache is given up and the flag cleared only after storing. The next GetXmpStream then
    // decodes what was written.
    m_pXmpStream = nullptr;
    m_bDirty = false;
    return m_pMetadataStream;
}

// ---------------------------------------------------------------------------------------
// Info

void CMetadata::SetInfoValue(char const* szKey, CObjectPtr const& pValue)
{
    // Does not create Info. A caller that needs the value there calls GetInfo(true) first.
    if (!RUV::IsObjectAddress(m_pInfo.get()))
        return;
    // An equal value is not written again, so an unchanged Info stays out of an
    // incremental update.
    CObjectPtr const pOld = m_pInfo->GetEntry(szKey);
    // Compares the stored bytes, not the decoded text: the same words in another encoding count as
    // a change and are written.
    if (pOld->IsString() && pValue->IsString() && pOld->GetStringValue() == pValue->GetStringValue())
        return;
    if (pOld->IsName() && pValue->IsName() && pOld->NameIs(pValue->GetName()))
        return;
    m_pInfo->AddEntry(szKey, pValue);
}

// Looks for the key first, so a dictionary that does not have it is not touched.
void CMetadata::DeleteInfoKey(char const* szKey)
{
    if (RUV::IsObjectAddress(m_pInfo.get()) && m_pInfo->GetIndex(szKey) >= 0)
        m_pInfo->DeleteEntry(szKey);
}

// The Info value the getters may use when XMP has no property. For PDF/A parts above 1 this is
// empty even if Info has the key.
CObjectPtr CMetadata::InfoFallback(char const* szKey) const
{
    // Parts 2 and 3 of PDF/A describe the document in XMP alone.
    if (!RUV::IsObjectAddress(m_pInfo.get()) || PDFAPart() > 1)
        return CObjectPtr();
    return m_pInfo->GetEntry(szKey);
}

// ---------------------------------------------------------------------------------------
// Harmonising

bool CMetadata::Harmonize()
{
    // Needs both stores; with just one there is nothing to compare, and that counts as success.
    XMP::CMeta* pMeta = Meta();
    if (!RUV::IsObjectAddress(m_pInfo.get()) || !pMeta)
        return true;
    SetDirty();
    for (SMetadataEntry const* pEntry : c_apHarmonized)
        Harmonize(pEntry->szKey, Schema(pEntry->property.eSchema), W(pEntry->property.szName), pEntry->eType);
    // Trapped is no row of the table because Info holds it as a name and PDF/A treats it
    // differently. SetTrapped calls GetXmp and GetInfo, but both stores exist at this point, so
    // neither creates one and calls Harmonize again.
    bool bTrapped = false;
    if (GetTrapped(bTrapped))
        SetTrapped(&bTrapped, eSetDefault);

    XML::CUri* pPdf = Schema(eSchemaPDF);
    XML::CUri* pDc = Schema(eSchemaDublinCore);
    // Read after the loop above, which may just have moved Keywords from Info into XMP. An
    // existing dc:subject is left alone.
    XMP::CNode const* pKeywords = pMeta->_GetProperty(pPdf, W(u"Keywords"));
    unsigned short const* szKeywords = pKeywords ? pKeywords->_GetTextContent() : nullptr;
    if (szKeywords && !pMeta->_GetProperty(pDc, W(u"subject"))) {
        RUV::CObjectPtr<XMP::CBag> const pBag(pMeta->CreateBag());
        CXMPHelper::ParseKeywords(szKeywords, pBag);
        pMeta->_SetProperty(pDc, W(u"subject"), pBag);
    }
    for (XMP::TPredefinedSchema e : {eSchemaXMPBasic, eSchemaPDF, eSchemaDublinCore})
        BindPrefix(pMeta, e);
    return true;
}

// Brings one entry in step, with XMP as the winner. With Info "A" and XMP "B", the Info key is
// deleted and then written again as "B". With Info alone, the value first becomes a property and
// is then written back from it. With XMP alone, only the second half runs.
bool CMetadata::Harmonize(char const* szKey, XML::CUri* pNamespace, unsigned short const* szName,
                          CXMPHelper::TType eType)
{
    XMP::CMeta* pMeta = Meta();
    bool const bInfo = RUV::IsObjectAddress(m_pInfo.get());
    CObjectPtr const pValue = bInfo ? m_pInfo->GetEntry(szKey) : CObjectPtr();
    bool const bValue = RUV::IsObjectAddress(pValue.get());
    XMP::CNode* pProperty = pMeta ? pMeta->_GetProperty(pNamespace, szName) : nullptr;
    if (!bValue && !pProperty)
        return true;

    if (bValue && pProperty) {
        // Deleting at once is enough: the second half writes the XMP value back, and where it does
        // not, as for texts in PDF 2.0, the key is meant to be gone.
        DeleteInfoKey(szKey);
    } else if (bValue && pMeta) {
        // Info to XMP.
        TText text = InfoText(pValue);
        // Also the case when the Info value is not a string. No empty property is made from it.
        if (text.empty()) {
            DeleteInfoKey(szKey);
            return true;
        }
        // Has to come before the literals are created, since XML cannot hold these characters.
        ReplaceControlCharacters(text);
        RUV::CObjectPtr<XMP::CNode> pNew;
        switch (eType) {
        case CXMPHelper::eTypeText:
            pNew = pMeta->CreateLiteral(text.data(), nullptr);
            break;
        case CXMPHelper::eTypeLangAlt: {
            RUV::CObjectPtr<XMP::CAlt> const pAlt(pMeta->CreateAlt());
            // Info names no language, so the text becomes the default item.
            pAlt->Add(RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(text.data(), XDefault())));
            pNew = pAlt.get();
            break;
        }
        case CXMPHelper::eTypeSeq: {
            RUV::CObjectPtr<XMP::CSeq> const pSeq(pMeta->CreateSeq());
            // The whole text becomes one item: "A; B" stays a single author and is not split.
            pSeq->Add(RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(text.data(), nullptr)));
            pNew = pSeq.get();
            break;
        }
        case CXMPHelper::eTypeDate: {
            RUV::CDate date;
            // A date that cannot be read is removed from Info, since there is no valid XMP value
            // to make from it.
            if (!date.Set(text.data(), RUV::CDate::eDatePDF) || !date.IsValid()) {
                DeleteInfoKey(szKey);
                return true;
            }
            pNew = pMeta->CreateLiteral(&date);
            break;
        }
        }
        // If no node could be created, the Info value stays as the only copy.
        if (!pNew)
            return true;
        // From here on pProperty is the new node, so the second half reads the value from XMP
        // whichever way it got there.
        pProperty = pMeta->_SetProperty(pNamespace, szName, pNew);
        SetDirty();
        DeleteInfoKey(szKey);
        // PDF/A levels u and a describe the document in XMP alone: the value moved
        // there, and Info does not get it back.
        if (ConformanceLevel() > 1)
            return true;
    } else if (bValue) {
        // There is no packet to move the value to, so Info keeps it.
        return true;
    }

    // XMP to Info.
    if (eType != CXMPHelper::eTypeDate && IsPdf2())
        return true;
    TText text;
    switch (eType) {
    case CXMPHelper::eTypeText:
        text = pProperty->_GetTextContent();
        break;
    case CXMPHelper::eTypeLangAlt: {
        auto* pAlt = dynamic_cast<XMP::CAlt*>(pProperty);
        if (!pAlt) {
            // A plain literal reads as the getters read it, so Info does not lose it.
            if (auto* pLiteral = dynamic_cast<XMP::CLiteral*>(pProperty))
                text = pLiteral->GetText();
            break;
        }
        // Info holds a single text, so one item of the alternative has to be picked: the default,
        // else the first one.
        XMP::CLiteral* pDefault = pAlt->GetValueForLang(XDefault());
        if (!pDefault && pAlt->size() > 0) {
            XMP::CNode* pFirst = pAlt->GetAt(0);
            auto* pFirstLiteral = dynamic_cast<XMP::CLiteral*>(pFirst);
            RUV::CObjectPtr<XMP::CLiteral> const pNew(
                pMeta->CreateLiteral(RUV::IsObjectAddress(pFirst) ? pFirst->_GetTextContent() : nullptr, XDefault()));
            // A first item with a named language must survive, so the default is inserted before
            // it: [de "Titel"] becomes [x-default "Titel", de "Titel"]. A first literal without a
            // language is replaced by the same text marked as default.
            if (!pFirstLiteral || pFirstLiteral->HasLanguage()) {
                pAlt->Insert(0);
                pAlt->SetAt(0, pNew);
            } else {
                pAlt->SetAt(0, pNew);
            }
            pDefault = pNew;
            SetDirty();
        }
        if (pDefault)
            text = pDefault->GetText();
        break;
    }
    case CXMPHelper::eTypeSeq:
        if (auto* pArray = dynamic_cast<XMP::CArray*>(pProperty)) {
            // Only the first item reaches Info: for the authors "A" and "B" it is "A". XMP keeps
            // both.
            XMP::CNode* pFirst = pArray->size() > 0 ? pArray->GetAt(0) : nullptr;
            if (RUV::IsObjectAddress(pFirst))
                text = pFirst->_GetTextContent();
        } else if (auto* pLiteral = dynamic_cast<XMP::CLiteral*>(pProperty)) {
            text = pLiteral->GetText();
        }
        break;
    case CXMPHelper::eTypeDate: {
        RUV::CDate date;
        // An invalid XMP date is reported and removed. The text stays empty, so the Info key is
        // deleted at the end too.
        if (!pProperty->_GetDateContent(&date)) {
            m_bInformationLoss = true;
            pProperty->ReportError(MetadataInternal::RemovedError("because it is invalid"));
            pMeta->_RemoveProperty(pNamespace, szName);
            SetDirty();
            break;
        }
        // Room for a full PDF date: 2 for "D:", 14 digits, 7 for an offset such as +01'00', and
        // the terminator make 24.
        unsigned short szDate[24] = {};
        date.ToString(szDate, 24, RUV::CDate::eDatePDF);
        text = szDate;
        break;
    }
    }
    // An empty text removes the key instead of storing an empty string.
    if (text.empty())
        DeleteInfoKey(szKey);
    else
        SetInfoValue(szKey, TextObject(text.data()));
    return true;
}

// ---------------------------------------------------------------------------------------
// Getters

XMP::CNode const* CMetadata::FindProperty(SMetadataEntry const& entry) const
{
    XMP::CMeta const* pMeta = Meta();
    if (!pMeta)
        return nullptr;
    XMP::CNode const* pNode = pMeta->_GetProperty(Schema(entry.property.eSchema), W(entry.property.szName));
    // In PDF/A the main property is the sole XMP source, so the older ones are not even looked at.
    if (pNode || IsPDFA())
        return pNode;
    for (SMetadataEntry::SProperty const& fallback : entry.aFallbacks) {
        if (fallback.eSchema == eSchemaNone)
            break;
        // Returned in table order, so the first older property that exists wins even if it has no
        // usable text.
        if ((pNode = pMeta->_GetProperty(Schema(fallback.eSchema), W(fallback.szName))))
            return pNode;
    }
    return nullptr;
}

// Info is consulted only if FindProperty finds nothing. A property of an unfit type gives false,
// and an empty literal gives true with an empty text, whereas an empty Info value gives false.
bool CMetadata::GetText(SMetadataEntry const& entry, TText& text) const
{
    if (XMP::CNode const* pNode = FindProperty(entry)) {
        // The property decides, even when it gives no text.
        XMP::CLiteral const* pLiteral = nullptr;
        if (auto const* pAlt = dynamic_cast<XMP::CAlt const*>(pNode);
            pAlt && entry.eType == CXMPHelper::eTypeLangAlt) {
            // Null if the alternative has no default item. Other languages are not tried here;
            // CopyShownText does that.
            pLiteral = pAlt->GetValueForLang(XDefault());
        } else if (auto const* pArray = dynamic_cast<XMP::CArray const*>(pNode);
                   pArray && entry.eType == CXMPHelper::eTypeSeq) {
            pLiteral = pArray->size() > 0 ? dynamic_cast<XMP::CLiteral const*>(pArray->GetAt(0)) : nullptr;
        } else {
            // A plain literal is accepted for any kind of entry, because some XMP stores a title
            // or an author without the array around it.
            pLiteral = dynamic_cast<XMP::CLiteral const*>(pNode);
        }
        if (!pLiteral)
            return false;
        text = pLiteral->GetText();
        return true;
    }
    text = InfoText(InfoFallback(entry.szKey));
    return !text.empty();
}

// A negative size is treated as 0 before the conversion to unsigned, which would otherwise turn it
// into a huge length. Returns 0 if there is no value.
int CMetadata::CopyText(SMetadataEntry const& entry, unsigned short* pBuffer, int nSize) const
{
    TText text;
    if (!GetText(entry, text))
        return 0;
    return static_cast<int>(text.CopyTo(pBuffer, nSize < 0 ? 0 : static_cast<uint64_t>(nSize)));
}

// Each store has its own date format, so each source is parsed with its own. An unreadable XMP
// date gives false and does not fall back to Info.
bool CMetadata::GetDate(SMetadataEntry const& entry, CDate& date) const
{
    if (XMP::CNode const* pNode = FindProperty(entry)) {
        auto const* pLiteral = dynamic_cast<XMP::CLiteral const*>(pNode);
        return pLiteral && date.Set(pLiteral->GetText(), RUV::CDate::eDateXMP);
    }
    TText const text = InfoText(InfoFallback(entry.szKey));
    return !text.empty() && date.Set(text.data(), RUV::CDate::eDatePDF);
}

namespace {

// Makes texts of the library comparable with u"" literals. The view does not own the characters
// and must not outlive them; null gives an empty view.
std::u16string_view Utf16View(unsigned short const* szText)
{
    if (!szText)
        return {};
    size_t n = 0;
    while (szText[n])
        ++n;
    return {reinterpret_cast<char16_t const*>(szText), n};
}

} // namespace

// Strips the document of its descriptive entries in both stores. What stays is listed as
// exceptions, so unknown and custom entries go: Info keeps its dates and Trapped, XMP keeps the
// PDF/A and PDF/UA identification and three dates of the basic schema.
void CMetadata::RemoveDescriptiveTexts()
{
    if (RUV::IsObjectAddress(m_pInfo.get())) {
        // The keys are collected first and deleted afterwards, because deleting during the walk
        // could upset the index. They are copied, as the key text may belong to the entry being
        // deleted.
        std::vector<std::string> keys;
        PDF::CObject* const pInfo = m_pInfo.operator->();
        for (int i = pInfo->GetBegin(); i != pInfo->GetEnd(); i = pInfo->GetNext(i)) {
            char const* const szKey = pInfo->GetKey(i);
            if (szKey && std::strcmp(szKey, "CreationDate") != 0 && std::strcmp(szKey, "ModDate") != 0 &&
                std::strcmp(szKey, "Trapped") != 0)
                keys.emplace_back(szKey);
        }
        for (std::string const& key : keys)
            pInfo->DeleteEntry(key.c_str());
    }
    XMP::CMeta* const pMeta = Meta();
    if (!pMeta)
        return;
    XML::CUri* const pId = pMeta->GetPredefinedSchema(XMP::eSchemaPDFAid);
    XML::CUri* const pUaId = pMeta->GetPredefinedSchema(XMP::eSchemaPDFUAid);
    XML::CUri* const pBasic = pMeta->GetPredefinedSchema(XMP::eSchemaXMPBasic);
    // Counted references, for the same reason: the names must stay valid while their properties
    // are removed.
    std::vector<RUV::CObjectPtr<XML::CUri>> removed;
    for (int i = pMeta->GetBegin(); i != pMeta->GetEnd(); i = pMeta->GetNext(i)) {
        XML::CUri* const pSchema = pMeta->GetSchema(i);
        // Schemas are compared by address, not by text. A property without a schema matches no
        // exception and is removed.
        if (pSchema && (pSchema == pId || pSchema == pUaId))
            continue;
        if (pSchema && pSchema == pBasic) {
            std::u16string_view const name = Utf16View(pMeta->GetName(i));
            if (name == u"CreateDate" || name == u"ModifyDate" || name == u"MetadataDate")
                continue;
        }
        removed.emplace_back(pMeta->GetKey(i));
    }
    for (auto const& pName : removed)
        pMeta->_RemoveProperty(pName.get());
    SetDirty();
}

// More generous than CopyText, for showing a value to a reader. If the regular lookup gives no
// text, it takes the first non-empty language item and then the Info entry.
int CMetadata::CopyShownText(SMetadataEntry const& entry, unsigned short* pBuffer, int nSize) const
{
    TText text;
    if (!GetText(entry, text) || text.empty()) {
        text = TText();
        // A title given only in named languages is still the document's title.
        if (auto const* pAlt = dynamic_cast<XMP::CAlt const*>(FindProperty(entry))) {
            for (int i = 0; i < pAlt->size() && text.empty(); ++i) {
                if (auto const* pItem = dynamic_cast<XMP::CLiteral const*>(pAlt->GetAt(i)))
                    text = pItem->GetText();
            }
        }
        // Reads Info directly and not through InfoFallback, so the entry is found in PDF/A parts 2
        // and 3 as well.
        if (text.empty() && RUV::IsObjectAddress(m_pInfo.get()))
            text = InfoText(m_pInfo->GetEntry(entry.szKey));
        if (text.empty())
            return 0;
    }
    return static_cast<int>(text.CopyTo(pBuffer, nSize < 0 ? 0 : static_cast<uint64_t>(nSize)));
}

int CMetadata::GetTitleShown(unsigned short* pBuffer, int nSize) const
{
    return CopyShownText(c_title, pBuffer, nSize);
}

int CMetadata::GetSubjectShown(unsigned short* pBuffer, int nSize) const
{
    return CopyShownText(c_subject, pBuffer, nSize);
}

int CMetadata::GetTitle(unsigned short* pBuffer, int nSize) const
{
    return CopyText(c_title, pBuffer, nSize);
}

int CMetadata::GetAuthor(unsigned short* pBuffer, int nSize) const
{
    return CopyText(c_author, pBuffer, nSize);
}

int CMetadata::GetSubject(unsigned short* pBuffer, int nSize) const
{
    return CopyText(c_subject, pBuffer, nSize);
}

int CMetadata::GetCreator(unsigned short* pBuffer, int nSize) const
{
    return CopyText(c_creator, pBuffer, nSize);
}

int CMetadata::GetProducer(unsigned short* pBuffer, int nSize) const
{
    return CopyText(c_producer, pBuffer, nSize);
}

int CMetadata::GetKeywords(unsigned short* pBuffer, int nSize) const
{
    return CopyText(c_keywords, pBuffer, nSize);
}

bool CMetadata::GetCreationDate(CDate& date) const
{
    return GetDate(c_creationDate, date);
}

bool CMetadata::GetModDate(CDate& date) const
{
    return GetDate(c_modDate, date);
}

// Reads one key from Info as it stands, without looking at XMP. The result is 0 for a null key, a
// missing Info, and an entry that is empty or not a string.
int CMetadata::GetInfoEntry(unsigned short const* szKey, unsigned short* pBuffer, int nSize) const
{
    if (!szKey || !RUV::IsObjectAddress(m_pInfo.get()))
        return 0;
    TText const text = InfoText(m_pInfo->GetEntry(MetadataInternal::Utf8(szKey).data()));
    if (text.empty())
        return 0;
    return static_cast<int>(text.CopyTo(pBuffer, nSize < 0 ? 0 : static_cast<uint64_t>(nSize)));
}

// Three outcomes in two values: if the result is false the state is not known, and bTrapped keeps
// what the caller put there.
bool CMetadata::GetTrapped(bool& bTrapped) const
{
    if (XMP::CMeta const* pMeta = Meta()) {
        auto const* pLiteral = dynamic_cast<XMP::CLiteral const*>(pMeta->_GetProperty(Schema(eSchemaPDF), W(u"Trapped")));
        // XMP holds the value as text, and the spelling must match exactly. Anything else, such as
        // "Unknown", falls through to Info.
        if (pLiteral && ruv_wcscmp(pLiteral->GetText(), W(u"True")) == 0) {
            bTrapped = true;
            return true;
        }
        if (pLiteral && ruv_wcscmp(pLiteral->GetText(), W(u"False")) == 0) {
            bTrapped = false;
            return true;
        }
    }
    CObjectPtr const pValue = InfoFallback("Trapped");
    if (pValue->NameIs("True") || pValue->NameIs("False")) {
        bTrapped = pValue->NameIs("True");
        return true;
    }
    return false;
}

// True only for part 1 of PDF/UA. A missing property, text that is not a number and any other part
// give false.
bool CMetadata::GetAccessible() const
{
    XMP::CMeta const* pMeta = Meta();
    XMP::CNode const* pPart = pMeta ? pMeta->_GetProperty(Schema(XMP::eSchemaPDFUAid), W(u"part")) : nullptr;
    unsigned short const* szPart = pPart ? pPart->_GetTextContent() : nullptr;
    int nPart = 0;
    return szPart && ruv_swscanf(szPart, W(u"%d"), &nPart) == 1 && nPart == 1;
}

// ---------------------------------------------------------------------------------------
// Setters

void CMetadata::SetEntry(SMetadataEntry const& entry, unsigned short const* szValue, CDate const* pDate,
                         TSetOption eOption)
{
    // Writes one value to the stores that the file version and the options call for. XMP comes
    // first, so that if GetInfo then creates Info, Harmonize copies the new value and not the old
    // one.
    SetDirty();
    bool const bDate = entry.eType == CXMPHelper::eTypeDate;
    // Null means removal. An empty text is a value and is written.
    bool const bValue = bDate ? RUV::IsObjectAddress(pDate) : szValue != nullptr;
    bool const bKeywords = &entry == &c_keywords;

    // These conditions only decide whether a missing packet is created. A packet that exists is
    // updated in every case, since Harmonize would let an outdated property win over Info.
    bool const bCreate = (eOption & eSetXmp) || IsPDFA() || NamesNoVersion() || IsPdf2();
    // A new packet is harmonised at once, so the other Info entries move into it before this one
    // is set.
    GetXmp(bCreate);
    if (XMP::CMeta* pMeta = Meta()) {
        XML::CUri* pNamespace = Schema(entry.property.eSchema);
        unsigned short const* szName = W(entry.property.szName);
        XML::CUri* pDc = Schema(eSchemaDublinCore);
        if (bValue) {
            switch (entry.eType) {
            case CXMPHelper::eTypeLangAlt:
                pMeta->SetPropertyAltLang(pNamespace, szName, szValue);
                break;
            case CXMPHelper::eTypeSeq:
                pMeta->SetPropertySeq(pNamespace, szName, szValue);
                break;
            case CXMPHelper::eTypeText:
                pMeta->SetPropertyLiteral(pNamespace, szName, szValue);
                break;
            case CXMPHelper::eTypeDate:
                pMeta->_SetProperty(pNamespace, szName, RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(pDate)));
                break;
            }
            BindPrefix(pMeta, entry.property.eSchema);
            if (bKeywords) {
                // The bag is rebuilt from the new text, so earlier dc:subject items do not remain.
                RUV::CObjectPtr<XMP::CBag> const pBag(pMeta->CreateBag());
                CXMPHelper::ParseKeywords(szValue, pBag);
                pMeta->_SetProperty(pDc, W(u"subject"), pBag);
                BindPrefix(pMeta, eSchemaDublinCore);
            }
        } else {
            pMeta->_RemoveProperty(pNamespace, szName);
            if (bKeywords)
                pMeta->_RemoveProperty(pDc, W(u"subject"));
        }
        // Otherwise a removed value would come back: outside PDF/A, FindProperty would find the
        // older property once the main one is gone.
        for (SMetadataEntry::SProperty const& fallback : entry.aFallbacks)
            if (fallback.eSchema != eSchemaNone)
                pMeta->_RemoveProperty(Schema(fallback.eSchema), W(fallback.szName));
    }

    if (!bValue) {
        DeleteInfoKey(entry.szKey);
        return;
    }
    // The pointer is used only here, after the return above has dealt with a null date.
    CObjectPtr const pInfoValue = bDate ? static_cast<CObjectPtr>(*pDate) : TextObject(szValue);
    if (eOption & eSetInfo) {
        // With eSetInfo the value goes to Info even in PDF 2.0, where it would otherwise be left
        // out. The author is the exception.
        GetInfo(true);
        if (&entry == &c_author && IsPdf2())
            DeleteInfoKey(entry.szKey);
        else
            SetInfoValue(entry.szKey, pInfoValue);
        return;
    }
    // Without eSetInfo, Info is created only if there is no packet, so that the value has a place
    // to go.
    GetInfo(!m_pPacket.IsValid());
    // PDF 2.0 keeps only the dates in Info.
    if (!bDate && IsPdf2())
        DeleteInfoKey(entry.szKey);
    else
        SetInfoValue(entry.szKey, pInfoValue);
}

void CMetadata::SetTitle(unsigned short const* szValue, TSetOption eOption)
{
    SetEntry(c_title, szValue, nullptr, eOption);
}

void CMetadata::SetAuthor(unsigned short const* szValue, TSetOption eOption)
{
    SetEntry(c_author, szValue, nullptr, eOption);
}

void CMetadata::SetSubject(unsigned short const* szValue, TSetOption eOption)
{
    SetEntry(c_subject, szValue, nullptr, eOption);
}

void CMetadata::SetCreator(unsigned short const* szValue, TSetOption eOption)
{
    SetEntry(c_creator, szValue, nullptr, eOption);
}

void CMetadata::SetProducer(unsigned short const* szValue, TSetOption eOption)
{
    SetEntry(c_producer, szValue, nullptr, eOption);
}

void CMetadata::SetKeywords(unsigned short const* szValue, TSetOption eOption)
{
    SetEntry(c_keywords, szValue, nullptr, eOption);
}

// The date setters pass null as text; SetEntry looks at the pointer that fits the kind of entry.
void CMetadata::SetCreationDate(CDate const* pDate, TSetOption eOption)
{
    SetEntry(c_creationDate, nullptr, pDate, eOption);
}

void CMetadata::SetModDate(CDate const* pDate, TSetOption eOption)
{
    SetEntry(c_modDate, nullptr, pDate, eOption);
}

// Follows the pattern of SetEntry, with its own rules because Info holds Trapped as a name. Null
// removes the value from both stores.
void CMetadata::SetTrapped(bool const* pTrapped, TSetOption eOption)
{
    SetDirty();
    bool const bValue = pTrapped != nullptr;
    // Being PDF/A does not ask for a packet: PDF/A keeps Trapped in Info.
    GetXmp((eOption & eSetXmp) || NamesNoVersion() || IsPdf2());
    // In PDF/A the property is removed from XMP even when a value is given, so that Info is its
    // only place.
    if (XMP::CMeta* pMeta = Meta()) {
        XML::CUri* pPdf = Schema(eSchemaPDF);
        if (bValue && !IsPDFA())
            pMeta->_SetProperty(pPdf, W(u"Trapped"), RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(*pTrapped)));
        else
            pMeta->_RemoveProperty(pPdf, W(u"Trapped"));
        if (bValue)
            BindPrefix(pMeta, eSchemaPDF);
    }

    if (!bValue) {
        DeleteInfoKey("Trapped");
        return;
    }
    // A name object, not a text string, which is also what GetTrapped looks for in Info.
    CObjectPtr const pName(new CNameObject(*pTrapped ? "True" : "False"));
    if (eOption & eSetInfo) {
        GetInfo(true);
        SetInfoValue("Trapped", pName);
        return;
    }
    // PDF/A needs an Info object here because the value was kept out of XMP; otherwise Info is
    // created only if there is no packet.
    GetInfo(IsPDFA() || !m_pPacket.IsValid());
    if (IsPdf2())
        DeleteInfoKey("Trapped");
    else
        SetInfoValue("Trapped", pName);
}

// PDF/UA identification exists in XMP alone. Without a packet and without eSetXmp there is nowhere
// to put it, and the call leaves the value unset.
void CMetadata::SetAccessible(bool bAccessible, TSetOption eOption)
{
    SetDirty();
    GetXmp((eOption & eSetXmp) != 0);
    XMP::CMeta* pMeta = Meta();
    if (!pMeta)
        return;
    XML::CUri* pUa = Schema(XMP::eSchemaPDFUAid);
    if (bAccessible) {
        // Part 1 is the number GetAccessible checks for.
        pMeta->_SetProperty(pUa, W(u"part"), RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(1)));
        BindPrefix(pMeta, XMP::eSchemaPDFUAid);
    } else {
        pMeta->_RemoveProperty(pUa, W(u"part"));
    }
}

// Sets an Info key by name. Keys with an XMP counterpart are passed to the typed setters, so both
// stores stay in step; the rest goes to Info directly. False means a null key or a value that does
// not fit the key.
bool CMetadata::SetInfoEntry(unsigned short const* szKey, unsigned short const* szValue)
{
    SetDirty();
    if (!szKey)
        return false;
    TText const key(szKey);
    SMetadataEntry const* const apText[] = {&c_title, &c_author, &c_subject, &c_creator, &c_producer, &c_keywords};
    for (SMetadataEntry const* pEntry : apText) {
        // Keys are case-sensitive: "title" is not "Title" and ends up as a custom key.
        if (key == MetadataInternal::Widen(pEntry->szKey)) {
            SetEntry(*pEntry, szValue, nullptr, eSetInfo);
            return true;
        }
    }
    for (SMetadataEntry const* pEntry : {&c_creationDate, &c_modDate}) {
        if (key != MetadataInternal::Widen(pEntry->szKey))
            continue;
        if (!szValue) {
            // A removal needs no eSetInfo, as SetEntry deletes the key from both stores either
            // way.
            SetEntry(*pEntry, nullptr, nullptr, eSetDefault);
            return true;
        }
        CDate date;
        // The text must be a PDF date. Otherwise neither store is given a new value.
        if (!date.Set(szValue, RUV::CDate::eDatePDF))
            return false;
        SetEntry(*pEntry, nullptr, &date, eSetInfo);
        return true;
    }
    if (key == W(u"Trapped")) {
        // Unknown is what PDF assumes when Trapped is absent, so it is stored by removing the
        // entry.
        if (!szValue || ruv_wcscmp(szValue, W(u"Unknown")) == 0) {
            SetTrapped(nullptr, eSetDefault);
            return true;
        }
        bool const bTrue = ruv_wcscmp(szValue, W(u"True")) == 0;
        // Trapped has no further values, so another text is refused instead of being stored.
        if (!bTrue && ruv_wcscmp(szValue, W(u"False")) != 0)
            return false;
        SetTrapped(&bTrue, eSetInfo);
        return true;
    }
    // Any other key lives in Info alone; null removes it, as everywhere.
    RUV::CBasicString<char> const name = MetadataInternal::Utf8(szKey);
    if (!szValue) {
        DeleteInfoKey(name.data());
        return true;
    }
    // Creates Info if needed. Nothing is added to XMP for this key, and Harmonize passes it over
    // because it is not in its table.
    GetInfo(true);
    SetInfoValue(name.data(), TextObject(szValue));
    return true;
}

} // namespace PDF
