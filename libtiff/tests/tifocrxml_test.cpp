// The recognition result's XML form: generated trees written in every version are clean
// for xmllint, read back into what each version carries and write again byte for byte;
// the worked examples of the form element by element (python xml.etree); the reader's
// messages and what a failed load keeps; and the result copier.
#include "tif_ocrxml_testutil.h"

#include <libtiff/tifocrstructure_copy.h>

#include <libxml/xmldocument.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace ocrxmltest;
using TIFF::COCRImageDescr;
using TIFF::COCRResult;
using vorlex_test::CLogCapture;

COCRImageDescr PageDescr(int32_t w = 2500, int32_t h = 3500)
{
    COCRImageDescr d;
    d.m_nWidth = w;
    d.m_nHeight = h;
    d.m_dXResolution = 300;
    d.m_dYResolution = 300;
    return d;
}

std::vector<std::string> SortedLines(std::string const& dump, char const* szPrefix)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t const end = dump.find('\n', pos);
        std::string line = dump.substr(pos, end - pos);
        pos = end + 1;
        size_t const first = line.find_first_not_of(' ');
        line = first == std::string::npos ? "" : line.substr(first);
        if (line.rfind(szPrefix, 0) == 0)
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string XmllintErrors(std::string const& xml)
{
    std::string const path = vorlex_test::ScratchPath("ocr.xml");
    vorlex_test::WriteFile(path, xml);
    int nStatus = 0;
    std::string const out = vorlex_test::RunCommand("xmllint --noout " + vorlex_test::ShellQuote(path) + " 2>&1", &nStatus);
    return nStatus == 0 ? std::string() : out.empty() ? "failed" : out;
}

// A barcode of version 1 comes back untyped; the dump line without its type.
std::string Untyped(std::string line)
{
    size_t const p = line.find(" type=");
    size_t const q = line.find(' ', p + 1);
    return line.substr(0, p) + line.substr(q);
}

TEST(OcrXml, GeneratedTreesRoundTripInEveryVersion)
{
    bool const bXmllint = vorlex_test::HaveTool("xmllint");
    COCRImageDescr const page = PageDescr();
    for (unsigned nSeed = 1; nSeed <= 40; ++nSeed) {
        CTreeGenerator generator(nSeed);
        std::unique_ptr<COCRResult> pTree = generator.Make();
        std::string const dump = CDump::Of(*pTree);
        for (int nVersion = 1; nVersion <= 4; ++nVersion) {
            SCOPED_TRACE("seed " + std::to_string(nSeed) + " version " + std::to_string(nVersion));
            std::string const xml = Save(*pTree, nVersion, page);
            if (bXmllint) {
                ASSERT_EQ(XmllintErrors(xml), "") << xml;
            }
            COCRResult back;
            COCRImageDescr readPage;
            ASSERT_TRUE(Load(back, xml, readPage)) << xml;
            EXPECT_EQ(readPage.m_nWidth, page.m_nWidth);
            EXPECT_EQ(readPage.m_nHeight, page.m_nHeight);
            EXPECT_EQ(readPage.m_dXResolution, 300);
            std::string const backDump = CDump::Of(back);
            std::string const again = Save(back, nVersion, readPage);
            if (nVersion == 4) {
                // The whole tree, element for element.
                EXPECT_EQ(backDump, dump) << xml;
                EXPECT_EQ(again, xml);
                continue;
            }
            // Below version 4 the structure flattens; every fragment travels, and every
            // barcode (untyped in version 1).
            EXPECT_EQ(SortedLines(backDump, "text "), SortedLines(dump, "text "));
            std::vector<std::string> barcodes = SortedLines(dump, "barcode ");
            std::vector<std::string> barcodesBack = SortedLines(backDump, "barcode ");
            if (nVersion == 1) {
                for (auto& line : barcodes)
                    line = Untyped(line);
                for (auto& line : barcodesBack)
                    line = Untyped(line);
                std::sort(barcodes.begin(), barcodes.end());
                std::sort(barcodesBack.begin(), barcodesBack.end());
            }
            EXPECT_EQ(barcodesBack, barcodes);
            if (nVersion >= 3) {
                EXPECT_EQ(SortedLines(backDump, "image ").size(), SortedLines(dump, "image ").size());
                EXPECT_EQ(SortedLines(backDump, "cell ").size(), SortedLines(dump, "cell ").size());
                EXPECT_EQ(SortedLines(backDump, "paragraph ").size(), SortedLines(dump, "paragraph ").size());
                EXPECT_EQ(SortedLines(backDump, "heading ").size(), SortedLines(dump, "heading ").size());
            } else {
                size_t nRaster = 0;
                for (auto const& line : SortedLines(dump, "image "))
                    nRaster += line.find("kind=0") != std::string::npos;
                EXPECT_EQ(SortedLines(backDump, "image ").size(), nRaster);
            }
            // Once read, the form is stable: what was read writes and reads the same.
            COCRResult back2;
            COCRImageDescr page2;
            ASSERT_TRUE(Load(back2, again, page2));
            EXPECT_EQ(Save(back2, nVersion, page2), again);
        }
    }
}

