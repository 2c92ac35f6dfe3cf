// Opacity wrapping, line endings and colour replacement tables, byte for byte; the
// wrapped form drawn by mupdf at half opacity; recolouring of appearances PyMuPDF made,
// judged by mutool draw and qpdf's decoded stream.
#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include "document/pdfdoc_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Int;
using pdfdoctest::Name;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// An in-memory document for one test or one table row. The handler is declared before the document
// because the document is given its address: members are built in this order and destroyed in
// reverse, so the handler outlives its user.
struct CScratch {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    CScratch()
    {
        // Fatal assertions cannot be used in a constructor, so a failure is recorded here and the
        // test carries on.
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
    }
    CObjectPtr Form(std::string const& content, std::vector<CObjectPtr> const& box)
    {
        // The form is indirect in this document's file, and its content goes in as plain text with
        // no Filter entry. Objects made here should be released before the scratch document, which
        // declaring them after it ensures.
        CObjectPtr const p = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        p->SetStreamObject(CObjectPtr(new CStreamObject(new RUV::CMemoryStream(content.data(), content.size()))));
        p->AddEntry("Subtype", Name("Form"));
        p->AddEntry("BBox", Array(box));
        return p;
    }
};

std::string Decoded(CObjectPtr const& pStream)
{
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[512];
    // Reads in pieces of up to 512 bytes until a read returns 0. A stream that cannot be decoded
    // gives an empty string, so the comparison in the test fails instead of the helper.
    for (uint64_t n; pData.IsValid() && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

std::vector<std::string> Keys(CObjectPtr const& p)
{
    std::vector<std::string> keys;
    // Keys come in the dictionary's own order, so comparing the result checks the order of the
    // entries as well as their presence.
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
        keys.emplace_back(p->GetKey(i));
    return keys;
}

std::vector<double> Numbers(CObjectPtr const& pArray)
{
    std::vector<double> out;
    // Values are read as reals, so an array matches whether its numbers are stored as integers or
    // as reals.
    for (int i = 0; i < pArray->GetSize(); ++i)
        out.push_back(pArray->GetAt(i)->GetRealValue());
    return out;
}

using TEntries = std::vector<std::pair<std::string, std::string>>;

TEntries Entries(RUV::CStringMap<char*> const& map)
{
    TEntries out;
    // Pairs are copied into strings in the map's order, which lets the tests check the order in
    // which replacements were added.
    for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i))
        out.emplace_back(map.GetKey(i), map.GetValue(i));
    return out;
}

CColor Gray(double g)
{
    CColor c;
    // The component count is what tells the kinds of colour apart here: 1 is gray, 3 RGB and 4
    // CMYK.
    c.m_nCount = 1;
    c.m_aComponents[0] = g;
    return c;
}

bool HavePython(char const* szModule)
{
    // The shell prints the exit status after any output of the import. A quiet success gives "0"
    // as the first character; an error or even a warning comes before the status and makes the
    // module count as missing.
    return RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>&1; echo $?").find('0') == 0;
}

// The pixels of a page drawn by mutool at 72 dpi, RGB.
struct SPicture {
    // Both stay 0 when nothing could be drawn, so the tests check w before they look at pixels.
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    std::vector<int> At(int x, int y) const
    {
        // Rows are stored from the top down, three bytes a pixel, so y grows downwards, unlike in
        // PDF space. In a picture 200 wide, x 1 and y 2 start at (2 * 200 + 1) * 3 = 1203. The
        // point must lie inside the pixels that were read.
        size_t const i = (static_cast<size_t>(y) * w + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    int Count(int r, int g, int b) const
    {
        // A pixel counts when each channel is less than 40 away, which lets in slightly blended
        // edge pixels: 216 still passes for 255, 215 does not.
        int n = 0;
        // Written as i + 2 < size, so that an empty picture ends the loop at once; size - 2 would
        // wrap round.
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += std::abs(rgb[i] - r) < 40 && std::abs(rgb[i + 1] - g) < 40 && std::abs(rgb[i + 2] - b) < 40;
        return n;
    }
};

SPicture Draw(std::string const& path)
{
    SPicture picture;
    std::string const out = path + ".pnm";
    // At 72 dpi one point becomes one pixel, so the tests can use page sizes as pixel sizes. The
    // command's output is not looked at: if no file was written, the open below fails and the
    // empty picture is returned.
    RunCommand("mutool draw -q -r 72 -c rgb -o " + ShellQuote(out) + " " + ShellQuote(path) + " 1 2>&1");
    std::FILE* f = std::fopen(out.c_str(), "rb");
    if (!f)
        return picture;
    int max = 0;
    // Exactly one whitespace byte separates the header from the pixels, and fgetc takes it. A
    // trailing space in the format would instead skip every leading pixel byte that happens to
    // look like whitespace.
    if (std::fscanf(f, "P6 %d %d %d", &picture.w, &picture.h, &max) == 3 && std::fgetc(f) != EOF && picture.w > 0 &&
        picture.h > 0) {
        picture.rgb.resize(static_cast<size_t>(picture.w) * picture.h * 3);
        // After a short read the pixels are dropped, so that no half picture is counted.
        if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), f) != picture.rgb.size())
            picture.rgb.clear();
    }
    std::fclose(f);
    std::remove(out.c_str());
    return picture;
}

} // namespace

