// Toolbox output document resources: fonts from files and from installed fonts (pdffonts:
// embedded, subset, encoding; lookups by key, by style and by standard-font synonym),
// images and image masks (pdfimages -list beside img2pdf's embedding of the same files,
// Interpolate read back with pikepdf), the output intent (pikepdf), named destinations,
// viewer settings and the upgrade of the shared group dictionary.
#include "pdftoolbox_resourcetestutil.h"

#include <rudadu/colour/pdfcolor.h>

#include <libdoc/doccms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

namespace {

using tbxres::OpenFile;
using tbxres::RunCommand;
using tbxres::ShellQuote;
using tbxtest::Pike;
using tbxtest::TOutputPtr;

// Joins the name to a scratch folder that is made on the first call and kept in a static for the
// rest of the process. All tests here write into that one folder, so two tests using the same file
// name would overwrite each other's output.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-resources");
    return dir + "/" + name;
}

// Runs the probes again on each call and stops at the first tool that is not there. The Python
// modules are tested together by one import line.
bool HavePeers()
{
    // The shell prints "ok" after a successful import, and stderr is dropped. A failed import
    // therefore leaves empty output, and the rfind at position 0, which tests for a prefix, does
    // not match.
    return vorlex_test::HaveTool("pdffonts") && vorlex_test::HaveTool("pdfimages") && vorlex_test::HaveTool("qpdf") &&
           vorlex_test::HaveTool("convert") &&
           vorlex_test::HaveTool("pdftotext") &&
           RunCommand(vorlex_test::Python() + " -c 'import pikepdf, reportlab, fontTools, PIL' 2>/dev/null && echo ok")
                   .rfind("ok", 0) == 0;
}

// This has to be a macro: GTEST_SKIP returns from the function it is expanded in, so inside a
// helper it would leave the helper and the test would run on. FreshHome comes before the check, so
// it also runs for tests that are then skipped. The do/while makes the whole a single statement.
#define REQUIRE_PEERS()                                                                                            \
    do {                                                                                                           \
        tbxres::FreshHome();                                                                                       \
        if (!HavePeers())                                                                                          \
            GTEST_SKIP() << "needs pdffonts, pdfimages, pdftotext, qpdf, ImageMagick and python3 with pikepdf, reportlab, "     \
                            "fontTools and PIL";                                                                   \
    } while (0)

// One line of pdffonts for a font whose name (subset tag dropped) is the given one:
// name, type, encoding, emb, sub, uni.
struct SFontLine {
    // The values stay as pdffonts prints them, so emb and sub hold "yes" or "no". The uni column
    // is not kept.
    std::string name, type, encoding, emb, sub;
};

// Parses the table that pdffonts prints under its dashed rule. Without such a rule, as when the
// tool prints just an error, the result is empty, so callers have to check the count or the names
// and not merely loop over the result.
std::vector<SFontLine> Fonts(std::string const& path)
{
    std::string const out = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    std::vector<SFontLine> fonts;
    size_t pos = out.find("-----");
    pos = pos == std::string::npos ? pos : out.find('\n', pos);
    // At the top of the loop pos is the newline before the line to be read. The final newline of
    // the output ends the loop through pos + 1 == size, and a last line without one ends it
    // through npos.
    while (pos != std::string::npos && pos + 1 < out.size()) {
        size_t const end = out.find('\n', pos + 1);
        std::string const line = out.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        pos = end;
        std::vector<std::string> words;
        size_t i = 0;
        // Splits at runs of spaces. The j > i test keeps trailing spaces from adding an empty
        // word, which would shift the columns that are counted from the end.
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ')
                ++j;
            if (j > i)
                words.push_back(line.substr(i, j - i));
            i = j;
        }
        // name, type words..., encoding, emb, sub, uni, object, generation
        if (words.size() < 7)
            continue;
        SFontLine f;
        // The type can be more than one word, so the columns after it are counted from the end.
        // For "ABCDEF+Name CID TrueType Identity-H yes yes yes 12 0" n is 9: the encoding is word
        // 3, emb word 4, sub word 5, and words 1 and 2 join to "CID TrueType".
        size_t const n = words.size();
        f.name = words[0];
        // A subset tag is six characters and a plus sign, so the plus is at index 6. A size above
        // 7 makes sure that some name is left once the tag is cut.
        if (f.name.size() > 7 && f.name[6] == '+')
            f.name = f.name.substr(7);
        f.sub = words[n - 4];
        f.emb = words[n - 5];
        f.encoding = words[n - 6];
        for (size_t k = 1; k < n - 6; ++k)
            f.type += (k > 1 ? " " : "") + words[k];
        fonts.push_back(f);
    }
    return fonts;
}

