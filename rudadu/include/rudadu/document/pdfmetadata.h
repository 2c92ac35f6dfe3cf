// The metadata of one document: the document information dictionary (Info) and the XMP
// packet of the catalog's Metadata stream, kept in step. XMP is the authority and Info
// follows it; which of the two a change goes to depends on the document's PDF version
// and PDF/A conformance and on the option of each call. The document makes one on first
// use and, when it is ended, lets it complete itself (the PDF/A identification, the
// modification date, the producer, the media-management history) and asks it for the
// Info dictionary to link from the trailer and for the Metadata stream to link from the
// catalog. Copiers repair it against the schemas of the document's conformance.
//
// Used on the thread of its document; nothing is locked.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfxmphelper.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>

namespace XML {
class CUri;
} // namespace XML

namespace XMP {
class CMeta;
class CNode;
class CPacket;
class CSchemaDescriptionPool;
} // namespace XMP

namespace PDF {

class CCompliance;
class CDate;
class CDocument;
struct SMetadataEntry;

// One queued xmpMM:History event: its stEvt:action and stEvt:parameters (either may be
// empty).
class CXMPHistoryEvent : public RUV::CObject {
public:
    // Null texts give empty ones.
    CXMPHistoryEvent(unsigned short const* szAction, unsigned short const* szParameters);
    ~CXMPHistoryEvent() override;

    unsigned short const* GetAction() const noexcept { return m_action.data(); }
    unsigned short const* GetParameters() const noexcept { return m_parameters.data(); }

private:
    RUV::CBasicString<unsigned short> m_action;
    RUV::CBasicString<unsigned short> m_parameters;
};

class CMetadata : public RUV::CObject {
public:
    // Where a setter writes besides what the document's version and conformance call
    // for (bits).
    enum TSetOption : std::uint32_t {
        eSetDefault = 0,
        // Create the XMP packet when it is missing, whatever the version.
        eSetXmp = 0x1,
        // Create Info when it is missing and write the entry there whatever the version
        // (Author excepted under PDF 2.0).
        eSetInfo = 0x2,
    };

    // Over a packet that is held as it is.
    CMetadata(CDocument* pDocument, PDF::CObject* pInfo, XMP::CPacket* pPacket);
    // Over XMP bytes, read at once.
    CMetadata(CDocument* pDocument, PDF::CObject* pInfo, TByteStream* pXmp);
    // Over the document's Info dictionary and Metadata stream object (either may be
    // null); the stream's packet is read at once.
    CMetadata(CDocument* pDocument, PDF::CObject* pInfo, PDF::CObject* pMetadataStream);
    ~CMetadata() override;
    CMetadata(CMetadata const&) = delete;
    CMetadata& operator=(CMetadata const&) = delete;

    // --- The two stores ---------------------------------------------------------------

    // The packet (borrowed); with bCreate an empty one is made and filled from Info when
    // there is none.
    XMP::CPacket* GetXmp(bool bCreate);
    // Replaces the packet and brings Info in step.
    bool SetXmp(XMP::CPacket* pPacket);
    // True when the bytes held a valid packet, which then replaces the old one.
    bool SetXmp(TByteStream* pXmp);
    // The Info dictionary; with bCreate a new indirect dictionary (category 9), filled
    // from XMP, when there is none. Linking it from the trailer is the caller's business.
    CObjectPtr GetInfo(bool bCreate);
    // The XMP bytes (borrowed): the Metadata stream's own data while nothing changed,
    // else the packet written anew; null without either.
    TByteStream* GetXmpStream(bool bCreate);
    // The Metadata stream holding the packet, unfiltered, /Type /Metadata /Subtype /XML
    // (created when there is none; unchanged while nothing changed). The original stream
    // is kept when there is no packet to write in its place; empty without either.
    CObjectPtr StoreXmp(bool bCreate);

    // Brings every standard entry in step (XMP wins); true.
    bool Harmonize();
    // Brings one entry in step; true.
    bool Harmonize(char const* szKey, XML::CUri* pNamespace, unsigned short const* szName, CXMPHelper::TType eType);

    // The XMP bytes must be made again from the packet.
    void SetDirty();
    bool IsDirty() const noexcept { return m_bDirty; }
    // Whether content of the metadata was dropped while reading, harmonising or
    // repairing.
    bool HadInformationLoss() const noexcept { return m_bInformationLoss; }

    // --- The standard entries -----------------------------------------------------------

    // Texts: the count of UTF-16 units with the terminator; a null buffer asks for it, a
    // buffer too small gives 0 and stays untouched; no value gives 0.
    int GetTitle(unsigned short* pBuffer, int nSize) const;
    int GetAuthor(unsigned short* pBuffer, int nSize) const;
    int GetSubject(unsigned short* pBuffer, int nSize) const;
    int GetCreator(unsigned short* pBuffer, int nSize) const;
    int GetProducer(unsigned short* pBuffer, int nSize) const;
    int GetKeywords(unsigned short* pBuffer, int nSize) const;
    // Title and subject as a reader shows them: the strict getter's text, else, when the
    // language alternative has no "x-default" item, its first item's text, else the Info
    // entry (whatever the conformance). Same counting as the getters above.
    int GetTitleShown(unsigned short* pBuffer, int nSize) const;
    int GetSubjectShown(unsigned short* pBuffer, int nSize) const;
    // Any Info entry as it stands (XMP is not read).
    int GetInfoEntry(unsigned short const* szKey, unsigned short* pBuffer, int nSize) const;
    bool GetCreationDate(CDate& date) const;
    bool GetModDate(CDate& date) const;
    bool GetTrapped(bool& bTrapped) const;
    // Whether pdfuaid:part is 1.
    bool GetAccessible() const;

