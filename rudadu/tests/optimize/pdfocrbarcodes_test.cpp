// Barcodes of a recognition result and the debug drawing against their peers: QR and
// EAN-13 symbols drawn by qrencode and zint and decoded by zbarimg --xml
// (pdfocrbarcodes_fixtures.py) go into a result; the embedder's XMP is read back by
// exiftool -xmp:all, the extractor's document is checked by xmllint --schema against a
// test schema (barcodes.xsd), and the debug colours are read back from pdftoppm renders.
#include <rudadu/optimize/pdfocrbarcodes.h>

#include "document/pdfdoc_testutil.h"

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdffile.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>
#include <libxmp/xmppacket.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The fixture script runs once per process, at the first call, because the folder's path is the
// value of a function-local static. The tests also write their PDFs and the XML document into this
// folder.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("ocrbarcodes");
        // The script's output is dropped here. A run that lacks a tool shows up later as a symbol
        // list of the wrong length, and the tests that need the symbols skip.
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfocrbarcodes_fixtures.py") +
                   " " + ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

// Makes one UTF-16 unit from each byte with no UTF-8 decoding, so the text has to be ASCII.
std::u16string U16(std::string const& s)
{
    return std::u16string(s.begin(), s.end());
}

// The pointer leads into s and is good only while s lives unchanged. A literal argument makes a
// temporary string that ends with the full expression, so the callers put W(...) directly into the
// argument list and keep no copy of the pointer.
unsigned short const* W(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

// One decoded symbol with its box in pixels, rows counted downwards from the image's top, and the
// size of its image. The numbers have no initial values and hold something only after a row has
// been read completely.
struct CSymbol {
    std::string type;
    std::string value;
    int left, top, right, bottom, width, height;
};

// Reads one symbol per line. Type and value end at a tab, so a value may contain spaces; the six
// numbers after them are separated by any white space.
std::vector<CSymbol> Symbols()
{
    std::vector<CSymbol> out;
    std::istringstream in(vorlex_test::ReadFile(Fixtures() + "/barcodes.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        CSymbol s;
        std::getline(f, s.type, '\t');
        std::getline(f, s.value, '\t');
        // The chain is true only when all six numbers were read, so a blank or cut-off row is
        // dropped and no half-filled symbol reaches the tests.
        if (f >> s.left >> s.top >> s.right >> s.bottom >> s.width >> s.height)
            out.push_back(s);
    }
    return out;
}

// GTEST_SKIP returns from the function it stands in, so this has to be used in the test body
// itself. Past it, index 0 is taken as the QR code and index 1 as the EAN-13 symbol.
#define REQUIRE_SYMBOLS(symbols)                                                                                \
    if ((symbols).size() != 2)                                                                                  \
    GTEST_SKIP() << "needs qrencode, zint, zbarimg and /usr/bin/python3 with Pillow"

// Builds the barcode on the heap. Each caller passes the pointer straight to Append of a result
// and deletes nothing itself.
TIFF::COcrBarcode* Barcode(TIFF::COcrBarcode::TType eType, std::string const& value, int l, int t, int r, int b,
                           bool bHex = false)
{
    auto* p = new TIFF::COcrBarcode;
    p->m_eType = eType;
    std::u16string const v = U16(value);
    p->SetValue(W(v));
    p->m_bHex = bHex;
    p->m_nLeft = l;
    p->m_nTop = t;
    p->m_nRight = r;
    p->m_nBottom = b;
    return p;
}

// zbar's names for the two symbologies.
TIFF::COcrBarcode::TType TypeOf(std::string const& zbar)
{
    // Translates the decoder's spelling into the one ParseType reads, "QR-Code" to "QRCode" for
    // instance. Any other name gives type 0, the value that the tests also use for a barcode
    // without a type.
    if (zbar == "QR-Code")
        return TIFF::COcrBarcode::ParseType("QRCode");
    if (zbar == "EAN-13")
        return TIFF::COcrBarcode::ParseType("EAN13");
    return TIFF::COcrBarcode::TType(0);
}

// A result of the QR code on an image of the QR code's size, plus a hexadecimal barcode
// of no type.
std::unique_ptr<TIFF::COCRResult> QrResult(CSymbol const& s)
{
    // The QR code has to be appended first: the position check in the embedder test reads the
    // first barcode of the packet. The second one covers the left half and the top quarter of the
    // image, by integer division.
    auto pResult = std::make_unique<TIFF::COCRResult>();
    pResult->Append(Barcode(TypeOf(s.type), s.value, s.left, s.top, s.right, s.bottom));
    pResult->Append(Barcode(TIFF::COcrBarcode::TType(0), "48656C6C6F", 0, 0, s.width / 2, s.height / 4, true));
    return pResult;
}

// A document being written with one empty page, closed into memory by Finish.
struct CNewPdf {
    // The handler is declared before the creator, which takes its address: members are built in
    // this order and destroyed in reverse, so the handler outlives the creator.
    vorlex_test::CRecordingHandler handler;
    CCreator creator{&handler};
    CByteStreamPtr pOutput{new RUV::CMemoryStream()};
    CObjectPtr pPage;
    CObjectPtr pResources{new CDictionaryObject()};

    // Width and height are cut to whole points for the MediaBox. A compliance of 0 leaves the
    // creator's own setting alone.
    explicit CNewPdf(TPDFCompliance compliance = 0, double w = 612, double h = 792)
    {
        EXPECT_TRUE(creator.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, CString(), false));
        if (compliance)
            creator.SetCompliance(compliance);
        pPage = creator.GetPageTree()->CreatePage();
        pPage->AddEntry("MediaBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0),
                                                       pdfdoctest::Int(static_cast<long long>(w)),
                                                       pdfdoctest::Int(static_cast<long long>(h))}));
        // The debug drawing gives this same object to its content generator, so the names used in
        // the content stream and the page's resource dictionary belong together.
        pPage->AddEntry("Resources", pResources);
    }

    // Ends the document and may be called once. The page is added before Close, and the bytes are
    // taken after it because a PDF ends with its cross-reference data and trailer.
    std::string Finish(std::string const& name)
    {
        EXPECT_NE(creator.GetPageTree()->AddPage(pPage, -1), 0);
        EXPECT_TRUE(creator.Close());
        std::string const path = Fixtures() + "/" + name + ".pdf";
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(pOutput.get()));
        return path;
    }
};

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa". The tags searched for here cannot overlap themselves.
int Count(std::string const& text, std::string const& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------
// XMP

TEST(OcrBarcodeEmbedder, BarcodesReadBackByExiftool)
{
    std::vector<CSymbol> const symbols = Symbols();
    REQUIRE_SYMBOLS(symbols);
    CNewPdf pdf;
    // The image covers the page: unit square to 612 x 792 points.
    RUV::CTransformMatrix const page(612, 0, 0, 792, 0, 0);
    {
        // The embedder works on the creator through a raw pointer, so it lives in a block of its
        // own and is released before Finish closes the document.
        RUV::CObjectPtr<COcrBarcodeEmbedder> pEmbedder(new COcrBarcodeEmbedder(&pdf.creator));
        auto pResult = QrResult(symbols[0]);
        // The 3 is just the number to be recorded: the document has a single page, and the packet
        // is expected to show the number as given.
        EXPECT_TRUE(pEmbedder->Process(*pResult, symbols[0].width, symbols[0].height, page, 3));
    }
    std::string const file = pdf.Finish("embedded");
    // The structured JSON view shows that a foreign reader understands the properties. The raw
    // packet fetched further down is needed for the exact tags, units and coordinates.
    std::string const xmp = RunCommand("exiftool -xmp:all -struct -j " + ShellQuote(file));
    CSymbol const& s = symbols[0];
    EXPECT_NE(xmp.find("\"Type\": \"QRCode\""), std::string::npos) << xmp;
    EXPECT_NE(xmp.find("\"Value\": \"" + s.value + "\""), std::string::npos) << xmp;
    EXPECT_NE(xmp.find("\"Page\": 3"), std::string::npos) << xmp;
    // Position: x0 and y1; size: w and h in points.
    double const x0 = 612.0 * s.left / s.width;
    // Image rows count downwards and PDF's y upwards, so the upper edge is measured from the
    // image's bottom. A top of 10 in an image 100 high gives 792 * 90 / 100 = 712.8.
    double const y1 = 792.0 * (s.height - s.top) / s.height;
    double const w = 612.0 * (s.right - s.left) / s.width;
    double const h = 792.0 * (s.bottom - s.top) / s.height;
    std::string const raw = RunCommand("exiftool -xmp -b " + ShellQuote(file));
    // Reads the number behind the first tag of that name, which is the QR code's. The ">" in the
    // key puts the position right at the element's text, and stod stops at the "<" of the closing
    // tag. EXPECT_NE does not leave the lambda, so the second test of p keeps substr from being
    // called with npos.
    auto const Near = [&](char const* szName, double d) {
        std::string const key = std::string(szName) + ">";
        size_t const p = raw.find(key);
        EXPECT_NE(p, std::string::npos) << szName << "\n" << raw;
        if (p != std::string::npos) {
            EXPECT_NEAR(std::stod(raw.substr(p + key.size())), d, 1e-3) << szName;
        }
    };
    Near("stPos:x", x0);
    Near("stPos:y", y1);
    Near("stDim:w", w);
    Near("stDim:h", h);
    EXPECT_NE(raw.find("<stPos:unit>point</stPos:unit>"), std::string::npos) << raw;
    EXPECT_NE(raw.find("<stDim:unit>point</stDim:unit>"), std::string::npos) << raw;
    // The hexadecimal one: a qualifier on its value and no type.
    // exiftool shows the qualifier inside the value or beside it, by the order in which
    // the packet writes rdf:value and the qualifier (the XMP library's map order).
    EXPECT_TRUE(xmp.find("\"Encoding\": \"hex\"") != std::string::npos ||
                xmp.find("\"BarcodeValueEncoding\": \"hex\"") != std::string::npos)
        << xmp;
    EXPECT_NE(raw.find("<rdf:value>48656C6C6F</rdf:value>"), std::string::npos) << raw;
    EXPECT_NE(raw.find("<bc:encoding>hex</bc:encoding>"), std::string::npos) << raw;
    // Two barcodes but one type element: for type 0 the element is left out and not written empty.
    EXPECT_EQ(Count(raw, "<bc:type>"), 1) << raw;
    // Not PDF/A: no extension schema.
    EXPECT_EQ(raw.find("pdfaExtension"), std::string::npos) << raw;
}

TEST(OcrBarcodeEmbedder, PdfaGetsTheExtensionSchemaOnceAndTwoEmbeddersShareTheBag)
{
    std::vector<CSymbol> const symbols = Symbols();
    REQUIRE_SYMBOLS(symbols);
    CNewPdf pdf(ePDFA2b);
    RUV::CTransformMatrix const page(612, 0, 0, 792, 0, 0);
    // Each symbol gets a new embedder, so the second one has to find the schema and the bag in the
    // document's metadata and cannot rely on anything remembered from the first.
    for (CSymbol const& s : symbols) {
        RUV::CObjectPtr<COcrBarcodeEmbedder> pEmbedder(new COcrBarcodeEmbedder(&pdf.creator));
        TIFF::COCRResult result;
        result.Append(Barcode(TypeOf(s.type), s.value, s.left, s.top, s.right, s.bottom));
        pEmbedder->Process(result, s.width, s.height, page, 1);
    }
    {
        // No barcode: nothing happens at all.
        RUV::CObjectPtr<COcrBarcodeEmbedder> pEmbedder(new COcrBarcodeEmbedder(&pdf.creator));
        TIFF::COCRResult empty;
        EXPECT_TRUE(pEmbedder->Process(empty, 10, 10, page, 1));
    }
    std::string const file = pdf.Finish("embedded-pdfa");
    std::string const raw = RunCommand("exiftool -xmp -b " + ShellQuote(file));
    // The pattern is the complete element, opening and closing tag, so a count of 1 means one
    // schema description although two embedders ran.
    EXPECT_EQ(Count(raw, "<pdfaSchema:namespaceURI>http://ns.vorlex.com/xmp/ocr/1.0/</pdfaSchema:namespaceURI>"), 1)
        << raw;
    // One property with two values inside means that the second embedder added to the bag. A
    // second bag, or one that replaced the first, would change one of the two counts.
    EXPECT_EQ(Count(raw, "<ocr:Barcode>"), 1) << raw;
    EXPECT_EQ(Count(raw, "<bc:value>"), 2) << raw;
    EXPECT_NE(raw.find("<bc:type>EAN13</bc:type>"), std::string::npos) << raw;
    // The EAN-13 value is fixed in this test, while the QR code's value is taken from the fixture
    // table.
    EXPECT_NE(raw.find("<bc:value>5901234123457</bc:value>"), std::string::npos) << raw;
    std::string const xmp = RunCommand("exiftool -xmp:all -struct -j " + ShellQuote(file));
    EXPECT_NE(xmp.find("\"Type\": \"QRCode\""), std::string::npos) << xmp;
    EXPECT_NE(xmp.find("\"Type\": \"EAN13\""), std::string::npos) << xmp;
}

TEST(OcrBarcodeEmbedder, AnExistingBarcodeThatIsNoBagIsReplaced)
{
    CNewPdf pdf;
    XMP::CPacket* pPacket = pdf.creator.GetMetadata()->GetXmp(true);
    ASSERT_TRUE(pPacket);
    XMP::CMeta* pMeta = pPacket->GetMetadata();
    XML::CUri* pOcr = pMeta->GetNamespacePool()->UriRefFromString(W(u"http://ns.vorlex.com/xmp/ocr/1.0/"));
    // A plain text is put under the name that the embedder uses for its bag. This has to happen
    // before the embedder runs, and the namespace comes from the pool of the same metadata.
    pMeta->SetPropertyLiteral(pOcr, W(u"Barcode"), W(u"not a bag"));
    {
        RUV::CObjectPtr<COcrBarcodeEmbedder> pEmbedder(new COcrBarcodeEmbedder(&pdf.creator));
        TIFF::COCRResult result;
        result.Append(Barcode(TIFF::COcrBarcode::ParseType("Code128"), "ABC-1", 0, 0, 10, 10));
        pEmbedder->Process(result, 10, 10, RUV::CTransformMatrix(), 0);
    }
    std::string const raw = RunCommand("exiftool -xmp -b " + ShellQuote(pdf.Finish("replaced")));
    // Finding the new type alone would not be enough, since the old text could still stand beside
    // it; its absence shows the replacement.
    EXPECT_EQ(raw.find("not a bag"), std::string::npos) << raw;
    EXPECT_NE(raw.find("<bc:type>Code128</bc:type>"), std::string::npos) << raw;
}

// ---------------------------------------------------------------------------------------
// XML

TEST(OcrBarcodeExtractor, DocumentValidUnderTheTestSchema)
{
    std::vector<CSymbol> const symbols = Symbols();
    REQUIRE_SYMBOLS(symbols);
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    {
        // The test keeps its own pointer to the stream, so the bytes can be read once the block
        // has released the extractor. Reading waits for that because a further Process call may
        // add barcodes as long as the extractor is in use, and the root element must be complete
        // for the schema check.
        RUV::CObjectPtr<COcrBarcodeExtractor> pExtractor(
            new COcrBarcodeExtractor(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pStream.get())));
        auto pResult = QrResult(symbols[0]);
        // This matrix turns the unit square into 100 x 100, so the coordinates come out as
        // percentages of the image: a left edge of 10 in an image 80 wide becomes 12.5.
        pExtractor->Process(*pResult, symbols[0].width, symbols[0].height, RUV::CTransformMatrix(100, 0, 0, 100, 0, 0),
                            2);
        TIFF::COCRResult ean;
        CSymbol const& s = symbols[1];
        ean.Append(Barcode(TypeOf(s.type), s.value, s.left, s.top, s.right, s.bottom));
        pExtractor->Process(ean, s.width, s.height, RUV::CTransformMatrix(100, 0, 0, 100, 0, 0), 3);
    }
    std::string const xml = pdfdoctest::Bytes(pStream.get());
    std::string const path = Fixtures() + "/barcodes.xml";
    vorlex_test::WriteFile(path, xml);
    int status = 0;
    // xmllint exits with 0 only for a valid document, so the status decides and its messages serve
    // the failure text.
    std::string const out =
        RunCommand("xmllint --noout --schema " + ShellQuote(vorlex_test::SourceDir() + "/barcodes.xsd") + " " +
                       ShellQuote(path) + " 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << out << "\n" << xml;
    EXPECT_NE(xml.find("<barcodes xmlns=\"http://ns.vorlex.com/xmp/barcode/1.0/\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:schemaLocation=\"http://ns.vorlex.com/xmp/barcode/1.0/ barcodes.xsd\">"),
              std::string::npos)
        << xml;
    CSymbol const& q = symbols[0];
    std::ostringstream first;
    // The text stops before the closing quote, so more digits may follow in the document. The
    // stream writes up to six significant digits and no trailing zeros, 12.5 as "12.5".
    first << "<barcode page=\"2\" x=\"" << 100.0 * q.left / q.width;
    EXPECT_NE(xml.find(first.str()), std::string::npos) << first.str() << "\n" << xml;
    EXPECT_NE(xml.find("type=\"QRCode\">" + q.value + "</barcode>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("encoding=\"hex\">48656C6C6F</barcode>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<barcode page=\"3\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("type=\"EAN13\">5901234123457</barcode>"), std::string::npos) << xml;
    // Attributes in their order.
    size_t const p = xml.find("<barcode page=\"2\"");
    ASSERT_NE(p, std::string::npos);
    // Cut at the first ">" so that the barcode's value stays out of the search. The space in front
    // of each name makes a hit begin at an attribute.
    std::string const tag = xml.substr(p, xml.find('>', p) - p);
    EXPECT_LT(tag.find(" x="), tag.find(" y="));
    EXPECT_LT(tag.find(" y="), tag.find(" w="));
    EXPECT_LT(tag.find(" w="), tag.find(" h="));
    EXPECT_LT(tag.find(" h="), tag.find(" type="));
}

TEST(OcrBarcodeExtractor, NoBarcodesGiveTheRootAlone)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<COcrBarcodeExtractor> pExtractor(
            new COcrBarcodeExtractor(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pStream.get())));
        TIFF::COCRResult empty;
        EXPECT_TRUE(pExtractor->Process(empty, 10, 10, RUV::CTransformMatrix(), 1));
    }
    std::string const xml = pdfdoctest::Bytes(pStream.get());
    // The pattern joins the end of the schema location to "/>", so it matches just when the root
    // has no content and no separate closing tag.
    EXPECT_NE(xml.find("barcodes.xsd\"/>"), std::string::npos) << xml;
    // The space after the name matters: without it the root element "<barcodes" would match as
    // well.
    EXPECT_EQ(xml.find("<barcode "), std::string::npos) << xml;
}

