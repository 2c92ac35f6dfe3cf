// Annotation flattening of split and merge: flattened pages rendered by pdftoppm against
// the input rendered with its annotations, which kinds each flatten bit draws (forms read
// back with pikepdf by the tag their appearance carries), the layout of the new page
// content, appearances regenerated under NeedAppearances (pdftotext), the report for an
// appearance that cannot be made, and the content checker.
#include "pdfsplmrg_merging_testutil.h"

#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace splmrgmerging;

constexpr TPDFErrorCode c_errNoAppearance = 0x8a140008u;

std::string const& Fixtures()
{
    static std::string const dir = MakeFixtures("pdfsplmrg_flatten_fixtures.py");
    return dir;
}

std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

bool HaveFixtures()
{
    return !Fixtures().empty() && !vorlex_test::ReadFile(Fixture("needapp.pdf")).empty();
}

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-flatten");
    return dir + "/" + name;
}

// A new output on the file whose errors go to the handler.
TOutputPtr NewOutput(std::string const& output, RUV::IErrorContext* pHandler)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    TOutputPtr const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    PDF::CTextString const none;
    if (!pOutput->PDF::CDocument::Create(pStream, none, none, -1, 128, nullptr, nullptr, PDF::CString::Null, false))
        return TOutputPtr();
    return pOutput;
}

// Pages first to last of the input copied with the options into a new file.
bool Copy(std::string const& input, std::string const& output, int nFirst, int nLast, int nOptions,
          RUV::IErrorContext* pHandler = nullptr)
{
    TOutputPtr const pOutput = NewOutput(output, pHandler);
    if (!pOutput)
        return false;
    TInputPtr const pInput = OpenInput(input);
    if (!pInput)
        return false;
    bool bResult = true;
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
        bResult = copier.CopyPages(nFirst, nLast);
    }
    bResult = pOutput->Close() && bResult;
    pInput->Close();
    return bResult;
}

// The tags of the forms the last content stream of the page draws, sorted.
std::string DrawnTags(std::string const& path, int nPage)
{
    return Pike(path, "import re\n"
                      "p = pdf.pages[" + std::to_string(nPage - 1) + "]\n"
                      "c = p.obj.get('/Contents')\n"
                      "parts = [] if c is None else ([c] if isinstance(c, pikepdf.Stream) else list(c))\n"
                      "last = parts[-1].read_bytes() if parts else b''\n"
                      "x = p.Resources.get('/XObject', {})\n"
                      "def tag(b):\n"
                      "    m = re.search(rb'%tag-(\\S+)', b)\n"
                      "    return m.group(1).decode() if m else '-'\n"
                      "tags = sorted(tag(x['/' + n.decode()].read_bytes()) for n in re.findall(rb'/(\\S+) Do', last))\n"
                      "print(' '.join(tags))");
}

// The subtypes of the page's "Annots", in order ("-" for none).
std::string AnnotSubtypes(std::string const& path, int nPage)
{
    return Pike(path, "a = pdf.pages[" + std::to_string(nPage - 1) + "].obj.get('/Annots')\n"
                      "print(' '.join(str(x.get('/Subtype'))[1:] for x in a) if a is not None and len(a) else '-')");
}

// The page rendered in grey at 100 dpi (PGM bytes).
std::string RenderGrey(std::string const& pdf, int nPage)
{
    std::string const prefix = vorlex_test::NewScratchFolder("splmrg-flatten-pgm") + "/p";
    RunCommand("pdftoppm -r 100 -gray -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) +
               " -singlefile " + ShellQuote(pdf) + " " + ShellQuote(prefix) + " 2>/dev/null");
    return vorlex_test::ReadFile(prefix + ".pgm");
}

// The largest difference of two grey images of the same size, -1 when they cannot be
// compared (the headers are equal, so the bodies line up).
int MaxGreyDifference(std::string const& a, std::string const& b)
{
    if (a.empty() || a.size() != b.size())
        return -1;
    int nMax = 0;
    for (size_t i = 0; i < a.size(); ++i)
        nMax = std::max(nMax, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return nMax;
}

constexpr int c_nAllFlattenBits = 0xA1C0;

} // namespace

