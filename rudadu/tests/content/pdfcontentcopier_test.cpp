// The content copiers: the operators each writes for small sources (resources under
// their source names, the target's entry kept, device colours, collected paths, clips,
// restores, inline images, fonts, marked content), whole generated documents copied page
// by page into new documents and judged by qpdf, pdftoppm, mutool draw and mutool trace,
// the simple copier's echo with hidden optional content dropped, and the caching reader.
#include <rudadu/content/pdfcontentcopier.h>

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include "pdfcontent_testutil.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;
using vorlex_test::ShellQuote;

// /Length counts only the data; the newline written before "endstream" is not part of it.
// Stream("abc") gives /Length 3. The extra text goes into the same dictionary, which is how the
// tests turn a stream into a form or a tiling pattern.
std::string Stream(std::string const& data, std::string const& extra = "")
{
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

// Rewinds first, because a stream that has just been written stands at its end. It reads in blocks
// until a read gives 0 and appends by pointer and count, so zero bytes in image samples survive.
// The position is left at the end.
std::string ReadAll(RUV::IBasicStream<unsigned char>* p)
{
    std::string out;
    p->Seek(0);
    unsigned char b[4096];
    uint64_t n;
    while ((n = p->Read(b, sizeof b)) > 0)
        out.append(reinterpret_cast<char*>(b), n);
    return out;
}

// A copier whose XObjects are copied too, under their source names.
class CXObjectCopier : public PDF::CContentCopier {
public:
    using PDF::CContentCopier::CContentCopier;
    // Used as the hook that EnsureResource calls for the source object. With an object copier the
    // object is carried over to the target file; without one it is handed back as it is.
    PDF::CObjectPtr CopyXObject(PDF::CObjectPtr const& p) { return m_pCopier ? m_pCopier->Traverse(p) : p; }
    void OnInvokeXObject(char const* szName) override
    {
        // The entry is put into the target's resources before the base hook runs. Both the name
        // and the parser context are needed for the lookup in the source resources.
        if (szName && m_pContext)
            EnsureResource("XObject", szName, m_pContext->m_Resources.GetResource("XObject", szName),
                           static_cast<THook>(&CXObjectCopier::CopyXObject));
        // Stands outside the condition, so the base handling runs whether or not an entry was
        // made. It is what writes the "Do" operator.
        PDF::CContentCopier::OnInvokeXObject(szName);
    }
};

// One source page (objects 1 to 4 are the catalog, page tree, page and content; extra
// objects from 5) copied into a new document's resources.
struct CCopy {
    // Each handler is declared before the document that gets its address. Members are destroyed in
    // reverse order, so a document goes before the handler it reports to.
    vorlex_test::CRecordingHandler sourceHandler;
    PDF::CDocument source{&sourceHandler};
    vorlex_test::CRecordingHandler targetHandler;
    PDF::CDocument target{&targetHandler};
    // Made together with the struct, so a test can put its own entries in before Run and look at
    // what was added afterwards.
    CObjectPtr pTargetResources{new PDF::CDictionaryObject()};
    std::string out;

    // Builds a one-page source, opens it, creates an empty target and runs one content copy
    // between the two, returning the operators written. Source and target are members that are
    // opened here, so the tests take a new CCopy for each Run. The setup callback reaches the
    // copier before it starts.
    std::string Run(std::string const& content, std::string const& resources = "<< >>",
                    std::vector<std::string> const& extra = {},
                    std::function<void(PDF::CContentCopier&)> const& setup = {}, bool bXObjects = false,
                    TPDFCompliance compliance = 0)
    {
        // The place in this list is the object number: the page names its content as 4 0 R, so the
        // content must stay fourth, and extra[0] becomes 5 0 R, extra[1] becomes 6 0 R and so on.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                            "/Resources " +
                                                resources + " >>",
                                            Stream(content)};
        objects.insert(objects.end(), extra.begin(), extra.end());
        // Shared by all CCopy objects in the process, so each source gets a file name of its own:
        // copier0.pdf, copier1.pdf and so on.
        static int s_nFile = 0;
        // The checks here are EXPECT and not ASSERT, since gtest's fatal assertions can only be
        // used in functions that return void.
        EXPECT_TRUE(pdftreetest::OpenBytes(source, "copier" + std::to_string(s_nFile++) + ".pdf",
                                           pdfdoctest::MakePdf(objects)));
        // Set before Create, so the target already has its compliance when the file is made. 0
        // leaves the document as constructed.
        if (compliance)
            target.SetCompliance(compliance);
        EXPECT_TRUE(target.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(),
                                  PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
        PDF::CPage page = source.GetPage(1);
        // Kept in a named pointer for the whole copy, because the copier below is given only the
        // raw address.
        PDF::CByteStreamPtr const pContent = page.GetContent();
        PDF::CRect box;
        page.GetMediaBox(box);
        // Carries objects from the source file to the target file. It is declared before the
        // copier that receives its address, so it is destroyed after it.
        PDF::CObjectCopier objects2(source.GetFile(), target.GetFile(), PDF::eObjStmCategoryNone);
        std::unique_ptr<PDF::CContentCopier> pCopier(
            bXObjects ? new CXObjectCopier(&source, pContent.get(), box, 0, &target, &objects2)
                      : new PDF::CContentCopier(&source, pContent.get(), box, 0, &target, &objects2));
        // An empty std::function tests false, so the default argument means that no setup is done.
        // This has to come before CopyContent for settings such as SetGSInherited to have an
        // effect on the copy.
        if (setup)
            setup(*pCopier);
        // Two separate contexts: names in the content are looked up in the source page's
        // resources, and the copied entries are added to pTargetResources.
        PDF::CParserContext context(&source, page.GetResources());
        PDF::CGeneratorContext targetContext(pTargetResources);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        EXPECT_TRUE(pCopier->CopyContent(&context, &targetContext, pOut.get(), false));
        out = ReadAll(pOut.get());
        return out;
    }
    CObjectPtr Entry(char const* szCategory, char const* szName)
    {
        // There is no check for the category here, so callers use it for entries that they expect
        // to be present; Has is the one for entries that may be missing.
        return pTargetResources->GetEntry(szCategory)->GetEntry(szName);
    }
    bool Has(char const* szCategory, char const* szName)
    {
        // A category that was never added must answer IsDictionary with false, which makes Has
        // false for it too. Tests rely on this when they show that nothing was copied.
        CObjectPtr const p = pTargetResources->GetEntry(szCategory);
        return p->IsDictionary() && p->GetIndex(szName) >= 0;
    }
};

bool Contains(std::string const& s, std::string const& part)
{
    return s.find(part) != std::string::npos;
}

// A profile stream for the [/ICCBased 5 0 R] arrays, passed as the first extra object so that it
// becomes number 5. /N 3 fits the three operands the tests set in that space.
std::string const kICC = "<< /N 3 /Alternate /DeviceRGB /Length 0 >>\nstream\n\nendstream";

// ---------------------------------------------------------------------------------------
// Operators written for small sources

TEST(ContentCopier, WrittenOperators)
{
    // Each expected text is compared as a whole, so an operator too many fails as surely as one
    // that is missing. The copier puts every operator on a line of its own, whatever the spacing
    // in the source.
    struct {
        char const* content;
        char const* expected;
    } const cases[] = {
        // Device colours as their own operators, no "cs".
        {"/DeviceRGB cs 1 0 0 sc 0 0 10 10 re f", "1 0 0 rg\n0 0 10 10 re\nf\n"},
        {"0.5 G 0 0 m 10 0 l S", "0.5 G\n0 0 m\n10 0 l\nS\n"},
        {"0 1 0 0 k 0 0 5 5 re f", "0 1 0 0 k\n0 0 5 5 re\nf\n"},
        // A device space alone paints in its initial colour.
        {"1 0 0 rg /DeviceGray cs 0 0 5 5 re f", "1 0 0 rg\n0 g\n0 0 5 5 re\nf\n"},
        // A move alone is stroked; a painting operator on no path writes nothing.
        {"10 10 m S", "10 10 m\nS\n"},
        {"S f B n", ""},
        // The line after a close starts again at the subpath's start.
        {"0 0 m 10 0 l h 20 20 l S", "0 0 m\n10 0 l\nh\n0 0 m\n20 20 l\nS\n"},
        {"0 0 m 10 0 l 10 10 l h 5 5 6 6 7 7 c S", "0 0 m\n10 0 l\n10 10 l\nh\n0 0 m\n5 5 6 6 7 7 c\nS\n"},
        // Clips go right before the painting operator.
        {"0 0 m 10 10 l W n", "0 0 m\n10 10 l\nW\nn\n"},
        {"0 0 m 10 10 l W* n", "0 0 m\n10 10 l\nW*\nn\n"},
        {"0 0 10 10 re f*", "0 0 10 10 re\nf*\n"},
        {"0 0 m 10 0 l 10 10 l b", "0 0 m\n10 0 l\n10 10 l\nb\n"},
        // "sh" right after "re W": the rectangle, the clip, "n", then the shading.
        {"q 0 0 50 50 re W /Sh1 sh Q", "q\n0 0 50 50 re\nW\nn\n/Sh1 sh\nQ\n"},
        // A restore without a save writes nothing; open saves are closed.
        {"Q 0 0 1 1 re f", "0 0 1 1 re\nf\n"},
        {"q q 0 0 1 1 re f", "q\nq\n0 0 1 1 re\nf\nQ\nQ\n"},
        // The transformation is written lazily before the path.
        {"q 2 0 0 2 5 5 cm 0 0 1 1 re f Q", "q\n2 0 0 2 5 5 cm\n0 0 1 1 re\nf\nQ\n"},
        // Miter limits below 1 are written as 1.
        {"0.5 M 0 0 m 1 1 l S", "1 M\n0 0 m\n1 1 l\nS\n"},
        // Inline property lists as they stand; marked content around paths.
        {"/Span << /ActualText (x) >> BDC 0 0 1 1 re f EMC", "/Span <</ActualText (x)>>BDC\n0 0 1 1 re\nf\nEMC\n"},
    };
    for (auto const& c : cases) {
        // A new source and target for each case, so no graphics state or resource is carried from
        // one row to the next.
        CCopy copy;
        std::string const out =
            copy.Run(c.content, "<< /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>");
        EXPECT_EQ(out, c.expected) << c.content;
    }
}

TEST(ContentCopier, UnmatchedAndDeepRestores)
{
    CCopy copy;
    EXPECT_EQ(copy.Run("Q Q"), "");
    // The copier drops the stray restores without a message. The simple copier reports the same
    // code for a lone "Q"; see StrayRestoreIsReportedAndWritten.
    EXPECT_EQ(copy.sourceHandler.Count(0x80410321), 0) << copy.sourceHandler.Dump();
    // Saves beyond the parser's depth are neither written nor restored.
    int const nDeep = PDF::CContentParser::c_nMaxSaveDepth + 10;
    std::string content;
    for (int i = 0; i < nDeep; ++i)
        content += "q ";
    // Two restores are far fewer than the saves before them. The others in the output come from
    // the copier closing the saves still open at the end.
    content += "Q Q 0 0 1 1 re f";
    CCopy deep;
    std::string const out = deep.Run(content);
    size_t nSaves = 0, nRestores = 0;
    // With one operator to a line, "q\n" can only be a save and "Q\n" only a restore, as nothing
    // else in this content ends in either letter. Moving on by one character is enough to get past
    // the last match.
    for (size_t at = 0; (at = out.find("q\n", at)) != std::string::npos; ++at)
        ++nSaves;
    for (size_t at = 0; (at = out.find("Q\n", at)) != std::string::npos; ++at)
        ++nRestores;
    EXPECT_EQ(nSaves, static_cast<size_t>(PDF::CContentParser::c_nMaxSaveDepth));
    // Holds whether the two restores in the source were written or dropped, since the closing at
    // the end makes up the balance.
    EXPECT_EQ(nRestores, nSaves);
}

TEST(ContentCopier, ResourcesUnderTheSourceNames)
{
    // The extra objects are 5 the profile, 6 the tiling pattern, 7 the shading and 8 the optional
    // content group. The content also names /P1, which the resources do not have.
    CCopy copy;
    std::string const out =
        copy.Run("/CS0 cs 0.2 0.3 0.4 sc 0 0 5 5 re f /GS1 gs /GS1 gs /P1 scn 0 0 1 1 re f /Pattern cs /P2 scn "
                 "0 0 2 2 re f /Sh1 sh /OC /oc1 BDC EMC",
                 "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] >> /ExtGState << /GS1 << /ca 0.5 >> >> "
                 "/Pattern << /P2 6 0 R >> /Shading << /Sh1 7 0 R >> /Properties << /oc1 8 0 R >> >>",
                 {kICC, Stream("0 0 1 1 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 "
                                               "/YStep 1 /Resources << >>"),
                  "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
                  "/Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>",
                  "<< /Type /OCG /Name (a) >>"});
    // The source's "sc" comes out as "scn" for a colour space from the resources, while device
    // colours are written with short operators such as "rg".
    EXPECT_TRUE(Contains(out, "/CS0 cs\n0.2 0.3 0.4 scn\n")) << out;
    // The entry is still the ICCBased array, so the space was copied and not replaced by a device
    // space.
    EXPECT_TRUE(copy.Entry("ColorSpace", "CS0")->IsArray());
    EXPECT_TRUE(copy.Has("ExtGState", "GS1"));
    // /GS1 is used twice but entered once; the operator itself is written both times, as the next
    // check shows.
    EXPECT_EQ(copy.pTargetResources->GetEntry("ExtGState")->GetSize(), 1);
    EXPECT_TRUE(Contains(out, "/GS1 gs\n/GS1 gs\n")) << out;
    // An unknown pattern is reported and the colour still written with its name.
    EXPECT_EQ(copy.sourceHandler.Count(0x8041050E), 1) << copy.sourceHandler.Dump();
    EXPECT_TRUE(Contains(out, "/P1 scn\n")) << out;
    // The name was written to the content, but no entry is made up for a pattern the source does
    // not define.
    EXPECT_FALSE(copy.Has("Pattern", "P1"));
    EXPECT_TRUE(Contains(out, "/Pattern cs\n/P2 scn\n")) << out;
    EXPECT_TRUE(copy.Has("Pattern", "P2"));
    EXPECT_TRUE(copy.Has("Shading", "Sh1"));
    EXPECT_TRUE(Contains(out, "/Sh1 sh\n")) << out;
    EXPECT_TRUE(copy.Has("Properties", "oc1"));
    EXPECT_TRUE(Contains(out, "/OC /oc1 BDC\nEMC\n")) << out;
    // The copies are the target's objects.
    EXPECT_EQ(copy.Entry("Pattern", "P2")->GetFile(), copy.target.GetFile());
}

TEST(ContentCopier, TargetEntryOfTheSameNameIsKept)
{
    // The target starts with /GS1 and /CS0 of its own, both with other values than the source's:
    // ca 0.25 against 0.5, and DeviceRGB against an ICCBased array. That way it shows which one is
    // there after the copy.
    CCopy copy;
    CObjectPtr const pOwn(new PDF::CDictionaryObject());
    pOwn->AddEntry("ca", CObjectPtr(new PDF::CRealObject(0.25)));
    CObjectPtr const pStates(new PDF::CDictionaryObject());
    pStates->AddEntry("GS1", pOwn);
    copy.pTargetResources->AddEntry("ExtGState", pStates);
    CObjectPtr const pSpaces(new PDF::CDictionaryObject());
    pSpaces->AddEntry("CS0", CObjectPtr(new PDF::CNameObject("DeviceRGB")));
    copy.pTargetResources->AddEntry("ColorSpace", pSpaces);
    std::string const out = copy.Run("/GS1 gs /CS0 cs 0.1 0.2 0.3 sc 0 0 1 1 re f",
                                     "<< /ExtGState << /GS1 << /ca 0.5 >> >> /ColorSpace << /CS0 [/ICCBased 5 0 R] "
                                     "/DefaultRGB [/ICCBased 5 0 R] /DefaultGray /DeviceGray >> >>",
                                     {kICC});
    // Compares addresses and not values, so even an equal copy put in its place would fail.
    EXPECT_EQ(copy.Entry("ExtGState", "GS1").get(), pOwn.get());
    EXPECT_TRUE(copy.Entry("ColorSpace", "CS0")->NameIs("DeviceRGB"));
    // The operators name the target's entries without renaming, so the content now paints in the
    // target's /CS0. The three operands fit DeviceRGB as well as the source's profile.
    EXPECT_TRUE(Contains(out, "/GS1 gs\n/CS0 cs\n0.1 0.2 0.3 scn\n")) << out;
    // Default spaces go in in the order RGB, CMYK, Gray.
    CObjectPtr const pTarget = copy.pTargetResources->GetEntry("ColorSpace");
    // CS0 comes first because the test put it in before the copy. The source has no DefaultCMYK,
    // so that place is passed over. The source lists DefaultRGB before DefaultGray too.
    std::vector<std::string> keys;
    for (int i = pTarget->GetBegin(); i != pTarget->GetEnd(); i = pTarget->GetNext(i))
        keys.push_back(pTarget->GetKey(i));
    EXPECT_EQ(keys, (std::vector<std::string>{"CS0", "DefaultRGB", "DefaultGray"}));
}

TEST(ContentCopier, FontsTextAndInheritedState)
{
    CCopy copy;
    std::string const out =
        copy.Run("BT /F1 12 Tf 10 20 Td (Hi) Tj 2 Tc [(a) -100 (b)] TJ ET", "<< /Font << /F1 5 0 R >> >>",
                 {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
                 [](PDF::CContentCopier& c) { c.SetGSInherited(); });
    EXPECT_TRUE(copy.Has("Font", "F1"));
    EXPECT_TRUE(Contains(out, "/F1 12 Tf\n")) << out;
    EXPECT_TRUE(Contains(out, "(Hi) Tj\n")) << out;
    EXPECT_TRUE(Contains(out, "2 Tc\n")) << out;
    EXPECT_TRUE(Contains(out, "ET\n")) << out;
    // The font is selected with one name and makes a single entry, also when the graphics state is
    // inherited.
    EXPECT_EQ(copy.pTargetResources->GetEntry("Font")->GetSize(), 1) << out;

    // Inherited: the first fill writes its colour even when it is the initial one.
    CCopy inherited;
    std::string const out2 =
        inherited.Run("0 g 0 0 1 1 re f", "<< >>", {}, [](PDF::CContentCopier& c) { c.SetGSInherited(); });
    EXPECT_TRUE(Contains(out2, "0 g\n")) << out2;
}

TEST(ContentCopier, InlineImages)
{
    // Two samples of 8 bits, so two data bytes. The colour space is a resource name and has to be
    // copied for the image to stay readable. This copy runs under ePDFA2b, where the interpolation
    // flag /I true is left out.
    CCopy copy;
    std::string const out = copy.Run("BI /W 2 /H 1 /BPC 8 /CS /Idx /I true ID \x01\x01 EI",
                                      "<< /ColorSpace << /Idx [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>", {}, {},
                                      false, ePDFA2b);
    EXPECT_TRUE(copy.Has("ColorSpace", "Idx"));
    EXPECT_TRUE(Contains(out, "/CS /Idx")) << out;
    // The space after /I matters: without it the text would also be found in /Idx.
    EXPECT_FALSE(Contains(out, "/I ")) << out;
    EXPECT_TRUE(Contains(out, "ID\n\x01\x01\nEI")) << out;

    // The same flag with no compliance set is kept. /G is the inline abbreviation for DeviceGray
    // and not a resource name, so no ColorSpace entry may appear for it.
    CCopy plain;
    std::string const out2 = plain.Run("BI /W 1 /H 1 /BPC 8 /CS /G /I true ID \x7f EI");
    EXPECT_TRUE(Contains(out2, "/I true")) << out2;
    EXPECT_FALSE(plain.Has("ColorSpace", "G")) << out2;

    // Samples cut short are padded to their count; a size no reader would take in is
    // not copied at all. Either way the operators after the image come through.
    CCopy shortData;
    std::string const out3 = shortData.Run("BI /W 4 /H 1 /BPC 8 /CS /G ID \x7f\x7f");
    // The image needs 4 x 1 samples of 8 bits, 4 bytes, and has 2, so two zero bytes follow. The
    // length 11 is given because the text contains zeros: 3 for "ID\n", 4 for the samples, 1
    // newline and 3 for "EI\n".
    EXPECT_TRUE(Contains(out3, std::string("ID\n\x7f\x7f\0\0\nEI\n", 11))) << out3;
    CCopy huge;
    // 100000 x 100000 samples of one byte would be 10,000,000,000 bytes.
    std::string const out4 = huge.Run("BI /W 100000 /H 100000 /BPC 8 /CS /G ID \x7f EI 0 0 1 1 re f");
    EXPECT_FALSE(Contains(out4, "BI")) << out4;
    CCopy sizeless;
    // Neither /W nor /H is given, so there is no sample count to work with and the image is
    // dropped as a whole. The exact comparison shows that the parser found the path after "EI".
    std::string const out5 = sizeless.Run("BI /CS /G /F /AHx ID 7f> EI 0 0 1 1 re f");
    EXPECT_EQ(out5, "0 0 1 1 re\nf\n");
    // Text-encoded data without its end mark gets one.
    CCopy unended;
    // ">" is the end mark of ASCIIHex data. The sample is complete here and only the mark is
    // missing, so no padding is involved.
    std::string const out6 = unended.Run("BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx ID 7f\n");
    EXPECT_TRUE(Contains(out6, "ID\n7f>\nEI\n")) << out6;
    CCopy badFilter;
    // The filter is a number where a name or an array of names belongs, and the image is left out.
    std::string const out7 = badFilter.Run("BI /W 1 /H 1 /BPC 8 /CS /G /F 7 ID \x7f EI 0 0 1 1 re f");
    EXPECT_FALSE(Contains(out7, "BI")) << out7;
}

TEST(ContentCopier, XObjectsAreNotCopiedByDefault)
{
    std::string const resources = "<< /XObject << /Fm1 5 0 R >> >>";
    std::vector<std::string> const extra = {Stream("0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 1 1]")};
    // Both copiers write the same "/Fm1 Do"; the difference lies in the resources alone. With the
    // plain copier the caller has to supply the XObject, or the name in the content leads nowhere.
    CCopy plain;
    EXPECT_EQ(plain.Run("/Fm1 Do", resources, extra), "/Fm1 Do\n");
    EXPECT_FALSE(plain.Has("XObject", "Fm1"));
    CCopy copied;
    EXPECT_EQ(copied.Run("/Fm1 Do", resources, extra, {}, true), "/Fm1 Do\n");
    EXPECT_TRUE(copied.Has("XObject", "Fm1"));
}

TEST(ContentCopier, CopyContentFailsWithoutASource)
{
    CCopy copy;
    // Serves only to open the source and create the target that the second copier below works on.
    copy.Run("");
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    PDF::CObjectCopier objects(copy.source.GetFile(), copy.target.GetFile(), PDF::eObjStmCategoryNone);
    PDF::CContentCopier copier(&copy.source, pdfcontenttest::Bytes("0 0 1 1 re f").get(), PDF::CRect(), 0,
                               &copy.target, &objects);
    PDF::CGeneratorContext target(copy.pTargetResources);
    // A null source context is refused before any output is made, which the empty stream confirms.
    EXPECT_FALSE(copier.CopyContent(nullptr, &target, pOut.get(), false));
    EXPECT_EQ(ReadAll(pOut.get()), "");
}

// ---------------------------------------------------------------------------------------
// The simple copier

std::string Echo(std::string const& content, std::string const& resources = "<< >>",
                 std::vector<std::string> const& extra = {}, std::string const& catalog = "",
                 vorlex_test::CRecordingHandler* pHandler = nullptr)
{
    // Stands in when the caller passes no handler. It is declared before the document, so it
    // outlives it.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(pHandler ? pHandler : &handler);
    // The same layout of four fixed objects as in CCopy::Run, so extra objects begin at 5 here
    // too. The catalog text lets a test add entries such as OCProperties.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                        "/Resources " +
                                            resources + " >>",
                                        Stream(content)};
    objects.insert(objects.end(), extra.begin(), extra.end());
    static int s_nFile = 0;
    EXPECT_TRUE(pdftreetest::OpenBytes(document, "echo" + std::to_string(s_nFile++) + ".pdf",
                                       pdfdoctest::MakePdf(objects)));
    PDF::CPage page = document.GetPage(1);
    PDF::CByteStreamPtr const pContent = page.GetContent();
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        // The block ends the copier's life before the stream is read back. The simple copier
        // writes straight to the stream and has no target document or resources.
        PDF::CSimpleContentCopier copier(&document, pContent.get(), PDF::CRect(0, 0, 200, 200), 0, pOut.get());
        PDF::CParserContext context(&document, page.GetResources());
        EXPECT_TRUE(copier.ParseContent(&context, false));
        // Comes after the parsing and before the output is read. It does not close open saves: "BT
        // q ET" ends in a bare "q".
        copier.GetGenerator().EndStream();
    }
    return ReadAll(pOut.get());
}

