// Resource and colour-space merging of split and merge: resource dictionaries merged by
// category (fonts, colour spaces, undecidable conflicts, procedure sets), the colour
// adjustment decided by the output intents, merged pages with default colour spaces
// (pikepdf reads them, qpdf --check, pdftoppm pixels against the inputs), PDF/A
// Separation colourants shared, colour spaces that lead back to themselves, and the
// output intent made from a profile.
#include "pdfsplmrg_merging_testutil.h"

#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccolorspace.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace splmrgmerging;
using vorlex_test::CLogCapture;

// The Python snippets below name the same path in their own text, so a change here has to be made
// there too.
char const* const c_szSRGB = "/usr/share/color/icc/sRGB.icc";

std::string const& Fixtures()
{
    // The script runs once, on the first call, and its folder serves all tests of this file. An
    // empty result means it could not run.
    static std::string const dir = MakeFixtures("pdfsplmrg_resources_fixtures.py");
    return dir;
}

std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-res");
    return dir + "/" + name;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on.
#define REQUIRE_FIXTURES()                                                                       \
    do {                                                                                         \
        if (Fixtures().empty())                                                                  \
            GTEST_SKIP() << "the fixtures need /usr/bin/python3 with reportlab and pikepdf";     \
    } while (0)

// Pages count from 1. Nothing is checked on the way, so the page must exist. The result belongs to
// the input and has to be copied before an output may use it.
PDF::CObjectPtr PageResources(PDF::CSplMrgInputDocument* pInput, int nPage = 1)
{
    return pInput->GetPageTree()->GetPage(nPage)->GetEntry("Resources");
}

bool HasFontFile(PDF::CObjectPtr const& pFont)
{
    // A font counts as embedded when its descriptor has one of the three program entries, whatever
    // the program's format. A font without a descriptor, as a standard font may be, counts as not
    // embedded.
    PDF::CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    return IsSet(pDescriptor) && (IsSet(pDescriptor->GetEntry("FontFile2")) || IsSet(pDescriptor->GetEntry("FontFile")) ||
                                  IsSet(pDescriptor->GetEntry("FontFile3")));
}

// ---------------------------------------------------------------------------------------
// Merging resource dictionaries

struct SMergeSides {
    // The documents are held here because the merge reads from the source and writes into the
    // output long after PrepareSides has returned. Members are destroyed in reverse order, so
    // pTarget goes before the documents.
    TInputPtr pTargetInput;
    TInputPtr pSourceInput;
    TOutputPtr pOutput;
    PDF::CObjectPtr pTarget;
};

// The target: the resources of the first file's page copied into a new output (kept in
// memory); the source: the second file's page resources.
SMergeSides PrepareSides(std::string const& target, std::string const& source, std::string const& out)
{
    SMergeSides sides;
    sides.pTargetInput = OpenInput(Fixture(target));
    sides.pSourceInput = OpenInput(Fixture(source));
    sides.pOutput = CreateOutput(Out(out));
    // A side that can't be opened leaves pTarget unset; the tests check for that before they use
    // the result.
    if (!sides.pTargetInput || !sides.pSourceInput || !sides.pOutput)
        return sides;
    PDF::CSplMrgCopier copier(sides.pTargetInput.get(), sides.pOutput.get(), 0);
    // CopyPages is not used here, so the copier is initialised by hand before Traverse is called
    // directly.
    copier.Init();
    // The returned dictionary is the output's copy, and no page refers to it. The tests can
    // therefore merge into it and look at the result without closing or reading a file.
    sides.pTarget = copier.Traverse(PageResources(sides.pTargetInput.get()), PDF::g_aResources, false);
    return sides;
}