TEST(SplMrgFlatten, FlattenedPagesRenderAsTheInputWithItsAnnotations)
{
    if (!HaveFixtures() || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "fixtures or peers (pikepdf, pdftoppm, qpdf) missing";
    std::string const input = Fixture("kinds.pdf");
    std::string const output = Out("all.pdf");
    ASSERT_TRUE(Copy(input, output, 1, 5, c_nAllFlattenBits));
    std::string check;
    EXPECT_TRUE(QpdfClean(output, &check)) << check;
    // Page 1 holds every kind (also a shared appearance), page 4 is turned by 90.
    for (int nPage : {1, 3, 4, 5}) {
        std::string const before = RenderGrey(input, nPage);
        std::string const after = RenderGrey(output, nPage);
        ASSERT_FALSE(before.empty()) << nPage;
        EXPECT_LE(MaxGreyDifference(before, after), 1) << "page " << nPage;
        EXPECT_GE(MaxGreyDifference(before, after), 0) << "page " << nPage;
        EXPECT_EQ(AnnotSubtypes(output, nPage), "-\n") << nPage;
    }
    EXPECT_EQ(DrawnTags(output, 1), "link signed square square text unsigned\n");
    EXPECT_EQ(DrawnTags(output, 4), "turned turnedlink\n");
}

TEST(SplMrgFlatten, NoRotateAppearanceStaysUprightOnATurnedPage)
{
    if (!HaveFixtures() || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "fixtures or peers (pikepdf, mutool) missing";
    std::string const input = Fixture("kinds.pdf");
    std::string const output = Out("upright.pdf");
    ASSERT_TRUE(Copy(input, output, 7, 7, 0x0040));
    EXPECT_EQ(DrawnTags(output, 1), "upright\n");
    // mupdf places the NoRotate annotation of the input as the flattened form is placed.
    auto const draw = [](std::string const& pdf, int nPage) {
        std::string const target = vorlex_test::NewScratchFolder("splmrg-flatten-mu") + "/p.pgm";
        RunCommand("mutool draw -q -r 100 -c gray -o " + ShellQuote(target) + " " + ShellQuote(pdf) + " " +
                   std::to_string(nPage) + " 2>/dev/null");
        return vorlex_test::ReadFile(target);
    };
    int const nDifference = MaxGreyDifference(draw(input, 7), draw(output, 1));
    EXPECT_TRUE(nDifference >= 0 && nDifference <= 1) << nDifference;
}

TEST(SplMrgFlatten, PagesSharingResourcesGetTheirOwn)
{
    if (!HaveFixtures() || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "fixtures or peers (pikepdf, pdftoppm, qpdf) missing";
    std::string const input = Fixture("shared.pdf");
    std::string const output = Out("shared.pdf");
    ASSERT_TRUE(Copy(input, output, 1, 2, 0x0040));
    std::string check;
    EXPECT_TRUE(QpdfClean(output, &check)) << check;
    for (int nPage : {1, 2}) {
        int const nDifference = MaxGreyDifference(RenderGrey(input, nPage), RenderGrey(output, nPage));
        EXPECT_TRUE(nDifference >= 0 && nDifference <= 1) << "page " << nPage << ": " << nDifference;
    }
    // Each page names its own annotation's form beside the shared one.
    EXPECT_EQ(DrawnTags(output, 1), "s0\n");
    EXPECT_EQ(DrawnTags(output, 2), "s1\n");
    EXPECT_EQ(Pike(output, "for p in pdf.pages: print(sorted(p.Resources.XObject.keys()))"),
              "['/Fm0', '/X0']\n['/Fm0', '/X1']\n");
}

TEST(SplMrgFlatten, EachFlattenBitDrawsOnlyItsKind)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures (pikepdf) missing";
    struct SCase {
        int nOptions;
        char const* szTags;
    } const cases[] = {
        {0x0040, "square square\n"},
        {0x0080, "text\n"},
        {0x0100, "signed\n"},
        {0x8000, "unsigned\n"},
        {0x2000, "link\n"},
        // Form fields and signed signatures: an unsigned signature is not drawn.
        {0x0180, "signed text\n"},
        {0x0002, "\n"},
    };
    for (SCase const& c : cases) {
        std::string const output = Out("kind.pdf");
        ASSERT_TRUE(Copy(Fixture("kinds.pdf"), output, 1, 1, c.nOptions)) << c.nOptions;
        EXPECT_EQ(DrawnTags(output, 1), c.szTags) << std::hex << c.nOptions;
    }
}

TEST(SplMrgFlatten, AnnotsKeepTheKindsThatAreNotFlattened)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures (pikepdf) missing";
    struct SCase {
        int nOptions;
        char const* szSubtypes;
        char const* szTags;
    } const cases[] = {
        // Links flattened, other annotations copied.
        {0x2002, "Square Square Square Square\n", "link\n"},
        // Annotations flattened, links copied; asking for annotations too changes nothing.
        {0x0041, "Link\n", "square square\n"},
        {0x0043, "Link\n", "square square\n"},
    };
    for (SCase const& c : cases) {
        std::string const output = Out("keep.pdf");
        ASSERT_TRUE(Copy(Fixture("kinds.pdf"), output, 1, 1, c.nOptions)) << c.nOptions;
        EXPECT_EQ(AnnotSubtypes(output, 1), c.szSubtypes) << std::hex << c.nOptions;
        EXPECT_EQ(DrawnTags(output, 1), c.szTags) << std::hex << c.nOptions;
        std::string check;
        EXPECT_TRUE(QpdfClean(output, &check)) << check;
    }
}

TEST(SplMrgFlatten, OldContentRunsInsideTheSaveStream)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures (pikepdf) missing";
    std::string const output = Out("layout.pdf");
    ASSERT_TRUE(Copy(Fixture("kinds.pdf"), output, 1, 5, 0x0040));
    // One content stream: [save, old, new]; the new one opens with the restore.
    EXPECT_EQ(Pike(output, "import re\n"
                           "c = pdf.pages[0].Contents\n"
                           "print(len(c), c[0].read_bytes(), c[1].read_bytes() == pdf.pages[1].Contents[1].read_bytes())\n"
                           "n = r'-?\\d+\\.\\d{6}'\n"
                           "line = r'q\\n\\n' + ' '.join([n] * 6) + r' cm\\n/X\\d+ Do\\nQ\\n'\n"
                           "print(bool(re.fullmatch(r'Q\\n(' + line + '){2}', c[2].read_bytes().decode())),\n"
                           "      c[2].get('/Filter'))"),
              "3 b'q\\n' True\nTrue /FlateDecode\n");
    // Without contents the new stream stands alone and starts with the save.
    EXPECT_EQ(Pike(output, "c = pdf.pages[2].obj.Contents\n"
                           "print(isinstance(c, pikepdf.Stream), c.read_bytes()[:3])"),
              "True b'q\\n\\n'\n");
    // Nothing drawn (hidden, colour only): the contents stay as copied.
    EXPECT_EQ(Pike(output, "c = pdf.pages[4].obj.Contents\n"
                           "print(isinstance(c, pikepdf.Stream), c.read_bytes())"),
              "True b'0.8 g 10 10 280 180 re f\\n'\n");
}