// The wrapping form: box at the origin, identity matrix, MWFOForm and R0 in its own
// resources, the two content lines; a group on the wrapped form only below full opacity.
TEST(PdfAnnotationAppearanceStreams, MakeAS)
{
    for (double const dOpacity : {0.5, 1.0}) {
        CScratch scratch;
        // The box deliberately starts away from the origin, at (10, 10), to show what becomes of
        // the offset.
        CObjectPtr pAppearance = scratch.Form("0 0 1 rg 10 10 100 50 re f", {Int(10), Int(10), Int(110), Int(60)});
        CObjectPtr const pWrapped = MakeAS(scratch.document.GetFile(), pAppearance, dOpacity);
        ASSERT_TRUE(RUV::IsObjectAddress(pWrapped.get()));
        EXPECT_NE(pWrapped.get(), pAppearance.get());
        EXPECT_GT(pWrapped->GetObjNumber(), 0);
        // The graphics state has to be set before the form is painted, or the opacity would not
        // apply to it.
        EXPECT_EQ(Decoded(pWrapped), "/R0 gs\n/MWFOForm Do\n");
        EXPECT_TRUE(pWrapped->GetEntry("Filter")->NameIs("FlateDecode"));
        std::vector<std::string> keys = Keys(pWrapped);
        // The entries that describe the encoding are taken out, so the comparison covers the
        // form's own entries and their order.
        std::erase_if(keys, [](std::string const& k) { return k == "Filter" || k == "Length" || k == "DecodeParms"; });
        EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "FormType", "Resources", "Matrix", "BBox"}));
        EXPECT_TRUE(pWrapped->GetEntry("Type")->NameIs("XObject"));
        EXPECT_TRUE(pWrapped->GetEntry("Subtype")->NameIs("Form"));
        EXPECT_EQ(pWrapped->GetEntry("FormType")->GetIntegerValue(), 1);
        EXPECT_EQ(Numbers(pWrapped->GetEntry("Matrix")), (std::vector<double>{1, 0, 0, 1, 0, 0}));
        // The size is kept and the corner dropped: 110 - 10 = 100 wide and 60 - 10 = 50 high.
        EXPECT_EQ(Numbers(pWrapped->GetEntry("BBox")), (std::vector<double>{0, 0, 100, 50}));
        CObjectPtr const pResources = pWrapped->GetEntry("Resources");
        EXPECT_EQ(Keys(pResources), (std::vector<std::string>{"XObject", "ExtGState"}));
        EXPECT_EQ(Keys(pResources->GetEntry("XObject")), (std::vector<std::string>{"MWFOForm"}));
        // The resource is the very object passed in, not a copy of it.
        EXPECT_EQ(pResources->GetEntry("XObject")->GetEntry("MWFOForm").get(), pAppearance.get());
        CObjectPtr const pStates = pResources->GetEntry("ExtGState");
        EXPECT_EQ(Keys(pStates), (std::vector<std::string>{"R0"}));
        CObjectPtr const pState = pStates->GetEntry("R0");
        EXPECT_EQ(Keys(pState), (std::vector<std::string>{"Type", "AIS", "CA", "ca"}));
        EXPECT_TRUE(pState->GetEntry("Type")->NameIs("ExtGState"));
        // With AIS false the constants below act as opacity and not as shape.
        EXPECT_TRUE(pState->GetEntry("AIS")->IsBoolean());
        EXPECT_FALSE(pState->GetEntry("AIS")->GetBooleanValue());
        EXPECT_TRUE(pState->GetEntry("CA")->IsReal());
        // CA governs strokes and ca all other painting; both get the same value, so outline and
        // fill fade alike.
        EXPECT_EQ(pState->GetEntry("CA")->GetRealValue(), dOpacity);
        EXPECT_EQ(pState->GetEntry("ca")->GetRealValue(), dOpacity);
        // The group is looked for on the appearance passed in, so MakeAS changes its argument. As
        // a group the form is composed first and faded as a whole; otherwise overlapping parts
        // would show through each other. At opacity 1.0 there is nothing to fade and no group is
        // added.
        CObjectPtr const pGroup = pAppearance->GetEntry("Group");
        if (dOpacity == 1.0) {
            EXPECT_FALSE(RUV::IsObjectAddress(pGroup.get()));
        } else {
            ASSERT_TRUE(pGroup->IsDictionary());
            EXPECT_TRUE(pGroup->GetEntry("S")->NameIs("Transparency"));
        }
    }
    // Without a file the appearance comes back as it is; no appearance gives an empty box.
    CScratch scratch;
    CObjectPtr pAppearance = scratch.Form("", {Int(0), Int(0), Int(5), Int(5)});
    EXPECT_EQ(MakeAS(nullptr, pAppearance, 0.5).get(), pAppearance.get());
    // The early return must come before any change: no group was added, although 0.5 would call
    // for one.
    EXPECT_FALSE(RUV::IsObjectAddress(pAppearance->GetEntry("Group").get()));
    CObjectPtr pNone;
    // A null appearance still gives a real wrapping form, with its box at 0 on all sides.
    CObjectPtr const pEmpty = MakeAS(scratch.document.GetFile(), pNone, 0.25);
    ASSERT_TRUE(RUV::IsObjectAddress(pEmpty.get()));
    EXPECT_EQ(Numbers(pEmpty->GetEntry("BBox")), (std::vector<double>{0, 0, 0, 0}));
}

