// The metadata of one document: the document information dictionary (Info) and the XMP
// packet of the catalog's Metadata stream. The document makes one on first use and, when
// it is ended, asks it for the Info dictionary to link from the trailer and for the
// Metadata stream to link from the catalog.
//
// This holds the two stores and writes the packet back; keeping the standard entries of
// Info and XMP in step, and completing the metadata before a save, belong to the
// metadata layer built over it.
#pragma once

#include <rudadu/pdfobject.h>

#include <duzuru/ruvobject.h>
#include <duzuru/ruvstream.h>

namespace XMP {
class CPacket;
}

namespace PDF {

class CDocument;

class CMetadata : public RUV::CObject {
public:
    // Over the document's Info dictionary and Metadata stream object (either may be
    // null); the stream's packet is read at once.
    CMetadata(CDocument* pDocument, PDF::CObject* pInfo, PDF::CObject* pMetadataStream);
    ~CMetadata() override;
    CMetadata(CMetadata const&) = delete;
    CMetadata& operator=(CMetadata const&) = delete;

    // Before a save: the XMP properties that describe a PDF file, and the completion of
    // the metadata (both belong to the metadata layer; nothing changes here yet).
    void UpdatePdfProperties();
    void Finalize();

    // The Info dictionary; with bCreate a new indirect dictionary (category 9) when there
    // is none.
    CObjectPtr GetInfo(bool bCreate);
    // The packet (borrowed); with bCreate an empty one is made when there is none.
    XMP::CPacket* GetXmp(bool bCreate);
    // The Metadata stream holding the packet, written uncompressed (created when there is
    // none; unchanged when nothing changed); empty without a packet.
    CObjectPtr StoreXmp(bool bCreate);
    // The XMP bytes must be made again from the packet.
    void SetDirty();
    bool IsDirty() const noexcept { return m_bDirty; }
    bool HadInformationLoss() const noexcept { return m_bInformationLoss; }

private:
    void Parse();
    CByteStreamPtr GetXmpStream(bool bCreate);

    CDocument* m_pDocument;
    CObjectPtr m_pInfo;
    RUV::CObjectPtr<XMP::CPacket> m_pPacket;
    CByteStreamPtr m_pXmpStream;
    CObjectPtr m_pMetadataStream;
    bool m_bDirty = false;
    bool m_bInformationLoss = false;
};

} // namespace PDF