TEST(SplMrgFlatten, EntriesThatAreNoAnnotationPopupsAndMissingAppearances)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures (pikepdf) missing";
    vorlex_test::CRecordingHandler handler;
    vorlex_test::CLogCapture log({"rudadu"});
    std::string const output = Out("odd.pdf");
    ASSERT_TRUE(Copy(Fixture("kinds.pdf"), output, 2, 2, 0x0040, &handler));
    // The entry without "Subtype" does not shift the annotations after it; the pop-up is
    // never drawn; a stream without "BBox" is no appearance, so the square gets a new one
    // (untagged); the sound annotation has no appearance and none can be made.
    EXPECT_EQ(DrawnTags(output, 1), "- a b\n");
    EXPECT_EQ(handler.Count(c_errNoAppearance), 1) << handler.Dump();
    vorlex_test::SRecord const* const pRecord = handler.Find(c_errNoAppearance);
    ASSERT_TRUE(pRecord);
    EXPECT_EQ(pRecord->message, "Cannot create appearance for annotation.");
    std::string const sound = Pike(Fixture("kinds.pdf"), "print(pdf.pages[1].Annots[5].objgen[0])");
    EXPECT_EQ(log.Count("Unable to create appearance stream for Sound annotation, obj " +
                        sound.substr(0, sound.size() - 1) + "."),
              1);
    // An existing "BBox" stays; "Matrix" is set.
    EXPECT_EQ(Pike(output, "import re\n"
                           "p = pdf.pages[0]\n"
                           "for n, x in sorted(p.Resources.XObject.items(), key=lambda i: bytes(i[1].read_bytes())):\n"
                           "    if b'%tag-' in x.read_bytes(): print(re.search(rb'%tag-(\\S+)', x.read_bytes()).group(1).decode(),\n"
                           "          [float(v) for v in x.BBox], [float(v) for v in x.Matrix])"),
              "a [0.0, 0.0, 60.0, 40.0] [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]\n"
              "b [0.0, 0.0, 60.0, 40.0] [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]\n");
}

