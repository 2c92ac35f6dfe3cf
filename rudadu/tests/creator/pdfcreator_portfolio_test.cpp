// Portfolios: the collection and its views, the cover page (one space or the laid-out
// cover text), PDF/A output intents, documents with pages already, and the schema with
// its sort order. Files checked with qpdf, pikepdf, pdfdetach and pdftotext.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include "pdfcreator_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using pdfcreatortest::CTestCreator;
using pdfcreatortest::U16;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// A new document in memory with the pages given.
struct CPortfolio {
    // Declared before the creator because members are initialised in declaration order and the
    // creator is built with this handler's address. Destruction runs the other way round, so the
    // handler also outlives the creator.
    vorlex_test::CRecordingHandler handler;
    CTestCreator<> creator{&handler};
    // Holds the output stream beside the creator, so that Write can still read the bytes once the
    // creator has closed.
    CByteStreamPtr pOutput;

    // Starts a document at once, so a test can call the creator directly. The default compliance 0
    // means that SetCompliance is not called here.
    explicit CPortfolio(int nPages = 0, TPDFCompliance compliance = 0) { Start(nPages, compliance); }
    // Separate from the constructor so that a test can begin another document on the same creator
    // after Close, which FieldOrderRunsAcrossPortfoliosUntilClose does.
    void Start(int nPages, TPDFCompliance compliance = 0)
    {
        // A fresh stream for each start, so that bytes of an earlier document cannot end up in
        // what Write puts on disk.
        pOutput = new RUV::CMemoryStream();
        EXPECT_TRUE(creator.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, CString(), false));
        if (compliance)
            creator.SetCompliance(compliance);
        for (int n = 0; n < nPages; ++n) {
            CPage page = creator.CreatePage();
            // Widths differ by page (300, 301, 302 for three pages), so a page can be told from
            // its neighbours and from the 612 by 792 cover.
            page.SetMediaBox(CRect(0, 0, 300 + n, 400));
            EXPECT_TRUE(creator.AddPage(page));
        }
    }
    // Attaches the bytes under the given name. It has to run before Write, which closes the
    // creator. The ASSERT inside leaves this helper alone: the calling test goes on, with the
    // failure recorded.
    void Attach(char const* szName, std::string const& bytes)
    {
        // The length is passed explicitly, so content with zero bytes, such as the three bytes of
        // b.bin, goes in whole. The temporary name vector lives until the end of the full
        // expression, which covers the Create call.
        auto const pFile = CEmbeddedFile::Create(CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), bytes.size())),
                                                 nullptr, U16(szName).data(), -1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
        EXPECT_TRUE(creator.AddEmbeddedFile(pFile, 0));
    }
    // Ends the document and puts its bytes in a scratch file for the outside readers. Tests take
    // object numbers and page pointers before this call, while the document is still open.
    std::string Write(std::string const& name)
    {
        // Has to come before the bytes are fetched: the stream is read as a finished file only
        // after a successful Close.
        EXPECT_TRUE(creator.Close());
        std::string const path = vorlex_test::ScratchPath("portfolio-" + name);
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(pOutput.get()));
        return path;
    }
};

// Adds the two poppler tools to the shared check. Tests ask for it after their in-memory checks,
// so those still run on a machine without the tools; only the checks on the written file are
// skipped.
bool HavePeers()
{
    // The namespace is needed here: an unqualified HavePeers would find this function and call
    // itself without end.
    return pdfcreatortest::HavePeers() && vorlex_test::HaveTool("pdftotext") && vorlex_test::HaveTool("pdfdetach");
}

// What pikepdf reads (pdfcreator_portfolio.py).
std::string Read(std::string const& path)
{
    // Standard error is merged into the output, so a Python traceback shows up in the failure
    // message of the caller instead of getting lost. Both paths are quoted for the shell.
    std::string out =
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcreator_portfolio.py") + " " +
                   ShellQuote(path) + " 2>&1");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A document whose pikepdf reading contains the part.
void ExpectRead(std::string const& path, std::string const& part)
{
    // Starts a Python process per call. A test with many expectations on one file, like the schema
    // one, calls Read once and searches the result itself.
    std::string const read = Read(path);
    EXPECT_NE(read.find(part), std::string::npos) << read << "\nwanted: " << part;
}

// Wraps the body in an XHTML root without escaping it. The caller passes well-formed XML, so an
// ampersand has to arrive as &amp; already.
std::string RichText(std::string const& body)
{
    return "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\">" + body + "</body>";
}

