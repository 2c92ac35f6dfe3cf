// Barcodes of a recognition result as XMP or XML, and the recognition debug drawing
// (pdfocrbarcodes.h).
#include <rudadu/optimize/pdfocrbarcodes.h>

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfxmpenvironment.h>
#include <rudadu/syntax/pdfserializer.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>
#include <libxml/xmluri.h>
#include <libxmp/xmppacket.h>
#include <libxmp/xmpschema.h>
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmptree.h>

#include <cmath>
#include <string>

namespace PDF {

namespace {

// The cast changes only the pointer type, not the text or its lifetime. Where the argument is
// Widen(...).c_str(), the temporary string lives to the end of the full expression, so the pointer
// must not be kept beyond it.
unsigned short const* W(char16_t const* sz) noexcept
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// ASCII text as UTF-16.
std::u16string Widen(char const* sz)
{
    std::u16string out;
    // A null pointer gives an empty string. The step through unsigned char keeps a byte above 127
    // from being sign-extended into a wrong 16-bit unit.
    for (; sz && *sz; ++sz)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*sz)));
    return out;
}

bool EqualsAscii(unsigned short const* szText, char const* szAscii)
{
    if (!szText || !szAscii)
        return false;
    for (; *szText && *szAscii; ++szText, ++szAscii) {
        if (*szText != static_cast<unsigned char>(*szAscii))
            return false;
    }
    // The loop stops at the end of the shorter text, so both must have ended here: "ab" against
    // "abc" is unequal. Null equals nothing, not even null.
    return *szText == 0 && *szAscii == 0;
}

// The XML Schema instance namespace.
constexpr char const c_szXsi[] = "http://www.w3.org/2001/XMLSchema-instance";

} // namespace

// ---------------------------------------------------------------------------------------
// The processor

COcrBarcodeProcessor::~COcrBarcodeProcessor() = default;

bool COcrBarcodeProcessor::Process(TIFF::IOcrElement& root, int nImageWidth, int nImageHeight,
                                   RUV::CTransformMatrix const& page, int nPageNumber)
{
    // Visit() receives nothing but the barcode, so page size, matrix and number travel through
    // these members. They must be set before Accept() starts the walk, and one processor can serve
    // one page at a time.
    m_nImageWidth = nImageWidth;
    m_nImageHeight = nImageHeight;
    m_page = page;
    m_nPage = nPageNumber;
    root.Accept(*this);
    return true;
}

void COcrBarcodeProcessor::Visit(TIFF::COcrBarcode& barcode)
{
    double const W = m_nImageWidth;
    double const H = m_nImageHeight;
    CRect rect;
    // Pixels counted from the top left become fractions of the page counted from the bottom left.
    // In a 1000 by 2000 image, left 100, top 200, right 300 and bottom 400 give left 0.1, bottom
    // 0.8, right 0.3 and top 0.9. A zero dimension skips the division and leaves the rectangle as
    // constructed.
    if (W != 0 && H != 0) {
        rect.left = barcode.m_nLeft / W;
        rect.bottom = (H - barcode.m_nBottom) / H;
        rect.right = barcode.m_nRight / W;
        rect.top = (H - barcode.m_nTop) / H;
    }
    // The matrix takes the unit square to page units. If it scales by 600 and 800, the example
    // becomes left 60, bottom 640, right 180 and top 720.
    m_page.Transform(static_cast<RUV::CRect&>(rect));
    OnBarcode(m_nPage, rect, barcode.m_pValue, barcode.m_eType, barcode.m_bHex);
}

// ---------------------------------------------------------------------------------------
// XMP

COcrBarcodeEmbedder::COcrBarcodeEmbedder(CCreator* pCreator) : m_pCreator(pCreator) {}

COcrBarcodeEmbedder::~COcrBarcodeEmbedder()
{
    m_pBag = nullptr;
}