    // A null value removes the entry.
    void SetTitle(unsigned short const* szValue, TSetOption eOption);
    void SetAuthor(unsigned short const* szValue, TSetOption eOption);
    void SetSubject(unsigned short const* szValue, TSetOption eOption);
    void SetCreator(unsigned short const* szValue, TSetOption eOption);
    void SetProducer(unsigned short const* szValue, TSetOption eOption);
    // pdf:Keywords as given, dc:subject the keywords parsed from it.
    void SetKeywords(unsigned short const* szValue, TSetOption eOption);
    void SetCreationDate(CDate const* pDate, TSetOption eOption);
    void SetModDate(CDate const* pDate, TSetOption eOption);
    void SetTrapped(bool const* pTrapped, TSetOption eOption);
    void SetAccessible(bool bAccessible, TSetOption eOption);
    // The standard keys go through their setters with eSetInfo; any other key is set in
    // Info only. False for a date that does not parse and a Trapped value other than
    // "True", "False" and "Unknown".
    bool SetInfoEntry(unsigned short const* szKey, unsigned short const* szValue);

    // Removes every text that describes the document: all Info entries but the dates and
    // Trapped, and every XMP property but the PDF/A and PDF/UA identification and the
    // xmp dates (the extension schemas that described removed properties go with them).
    void RemoveDescriptiveTexts();

    // --- Before a save ------------------------------------------------------------------

    // Queue an xmpMM:History event, or one that comes after all others; each is written
    // by the next Finalize that reaches the XMP, once.
    void AddHistoryEvent(unsigned short const* szAction, unsigned short const* szParameters);
    void AddHistoryPostEvent(unsigned short const* szAction, unsigned short const* szParameters);
    // dc:format, pdf:PDFVersion and the PDF/A identification of the document; true.
    bool UpdatePdfProperties();
    // The modification date, the creation date (when m_bCompleteCreationDate asks for
    // it), the producer, xmp:MetadataDate and the media-management history; true.
    bool Finalize();
    // Repairs the XMP against the schemas of the document's conformance and the
    // extension schemas it declares; for PDF/A what still fails validation is removed.
    bool Repair();

    // When set, Finalize gives a document without creation date its modification date.
    bool m_bCompleteCreationDate = false;

private:
    void Parse();
    // A parsed packet from the bytes (empty when they hold none valid); the parser's
    // information-loss flag goes to *pbLoss.
    RUV::CObjectPtr<XMP::CPacket> ParseBytes(TByteStream* pBytes, bool* pbLoss);

    CCompliance const* Compliance() const;
    bool IsPDFA() const;
    // PDF 2.0 or later.
    bool IsPdf2() const;
    bool NamesNoVersion() const;
    int PDFAPart() const;
    int ConformanceLevel() const;
    XMP::CMeta* Meta() const;
    XML::CUri* Schema(int eSchema) const;
    // Binds the predefined schema's usual prefix when the namespace has none.
    void BindPrefix(XMP::CMeta* pMeta, int eSchema) const;

    // The property that a getter reads: the entry's own, else (not for PDF/A) the first
    // fallback that exists; null when none does or there is no packet.
    XMP::CNode const* FindProperty(SMetadataEntry const& entry) const;
    // The text of the entry; false when there is none. Empty texts count as values in
    // XMP but not in Info.
    bool GetText(SMetadataEntry const& entry, RUV::CBasicString<unsigned short>& text) const;
    bool GetDate(SMetadataEntry const& entry, CDate& date) const;
    int CopyText(SMetadataEntry const& entry, unsigned short* pBuffer, int nSize) const;
    int CopyShownText(SMetadataEntry const& entry, unsigned short* pBuffer, int nSize) const;
    // Info's entry when Info exists and the PDF/A part is at most 1.
    CObjectPtr InfoFallback(char const* szKey) const;

    void SetEntry(SMetadataEntry const& entry, unsigned short const* szValue, CDate const* pDate, TSetOption eOption);
    void SetInfoValue(char const* szKey, CObjectPtr const& pValue);
    void DeleteInfoKey(char const* szKey);

    void AppendHistoryEvents();
    // Removes from the repaired PDF/A metadata what still fails validation; false when
    // no valid metadata remains.
    bool RemoveInvalid(XMP::CMeta* pRoot, XMP::CSchemaDescriptionPool* pSchemas);

    CDocument* m_pDocument;
    CObjectPtr m_pInfo;
    RUV::CObjectPtr<XMP::CPacket> m_pPacket;
    CByteStreamPtr m_pXmpStream;
    CObjectPtr m_pMetadataStream;
    bool m_bDirty = false;
    RUV::CObjectArray<CXMPHistoryEvent*> m_aHistoryEvents;
    RUV::CObjectArray<CXMPHistoryEvent*> m_aHistoryPostEvents;
    bool m_bInformationLoss = false;
};

} // namespace PDF
