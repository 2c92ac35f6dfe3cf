// The XMP environment of one PDF document: the URI pool that every XMP tree of the
// document shares, the error context through which every XMP parse, repair and
// validation report of the document passes, and the built-in schema pools, each built on
// first request. The document makes one on first use and keeps it for its life.
#pragma once

#include <libxmp/xmprdf.h>

#include <duzuru/filters/ruvcharset.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

namespace XML {
class CUri;
class CUriPool;
} // namespace XML

namespace XMP {
class CPacket;
class CSchemaDescriptionPool;
} // namespace XMP

namespace PDF {

// Forwards every report to its parent. In strict mode the deprecated-attribute
// information of packets (0x0A094009) becomes the forbidden-attribute warning
// (0x0A09C009) with the same properties. The clean flag goes false when a warning or an
// error passes; whoever owns the context may set it back.
class CXMPErrorContext : public RUV::CBasicErrorContext {
public:
    CXMPErrorContext(RUV::IErrorContext* pParent, bool bStrict) noexcept
        : RUV::CBasicErrorContext(pParent), m_bStrict(bStrict)
    {
    }
    ~CXMPErrorContext() override = default;

    bool m_bStrict;
    bool m_bClean = true;

protected:
    void OnReportError(RUV::CContextError* pError) override;
    void OnAddContextInfo(RUV::CContextError* pError) override;
};

class CXMPEnvironment : public RUV::CObject {
public:
    // The built-in schema sets; the PDF/A sets lie over the general XMP set of their era.
    enum TSchemas : int {
        eXMP_2004_01 = 0,
        eXMP_2005_06 = 1,
        ePDFA_1 = 2,
        ePDFA_2 = 3,
        ePDFA_3 = 4,
        eZUGFeRD_RC = 5,
        eZUGFeRD_1p0 = 6,
        eZUGFeRD_2p0 = 7,
        eFacturX_1p0 = 8,
        eOCR_1 = 9,
        ePDFUA_1 = 10,
        ePRN_1 = 11,
    };
    static constexpr int c_nSchemaSets = 12;

    // A null pool makes a new one; the parent receives what the context forwards.
    CXMPEnvironment(XML::CUriPool* pUriPool, RUV::IErrorContext* pParent);
    ~CXMPEnvironment() override;
    CXMPEnvironment(CXMPEnvironment const&) = delete;
    CXMPEnvironment& operator=(CXMPEnvironment const&) = delete;

    // The packet read from the stream, or empty (the parser has reported why). The
    // arguments go to the packet parser unchanged.
    RUV::CObjectPtr<XMP::CPacket> ParsePacket(RUV::IBasicStream<unsigned char>* pStream, RUV::CByteEncoding encoding,
                                              XMP::TConformance eConformance, bool bStrict, XML::CUri* pBaseUri);
    // A new packet with an empty metadata root over the pool and the context; the caller
    // takes the first reference.
    XMP::CPacket* CreatePacket();
    // The pool of a schema set (borrowed), built on first request; null outside 0 to 11.
    XMP::CSchemaDescriptionPool* GetXMPSchemas(TSchemas eSchemas);
    // The document's own schemas (borrowed, may be null).
    void SetDocumentSchemas(XMP::CSchemaDescriptionPool* pPool);
    XMP::CSchemaDescriptionPool* GetDocumentSchemas() const noexcept { return m_pDocumentSchemas; }

    XML::CUriPool* GetUriPool() const noexcept { return m_pUriPool; }
    RUV::IErrorContext* GetContext() noexcept { return &m_context; }
    CXMPErrorContext& GetXMPContext() noexcept { return m_context; }

private:
    XMP::CSchemaDescriptionPool* m_apSchemas[c_nSchemaSets] = {};
    XML::CUriPool* m_pUriPool = nullptr;
    XMP::CSchemaDescriptionPool* m_pDocumentSchemas = nullptr;
    CXMPErrorContext m_context;
};

} // namespace PDF
