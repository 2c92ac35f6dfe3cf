// Documents with text copied through the format-neutral interfaces. The font fixture (one
// font kind per page: standard fonts with and without descriptor, Differences, ToUnicode,
// embedded TrueType, bare CFF, OpenType, Type 1, CID fonts with predefined and embedded
// CMaps, vertical Identity-V text, Type 3) goes into memory and back into a new PDF, whose
// text (pdftotext -raw, mutool stext), font list (pdffonts) and renders (pdftoppm) equal
// the original's and which passes qpdf --check; random in-memory graphs with text go
// through PDF and back and compare equal in memory.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/docdriver.h>

#include <memdoc.h>
#include <memgen.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CDocument;

// Sends documents from PDF into memory and back into PDF, then judges the result with outside
// tools or by a further pass. Fixture() does the costly copy once, on first use, and the four
// fixture tests share its two paths: an empty original means the generator script did not run and
// they skip, an empty copy means the copying failed and they fail with the stored reason. Three of
// them walk pages 1 to kPages, so a fixture page past that count would go unchecked. The last test
// needs no fixture: it puts seeded random graphs through ThroughPdf three times.
int const kPages = 11;

// Gives null when the bytes cannot be opened, which both callers check. The local reference to the
// stream ends on return, so the returned document has to keep the stream alive for its later
// reads.
RUV::CObjectPtr<CDocument> OpenBytes(std::string const& bytes, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    return CDocument::Open(pStream.get(), PDF::CTextString(), pContext, true);
}

// The memory document written as a new PDF file; empty when it cannot be finished.
std::string WritePdf(DOC::IDocument& source, DOC::CDriver& driver, RUV::IErrorContext* pContext)
{
    // Held here as well as by the document, because the bytes are read from it after the document
    // is gone.
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<CDocument> pCopy =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), pContext);
    if (!pCopy)
        return {};
    // May throw RUV::CError when the writer refuses the graph. Nothing is caught here: both
    // callers turn the code into a reason text.
    driver.CopyDocument(source, *pCopy);
    // The copy only fills the document; Finalize and then Close have to run before the stream is
    // read, and a failing Close gives the empty result.
    pCopy->Finalize();
    if (!pCopy->Close())
        return {};
    // The document is released first, so no writer is left on the stream when its bytes are taken.
    pCopy = nullptr;
    return MemDoc::ReadStream(pOutput.get());
}

// Samples lie row by row, three bytes to a pixel. The default value, 0 by 0 without data, stands
// for a render that could not be read.
struct SPixmap {
    int nWidth = 0;
    int nHeight = 0;
    std::string data;
};

// Takes the header with formatted reads and the samples as one block from the position where the
// header ends.
SPixmap ReadPpm(std::string const& path)
{
    SPixmap out;
    std::string const bytes = vorlex_test::ReadFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int nMax = 0;
    in >> magic >> out.nWidth >> out.nHeight >> nMax;
    // Only the binary colour form with a maximum of 255 has one byte per sample. Empty input
    // leaves magic empty and ends here too.
    if (magic != "P6" || nMax != 255)
        return {};
    // Exactly one whitespace byte parts the header from the samples. Skipping more would eat
    // samples of value 0x20 or 0x0A. For "P6\n850 1100\n255\n" the samples start at offset 16.
    in.get();
    out.data = bytes.substr(static_cast<size_t>(in.tellg()));
    return out;
}