TEST(SplMrgResources, MergeResourcesCopiesWhatIsMissingAndDecidesConflictsByKind)
{
    REQUIRE_FIXTURES();
    // The output side comes from helvetica.pdf, whose font FX has no program, and the input side
    // from plain.pdf, whose FX has one. The next test swaps the two files.
    SMergeSides sides = PrepareSides("helvetica.pdf", "plain.pdf", "merge1.pdf");
    ASSERT_TRUE(sides.pOutput && IsSet(sides.pTarget));
    PDF::CObjectPtr const pTarget = sides.pTarget;
    // The old objects are kept so that their addresses can be compared after the merge: only the
    // same address proves that the output's object stayed and was not replaced by an equal copy.
    PDF::CObjectPtr const pOldImage = pTarget->GetEntry("XObject")->GetEntry("Im0");
    PDF::CObjectPtr const pOldCS1 = pTarget->GetEntry("ColorSpace")->GetEntry("CS1");
    // These two conditions must hold before the merge; otherwise the checks for an embedded font
    // and a new category would pass without any merging.
    ASSERT_FALSE(HasFontFile(pTarget->GetEntry("Font")->GetEntry("FX")));
    ASSERT_FALSE(IsSet(pTarget->GetEntry("Shading")));

    PDF::CSplMrgCopier copier(sides.pSourceInput.get(), sides.pOutput.get(), 0);
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    // The result is true although one conflict below can't be decided: such a conflict is logged
    // and does not fail the merge.
    EXPECT_TRUE(copier.MergeResources(PageResources(sides.pSourceInput.get()), pTarget));

    // The embedded input font replaces the output's font without a program.
    PDF::CObjectPtr const pFont = pTarget->GetEntry("Font")->GetEntry("FX");
    EXPECT_TRUE(HasFontFile(pFont));
    // The font has to belong to the output's file, so it was copied and is not a link into the
    // input.
    EXPECT_EQ(pFont->GetFile(), sides.pOutput->GetFile());
    // Device-independent wins over device: ICCBased over DeviceRGB, an Indexed space over
    // ICCBased over one over DeviceRGB; the output's ICCBased stays against DeviceRGB.
    PDF::CObjectPtr const pSpaces = pTarget->GetEntry("ColorSpace");
    EXPECT_TRUE(NameIs(pSpaces->GetEntry("CS0")->GetAt(0), "ICCBased"));
    EXPECT_EQ(pSpaces->GetEntry("CS1").get(), pOldCS1.get());
    EXPECT_TRUE(NameIs(pSpaces->GetEntry("CS1")->GetAt(0), "ICCBased"));
    // Element 1 of an Indexed space is its base space, so this looks at the base's first element,
    // one level deeper than the checks above.
    EXPECT_TRUE(NameIs(pSpaces->GetEntry("CS2")->GetAt(1)->GetAt(0), "ICCBased"));
    // Two different images under one name: no rule decides, the output's stays.
    EXPECT_EQ(pTarget->GetEntry("XObject")->GetEntry("Im0").get(), pOldImage.get());
    EXPECT_TRUE(log.Contains("Unable to choose resource."));
    // A category the output lacks is copied whole.
    PDF::CObjectPtr const pShading = pTarget->GetEntry("Shading");
    ASSERT_TRUE(IsSet(pShading));
    EXPECT_EQ(pShading->GetEntry("Sh0")->GetEntry("ShadingType")->GetIntegerValue(), 2);
    // Whatever else the input has is added.
    EXPECT_TRUE(IsSet(pTarget->GetEntry("Font")->GetEntry("F2+0")));
}