namespace {

// Records what the structure hook sees: the output object the annotation's number reaches
// at that moment, and the key asked for.
class CStructRecordingCopier : public PDF::CSplMrgCopier {
public:
    using PDF::CSplMrgCopier::CSplMrgCopier;
    PDF::CObjectPtr OnCopyStructParent(int nKey, PDF::CObjectPtr const& pOwner) override
    {
        m_nKey = nKey;
        m_nOwner = pOwner->GetObjNumber();
        PDF::CObjectPtr const pReached = GetOutputFile()->GetOutputObject(GetInputFile(), m_nOwner);
        m_nReached = IsSet(pReached) ? pReached->GetObjNumber() : 0;
        return PDF::CObjectPtr(new PDF::CIntegerObject(100 + nKey));
    }
    int m_nKey = -1;
    int m_nOwner = 0;
    int m_nReached = 0;
};

} // namespace

TEST(SplMrgFlatten, StructureReferencesToAFlattenedAnnotationReachItsForm)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures (pikepdf) missing";
    vorlex_test::CRecordingHandler handler;
    std::string const output = Out("struct.pdf");
    TOutputPtr const pOutput = NewOutput(output, &handler);
    TInputPtr const pInput = OpenInput(Fixture("kinds.pdf"));
    ASSERT_TRUE(pOutput && pInput);
    int nReached = 0;
    {
        CStructRecordingCopier copier(pInput.get(), pOutput.get(), 0x00D0);
        ASSERT_TRUE(copier.CopyPages(6, 6));
        EXPECT_EQ(copier.m_nKey, 3);
        nReached = copier.m_nReached;
        EXPECT_GT(nReached, 0);
        // Forgotten afterwards: a later copy of the annotation is made afresh.
        EXPECT_FALSE(IsSet(pOutput->GetFile()->GetOutputObject(pInput->GetFile(), copier.m_nOwner)));
    }
    ASSERT_TRUE(pOutput->Close());
    pInput->Close();
    // The text widget without appearance is drawn with a new one, carrying no key.
    EXPECT_EQ(Pike(output, "x = [v for k, v in pdf.pages[0].Resources.XObject.items()]\n"
                           "print(sorted(str(f.get('/StructParent')) for f in x))\n"
                           "print([f.objgen[0] for f in x if f.get('/StructParent') == 103])"),
              "['103', 'None']\n[" + std::to_string(nReached) + "]\n");
    EXPECT_FALSE(handler.Has(c_errNoAppearance)) << handler.Dump();
}

TEST(SplMrgFlatten, VariableTextUnderNeedAppearancesIsDrawnAfresh)
{
    if (!HaveFixtures() || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "fixtures or peers (pikepdf, pdftotext) missing";
    std::string const output = Out("needapp.pdf");
    ASSERT_TRUE(Copy(Fixture("needapp.pdf"), output, 1, 1, 0x0080));
    std::string const text = RunCommand("pdftotext " + ShellQuote(output) + " - 2>/dev/null");
    EXPECT_NE(text.find("Fresh"), std::string::npos) << text;
    EXPECT_EQ(text.find("Stale"), std::string::npos) << text;
    EXPECT_EQ(AnnotSubtypes(output, 1), "-\n");
    std::string check;
    EXPECT_TRUE(QpdfClean(output, &check)) << check;
}

TEST(SplMrgFlatten, ContentCheckerStopsAtTheFirstPaint)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    TInputPtr const pInput = OpenInput(Fixture("kinds.pdf"));
    ASSERT_TRUE(pInput);
    struct SCase {
        char const* szContent;
        bool bNothing;
    } const cases[] = {
        {"", true},
        {"1 0 0 rg 0 0 1 RG /GS1 gs /CS1 cs", true},
        {"0 0 10 10 re n BT ET /Tag BMC EMC q Q", true},
        {"0 0 10 10 re f", false},
        // Not looked up: the checker needs no resources.
        {"/Missing Do", false},
        {"/Sh sh", false},
        // The stop: whatever follows the paint is not read.
        {"0 0 1 1 re S ) ) ] >> garbage", false},
    };
    for (SCase const& c : cases) {
        std::string const content = c.szContent;
        PDF::CByteStreamPtr const pStream(
            new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
        PDF::CContentChecker checker(pInput.get(), pStream.get(), PDF::CRect(), 0);
        PDF::CParserContext context(pInput.get(), PDF::CObjectPtr());
        EXPECT_TRUE(checker.ParseContent(&context, false)) << content;
        EXPECT_EQ(checker.IsNothingPainted(), c.bNothing) << content;
    }
    pInput->Close();
}