// The first barcode triggers this, so a result without barcodes leaves the metadata alone. A set
// m_pBag is the mark that it succeeded; after a failure the next barcode tries again.
bool COcrBarcodeEmbedder::Prepare()
{
    if (!m_pCreator)
        return false;
    CMetadata* const pMetadata = m_pCreator->GetMetadata();
    XMP::CPacket* const pPacket = pMetadata ? pMetadata->GetXmp(true) : nullptr;
    XMP::CMeta* const pMeta = RUV::IsObjectAddress(pPacket) ? pPacket->GetMetadata() : nullptr;
    if (!RUV::IsObjectAddress(pMeta))
        return false;
    m_pMeta = pMeta;
    RDF::CUriNamespacePool* const pPool = pMeta->GetNamespacePool();
    m_pOcr = pPool->UriRefFromString(W(Widen(XMP::szSchemaOCR).c_str()));
    m_pBarcode = pPool->UriRefFromString(W(Widen(XMP::szFSchemaBarcode).c_str()));
    m_pPosition = pPool->UriRefFromString(W(Widen(XMP::szFSchemaPosition).c_str()));
    m_pDimensions = pMeta->GetPredefinedSchema(XMP::eFSchemaDimensions);

    // A bag already in the metadata is reused, so new barcodes are added to the earlier ones. If
    // the property is absent or of another type the cast gives null, and a fresh bag takes its
    // place.
    if (auto* const pBag = dynamic_cast<XMP::CBag*>(pMeta->_GetProperty(m_pOcr, W(u"Barcode")))) {
        m_pBag = pBag;
    } else {
        m_pBag = pMeta->CreateBag();
        pMeta->_SetProperty(m_pOcr, W(u"Barcode"), m_pBag.get());
        pMeta->SetPrefix(m_pOcr, W(u"ocr"));
        pMeta->SetPrefix(m_pBarcode, W(u"bc"));
        pMeta->SetPrefix(m_pPosition, W(u"stPos"));
        pMeta->SetPrefix(m_pDimensions, W(u"stDim"));
    }

    // PDF/A allows properties outside the predefined schemas only when the file describes them in
    // an extension schema, so the OCR schema needs its description there.
    if (m_pCreator->GetCompliance().IsPDFA()) {
        XML::CUri* const pContainer = pPool->UriRefFromString(W(Widen(XMP::szSchemaPDFAExtension).c_str()));
        XML::CUri* const pSchemaType = pPool->UriRefFromString(W(Widen(XMP::szFSchemaPDFASchema).c_str()));
        bool bDescribed = false;
        if (auto* pSchemas = dynamic_cast<XMP::CArray*>(pMeta->_GetProperty(pContainer, W(u"schemas")))) {
            // The search looks for an entry whose namespaceURI is that of the OCR schema and stops
            // at the first. Finding one prevents a second description when the document was
            // processed before.
            for (int i = 0; i < pSchemas->size() && !bDescribed; ++i) {
                auto* const pSchema = dynamic_cast<XMP::CStructure*>(pSchemas->GetAt(i));
                if (!pSchema)
                    continue;
                auto* const pUri =
                    dynamic_cast<XMP::CLiteral*>(pSchema->_GetProperty(pSchemaType, W(u"namespaceURI")));
                bDescribed = pUri && EqualsAscii(pUri->_GetTextContent(), XMP::szSchemaOCR);
            }
        }
        CXMPEnvironment* const pEnvironment = m_pCreator->GetXMPEnvironment();
        // The pool is fetched only when the description is absent, so null here means either
        // nothing to add or nothing to add it from.
        XMP::CSchemaDescriptionPool* const pDescriptions =
            !bDescribed && pEnvironment ? pEnvironment->GetXMPSchemas(CXMPEnvironment::eOCR_1) : nullptr;
        if (pDescriptions) {
            XMP::CSchemaXMPGenerator generator;
            generator.GenerateXMP(pDescriptions->GetCurrentSchemaMap(), pMeta);
        }
    }
    // Preparation succeeds once per embedder, so this one call also stands for the barcodes added
    // to the bag afterwards.
    pMetadata->SetDirty();
    return true;
}