// Decodes UTF-8 into zero-terminated UTF-16 code units. The input has to be valid UTF-8, since
// lead and continuation bytes are not checked. Example: C3 BC gives cp = 3 and n = 1, then 3 << 6
// | 3C = FC, one unit.
std::vector<unsigned short> U16Utf8(std::string const& utf8)
{
    std::vector<unsigned short> out;
    for (size_t i = 0; i < utf8.size();) {
        // The cast matters where plain char is signed: C3 would otherwise be negative and fail the
        // range comparisons below.
        unsigned char const c = static_cast<unsigned char>(utf8[i]);
        unsigned int cp = c;
        int n = 0;
        // Tested from the longest form down, because each threshold also holds for the longer
        // forms above it. The mask keeps the payload bits of the lead byte and n counts the
        // continuation bytes to follow; ASCII falls through with n = 0.
        if (c >= 0xF0) {
            cp = c & 7;
            n = 3;
        } else if (c >= 0xE0) {
            cp = c & 15;
            n = 2;
        } else if (c >= 0xC0) {
            cp = c & 31;
            n = 1;
        }
        // The size bound keeps a sequence cut off at the end of the string from reading past it.
        // Three bytes, E5 90 8D: 5, then 5 << 6 | 10 = 150, then 150 << 6 | 0D = 540D (hex).
        for (int k = 1; k <= n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(n) + 1;
        // Code points above the 16-bit range become a surrogate pair. U+1F600 leaves F600 after
        // the subtraction: the upper ten bits, 3D, give D83D and the lower ten, 200, give DE00.
        if (cp >= 0x10000) {
            out.push_back(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<unsigned short>(cp));
        }
    }
    // The callers pass data() without a length, so the text needs its terminating zero.
    out.push_back(0);
    return out;
}

} // namespace

// Without a cover text the new document still gets one page, whose content is a single space. The
// test checks this first on the live objects and then in the file, finding the same objects again
// by number.
TEST(PdfCreatorPortfolio, EmptyDocumentGetsASpaceCover)
{
    CPortfolio doc;
    CObjectPtr const pCollection = doc.creator.CreateCollection(0, CCreator::eCollectionViewDetails, nullptr);
    ASSERT_TRUE(RUV::IsObjectAddress(pCollection.get()));
    // The collection comes back locked, in contrast to an object the caller has just made and may
    // still be filling.
    EXPECT_TRUE(pCollection->IsLocked());
    EXPECT_EQ(doc.creator.GetPageCount(), 1);
    // Pages are counted from 1.
    CPage const page = doc.creator.GetPage(1);
    CObjectPtr const pContents = page.GetContents();
    ASSERT_TRUE(RUV::IsObjectAddress(pContents.get()));
    // The content is a stream, and PDF does not allow streams inside object streams, so the object
    // must carry no object stream category.
    EXPECT_EQ(pContents->GetObjStmCategory(), eObjStmCategoryNone);
    // Numbers are noted while the document is open; they are the key by which qpdf finds the
    // objects in the written file.
    int const nCollection = pCollection->GetObjNumber();
    int const nPage = page->GetObjNumber();
    int const nContents = pContents->GetObjNumber();
    doc.Attach("a.txt", "alpha");
    std::string const path = doc.Write("empty.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    ExpectRead(path, "\"Collection\":{\"Type\":\"/Collection\"}");
    ExpectRead(path, "\"PageMode\":\"/UseAttachments\"");
    ExpectRead(path, "\"pages\":1");
    std::string const written = pdfcreatortest::Written(path, nCollection);
    EXPECT_NE(written.find("/Type /Collection"), std::string::npos) << written;
    // The order of keys can be checked only in the raw text of the object, as the JSON and pikepdf
    // readings list keys alphabetically.
    EXPECT_TRUE(pdfcreatortest::InOrder(pdfcreatortest::Written(path, nPage), {"Resources", "MediaBox", "Contents"}))
        << pdfcreatortest::Written(path, nPage);
    EXPECT_EQ(pdfcreatortest::Json(path, nPage).find("\"/MediaBox\":[0,0,612,792]") != std::string::npos, true)
        << pdfcreatortest::Json(path, nPage);
    // The single space, unencoded.
    std::string const contents = pdfcreatortest::Written(path, nContents);
    EXPECT_EQ(contents.find("Filter"), std::string::npos) << contents;
    // As a search for a prefix this would also match a length of 10 or 12. The next check settles
    // it, with one space between the stream keywords.
    EXPECT_NE(contents.find("/Length 1"), std::string::npos) << contents;
    EXPECT_NE(contents.find("stream\n \nendstream"), std::string::npos) << contents;
}