// The first pixel that differs by more than one, or empty.
std::string ComparePixmaps(SPixmap const& a, SPixmap const& b)
{
    // Empty data count as a difference, so two renders that both failed report "size 0x0 vs 0x0"
    // and do not pass as equal.
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.data.size() != b.data.size() || a.data.empty())
        return "size " + std::to_string(a.nWidth) + "x" + std::to_string(a.nHeight) + " vs " +
               std::to_string(b.nWidth) + "x" + std::to_string(b.nHeight);
    size_t nOff = 0;
    std::string first;
    for (size_t i = 0; i < a.data.size(); ++i) {
        // Without the casts, 0x7F and 0x80 would be 255 apart where plain char is signed; as
        // unsigned values they differ by 1.
        int const d = std::abs(static_cast<unsigned char>(a.data[i]) - static_cast<unsigned char>(b.data[i]));
        if (d > 1) {
            // Three samples make a pixel: at width 850, sample 2555 belongs to pixel 851, which is
            // reported as 1,1.
            size_t const pixel = i / 3;
            // Counts samples, not pixels: a pixel that is off in all three channels adds three.
            // Only the first one is described.
            if (nOff++ == 0)
                first = "pixel " + std::to_string(pixel % static_cast<size_t>(a.nWidth)) + "," +
                        std::to_string(pixel / static_cast<size_t>(a.nWidth)) + " differs by " + std::to_string(d);
        }
    }
    return nOff == 0 ? std::string() : first + " (" + std::to_string(nOff) + " samples differ)";
}

// The exit status is not looked at, so a failed run looks like a page without text. The caller
// rules that out by asking for visible text in the original.
std::string PageText(std::string const& path, int nPage)
{
    std::string const n = std::to_string(nPage);
    return vorlex_test::RunCommand("pdftotext -raw -f " + n + " -l " + n + " " + vorlex_test::ShellQuote(path) +
                                   " - 2>/dev/null");
}

// The characters of the page as mutool's structured text gives them, in order.
std::string StextChars(std::string const& path, int nPage)
{
    std::string const xml = vorlex_test::RunCommand("mutool draw -q -F stext -o - " + vorlex_test::ShellQuote(path) +
                                                    " " + std::to_string(nPage) + " 2>/dev/null");
    std::string chars;
    // The match stays within one char tag. The character is kept in its XML-escaped form, which
    // does no harm since both files are read the same way.
    std::regex const c(R"re(<char [^>]*c="([^"]*)")re");
    // The bar after each entry keeps the division into characters visible: one "fi" character
    // gives "fi|", two characters give "f|i|".
    for (std::sregex_iterator it(xml.begin(), xml.end(), c), end; it != end; ++it)
        chars += (*it)[1].str() + "|";
    return chars;
}

// pdffonts' rows of the page as "type emb uni" (the name, encoding and object number may
// differ between a file and its copy), sorted.
std::vector<std::string> FontRows(std::string const& path, int nPage)
{
    std::string const n = std::to_string(nPage);
    std::string const out = vorlex_test::RunCommand("pdffonts -f " + n + " -l " + n + " " +
                                                    vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    // Start and width of each column. Rows are cut by position and not at blanks, because a type
    // such as "CID TrueType" holds a blank itself.
    std::vector<std::pair<size_t, size_t>> columns;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        if (columns.empty()) {
            // Everything before the rule of dashes is heading; the rule itself only supplies the
            // columns.
            if (line.rfind("---", 0) != 0)
                continue;
            for (size_t start = 0; start < line.size();) {
                // The last column has no blank after it, so npos is cut down to the line's length.
                // "---- ---" gives the columns (0, 4) and (5, 3).
                size_t const end = std::min(line.find(' ', start), line.size());
                columns.emplace_back(start, end - start);
                start = line.find_first_not_of(' ', end);
                if (start == std::string::npos)
                    break;
            }
            continue;
        }
        // The rows below use column indexes up to 5.
        if (columns.size() < 6)
            break;
        auto field = [&](size_t k) {
            // A line shorter than the column's start gives an empty field, where substr would
            // throw.
            std::string s = line.size() > columns[k].first ? line.substr(columns[k].first, columns[k].second) : "";
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return s;
        };
        rows.push_back(field(1) + " emb=" + field(3) + " uni=" + field(5));
    }
    // The copy may list its fonts in another order, so only the set of rows, repeats included, is
    // compared.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Three states: original empty (no fixture), original set and copy empty (why tells the reason),
// both set (ready for comparison).
struct SFixture {
    std::string folder;
    std::string original;
    std::string copy;
    std::string why;
};

// The function-local static runs its initialiser once, and a failed result is kept as well: later
// tests see the same reason and nothing is tried again.
SFixture const& Fixture()
{
    static SFixture const fixture = [] {
        SFixture f;
        f.folder = vorlex_test::NewScratchFolder("pdfdoctextcopy");
        std::string const path = f.folder + "/original.pdf";
        int status = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_font_fixtures.py") +
                                    " " + vorlex_test::ShellQuote(path) + " >/dev/null 2>&1",
                                &status);
        // The path is stored only after the script succeeded, so a half-written file is never
        // taken for the original.
        if (status != 0)
            return f;
        f.original = path;
        vorlex_test::CRecordingHandler handler;
        RUV::CObjectPtr<CDocument> const pDocument = OpenBytes(vorlex_test::ReadFile(path), &handler);
        if (!pDocument) {
            f.why = "not opened: " + handler.Dump();
            return f;
        }
        RUV::CObjectPtr<MemDoc::CMemDocument> const pMemory(new MemDoc::CMemDocument());
        DOC::CDriver driver(&handler);
        std::string bytes;
        // Reading into memory and writing back can both throw. An exception that left the
        // initialiser would leave the static unset, and every test would repeat the whole copy.
        try {
            driver.CopyDocument(*pDocument, *pMemory);
            bytes = WritePdf(*pMemory, driver, &handler);
        } catch (RUV::CError const& error) {
            f.why = "refused with " + std::to_string(error.GetCode());
            return f;
        }
        if (bytes.empty()) {
            f.why = "not written: " + handler.Dump();
            return f;
        }
        // Set last, so a non-empty copy path means that the bytes were produced.
        f.copy = f.folder + "/copy.pdf";
        vorlex_test::WriteFile(f.copy, bytes);
        return f;
    }();
    return fixture;
}

} // namespace

TEST(PdfDocTextCopy, FixtureCopyPassesQpdfCheck)
{
    if (Fixture().original.empty())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf and fontTools missing";
    // Stands before the look for the tool: a copy that failed is a failure even on a machine
    // without qpdf.
    ASSERT_FALSE(Fixture().copy.empty()) << Fixture().why;
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    int status = 0;
    std::string const check =
        vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(Fixture().copy) + " 2>&1", &status);
    // qpdf leaves with a non-zero code for warnings too, so the copy has to pass without any.
    EXPECT_EQ(status, 0) << check;
}