// A page showing the line in the font; the output is closed (written).
void ShowLine(PDF::TBX::COutputDocument& output, PDF::CFont* pFont, char16_t const* szLine, double y = 700)
{
    // Builds one text object through a generator and hands it to ShowText. Closing is left to the
    // caller, which can show further lines in other fonts first.
    RUV::CObjectPtr<PDF::TBX::CText> const pText(new PDF::TBX::CText());
    RUV::CPoint const at(72, y);
    PDF::TBX::CTextGenerator gen(pText, pFont, 14, &at);
    // Keeps the converted string alive in a local while Show reads it through the raw pointer.
    vorlex_test::U16 const line = vorlex_test::U(szLine);
    gen.Show(line.c_str());
    // EXPECT and not ASSERT: a failure is recorded, but the calling test goes on to its own
    // checks.
    EXPECT_TRUE(tbxres::ShowText(output, *pText));
}

// Makes one simple and one Unicode font from font files, writes a line in each, then checks the
// closed file from outside: pdffonts for how the fonts were stored, pdftotext for whether the
// characters can be read back.
TEST(ToolboxResources, FontsFromFilesAreEmbeddedSubsetWithTheirEncoding)
{
    REQUIRE_PEERS();
    std::string const path = Out("fontfiles.pdf");
    {
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        PDF::CFont* const pSimple = pOutput->CreateFont(OpenFile(tbxres::c_szLiberation).get(), nullptr, false);
        PDF::CFont* const pUnicode = pOutput->CreateFont(
            OpenFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf").get(), nullptr, true);
        ASSERT_NE(pSimple, nullptr);
        ASSERT_NE(pUnicode, nullptr);
        // The last argument of CreateFont decides between the two kinds: false gives a simple
        // font, true a CID font.
        EXPECT_FALSE(pSimple->IsCID());
        EXPECT_TRUE(pUnicode->IsCID());
        ShowLine(*pOutput, pSimple, u"Simple text");
        // U+0141 and U+017A are not in WinAnsi, so this line needs the CID font to be shown and
        // extracted correctly.
        ShowLine(*pOutput, pUnicode, u"Unicode \u0141\u00f3d\u017a");
        // Nothing that is not a font program gives a font.
        EXPECT_EQ(pOutput->CreateFont(tbxtest::Text("not a font").get(), nullptr, false), nullptr);
        // CreateFont also has an overload taking a family name, used in the next test. A bare
        // nullptr would fit both, so the cast selects the stream overload.
        EXPECT_EQ(pOutput->CreateFont(static_cast<RUV::IBasicStream<unsigned char>*>(nullptr), nullptr, true), nullptr);
        // Closing writes the file, and the end of the block releases the output, before any
        // outside tool opens the path.
        ASSERT_TRUE(pOutput->Close());
    }
    EXPECT_TRUE(tbxtest::QpdfClean(path));
    std::vector<SFontLine> const fonts = Fonts(path);
    // The count has to be asserted first, since the loop below would pass on an empty list. It
    // also shows that the two refused sources left no font behind.
    ASSERT_EQ(fonts.size(), 2u) << RunCommand("pdffonts " + ShellQuote(path));
    for (SFontLine const& f : fonts) {
        if (f.name == "LiberationSans") {
            // A simple font is not embedded: viewers take it from their own fonts, and it
            // can grow sub-fonts for other code pages.
            EXPECT_EQ(f.type, "TrueType");
            EXPECT_EQ(f.encoding, "WinAnsi");
            EXPECT_EQ(f.emb, "no");
        } else {
            // Compared as a prefix, because the name listed for a CID font can carry a suffix such
            // as "-Identity-H", which the next test cuts off.
            EXPECT_EQ(f.name.rfind("NimbusSans-Bold", 0), 0u) << f.name;
            EXPECT_EQ(f.encoding, "Identity-H");
            EXPECT_EQ(f.emb, "yes") << f.name;
            EXPECT_EQ(f.sub, "yes") << f.name;
        }
    }
    std::string const text = RunCommand("pdftotext " + ShellQuote(path) + " - 2>&1");
    EXPECT_NE(text.find("Simple text"), std::string::npos) << text;
    // These are the UTF-8 bytes of the four characters after "Unicode ". The plain letter d is
    // written as \x64 because a hex escape takes in all hex digits that follow, so "\xb3d" would
    // be read as one escape.
    EXPECT_NE(text.find("Unicode \xc5\x81\xc3\xb3\x64\xc5\xba"), std::string::npos) << text;
}

// Installed fonts by family and style: each row's font is shown and pdffonts names it.
TEST(ToolboxResources, InstalledFontsByKeyStyleAndSynonym)
{
    REQUIRE_PEERS();
    // Five of the rows below expect a font named ArialMT or Arial-BoldMT, so without the renamed
    // fonts the test cannot go on.
    ASSERT_TRUE(tbxres::HaveArial()) << "renamed fonts could not be made";
    struct SCase {
        char16_t const* szFamily;
        char16_t const* szStyle;
        bool bUnicode;
        char const* szFound; // pdffonts name; null: not found
    };
    // A null style and an empty one are separate inputs: the Helvetica rows pass both and expect
    // the plain font each time.
    SCase const cases[] = {
        {u"Liberation Sans", u"Bold", false, "LiberationSans-Bold"},
        {u"Liberation Sans", u"Regular", true, "LiberationSans"},
        {u"Nimbus Sans", u"Bold Italic", true, "NimbusSans-BoldItalic"},
        {u"Arial", u"Normal", false, "ArialMT"},
        {u"Arial", u"Bold", false, "Arial-BoldMT"},
        // Not installed under these names: the synonyms of the standard font find Arial,
        // which comes first among the names of Helvetica.
        {u"Helvetica", nullptr, false, "ArialMT"},
        {u"Helvetica", u"Bold", true, "Arial-BoldMT"},
        {u"Helvetica", u"", false, "ArialMT"},
        // The style is compared exactly: "regular" is looked up as "Arial,regular".
        {u"Arial", u"regular", false, nullptr},
        {u"No Such Family", nullptr, false, nullptr},
    };
    std::string const path = Out("installed.pdf");
    std::vector<std::string> expected;
    {
        // Declared before the output, which is given its address, so it is destroyed after the
        // output and can still take messages while that one is torn down.
        vorlex_test::CRecordingHandler handler;
        TOutputPtr const pOutput = tbxtest::CreateOutput(path, &handler);
        ASSERT_TRUE(pOutput);
        double y = 740;
        for (SCase const& c : cases) {
            vorlex_test::U16 const family = vorlex_test::U(c.szFamily);
            // The converted string cannot tell null from empty, so the call below looks at
            // c.szStyle again and passes a real null pointer where the row has one.
            vorlex_test::U16 const style = c.szStyle ? vorlex_test::U(c.szStyle) : vorlex_test::U16();
            // Drops the records of earlier rows, so that the count of exactly one "not found"
            // message belongs to this row alone.
            handler.m_records.clear();
            PDF::CFont* const pFont =
                pOutput->CreateFont(family.c_str(), c.szStyle ? style.c_str() : nullptr, c.bUnicode);
            std::string const what = vorlex_test::Utf8(family.c_str()) + "/" +
                                     (c.szStyle ? vorlex_test::Utf8(style.c_str()) : std::string("null"));
            if (!c.szFound) {
                EXPECT_EQ(pFont, nullptr) << what;
                ASSERT_EQ(handler.Count(0x8A1A0002u), 1) << what << handler.Dump();
                EXPECT_NE(handler.Dump().find("The font cannot be found."), std::string::npos) << handler.Dump();
                continue;
            }
            // Stops the test on a null font, which the following lines would dereference.
            ASSERT_NE(pFont, nullptr) << what << handler.Dump();
            EXPECT_EQ(pFont->IsCID(), c.bUnicode) << what;
            ShowLine(*pOutput, pFont, u"Font lookup", y);
            // Moves down 20 for each font found, while rows without a font use no space. The eight
            // lines go from 740 down to 600.
            y -= 20;
            // Several rows lead to the same font, so names are gathered once: the eight rows that
            // find a font give five names.
            if (std::find(expected.begin(), expected.end(), c.szFound) == expected.end())
                expected.push_back(c.szFound);
        }
        // The cast selects the overload that takes a family name, as opposed to the stream
        // overload. A null family gives no font.
        EXPECT_EQ(pOutput->CreateFont(static_cast<unsigned short const*>(nullptr), nullptr, false), nullptr);
        ASSERT_TRUE(pOutput->Close());
    }
    EXPECT_TRUE(tbxtest::QpdfClean(path));
    std::vector<std::string> found;
    for (SFontLine const& f : Fonts(path)) {
        // Unicode fonts are embedded and subset with Identity-H, simple ones are not
        // embedded.
        bool const bUnicode = f.encoding == "Identity-H";
        EXPECT_EQ(f.emb, bUnicode ? "yes" : "no") << f.name;
        EXPECT_EQ(f.sub, bUnicode ? "yes" : "no") << f.name;
        if (!bUnicode) {
            EXPECT_EQ(f.encoding, "WinAnsi") << f.name;
        }
        std::string name = f.name;
        // Cuts the encoding off the listed name, so that "NimbusSans-BoldItalic-Identity-H"
        // compares equal to the table's "NimbusSans-BoldItalic".
        size_t const suffix = name.find("-Identity-H");
        if (suffix != std::string::npos)
            name.resize(suffix);
        // Arial-BoldMT is asked for both as a simple and as a Unicode font and can be listed
        // twice, so names are gathered once here as well.
        if (std::find(found.begin(), found.end(), name) == found.end())
            found.push_back(name);
    }
    // The order of the pdffonts list need not follow the table, so both sides are sorted.
    // Comparing whole lists also catches a font that no row asked for.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << RunCommand("pdffonts " + ShellQuote(path));
}

// Each created image beside img2pdf's embedding of the same file: size, colour and bits
// agree; JPEG data stays JPEG and is marked Interpolate, the others are not.
TEST(ToolboxResources, ImagesAndMasksMatchImg2pdf)
{
    REQUIRE_PEERS();
    std::string const& folder = tbxres::ImageFolder();
    ASSERT_FALSE(folder.empty());
    struct SCase {
        char const* szFile;
        bool bMask;
        // Null means that the encoding is not compared for this row, and that Interpolate is
        // expected to be off.
        char const* szEnc; // pdfimages' encoding of ours
    };
    // A vector, so that the JPEG 2000 row can be added when that file has content. Without it the
    // remaining rows are still tested.
    std::vector<SCase> cases = {
        {"rgb.jpg", false, "jpeg"}, {"gray.jpg", false, "jpeg"}, {"rgb.png", false, nullptr},
        {"rgb.tif", false, nullptr}, {"mask.png", true, "image"}, {"mask.tif", true, "ccitt"},
    };
    bool const bJpx = !vorlex_test::ReadFile(folder + "/rgb.jp2").empty();
    if (bJpx)
        cases.push_back({"rgb.jp2", false, "jpx"});
    std::string const path = Out("images.pdf");
    {
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        // Puts each image on a page of its own, in table order. The comparison below depends on
        // this, as it pairs row i of the pdfimages list with case i.
        for (SCase const& c : cases) {
            PDF::CByteStreamPtr const pFile = OpenFile(folder + "/" + c.szFile);
            PDF::CImage image = c.bMask ? pOutput->CreateImageMask(pFile.get()) : pOutput->CreateImage(pFile.get());
            ASSERT_TRUE(RUV::IsObjectAddress(image.get())) << c.szFile;
            EXPECT_EQ(image.IsImageMask(), c.bMask) << c.szFile;
            tbxtest::TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
            PDF::CObjectPtr const pResources = pPage->CreateResources();
            RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
            {
                // The generator writes into pStream, so it is ended and goes out of scope before
                // the stream is rewound and handed to the page.
                PDF::CContentGeneratorEx gen(pOutput.get(), pResources, pStream.get());
                EXPECT_TRUE(gen.ShowImage(image, 10, 10, 120, 80));
                gen.EndStream();
            }
            // Writing has left the position at the end. The stream is rewound so that the page
            // gets the content from its start.
            pStream->Seek(0);
            ASSERT_TRUE(pPage->AddContentStream(pStream.get(), false));
            tbxtest::Append(*pPage);
        }
        // Not an image, and a colour image where a mask is asked for.
        EXPECT_FALSE(RUV::IsObjectAddress(pOutput->CreateImage(tbxtest::Text("no image").get()).get()));
        // The same rgb.png passes as an ordinary image in the table, so it is refused here for its
        // colours and not for its file format.
        EXPECT_FALSE(RUV::IsObjectAddress(pOutput->CreateImageMask(OpenFile(folder + "/rgb.png").get()).get()));
        ASSERT_TRUE(pOutput->Close());
    }
    EXPECT_TRUE(tbxtest::QpdfClean(path));
    std::string const ours = RunCommand("pdfimages -list " + ShellQuote(path) + " 2>&1");
    // page num type width height color comp bpc enc interp ...
    auto rows = [](std::string const& list) {
        // Walks the list below the dashed rule as Fonts does, but counts the columns from the
        // left, since the ones used here are single words: type is 2, width 3, height 4, colour 5,
        // components 6, bits 7, encoding 8 and interpolation 9.
        std::vector<std::vector<std::string>> result;
        size_t pos = list.find("-----");
        pos = pos == std::string::npos ? pos : list.find('\n', pos);
        while (pos != std::string::npos && pos + 1 < list.size()) {
            size_t const end = list.find('\n', pos + 1);
            std::string const line = list.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
            pos = end;
            std::vector<std::string> words;
            size_t i = 0;
            while (i < line.size()) {
                while (i < line.size() && line[i] == ' ')
                    ++i;
                size_t j = i;
                while (j < line.size() && line[j] != ' ')
                    ++j;
                if (j > i)
                    words.push_back(line.substr(i, j - i));
                i = j;
            }
            // Column 9 is the last one read below, so shorter lines are dropped here and the
            // indexing needs no further check.
            if (words.size() >= 10)
                result.push_back(words);
        }
        return result;
    };
    auto const mine = rows(ours);
    // Must hold before the loop, which reads mine[i] for each case.
    ASSERT_EQ(mine.size(), cases.size()) << ours;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCase const& c = cases[i];
        auto const& row = mine[i];
        if (c.szEnc) {
            EXPECT_EQ(row[8], c.szEnc) << c.szFile << "\n" << ours;
        }
        EXPECT_EQ(row[2], c.bMask ? "stencil" : "image") << c.szFile;
        // The peer's file sits beside the source under a longer name: for rgb.jpg it is
        // rgb.jpg.img2pdf.pdf.
        std::string const peerList =
            RunCommand("pdfimages -list " + ShellQuote(folder + "/" + c.szFile + ".img2pdf.pdf") + " 2>&1");
        auto const peer = rows(peerList);
        if (peer.empty())
            continue; // img2pdf did not take the file
        // width, height, and for images colour, components and bits
        EXPECT_EQ(row[3], peer[0][3]) << c.szFile << "\n" << ours << peerList;
        EXPECT_EQ(row[4], peer[0][4]) << c.szFile;
        // An image mask has no colour space of its own in PDF, so just its size is compared with
        // the peer.
        if (!c.bMask) {
            EXPECT_EQ(row[5], peer[0][5]) << c.szFile;
            EXPECT_EQ(row[6], peer[0][6]) << c.szFile;
            EXPECT_EQ(row[7], peer[0][7]) << c.szFile;
        }
        // The null test comes first because building a std::string from a null pointer is not
        // allowed.
        bool const bInterpolated = c.szEnc && (std::string(c.szEnc) == "jpeg" || std::string(c.szEnc) == "jpx");
        EXPECT_EQ(row[9], bInterpolated ? "yes" : "no") << c.szFile;
    }
    // Interpolate is written only for the JPEG family; pikepdf reads the dictionaries.
    std::string const interpolate =
        Pike(path, "for p in pdf.pages:\n"
                   "    for k, x in p.Resources.XObject.items():\n"
                   "        print(str(x.get('/Filter')), x.get('/Interpolate'))\n");
    // Shows that at least one JPEG carries the entry. The two checks after it make sure that no
    // Flate or CCITT image does.
    EXPECT_NE(interpolate.find("/DCTDecode True"), std::string::npos) << interpolate;
    EXPECT_EQ(interpolate.find("/FlateDecode True"), std::string::npos) << interpolate;
    EXPECT_EQ(interpolate.find("/CCITTFaxDecode True"), std::string::npos) << interpolate;
}