// Runs CreateCollection over the four named views and two values outside them. Values 4 and -1
// give the same plain dictionary as the details view, 0, so an unknown view is not an error.
TEST(PdfCreatorPortfolio, ViewsAsTheTableSays)
{
    struct SCase {
        int32_t view;
        char const* szCollection;
    };
    // The expected texts include both braces, so an additional entry in the dictionary fails the
    // match. Keys stand in alphabetical order here, as the Python reading prints them, not as they
    // are written.
    SCase const cases[] = {
        {0, "{\"Type\":\"/Collection\"}"},
        {1, "{\"Type\":\"/Collection\",\"View\":\"/T\"}"},
        {2, "{\"Navigator\":{\"Layout\":\"/D\",\"Type\":\"/Navigator\"},\"Type\":\"/Collection\"}"},
        {3, "{\"Navigator\":{\"Layout\":\"/T\",\"Type\":\"/Navigator\"},\"Type\":\"/Collection\"}"},
        {4, "{\"Type\":\"/Collection\"}"},
        {-1, "{\"Type\":\"/Collection\"}"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.view);
        // A new document for each view is necessary, since a second CreateCollection on the same
        // one would return the first collection.
        CPortfolio doc;
        CObjectPtr const pCollection =
            doc.creator.CreateCollection(0, static_cast<CCreator::TCollectionView>(c.view), nullptr);
        ASSERT_TRUE(RUV::IsObjectAddress(pCollection.get()));
        int const nCollection = pCollection->GetObjNumber();
        std::string const path = doc.Write("view" + std::to_string(c.view) + ".pdf");
        // The skip leaves the whole test, not just this case, so without the tools the in-memory
        // checks run for the first view alone.
        if (!HavePeers())
            GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
        pdfcreatortest::ExpectClean(path);
        ExpectRead(path, std::string("\"Collection\":") + c.szCollection);
        // The raw order, with Type ahead of Layout, is the reverse of the alphabetical order in
        // the table, so it is checked separately for one navigator view.
        if (c.view == 3) {
            EXPECT_TRUE(
                pdfcreatortest::InOrder(pdfcreatortest::Written(path, nCollection),
                                        {"Type", "Collection", "Navigator", "Type", "Navigator", "Layout", "T"}));
        }
    }
}

// CreateCollection can be repeated: once a collection exists it is handed back as it is, and the
// arguments of the later call are ignored.
TEST(PdfCreatorPortfolio, SecondCallReturnsTheFirstCollection)
{
    CPortfolio doc;
    CObjectPtr const pFirst = doc.creator.CreateCollection(ePDF17, CCreator::eCollectionViewTile, nullptr);
    ASSERT_TRUE(RUV::IsObjectAddress(pFirst.get()));
    // Compliance and view of the second call change nothing.
    CObjectPtr const pSecond = doc.creator.CreateCollection(ePDFA2b, CCreator::eCollectionViewNavigatorTile, nullptr);
    // Identity of the object, not just equal content.
    EXPECT_EQ(pFirst.get(), pSecond.get());
    // One page shows that the second call did not add another cover.
    EXPECT_EQ(doc.creator.GetPageCount(), 1);
    EXPECT_EQ(static_cast<TPDFCompliance>(doc.creator.GetCompliance()), ePDF17);
    std::string const path = doc.Write("twice.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    ExpectRead(path, "\"Collection\":{\"Type\":\"/Collection\",\"View\":\"/T\"}");
    // An empty list shows that the PDF/A request of the second call had no effect in the file
    // either; PdfaGetsAnSrgbOutputIntent has the entry a first call with that compliance produces.
    ExpectRead(path, "\"OutputIntents\":[]");
    ExpectRead(path, "\"pages\":1");
}

TEST(PdfCreatorPortfolio, PagesAlreadyThere)
{
    // One page: a cover page joins it. Three pages: logged, a portfolio without cover.
    for (int nPages : {1, 3}) {
        SCOPED_TRACE(nPages);
        // Has to exist before CreateCollection in order to catch its message. Being local to the
        // loop body, it starts counting from zero for each page count.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        CPortfolio doc(nPages);
        CObjectPtr const pCollection = doc.creator.CreateCollection(0, CCreator::eCollectionViewDetails, nullptr);
        ASSERT_TRUE(RUV::IsObjectAddress(pCollection.get()));
        // One existing page is accepted silently; with three the error is logged exactly once, yet
        // the collection is still created and returned.
        EXPECT_EQ(log.Count("Creating a collection in a document that is not empty."), nPages > 1 ? 1 : 0);
        // 1 page plus the cover makes 2, while 3 pages stay 3.
        EXPECT_EQ(doc.creator.GetPageCount(), nPages == 1 ? 2 : 3);
        // The explicit length 3 is needed because the content begins with a zero byte; built from
        // the bare literal the string would be empty.
        doc.Attach("b.bin", std::string("\x00\x01\x02", 3));
        std::string const path = doc.Write("pages" + std::to_string(nPages) + ".pdf");
        if (!HavePeers())
            GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
        pdfcreatortest::ExpectClean(path);
        ExpectRead(path, "\"PageMode\":\"/UseAttachments\"");
        ExpectRead(path, "\"pages\":" + std::to_string(nPages == 1 ? 2 : 3));
        ExpectRead(path, "\"files\":[\"b.bin\"]");
    }
}