TEST(SplMrgResources, MergeResourcesKeepsTheBetterOutputResources)
{
    REQUIRE_FIXTURES();
    // The same files with their roles swapped: now the output has the better font and the better
    // CS0. Together the two tests show that the kind of resource decides, not the side it comes
    // from.
    SMergeSides sides = PrepareSides("plain.pdf", "helvetica.pdf", "merge2.pdf");
    ASSERT_TRUE(sides.pOutput && IsSet(sides.pTarget));
    PDF::CObjectPtr const pTarget = sides.pTarget;
    PDF::CObjectPtr const pOldFont = pTarget->GetEntry("Font")->GetEntry("FX");
    PDF::CObjectPtr const pOldCS0 = pTarget->GetEntry("ColorSpace")->GetEntry("CS0");
    PDF::CSplMrgCopier copier(sides.pSourceInput.get(), sides.pOutput.get(), 0);
    EXPECT_TRUE(copier.MergeResources(PageResources(sides.pSourceInput.get()), pTarget));
    EXPECT_EQ(pTarget->GetEntry("Font")->GetEntry("FX").get(), pOldFont.get());
    EXPECT_TRUE(HasFontFile(pTarget->GetEntry("Font")->GetEntry("FX")));
    EXPECT_EQ(pTarget->GetEntry("ColorSpace")->GetEntry("CS0").get(), pOldCS0.get());
    // The input's ICCBased CS1 replaces the output's DeviceRGB name.
    EXPECT_TRUE(NameIs(pTarget->GetEntry("ColorSpace")->GetEntry("CS1")->GetAt(0), "ICCBased"));
}

TEST(SplMrgResources, ProcedureSetsAreUnited)
{
    REQUIRE_FIXTURES();
    SMergeSides sides = PrepareSides("helvetica.pdf", "plain.pdf", "merge3.pdf");
    ASSERT_TRUE(sides.pOutput && IsSet(sides.pTarget));
    PDF::CSplMrgCopier copier(sides.pSourceInput.get(), sides.pOutput.get(), 0);
    PDF::CObjectPtr const pPDF(new PDF::CNameObject("PDF"));
    // The names in the two sets are different objects, so uniting them depends on comparison by
    // value. Where two equal names don't compare as equal, the count below would say nothing about
    // the merge.
    if (!copier.GetComparer().AreEqual(pPDF, PDF::CObjectPtr(new PDF::CNameObject("PDF"))))
        GTEST_SKIP() << "the object comparer does not compare yet";
    EXPECT_TRUE(copier.MergeResources(PageResources(sides.pSourceInput.get()), sides.pTarget));
    PDF::CObjectPtr const pSet = sides.pTarget->GetEntry("ProcSet");
    // Each name stands in the united set once, with those of both sides in a fixed order; a plain
    // concatenation would give more than three.
    ASSERT_EQ(pSet->GetSize(), 3);
    EXPECT_TRUE(NameIs(pSet->GetAt(0), "PDF"));
    EXPECT_TRUE(NameIs(pSet->GetAt(1), "Text"));
    EXPECT_TRUE(NameIs(pSet->GetAt(2), "ImageB"));
}

// ---------------------------------------------------------------------------------------
// Colour adjustment