// A wrapped appearance in a file: qpdf finds it sound, mupdf draws the blue square at
// half opacity over the white page.
TEST(PdfAnnotationAppearanceStreams, MakeASDrawnByMupdf)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "mutool or qpdf missing";
    std::string const path = vorlex_test::NewScratchFolder("makeas") + "/wrapped.pdf";
    // The bodies are numbered from 1 in this order, which the references rely on: 3 is the page, 4
    // the annotation, 5 its form. The form's box is as large as Rect, 100 by 100, so it is drawn
    // at scale 1.
    vorlex_test::WriteFile(
        path, pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
                                   "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /F 4 /AP << /N 5 0 R >> >>",
                                   "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 23 >>\nstream\n"
                                   "0 0 1 rg 0 0 100 100 re f\nendstream"}));
    SPicture const before = Draw(path);
    ASSERT_EQ(before.w, 200);
    EXPECT_EQ(before.At(100, 100), (std::vector<int>{0, 0, 255}));
    {
        // The block ends the life of the document and its stream before qpdf and mutool open the
        // same path.
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(path);
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        PDF::CPage page = document.GetPage(1);
        // Pages are counted from 1 here, annotations from 0.
        CAnnotation* const p = page.GetAnnot(0);
        ASSERT_NE(p, nullptr);
        CObjectPtr pAppearance = p->GetAppearance(eAnnotAPNormal, nullptr);
        CObjectPtr const pWrapped = MakeAS(document.GetFile(), pAppearance, 0.5);
        ASSERT_TRUE(RUV::IsObjectAddress(pWrapped.get()));
        // The wrapper takes the place of the direct N stream; the old form stays reachable through
        // the wrapper's resources.
        p->SetAppearance(eAnnotAPNormal, nullptr, pWrapped);
        // Store puts the new appearance into the document, so it has to come before Close. There
        // is no separate save: Close, after SetModified, is what brings the change into the file
        // examined below.
        ASSERT_NE(p->Store(&document), nullptr);
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    SPicture const after = Draw(path);
    ASSERT_EQ(after.w, 200);
    std::vector<int> const centre = after.At(100, 100);
    // Blue at half opacity over white: red and green are 255 * 0.5 = 127.5, about 128, while blue
    // stays 255. The margin of 3 allows for rounding.
    EXPECT_NEAR(centre[0], 128, 3);
    EXPECT_NEAR(centre[1], 128, 3);
    EXPECT_EQ(centre[2], 255);
    // Only the square is drawn, and in the same place.
    EXPECT_EQ(after.At(40, 40), (std::vector<int>{255, 255, 255}));
    // As many pixels are light blue now as were full blue before, so the square has kept its area.
    EXPECT_EQ(after.Count(128, 128, 255), before.Count(0, 0, 255));
}

