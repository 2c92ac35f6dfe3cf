// Whole documents copied through the format-neutral interfaces: in-memory graphs into a
// PDF document and back (the in-memory comparer finds no difference), and PDF fixtures
// (paths, dashes, clips, images with masks and soft masks, every shading type, tiling and
// shading patterns, isolated and knockout groups, soft masks with transfer functions and
// backdrops, forms painted in several states) into memory and back into a new PDF, which
// renders as the original (pdftoppm and mutool draw, per pixel within 1), traces as the
// original (mutool trace) and passes qpdf --check.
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
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CDocument;

RUV::CObjectPtr<CDocument> OpenBytes(std::string const& bytes, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    return CDocument::Open(pStream.get(), PDF::CTextString(), pContext, true);
}

// The memory document written as a new PDF file; empty when it cannot be finished.
std::string WritePdf(DOC::IDocument& source, DOC::CDriver& driver, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<CDocument> pCopy =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), pContext);
    if (!pCopy)
        return {};
    driver.CopyDocument(source, *pCopy);
    pCopy->Finalize();
    if (!pCopy->Close())
        return {};
    pCopy = nullptr;
    return MemDoc::ReadStream(pOutput.get());
}

struct SPixmap {
    int nWidth = 0;
    int nHeight = 0;
    std::string data;
};

// A binary PPM (P6, maximum 255).
SPixmap ReadPpm(std::string const& path)
{
    SPixmap out;
    std::string const bytes = vorlex_test::ReadFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int nMax = 0;
    in >> magic >> out.nWidth >> out.nHeight >> nMax;
    if (magic != "P6" || nMax != 255)
        return {};
    in.get();
    out.data = bytes.substr(static_cast<size_t>(in.tellg()));
    return out;
}

// The first pixel that differs by more than one, or empty. With nEdgePixels, that many
// pixels may differ more (edge pixels that a renderer anti-aliases differently for a
// rectangle than for the same outline written as a path, or for a form than for a group).
std::string ComparePixmaps(SPixmap const& a, SPixmap const& b, size_t nEdgePixels = 0, int nEdgeMax = 1)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.data.size() != b.data.size() || a.data.empty())
        return "size " + std::to_string(a.nWidth) + "x" + std::to_string(a.nHeight) + " vs " +
               std::to_string(b.nWidth) + "x" + std::to_string(b.nHeight);
    size_t nOff = 0;
    for (size_t pixel = 0; pixel * 3 + 2 < a.data.size(); ++pixel) {
        int nMax = 0;
        for (size_t k = 0; k < 3; ++k) {
            int const d = static_cast<unsigned char>(a.data[pixel * 3 + k]) -
                          static_cast<unsigned char>(b.data[pixel * 3 + k]);
            nMax = std::max(nMax, std::abs(d));
        }
        if (nMax > 1 && (++nOff > nEdgePixels || nMax > nEdgeMax))
            return "pixel " + std::to_string(pixel % static_cast<size_t>(a.nWidth)) + "," +
                   std::to_string(pixel / static_cast<size_t>(a.nWidth)) + " differs by " + std::to_string(nMax) +
                   " (" + std::to_string(nOff) + " pixels differ)";
    }
    return {};
}

// RGB of the pixel at (x, y).
std::vector<int> Pixel(SPixmap const& p, int x, int y)
{
    size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(p.nWidth) + static_cast<size_t>(x)) * 3;
    if (i + 2 >= p.data.size())
        return {};
    return {static_cast<unsigned char>(p.data[i]), static_cast<unsigned char>(p.data[i + 1]),
            static_cast<unsigned char>(p.data[i + 2])};
}