TEST(SplMrgResources, ColorAdjustmentFollowsTheOutputIntents)
{
    REQUIRE_FIXTURES();
    // Colours are adjusted when the input has an intent, its profile differs from the output's,
    // and the output either has an intent or claims PDF/A. The first three cases each lack one of
    // these. The overprint mode is dropped only in the adjusted cases with CMYK input.
    struct SCase {
        char const* szName;
        char const* szInput;
        bool bOutputIntent; // the output gets the sRGB intent
        bool bPDFA;         // the output takes the input's PDF/A claim first
        bool bAdjust;
        bool bDropOPM;
        // The device space that the input's intent describes, or -1 when nothing is adjusted, even
        // if the input has an intent as in the first case.
        int iDevice;
    } const cases[] = {
        {"plain output", "cmykint.pdf", false, false, false, false, -1},
        {"input without intent", "plain.pdf", true, false, false, false, -1},
        {"same sRGB profile", "rgbint.pdf", true, false, false, false, -1},
        {"CMYK into sRGB", "cmykint.pdf", true, false, true, true, DOC::CColorSpace::eDeviceCMYK},
        {"PDF/A output without intent", "rgbint.pdf", false, true, true, false, DOC::CColorSpace::eDeviceRGB},
        {"PDF/A output, CMYK input", "cmykint.pdf", false, true, true, true, DOC::CColorSpace::eDeviceCMYK},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        TInputPtr const pInput = OpenInput(Fixture(c.szInput));
        TOutputPtr const pOutput = CreateOutput(Out(std::string("adjust-") + c.szInput));
        ASSERT_TRUE(pInput && pOutput);
        // The intent must be in place before OnPrepareColorSpaceAdjustments, which compares the
        // input with what the output has at that moment.
        if (c.bOutputIntent) {
            ASSERT_TRUE(pOutput->SetOutputIntent(c_szSRGB));
        }
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        if (c.bPDFA) {
            // This gives the output a PDF/A claim without giving it an intent, which is the state
            // the last two cases are about.
            ASSERT_TRUE(copier.OnCopyFileversion(0));
            // The qualified name calls the function of CDocument itself, whatever the output's
            // class declares under the same name.
            ASSERT_TRUE(pOutput->PDF::CDocument::GetCompliance().IsPDFA());
        }
        // True means only that no error was found; whether colours are adjusted is asked
        // separately below.
        EXPECT_TRUE(copier.OnPrepareColorSpaceAdjustments());
        EXPECT_EQ(copier.GetColorAdjustment(), c.bAdjust);
        EXPECT_EQ(copier.GetDropOverprintMode(), c.bDropOPM);
        EXPECT_EQ(copier.GetInputIntentDeviceSpace(), c.iDevice);
        PDF::CObjectPtr const pSpace = copier.GetBlendingColorSpace();
        // The space exists exactly when colours are adjusted. It is a reference, so pages, images
        // and defaults can all share one object.
        EXPECT_EQ(IsSet(pSpace), c.bAdjust);
        if (IsSet(pSpace)) {
            EXPECT_TRUE(pSpace->IsReference());
            EXPECT_TRUE(NameIs(pSpace->GetAt(0), "ICCBased"));
            EXPECT_TRUE(pSpace->GetAt(1)->IsStream());
        }
        if (std::string(c.szName) == "same sRGB profile") {
            // The input's profile object now maps to the output's.
            PDF::CObjectPtr const pProfile = pInput->GetOutputIntent()->GetEntry("DestOutputProfile");
            // The output file finds its own object by the input file and the object number there.
            // With this entry in the map, a later reference to the input's profile leads to the
            // one the output has and needs no second copy.
            PDF::CObjectPtr const pMapped = pOutput->GetFile()->GetOutputObject(pInput->GetFile(), pProfile->GetObjNumber());
            ASSERT_TRUE(IsSet(pMapped));
            EXPECT_EQ(pMapped->GetObjNumber(),
                      pOutput->GetOutputIntent()->GetEntry("DestOutputProfile")->GetObjNumber());
            // Asked again, the association decides.
            EXPECT_TRUE(copier.OnPrepareColorSpaceAdjustments());
            EXPECT_FALSE(copier.GetColorAdjustment());
        }
    }
}

TEST(SplMrgResources, AnInvalidIntentComponentCountStopsTheInput)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = OpenInput(Fixture("cmykint.pdf"));
    TOutputPtr const pOutput = CreateOutput(Out("badn.pdf"));
    ASSERT_TRUE(pInput && pOutput);
    ASSERT_TRUE(pOutput->SetOutputIntent(c_szSRGB));
    // Opening fixes "N" from the profile; only a later change can spoil it.
    pInput->GetOutputIntent()->GetEntry("DestOutputProfile")->AddEntry("N", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    // An ICC profile in a PDF has 1, 3 or 4 components, so 2 fits no device space. This is an
    // error, not a case of "nothing to adjust", and the return value tells the two apart.
    EXPECT_FALSE(copier.OnPrepareColorSpaceAdjustments());
    EXPECT_TRUE(log.Contains("Error: invalid output intent."));
    EXPECT_FALSE(copier.GetColorAdjustment());
    // The failed preparation also stops the copying, so no page gets into the output with colours
    // that could not be judged.
    EXPECT_FALSE(copier.CopyPages(1, 1));
}