TEST(OcrBarcodeAttributes, NumbersAsText)
{
    RUV::CObjectPtr<XML::CDocument> pDocument(new XML::CDocument(nullptr, nullptr));
    RUV::CObjectPtr<XML::CElement> pElement(pDocument->CreateElement(W(u"e")));
    ASSERT_TRUE(pElement);
    // The argument's type picks the conversion, int here and double in the next two. The doubles
    // are expected without padding: 1.5 as "1.5" and 0.0 as "0".
    SetAttribute(pElement.get(), "i", -42);
    SetAttribute(pElement.get(), "d", 1.5);
    SetAttribute(pElement.get(), "z", 0.0);
    // A missing attribute, given as null, becomes an empty string, so the comparison fails with a
    // message. Each unit is narrowed to one char, enough for digits, sign and point.
    auto const Text = [&](char16_t const* sz) {
        unsigned short const* p = pElement->GetAttributeText(W(sz));
        std::string s;
        for (; p && *p; ++p)
            s.push_back(static_cast<char>(*p));
        return s;
    };
    EXPECT_EQ(Text(u"i"), "-42");
    EXPECT_EQ(Text(u"d"), "1.5");
    EXPECT_EQ(Text(u"z"), "0");
}

// ---------------------------------------------------------------------------------------
// Debug drawing

