// Type 3 fonts copied from one PDF document into another through the format-neutral
// interfaces (DOC::CDriver between two PDFDOC::CDocument documents). The fixture
// (pdfdoc_type3copy_fixtures.py) has two fonts without BaseEncoding whose Differences name
// the space glyph at code 32, its procedure the glyph operator alone. The copy keeps every
// code and glyph of the source (qpdf --json), draws without mutool's warnings, adds no
// graphics-state operators to the glyph procedures (pikepdf), renders as the original
// (pdftoppm, per pixel within 1) and has its text (pdftotext -raw).
#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocextractors.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/docdriver.h>
#include <libdoc/docgraphics.h>

#include <memdoc.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CDocument;

// The path comes back already quoted for the shell, so callers join it into a command as it is;
// quoting it again would break the command.
std::string Script()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_type3copy_fixtures.py");
}

RUV::CObjectPtr<CDocument> OpenBytes(std::string const& bytes, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    return CDocument::Open(pStream.get(), PDF::CTextString(), pContext, true);
}

// The fields tell three outcomes apart. An empty original means the fixture script failed; an
// original with an empty copy means copying failed, and why says at which step; with both set, the
// two files are ready to compare.
struct SFixture {
    std::string folder;
    std::string original;
    std::string copy;
    std::string why;
};

// The fixture and its copy, PDF straight into a new PDF document.
SFixture const& Fixture()
{
    // The static initialiser runs the script and the copy once per process, on the first call.
    // Later tests share the same folder and files, so a test must not change original.pdf or
    // copy.pdf.
    static SFixture const fixture = [] {
        SFixture f;
        f.folder = vorlex_test::NewScratchFolder("pdfdoctype3copy");
        std::string const path = f.folder + "/original.pdf";
        int status = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " + Script() + " fixture " + vorlex_test::ShellQuote(path) +
                                    " >/dev/null 2>&1",
                                &status);
        // Returning before original is set makes REQUIRE_FIXTURE skip the test. The failures
        // further down return with original set, so they fail the test instead.
        if (status != 0)
            return f;
        f.original = path;
        vorlex_test::CRecordingHandler handler;
        RUV::CObjectPtr<CDocument> const pSource = OpenBytes(vorlex_test::ReadFile(path), &handler);
        if (!pSource) {
            f.why = "not opened: " + handler.Dump();
            return f;
        }
        // The stream is held here as well as handed to the document, because its bytes are read
        // after the document has been let go.
        RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
        RUV::CObjectPtr<CDocument> pTarget =
            CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &handler);
        if (!pTarget) {
            f.why = "not created: " + handler.Dump();
            return f;
        }
        DOC::CDriver driver(&handler);
        try {
            // Copying and finalising share one try block, so an RUV::CError from either ends up as
            // its code in why. Any other exception leaves the initialiser, and the next call of
            // Fixture() runs it afresh.
            driver.CopyDocument(*pSource, *pTarget);
            pTarget->Finalize();
        } catch (RUV::CError const& error) {
            f.why = "refused with " + std::to_string(error.GetCode());
            return f;
        }
        if (!pTarget->Close()) {
            f.why = "not closed: " + handler.Dump();
            return f;
        }
        pTarget = nullptr;
        std::string const bytes = MemDoc::ReadStream(pOutput.get());
        // A Close() that succeeds is not taken as proof of output: an empty stream counts as a
        // failure too, and copy stays empty.
        if (bytes.empty()) {
            f.why = "not written: " + handler.Dump();
            return f;
        }
        // Set as the last step, so a filled copy means that opening, copying, finalising and
        // closing all went through.
        f.copy = f.folder + "/copy.pdf";
        vorlex_test::WriteFile(f.copy, bytes);
        return f;
    }();
    return fixture;
}

// The fixture script's report on a file (status set to its exit status).
std::string Peer(char const* szCommand, std::string const& path, int* pStatus)
{
    // Error output is merged into the returned text. When the script fails, the assertions that
    // print this text therefore show its message.
    return vorlex_test::RunCommand("/usr/bin/python3 " + Script() + " " + szCommand + " " +
                                       vorlex_test::ShellQuote(path) + " 2>&1",
                                   pStatus);
}