// The element tree of a form as python's xml.etree sees it: tag, attributes in order, text.
std::string EtreeDump(std::string const& xml)
{
    std::string const path = vorlex_test::ScratchPath("etree.xml");
    vorlex_test::WriteFile(path, xml);
    std::string const script = vorlex_test::ScratchPath("etree.py");
    vorlex_test::WriteFile(script, "import sys, xml.etree.ElementTree as ET\n"
                                   "def walk(e, d):\n"
                                   "    t = (e.text or '').strip()\n"
                                   "    a = ' '.join('%s=%s' % (k, v) for k, v in e.attrib.items())\n"
                                   "    print('  ' * d + e.tag.split('}')[-1] + '{' + e.tag.split('}')[0][1:] + '} ' + a + ' |' + t)\n"
                                   "    for c in e: walk(c, d + 1)\n"
                                   "walk(ET.parse(sys.argv[1]).getroot(), 0)\n");
    int nStatus = 0;
    std::string out = vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(script) + " " +
                                                  vorlex_test::ShellQuote(path) + " 2>&1",
                                              &nStatus);
    return nStatus == 0 ? out : "python failed: " + out;
}

TEST(OcrXml, WorkedExamplesElementByElement)
{
    if (vorlex_test::Python().empty())
        GTEST_SKIP() << "python3 is needed";
    COCRResult result;
    result.m_sPluginName = W(u"engine");
    auto* pText = new TIFF::COcrText();
    auto* pWord = new TIFF::COcrWord();
    pWord->m_nLeft = 100, pWord->m_nTop = 40, pWord->m_nRight = 300, pWord->m_nBottom = 60;
    char16_t const* const fonts[] = {u"A", u"A", u"B"};
    for (int i = 0; i < 3; ++i) {
        auto* p = new TIFF::COcrTextFragment();
        p->m_nLeft = 100 + 100 * i, p->m_nTop = 40, p->m_nRight = 180 + 100 * i, p->m_nBottom = 60;
        p->m_nBaseline = 55;
        p->m_dFontSize = i == 2 ? 10.5 : 11;
        p->SetFontName(W(fonts[i]));
        p->m_eFontStyles = i == 1 ? static_cast<TIFF::TPDFOCRFontStyle>(TIFF::ePDFOCRFontStyleBold |
                                                                         TIFF::ePDFOCRFontStyleUnderline)
                                  : TIFF::ePDFOCRFontStyleNone;
        p->SetText(W(u"ab"));
        pWord->Append(p);
    }
    pText->Append(pWord);
    result.Append(pText);
    auto* pTable = new TIFF::COcrTable();
    auto* pRow = new TIFF::COcrTableRow();
    auto* pCell = new TIFF::COcrTableCell();
    pCell->m_nColumnSpan = 3;
    pRow->Append(pCell);
    pTable->Append(pRow);
    result.Append(pTable);
    auto* pBarcode = new TIFF::COcrBarcode();
    pBarcode->m_nLeft = 5, pBarcode->m_nTop = 6, pBarcode->m_nRight = 50, pBarcode->m_nBottom = 20;
    pBarcode->m_eType = TIFF::COcrBarcode::eQRCode;
    pBarcode->SetValue(W(u"QR1"));
    result.Append(pBarcode);

    COCRImageDescr const page = PageDescr(1000, 2000);
    std::string const ns = std::string("{") + kNs + "} ";
    EXPECT_EQ(EtreeDump(Save(result, 4, page)),
              "page" + ns + "version=4 plugin-name=engine plugin-version= engine-version= bb=0 0 1000 2000 res=300 300 |\n"
              "  page-content" + ns + "bb=0 0 1000 2000 font-name=A font-family=serif font-styles= font-size=11 locale= |\n"
              "    textblock" + ns + " |\n"
              "      word" + ns + "bb=100 40 300 60 |\n"
              "        text" + ns + "tf=1 0 0 1 100 55 bb=0 -15 80 5 |ab\n"
              "        text" + ns + "tf=1 0 0 1 200 55 bb=0 -15 80 5 font-styles=bold underline |ab\n"
              "        text" + ns + "tf=1 0 0 1 300 55 bb=0 -15 80 5 font-name=B font-size=10.5 |ab\n"
              "    table" + ns + " |\n"
              "      row" + ns + " |\n"
              "        cell" + ns + "col-span=3 |\n"
              "    barcode" + ns + "bb=5 6 50 20 type=QRCode |QR1\n");
    // Version 1: the barcode is a text in a font named for it, everything flat.
    EXPECT_EQ(EtreeDump(Save(result, 1, page)),
              "page" + ns + "version=1 plugin-name=engine plugin-version= engine-version= bb=0 0 1000 2000 res=300 300 |\n"
              "  page-content" + ns + "bb=0 0 1000 2000 font-name=A font-family=serif font-styles= font-size=11 locale= |\n"
              "    text" + ns + "tf=1 0 0 1 100 55 bb=0 -15 80 5 |ab\n"
              "    text" + ns + "tf=1 0 0 1 200 55 bb=0 -15 80 5 font-styles=bold underline |ab\n"
              "    text" + ns + "tf=1 0 0 1 300 55 bb=0 -15 80 5 font-name=B font-size=10.5 |ab\n"
              "    text" + ns + "tf=1 0 0 1 5 20 bb=0 -14 45 0 font-name=Barcode font-family=mono font-styles=barcode |QR1\n");

    // A blank result without content description.
    COCRResult blank;
    blank.SetIsBlank(true);
    EXPECT_EQ(EtreeDump(Save(blank, 4, page)),
              "page" + ns + "version=4 plugin-name= plugin-version= engine-version= bb=0 0 1000 2000 res=300 300 |\n"
              "  page-content" + ns + "bb=0 0 1000 2000 blank-page=true |\n");
}