// The RGB of one pixel of a pdftoppm render (PPM).
struct CRender {
    int width = 0;
    int height = 0;
    std::string pixels;

    // At 72 dpi one pixel is one point, so on the 200 point page pixel coordinates equal those of
    // the 200 x 200 test image. Smoothing is off because the tests compare exact colours.
    explicit CRender(std::string const& pdf)
    {
        std::string const ppm = RunCommand("pdftoppm -r 72 -aa no -aaVector no " + ShellQuote(pdf));
        std::istringstream in(ppm);
        std::string magic;
        int maxval = 0;
        in >> magic >> width >> height >> maxval;
        // One white space character separates the header from the binary samples. It is taken with
        // get, since skipping white space would also swallow samples whose bytes look like it.
        // After a failed render the pixels stay empty.
        in.get();
        if (in)
            pixels = ppm.substr(static_cast<size_t>(in.tellg()));
    }
    // Samples lie row by row from the top, three bytes each: pixel (10, 2) at width 200 starts at
    // (2 * 200 + 10) * 3 = 1230. The check is against the end of the buffer, so x has to lie
    // within the row.
    unsigned RGB(int x, int y) const
    {
        size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        // This value has more than 24 bits and so differs from every colour, white (0xFFFFFF)
        // included.
        if (i + 2 >= pixels.size())
            return 0xFFFFFFFF;
        // The detour over unsigned char stops a sample such as 0xFF from being sign-extended where
        // char is signed, which would spoil the other two channels.
        auto const b = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(pixels[k])); };
        return (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    }
    // Whether the colour is found within one pixel of (x, y).
    bool Near(int x, int y, unsigned rgb) const
    {
        // A thin line on a pixel border may be painted on either side of it, hence the 3 x 3
        // neighbourhood.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (RGB(x + dx, y + dy) == rgb)
                    return true;
        return false;
    }
};