TEST(PdfDocTextCopy, FixtureCopyHasTheOriginalsText)
{
    if (Fixture().original.empty())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf and fontTools missing";
    ASSERT_FALSE(Fixture().copy.empty()) << Fixture().why;
    bool const bPoppler = vorlex_test::HaveTool("pdftotext");
    bool const bMupdf = vorlex_test::HaveTool("mutool");
    // One of the two tools is enough for the test to run; each page is then compared with
    // whichever is there.
    if (!bPoppler && !bMupdf)
        GTEST_SKIP() << "pdftotext and mutool missing";
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        SCOPED_TRACE("page " + std::to_string(nPage));
        if (bPoppler) {
            std::string const text = PageText(Fixture().original, nPage);
            // pdftotext ends a page with a form feed, so even a blank page gives some output. Only
            // a character other than blank, newline and form feed counts as text.
            EXPECT_NE(text.find_first_not_of(" \n\f"), std::string::npos) << "the original has no text";
            EXPECT_EQ(PageText(Fixture().copy, nPage), text) << "pdftotext -raw";
        }
        if (bMupdf) {
            std::string const chars = StextChars(Fixture().original, nPage);
            EXPECT_FALSE(chars.empty()) << "the original has no characters";
            EXPECT_EQ(StextChars(Fixture().copy, nPage), chars) << "mutool draw -F stext";
        }
    }
}

TEST(PdfDocTextCopy, FixtureCopyListsTheSameFonts)
{
    if (Fixture().original.empty())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf and fontTools missing";
    ASSERT_FALSE(Fixture().copy.empty()) << Fixture().why;
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "pdffonts missing";
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        SCOPED_TRACE("page " + std::to_string(nPage));
        std::vector<std::string> const rows = FontRows(Fixture().original, nPage);
        // Without this, a tool that printed nothing for both files would pass as equal.
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(FontRows(Fixture().copy, nPage), rows);
    }
}