void COcrBarcodeEmbedder::OnBarcode(int nPage, CRect const& rect, unsigned short const* szValue,
                                    TIFF::COcrBarcode::TType eType, bool bHex)
{
    if (!m_pBag && !Prepare())
        return;
    XMP::CMeta* const pMeta = m_pMeta;
    RUV::CObjectPtr<XMP::CStructure> const pPosition(pMeta->CreateStructure());
    // The position is the top left corner in page units: with the rectangle 60, 640, 180, 720 it
    // is x 60 and y 720.
    pPosition->_SetProperty(m_pPosition, W(u"x"), RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(rect.left)));
    pPosition->_SetProperty(m_pPosition, W(u"y"), RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(rect.top)));
    pPosition->_SetProperty(m_pPosition, W(u"unit"),
                            RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(W(u"point"), nullptr)));
    RUV::CObjectPtr<XMP::CStructure> const pSize(pMeta->CreateStructure());
    // The size is taken as absolute differences, here 120 and 80, so a page matrix that flips or
    // turns the rectangle does not produce negative sizes.
    pSize->_SetProperty(m_pDimensions, W(u"w"),
                        RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(std::fabs(rect.right - rect.left))));
    pSize->_SetProperty(m_pDimensions, W(u"h"),
                        RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(std::fabs(rect.bottom - rect.top))));
    pSize->_SetProperty(m_pDimensions, W(u"unit"),
                        RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(W(u"point"), nullptr)));

    RUV::CObjectPtr<XMP::CStructure> const pBarcode(pMeta->CreateStructure());
    // A type without a name gets no type property, and the barcode is still written.
    if (char const* const szType = TIFF::COcrBarcode::TypeToString(eType))
        pBarcode->_SetProperty(m_pBarcode, W(u"type"),
                               RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(W(Widen(szType).c_str()), nullptr)));
    // A null value is written as an empty literal, so the entry keeps its value property.
    static unsigned short const c_empty[1] = {0};
    RUV::CObjectPtr<XMP::CNode> const pValue(pMeta->CreateLiteral(szValue ? szValue : c_empty, nullptr));
    // The encoding is a qualifier on the value node, not a field beside it, and marks the text as
    // hexadecimal digits. Plain values carry no qualifier.
    if (bHex)
        pValue->SetQualifier(m_pBarcode, W(u"encoding"),
                             RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(W(u"hex"), nullptr)));
    pBarcode->_SetProperty(m_pBarcode, W(u"value"), pValue);
    pBarcode->_SetProperty(m_pBarcode, W(u"page"), RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(nPage)));
    pBarcode->_SetProperty(m_pBarcode, W(u"position"), pPosition.get());
    pBarcode->_SetProperty(m_pBarcode, W(u"size"), pSize.get());
    m_pBag->Add(pBarcode.get());
}

// ---------------------------------------------------------------------------------------
// XML

COcrBarcodeExtractor::COcrBarcodeExtractor(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream)
    : m_pStream(pStream)
{
    // The document is built up in memory, and nothing reaches the stream until the destructor. If
    // the root cannot be made, m_pRoot stays null and OnBarcode() ignores its calls.
    m_pDocument = new XML::CDocument(nullptr, nullptr);
    std::u16string const uri = Widen(XMP::szFSchemaBarcode);
    XML::CUri* const pUri = m_pDocument->UriFromString(W(uri.c_str()));
    m_pRoot = m_pDocument->CreateElementDeclareNS(pUri, nullptr, W(u"barcodes"));
    if (!m_pRoot)
        return;
    m_pNamespace = m_pRoot->_GetNamespaceDecl();
    XML::CUri* const pXsi = m_pDocument->UriFromString(W(Widen(c_szXsi).c_str()));
    // The schemaLocation attribute holds pairs of a namespace and a schema file separated by a
    // space, which is why the file name is appended to the same URI the root uses.
    if (XML::CNamespaceDecl* const pXsiDecl = m_pRoot->_DeclareNamespace(pXsi, W(u"xsi")))
        m_pRoot->SetAttributeText(pXsiDecl, W(u"schemaLocation"), W((uri + u" barcodes.xsd").c_str()));
    m_pDocument->AppendChild(m_pRoot.get());
}