// A PDF/A compliance passed to CreateCollection is set on the creator and brings an RGB output
// intent with it, without a separate call by the user. The test looks at both the creator's state
// and the file.
TEST(PdfCreatorPortfolio, PdfaGetsAnSrgbOutputIntent)
{
    CPortfolio doc;
    ASSERT_TRUE(
        RUV::IsObjectAddress(doc.creator.CreateCollection(ePDFA2b, CCreator::eCollectionViewTile, nullptr).get()));
    EXPECT_EQ(static_cast<TPDFCompliance>(doc.creator.GetCompliance()), ePDFA2b);
    EXPECT_EQ(doc.creator.GetOutputIntentKind(), CDocument::eOutputIntentRGB);
    std::string const path = doc.Write("pdfa.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    ExpectRead(path, "\"OutputIntents\":[\"/GTS_PDFA1\"]");
    int status = 0;
    std::string const version = RunCommand("pdfinfo " + ShellQuote(path) + " | grep 'PDF version'", &status);
    EXPECT_NE(version.find("1.7"), std::string::npos) << version;
}

// Lays out three paragraphs and checks two things: that the text comes back complete, and that it
// stays within the margins of the cover page.
TEST(PdfCreatorPortfolio, CoverTextInsideTheShrunkBox)
{
    CPortfolio doc;
    std::string const line1 = "Quarterly reports of the northern office";
    std::string long2;
    for (int n = 0; n < 30; ++n)
        long2 += "word" + std::to_string(n) + " ";
    // The literal is split after \x9F because a hex escape takes in as many hex digits as follow,
    // and the letter e is one. The parentheses are there because they delimit strings in PDF
    // content, the &amp; because it has to come out as a plain ampersand.
    std::vector<unsigned short> const text = U16Utf8(RichText("<p>" + line1 + "</p><p>" + long2 +
                                                              "</p><p>Gr\xC3\xBC\xC3\x9F"
                                                              "e &amp; (Klammer)</p>"));
    CObjectPtr const pCollection = doc.creator.CreateCollection(0, CCreator::eCollectionViewDetails, text.data());
    ASSERT_TRUE(RUV::IsObjectAddress(pCollection.get()));
    ASSERT_EQ(doc.creator.GetPageCount(), 1);
    std::string const path = doc.Write("cover.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const plain = RunCommand("pdftotext -enc UTF-8 " + ShellQuote(path) + " -");
    EXPECT_NE(plain.find(line1), std::string::npos) << plain;
    // The last of the thirty words, so a paragraph cut short in the layout would be noticed.
    EXPECT_NE(plain.find("word29"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Gr\xC3\xBC\xC3\x9F"
                         "e & (Klammer)"),
              std::string::npos)
        << plain;
    // Every word inside (57, 57, 555, 735): top-down 57 to 735 on the 792 page.
    std::string const bbox = RunCommand("pdftotext -bbox " + ShellQuote(path) + " -");
    std::istringstream lines(bbox);
    std::string line;
    int nWords = 0;
    while (std::getline(lines, line)) {
        if (line.find("<word") == std::string::npos)
            continue;
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        // The leading blank in the format skips the indentation of the line. Four conversions are
        // required, since otherwise the zeros set above could be compared as if they were
        // coordinates.
        ASSERT_EQ(std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &xMin, &yMin,
                              &xMax, &yMax),
                  4)
            << line;
        // The small tolerance allows for rounding in the printed coordinates.
        EXPECT_GE(xMin, 57 - 0.01) << line;
        EXPECT_LE(xMax, 555 + 0.01) << line;
        // pdftotext measures y from the top of the page, the box from the bottom, hence the
        // subtraction from 792. The upper limit 735 becomes 57 and the lower limit 57 becomes 735.
        EXPECT_GE(yMin, 792 - 735 - 0.01) << line;
        EXPECT_LE(yMax, 792 - 57 + 0.01) << line;
        ++nWords;
    }
    // The text has 6 + 30 + 3 = 39 words; the bound leaves room for one fewer. It also keeps the
    // loop above from passing because no word line was found at all.
    EXPECT_GE(nWords, 38);
}