TEST(OcrXml, FragmentsOfEveryOrientationAndTheContentTransform)
{
    COCRImageDescr const page = PageDescr(1000, 2000);
    COCRImageDescr content = PageDescr(2000, 1000);
    content.m_nOrientation = 90;
    content.m_dSkew = 0.01;
    content.SetName(W(u"content.tif"));
    COCRImageDescr mask;
    mask.SetName(W(u"mask.tif"));
    for (int nAngle : {0, 90, 180, 270}) {
        SCOPED_TRACE(nAngle);
        COCRResult result;
        auto* p = new TIFF::COcrTextFragment();
        p->m_nLeft = 100, p->m_nTop = 200, p->m_nRight = 180, p->m_nBottom = 260;
        p->m_nBaseline = 37;
        p->m_nOrientation = nAngle;
        p->SetText(W(u"xy"));
        auto* pText = new TIFF::COcrText();
        pText->Append(p);
        result.Append(pText);
        std::string const xml = Save(result, 4, page, &content, &mask);
        EXPECT_NE(xml.find("img=\"content.tif\""), std::string::npos);
        EXPECT_NE(xml.find("mask=\"mask.tif\""), std::string::npos);
        COCRResult back;
        COCRImageDescr readPage, readContent, readMask;
        ASSERT_TRUE(Load(back, xml, readPage, &readContent, &readMask)) << xml;
        EXPECT_EQ(CDump::Of(back), CDump::Of(result)) << xml;
        EXPECT_EQ(readContent.m_nWidth, 2000);
        EXPECT_EQ(readContent.m_nHeight, 1000);
        EXPECT_EQ(readContent.m_nOrientation, 90);
        EXPECT_NEAR(readContent.m_dSkew, 0.01, 1e-9);
        EXPECT_EQ(A(readContent.m_szName), "content.tif");
        EXPECT_EQ(A(readMask.m_szName), "mask.tif");
    }
}

TEST(OcrXml, MirroredContentIsRefused)
{
    CLogCapture log({"libtiff"}, RUV::Logging::info);
    COCRResult result;
    COCRImageDescr page, content;
    std::string const xml = Page("4", "", " tf=\"-1 0 0 1 0 0\"");
    EXPECT_FALSE(Load(result, xml, page, &content));
    EXPECT_TRUE(log.Contains("Error parsing transform: invalid orientation '2'."));
    // Without a content description the transform is not looked at.
    EXPECT_TRUE(Load(result, xml, page));
}

TEST(OcrXml, ContentTransformOfEachOrientation)
{
    COCRImageDescr const page = PageDescr(1000, 2000);
    for (int nAngle : {0, 90, 180, 270}) {
        for (double dSkew : {0.0, -0.05, 0.2}) {
            COCRImageDescr content = PageDescr(nAngle % 180 ? 2000 : 1000, nAngle % 180 ? 1000 : 2000);
            content.m_nOrientation = nAngle;
            content.m_dSkew = dSkew;
            COCRResult result;
            std::string const xml = Save(result, 4, page, &content);
            COCRResult back;
            COCRImageDescr readPage, readContent;
            ASSERT_TRUE(Load(back, xml, readPage, &readContent)) << xml;
            EXPECT_EQ(readContent.m_nOrientation, nAngle) << xml;
            EXPECT_NEAR(readContent.m_dSkew, dSkew, 1e-9) << xml;
        }
    }
}