COcrBarcodeExtractor::~COcrBarcodeExtractor()
{
    // The output is written here, so the extractor has to be destroyed before the stream's
    // contents are used. Without barcodes the result is still a document with its root element.
    if (m_pDocument && RUV::IsObjectAddress(m_pStream.get()))
        m_pDocument->Serialize(m_pStream.get());
    m_pRoot = nullptr;
    m_pNamespace = nullptr;
    m_pDocument = nullptr;
    m_pStream = nullptr;
}

void COcrBarcodeExtractor::OnBarcode(int nPage, CRect const& rect, unsigned short const* szValue,
                                     TIFF::COcrBarcode::TType eType, bool bHex)
{
    if (!m_pRoot || !m_pDocument)
        return;
    XML::CElement* const pElement = m_pRoot->_AppendNewChildElementNS(m_pNamespace.get(), W(u"barcode"));
    if (!pElement)
        return;
    // An int picks the overload that writes a whole number; the coordinates below are doubles and
    // go through the other one.
    SetAttribute(pElement, "page", nPage);
    SetAttribute(pElement, "x", rect.left);
    SetAttribute(pElement, "y", rect.top);
    // Width and height are signed differences here, unlike the XMP version. An upright rectangle
    // 60, 640, 180, 720 gives 120 and 80.
    SetAttribute(pElement, "w", rect.right - rect.left);
    SetAttribute(pElement, "h", rect.top - rect.bottom);
    if (bHex)
        pElement->SetAttributeText(W(u"encoding"), W(u"hex"));
    if (char const* const szType = TIFF::COcrBarcode::TypeToString(eType))
        pElement->SetAttributeText(W(u"type"), W(Widen(szType).c_str()));
    // A null value becomes an empty text, and the element keeps its attributes.
    static unsigned short const c_empty[1] = {0};
    RUV::CObjectPtr<XML::CText> const pText(m_pDocument->CreateTextNode(szValue ? szValue : c_empty));
    if (pText)
        pElement->AppendChild(pText.get());
}

void SetAttribute(XML::CElement* pElement, char const* szName, double dValue)
{
    if (!pElement || !szName)
        return;
    char buffer[32];
    // The number is formatted by the PDF generator's own routine, so the attribute follows its
    // notation. The text may lie in the local buffer, so it is used before this function returns.
    char const* const szText = CGenerator::ftoa(dValue, buffer, sizeof buffer);
    pElement->SetAttributeTextUTF8(nullptr, szName, szText);
}

void SetAttribute(XML::CElement* pElement, char const* szName, int nValue)
{
    if (!pElement || !szName)
        return;
    char buffer[32];
    char const* const szText = CGenerator::ltoa(nValue, buffer, sizeof buffer, false);
    pElement->SetAttributeTextUTF8(nullptr, szName, szText);
}

// ---------------------------------------------------------------------------------------
// Debug drawing

namespace {

// The debug colours are written as 0xRRGGBB; CColor::SetRGB takes red in the low byte.
void SetDebugColor(CColor& color, unsigned int nRRGGBB)
{
    // The outer bytes change places and green stays in the middle: 0xFF0000, red, becomes
    // 0x0000FF, and 0x009900 is unchanged.
    color.SetRGB(((nRRGGBB & 0xFF) << 16) | (nRRGGBB & 0xFF00) | ((nRRGGBB >> 16) & 0xFF));
}

} // namespace

COcrDebugInfoGenerator::COcrDebugInfoGenerator(bool bEnable)
{
    // When disabled, the colours stay as constructed. The drawing code tests each colour before
    // using it, so the colours serve as the switches and no separate flag is kept.
    if (!bEnable)
        return;
    SetDebugColor(m_paragraphColor, 0x009900);
    SetDebugColor(m_wordColor, 0x00FF00);
    SetDebugColor(m_pictureColor, 0x0000FF);
    SetDebugColor(m_barcodeColor, 0xFF0000);
    SetDebugColor(m_characterColor, 0xFF00FF);
    SetDebugColor(m_suspiciousColor, 0x00FFFF);
}

