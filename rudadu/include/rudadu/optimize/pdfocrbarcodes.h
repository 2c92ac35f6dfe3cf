// Visitors over a recognition result for barcodes and for checking recognition by eye.
//
// The barcode processor hands every barcode of a result, with its rectangle in page
// coordinates (the box mapped to the unit square, then through the page transformation),
// to OnBarcode. The embedder records the barcodes in the XMP metadata of the document
// being written, as a bag of structures under the property "Barcode" of the recognition
// namespace (with the PDF/A extension schema once, in PDF/A documents); the extractor
// writes them as an XML document whose root is "barcodes", reaching the stream when the
// extractor goes. The debug drawer strokes the boxes of paragraphs, words, pictures and
// barcodes in fixed colours, marks each character's extent along its line and fills the
// characters flagged as suspicious. One thread at a time.
#pragma once

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace XML {
class CDocument;
class CElement;
class CNamespaceDecl;
class CUri;
} // namespace XML

namespace XMP {
class CBag;
class CMeta;
} // namespace XMP

namespace PDF {

class CContentGeneratorEx;
class CCreator;

class COcrBarcodeProcessor : private TIFF::COcrTraverser, public RUV::CObject {
public:
    COcrBarcodeProcessor() = default;
    ~COcrBarcodeProcessor() override;

    // Stores the arguments and walks the result; true.
    bool Process(TIFF::IOcrElement& root, int nImageWidth, int nImageHeight, RUV::CTransformMatrix const& page,
                 int nPageNumber);

protected:
    // Page number, rectangle (x0, y0 lower left, x1, y1 upper right), value, type and the
    // hexadecimal flag of one barcode.
    virtual void OnBarcode(int nPage, CRect const& rect, unsigned short const* szValue,
                           TIFF::COcrBarcode::TType eType, bool bHex) = 0;

private:
    void Visit(TIFF::COcrBarcode& barcode) override;
    using TIFF::COcrTraverser::Visit;

    int32_t m_nImageWidth = 0;
    int32_t m_nImageHeight = 0;
    RUV::CTransformMatrix m_page;
    int32_t m_nPage = 0;
};

class COcrBarcodeEmbedder : public COcrBarcodeProcessor {
public:
    explicit COcrBarcodeEmbedder(CCreator* pCreator);
    ~COcrBarcodeEmbedder() override;

protected:
    void OnBarcode(int nPage, CRect const& rect, unsigned short const* szValue, TIFF::COcrBarcode::TType eType,
                   bool bHex) override;

private:
    // The bag, the namespaces and (in PDF/A documents) the extension schema; false when
    // the document has no metadata to write into.
    bool Prepare();

    CCreator* m_pCreator = nullptr;
    RUV::CObjectPtr<XMP::CBag> m_pBag;
    XMP::CMeta* m_pMeta = nullptr;
    XML::CUri* m_pOcr = nullptr;
    XML::CUri* m_pBarcode = nullptr;
    XML::CUri* m_pPosition = nullptr;
    XML::CUri* m_pDimensions = nullptr;
};

class COcrBarcodeExtractor : public COcrBarcodeProcessor {
public:
    explicit COcrBarcodeExtractor(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream);
    // Writes the document to the stream.
    ~COcrBarcodeExtractor() override;

protected:
    void OnBarcode(int nPage, CRect const& rect, unsigned short const* szValue, TIFF::COcrBarcode::TType eType,
                   bool bHex) override;

private:
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pStream;
    RUV::CObjectPtr<XML::CDocument> m_pDocument;
    RUV::CObjectPtr<XML::CNamespaceDecl> m_pNamespace;
    RUV::CObjectPtr<XML::CElement> m_pRoot;
};

class COcrDebugInfoGenerator : public TIFF::COcrTraverser {
public:
    // With bEnable the six colours are set, else nothing is drawn.
    explicit COcrDebugInfoGenerator(bool bEnable);
    ~COcrDebugInfoGenerator() override;

    // Draws the result over the unit square of the transformation in force, the image's
    // pixel grid scaled onto it; the graphics state is saved and restored around it.
    void GenerateDebugInfo(CContentGeneratorEx& generator, TIFF::COCRResult* pResult, int nImageWidth,
                           int nImageHeight);
    // Strokes the block's box; nothing when the colour is unset.
    void GenerateBoundingBox(TIFF::COcrBlock const& block, CColor const& color);

    void Visit(TIFF::COcrPicture& picture) override;
    void Visit(TIFF::COcrBarcode& barcode) override;
    void Visit(TIFF::COcrParagraph& paragraph) override;
    void Visit(TIFF::COcrTextFragment& fragment) override;
    using TIFF::COcrTraverser::Visit;

    CColor m_paragraphColor;
    CColor m_wordColor;
    CColor m_pictureColor;
    CColor m_barcodeColor;
    CColor m_characterColor;
    CColor m_suspiciousColor;

private:
    // Line width 0, blend mode Multiply, DeviceRGB, the colour; for strokes or fills.
    void SetPaint(CColor const& color, bool bStroke);

    CContentGeneratorEx* m_pGenerator = nullptr;
    int32_t m_nImageWidth = 0;
    int32_t m_nImageHeight = 0;
};

// The attribute of that name, in no namespace, as the number's text.
void SetAttribute(XML::CElement* pElement, char const* szName, double dValue);
void SetAttribute(XML::CElement* pElement, char const* szName, int nValue);

} // namespace PDF