struct SReadCase {
    char const* szName;
    std::string xml;
    bool bLoads;
    char const* szMessage; // expected in the log; null for none
    char const* szDump;    // a line the tree's dump must hold; null for no check
};

TEST(OcrXml, ReaderMessagesAndResults)
{
    std::string const t = "<text bb=\"0 0 10 10\">t</text>";
    std::string const longName(400, 'n');
    SReadCase const cases[] = {
        {"no version: version 1", Page("", "<image bb=\"1 2 3 4\"/>" + t), true, nullptr, "image [1,2,3,4]"},
        {"version 1 refuses a table", Page("", "<table/>"), false, "Invalid XML element <table>", nullptr},
        {"version 5", Page("5", ""), false, "Error parsing version: Invalid value '5'.", nullptr},
        {"version 4.5 reads as 4", Page("4.5", "<header/>"), true, nullptr, "header"},
        {"version 0 like 1", Page("0", t), true, nullptr, "text [0,0,10,10]"},
        {"version x", Page("x", ""), false, "Error parsing version: Invalid value 'x'.", nullptr},
        {"two page-content", "<page xmlns=\"" + std::string(kNs) + "\"><page-content/><page-content/></page>", true,
         "More than one <page-content> element found in <page> element.", nullptr},
        {"page-content elsewhere",
         "<page xmlns=\"" + std::string(kNs) + "\"><page-content xmlns=\"urn:other\"/></page>", false,
         "Error parsing page: No <page-content> element found in <page> element.", nullptr},
        {"root of another name", "<root xmlns=\"urn:x\"><page-content/></root>", true, nullptr, nullptr},
        {"document wrapper",
         "<document xmlns=\"" + std::string(kNs) + "\" version=\"4\">" + Page("4", "") + "</document>", false,
         "Error parsing page: No <page-content> element found in <page> element.", nullptr},
        {"blank-page TRUE", Page("4", "", " blank-page=\"TRUE\""), true, nullptr, "result blank=1"},
        {"blank-page yes", Page("4", "", " blank-page=\"yes\""), false,
         "Error parsing content: Cannot get content of 'blank-page' attribute.", nullptr},
        {"img of 400", Page("4", "", "", " img=\"" + longName + "\""), false,
         "Error parsing page: Cannot get content of 'img' attribute.", nullptr},
        {"fallback to version 3", Page("4", t), true,
         "Incorrect XML version detected, continue parsing as version 3.", "text [0,0,10,10]"},
        {"no fallback after header", Page("4", "<header/>" + t), false, "Invalid XML element <text>", nullptr},
        {"word in a version-3 paragraph", Page("3", "<paragraph bb=\"0 0 1 1\"><word bb=\"0 0 1 1\"/></paragraph>"),
         false, "Invalid XML element <word>", nullptr},
        {"word in a word", Page("4", "<textblock><word bb=\"0 0 1 1\"><word bb=\"0 0 1 1\"/></word></textblock>"), false,
         "Invalid XML element <word>", nullptr},
        {"hex in capitals", Page("2", "<barcode bb=\"0 0 1 1\" encoding=\"HEX\">v</barcode>"), false,
         "Error parsing barcode encoding: Invalid value 'HEX'.", nullptr},
        {"lower-case type", Page("2", "<barcode bb=\"0 0 1 1\" type=\"qrcode\">v</barcode>"), true, nullptr,
         "barcode [0,0,1,1] hex=0 type=0 value=v"},
        {"QRCode type", Page("2", "<barcode bb=\"0 0 1 1\" type=\"QRCode\" encoding=\"hex\">v</barcode>"), true, nullptr,
         "barcode [0,0,1,1] hex=1 type=16 value=v"},
        {"suspicious position out of range",
         Page("1", "<text bb=\"0 0 1 1\" suspicious-chars=\"0 2\">ab</text>"), true,
         "invalid position for suspicious character", "flags=1,0,"},
        {"empty suspicious list", Page("1", "<text bb=\"0 0 1 1\" suspicious-chars=\"\">ab</text>"), true, nullptr,
         "flags=0,0,"},
        {"subscript out of range", Page("1", "<text bb=\"0 0 1 1\" subscript-chars=\"-1\">ab</text>"), true,
         "invalid position for subscript character", nullptr},
        {"superscript out of range", Page("1", "<text bb=\"0 0 1 1\" superscript-chars=\"9\">ab</text>"), true,
         "invalid position for superscript character", nullptr},
        {"too few positions", Page("1", "<text bb=\"0 0 1 1\" char-left-pos=\"1\">ab</text>"), false,
         "Not enough character positions.", nullptr},
        {"too many positions", Page("1", "<text bb=\"0 0 1 1\" char-right-pos=\"1 2 3\">ab</text>"), true,
         "Too many character positions.", "right=1,2,"},
        {"BarcodeHex in version 1", Page("1", "<text bb=\"0 0 1 1\" font-name=\"BarcodeHex\">99</text>" + t), true,
         nullptr, "barcode [0,0,1,1] hex=1 type=0 value=99"},
        {"barcode in lower case stays text", Page("1", "<text bb=\"0 0 1 1\" font-name=\"barcode\">99</text>"), true,
         nullptr, "font=barcode"},
        {"row-span 3x", Page("3", "<table><row><cell row-span=\"3x\" col-span=\"y\"/></row></table>"), true, nullptr,
         "cell kind=0 span=3x1"},
        {"word without bb", Page("4", "<image bb=\"0 0 1 1\"/><textblock><word/></textblock>"), false, nullptr,
         "image [0,0,1,1]"},
        {"bb of three numbers", Page("4", "<image bb=\"0 0 1\"/>"), false, nullptr, nullptr},
        {"five-number tf", Page("1", "<text tf=\"1 0 0 1 5\" bb=\"0 0 1 1\">a</text>"), true,
         "Error parsing transform: 'tf' attribute has invalid format '1 0 0 1 5'.", nullptr},
        {"font family", Page("1", "<text font-family=\"Sans\" bb=\"0 0 1 1\">a</text>"), true,
         "Error parsing font family: Invalid value 'Sans'.", "family=0"},
        {"font size", Page("1", "<text font-size=\"big\" bb=\"0 0 1 1\">a</text>"), true,
         "Error parsing font size 'big'.", nullptr},
        {"font styles partly", Page("1", "<text font-styles=\"bold wide\" bb=\"0 0 1 1\">a</text>"), true, "wide",
         "styles=2"},
        {"img of 399", Page("4", "", "", " img=\"" + std::string(399, 'n') + "\""), true, nullptr, nullptr},
        {"incut on the page", Page("4", "<incut/><incut-group><incut/></incut-group><footnote/>"), true, nullptr,
         "incut-group"},
        {"incut in a section", Page("4", "<section><incut/></section>"), true, nullptr, "  incut"},
        {"version-3 cell", Page("3", "<table><row><cell>" + t + "<table/>" + t + "</cell></row></table>"), true,
         nullptr, nullptr},
        {"empty containers", Page("4", "<textblock/><table/><section/><textblock><list/></textblock>"), true, nullptr,
         "list"},
        {"caption in a version-3 image", Page("3", "<image bb=\"0 0 1 1\"><caption/></image>"), false,
         "Invalid XML element <caption>", nullptr},
        {"not XML", "<page", false, "Error loading XML: XML parsing error.", nullptr},
        {"cell falls back", Page("4", "<table><row><cell><paragraph bb=\"0 0 1 1\">" + t + "</paragraph></cell></row></table>"),
         true, "Incorrect XML version detected, continue parsing as version 3.", "      textblock"},
        {"no cell fallback after a text block",
         Page("4", "<textblock/><table><row><cell><paragraph bb=\"0 0 1 1\"/></cell></row></table>"), false,
         "Invalid XML element <paragraph>", nullptr},
        {"version-4 words", Page("4", "<textblock><paragraph bb=\"0 0 1 1\"><word bb=\"0 0 1 1\"/></paragraph></textblock>"),
         true, nullptr, "word [0,0,1,1]"},
    };
    for (SReadCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CLogCapture log({"libtiff"}, RUV::Logging::info);
        COCRResult result;
        COCRImageDescr page;
        EXPECT_EQ(Load(result, c.xml, page), c.bLoads) << c.xml;
        if (c.szMessage) {
            EXPECT_TRUE(log.Contains(c.szMessage)) << c.xml;
        } else {
            EXPECT_EQ(log.Messages().size(), 0u) << c.xml << "\n" << (log.Messages().empty() ? "" : log.Messages()[0]);
        }
        if (c.szDump) {
            EXPECT_NE(CDump::Of(result).find(c.szDump), std::string::npos) << CDump::Of(result);
        }
    }
}