// A result on a 200 x 200 image: a paragraph holding a word of two characters (the second
// suspicious), a picture and a barcode.
std::unique_ptr<TIFF::COCRResult> DebugResult(int nAngle)
{
    // The nesting is result, text block, paragraph, word, fragment. Paragraph, picture and barcode
    // do not overlap, so their colours are not mixed with each other.
    auto pResult = std::make_unique<TIFF::COCRResult>();
    auto* pParagraph = new TIFF::COcrParagraph;
    pParagraph->m_nLeft = 10;
    pParagraph->m_nTop = 10;
    pParagraph->m_nRight = 190;
    pParagraph->m_nBottom = 80;
    auto* pWord = new TIFF::COcrWord;
    auto* pText = new TIFF::COcrTextFragment;
    pText->m_nLeft = 20;
    pText->m_nTop = 20;
    pText->m_nRight = 100;
    pText->m_nBottom = 60;
    pText->m_nBaseline = 50;
    // The angle changes while the box and the character positions stay the same, so the tests see
    // how the marks alone move.
    pText->m_nOrientation = nAngle;
    pText->SetText(W(u"ab"));
    // Has to come before the writes to the position and flag arrays below.
    pText->AllocatePositions(true);
    // Positions count from the fragment's left edge, 20: the first character spans x 20 to 50 on
    // the image, the second 60 to 90.
    pText->m_pLeft[0] = 0;
    pText->m_pRight[0] = 30;
    pText->m_pLeft[1] = 40;
    pText->m_pRight[1] = 70;
    pText->m_pFlags[1] = TIFF::COcrTextFragment::kSuspicious;
    pWord->Append(pText);
    pParagraph->Append(pWord);
    auto* pTextBlock = new TIFF::COcrText;
    pTextBlock->Append(pParagraph);
    pResult->Append(pTextBlock);
    auto* pPicture = new TIFF::COcrPicture;
    pPicture->m_nLeft = 20;
    pPicture->m_nTop = 110;
    pPicture->m_nRight = 90;
    pPicture->m_nBottom = 180;
    pResult->Append(pPicture);
    pResult->Append(Barcode(TIFF::COcrBarcode::ParseType("QRCode"), "x", 110, 110, 180, 180));
    return pResult;
}