TEST(PdfCreatorPortfolio, CoverTextFonts)
{
    // The cover text is set in the installed font nearest to Helvetica: WinAnsi in a
    // plain portfolio, embedded with Identity-H in a PDF/A one; bold text in the bold face.
    struct SCase {
        TPDFCompliance compliance;
        std::vector<std::string> fonts;
    };
    // Rows are in sorted order, to match the sorted list below. The regular face comes first in
    // the plain case because a space sorts before a hyphen, but second in the PDF/A case, where
    // Bold sorts before Identity.
    SCase const cases[] = {
        {0, {"LiberationSans TrueType WinAnsi no", "LiberationSans-Bold TrueType WinAnsi no"}},
        {ePDFA2b,
         {"LiberationSans-Bold-Identity-H CID TrueType Identity-H yes",
          "LiberationSans-Identity-H CID TrueType Identity-H yes"}},
    };
    // Each case needs its own document, as the compliance of the first CreateCollection stays in
    // force.
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.compliance);
        CPortfolio doc;
        std::vector<unsigned short> const text = U16Utf8(RichText("<p>Stra\xC3\x9F" "e <b>fett</b></p>"));
        ASSERT_TRUE(RUV::IsObjectAddress(
            doc.creator.CreateCollection(c.compliance, CCreator::eCollectionViewDetails, text.data()).get()));
        std::string const path = doc.Write("cover-fonts-" + std::to_string(c.compliance) + ".pdf");
        if (!HavePeers() || !vorlex_test::HaveTool("pdffonts"))
            GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
        pdfcreatortest::ExpectClean(path);
        // Name, type, encoding and the embedded column of each row (subset tags dropped).
        std::istringstream rows(RunCommand("pdffonts " + ShellQuote(path) + " 2>&1"));
        std::string row;
        std::vector<std::string> fonts;
        while (std::getline(rows, row)) {
            // The type can be one word or two ("TrueType", "CID TrueType"), so the columns after
            // it are counted from the end of the row. The object ID takes the last two words;
            // before it stand uni, sub, emb and the encoding, which puts the encoding at size - 6
            // and emb at size - 5.
            std::istringstream cols(row);
            std::vector<std::string> words;
            for (std::string w; cols >> w;)
                words.push_back(w);
            // Drops the heading, the line of dashes and anything too short for a row. The size
            // test comes first, so words[0] is not touched on an empty line.
            if (words.size() < 7 || words[0] == "name" || words[0][0] == '-')
                continue;
            std::string name = words[0];
            // A subset tag is six letters and a plus sign: "ABCDEF+LiberationSans" has the plus at
            // index 6 and the name from index 7.
            if (name.size() > 7 && name[6] == '+')
                name = name.substr(7);
            std::string type;
            // Collects the words between the name and the encoding. With 9 words i runs over 1 and
            // 2, giving "CID TrueType"; with 8 words it stops after 1.
            for (size_t i = 1; i + 6 < words.size(); ++i)
                type += (type.empty() ? "" : " ") + words[i];
            fonts.push_back(name + " " + type + " " + words[words.size() - 6] + " " + words[words.size() - 5]);
        }
        // Makes the comparison independent of the order in which pdffonts lists the fonts.
        std::sort(fonts.begin(), fonts.end());
        EXPECT_EQ(fonts, c.fonts);
        std::string const plain = RunCommand("pdftotext -enc UTF-8 " + ShellQuote(path) + " -");
        // The space before the bold run has to survive the change of font.
        EXPECT_NE(plain.find("Stra\xC3\x9F" "e fett"), std::string::npos) << plain;
    }
}