TEST(SimpleContentCopier, EchoesOperatorsInOrder)
{
    // The echo differs from the content copier in several ways: device colours are written as "cs"
    // and "scn", stray restores and open saves stay, and a miter limit of 0.5 is kept. The
    // resources are empty, so names such as /Fm1 and /Unknown are echoed without being found.
    struct {
        char const* content;
        char const* expected;
    } const cases[] = {
        {"1 0 0 rg 0 0 m 10 0 l f", "/DeviceRGB cs\n1 0 0 scn\n0 0 m\n10 0 l\nf\n"},
        {"0.5 G 0 1 0 0 K", "/DeviceGray CS\n0.5 SCN\n/DeviceCMYK CS\n0 1 0 0 SCN\n"},
        {"BT q ET", "BT\nET\nq\n"},
        // Without a font the dispatch shows nothing in its implicit text object.
        {"(x) Tj", "BT\nET\n"},
        {"2 Tw 50 Tz", "2 Tw\n50 Tz\n"},
        {"0 0 m 1 0 0 1 0 0 cm 5 5 l S", "0 0 m\n5 5 l\nS\n"},
        {"0.5 M 3 TL", "0.5 M\n3 TL\n"},
        // The close before a line is kept: the line starts again at the subpath's start.
        {"0 0 m 10 0 l h 20 20 l S", "0 0 m\n10 0 l\nh\n0 0 m\n20 20 l\nS\n"},
        {"1 1 5 5 re h 9 9 l S", "1 1 5 5 re\nh\n1 1 m\n9 9 l\nS\n"},
        {"Q 0 0 1 1 re f", "Q\n0 0 1 1 re\nf\n"},
        {"q 0 0 5 5 re W n /Unknown sh Q", "q\n0 0 5 5 re\nW\nn\n/Unknown sh\nQ\n"},
        {"/Fm1 Do", "/Fm1 Do\n"},
        {"/GS0 gs /Relative ri", "/GS0 gs\n/Relative ri\n"},
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x7f EI", "BI\n/W 1\n/H 1\n/BPC 8\n/CS /G\nID\n\x7f\nEI\n"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Echo(c.content), c.expected) << c.content;
}

TEST(SimpleContentCopier, HiddenOptionalContentIsSuppressed)
{
    // The group is listed under /OFF in the default configuration, so content marked with it is
    // hidden. Objects 5 to 8 are the group, a plain form, a form that carries the group in its own
    // /OC, and a font.
    std::string const catalog = "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>";
    std::string const resources = "<< /Properties << /oc1 5 0 R >> /XObject << /Fm1 6 0 R /Hid 7 0 R >> "
                                  "/Font << /F1 8 0 R >> >>";
    std::vector<std::string> const extra = {
        "<< /Type /OCG /Name (x) >>", Stream("0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 1 1]"),
        Stream("0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OC 5 0 R"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string const out =
        Echo("/OC /oc1 BDC 0 0 5 5 re f BT /F1 9 Tf (x) Tj ET /Fm1 Do EMC /Hid Do", resources, extra, catalog);
    // Inside the hidden part the path ends in "n" instead of "f", and "Tj" and "/Fm1 Do" are gone,
    // while the marks, BT, ET and the font selection remain. "/Hid Do" stands after EMC and is
    // echoed even though the form itself names the hidden group.
    EXPECT_EQ(out, "/OC /oc1 BDC\n0 0 5 5 re\nn\nBT\n/F1 9 Tf\nET\nEMC\n/Hid Do\n");
}

TEST(SimpleContentCopier, StrayRestoreIsReportedAndWritten)
{
    // Passed to Echo in place of its own handler, so the messages can still be counted after the
    // document is gone.
    vorlex_test::CRecordingHandler handler;
    EXPECT_EQ(Echo("Q", "<< >>", {}, "", &handler), "Q\n");
    EXPECT_EQ(handler.Count(0x80410321), 1) << handler.Dump();
}

// ---------------------------------------------------------------------------------------
// The caching reader

TEST(CachingReader, KeepsWhatItReads)
{
    // The bytes are i * 7 cut to 8 bits. As 7 is odd, no value repeats within 100 bytes, so a
    // block that is lost, doubled or swapped would show in the cache.
    std::string data(100, '\0');
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<char>(i * 7);
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data.data(), data.size()));
    RUV::CObjectPtr<RUV::CMemoryStream> pCache(new RUV::CMemoryStream(8192UL, 0UL));
    RUV::CObjectPtr<PDF::CCachingReader> pReader(new PDF::CCachingReader(pSource.get(), pCache.get()));
    unsigned char b[50];
    EXPECT_EQ(pReader->Read(b, 50), 50u);
    EXPECT_EQ(pReader->Read(b, 50), 50u);
    // The two reads before took exactly the 100 bytes, so this one finds the end and returns 0.
    EXPECT_EQ(pReader->Read(b, 50), 0u);
    EXPECT_EQ(ReadAll(pCache.get()), data);
    EXPECT_TRUE(pReader->IsValid());
    // IsSeekable answers false although Seek(0) succeeds just below; going back to the start
    // depends on the cache, as the reader without one shows.
    EXPECT_FALSE(pReader->IsSeekable());
    EXPECT_EQ(pReader->Write(b, 1), 0u);
    EXPECT_TRUE(pReader->Seek(0));
    // Without a cache, rewinding fails and the reader does not count as valid, though it has a
    // source.
    RUV::CObjectPtr<PDF::CCachingReader> pNoCache(new PDF::CCachingReader(pSource.get(), nullptr));
    EXPECT_FALSE(pNoCache->Seek(0));
    EXPECT_FALSE(pNoCache->IsValid());
    // With neither source nor cache, a read gives 0 bytes and the preferred buffer size is 1, not
    // 0.
    RUV::CObjectPtr<PDF::CCachingReader> pNothing(new PDF::CCachingReader(nullptr, nullptr));
    EXPECT_EQ(pNothing->Read(b, 1), 0u);
    EXPECT_EQ(pNothing->GetPreferredBufferSize(), 1u);
}

// ---------------------------------------------------------------------------------------
// Whole documents against the peers

std::string const& FixtureDir()
{
    // The static is filled on the first call, so the Python script runs once per process and the
    // tests share one folder. If the script fails, the failure is recorded in the test that
    // happened to call first.
    static std::string const dir = [] {
        std::string const d = vorlex_test::NewScratchFolder("contentcopier");
        std::string out;
        int const status = pdfdoctest::Status(
            "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcontentcopier_fixtures.py") +
                " fixtures " + ShellQuote(d),
            &out);
        EXPECT_EQ(status, 0) << out;
        return d;
    }();
    return dir;
}