// Draws the debug result on a 200 x 200 page and returns the PDF's path. With pContent the caller
// also gets the decoded content stream, to look for operators in it.
std::string DrawDebug(bool bEnable, int nAngle, std::string const& name, std::string* pContent = nullptr)
{
    CNewPdf pdf(0, 200, 200);
    CObjectPtr const pContents = pdf.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    {
        // The generator writes through the encoder, so it is declared after it and destroyed
        // first. Both are gone at the end of the block, before the stream is decoded.
        CByteStreamPtr const pEncoder = pContents->GetEncodeFilter(nullptr, CObjectPtr());
        CContentGeneratorEx generator(&pdf.creator, pdf.pResources, pEncoder.get());
        // The image over the whole page.
        generator.CTM(CTransformMatrix(200, 0, 0, 200, 0, 0));
        COcrDebugInfoGenerator debug(bEnable);
        auto pResult = DebugResult(nAngle);
        debug.GenerateDebugInfo(generator, pResult.get(), 200, 200);
        // Every saved graphics state must have been restored, whether drawing is enabled or not;
        // otherwise content added later would inherit the debug colours or blend mode.
        EXPECT_EQ(generator.GetSaveDepth(), 0);
        EXPECT_TRUE(generator.EndStream());
    }
    if (pContent)
        *pContent = pdfdoctest::Bytes(pContents->GetDecodedStream().get());
    pdf.pPage->AddEntry("Contents", pContents);
    std::string const path = pdf.Finish(name);
    if (getenv("DBG104"))
        RunCommand("cp " + path + " /tmp/104b-fx/");
    return path;
}