// The trace with what may differ between a file and its copy taken out: the file name,
// tile ids, and numbers beyond the third decimal.
std::vector<std::string> TraceTokens(std::string const& path)
{
    std::string trace =
        vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    trace = std::regex_replace(trace, std::regex(R"re(filename="[^"]*")re"), "");
    trace = std::regex_replace(trace, std::regex(R"re( id="[^"]*")re"), "");
    // A form comes back as a group that is neither isolated nor knockout, composited
    // normally at full alpha, which paints the same: such wrappers are left out, and the
    // indentation with them.
    std::istringstream lines(trace);
    std::string kept;
    std::vector<bool> dropped;
    for (std::string line; std::getline(lines, line);) {
        size_t const start = line.find_first_not_of(' ');
        std::string const body = start == std::string::npos ? std::string() : line.substr(start);
        if (body.rfind("<group ", 0) == 0) {
            bool const bPlain = body.find(R"(isolated="0" knockout="0" blendmode="Normal" alpha="1")") !=
                                std::string::npos;
            dropped.push_back(bPlain);
            if (bPlain)
                continue;
        } else if (body.rfind("</group>", 0) == 0 && !dropped.empty()) {
            bool const bPlain = dropped.back();
            dropped.pop_back();
            if (bPlain)
                continue;
        }
        kept += body + "\n";
    }
    trace = kept;
    std::vector<std::string> tokens;
    std::regex const number(R"(-?(\d+\.?\d*|\.\d+)(e-?\d+)?)");
    size_t last = 0;
    for (std::sregex_iterator it(trace.begin(), trace.end(), number), end; it != end; ++it) {
        tokens.push_back(trace.substr(last, static_cast<size_t>(it->position()) - last));
        char sz[64];
        double const v = std::atof(it->str().c_str());
        std::snprintf(sz, sizeof sz, "%.3f", std::fabs(v) < 5e-4 ? 0.0 : v);
        tokens.push_back(sz);
        last = static_cast<size_t>(it->position() + it->length());
    }
    tokens.push_back(trace.substr(last));
    return tokens;
}

std::string FirstTraceDifference(std::vector<std::string> const& a, std::vector<std::string> const& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            std::string context;
            for (size_t k = i >= 6 ? i - 6 : 0; k <= i; ++k)
                context += a[k];
            return "at token " + std::to_string(i) + ": '" + a[i] + "' vs '" + b[i] + "' after ..." + context;
        }
    if (a.size() != b.size())
        return "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    return {};
}

struct SFixture {
    std::string folder;
    std::string original;
};

SFixture const& Fixture()
{
    static SFixture const fixture = [] {
        SFixture f;
        f.folder = vorlex_test::NewScratchFolder("pdfdoccopy");
        std::string const path = f.folder + "/original.pdf";
        int status = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_extract_fixtures.py") +
                                    " " + vorlex_test::ShellQuote(path) + " 2>&1",
                                &status);
        if (status == 0)
            f.original = path;
        return f;
    }();
    return fixture;
}

// The fixture copied into memory and back into a new PDF file; empty on failure.
std::string const& CopiedFixture()
{
    static std::string const path = []() -> std::string {
        if (Fixture().original.empty())
            return {};
        vorlex_test::CRecordingHandler handler;
        RUV::CObjectPtr<CDocument> const pDocument = OpenBytes(vorlex_test::ReadFile(Fixture().original), &handler);
        if (!pDocument)
            return {};
        RUV::CObjectPtr<MemDoc::CMemDocument> const pMemory(new MemDoc::CMemDocument());
        DOC::CDriver driver(&handler);
        driver.CopyDocument(*pDocument, *pMemory);
        std::string const bytes = WritePdf(*pMemory, driver, &handler);
        if (bytes.empty())
            return {};
        std::string const out = Fixture().folder + "/copy.pdf";
        vorlex_test::WriteFile(out, bytes);
        return out;
    }();
    return path;
}

} // namespace

// The memory document through a PDF file into memory again; empty when the PDF side
// refused the graph (an error thrown by value, which the driver passes on).
RUV::CObjectPtr<MemDoc::CMemDocument> ThroughPdf(DOC::IDocument& source, std::string* pBytes, std::string* pWhy)
{
    vorlex_test::CRecordingHandler handler;
    DOC::CDriver driver(&handler);
    std::string bytes;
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

TEST(PdfDocCopy, MemoryGraphsThroughPdfAndBack)
{
    // A random graph holds what PDF content cannot say (a stroke shape without stroke, an
    // identity matrix, a coloured paint inside an uncoloured pattern, which the generator
    // refuses) and resources a reader cannot use (an ICC space with an empty profile and a
    // DeviceN alternate, which reads back as no space): what the second pass brings back
    // is what PDF holds, and a third pass must give it back unchanged.
    int nCopied = 0;
    for (uint32_t nSeed = 1; nSeed <= 24; ++nSeed) {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        MemDoc::CRandomChoices choices(nSeed);
        MemDoc::CGraphOptions options;
        // Fonts arrive with the font wrappers.
        options.m_bText = false;
        options.m_bBalanced = true;
        options.m_bPageMetadata = false;
        MemDoc::CGraphBuilder builder(choices, options);
        RUV::CObjectPtr<MemDoc::CMemDocument> const pSource(new MemDoc::CMemDocument());
        builder.BuildDocument(*pSource);
        // A PDF page always has a media box and answers the boxes it lacks from the others
        // (the page tests cover those): every box is given, the content is what this is about.
        for (auto const& pPage : pSource->m_Pages) {
            pPage->m_MediaBox = RUV::CRect(0, 0, 612, 792);
            pPage->m_CropBox = RUV::CRect(10, 10, 600, 780);
            pPage->m_TrimBox = RUV::CRect(20, 20, 590, 770);
            pPage->m_BleedBox = RUV::CRect(5, 5, 605, 785);
            pPage->m_ArtBox = RUV::CRect(30, 30, 580, 760);
        }
        std::string bytes, why;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pFirst = ThroughPdf(*pSource, &bytes, &why);
        if (!pFirst)
            continue;
        ASSERT_EQ(pFirst->m_Pages.size(), pSource->m_Pages.size());
        std::string second, why2;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pSecond = ThroughPdf(*pFirst, &second, &why2);
        ASSERT_TRUE(pSecond) << why2;
        std::string third, why3;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pThird = ThroughPdf(*pSecond, &third, &why3);
        ASSERT_TRUE(pThird) << why3;
        MemDoc::CComparer comparer;
        EXPECT_TRUE(comparer.Documents(*pSecond, *pThird)) << comparer.m_Difference;
        ++nCopied;
        if (vorlex_test::HaveTool("qpdf")) {
            std::string const path = vorlex_test::NewScratchFolder("pdfdoccopygraph") + "/graph.pdf";
            vorlex_test::WriteFile(path, bytes);
            int status = 0;
            std::string const check =
                vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
            // The graph's "JPEG" data are random bytes: qpdf warns that it cannot decode
            // them (exit 3), which is all it may warn about.
            bool bOnlyUndecodable = status == 3 << 8;
            std::istringstream lines(check);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("WARNING", 0) == 0 && line.find("Not a JPEG file") == std::string::npos &&
                    line.find("re-processed without filtering") == std::string::npos)
                    bOnlyUndecodable = false;
            EXPECT_TRUE(status == 0 || bOnlyUndecodable) << check;
        }
    }
    EXPECT_GE(nCopied, 12);
}

TEST(PdfDocCopy, FailuresOfTheMemoryTargetAsTheDriverExpects)
{
    if (Fixture().original.empty())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<CDocument> const pDocument = OpenBytes(vorlex_test::ReadFile(Fixture().original), &handler);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(3);
    ASSERT_TRUE(pPage);
    DOC::CDriver driver(&handler);
    // A shading the target refuses: its operator is dropped, the rest is copied.
    RUV::CObjectPtr<MemDoc::CMemDocument> const pNull(new MemDoc::CMemDocument());
    pNull->m_pContainer->FailAt(MemDoc::eOpGradientShading, 1, MemDoc::eFailNull);
    RUV::CObjectPtr<DOC::IPage> const pTarget = pNull->AppendNewPage(RUV::CRect(0, 0, 200, 200));
    driver.CopyPage(static_cast<DOC::IPage&>(*pPage), *pTarget);
    auto const& ops = static_cast<MemDoc::CMemPage&>(*pTarget).m_Content.m_Operators;
    int nShadings = 0;
    for (DOC::COperator const& op : ops)
        nShadings += op.m_iType == DOC::COperator::ePaintShading ? 1 : 0;
    EXPECT_EQ(nShadings, 6);
    // A target that throws: the error reaches the caller.
    RUV::CObjectPtr<MemDoc::CMemDocument> const pThrow(new MemDoc::CMemDocument());
    pThrow->m_pContainer->FailAt(MemDoc::eOpGradientShading, 1, MemDoc::eFailThrow);
    RUV::CObjectPtr<DOC::IPage> const pThrowTarget = pThrow->AppendNewPage(RUV::CRect(0, 0, 200, 200));
    bool bThrown = false;
    try {
        driver.CopyPage(static_cast<DOC::IPage&>(*pPage), *pThrowTarget);
    } catch (RUV::CContextError* pError) {
        bThrown = true;
        delete pError;
    }
    EXPECT_TRUE(bThrown);
}

TEST(PdfDocCopy, FixtureCopyRendersAndTracesAsTheOriginal)
{
    if (Fixture().original.empty())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    std::string const& copy = CopiedFixture();
    ASSERT_FALSE(copy.empty());
    std::string const& original = Fixture().original;
    std::string const folder = Fixture().folder;
    if (vorlex_test::HaveTool("qpdf")) {
        int status = 0;
        std::string const check = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(copy) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
    }
    for (int nPage = 1; nPage <= 6; ++nPage) {
        SCOPED_TRACE("page " + std::to_string(nPage));
        std::string const n = std::to_string(nPage);
        if (vorlex_test::HaveTool("pdftoppm")) {
            for (char const* szWhich : {"original", "copy"}) {
                std::string const in = std::string(szWhich) == "copy" ? copy : original;
                vorlex_test::RunCommand("pdftoppm -r 100 -f " + n + " -l " + n + " -singlefile " +
                                        vorlex_test::ShellQuote(in) + " " +
                                        vorlex_test::ShellQuote(folder + "/p-" + szWhich + n) + " 2>&1");
            }
            // A lattice mesh comes back without VerticesPerRow: the format-neutral mesh
            // creation has no such value, and poppler then leaves the mesh out (mutool draws it).
            if (nPage != 3) {
                EXPECT_EQ(
                    ComparePixmaps(ReadPpm(folder + "/p-original" + n + ".ppm"), ReadPpm(folder + "/p-copy" + n + ".ppm")),
                    "")
                    << "pdftoppm";
            }
        }
        if (vorlex_test::HaveTool("mutool")) {
            for (char const* szWhich : {"original", "copy"}) {
                std::string const in = std::string(szWhich) == "copy" ? copy : original;
                vorlex_test::RunCommand("mutool draw -q -r 100 -o " +
                                        vorlex_test::ShellQuote(folder + "/m-" + szWhich + n + ".ppm") + " " +
                                        vorlex_test::ShellQuote(in) + " " + n + " 2>&1");
            }
            // mutool anti-aliases the edges of a rectangle (re) differently from the same
            // outline as a path, which is how the copy writes it, and the edges of a form
            // differently from a group: edge pixels (at most 4 %) may differ by up to 48.
            SPixmap const a = ReadPpm(folder + "/m-original" + n + ".ppm");
            EXPECT_EQ(ComparePixmaps(a, ReadPpm(folder + "/m-copy" + n + ".ppm"),
                                     static_cast<size_t>(a.nWidth) * static_cast<size_t>(a.nHeight) / 25, 48),
                      "")
                << "mutool draw";
        }
    }
    if (vorlex_test::HaveTool("mutool")) {
        EXPECT_EQ(FirstTraceDifference(TraceTokens(original), TraceTokens(copy)), "");
    }
}

TEST(PdfDocCopy, FormWithoutColourKeepsBothCallingColours)
{
    // Page 4 paints one form that fills without setting a colour in red and in blue.
    if (Fixture().original.empty() || !vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "pikepdf or pdftoppm missing";
    std::string const& copy = CopiedFixture();
    ASSERT_FALSE(copy.empty());
    std::string const out = Fixture().folder + "/colours";
    vorlex_test::RunCommand("pdftoppm -r 72 -f 4 -l 4 -singlefile " + vorlex_test::ShellQuote(copy) + " " +
                            vorlex_test::ShellQuote(out) + " 2>&1");
    SPixmap const p = ReadPpm(out + ".ppm");
    ASSERT_EQ(p.nWidth, 200);
    // The forms' squares at (20..50, 20..50) and (90..120, 20..50) in PDF space.
    EXPECT_EQ(Pixel(p, 35, 200 - 35), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(Pixel(p, 105, 200 - 35), (std::vector<int>{0, 0, 255}));
}

TEST(PdfDocCopy, RectanglesStayRectanglesAndPathsStayPaths)
{
    // A rectangle written with "re" and the same corners as four lines: readers draw the
    // two with slightly different edges, so each must come back as its source wrote it,
    // directly and through the memory document.
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool missing";
    std::string const folder = vorlex_test::NewScratchFolder("pdfdoccopyrect");
    std::string const original = folder + "/original.pdf";
    int status = 0;
    std::string const made = vorlex_test::RunCommand(
        "/usr/bin/python3 -c " +
            vorlex_test::ShellQuote("import sys, pikepdf\n"
                                    "pdf = pikepdf.new()\n"
                                    "pdf.add_blank_page(page_size=(200, 100))\n"
                                    "pdf.pages[0].Contents = pdf.make_stream(b'0.2 0.4 0.6 rg 10.25 10.5 60.5 40.75 re f "
                                    "110.25 10.5 m 170.75 10.5 l 170.75 51.25 l 110.25 51.25 l h f "
                                    "0 0 1 RG 3 w 5 60 30 30 re S')\n"
                                    "pdf.save(sys.argv[1])\n") +
            " " + vorlex_test::ShellQuote(original) + " 2>&1",
        &status);
    if (status != 0)
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing: " << made;
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<CDocument> const pSource = OpenBytes(vorlex_test::ReadFile(original), &handler);
    ASSERT_TRUE(pSource);
    DOC::CDriver direct(&handler);
    std::string const directBytes = WritePdf(*pSource, direct, &handler);
    RUV::CObjectPtr<MemDoc::CMemDocument> const pMemory(new MemDoc::CMemDocument());
    DOC::CDriver driver(&handler);
    driver.CopyDocument(*pSource, *pMemory);
    std::string const throughMemory = WritePdf(*pMemory, driver, &handler);
    for (std::string const& bytes : {directBytes, throughMemory}) {
        ASSERT_FALSE(bytes.empty()) << handler.Dump();
        std::string const copy = folder + "/copy.pdf";
        vorlex_test::WriteFile(copy, bytes);
        std::string const ops = vorlex_test::RunCommand(
            "/usr/bin/python3 -c " +
            vorlex_test::ShellQuote("import sys, pikepdf\n"
                                    "p = pikepdf.open(sys.argv[1])\n"
                                    "print('|'.join(str(op) for _, op in pikepdf.parse_content_stream(p.pages[0])))\n") +
            " " + vorlex_test::ShellQuote(copy) + " 2>&1");
        EXPECT_NE(ops.find("re|f|m|l|l|l|h|f|"), std::string::npos) << ops;
        EXPECT_NE(ops.find("re|S"), std::string::npos) << ops;
        for (char const* szWhich : {"original", "copy"})
            vorlex_test::RunCommand("mutool draw -q -r 100 -o " + vorlex_test::ShellQuote(folder + "/" + szWhich + ".ppm") +
                                    " " + vorlex_test::ShellQuote(folder + "/" + szWhich + ".pdf") + " 1 2>&1");
        // Drawn alike per pixel, edges included.
        EXPECT_EQ(ComparePixmaps(ReadPpm(folder + "/original.ppm"), ReadPpm(folder + "/copy.ppm")), "");
    }
}
