// XMP packets: an xpacket header processing instruction, an x:xmpmeta element holding
// one rdf:RDF element, and an xpacket trailer.
//
// CXmlParser reads a packet from bytes in UTF-8, UTF-16 or UTF-32: it finds the
// encoding, parses the XML (never loading anything outside the bytes), checks header and
// trailer (strict mode), reads rdf:RDF into an RDF graph and maps the graph to the value
// tree. CPacket::Serialize writes a packet in UTF-8 without XML declaration or padding:
//   <?xpacket begin='U+FEFF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta ...>...</x:xmpmeta>\n
//   <?xpacket end='w'?>\n
#pragma once

#include <libxmp/xmprdf.h>
#include <libxmp/xmptree.h>

#include <duzuru/filters/ruvcharset.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

namespace XML {
class CProcessingInstruction;
} // namespace XML

namespace XMP {

// Texts of the format (UTF-16).
extern unsigned short const sz_xpacket[];
extern unsigned short const szXpacketHeaderData[];
extern unsigned short const szXpacketTrailerData[];
extern unsigned short const szPacketId[];
extern unsigned short const szByteOrderMark[];
extern unsigned short const sz_begin[];
extern unsigned short const sz_id[];
extern unsigned short const sz_bytes[];
extern unsigned short const sz_encoding[];
extern unsigned short const sz_end[];
extern unsigned short const sz_w[];
extern unsigned short const sz_r[];
extern unsigned short const szXmpNamespaceUri[];
extern unsigned short const sz_xmpmeta[];
extern unsigned short const sz_xapmeta[];
extern unsigned short const sz_x[];
// "Telvanis(TM) XMP Library ", completed by the library version in x:xmptk.
extern unsigned short const szToolkitBanner[];

class CPacket : public RUV::CObject, public RUV::CBasicErrorContext {
public:
    // An empty metadata root over the pool, with the packet as its parent context.
    CPacket(XML::CUriPool* pUriPool, RUV::IErrorContext* pParent);
    ~CPacket() override;
    CPacket(CPacket const&) = delete;
    CPacket& operator=(CPacket const&) = delete;

    CMeta* GetMetadata() const noexcept { return m_pMetadata; }
    // Takes the metadata (the packet becomes its parent context); null is stored too,
    // after which the packet is not valid.
    CMeta* SetMetadata(CMeta* pMetadata);

    bool IsReadOnly() const noexcept { return m_bReadOnly; }
    bool SetIsReadOnly(bool bReadOnly) noexcept
    {
        m_bReadOnly = bReadOnly;
        return true;
    }

    // Header attributes other than begin and id, trailer attributes other than end, as
    // read; they are not written.
    unsigned short const* GetHeaderAttribute(unsigned short const* szName) const;
    bool SetHeaderAttribute(unsigned short const* szName, unsigned short const* szValue);
    void DeleteHeaderAttribute(unsigned short const* szName);
    unsigned short const* GetTrailerAttribute(unsigned short const* szName) const;
    bool SetTrailerAttribute(unsigned short const* szName, unsigned short const* szValue);
    void DeleteTrailerAttribute(unsigned short const* szName);

    // Writes the packet; true (write failures of the stream are not reported).
    bool Serialize(RUV::IBasicStream<unsigned char>* pStream);

protected:
    bool OnIsValid() const override;
    void OnAddContextInfo(RUV::CContextError* pError) override;

private:
    RUV::CObjectPtr<CMeta> m_pMetadata;
    bool m_bReadOnly = false;
    RUV::CStringMap<unsigned short*> m_header;
    RUV::CStringMap<unsigned short*> m_trailer;
};

class CXmlParser {
public:
    CXmlParser() = default;
    CXmlParser(CXmlParser const&) = delete;
    CXmlParser& operator=(CXmlParser const&) = delete;

    // The packet, or empty when no XML document could be read. The encoding may be
    // unknown (detected); the pool is the URI pool of the packet's metadata and of the
    // XML document; the context is the parent context of both. Afterwards
    // GetInformationLoss tells whether content was dropped or altered.
    RUV::CObjectPtr<CPacket> ParseXml(RUV::IBasicStream<unsigned char>* pBytes, RUV::CByteEncoding encoding,
                                      TConformance eConformance, bool bStrict, XML::CUri* pBaseUri,
                                      XML::CUriPool* pUriPool, RUV::IErrorContext* pContext);

    void ParseHeader(XML::CProcessingInstruction* pInstruction);
    void ParseTrailer(XML::CProcessingInstruction* pInstruction);
    RUV::CObjectPtr<CMeta> ParseMeta(XML::CElement* pElement);
    // Reads one pseudo-attribute at the text position: the units consumed (0 at the end
    // of the list or at a malformed attribute, which ends the list).
    static unsigned long ScanAttribute(unsigned short const* szText, RUV::CBasicString<unsigned short>& name,
                                       RUV::CBasicString<unsigned short>& value, int& nWhitespace);

    bool GetInformationLoss() const noexcept { return m_bInformationLoss; }

private:
    // The RDF graph of the rdf:RDF element (or of the x:xmpmeta element holding it), with
    // the document as its parent context; empty when there is none. bOwnDocument: the
    // document was read for this and nothing else holds its nodes.
    RUV::CObjectPtr<RDF::CGraph> ReadGraph(XML::CElement* pElement, bool bOwnDocument = false);
    // The metadata of the graph, with the packet as its parent context.
    RUV::CObjectPtr<CMeta> MapGraph(RDF::CGraph& graph);

    TConformance m_eConformance = eConformancePDFA1;
    bool m_bStrict = false;
    RUV::CObjectPtr<CPacket> m_pPacket;
    RUV::IErrorContext* m_pContext = nullptr;
    bool m_bInformationLoss = false;
};

} // namespace XMP