TEST(OcrDebugInfoGenerator, ColoursAtKnownPixels)
{
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "needs pdftoppm";
    std::string content;
    CRender const r(DrawDebug(true, 0, "debug", &content));
    ASSERT_EQ(r.width, 200);
    // The operator "gs" selects an extended graphics state, which is where PDF keeps the blend
    // mode.
    EXPECT_NE(content.find(" gs"), std::string::npos) << content;

    // The debug colours, 0xRRGGBB: pictures blue, barcodes red, suspicious characters cyan.
    unsigned const paragraph = 0x009900, word = 0x00FF00, picture = 0x0000FF, barcode = 0xFF0000;
    unsigned const marks = 0xFF00FF, suspicious = 0x00FFFF;
    // Each probe lies on an edge of one shape, away from its corners. The page and the image have
    // the same size, so the numbers are those of the result's boxes.
    EXPECT_TRUE(r.Near(100, 10, paragraph)); // top edge of the paragraph
    EXPECT_TRUE(r.Near(10, 50, paragraph));  // left edge
    EXPECT_TRUE(r.Near(90, 20, word));       // top edge of the word
    EXPECT_TRUE(r.Near(20, 150, picture));   // left edge of the picture
    EXPECT_TRUE(r.Near(180, 150, barcode));  // right edge of the barcode
    // The second character is filled (multiplied over white: its colour) ...
    EXPECT_EQ(r.RGB(75, 40), suspicious);
    // ... the first is not.
    EXPECT_EQ(r.RGB(35, 40), 0xFFFFFFu);
    // Character marks: the baseline segment (y 50 in the image) and the uprights above it
    // (away from the word box and the fill, where Multiply mixes the colours).
    EXPECT_TRUE(r.Near(35, 50, marks));
    // x 50 is the right end of the first character, 20 + 30, and y 45 is halfway up a mark that
    // rises 10 from the baseline at 50.
    EXPECT_TRUE(r.Near(50, 45, marks));
}