// Copies every page's content into a new document; the page boxes are set, everything
// else comes through the copier.
int CopyDocument(std::string const& from, std::string const& to, bool bXObjects)
{
    // The handler comes before the document that uses it, here and for the target, so that it is
    // destroyed later.
    vorlex_test::CRecordingHandler sourceHandler;
    PDF::CDocument source(&sourceHandler);
    EXPECT_TRUE(pdftreetest::Open(source, from)) << from;
    vorlex_test::CRecordingHandler targetHandler;
    PDF::CDocument target(&targetHandler);
    EXPECT_TRUE(target.Create(pdfdoctest::NewFileStream(to), PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr,
                              nullptr, PDF::CString(), false));
    // One object copier serves the catalog entry and all pages. A group reached through
    // OCProperties and again through a page's property list has to end up as the same object in
    // the target.
    PDF::CObjectCopier objects(source.GetFile(), target.GetFile(), PDF::eObjStmCategoryNone);
    // The optional-content groups the copied property lists name are the document's.
    CObjectPtr const pOC = source.GetCatalog()->GetEntry("OCProperties");
    if (RUV::IsObjectAddress(pOC.get()))
        target.GetCatalog()->AddEntry("OCProperties", objects.Traverse(pOC));
    int const nPages = source.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = source.GetPage(n);
        PDF::CRect box;
        page.GetMediaBox(box);
        // The new page must be added before it is fetched. Pages count from 1 and are added in
        // source order, so page n of the target is the one just added.
        EXPECT_TRUE(target.AddPage(target.CreatePage()));
        PDF::CPage copy = target.GetPage(n);
        copy.SetMediaBox(box);
        // Made before the copy, because the generator context takes this dictionary and the copier
        // fills it while it writes.
        CObjectPtr const pResources = copy.CreateResources();
        PDF::CByteStreamPtr const pContent = page.GetContent();
        std::unique_ptr<PDF::CContentCopier> pCopier(
            bXObjects ? new CXObjectCopier(&source, pContent.get(), box, 0, &target, &objects)
                      : new PDF::CContentCopier(&source, pContent.get(), box, 0, &target, &objects));
        PDF::CParserContext context(&source, page.GetResources());
        PDF::CGeneratorContext targetContext(pResources);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        EXPECT_TRUE(pCopier->CopyContent(&context, &targetContext, pOut.get(), false)) << from << " page " << n;
        // The stream stands at its end after the copy, so it is rewound for AddContent to take it
        // from the first byte.
        pOut->Seek(0);
        EXPECT_TRUE(copy.AddContent(pOut.get()));
    }
    // The file is complete only after this, and the tools read it from disk, so callers run them
    // after the function has returned.
    EXPECT_TRUE(target.Close());
    return nPages;
}