TEST(OcrXml, GatheringAndFailedLoads)
{
    std::string const t1 = "<text bb=\"0 0 10 10\">a</text>";
    std::string const t2 = "<text bb=\"0 0 10 10\">b</text>";
    COCRImageDescr page;
    {
        // Version 3: the table first, then one text block with both fragments.
        COCRResult result;
        ASSERT_TRUE(Load(result, Page("3", t1 + "<table/>" + t2), page));
        std::string const dump = CDump::Of(result);
        EXPECT_LT(dump.find("table"), dump.find("textblock"));
        EXPECT_EQ(result.GetCount(), 2);
        EXPECT_NE(dump.find("text=a"), std::string::npos);
        EXPECT_LT(dump.find("text=a"), dump.find("text=b"));
    }
    {
        // A cell of version 3 gathers in the same way.
        COCRResult result;
        ASSERT_TRUE(Load(result, Page("3", "<table><row><cell>" + t1 + "<table/>" + t2 + "</cell></row></table>"), page));
        std::string const dump = CDump::Of(result);
        EXPECT_LT(dump.find("      table"), dump.find("      textblock")) << dump;
    }
    {
        // Nested divisions: the inner division's elements and text block first.
        COCRResult result;
        ASSERT_TRUE(Load(result, Page("3", "<div><div><table/>" + t1 + "</div>" + t2 + "</div>"), page));
        std::string const dump = CDump::Of(result);
        EXPECT_EQ(result.GetCount(), 3) << dump;
        EXPECT_LT(dump.find("table"), dump.find("text=a"));
        EXPECT_LT(dump.find("text=a"), dump.find("text=b"));
    }
    {
        // Version 1: a barcode of a text stands on the page before the gathered text.
        COCRResult result;
        ASSERT_TRUE(Load(result, Page("1", t1 + "<text bb=\"0 0 1 1\" font-name=\"Barcode\">9</text>"), page));
        std::string const dump = CDump::Of(result);
        EXPECT_LT(dump.find("barcode"), dump.find("textblock"));
    }
    {
        // A failed load keeps what was completed before the failing element.
        COCRResult result;
        EXPECT_FALSE(Load(result, Page("4", "<image bb=\"0 0 1 1\"/><textblock>" + t1 + "<word/></textblock>",
                                       " blank-page=\"true\"", " plugin-name=\"p\""),
                          page));
        EXPECT_EQ(result.GetCount(), 1);
        EXPECT_TRUE(result.GetIsBlank());
        EXPECT_EQ(A(result.m_sPluginName), "p");
        EXPECT_EQ(page.m_nWidth, 1000);
    }
    {
        // A font size set on a paragraph acts on its fragments only.
        COCRResult result;
        ASSERT_TRUE(Load(result,
                         Page("3", "<paragraph bb=\"0 0 1 1\" font-size=\"20\">" + t1 + "</paragraph><paragraph bb=\"0 0 1 1\">" +
                                       t2 + "</paragraph>"),
                         page));
        std::string const dump = CDump::Of(result);
        EXPECT_NE(dump.find("size=20 font= family=0 styles=0 base=0 or=0 locale= n=1 text=a"), std::string::npos) << dump;
        EXPECT_NE(dump.find("size=0 font= family=0 styles=0 base=0 or=0 locale= n=1 text=b"), std::string::npos) << dump;
    }
    {
        // Long font names and locales are cut to what the fragment holds.
        COCRResult result;
        ASSERT_TRUE(Load(result,
                         Page("1", "<text bb=\"0 0 1 1\" font-name=\"" + std::string(60, 'f') + "\" locale=\"" +
                                       std::string(20, 'l') + "\">a</text>"),
                         page));
        std::string const dump = CDump::Of(result);
        EXPECT_NE(dump.find("font=" + std::string(39, 'f') + " "), std::string::npos) << dump;
        EXPECT_NE(dump.find("locale=" + std::string(9, 'l') + " "), std::string::npos) << dump;
    }
    {
        // Content image: without "bb" and "res" it takes the page's; a short "res" keeps
        // what was set.
        COCRResult result;
        COCRImageDescr content;
        ASSERT_TRUE(Load(result, Page("4", ""), page, &content));
        EXPECT_EQ(content.m_nWidth, 1000);
        EXPECT_EQ(content.m_nHeight, 2000);
        EXPECT_EQ(content.m_dXResolution, 300);
        COCRImageDescr page2;
        page2.m_dXResolution = 72;
        ASSERT_TRUE(Load(result, "<page res=\"150\"><page-content/></page>", page2));
        EXPECT_EQ(page2.m_dXResolution, 72);
    }
    {
        // Streams that are not there.
        CLogCapture log({"libtiff"}, RUV::Logging::info);
        COCRResult result;
        EXPECT_FALSE(result.LoadFromXML(static_cast<RUV::IBasicStream<unsigned char>*>(nullptr), &page, nullptr,
                                        nullptr));
        EXPECT_TRUE(log.Contains("Error loading XML: invalid stream."));
    }
}