TEST(OcrDebugInfoGenerator, DisabledDrawsNothingButKeepsTheStateBalanced)
{
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "needs pdftoppm";
    std::string content;
    CRender const r(DrawDebug(false, 0, "nodebug", &content));
    // The operators for rectangles and strokes must be absent from the content itself. The render
    // below is sampled at every seventh pixel, and a thin line could pass between the samples.
    EXPECT_EQ(content.find(" re"), std::string::npos) << content;
    EXPECT_EQ(content.find(" S"), std::string::npos) << content;
    for (int y = 0; y < r.height; y += 7)
        for (int x = 0; x < r.width; x += 7)
            ASSERT_EQ(r.RGB(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST(OcrDebugInfoGenerator, MarksPerAngle)
{
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "needs pdftoppm";
    unsigned const marks = 0xFF00FF;
    // 90: marks left of the baseline column (x from B - 10 to B), along y from the box's
    // bottom (H - bottom = 140) upwards: first character 140 to 170 (image y 60 to 30).
    CRender const r90(DrawDebug(true, 90, "debug90"));
    // The expected places are worked out in PDF coordinates and turned into image rows by 200 - y.
    // 155 is the middle of the first character, 140 + 15.
    EXPECT_TRUE(r90.Near(50, 200 - 155, marks));  // the baseline column x = B = 50
    EXPECT_TRUE(r90.Near(45, 200 - 170, marks));  // the first character's upper tick, x 40 to 50
    EXPECT_FALSE(r90.Near(56, 200 - 155, marks)); // nothing right of it
    // 180: y from B - 10 to B in PDF coordinates (image y 150 to 160), x from right - L.
    CRender const r180(DrawDebug(true, 180, "debug180"));
    // Upside down, the first character runs from the box's right edge to the left, x 100 to 70,
    // and 85 is its middle. The baseline lies at PDF y 50, image row 150.
    EXPECT_TRUE(r180.Near(85, 200 - 50, marks));
    // 270: x from W - B (150) to W - B + 10.
    CRender const r270(DrawDebug(true, 270, "debug270"));
    // Here the text runs downwards from the box's top, 200 - 20 = 180 in PDF coordinates. The
    // middle of the first character is 15 below it at 165, which is image row 35.
    EXPECT_TRUE(r270.Near(150, 200 - (200 - 20 - 15), marks));
}

} // namespace