// This has to be a macro: GTEST_SKIP and a failed ASSERT return from the function they stand in,
// and from a helper function they would not leave the test. The do-while makes it a single
// statement.
#define REQUIRE_FIXTURE()                                                                                  \
    do {                                                                                                   \
        if (Fixture().original.empty())                                                                   \
            GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";                                       \
        ASSERT_FALSE(Fixture().copy.empty()) << Fixture().why;                                             \
    } while (0)

} // namespace

TEST(PdfDocType3Copy, CopyKeepsEveryCodeAndGlyph)
{
    REQUIRE_FIXTURE();
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    int status = 0;
    std::string const original = Peer("json", Fixture().original, &status);
    ASSERT_EQ(status, 0) << original;
    // The two searches pin down what the original's report holds. Without them the equality below
    // would also pass for two reports that both lack the fonts.
    EXPECT_NE(original.find("0.001 Differences 32 /space 65 /A 66 /B 67 /g1"), std::string::npos) << original;
    EXPECT_NE(original.find("0.015625 Differences 32 /space 97 /a 98 /b"), std::string::npos) << original;
    std::string const copy = Peer("json", Fixture().copy, &status);
    ASSERT_EQ(status, 0) << copy;
    // Differences pairs and CharProcs names per font, from qpdf --json.
    EXPECT_EQ(copy, original);
    // qpdf exits with 3 for warnings and 2 for errors, so demanding 0 rejects a copy that merely
    // draws a warning.
    std::string const check =
        vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(Fixture().copy) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
}

TEST(PdfDocType3Copy, CopyDrawsWithoutWarnings)
{
    REQUIRE_FIXTURE();
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool missing";
    // mutool's own notes (a build without ICC support says so) are the original's too.
    auto warnings = [](std::string const& path) {
        // The order of the redirections matters: stderr goes to the pipe first, then stdout is
        // dropped, so grep sees only messages. The other way round both would be lost. No match
        // gives an empty string.
        return vorlex_test::RunCommand("mutool draw -o /dev/null " + vorlex_test::ShellQuote(path) +
                                       " 2>&1 >/dev/null | grep -i warning");
    };
    std::string const copy = warnings(Fixture().copy);
    // Checked by itself because the comparison that follows would accept this message if the
    // original drew it as well.
    EXPECT_EQ(copy.find("cannot render glyph"), std::string::npos) << copy;
    EXPECT_EQ(copy, warnings(Fixture().original));
}

TEST(PdfDocType3Copy, GlyphProceduresGainNoStateOperators)
{
    REQUIRE_FIXTURE();
    int status = 0;
    std::string const original = Peer("ops", Fixture().original, &status);
    ASSERT_EQ(status, 0) << original;
    std::string const copy = Peer("ops", Fixture().copy, &status);
    ASSERT_EQ(status, 0) << copy;
    // "scale/glyph: op op ...", sorted; the glyph operator may change (a d0 glyph that
    // sets no colour is read as a shape in the font's box and written with d1), the rest
    // must not.
    auto split = [](std::string const& text) {
        // Maps the name to the first operator and the rest. A line "0.001/A: d1 m l f" would give
        // the key "0.001/A" with "d1" and " m l f", the rest keeping its leading space; a
        // procedure of one operator has an empty rest.
        std::map<std::string, std::pair<std::string, std::string>> procs;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            size_t const colon = line.find(": ");
            if (colon == std::string::npos)
                continue;
            std::string const ops = line.substr(colon + 2);
            size_t const space = ops.find(' ');
            procs[line.substr(0, colon)] = {ops.substr(0, space),
                                            space == std::string::npos ? std::string() : ops.substr(space)};
        }
        return procs;
    };
    auto const source = split(original);
    auto const copied = split(copy);
    // Four glyphs in the 0.001 font (space, A, B, g1) and three in the 0.015625 font (space, a,
    // b).
    ASSERT_EQ(source.size(), 7u) << original;
    ASSERT_EQ(copied.size(), source.size()) << copy;
    for (auto const& [name, ops] : source) {
        SCOPED_TRACE(name);
        // Must stop the test here, since at() below throws for a missing name. Together with the
        // equal sizes it shows that both files have the same names.
        ASSERT_EQ(copied.count(name), 1u) << copy;
        auto const& [glyph, rest] = copied.at(name);
        EXPECT_TRUE(glyph == "d0" || glyph == "d1") << glyph;
        EXPECT_EQ(rest, ops.second);
        // Of the seven, only 0.001/space may come back with either operator. B must have d0, and
        // the other five must keep the one they had.
        if (name == "0.001/B") {
            EXPECT_EQ(glyph, "d0") << "the glyph that sets its colour stays coloured";
        } else if (name != "0.001/space") {
            EXPECT_EQ(glyph, ops.first);
        }
    }
    // Unlike the comparison of the rest, this fails even if the original has such an operator. The
    // space in front keeps the single letter i from matching the end of a longer operator.
    EXPECT_EQ(std::regex_search(copy, std::regex(R"( (gs|ri|i)( |$))")), false) << copy;
}