TEST(OcrXml, VersionTableOfTheWriter)
{
    COCRResult result;
    auto* pPicture = new TIFF::COcrPicture();
    pPicture->m_nKind = 1;
    auto* pCaption = new TIFF::COcrCaption();
    auto* pText = new TIFF::COcrText();
    auto* p = new TIFF::COcrTextFragment();
    p->SetText(W(u"cap"));
    pText->Append(p);
    pCaption->Append(pText);
    pPicture->Append(pCaption);
    result.Append(pPicture);
    COCRImageDescr const page = PageDescr();
    std::string const v2 = Save(result, 2, page);
    EXPECT_EQ(v2.find("<image"), std::string::npos);
    EXPECT_NE(v2.find(">cap</text>"), std::string::npos);
    std::string const v3 = Save(result, 3, page);
    EXPECT_NE(v3.find("type=\"vector\""), std::string::npos);
    EXPECT_NE(v3.find("<div"), std::string::npos);
    EXPECT_EQ(v3.find("<caption"), std::string::npos);
    std::string const v4 = Save(result, 4, page);
    EXPECT_NE(v4.find("<caption"), std::string::npos);
    EXPECT_NE(v4.find("<textblock"), std::string::npos);
    EXPECT_EQ(Save(result, 0, page).substr(v2.find("<page-content")), Save(result, 1, page).substr(v2.find("<page-content")));
}