// A cover text that fails to parse makes CreateCollection return no object, but the failure is not
// undone completely: the collection entry stays in the catalog. The document can still be closed
// and read.
TEST(PdfCreatorPortfolio, CoverTextThatDoesNotParse)
{
    CPortfolio doc;
    std::vector<unsigned short> const text = U16("<body><p>open");
    // The paragraph and the body are left open, so the text is not well-formed XML.
    EXPECT_FALSE(
        RUV::IsObjectAddress(doc.creator.CreateCollection(0, CCreator::eCollectionViewTile, text.data()).get()));
    // The collection is in the catalog; no page, no PageMode.
    EXPECT_TRUE(doc.creator.IsCollection());
    EXPECT_EQ(doc.creator.GetPageCount(), 0);
    // A negative index means that the catalog has no such key.
    EXPECT_LT(doc.creator.GetCatalog()->GetIndex("PageMode"), 0);
    std::string const path = doc.Write("unparsed.pdf");
    // A plain condition instead of a skip, because the second half of the test needs no tools and
    // should run without them.
    if (HavePeers()) {
        pdfcreatortest::ExpectClean(path);
        ExpectRead(path, "\"Collection\":{\"Type\":\"/Collection\",\"View\":\"/T\"}");
        // No page object was left behind outside the tree.
        std::string const pages =
            RunCommand("/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                       "print(sum(1 for o in p.objects if isinstance(o, pikepdf.Dictionary) and o.get('/Type') == "
                       "'/Page'))\" " +
                       ShellQuote(path));
        EXPECT_EQ(pages, "0\n");
    }
    // An empty text is a space cover.
    CPortfolio other;
    // Needs a second document: the first one already has a collection and has been closed by
    // Write.
    std::vector<unsigned short> const empty = U16("");
    EXPECT_TRUE(
        RUV::IsObjectAddress(other.creator.CreateCollection(0, CCreator::eCollectionViewTile, empty.data()).get()));
    EXPECT_EQ(other.creator.GetPageCount(), 1);
}

// Exercises CCoverText directly, without a collection: Parse decides whether the text is usable,
// and Generate then lays it out into a stream and a resource dictionary. Generate depends on an
// earlier successful Parse.
TEST(PdfCreatorPortfolio, RichTextSeam)
{
    // The cover text goes through the rich-text classes of the annotations: well-formed
    // XML parses, anything else does not.
    struct SCase {
        char const* szText;
        bool bParses;
    };
    // The root does not have to be a body element; a bare paragraph parses. &nbsp; fails because
    // XML predefines just five entities and that HTML name is not among them.
    SCase const cases[] = {
        {"<body><p>a</p><p>b c</p></body>", true}, {"<body>plain\nsecond</body>", true},
        {"<p>bare</p>", true},                     {"<body><p>x</body>", false},
        {"no xml", false},                         {"<body>&nbsp;</body>", false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szText);
        std::vector<unsigned short> const text = U16(c.szText);
        // A new object per case, so a text that failed cannot influence the next one.
        CCoverText cover;
        EXPECT_EQ(cover.Parse(text.data(), nullptr), c.bParses);
    }
    // An unparsed text and a box without room (4 wide: the margins take it) are refused.
    CPortfolio doc;
    CByteStreamPtr const pOut(new RUV::CMemoryStream());
    // Starts out empty, so the Font entry looked up at the end can have come only from the
    // Generate calls.
    CObjectPtr const pResources(new CDictionaryObject());
    CCoverText unparsed;
    EXPECT_FALSE(unparsed.Generate(&doc.creator, pResources, pOut.get(), CRect(0, 0, 100, 100)));
    std::vector<unsigned short> const text = U16("<p>a</p>");
    CCoverText cover;
    ASSERT_TRUE(cover.Parse(text.data(), nullptr));
    // The text is parsed here, so the refusal is due to the box alone.
    EXPECT_FALSE(cover.Generate(&doc.creator, pResources, pOut.get(), CRect(0, 0, 4, 100)));
    // The same object and text succeed in a wider box, so a refused Generate does not use up the
    // parsed text.
    EXPECT_TRUE(cover.Generate(&doc.creator, pResources, pOut.get(), CRect(0, 0, 100, 100)));
    CObjectPtr const pFonts = pResources->GetEntry("Font");
    ASSERT_TRUE(RUV::IsObjectAddress(pFonts.get()));
    EXPECT_TRUE(pFonts->IsDictionary());
}

// Fields are added to the live collection, then checked in memory, in the alphabetical reading and
// in the raw key order. The sort order of the portfolio is built up along the way from the fields
// that ask for one.
TEST(PdfCreatorPortfolio, SchemaFieldsAndSortOrder)
{
    CPortfolio doc;
    // Not a portfolio yet: nothing changes.
    EXPECT_FALSE(
        doc.creator.AddSchemaField(U16("Early").data(), CCreator::eCollSchemaString, CCreator::eCollSortNone, true));
    // A refused field must not use up a number, or the first real field would not start at 0.
    EXPECT_EQ(doc.creator.SchemaFieldOrder(), 0);
    CObjectPtr const pCollection = doc.creator.CreateCollection(0, CCreator::eCollectionViewDetails, nullptr);
    ASSERT_TRUE(RUV::IsObjectAddress(pCollection.get()));
    int const nCollection = pCollection->GetObjNumber();
    // Type and sort are plain integers, cast at the call, so that values outside the enumerations
    // can be tried as well.
    struct SField {
        char const* szName;
        int32_t type;
        int32_t sort;
        bool bVisible;
    };
    // Type 42 is unknown and is written as /S, like type 0. Sort 0 keeps a field out of the Sort
    // dictionary, 1 sorts ascending and 2 descending; 7 is unknown and ends up as descending. The
    // invisible Count is the one field expected to have a V entry.
    SField const fields[] = {
        {"Title", 0, 1, true},  {"Date", 1, 2, true},   {"Count", 2, 0, false}, {"File", 3, 7, true},
        {"Desc", 4, 0, true},   {"Mod", 5, 0, true},    {"Made", 6, 0, true},   {"Size", 7, 0, true},
        {"Packed", 8, 0, true}, {"Other", 42, 0, true},
    };
    for (SField const& f : fields)
        EXPECT_TRUE(doc.creator.AddSchemaField(U16(f.szName).data(), static_cast<CCreator::TCollSchemaType>(f.type),
                                               static_cast<CCreator::TCollSchemaSort>(f.sort), f.bVisible));
    // Non-ASCII: keyed by UTF-8, N in UTF-16.
    std::vector<unsigned short> const wide = U16Utf8("\xE5\x90\x8D\xE5\x89\x8D");
    EXPECT_TRUE(doc.creator.AddSchemaField(wide.data(), CCreator::eCollSchemaString, CCreator::eCollSortNone, true));
    // Ten fields from the table and the non-ASCII one, numbered 0 to 10.
    EXPECT_EQ(doc.creator.SchemaFieldOrder(), 11);
    // The same name again replaces the field and takes the next number.
    EXPECT_TRUE(doc.creator.AddSchemaField(U16("Packed").data(), CCreator::eCollSchemaCompressedSize,
                                           CCreator::eCollSortNone, true));
    CObjectPtr const pN = pCollection->GetEntry("Schema")->GetEntry("\xE5\x90\x8D\xE5\x89\x8D")->GetEntry("N");
    ASSERT_TRUE(pN->IsString());
    CString const& n = pN->GetStringValue();
    // Guards the two byte accesses that follow.
    ASSERT_GE(n.GetLength(), 2);
    // FE FF is the byte order mark by which a PDF text string declares itself as big-endian
    // UTF-16.
    EXPECT_EQ(static_cast<unsigned char>(n.GetData()[0]), 0xFE);
    EXPECT_EQ(static_cast<unsigned char>(n.GetData()[1]), 0xFF);
    std::string const path = doc.Write("schema.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const read = Read(path);
    // The Sort arrays run in parallel: Title goes with true, Date and File with false, in the
    // order in which the fields were added. Some parts stop after the Subtype, where the rest
    // would repeat what Title already shows.
    for (char const* szPart : {
             "\"Title\":{\"N\":\"Title\",\"O\":0,\"Subtype\":\"/S\",\"Type\":\"/CollectionField\"}",
             "\"Date\":{\"N\":\"Date\",\"O\":1,\"Subtype\":\"/D\",\"Type\":\"/CollectionField\"}",
             "\"Count\":{\"N\":\"Count\",\"O\":2,\"Subtype\":\"/N\",\"Type\":\"/CollectionField\",\"V\":false}",
             "\"File\":{\"N\":\"File\",\"O\":3,\"Subtype\":\"/F\"",
             "\"Desc\":{\"N\":\"Desc\",\"O\":4,\"Subtype\":\"/Desc\"",
             "\"Mod\":{\"N\":\"Mod\",\"O\":5,\"Subtype\":\"/ModDate\"",
             "\"Made\":{\"N\":\"Made\",\"O\":6,\"Subtype\":\"/CreationDate\"",
             "\"Size\":{\"N\":\"Size\",\"O\":7,\"Subtype\":\"/Size\"",
             "\"Packed\":{\"N\":\"Packed\",\"O\":11,\"Subtype\":\"/CompressedSize\"",
             "\"Other\":{\"N\":\"Other\",\"O\":9,\"Subtype\":\"/S\"",
             "\"\xE5\x90\x8D\xE5\x89\x8D\":{\"N\":\"\xE5\x90\x8D\xE5\x89\x8D\",\"O\":10,\"Subtype\":\"/S\"",
             "\"Sort\":{\"A\":[true,false,false],\"S\":[\"/Title\",\"/Date\",\"/File\"],\"Type\":\"/CollectionSort\"}",
             "\"Type\":\"/CollectionSchema\"",
         })
        EXPECT_NE(read.find(szPart), std::string::npos) << read << "\nwanted: " << szPart;
    // Visibility is the default, so a visible field carries no V at all, rather than one set to
    // true.
    EXPECT_EQ(read.find("\"Title\":{\"N\":\"Title\",\"O\":0,\"Subtype\":\"/S\",\"Type\":\"/CollectionField\",\"V\""),
              std::string::npos);
    // Keys in the order written.
    std::string const written = pdfcreatortest::Written(path, nCollection);
    EXPECT_TRUE(pdfcreatortest::InOrder(written, {"Type", "Collection", "Schema", "Type", "CollectionSchema", "Title",
                                                  "Type", "CollectionField", "Subtype", "S", "N", "O"}))
        << written;
    // S is written before A, although the alphabetical reading above shows A first.
    EXPECT_TRUE(pdfcreatortest::InOrder(written, {"Sort", "Type", "CollectionSort", "S", "Title", "Date", "File", "A"}))
        << written;
}

// The field counter belongs to the creator, not to the collection. Close sets it back to 0, so the
// next document made with the same creator numbers its fields from the start.
TEST(PdfCreatorPortfolio, FieldOrderRunsAcrossPortfoliosUntilClose)
{
    CPortfolio doc;
    ASSERT_TRUE(RUV::IsObjectAddress(doc.creator.CreateCollection(0, CCreator::eCollectionViewDetails, nullptr).get()));
    EXPECT_TRUE(
        doc.creator.AddSchemaField(U16("A").data(), CCreator::eCollSchemaString, CCreator::eCollSortNone, true));
    EXPECT_TRUE(
        doc.creator.AddSchemaField(U16("B").data(), CCreator::eCollSchemaString, CCreator::eCollSortNone, true));
    EXPECT_EQ(doc.creator.SchemaFieldOrder(), 2);
    EXPECT_TRUE(doc.creator.Close());
    EXPECT_EQ(doc.creator.SchemaFieldOrder(), 0);
    // Gives the creator a new output stream and a new document, so the collection has to be
    // created again before a field can be added.
    doc.Start(0);
    ASSERT_TRUE(RUV::IsObjectAddress(doc.creator.CreateCollection(0, CCreator::eCollectionViewDetails, nullptr).get()));
    EXPECT_TRUE(
        doc.creator.AddSchemaField(U16("C").data(), CCreator::eCollSchemaString, CCreator::eCollSortNone, true));
    // Follows the path from the catalog in memory, so this test needs none of the outside tools.
    CObjectPtr const pO =
        doc.creator.GetCatalog()->GetEntry("Collection")->GetEntry("Schema")->GetEntry("C")->GetEntry("O");
    EXPECT_EQ(pO->GetIntegerValue(), 0);
}

// Attached files have to show up in two independent listings, and the initial document in the
// collection's D entry.
TEST(PdfCreatorPortfolio, AttachmentsListedAndInitialDocument)
{
    CPortfolio doc;
    ASSERT_TRUE(RUV::IsObjectAddress(doc.creator.CreateCollection(0, CCreator::eCollectionViewTile, nullptr).get()));
    doc.Attach("notes.txt", "some notes\n");
    doc.Attach("data.bin", std::string(3000, '\x7f'));
    doc.Attach("page.pdf", "%PDF-1.4\n%%EOF\n");
    // This file is not passed to AddEmbeddedFile: SetInitialDocument by itself has to embed it as
    // well as name it.
    auto const pFirst = CEmbeddedFile::Create(CByteStreamPtr(new RUV::CMemoryStream("<a/>", 4)), nullptr,
                                              U16("first.xml").data(), -1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(doc.creator.SetInitialDocument(pFirst));
    EXPECT_TRUE(doc.creator.AddSchemaField(U16("Name").data(), CCreator::eCollSchemaFileName,
                                           CCreator::eCollSortAscending, true));
    std::string const path = doc.Write("attachments.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, poppler or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const detach = RunCommand("pdfdetach -list " + ShellQuote(path) + " 2>&1");
    std::string const qpdf = RunCommand("qpdf --list-attachments " + ShellQuote(path) + " 2>&1");
    for (char const* szName : {"notes.txt", "data.bin", "page.pdf", "first.xml"}) {
        EXPECT_NE(detach.find(szName), std::string::npos) << detach;
        EXPECT_NE(qpdf.find(szName), std::string::npos) << qpdf;
    }
    // Three attached files and the initial document, so the latter is embedded once and not twice.
    EXPECT_NE(detach.find("4 embedded files"), std::string::npos) << detach;
    ExpectRead(path, "\"D\":\"first.xml\"");
    // Even a single sorted field is written in array form.
    ExpectRead(path, "\"Sort\":{\"A\":[true],\"S\":[\"/Name\"],\"Type\":\"/CollectionSort\"}");
    ExpectRead(path, "\"View\":\"/T\"");
}