COcrDebugInfoGenerator::~COcrDebugInfoGenerator() = default;

void COcrDebugInfoGenerator::GenerateDebugInfo(CContentGeneratorEx& generator, TIFF::COCRResult* pResult,
                                               int nImageWidth, int nImageHeight)
{
    m_pGenerator = &generator;
    m_nImageWidth = nImageWidth;
    m_nImageHeight = nImageHeight;
    // Save and Restore enclose the drawing so that the scaling, colours and blend mode set here do
    // not leak into the content that follows.
    generator.Save();
    // One pixel becomes 1/width by 1/height, so the image fills the unit square and the code below
    // can work in pixels. For a 1000 pixel wide image, x 250 lands at 0.25. What the square covers
    // on the page is up to the matrix already in force.
    if (nImageWidth != 0 && nImageHeight != 0)
        generator.CTM(CTransformMatrix(1.0 / nImageWidth, 0, 0, 1.0 / nImageHeight, 0, 0));
    if (pResult)
        pResult->Accept(*this);
    generator.Restore();
    // The generator is borrowed for this call alone. The null pointer makes the drawing methods do
    // nothing outside it.
    m_pGenerator = nullptr;
}

void COcrDebugInfoGenerator::SetPaint(CColor const& color, bool bStroke)
{
    CContentGeneratorEx& g = *m_pGenerator;
    // Without a document no colour space can be created, and the colour is then set on its own.
    CColorSpace* const pRGB = g.GetDocument() ? g.GetDocument()->CreateColorSpace(DOC::CColorSpace::eDeviceRGB) : nullptr;
    // In PDF a width of 0 means the thinnest line the device can draw, so the boxes stay fine
    // although the matrix scales strongly.
    if (bStroke)
        g.LineWidth(0);
    // Multiply darkens what lies beneath instead of covering it, so the scanned text stays visible
    // through the filled marks.
    g.SetGraphicsStateParameter("BM", CObjectPtr(new CNameObject("Multiply")));
    if (bStroke) {
        if (pRGB)
            g.SetStrokeColorSpace(pRGB);
        g.SetStrokeColor(color);
    } else {
        if (pRGB)
            g.SetFillColorSpace(pRGB);
        g.SetFillColor(color);
    }
}

void COcrDebugInfoGenerator::GenerateBoundingBox(TIFF::COcrBlock const& block, CColor const& color)
{
    if (!color || !m_pGenerator)
        return;
    SetPaint(color, true);
    double const H = m_nImageHeight;
    // Image rows count downwards and PDF upwards, so the lower edge is H minus bottom. With H
    // 2000, top 200 and bottom 400, the box starts at 1600 and is 200 high.
    m_pGenerator->Rectangle(block.m_nLeft, H - block.m_nBottom, static_cast<double>(block.m_nRight) - block.m_nLeft,
                            static_cast<double>(block.m_nBottom) - block.m_nTop);
    m_pGenerator->StrokePath();
}

void COcrDebugInfoGenerator::Visit(TIFF::COcrPicture& picture)
{
    // The box is drawn before the base class goes on with the walk, so it comes ahead of what is
    // drawn for elements inside.
    GenerateBoundingBox(picture, m_pictureColor);
    TIFF::COcrTraverser::Visit(picture);
}

void COcrDebugInfoGenerator::Visit(TIFF::COcrBarcode& barcode)
{
    GenerateBoundingBox(barcode, m_barcodeColor);
    TIFF::COcrTraverser::Visit(barcode);
}

void COcrDebugInfoGenerator::Visit(TIFF::COcrParagraph& paragraph)
{
    GenerateBoundingBox(paragraph, m_paragraphColor);
    TIFF::COcrTraverser::Visit(paragraph);
}