// In a PDF/A document a JPEG is not marked Interpolate (PDF/A forbids it being true).
TEST(ToolboxResources, NoInterpolateInPdfA)
{
    REQUIRE_PEERS();
    std::string const& folder = tbxres::ImageFolder();
    ASSERT_FALSE(folder.empty());
    std::string const path = Out("pdfa-image.pdf");
    {
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        // Set before the image is made, because GetInterpolate is read straight after creation.
        // The qualified name calls the function of CDocument itself, whatever a derived class
        // declares under that name.
        pOutput->PDF::CDocument::SetCompliance(::ePDFA2b);
        PDF::CImage image = pOutput->CreateImage(OpenFile(folder + "/rgb.jpg").get());
        ASSERT_TRUE(RUV::IsObjectAddress(image.get()));
        EXPECT_FALSE(image.GetInterpolate());
        // The data is still stored as JPEG, so Interpolate is off because of the compliance level
        // and not because the image was converted.
        EXPECT_STREQ(image.GetFilterName(), "DCTDecode");
        ASSERT_TRUE(pOutput->Close());
    }
    // The image is on no page, so the script looks through all objects of the file. One 'None' in
    // the list means that exactly one image was written and that the entry is absent, not merely
    // false.
    std::string const out = Pike(path, "print([str(o.get('/Interpolate')) for o in pdf.objects\n"
                                       "       if isinstance(o, pikepdf.Stream) and o.get('/Subtype') == '/Image'])\n");
    EXPECT_EQ(out, "['None']\n");
}