TEST(PdfDocTextCopy, FixtureCopyRendersAsTheOriginal)
{
    if (Fixture().original.empty())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf and fontTools missing";
    ASSERT_FALSE(Fixture().copy.empty()) << Fixture().why;
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "pdftoppm missing";
    std::string const& folder = Fixture().folder;
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        SCOPED_TRACE("page " + std::to_string(nPage));
        std::string const n = std::to_string(nPage);
        for (char const* szWhich : {"original", "copy"}) {
            std::string const in = std::string(szWhich) == "copy" ? Fixture().copy : Fixture().original;
            // With -singlefile pdftoppm adds no page number to the name, so the test appends its
            // own: page 3 gives p-original3.ppm and p-copy3.ppm, and no page overwrites another.
            vorlex_test::RunCommand("pdftoppm -r 100 -f " + n + " -l " + n + " -singlefile " +
                                    vorlex_test::ShellQuote(in) + " " +
                                    vorlex_test::ShellQuote(folder + "/p-" + szWhich + n) + " 2>&1");
        }
        EXPECT_EQ(ComparePixmaps(ReadPpm(folder + "/p-original" + n + ".ppm"), ReadPpm(folder + "/p-copy" + n + ".ppm")),
                  "");
    }
}

namespace {

// The memory document through a PDF file into memory again; empty when the PDF side
// refused the graph.
RUV::CObjectPtr<MemDoc::CMemDocument> ThroughPdf(DOC::IDocument& source, std::string* pBytes, std::string* pWhy)
{
    // On success *pBytes is set and *pWhy left alone; on a null result it is the other way round.
    vorlex_test::CRecordingHandler handler;
    DOC::CDriver driver(&handler);
    std::string bytes;
    // Only the writing may be refused by value. An error thrown while the finished file is read
    // back is not caught and fails the test.
    try {
        bytes = WritePdf(source, driver, &handler);
    } catch (RUV::CError const& error) {
        *pWhy = "refused with " + std::to_string(error.GetCode());
        return {};
    }
    if (bytes.empty()) {
        *pWhy = "not written: " + handler.Dump();
        return {};
    }
    RUV::CObjectPtr<CDocument> const pReopened = OpenBytes(bytes, &handler);
    if (!pReopened) {
        *pWhy = "not reopened";
        return {};
    }
    RUV::CObjectPtr<MemDoc::CMemDocument> pBack(new MemDoc::CMemDocument());
    driver.CopyDocument(*pReopened, *pBack);
    *pBytes = bytes;
    return pBack;
}

} // namespace