// ---------------------------------------------------------------------------
// Copier

class CTextCopier : public TIFF::COcrCopier {
public:
    TIFF::COcrTextFragment* OnCopy(TIFF::COcrTextFragment& element) override
    {
        return new TIFF::COcrTextFragment(element);
    }
    using TIFF::COcrCopier::OnCopy;
};

// Whether a line of the dump is below an element of the kind (by indentation).
bool AllUnder(std::string const& dump, char const* szLeaf, char const* szKind)
{
    std::vector<std::pair<size_t, std::string>> stack;
    size_t pos = 0;
    while (pos < dump.size()) {
        size_t const end = dump.find('\n', pos);
        std::string const line = dump.substr(pos, end - pos);
        pos = end + 1;
        size_t const depth = line.find_first_not_of(' ');
        while (!stack.empty() && stack.back().first >= depth)
            stack.pop_back();
        std::string const name = line.substr(depth, line.find(' ', depth) - depth);
        if (name == szLeaf) {
            bool bFound = false;
            for (auto const& entry : stack)
                bFound = bFound || entry.second == szKind;
            if (!bFound)
                return false;
        }
        stack.emplace_back(depth, name);
    }
    return true;
}

TEST(OcrCopier, BaseCopiesOnlyPictureBranches)
{
    for (unsigned nSeed = 1; nSeed <= 20; ++nSeed) {
        CTreeGenerator generator(nSeed);
        std::unique_ptr<COCRResult> pSource = generator.Make();
        COCRResult destination;
        TIFF::COcrCopier copier;
        copier.Copy(*pSource, destination);
        std::string const dump = CDump::Of(destination);
        std::string const source = CDump::Of(*pSource);
        EXPECT_EQ(dump.find("text "), std::string::npos);
        EXPECT_EQ(dump.find("barcode"), std::string::npos);
        EXPECT_EQ(dump.find("caption"), std::string::npos);
        EXPECT_EQ(dump.find("textblock"), std::string::npos);
        // Every picture of the source outside tables is copied with its box and kind; a
        // table stays only for the pictures of its cells.
        std::vector<std::string> const pictures = SortedLines(dump, "image ");
        std::vector<std::string> const sourcePictures = SortedLines(source, "image ");
        EXPECT_TRUE(std::includes(sourcePictures.begin(), sourcePictures.end(), pictures.begin(), pictures.end()));
        if (source.find("table") == std::string::npos && source.find("caption") == std::string::npos) {
            EXPECT_EQ(pictures, sourcePictures) << source << dump;
        }
        EXPECT_TRUE(AllUnder(dump, "table", "table") || dump.find("image") != std::string::npos);
    }
}