// Renders one page to "<stem>-<page>.png" and returns that name. At 72 dpi one pixel is one point.
// The tool's output and status are not looked at: if no image was made, the later compare does not
// print 0 and the test fails there.
std::string Render(char const* szTool, std::string const& pdf, int nPage, std::string const& stem)
{
    std::string const png = stem + "-" + std::to_string(nPage) + ".png";
    std::string command;
    if (std::string(szTool) == "mutool")
        command = "mutool draw -q -r 72 -o " + ShellQuote(png) + " " + ShellQuote(pdf) + " " + std::to_string(nPage);
    else
        command = "pdftoppm -r 72 -png -singlefile -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) +
                  " " + ShellQuote(pdf) + " " + ShellQuote(stem + "-" + std::to_string(nPage));
    vorlex_test::RunCommand(command + " 2>&1");
    return png;
}

TEST(ContentCopierPeers, CopiesRenderAndTraceAsTheSource)
{
    // "compare" is ImageMagick's. A missing tool skips the test instead of failing it.
    for (char const* szTool : {"qpdf", "mutool", "pdftoppm", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " is not installed";
    // The graphics use forms, so their XObjects are copied by the subclass; the text
    // pages go through the default hooks.
    struct {
        char const* sz;
        bool bXObjects;
    } const files[] = {{"graphics.pdf", true}, {"text.pdf", false}};
    for (auto const& file : files) {
        char const* sz = file.sz;
        std::string const from = FixtureDir() + "/" + sz;
        std::string const to = FixtureDir() + "/copy-" + sz;
        int const nPages = CopyDocument(from, to, file.bXObjects);
        // With no pages the loop below would check nothing and the test would pass, so this stops
        // it.
        ASSERT_GT(nPages, 0);
        int status = 0;
        // qpdf returns 0 only if it found neither errors nor warnings.
        std::string const check = vorlex_test::RunCommand("qpdf --check " + ShellQuote(to) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        EXPECT_TRUE(Contains(check, "No syntax or stream encoding errors")) << check;
        for (int n = 1; n <= nPages; ++n) {
            for (char const* szTool : {"mutool", "pdftoppm"}) {
                // Tool and file name are part of the stem, so no image overwrites another in the
                // shared folder.
                std::string const a = Render(szTool, from, n, FixtureDir() + "/src-" + szTool + "-" + sz);
                std::string const b = Render(szTool, to, n, FixtureDir() + "/dst-" + szTool + "-" + sz);
                // The AE metric is the number of differing pixels. compare prints it to stderr,
                // hence 2>&1, and "null:" throws the difference image away.
                std::string const diff = vorlex_test::RunCommand("compare -metric AE " + ShellQuote(a) + " " +
                                                                 ShellQuote(b) + " null: 2>&1");
                // Some versions print "0 (0)" and others "0"; cutting at the first space or line
                // end gives "0" for both.
                EXPECT_EQ(diff.substr(0, diff.find_first_of(" \n")), "0")
                    << sz << " page " << n << " " << szTool << ": " << diff;
            }
        }
        auto trace = [](std::string const& pdf) {
            return vorlex_test::RunCommand("/usr/bin/python3 " +
                                           ShellQuote(vorlex_test::SourceDir() + "/pdfcontentcopier_fixtures.py") +
                                           " trace " + ShellQuote(pdf));
        };
        std::string const ta = trace(from), tb = trace(to);
        // Two empty traces would be equal, so a script that fails must be caught here.
        EXPECT_FALSE(ta.empty());
        // The first line that differs, with its neighbours.
        size_t at = 0;
        // Stops at the first difference or at the end of the shorter trace. Both sizes are
        // compared with it below: for "ab" against "abc" it is 2, which passes for the source and
        // fails for the copy.
        while (at < ta.size() && at < tb.size() && ta[at] == tb[at])
            ++at;
        // Starts the excerpt at a line break at least 300 characters before the difference, or at
        // the beginning if there is none. It never lies beyond the difference, so it is a valid
        // start in both traces.
        size_t const from0 = ta.rfind('\n', at > 300 ? at - 300 : 0);
        EXPECT_EQ(ta.size(), at) << sz << "\nsource: " << ta.substr(from0 == std::string::npos ? 0 : from0, 600)
                                 << "\ncopy:   " << tb.substr(from0 == std::string::npos ? 0 : from0, 600);
        EXPECT_EQ(tb.size(), at) << sz;
    }
}

// The simple copier's echo of every page replaces the page's content in place.
TEST(ContentCopierPeers, SimpleCopiesRenderAsTheSource)
{
    for (char const* szTool : {"qpdf", "mutool", "pdftoppm", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " is not installed";
    std::string const from = FixtureDir() + "/graphics.pdf";
    std::string const to = FixtureDir() + "/echo-graphics.pdf";
    // The test changes the file it opens, so it works on a copy and leaves the fixture as it is
    // for the other tests and for the comparison.
    vorlex_test::WriteFile(to, vorlex_test::ReadFile(from));
    int nPages = 0;
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(to);
        ASSERT_TRUE(document.Open(pStream.get(), PDF::CTextString(), true));
        nPages = document.GetPageCount();
        for (int n = 1; n <= nPages; ++n) {
            PDF::CPage page = document.GetPage(n);
            PDF::CByteStreamPtr const pContent = page.GetContent();
            PDF::CRect box;
            page.GetMediaBox(box);
            RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
            {
                PDF::CSimpleContentCopier copier(&document, pContent.get(), box, 0, pOut.get());
                PDF::CParserContext context(&document, page.GetResources());
                // The page's content is parsed to the end here, before its Contents entry is
                // deleted below.
                EXPECT_TRUE(copier.ParseContent(&context, false));
                // The source's open saves stay open, as they were.
                copier.GetGenerator().EndStream();
            }
            pOut->Seek(0);
            // AddContent adds to what the page has. Without the deletion the page would hold the
            // old content and the echo together.
            page->DeleteEntry("Contents");
            ASSERT_TRUE(page.AddContent(pOut.get()));
        }
        // Writes the changes to the file, which qpdf and the renderers read after this block.
        ASSERT_TRUE(document.Close());
    }
    int status = 0;
    std::string const check = vorlex_test::RunCommand("qpdf --check " + ShellQuote(to) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    for (int n = 1; n <= nPages; ++n) {
        for (char const* szTool : {"mutool", "pdftoppm"}) {
            // The stems differ from those in the test above, so both can use the same folder.
            std::string const a = Render(szTool, from, n, FixtureDir() + "/esrc-" + szTool);
            std::string const b = Render(szTool, to, n, FixtureDir() + "/edst-" + szTool);
            std::string const diff =
                vorlex_test::RunCommand("compare -metric AE " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
            EXPECT_EQ(diff.substr(0, diff.find_first_of(" \n")), "0") << "page " << n << " " << szTool << ": " << diff;
        }
    }
}

TEST(ContentCopierPeers, DefaultHooksLeaveXObjectsToTheCaller)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    std::string const from = FixtureDir() + "/graphics.pdf";
    std::string const to = FixtureDir() + "/copy-default.pdf";
    // The count is fixed because page 5 is examined below. The file name also differs from the
    // copy made with XObjects, so neither test depends on the other.
    ASSERT_EQ(CopyDocument(from, to, false), 5);
    int status = 0;
    std::string const check = vorlex_test::RunCommand("qpdf --check " + ShellQuote(to) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument copy(&handler);
    ASSERT_TRUE(pdftreetest::Open(copy, to));
    CObjectPtr const pResources = copy.GetPage(5).GetResources();
    // The category itself is absent, not just empty. The two checks after it show that the default
    // hooks did fill the other resources of the same page.
    EXPECT_FALSE(pResources->GetEntry("XObject")->IsDictionary());
    EXPECT_TRUE(pResources->GetEntry("ExtGState")->IsDictionary());
    EXPECT_TRUE(pResources->GetEntry("Properties")->IsDictionary());
}

} // namespace
