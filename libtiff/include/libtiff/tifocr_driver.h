#pragma once

#include <libtiff/tifcopy.h>
#include <libtiff/tifocrengine.h>

#include <duzuru/system/ruvfile.h>
#include <libxml/xmldocument.h>

#include <cstdint>

namespace TIFF {

struct CDocumentOCRParameters {
    // A non-empty path switches collecting on; the caller writes the file.
    RUV::CFile m_fileOcrXml;
    int32_t m_iThreshold = 128;
    bool m_bBinarize = false;
    bool m_bVerbose = false;
    // Post the TIFF page itself to the built-in engine.
    bool m_bPostPages = false;
    // Write 8- and 24-bit pages without compression instead of LZW: for a document that is
    // read back at once from memory, where encoding the page only to decode it again is
    // most of the copy's cost.
    bool m_bStoreUncompressed = false;
};

// Copies a TIFF document page by page and recognises every page on the way: the
// output page carries the result's XML in tag 41202 and the engine's mask as a
// sub-image.
class CDocumentOCRProcessor : public CDocumentCopier {
public:
    static constexpr uint16_t kOcrXmlTag = 41202;

    // pEngine is not owned and must outlive the driver.
    CDocumentOCRProcessor(CDocumentOCRParameters const& params, CDocument* pTarget, COCREngine* pEngine);
    ~CDocumentOCRProcessor() override;

    // The collected results, null when not collecting; owned by the driver.
    XML::CDocument* GetOcrXml() const noexcept { return m_pOcrXml.get(); }

protected:
    bool OnCopyPage(CPage* pTarget, CPage* pSource) override;

private:
    bool Recognize(CPage* pTarget, CPage* pSource);

    CDocumentOCRParameters m_params;
    COCREngine* m_pEngine = nullptr;
    RUV::CObjectPtr<XML::CDocument> m_pOcrXml;
};

} // namespace TIFF