TEST(OcrCopier, TextCopierKeepsTextWithZeroBoxes)
{
    int nWithoutTables = 0;
    for (unsigned nSeed = 1; nSeed <= 40; ++nSeed) {
        CTreeGenerator generator(nSeed);
        std::unique_ptr<COCRResult> pSource = generator.Make();
        COCRResult destination;
        auto* pKept = new TIFF::COcrArtifact();
        destination.Append(pKept);
        CTextCopier copier;
        copier.Copy(*pSource, destination);
        ASSERT_GE(destination.GetCount(), 1);
        EXPECT_EQ(destination.GetAt(0), static_cast<TIFF::IOcrPageElement*>(pKept));
        std::string const dump = CDump::Of(destination);
        std::string const source = CDump::Of(*pSource);
        std::vector<std::string> const texts = SortedLines(dump, "text ");
        std::vector<std::string> const sourceTexts = SortedLines(source, "text ");
        EXPECT_TRUE(std::includes(sourceTexts.begin(), sourceTexts.end(), texts.begin(), texts.end()));
        // Only a table whose cells receive nothing loses text (that of its captions).
        if (source.find("table") == std::string::npos) {
            ++nWithoutTables;
            EXPECT_EQ(texts, sourceTexts);
        }
        for (auto const& line : SortedLines(dump, "word "))
            EXPECT_EQ(line, "word [0,0,0,0]");
        for (auto const& line : SortedLines(dump, "paragraph "))
            EXPECT_EQ(line, "paragraph [0,0,0,0]");
        for (auto const& line : SortedLines(dump, "heading "))
            EXPECT_EQ(line, "heading [0,0,0,0]");
        EXPECT_EQ(destination.m_sPluginName.size(), 0u);
    }
    EXPECT_GT(nWithoutTables, 0);
}

TEST(OcrCopier, TablesCellsAndNullChildren)
{
    COCRResult source;
    auto* pTable = new TIFF::COcrTable();
    auto* pRow = new TIFF::COcrTableRow();
    auto* pCell = new TIFF::COcrTableCell();
    pCell->m_nRowSpan = 2;
    pRow->Append(pCell);
    auto* pCell2 = new TIFF::COcrTableCell();
    auto* pPicture = new TIFF::COcrPicture();
    pPicture->m_nLeft = 7;
    pCell2->Append(pPicture);
    pRow->Append(pCell2);
    pTable->Append(pRow);
    source.Append(pTable);
    auto* pEmptyTable = new TIFF::COcrTable();
    auto* pEmptyRow = new TIFF::COcrTableRow();
    pEmptyRow->Append(new TIFF::COcrTableCell());
    pEmptyTable->Append(pEmptyRow);
    source.Append(pEmptyTable);
    source.Append(nullptr);
    auto* pAfter = new TIFF::COcrPicture();
    source.Append(pAfter);

    COCRResult destination;
    TIFF::COcrCopier copier;
    copier.Copy(source, destination);
    // The first table is kept whole (its empty cell too), the second dropped, and the walk
    // ends at the null child.
    EXPECT_EQ(CDump::Of(destination), "result blank=0 plugin= pv= ev=\n"
                                      "  table\n"
                                      "    row\n"
                                      "      cell kind=0 span=2x1\n"
                                      "      cell kind=0 span=1x1\n"
                                      "        image [7,0,0,0] kind=0\n");
}

} // namespace

namespace {

TEST(OcrXml, DocumentWrapperAndParserObject)
{
    using vorlex_test::CLogCapture;
    std::string const xml = "<document xmlns=\"" + std::string(kNs) + "\" version=\"4\">" +
                            Page("", "<header/>") + Page("", "") + "</document>";
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(xml.data(), static_cast<unsigned long>(xml.size())));
    RUV::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument(pIn, nullptr, true, nullptr, nullptr));
    ASSERT_TRUE(pDoc->IsValid());
    XML::CElement* pRoot = pDoc->_GetDocumentElement();
    {
        // The wrapper's version stands for a page without its own.
        CLogCapture log({"libtiff"}, RUV::Logging::info);
        TIFF::COCRResult result;
        TIFF::COCRImageDescr page;
        TIFF::COcrXmlParser parser(&result, &page, nullptr, nullptr);
        EXPECT_TRUE(parser.OnDocument(*pRoot));
        EXPECT_TRUE(log.Contains("More than one <page> found in <document> element."));
        EXPECT_NE(CDump::Of(result).find("  header"), std::string::npos) << CDump::Of(result);
        EXPECT_EQ(parser.GetVersion(), 1);
    }
    {
        CLogCapture log({"libtiff"}, RUV::Logging::info);
        TIFF::COCRResult result;
        TIFF::COCRImageDescr page;
        TIFF::COcrXmlParser parser;
        XML::CElement* pPage = pRoot->_GetFirstChildElement();
        // Read as a version-1 page, a header is not accepted.
        EXPECT_FALSE(parser.Parse(*pPage, &result, &page, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("Invalid XML element <header>"));
        EXPECT_FALSE(parser.OnDocument(*pPage));
        EXPECT_TRUE(log.Contains("Error parsing document: No <page> element found in <document> element."));
    }
}

} // namespace