void COcrDebugInfoGenerator::Visit(TIFF::COcrTextFragment& fragment)
{
    if (!m_pGenerator)
        return;
    GenerateBoundingBox(fragment, m_wordColor);
    CContentGeneratorEx& g = *m_pGenerator;
    double const W = m_nImageWidth;
    double const H = m_nImageHeight;
    double const left = fragment.m_nLeft;
    double const right = fragment.m_nRight;
    double const top = fragment.m_nTop;
    double const bottom = fragment.m_nBottom;
    double const B = fragment.m_nBaseline;
    int32_t const nCount = fragment.m_nCharCount;
    // Both position arrays are needed for the character marks; without them this part is left out
    // and the word box remains.
    if (m_characterColor && fragment.m_pLeft && fragment.m_pRight) {
        SetPaint(m_characterColor, true);
        for (int32_t i = 0; i < nCount; ++i) {
            double const L = fragment.m_pLeft[i];
            double const R = fragment.m_pRight[i];
            double x[4];
            double y[4];
            // L and R run along the reading direction from the start of the fragment, and B is the
            // baseline measured in the turned image. In each case points 1 and 2 lie on the
            // baseline and points 0 and 3 lie 10 pixels off it on the text side. Upright, with H
            // 2000, B 390, left 100, L 0 and R 20, the mark runs (100,1620), (100,1610),
            // (120,1610), (120,1620).
            switch (fragment.m_nOrientation) {
            case 0:
                x[0] = left + L, y[0] = H - B + 10;
                x[1] = left + L, y[1] = H - B;
                x[2] = left + R, y[2] = H - B;
                x[3] = left + R, y[3] = H - B + 10;
                break;
            case 90:
                x[0] = B - 10, y[0] = H - bottom + L;
                x[1] = B, y[1] = H - bottom + L;
                x[2] = B, y[2] = H - bottom + R;
                x[3] = B - 10, y[3] = H - bottom + R;
                break;
            case 180:
                x[0] = right - L, y[0] = B - 10;
                x[1] = right - L, y[1] = B;
                x[2] = right - R, y[2] = B;
                x[3] = right - R, y[3] = B - 10;
                break;
            case 270:
                x[0] = W - B + 10, y[0] = H - top - L;
                x[1] = W - B, y[1] = H - top - L;
                x[2] = W - B, y[2] = H - top - R;
                x[3] = W - B + 10, y[3] = H - top - R;
                break;
            default:
                // Another angle has no mapping, so the character is skipped before a path is
                // begun.
                continue;
            }
            g.Move(x[0], y[0]);
            // The path is not closed, so the mark is a bracket along the baseline, open towards
            // the text.
            for (int k = 1; k < 4; ++k)
                g.Line(x[k], y[k]);
        }
        // The brackets are gathered into one path and stroked together, which needs the colour set
        // just once.
        g.StrokePath();
    }
    if (m_suspiciousColor && fragment.m_pFlags) {
        SetPaint(m_suspiciousColor, false);
        for (int32_t i = 0; i < nCount; ++i) {
            if ((fragment.m_pFlags[i] & TIFF::COcrTextFragment::kSuspicious) == 0)
                continue;
            // Without positions a flagged character covers nothing.
            double const L = fragment.m_pLeft ? fragment.m_pLeft[i] : 0;
            double const R = fragment.m_pRight ? fragment.m_pRight[i] : 0;
            // A mark spans the fragment's full extent across the reading direction and R - L along
            // it. At 180 degrees text runs from the right edge, so the left side is right - R:
            // with right 300, L 0 and R 20 it starts at 280 and is 20 wide. At 270 it runs
            // downwards from the top, hence H - top - R.
            switch (fragment.m_nOrientation) {
            case 0:
                g.Rectangle(left + L, H - bottom, R - L, bottom - top);
                break;
            case 90:
                g.Rectangle(left, H - bottom + L, right - left, R - L);
                break;
            case 180:
                g.Rectangle(right - R, H - bottom, R - L, bottom - top);
                break;
            case 270:
                g.Rectangle(left, H - top - R, right - left, R - L);
                break;
            default:
                break;
            }
        }
        g.FillPath();
    }
}

} // namespace PDF