// The output intent: the three texts as given, the profile's description for all three
// when the info is missing (with the message), the profile stream shared with the space.
TEST(ToolboxResources, OutputIntentTextsAndSharedProfile)
{
    REQUIRE_PEERS();
    std::string const profilePath = Out("srgb.icc");
    {
        // Makes the profile file that all rows read. The stream is released at the end of the
        // block, before OpenFile opens the same path.
        std::unique_ptr<DOC::ClcmsProfile> const pProfile(DOC::ClcmsProfile::CreatesRGBProfile());
        ASSERT_TRUE(pProfile && pProfile->IsValid());
        RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(profilePath.c_str(), RUV::CFileStream::eWrite));
        ASSERT_TRUE(pProfile->Save(pOut.get()));
    }
    struct SCase {
        char const* szName;
        char const* szIdentifier;
        char const* szInfo;
        char const* szCondition;
        bool bResult;
        char const* szExpected; // printed by pikepdf; "-" for a missing entry
    };
    SCase const cases[] = {
        {"given.pdf", "FOGRA39", "Coated FOGRA39", "Offset", true, "FOGRA39|Coated FOGRA39|Offset"},
        {"noinfo.pdf", "FOGRA39", nullptr, "Offset", true,
         "sRGB IEC61966-2.1|sRGB IEC61966-2.1|sRGB IEC61966-2.1"},
        {"emptyinfo.pdf", "FOGRA39", "", nullptr, true, "sRGB IEC61966-2.1|sRGB IEC61966-2.1|sRGB IEC61966-2.1"},
        {"none.pdf", nullptr, nullptr, nullptr, true, "sRGB IEC61966-2.1|sRGB IEC61966-2.1|sRGB IEC61966-2.1"},
        // Identifier and info given, no condition: the entry is left out.
        {"nocondition.pdf", "FOGRA39", "Coated FOGRA39", nullptr, true, "FOGRA39|Coated FOGRA39|-"},
    };
    for (SCase const& c : cases) {
        std::string const path = Out(c.szName);
        {
            TOutputPtr const pOutput = tbxtest::CreateOutput(path);
            ASSERT_TRUE(pOutput);
            PDF::CICCBasedColorSpace* const pSpace = pOutput->CreateICCColorSpace(OpenFile(profilePath).get());
            ASSERT_NE(pSpace, nullptr);
            // The empty strings are just placeholders: where the row has null, the call below
            // passes a null pointer. That keeps noinfo.pdf (null) apart from emptyinfo.pdf
            // (pointer to an empty text).
            PDF::CTextString const identifier(c.szIdentifier ? c.szIdentifier : "");
            PDF::CTextString const info(c.szInfo ? c.szInfo : "");
            PDF::CTextString const condition(c.szCondition ? c.szCondition : "");
            vorlex_test::CLogCapture log({"rudadu"});
            EXPECT_EQ(pOutput->SetOutputIntent(pSpace, c.szIdentifier ? &identifier : nullptr,
                                               c.szInfo ? &info : nullptr, c.szCondition ? &condition : nullptr),
                      c.bResult)
                << c.szName;
            // The message is due when an identifier was given but is dropped for lack of info. In
            // none.pdf there was no identifier to ignore, so no message is expected.
            bool const bWarned = c.szIdentifier && (!c.szInfo || !*c.szInfo);
            EXPECT_EQ(log.Contains("Ignoring given output condition identifier because of missing info"), bWarned)
                << c.szName;
            // A page painting with the space, so that it is written.
            tbxtest::TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 100, 100)));
            pPage->CreateResources()->AddEntry("ColorSpace", PDF::CObjectPtr(new PDF::CDictionaryObject()));
            // Reads back the entry added one line above, so both CreateResources calls have to
            // return the same dictionary.
            pPage->CreateResources()->GetEntry("ColorSpace")->AddEntry("CS0", pSpace->GetObject());
            ASSERT_TRUE(pPage->AddContentStream(tbxtest::Text("/CS0 cs 1 0 0 sc 10 10 50 50 re f").get(), false));
            tbxtest::Append(*pPage);
            ASSERT_TRUE(pOutput->Close());
        }
        EXPECT_TRUE(tbxtest::QpdfClean(path)) << c.szName;
        std::string const out = Pike(
            path, "oi = pdf.Root.OutputIntents\n"
                  "print(len(oi))\n"
                  "d = oi[0]\n"
                  "print(sorted(d.keys()))\n"
                  "def t(k):\n"
                  "    return str(d[k]) if k in d else '-'\n"
                  "print(t('/OutputConditionIdentifier') + '|' + t('/Info') + '|' + t('/OutputCondition'))\n"
                  "cs = pdf.pages[0].Resources.ColorSpace.CS0\n"
                  "print(d.S, d.DestOutputProfile.objgen == cs[1].objgen)\n");
        // The condition is absent in one combination: identifier and info both given and not
        // empty, but no condition. When the info is missing the profile's description fills all
        // three texts, so noinfo.pdf and none.pdf do have one.
        bool const bCondition = !(c.szIdentifier && *c.szIdentifier && c.szInfo && *c.szInfo && !c.szCondition);
        std::string const keys =
            bCondition ? "['/DestOutputProfile', '/Info', '/OutputCondition', '/OutputConditionIdentifier', '/S', "
                         "'/Type']"
                       : "['/DestOutputProfile', '/Info', '/OutputConditionIdentifier', '/S', '/Type']";
        // The dictionary is written as made: its keys in their order in the file.
        std::string const bytes = vorlex_test::ReadFile(path);
        // Searches the raw bytes, which works as long as the dictionary is written uncompressed.
        // The first hit is used, and the name /OutputIntents would match as well.
        size_t const at = bytes.find("/OutputIntent");
        ASSERT_NE(at, std::string::npos) << c.szName;
        size_t const begin = bytes.rfind("<<", at);
        size_t const end = bytes.find("obj", at);
        std::string const dict = bytes.substr(begin, end - begin);
        std::vector<size_t> order;
        // The space after "/OutputCondition" keeps it from matching the start of
        // "/OutputConditionIdentifier". The keys stand in the order expected in the file, so their
        // offsets must come out ascending.
        for (char const* szKey : {"/Type", "/S", "/OutputCondition ", "/OutputConditionIdentifier", "/Info",
                                  "/DestOutputProfile"}) {
            size_t const k = dict.find(szKey);
            if (k != std::string::npos)
                order.push_back(k);
            else
                EXPECT_FALSE(bCondition) << c.szName << " " << szKey;
        }
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << dict;
        // For given.pdf this is "1", the key list, "FOGRA39|Coated FOGRA39|Offset" and "/GTS_PDFA1
        // True". The final True says that the intent and the page's colour space refer to the same
        // profile object, not to two copies.
        EXPECT_EQ(out, std::string("1\n") + keys + "\n" + c.szExpected + "\n/GTS_PDFA1 True\n") << c.szName;
    }

    // Not an ICC-based space of a usable profile: false, nothing set.
    {
        TOutputPtr const pOutput = tbxtest::NewOutput();
        EXPECT_FALSE(pOutput->SetOutputIntent(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(pOutput->CreateICCColorSpace(tbxtest::Text("no profile").get()), nullptr);
    }
}

TEST(ToolboxResources, NamedDestinationsViewerSettingsAndDelayedGroups)
{
    REQUIRE_PEERS();
    std::string const path = Out("dests.pdf");
    {
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        tbxtest::TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 300, 400)));
        tbxtest::Append(*pPage);
        PDF::CDestination const fit = pPage->CreateFitDestination(false);
        vorlex_test::U16 const name = vorlex_test::U(u"Chapter \u00e9t\u00e9");
        PDF::CObjectPtr const pName = pOutput->CreateNamedDestination(name.c_str(), fit);
        ASSERT_TRUE(pName->IsString());
        EXPECT_EQ(PDF::CTextString(pName->GetStringValue()), name.c_str());
        // The same name again: empty, the first entry stays.
        PDF::CDestination const other = pPage->CreateFitHDestination(false);
        // A repeated name is refused and does not replace the first. The /Fit read back from the
        // file below confirms it, since this second destination is a FitH one.
        EXPECT_FALSE(RUV::IsObjectAddress(pOutput->CreateNamedDestination(name.c_str(), other).get()));
        EXPECT_FALSE(RUV::IsObjectAddress(pOutput->CreateNamedDestination(nullptr, other).get()));
        vorlex_test::U16 const second = vorlex_test::U(u"second");
        EXPECT_TRUE(pOutput->CreateNamedDestination(second.c_str(), other)->IsString());

        // Viewer settings from a dictionary: present keys shared, missing ones removed.
        PDF::CObjectPtr const& pCatalog = pOutput->GetCatalog();
        // Put in beforehand so that its removal can be seen: the settings below have no PageMode,
        // and SetViewerSettings must then take it out of the catalog.
        pCatalog->AddEntry("PageMode", PDF::CObjectPtr(new PDF::CNameObject("UseOutlines")));
        PDF::CObjectPtr const pSettings(new PDF::CDictionaryObject());
        pSettings->AddEntry("PageLayout", PDF::CObjectPtr(new PDF::CNameObject("TwoColumnLeft")));
        PDF::CObjectPtr const pPrefs(new PDF::CDictionaryObject());
        pPrefs->AddEntry("HideToolbar", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
        pSettings->AddEntry("ViewerPreferences", pPrefs);
        pOutput->SetViewerSettings(pSettings.get());
        // Compares addresses: the catalog holds the very object from the settings, so a later
        // change to pPrefs would show in the catalog too.
        EXPECT_EQ(pCatalog->GetEntry("ViewerPreferences").get(), pPrefs.get());
        EXPECT_TRUE(pCatalog->GetEntry("PageLayout")->NameIs("TwoColumnLeft"));
        EXPECT_FALSE(RUV::IsObjectAddress(pCatalog->GetEntry("PageMode").get()));

        // Groups without transparency share one dictionary until it is upgraded.
        tbxtest::TGroupPtr const pOne(pOutput->CreateGroup(PDF::CRect(0, 0, 10, 10), false, false));
        tbxtest::TGroupPtr const pTwo(pOutput->CreateGroup(PDF::CRect(0, 0, 10, 10), false, false));
        // Keeps its own reference, so that the dictionary can still be examined after the output
        // has let go of it.
        PDF::CObjectPtr const pShared = pOutput->GetDelayedGroup();
        ASSERT_TRUE(RUV::IsObjectAddress(pShared.get()));
        EXPECT_TRUE(pShared->IsLocked());
        // The upgrade turns the shared dictionary into a transparency group in place, unlocks it
        // and clears the output's reference to it.
        pOutput->UpgradeDelayedTransparencyGroups();
        EXPECT_FALSE(RUV::IsObjectAddress(pOutput->GetDelayedGroup().get()));
        EXPECT_TRUE(pShared->GetEntry("S")->NameIs("Transparency"));
        EXPECT_FALSE(pShared->IsLocked());
        pOutput->UpgradeDelayedTransparencyGroups(); // nothing left to do
        tbxtest::TGroupPtr const pThree(pOutput->CreateGroup(PDF::CRect(0, 0, 10, 10), false, false));
        // A group made after the upgrade must not be joined to the dictionary that has already
        // been upgraded.
        EXPECT_NE(pOutput->GetDelayedGroup().get(), pShared.get());
        for (auto const& pGroup : {pOne, pTwo, pThree}) {
            ASSERT_TRUE(pGroup->AddContentStream(tbxtest::Text("0 0 10 10 re f").get(), false));
        }
        ASSERT_TRUE(pOutput->Close());
    }
    EXPECT_TRUE(tbxtest::QpdfClean(path));
    // The Names array alternates names and destinations, so a step of 2 gives the names. Entry 1
    // is the destination of the first name, and its element 1, after the page, is the kind of fit.
    std::string const out = Pike(path, "names = pdf.Root.Names.Dests.Names\n"
                                       "print([str(names[i]) for i in range(0, len(names), 2)])\n"
                                       "print(names[1][1], pdf.Root.PageLayout, '/PageMode' in pdf.Root)\n"
                                       "print(bool(pdf.Root.ViewerPreferences.HideToolbar))\n");
    EXPECT_EQ(out, "['Chapter été', 'second']\n/Fit /TwoColumnLeft False\nTrue\n");

    // A null dictionary removes all three entries.
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("noviewer.pdf"));
    ASSERT_TRUE(pOutput);
    PDF::CObjectPtr const& pCatalog = pOutput->GetCatalog();
    // The entries are added first, as otherwise the checks for their absence would pass without
    // SetViewerSettings doing anything. Their values do not matter here.
    for (char const* szKey : {"PageLayout", "PageMode"})
        pCatalog->AddEntry(szKey, PDF::CObjectPtr(new PDF::CNameObject("X")));
    pCatalog->AddEntry("ViewerPreferences", PDF::CObjectPtr(new PDF::CDictionaryObject()));
    pOutput->SetViewerSettings(nullptr);
    for (char const* szKey : {"PageLayout", "PageMode", "ViewerPreferences"})
        EXPECT_FALSE(RUV::IsObjectAddress(pCatalog->GetEntry(szKey).get())) << szKey;
    // No page was added to this output, and Close is still expected to succeed.
    EXPECT_TRUE(pOutput->Close());
}

} // namespace