// The endings by their paths and paint operators, with and without an interior colour
// and with the fill-only switch: a square of side 6w about the point, arrows of sides 9w
// leaving a tip w beyond the point at 30 degrees, a butt of 6w across the line, a slash
// of 18w at 60 degrees; a value past the table paints only a path left open.
TEST(PdfAnnotationAppearanceStreams, LineEndings)
{
    // One row: the ending, whether an interior colour is given, the fill-only switch, the line
    // width, the line's angle in radians and the exact content expected.
    struct SCase {
        CAnnotation::TLineEnding ending;
        bool bInterior;
        bool bFillOnly;
        double dWidth;
        double dAngle;
        char const* szExpected;
    };
    double const pi = 3.14159265358979323846;
    // Coordinates traced for width 1 at (100, 100): the arrow's tip is at 101, and its sides end 9
    // * cos 30 = 7.794 further on and 9 * sin 30 = 4.5 to either side, at 108.794 and 104.5 or
    // 95.5. The slash reaches 9 * cos 60 = 4.5 and 9 * sin 60 = 7.794 each way. Fill-only without
    // an interior colour, or on the open arrow, writes nothing at all, not even the path.
    SCase const aCases[] = {
        {CAnnotation::eLineEndingNone, true, false, 1, 0, ""},
        {CAnnotation::eLineEndingNone, false, false, 1, 0, ""},
        {CAnnotation::eLineEndingSquare, false, false, 1, 0, "97 100 m\n97 97 6 6 re\nS\n"},
        {CAnnotation::eLineEndingSquare, true, false, 1, 0, "0 1 0 rg\n97 100 m\n97 97 6 6 re\nB\n"},
        {CAnnotation::eLineEndingSquare, true, true, 1, 0, "0 1 0 rg\n97 100 m\n97 97 6 6 re\nf\n"},
        {CAnnotation::eLineEndingSquare, false, true, 1, 0, ""},
        {CAnnotation::eLineEndingCircle, true, true, 1, 0,
         "0 1 0 rg\n100 100 m\n103 100 m\n103 101.656854249 101.656854249 103 100 103 c\n"
         "98.3431457505 103 97 101.656854249 97 100 c\n97 98.3431457505 98.3431457505 97 100 97 c\n"
         "101.656854249 97 103 98.3431457505 103 100 c\nf\n"},
        {CAnnotation::eLineEndingDiamond, false, false, 2, 0, "100 94 m\n106 100 l\n100 106 l\n94 100 l\ns\n"},
        {CAnnotation::eLineEndingDiamond, true, false, 2, 0, "0 1 0 rg\n100 94 m\n106 100 l\n100 106 l\n94 100 l\nb\n"},
        {CAnnotation::eLineEndingOpenArrow, true, false, 1, 0,
         "0 1 0 rg\n108.794228634 104.5 m\n101 100 l\n108.794228634 95.5 l\nS\n"},
        {CAnnotation::eLineEndingOpenArrow, true, true, 1, 0, ""},
        {CAnnotation::eLineEndingClosedArrow, false, false, 1, pi / 2,
         "95.5 108.794228634 m\n100 101 l\n104.5 108.794228634 l\ns\n"},
        {CAnnotation::eLineEndingClosedArrow, true, false, 1, pi / 2,
         "0 1 0 rg\n95.5 108.794228634 m\n100 101 l\n104.5 108.794228634 l\nb\n"},
        {CAnnotation::eLineEndingROpenArrow, false, false, 1, 0,
         "91.2057713659 95.5 m\n99 100 l\n91.2057713659 104.5 l\nS\n"},
        {CAnnotation::eLineEndingRClosedArrow, true, false, 1, 0,
         "0 1 0 rg\n91.2057713659 95.5 m\n99 100 l\n91.2057713659 104.5 l\nb\n"},
        {CAnnotation::eLineEndingButt, false, false, 1, 0, "100 103 m\n100 97 l\nS\n"},
        {CAnnotation::eLineEndingButt, false, false, 1, pi / 2, "97 100 m\n103 100 l\nS\n"},
        {CAnnotation::eLineEndingSlash, true, false, 1, 0, "0 1 0 rg\n104.5 107.794228634 m\n95.5 92.2057713659 l\nB\n"},
        {static_cast<CAnnotation::TLineEnding>(10), false, false, 1, 0, ""},
    };
    for (SCase const& c : aCases) {
        // A fresh document, stream and resource dictionary for each row, so no graphics state or
        // resource carries over from the row before.
        CScratch scratch;
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        CObjectPtr const pResources(new CDictionaryObject());
        std::string text;
        {
            // The generator lives in its own block: it is finished with EndStream and destroyed
            // before its output is read.
            CContentGeneratorEx generator(&scratch.document, pResources, pOut.get());
            // The caller's part: the interior colour's space.
            if (c.bInterior)
                generator.SetFillColorSpace(scratch.document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
            // A default CColor has no usable components and stands for no interior.
            CColor const interior = c.bInterior ? CColor::CreateRgbColor(0, 1, 0) : CColor();
            drawLineEnding(generator, RUV::CPoint{100, 100}, c.ending, interior, c.dWidth, c.dAngle, c.bFillOnly);
            generator.EndStream();
        }
        // Writing has left the position at the end, so the stream is rewound before its bytes are
        // read.
        pOut->Seek(0);
        text = pdfdoctest::Bytes(pOut.get());
        EXPECT_EQ(text, c.szExpected) << c.ending << " interior " << c.bInterior << " fill-only " << c.bFillOnly;
    }
}

// The names both ways, compared case-sensitively.
TEST(PdfAnnotationAppearanceStreams, LineEndingNames)
{
    // The order matters: a name's index here has to be its place in g_aLineEndingStrings and the
    // numeric value LineEndingFromName returns.
    char const* const aszNames[] = {"None",   "OpenArrow", "ClosedArrow", "Square",       "Circle",
                                    "Diamond", "Butt",      "ROpenArrow",  "RClosedArrow", "Slash"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(g_aLineEndingStrings[i], aszNames[i]);
        EXPECT_EQ(LineEndingFromName(CName(aszNames[i])), i);
    }
    // Ties a name to its enumerator as well, since the loop above compares with bare numbers.
    EXPECT_EQ(LineEndingFromName(CName("Circle")), CAnnotation::eLineEndingCircle);
    // The whole name must match: wrong case, the empty name, a mere beginning, a name with a
    // letter too many and an unknown name all fall back to None.
    for (char const* sz : {"circle", "", "S", "Squares", "OPENARROW", "RSlash"})
        EXPECT_EQ(LineEndingFromName(CName(sz)), CAnnotation::eLineEndingNone) << sz;
}

// The replacement tables: pattern and general operators first, then the device
// operators of each colour's kind; an RGB gray also as its gray; nothing for
// unsupported counts.
TEST(PdfAnnotationAppearanceStreams, Replacements)
{
    {
        RUV::CStringMap<char*> map;
        AddReplacements(map, CColor::CreateRgbColor(1, 0, 0), CColor::CreateRgbColor(0, 0, 1));
        // Three components on both sides give six pairs. The upper case operators set the stroke
        // colour and the lower case ones the fill colour, and a pair never crosses from one to the
        // other.
        EXPECT_EQ(Entries(map), (TEntries{{"1 0 0 scn", "0 0 1 scn"},
                                          {"1 0 0 SCN", "0 0 1 SCN"},
                                          {"1 0 0 sc", "0 0 1 sc"},
                                          {"1 0 0 SC", "0 0 1 SC"},
                                          {"1 0 0 RG", "0 0 1 RG"},
                                          {"1 0 0 rg", "0 0 1 rg"}}));
    }
    {
        RUV::CStringMap<char*> map;
        AddReplacements(map, CColor::CreateRgbColor(0.5, 0.5, 0.5), Gray(0));
        // Each side uses the operators of its own kind, so "0.5 0.5 0.5 RG" becomes "0 G". As the
        // three components are equal, the same colour may also stand in a stream as one gray
        // number, which the last six pairs cover.
        EXPECT_EQ(Entries(map), (TEntries{{"0.5 0.5 0.5 scn", "0 scn"},
                                          {"0.5 0.5 0.5 SCN", "0 SCN"},
                                          {"0.5 0.5 0.5 sc", "0 sc"},
                                          {"0.5 0.5 0.5 SC", "0 SC"},
                                          {"0.5 0.5 0.5 RG", "0 G"},
                                          {"0.5 0.5 0.5 rg", "0 g"},
                                          {"0.5 scn", "0 scn"},
                                          {"0.5 SCN", "0 SCN"},
                                          {"0.5 sc", "0 sc"},
                                          {"0.5 SC", "0 SC"},
                                          {"0.5 G", "0 G"},
                                          {"0.5 g", "0 g"}}));
    }
    {
        // Components 1 and 2 are not set here and are expected as 0 in the text, "0.25 0 0 1".
        CColor cmyk;
        cmyk.m_nCount = 4;
        cmyk.m_aComponents[0] = 0.25;
        cmyk.m_aComponents[3] = 1;
        RUV::CStringMap<char*> map;
        AddReplacements(map, Gray(1), cmyk);
        TEntries const entries = Entries(map);
        // Fatal, because entries 4 and 5 are read next. The count also shows that a gray source
        // gets no RGB spelling: six pairs, not twelve.
        ASSERT_EQ(entries.size(), 6u);
        EXPECT_EQ(entries[4], (std::pair<std::string, std::string>{"1 G", "0.25 0 0 1 K"}));
        EXPECT_EQ(entries[5], (std::pair<std::string, std::string>{"1 g", "0.25 0 0 1 k"}));
    }
    CColor two;
    two.m_nCount = 2;
    // An unsupported colour is tried on either side, once with two components and once as a
    // default CColor. Both functions must then leave the map empty, since half a pair could not be
    // applied.
    for (auto const& pair : {std::pair<CColor, CColor>{two, Gray(0)}, {Gray(0), two}, {CColor(), Gray(0)},
                             {Gray(0), CColor()}}) {
        RUV::CStringMap<char*> map;
        AddReplacements(map, pair.first, pair.second);
        EXPECT_EQ(map.GetCount(), 0);
        AddReplacement(map, "g", pair.first, "g", pair.second);
        EXPECT_EQ(map.GetCount(), 0);
    }
    RUV::CStringMap<char*> map;
    // The single form adds one pair and takes the operators as given, so going from gray to RGB
    // the caller has to name "G" and "RG" itself.
    AddReplacement(map, "G", Gray(0.125), "RG", CColor::CreateRgbColor(0.1, 0.2, 0.3));
    EXPECT_EQ(Entries(map), (TEntries{{"0.125 G", "0.1 0.2 0.3 RG"}}));
}

// SetColor on appearances PyMuPDF made: the circle's border turns from red to blue under
// mutool draw, its yellow interior stays, and qpdf's decoded stream differs by the one
// operator; a colour PyMuPDF wrote as ".5" is not the text of the table, so that
// appearance is kept and the failure logged.
TEST(PdfAnnotationAppearanceStreams, SetColorOnPyMuPDFAppearances)
{
    // fitz is the name under which PyMuPDF is imported. The check runs before any fixture is made,
    // so a machine without the tools skips the test and does not fail it.
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("qpdf") || !HavePython("fitz") ||
        !HavePython("pikepdf"))
        GTEST_SKIP() << "mutool, qpdf, PyMuPDF or pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("pymupdfrecolour");
    int status = 0;
    // The script is given the folder and the name of the set to make, and leaves pymupdf.pdf
    // there.
    std::string const made = RunCommand("/usr/bin/python3 " +
                                            ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_geometry_fixtures.py") +
                                            " " + ShellQuote(dir) + " pymupdf 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << made;
    std::string const path = dir + "/pymupdf.pdf";
    // Gives the decoded normal appearance of one annotation as independent tools see it. pikepdf
    // finds the stream's object number and qpdf prints that object. The file is read anew on each
    // call, so the same lambda serves before and after the change.
    auto const appearance = [&path](int nAnnotation) {
        std::string const number = RunCommand(
            "/usr/bin/python3 -c 'import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
            "print(p.pages[0].Annots[" +
            std::to_string(nAnnotation) + "].AP.N.objgen[0])' " + ShellQuote(path));
        // Going through atoi drops the line end printed by Python and leaves a bare number for the
        // command.
        return RunCommand("qpdf --show-object=" + std::to_string(std::atoi(number.c_str())) +
                          " --filtered-stream-data " + ShellQuote(path));
    };
    std::string const circle = appearance(0);
    std::string const square = appearance(1);
    // Fatal, since the expected text is later made by replacing this operator in the circle's
    // stream. The square must contain ".5" without a leading zero for its case to mean anything.
    ASSERT_NE(circle.find("1 0 0 RG"), std::string::npos) << circle;
    ASSERT_NE(square.find("0 .5 0 RG"), std::string::npos) << square;
    SPicture const before = Draw(path);
    int const nRed = before.Count(255, 0, 0);
    int const nYellow = before.Count(255, 255, 0);
    // The lower bounds keep the later comparisons from passing as 0 equals 0.
    EXPECT_GT(nRed, 1000);
    EXPECT_GT(nYellow, 5000);
    // No blue beforehand, so blue found afterwards can come from the recolouring alone.
    EXPECT_EQ(before.Count(0, 0, 255), 0);
    int nSquare = 0;
    {
        // The capture has to exist before SetColor is called, and at info level.
        CLogCapture log({"rudadu"}, RUV::Logging::info);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(path);
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        PDF::CPage page = document.GetPage(1);
        ASSERT_EQ(page.GetAnnotCount(), 2);
        CAnnotation* const pCircle = page.GetAnnot(0);
        CAnnotation* const pSquare = page.GetAnnot(1);
        ASSERT_TRUE(pCircle && pSquare);
        // Held for the comparison below. While this reference lives, no new object can turn up at
        // the same address.
        CObjectPtr const pKept = pSquare->GetAppearance(eAnnotAPNormal, nullptr);
        nSquare = pSquare->GetObject()->GetObjNumber();
        // SetColor rewrites the stream by searching for the text of the old colour. For the circle
        // that is "1 0 0 RG", which is there. For the square the table would spell 0.5 with its
        // zero, "0 0.5 0 RG", and the stream has "0 .5 0 RG", so nothing matches.
        pCircle->SetColor(CColor::CreateRgbColor(0, 0, 1));
        pSquare->SetColor(CColor::CreateRgbColor(0, 0, 1));
        EXPECT_EQ(log.Count("Color operator replacement: 1 0 0 RG -> 0 0 1 RG."), 1);
        EXPECT_EQ(log.Count("Failed to adjust appearance stream of annotation: " + std::to_string(nSquare) + "."), 1);
        // After the failure the square still holds the same stream object, not a rewritten copy.
        EXPECT_EQ(pSquare->GetAppearance(eAnnotAPNormal, nullptr).get(), pKept.get());
        ASSERT_NE(pCircle->Store(&document), nullptr);
        ASSERT_NE(pSquare->Store(&document), nullptr);
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    std::string expected = circle;
    // The old operator is 8 characters long. Everything else must come back byte for byte,
    // including the fill operators of the interior.
    expected.replace(expected.find("1 0 0 RG"), 8, "0 0 1 RG");
    EXPECT_EQ(appearance(0), expected);
    EXPECT_EQ(appearance(1), square);
    SPicture const after = Draw(path);
    EXPECT_EQ(after.Count(255, 0, 0), 0);
    // The count equals the red one from before, so the border has changed its colour and not its
    // shape.
    EXPECT_EQ(after.Count(0, 0, 255), nRed);
    EXPECT_EQ(after.Count(255, 255, 0), nYellow);
}