TEST(PdfDocType3Copy, CopyRendersAndReadsAsTheOriginal)
{
    REQUIRE_FIXTURE();
    if (!vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftoppm or pdftotext missing";
    std::string const& folder = Fixture().folder;
    for (char const* szWhich : {"original", "copy"}) {
        std::string const in = std::string(szWhich) == "copy" ? Fixture().copy : Fixture().original;
        // With -singlefile pdftoppm adds no page number, so the output is p-original.ppm or
        // p-copy.ppm, the names read back below.
        vorlex_test::RunCommand("pdftoppm -r 100 -singlefile " + vorlex_test::ShellQuote(in) + " " +
                                vorlex_test::ShellQuote(folder + "/p-" + szWhich) + " 2>&1");
        if (vorlex_test::HaveTool("mutool"))
            vorlex_test::RunCommand("mutool draw -q -r 100 -o " +
                                    vorlex_test::ShellQuote(folder + "/m-" + szWhich + ".ppm") + " " +
                                    vorlex_test::ShellQuote(in) + " 2>&1");
    }
    for (char const* szTool : {"p", "m"}) {
        if (std::string(szTool) == "m" && !vorlex_test::HaveTool("mutool"))
            continue;
        SCOPED_TRACE(szTool);
        std::string const a = vorlex_test::ReadFile(folder + "/" + szTool + "-original.ppm");
        std::string const b = vorlex_test::ReadFile(folder + "/" + szTool + "-copy.ppm");
        // Two empty files would compare as equal. The size check after this one also keeps b[i]
        // within range in the loop.
        ASSERT_GT(a.size(), 100u);
        ASSERT_EQ(a.size(), b.size());
        // The headers are equal text; the samples may differ by one.
        int nWorst = 0;
        // The casts matter where char is signed: samples 127 and 128 would otherwise be 127 and
        // -128, a difference of 255 instead of 1.
        for (size_t i = 0; i < a.size(); ++i)
            nWorst = std::max(nWorst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
        EXPECT_LE(nWorst, 1);
    }
    auto text = [](std::string const& path) {
        return vorlex_test::RunCommand("pdftotext -raw " + vorlex_test::ShellQuote(path) + " - 2>/dev/null");
    };
    std::string const original = text(Fixture().original);
    // Shows that the space glyph is read as a space between the letters, and that the equality
    // below is not one of two empty texts.
    EXPECT_NE(original.find("A B"), std::string::npos) << original;
    EXPECT_EQ(text(Fixture().copy), original);
}

// --- The generator of a created glyph procedure ------------------------------------------

namespace {

// The content written for one filled triangle whose operator carries the given flatness,
// rendering intent and fill alpha, in a glyph procedure made anew.
std::string GlyphWith(bool bColored, double dFlatness, DOC::TRenderingIntent iIntent, double dAlpha)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    RUV::CObjectPtr<CDocument> const pDocument =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), nullptr);
    // The texts in angle brackets match no expected content, so a failed step shows up by name in
    // the comparison.
    if (!pDocument)
        return "<no document>";
    auto* const pContainer = static_cast<DOC::IResourceContainer*>(pDocument.get());
    // The width 600 and the box reappear in the expected strings: "600 0 d0" when coloured, "600 0
    // 0 0 500 700 d1" when not.
    RUV::CObjectPtr<DOC::ICharProc> const pProc =
        pContainer->CreateCharProc("g", bColored, 600, RUV::CRect(0, 0, 500, 700));
    // GetStream() is called through the concrete class. pProc keeps the object alive, and a null
    // pProc also ends in the return below.
    auto* const pOwn = dynamic_cast<PDFDOC::CCharProc*>(pProc.get());
    if (!pOwn)
        return "<no glyph procedure>";
    {
        // The enclosing block releases the generator before the stream is read, so the read
        // follows everything done through it.
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const pGenerator = pProc->GetContentGenerator(nullptr);
        RUV::CPath path;
        path.Add(RUV::CVertex(0, 0, RUV::CVertex::eMoveTo));
        path.Add(RUV::CVertex(500, 0, RUV::CVertex::eLineTo));
        // The path is left open, hence no h in the expected content; filling closes it implicitly.
        path.Add(RUV::CVertex(250, 700, RUV::CVertex::eLineTo));
        auto* const pParams = new DOC::CPaintPathParams(RUV::CObjectPtr<DOC::IPath>(new PDFDOC::CPath(path)).get());
        pParams->m_Fill.m_pColorSpace =
            RUV::CObjectPtr<DOC::IColorSpace>(pContainer->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceGray).get());
        pParams->m_Fill.m_Color.m_nCount = 1;
        pParams->m_Fill.m_Color.m_aComponents[0] = 0;
        pParams->m_Fill.m_Transparency.m_dAlpha = dAlpha;
        pParams->m_dFlatness = dFlatness;
        pParams->m_iRenderingIntent = iIntent;
        pGenerator->Append(DOC::COperator::Make(pParams));
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = pOwn->GetStream();
    std::string content;
    unsigned char c = 0;
    // Without a stream the result is empty. Newlines become '|', which keeps each expected string
    // on one line and makes the final newline visible.
    while (RUV::IsObjectAddress(pStream.get()) && pStream->Read(&c, 1) == 1)
        content += c == '\n' ? '|' : static_cast<char>(c);
    return content;
}

} // namespace