TEST(PdfDocTextCopy, MemoryGraphsWithTextThroughPdfAndBack)
{
    // As the text-less round trip: the second pass brings back what PDF holds, and a third
    // pass must give it back unchanged. The PDF side reads the program of every font it
    // embeds and refuses random bytes (0x8030FFFF by value): the embedded fonts carry real
    // programs (pdfdoc_fontcreation_programs.py). The generator still refuses a coloured
    // paint in uncoloured content (an uncoloured pattern or a d1 glyph procedure), which
    // random graphs hold often: such a graph is refused by value and left out.
    std::string const programs = vorlex_test::NewScratchFolder("pdfdoctextcopyprograms");
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_fontcreation_programs.py") +
                                " " + vorlex_test::ShellQuote(programs) + " >/dev/null 2>&1",
                            &status);
    if (status != 0)
        GTEST_SKIP() << "/usr/bin/python3 with fontTools or fonts-urw-base35 missing";
    int nCopied = 0;
    int nWithText = 0;
    // Gathers the unexpected refusals of all seeds, so one run names each of them instead of
    // stopping at the first.
    std::string refusals;
    // Fixed seeds make a failing graph repeatable; the trace names the seed.
    for (uint32_t nSeed = 1; nSeed <= 48; ++nSeed) {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        MemDoc::CRandomChoices choices(nSeed);
        MemDoc::CGraphOptions options;
        options.m_bText = true;
        options.m_bBalanced = true;
        options.m_bPageMetadata = false;
        options.m_Type1Program = vorlex_test::ReadFile(programs + "/type1.t1");
        options.m_TrueTypeProgram = vorlex_test::ReadFile(programs + "/truetype.ttf");
        options.m_CffProgram = vorlex_test::ReadFile(programs + "/bare.cff");
        MemDoc::CGraphBuilder builder(choices, options);
        RUV::CObjectPtr<MemDoc::CMemDocument> const pSource(new MemDoc::CMemDocument());
        builder.BuildDocument(*pSource);
        // The generator's own boxes are replaced by five different ones in whole numbers, all
        // within the media box, so neither rounding nor clipping to it could change them.
        for (auto const& pPage : pSource->m_Pages) {
            pPage->m_MediaBox = RUV::CRect(0, 0, 612, 792);
            pPage->m_CropBox = RUV::CRect(10, 10, 600, 780);
            pPage->m_TrimBox = RUV::CRect(20, 20, 590, 770);
            pPage->m_BleedBox = RUV::CRect(5, 5, 605, 785);
            pPage->m_ArtBox = RUV::CRect(30, 30, 580, 760);
        }
        std::string bytes, why;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pFirst = ThroughPdf(*pSource, &bytes, &why);
        if (!pFirst) {
            // Both sides pass through to_string, so the code is compared as decimal text,
            // 2150694911.
            if (why != "refused with " + std::to_string(0x8030FFFFu))
                refusals += " " + std::to_string(nSeed) + ":" + why;
            continue;
        }
        // The first pass is held to the page count only, since a random graph may contain what PDF
        // cannot.
        ASSERT_EQ(pFirst->m_Pages.size(), pSource->m_Pages.size());
        std::string second, why2;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pSecond = ThroughPdf(*pFirst, &second, &why2);
        // From here on a refusal is an error: a graph that was read from a PDF must be writable
        // again.
        ASSERT_TRUE(pSecond) << why2;
        std::string third, why3;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pThird = ThroughPdf(*pSecond, &third, &why3);
        ASSERT_TRUE(pThird) << why3;
        MemDoc::CComparer comparer;
        // Seeds 40 and 46 paint text under a soft mask with an alpha and blend mode of its
        // own: the mask must keep its placement through the passes.
        EXPECT_TRUE(comparer.Documents(*pSecond, *pThird)) << comparer.m_Difference;
        ++nCopied;
        bool bText = false;
        // Looks at the last pass, so the text counted has survived all three. Only operators of
        // the page's own content are searched.
        for (auto const& pPage : pThird->m_Pages)
            for (DOC::COperator const& op : pPage->m_Content.m_Operators)
                bText = bText || op.m_iType == DOC::COperator::ePaintText;
        nWithText += bText ? 1 : 0;
        if (vorlex_test::HaveTool("qpdf")) {
            // The bytes checked are those of the first pass, the file written straight from the
            // random graph.
            std::string const path = vorlex_test::NewScratchFolder("pdfdoctextcopygraph") + "/graph.pdf";
            vorlex_test::WriteFile(path, bytes);
            // Holds the wait status, with the exit code in the second byte: qpdf's exit code 3,
            // warnings but no errors, arrives as 3 << 8 = 768.
            int status = 0;
            std::string const check =
                vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
            // The graph's "JPEG" data are random bytes: qpdf may warn that it cannot decode them.
            bool bOnlyUndecodable = status == 3 << 8;
            // A single warning of another sort clears the exception again. Lines that do not begin
            // with WARNING are passed over, as the status already tells of errors.
            std::istringstream lines(check);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("WARNING", 0) == 0 && line.find("Not a JPEG file") == std::string::npos &&
                    line.find("re-processed without filtering") == std::string::npos)
                    bOnlyUndecodable = false;
            EXPECT_TRUE(status == 0 || bOnlyUndecodable) << check;
        }
    }
    EXPECT_EQ(refusals, "");
    // The lower bounds keep the test from passing when nearly every graph is refused or hardly any
    // of them holds text.
    EXPECT_GE(nCopied, 16);
    EXPECT_GE(nWithText, 6);
    std::printf("%d of 48 graphs copied, %d of them with text\n", nCopied, nWithText);
}