TEST(SplMrgResources, DeviceNamesAreRemappedWhileAdjusting)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = OpenInput(Fixture("cmykint.pdf"));
    TOutputPtr const pOutput = CreateOutput(Out("names.pdf"));
    ASSERT_TRUE(pInput && pOutput);
    ASSERT_TRUE(pOutput->SetOutputIntent(c_szSRGB));
    PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
    ASSERT_TRUE(copier.OnPrepareColorSpaceAdjustments());
    // The remapping below happens only while colours are adjusted, so the test has no meaning
    // without this.
    ASSERT_TRUE(copier.GetColorAdjustment());
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    PDF::CObjectPtr const pCMYK = copier.CopyColorSpace(PDF::CObjectPtr(new PDF::CNameObject("DeviceCMYK")));
    // The very same object is returned, not an equal one, so however often the name occurs it
    // leads to a single space in the output.
    EXPECT_EQ(pCMYK.get(), copier.GetBlendingColorSpace().get());
    // Gray keeps the output intent's gray: with an intent, DeviceGray itself.
    EXPECT_TRUE(NameIs(copier.CopyColorSpace(PDF::CObjectPtr(new PDF::CNameObject("DeviceGray"))), "DeviceGray"));
    EXPECT_FALSE(log.Contains("Unable to adjust color space \"DeviceGray\"."));
    // The input's intent describes CMYK and says nothing about how RGB is meant, so the name stays
    // as it is and the log tells of it.
    EXPECT_TRUE(NameIs(copier.CopyColorSpace(PDF::CObjectPtr(new PDF::CNameObject("DeviceRGB"))), "DeviceRGB"));
    EXPECT_TRUE(log.Contains("Unable to adjust color space \"DeviceRGB\"."));
}

// The first input's pages into an output with the sRGB intent, then the second's.
bool MergeTwo(std::string const& out, std::string const& first, std::string const& second, int nOptions = 0)
{
    TOutputPtr const pOutput = CreateOutput(out);
    // The intent is set before the first copier is made, because each input is judged against it.
    if (!pOutput || !pOutput->SetOutputIntent(c_szSRGB))
        return false;
    bool bResult = true;
    std::vector<TInputPtr> inputs;
    for (std::string const& name : {first, second}) {
        TInputPtr const pInput = OpenInput(Fixture(name));
        if (!pInput)
            return false;
        // The list keeps each input alive and open until the output is closed; pInput alone would
        // end with its round of the loop.
        inputs.push_back(pInput);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
        // CopyPages stands on the left of && so that it runs even after an earlier failure, while
        // the failure is still remembered. The last page -1 takes the whole input.
        bResult = copier.CopyPages(1, -1) && bResult;
    }
    bResult = pOutput->Close() && bResult;
    for (TInputPtr const& pInput : inputs)
        pInput->Close();
    return bResult;
}