TEST(PdfDocType3Copy, CreatedGlyphWritesOnlyTheStateItChanges)
{
    using DOC::eIntentPerceptual;
    using DOC::eIntentRelativeColorimetric;
    struct SCase {
        bool bColored;
        double dFlatness;
        DOC::TRenderingIntent iIntent;
        double dAlpha;
        // Compared whole, so the order of operators counts too. Flatness 5, perceptual intent and
        // alpha 0.5 give "/GS0 gs", "/Perceptual ri" and "5 i" ahead of "0 g" in a coloured glyph;
        // the same values in an uncoloured one leave just "5 i".
        char const* szExpected;
    };
    // Defaults are not restated; a coloured glyph writes what differs; an uncoloured one
    // (a stencil) writes no colour-related state, but its flatness.
    SCase const cases[] = {
        {true, 1, eIntentRelativeColorimetric, 1, "600 0 d0|0 g|0 0 m|500 0 l|250 700 l|f|"},
        {false, 1, eIntentRelativeColorimetric, 1, "600 0 0 0 500 700 d1|0 0 m|500 0 l|250 700 l|f|"},
        {true, 5, eIntentPerceptual, 0.5, "600 0 d0|/GS0 gs|/Perceptual ri|5 i|0 g|0 0 m|500 0 l|250 700 l|f|"},
        {false, 5, eIntentPerceptual, 0.5, "600 0 0 0 500 700 d1|5 i|0 0 m|500 0 l|250 700 l|f|"},
    };
    for (SCase const& c : cases) {
        // Glyph operator and flatness together identify each of the four cases; a new case
        // repeating a pair would need more in its trace.
        SCOPED_TRACE(std::string(c.bColored ? "d0 " : "d1 ") + std::to_string(c.dFlatness));
        EXPECT_EQ(GlyphWith(c.bColored, c.dFlatness, c.iIntent, c.dAlpha), c.szExpected);
    }
}