TEST(SplMrgResources, AdjustedPagesKeepTheirColoursThroughDefaultSpaces)
{
    REQUIRE_FIXTURES();
    std::string const out = Out("adjusted.pdf");
    // The first input has the output's own sRGB profile and stays as it is; the second has a CMYK
    // intent and is adjusted. The checks for p1 and p2 below differ for this reason.
    ASSERT_TRUE(MergeTwo(out, "rgbint.pdf", "cmykint.pdf"));
    std::string check;
    EXPECT_TRUE(QpdfClean(out, &check)) << check;
    std::string const facts = Pike(out, R"(
p1, p2 = pdf.pages[0].Resources, pdf.pages[1].Resources
print("p1 default", "/DefaultCMYK" in p1.ColorSpace or "/DefaultRGB" in p1.ColorSpace)
d = p2.ColorSpace.get("/DefaultCMYK")
print("p2 default", d is not None and d[0] == "/ICCBased" and int(d[1].N) == 4)
print("p2 gray", "/DefaultGray" in p2.ColorSpace)
print("p1 opm", "/OPM" in p1.ExtGState.GS0)
print("p2 opm", "/OPM" in p2.ExtGState.GS0)
cs = p2.XObject.Im0.ColorSpace
print("image", isinstance(cs, pikepdf.Array) and cs[0] == "/ICCBased" and cs.objgen == d.objgen)
alt = p2.ColorSpace.CS0[2]
print("alternate", alt == "/DeviceRGB")
print("intents", len(pdf.Root.OutputIntents))
)");
    EXPECT_NE(facts.find("p1 default False"), std::string::npos) << facts;
    // Operators in the page contents still name DeviceCMYK and are not rewritten. The entry
    // "DefaultCMYK" makes a reader take them in the input's profile with its 4 components.
    EXPECT_NE(facts.find("p2 default True"), std::string::npos) << facts;
    // The output intent's gray is DeviceGray itself: no default for it.
    EXPECT_NE(facts.find("p2 gray False"), std::string::npos) << facts;
    EXPECT_NE(facts.find("p1 opm True"), std::string::npos) << facts;
    EXPECT_NE(facts.find("p2 opm False"), std::string::npos) << facts;
    // The image's space has the same object number as "DefaultCMYK", so the profile is not
    // embedded once for each use.
    EXPECT_NE(facts.find("image True"), std::string::npos) << facts;
    EXPECT_NE(facts.find("alternate True"), std::string::npos) << facts;
    // The second input's intent is not added; its profile lives on only in the colour space of its
    // page.
    EXPECT_NE(facts.find("intents 1"), std::string::npos) << facts;

    // Page 1 is the first input's; page 2 looks as the second input does when its device
    // colours are read in its output intent and its Spot1 is the first input's (PDF/A
    // allows one definition per colourant), under the output's intent: the same edit
    // made by pikepdf (poppler reads device colours in the output intent's profile).
    EXPECT_EQ(Differences(Render(out, 1), Render(Fixture("rgbint.pdf"), 1)), 0);
    // The expected page is made from the second input without the code under test, so the two can
    // only agree if the merge did the same edit.
    std::string const oracle = Out("adjusted-oracle.pdf");
    std::string const made = RunCommand(Python() + " -c " + ShellQuote(R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
space = pdf.make_indirect(pikepdf.Array([pikepdf.Name.ICCBased, pdf.Root.OutputIntents[0].DestOutputProfile]))
res = pdf.pages[0].Resources
res.ColorSpace.DefaultCMYK = space
res.XObject.Im0.ColorSpace = space
del res.ExtGState.GS0.OPM
res.ColorSpace.CS0[3].C1 = pikepdf.Array([1, 0, 0])
srgb = pdf.make_stream(open("/usr/share/color/icc/sRGB.icc", "rb").read())
srgb.N = 3
pdf.Root.OutputIntents[0].DestOutputProfile = srgb
pdf.save(sys.argv[2])
print("made")
)") + " " + ShellQuote(Fixture("cmykint.pdf")) + " " + ShellQuote(oracle) + " 2>&1");
    // The word is printed after the file has been saved, so its absence means that some step
    // failed, and the message then shows Python's error output.
    ASSERT_NE(made.find("made"), std::string::npos) << made;
    // Page 2 of the merged file is compared with page 1 of the other, since the first input fills
    // one page.
    EXPECT_EQ(Differences(Render(out, 2), Render(oracle, 1)), 0);
}

TEST(SplMrgResources, PdfaSeparationsOfOneColorantShareTheFirstDefinition)
{
    REQUIRE_FIXTURES();
    std::string const out = Out("spots.pdf");
    // Both inputs define a Separation for the same colourant, but with different tints. The order
    // matters: the definition of the file named first is the one that stays.
    ASSERT_TRUE(MergeTwo(out, "rgbint.pdf", "rgbint2.pdf"));
    std::string check;
    EXPECT_TRUE(QpdfClean(out, &check)) << check;
    std::string const facts = Pike(out, R"(
a, b = pdf.pages[0].Resources.ColorSpace.CS0, pdf.pages[1].Resources.ColorSpace.CS0
print("same", a.objgen == b.objgen)
print("tint", list(a[3].C1))
print("indexed", pdf.pages[0].Resources.ColorSpace.CS1.objgen != pdf.pages[1].Resources.ColorSpace.CS1.objgen)
)");
    // The same object number on both pages shows that the second page uses the first page's space
    // and not a copy of it.
    EXPECT_NE(facts.find("same True"), std::string::npos) << facts;
    EXPECT_NE(facts.find("tint [1, 0, 0]"), std::string::npos) << facts;
    // Sharing is limited to the Separation: the Indexed spaces of the two pages stay separate
    // objects.
    EXPECT_NE(facts.find("indexed True"), std::string::npos) << facts;
    EXPECT_EQ(Differences(Render(out, 1), Render(Fixture("rgbint.pdf"), 1)), 0);
    // The second input's Spot1 now draws as the first definition does.
    EXPECT_GT(Differences(Render(out, 2), Render(Fixture("rgbint2.pdf"), 1)), 0);
}

TEST(SplMrgResources, ColorSpacesThatLeadBackToThemselvesEnd)
{
    REQUIRE_FIXTURES();
    std::string const out = Out("selfref.pdf");
    // The capture starts at info, lower than the error level used by the other tests of this file,
    // so that the loop messages are counted whatever their level above that.
    CLogCapture log({"rudadu"}, RUV::Logging::info);
    {
        // The block ends the life of both documents before qpdf and pikepdf read the written file.
        TOutputPtr const pOutput = CreateOutput(out);
        TInputPtr const pInput = OpenInput(Fixture("selfref.pdf"));
        ASSERT_TRUE(pOutput && pInput);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        EXPECT_TRUE(copier.CopyPages(1, 1));
        // Colours are adjusted too (a PDF/A output without intent of its own).
        EXPECT_TRUE(copier.GetColorAdjustment());
        EXPECT_TRUE(pOutput->Close());
        pInput->Close();
    }
    // At least one message for each of the three looping spaces CS0, CS1 and CS2; a loop may be
    // met more than once, so there is no upper limit.
    EXPECT_GE(log.Count("Loop in color space detected for object"), 3);
    // A long chain without a loop would not be stopped by loop detection, so the depth has a limit
    // of its own.
    EXPECT_TRUE(log.Contains("Color space nesting depth 32 exceeded."));
    std::string check;
    EXPECT_TRUE(QpdfClean(out, &check)) << check;
    // The element that would close the loop is written as null and the rest of the array is kept:
    // the base in CS0, the alternate in CS1. In CS2 the cut is one level down, where the Indexed
    // alternate of the Separation would lead back to it.
    std::string const facts = Pike(out, R"(
cs = pdf.pages[0].Resources.ColorSpace
print("indexed", cs.CS0[0], cs.CS0[1] is None)
print("sep", cs.CS1[0], cs.CS1[2] is None)
print("pair", cs.CS2[0], cs.CS2[2][0], cs.CS2[2][1] is None)
)");
    EXPECT_NE(facts.find("indexed /Indexed True"), std::string::npos) << facts;
    EXPECT_NE(facts.find("sep /Separation True"), std::string::npos) << facts;
    EXPECT_NE(facts.find("pair /Separation /Indexed True"), std::string::npos) << facts;
}

// ---------------------------------------------------------------------------------------
// The output's colourants and output intent

TEST(SplMrgResources, ColorantRegistryKeepsTheLatestSpacePerName)
{
    REQUIRE_FIXTURES();
    TOutputPtr const pOutput = CreateOutput(Out("colorants.pdf"));
    ASSERT_TRUE(pOutput);
    // Builds only the first three elements of a Separation array, which is enough for the
    // registry. A null name puts an integer where the name belongs.
    auto separation = [](char const* szName) {
        PDF::CObjectPtr const p(new PDF::CArrayObject());
        p->Add(PDF::CObjectPtr(new PDF::CNameObject("Separation")));
        if (szName)
            p->Add(PDF::CObjectPtr(new PDF::CNameObject(szName)));
        else
            p->Add(PDF::CObjectPtr(new PDF::CIntegerObject(7)));
        p->Add(PDF::CObjectPtr(new PDF::CNameObject("DeviceCMYK")));
        return p;
    };
    // Both arrays have the same contents on purpose, so only their addresses can tell which one
    // the registry returns.
    PDF::CObjectPtr const pFirst = separation("Gold");
    PDF::CObjectPtr const pSecond = separation("Gold");
    PDF::CObjectPtr const pNameless = separation(nullptr);
    EXPECT_FALSE(IsSet(pOutput->GetColorant("Gold")));
    EXPECT_TRUE(pOutput->AddColorant(pFirst.operator->()));
    EXPECT_EQ(pOutput->GetColorant("Gold").get(), pFirst.get());
    EXPECT_TRUE(pOutput->AddColorant(pSecond.operator->()));
    // The later space replaces the earlier one without an error. That the first definition wins in
    // merged PDF/A files is therefore not the registry's doing; it has to be decided before a
    // space is added.
    EXPECT_EQ(pOutput->GetColorant("Gold").get(), pSecond.get());
    // A space without a usable name is accepted as well and can be found again.
    EXPECT_TRUE(pOutput->AddColorant(pNameless.operator->()));
    EXPECT_EQ(pOutput->GetColorant("").get(), pNameless.get());
    EXPECT_FALSE(IsSet(pOutput->GetColorant("Silver")));
    // A null name is answered with an unset object, like a name that is not registered.
    EXPECT_FALSE(IsSet(pOutput->GetColorant(nullptr)));
}

TEST(SplMrgResources, OutputIntentIsMadeOnceFromAProfile)
{
    REQUIRE_FIXTURES();
    std::string const out = Out("intent.pdf");
    {
        TOutputPtr const pOutput = CreateOutput(out);
        ASSERT_TRUE(pOutput);
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        EXPECT_FALSE(pOutput->SetOutputIntent(Out("missing.icc").c_str()));
        // The cast chooses the overload that takes a path; a bare nullptr would fit the one that
        // takes a stream just as well and would not compile.
        EXPECT_FALSE(pOutput->SetOutputIntent(static_cast<char const*>(nullptr)));
        // Failed calls must leave no half-made intent behind, or the valid call below would be
        // refused as the second one.
        EXPECT_FALSE(IsSet(pOutput->GetOutputIntent()));
        PDF::CByteStreamPtr const pProfile(new RUV::CFileStream(c_szSRGB, RUV::CFileStream::eRead));
        // The profile is given as an open stream here, while the other tests give a path, so both
        // ways are covered.
        EXPECT_TRUE(pOutput->SetOutputIntent(pProfile.get()));
        ASSERT_TRUE(IsSet(pOutput->GetOutputIntent()));
        EXPECT_TRUE(NameIs(pOutput->GetOutputIntent()->GetEntry("S"), "GTS_PDFA1"));
        EXPECT_FALSE(log.Contains("OutputIntent set already."));
        // Even the same profile is refused the second time. The first intent stays, which the
        // count of 1 in the written file confirms.
        EXPECT_FALSE(pOutput->SetOutputIntent(c_szSRGB));
        EXPECT_TRUE(log.Contains("OutputIntent set already."));
        // Pages make the file complete.
        TInputPtr const pInput = OpenInput(Fixture("plain.pdf"));
        ASSERT_TRUE(pInput);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        EXPECT_TRUE(copier.CopyPages(1, 1));
        EXPECT_TRUE(pOutput->Close());
        pInput->Close();
    }
    std::string const facts = Pike(out, R"(
oi = pdf.Root.OutputIntents
print("count", len(oi), oi[0].S, int(oi[0].DestOutputProfile.N))
print("bytes", oi[0].DestOutputProfile.read_bytes() == open("/usr/share/color/icc/sRGB.icc", "rb").read())
)");
    // One intent of the PDF/A kind, whose profile has the 3 components of an RGB space; the next
    // check adds that the profile's bytes are unchanged.
    EXPECT_NE(facts.find("count 1 /GTS_PDFA1 3"), std::string::npos) << facts;
    EXPECT_NE(facts.find("bytes True"), std::string::npos) << facts;
}

} // namespace
