// The content rewriter's colour and graphics-state operators: one-page documents made
// here are copied by a converter whose page hook writes the content through the
// rewriter and whose device substitutes are ICC-based spaces with the profiles of
// icc-profiles-free and ghostscript (or no substitutes at all). Checked: the fixed
// resource names of the substitutes and the cs written before the colour, device
// colours kept as g/rg/k where no substitute is made, input names of other spaces, sc
// without a colour space, rendering intents, a name taken in the output by another
// space (the next free name), patterns, gs and sh under their kinds; the output passes
// qpdf --check, mutool trace shows the colours in the substitute's space, and the page
// renders as the input's (pdftoppm and ghostscript).
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"
#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfaconv/pdfa_peer_testutil.h"
#include "pdfconvcontent_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using pdfconvtest::CCodeHandler;
using pdfconvtest::CContentConverter;
using pdfconvtest::Lines;
using pdfconvtest::OnePage;
using pdfconvtest::ReadAll;
using pdfconvtest::Stream;

namespace {

std::string const c_sRGB = "/usr/share/color/icc/sRGB.icc";
std::string const c_gray = "/usr/share/ghostscript/10.00.0/iccprofiles/default_gray.icc";
std::string const c_cmyk = "/usr/share/ghostscript/10.00.0/iccprofiles/default_cmyk.icc";

// A converter whose device substitutes are [/ICCBased profile] objects of the output
// for the families of the mask (bit 0 gray, 1 RGB, 2 CMYK).
class CSubstituteConverter : public CContentConverter {
public:
    explicit CSubstituteConverter(RUV::CAPIErrorHandler* pHandler, int nFamilies)
        : CContentConverter(pHandler), m_nFamilies(nFamilies)
    {
    }
    CObjectPtr CreateSubstituteForDevCS(int iType) override
    {
        if (iType < 0 || iType > 2 || (m_nFamilies & (1 << iType)) == 0)
            return CObjectPtr();
        std::string const profile = vorlex_test::ReadFile(iType == 0 ? c_gray : iType == 1 ? c_sRGB : c_cmyk);
        CFile* const pFile = GetOutputFile();
        if (profile.empty() || !pFile)
            return CObjectPtr();
        CObjectPtr const pProfile = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        pProfile->AddEntry("N", CObjectPtr(new CIntegerObject(iType == 0 ? 1 : iType == 1 ? 3 : 4)));
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(
            new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(profile.data()), profile.size()));
        pProfile->Encode(pData.get(), "FlateDecode", CObjectPtr());
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("ICCBased")));
        pArray->Add(pProfile);
        CObjectPtr const pSubstitute = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        pSubstitute->SetValueObject(pArray);
        m_aDeviceSubstitutes.SetAt(iType, pSubstitute.get());
        substituteNumbers[iType] = pSubstitute->GetObjNumber();
        return pSubstitute;
    }
    int m_nFamilies;
    int substituteNumbers[3] = {0, 0, 0};
};

struct SResult {
    std::string input;
    std::string pdf;
    std::string content;
    // The output page's colour-space resources but the default spaces: name to
    // "subst-<family>", "array:<family>" or "name:<name>".
    std::map<std::string, std::string> spaces;
    std::vector<std::string> events;
    CCodeHandler handler;
};

void Convert(SResult& r, std::string const& input, TPDFCompliance compliance, int nFamilies)
{
    r.input = input;
    int numbers[3] = {0, 0, 0};
    {
        CSubstituteConverter converter(&r.handler, nFamilies);
        r.pdf = converter.Convert(input, compliance);
        for (int i = 0; i < 3; ++i)
            numbers[i] = converter.substituteNumbers[i];
        r.events = converter.events;
        converter.Close();
    }
    ASSERT_FALSE(r.pdf.empty());
    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
    ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
    CPage page = doc.GetPage(1);
    CByteStreamPtr const pContent = page.GetContent();
    ASSERT_TRUE(pContent.IsValid());
    r.content = ReadAll(pContent.get());
    CObjectPtr const pPage = page;
    CObjectPtr const pSpaces = pPage->GetEntry("Resources")->GetEntry("ColorSpace");
    for (int i = pSpaces->GetBegin(); i != pSpaces->GetEnd(); i = pSpaces->GetNext(i)) {
        CObjectPtr const pValue = pSpaces->GetValue(i);
        std::string shown;
        for (int f = 0; f < 3; ++f)
            if (numbers[f] > 0 && pValue->IsReference() && pValue->GetObjNumber() == numbers[f])
                shown = "subst-" + std::to_string(f);
        if (shown.empty())
            shown = pValue->IsArray() ? std::string("array:") + (pValue->GetAt(0)->IsName() ? pValue->GetAt(0)->GetName() : "?")
                                      : pValue->IsName() ? std::string("name:") + pValue->GetName() : "other";
        // The default colour spaces the colour preparation adds are not this test's.
        std::string const key = pSpaces->GetKey(i);
        if (key.compare(0, 7, "Default") != 0)
            r.spaces[key] = shown;
    }
}

// The colour-space and colour lines (cs, CS, sc, scn, SC, SCN, g, rg, k, G, RG, K, ri).
std::vector<std::string> ColourLines(std::string const& content)
{
    std::vector<std::string> out;
    for (std::string const& line : Lines(content)) {
        std::string const op = line.substr(line.rfind(' ') + 1);
        for (char const* sz : {"cs", "CS", "sc", "scn", "SC", "SCN", "g", "rg", "k", "G", "RG", "K", "ri"})
            if (op == sz)
                out.push_back(line);
    }
    return out;
}

bool HaveProfiles()
{
    return !vorlex_test::ReadFile(c_sRGB).empty() && !vorlex_test::ReadFile(c_gray).empty();
}

#define SKIP_WITHOUT_PROFILES()                                                                                        \
    if (!HaveProfiles())                                                                                               \
    GTEST_SKIP() << "needs the sRGB and gray profiles of icc-profiles-free in /usr/share/color/icc"

// A profile stream object of the input with the file's bytes.
std::string ProfileObject(std::string const& path, int n)
{
    return Stream(vorlex_test::ReadFile(path), "/N " + std::to_string(n));
}

double Psnr(std::string const& a, std::string const& b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    return pdfapeer::SamplePsnr(a, b);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Colour spaces and colours

TEST(PdfaColourOperators, DeviceColoursAndTheirSubstitutes)
{
    SKIP_WITHOUT_PROFILES();
    struct {
        char const* content;
        int nFamilies;
        std::vector<std::string> lines;
        std::map<std::string, std::string> spaces;
    } const cases[] = {
        // The substitute under its fixed name, cs before each colour; one entry.
        {"1 0 0 rg 0 0 10 10 re f 0 1 0 rg 20 20 10 10 re f",
         7,
         {"/DevRGBCS cs", "1 0 0 scn", "/DevRGBCS cs", "0 1 0 scn"},
         {{"DevRGBCS", "subst-1"}}},
        // Without a substitute the device colour stays, and no resource is needed.
        {"1 0 0 rg 0 0 10 10 re f", 0, {"1 0 0 rg"}, {}},
        // Stroke and gray.
        {"0.25 G 0 0 1 RG 0 0 m 10 10 l S", 3, {"/DevGrayCS CS", "0.25 SCN", "/DevRGBCS CS", "0 0 1 SCN"}, {{"DevRGBCS", "subst-1"}, {"DevGrayCS", "subst-0"}}},
        {"0.5 g 0 0 10 10 re f", 1, {"/DevGrayCS cs", "0.5 scn"}, {{"DevGrayCS", "subst-0"}}},
        // sc without a colour space: DeviceGray first, under its substitute when there is one.
        {"0.5 sc 0 0 10 10 re f", 1, {"/DevGrayCS cs", "0.5 scn"}, {{"DevGrayCS", "subst-0"}}},
        {"0.5 sc 0 0 10 10 re f", 0, {"0.5 g"}, {}},
        // A device space named by a resource: the substitute's fixed name.
        {"/CS9 cs 0 0 1 sc 0 0 10 10 re f", 2, {"/DevRGBCS cs", "0 0 1 scn"}, {{"DevRGBCS", "subst-1"}}},
        // CMYK only where its substitute is made.
        {"0 0 0 1 k 0 0 10 10 re f", 3, {"0 0 0 1 k"}, {}},
        // Rendering intents: the four names only.
        {"/Saturation ri 0 0 10 10 re f", 0, {"/Saturation ri"}, {}},
        {"/Foo ri 0 0 10 10 re f", 0, {}, {}},
        {"/Perceptual ri /Foo ri 0 0 10 10 re f", 0, {"/Perceptual ri"}, {}},
        // An unknown colour-space name: nothing written, nothing painted differently.
        {"/Nope cs 0 0 10 10 re f", 7, {}, {}},
    };
    for (auto const& c : cases) {
        SResult r;
        Convert(r, OnePage(c.content, "<< /ColorSpace << /CS9 /DeviceRGB >> >>"), ePDFA2b, c.nFamilies);
        EXPECT_EQ(ColourLines(r.content), c.lines) << c.content << "\n" << r.content;
        EXPECT_EQ(r.spaces, c.spaces) << c.content;
    }
}

TEST(PdfaColourOperators, InputSpacesKeepTheirNames)
{
    SKIP_WITHOUT_PROFILES();
    std::string const resources = "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] /CSi [/Indexed /DeviceRGB 1 <FF000000FF00>] "
                                  "/CSp [/Pattern /DeviceRGB] /CSr 6 0 R "
                                  "/CSs [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                                  "/C0 [0 0 0 0] /C1 [0 0.2 0.9 0] /N 1 >>] "
                                  "/CSn [/DeviceN [/Gold /Cyan] /DeviceCMYK 8 0 R] >> "
                                  "/Pattern << /P1 7 0 R >> >>";
    std::vector<std::string> const extra = {ProfileObject(c_sRGB, 3), "/DeviceRGB",
                                            Stream("0 0 5 5 re f", "/PatternType 1 /PaintType 2 /TilingType 1 "
                                                                   "/BBox [0 0 10 10] /XStep 10 /YStep 10"),
                                            Stream("{ exch 0.9 mul exch 0 0 }",
                                                   "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]")};
    struct {
        char const* content;
        std::vector<std::string> lines;
        std::map<std::string, std::string> spaces;
    } const cases[] = {
        {"/CS0 cs 0.2 0.4 0.6 sc 0 0 10 10 re f /CS0 cs 1 0 0 sc 20 20 5 5 re f",
         {"/CS0 cs", "0.2 0.4 0.6 scn", "/CS0 cs", "1 0 0 scn"},
         {{"CS0", "array:ICCBased"}}},
        // The base of an indexed space is converted as a colour space of its own.
        {"/CSi cs 1 sc 0 0 10 10 re f", {"/CSi cs", "1 scn"}, {{"CSi", "array:Indexed"}}},
        // An uncoloured pattern: its space keeps the name, the pattern its own.
        {"/CSp cs 1 0 0 /P1 scn 0 0 10 10 re f", {"/CSp cs", "1 0 0 /P1 scn"}, {{"CSp", "array:Pattern"}}},
        // Spot colours keep their names; their alternates are converted inside them.
        {"/CSs cs 0.5 sc 0 0 10 10 re f", {"/CSs cs", "0.5 scn"}, {{"CSs", "array:Separation"}}},
        {"/CSn cs 0.5 1 sc 0 0 10 10 re f", {"/CSn cs", "0.5 1 scn"}, {{"CSn", "array:DeviceN"}}},
        // A resource that is a reference to a device name: the name's rules.
        {"/CSr cs 0 1 0 sc 0 0 10 10 re f", {"/DevRGBCS cs", "0 1 0 scn"}, {{"DevRGBCS", "subst-1"}}},
        // Spaces set again and again on both sides, inside and outside a saved state,
        // keep their names and their single resource entries each time.
        {"/CS0 cs 0.1 0.2 0.3 sc /CSs CS 0.5 SC 0 0 1 1 re B /CS0 cs 1 0 0 sc q /CSs cs 0.2 sc 0 0 2 2 re f Q "
         "/CSs CS 1 SC /CS0 cs 0 0 1 sc 0 0 3 3 re B /CSr CS 0 1 0 SC 0 0 4 4 re S /CSr CS 1 0 0 SC 0 0 5 5 re S",
         {"/CS0 cs", "0.1 0.2 0.3 scn", "/CSs CS", "0.5 SCN", "/CS0 cs", "1 0 0 scn", "/CSs cs", "0.2 scn", "/CSs CS",
          "1 SCN", "/CS0 cs", "0 0 1 scn", "/DevRGBCS CS", "0 1 0 SCN", "/DevRGBCS CS", "1 0 0 SCN"},
         {{"CS0", "array:ICCBased"}, {"CSs", "array:Separation"}, {"DevRGBCS", "subst-1"}}},
    };
    for (auto const& c : cases) {
        SResult r;
        Convert(r, OnePage(c.content, resources, extra), ePDFA2b, 7);
        EXPECT_EQ(ColourLines(r.content), c.lines) << c.content << "\n" << r.content;
        EXPECT_EQ(r.spaces, c.spaces) << c.content;
    }
    // The pattern space's base got the substitute.
    SResult r;
    Convert(r, OnePage("/CSp cs 1 0 0 /P1 scn 0 0 10 10 re f", resources, extra), ePDFA2b, 7);
    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
    ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
    CObjectPtr const pPage = doc.GetPage(1);
    CObjectPtr const pSpace = pPage->GetEntry("Resources")->GetEntry("ColorSpace")->GetEntry("CSp");
    EXPECT_TRUE(pSpace->GetAt(1)->IsArray());
    EXPECT_TRUE(pSpace->GetAt(1)->GetAt(0)->NameIs("ICCBased"));
    EXPECT_TRUE(pPage->GetEntry("Resources")->GetEntry("Pattern")->GetEntry("P1")->IsStream());
}

// An input resource that is itself named like a substitute: each space keeps its own
// entry, whichever comes first, and every colour is written in the space it was given in.
TEST(PdfaColourOperators, TakenNameGetsTheNextFreeName)
{
    SKIP_WITHOUT_PROFILES();
    std::string const resources = "<< /ColorSpace << /DevRGBCS [/ICCBased 5 0 R] /DevRGBCS1 [/ICCBased 6 0 R] >> >>";
    std::vector<std::string> const extra = {ProfileObject(c_gray, 1), ProfileObject(c_gray, 1)};
    struct {
        char const* content;
        std::vector<std::string> lines;
        std::map<std::string, std::string> spaces;
    } const cases[] = {
        {"1 0 0 rg 0 0 10 10 re f /DevRGBCS cs 0.5 sc 20 20 10 10 re f 0 0 1 rg 30 30 5 5 re f",
         {"/DevRGBCS cs", "1 0 0 scn", "/DevRGBCS1 cs", "0.5 scn", "/DevRGBCS cs", "0 0 1 scn"},
         {{"DevRGBCS", "subst-1"}, {"DevRGBCS1", "array:ICCBased"}}},
        {"/DevRGBCS cs 0.5 sc 20 20 10 10 re f 1 0 0 rg 0 0 10 10 re f /DevRGBCS cs 0.25 sc 0 0 1 1 re f",
         {"/DevRGBCS cs", "0.5 scn", "/DevRGBCS1 cs", "1 0 0 scn", "/DevRGBCS cs", "0.25 scn"},
         {{"DevRGBCS", "array:ICCBased"}, {"DevRGBCS1", "subst-1"}}},
        // Three in a row: the input's DevRGBCS1 meets the names the others took.
        {"1 0 0 rg 0 0 1 1 re f /DevRGBCS cs 0.5 sc 0 0 1 1 re f /DevRGBCS1 cs 0.75 sc 0 0 1 1 re f",
         {"/DevRGBCS cs", "1 0 0 scn", "/DevRGBCS1 cs", "0.5 scn", "/DevRGBCS11 cs", "0.75 scn"},
         {{"DevRGBCS", "subst-1"}, {"DevRGBCS1", "array:ICCBased"}, {"DevRGBCS11", "array:ICCBased"}}},
    };
    for (auto const& c : cases) {
        SResult r;
        Convert(r, OnePage(c.content, resources, extra), ePDFA2b, 7);
        EXPECT_EQ(ColourLines(r.content), c.lines) << c.content << "\n" << r.content;
        EXPECT_EQ(r.spaces, c.spaces) << c.content;
    }
}

// Every name the search may try taken by other spaces: the colour-space and colour
// operators are left out (what follows paints in the colour before), with one error log,
// and the search ends after its tries.
TEST(PdfaColourOperators, NameSearchIsBounded)
{
    SKIP_WITHOUT_PROFILES();
    std::string resources = "<< /ColorSpace << ";
    std::string content;
    std::vector<std::string> extra;
    for (int i = 0; i <= 64; ++i) {
        std::string const name = i == 0 ? "DevRGBCS" : "DevRGBCS" + std::to_string(i);
        resources += "/" + name + " [/ICCBased " + std::to_string(5 + i) + " 0 R] ";
        content += "/" + name + " cs 0.5 0.5 0.5 sc 0 0 1 1 re f ";
        extra.push_back(ProfileObject(c_sRGB, 3));
    }
    resources += ">> >>";
    content += "1 0 0 rg 0 0 2 2 re f";
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    SResult r;
    Convert(r, OnePage(content, resources, extra), ePDFA2b, 7);
    std::vector<std::string> const lines = ColourLines(r.content);
    ASSERT_EQ(lines.size(), 130u) << r.content;
    EXPECT_EQ(lines.back(), "0.5 0.5 0.5 scn");
    EXPECT_EQ(r.spaces.size(), 65u);
    EXPECT_EQ(log.Count("No resource name is left for the color space DeviceRGB."), 1);
}

TEST(PdfaColourOperators, UncolouredContentWritesNoColour)
{
    SKIP_WITHOUT_PROFILES();
    // An uncoloured pattern ignores its colour operators: its rewritten content has
    // none, and its resources no colour space.
    std::string const resources = "<< /ColorSpace << /CSp [/Pattern /DeviceRGB] >> /Pattern << /P1 5 0 R >> >>";
    std::vector<std::string> const extra = {Stream("1 0 0 rg /DeviceRGB cs 0 1 0 sc 0 0 5 5 re f",
                                                   "/PatternType 1 /PaintType 2 /TilingType 1 "
                                                   "/BBox [0 0 10 10] /XStep 10 /YStep 10")};
    SResult r;
    Convert(r, OnePage("/CSp cs 1 0 0 /P1 scn 0 0 50 50 re f", resources, extra), ePDFA2b, 7);
    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
    ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
    CObjectPtr const pPage = doc.GetPage(1);
    CObjectPtr const pPattern = pPage->GetEntry("Resources")->GetEntry("Pattern")->GetEntry("P1");
    ASSERT_TRUE(pPattern->IsStream());
    CByteStreamPtr const pData = pPattern->GetDecodedStream();
    ASSERT_TRUE(pData.IsValid());
    std::string const content = ReadAll(pData.get());
    EXPECT_EQ(ColourLines(content), std::vector<std::string>{}) << content;
    EXPECT_NE(content.find(" re"), std::string::npos) << content;
    EXPECT_FALSE(pPattern->GetEntry("Resources")->GetEntry("ColorSpace")->IsDictionary());
}

// While a transparency simulation holds the written colour space, a colour is only
// recorded; RestoreColors writes it before the next painting.
namespace {

class CSimulationProbe : public CConverterContentCopier {
public:
    CSimulationProbe(CConverter* pConverter, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect,
                     std::vector<std::string>* pLog)
        : CConverterContentCopier(pConverter->GetInputDocument(), pContent, rect, 0, pConverter->GetOutputDocument(),
                                  pConverter),
          m_pLog(pLog)
    {
    }
    void OnFill() override
    {
        ++m_nFills;
        if (m_nFills == 2) {
            CColor const& c = GetActualState().m_fillColor;
            m_pLog->push_back("recorded " + std::to_string(c.m_nCount) + " " + std::to_string(c.m_aComponents[0]));
            RestoreColors(false, true);
        }
        CConverterContentCopier::OnFill();
        if (m_nFills == 1) {
            // As a simulation would: the written space is another one now (of as many
            // components, so that the parser reads the next colour's operands alike).
            m_GraphicsState.m_pFillColorSpace = m_pTargetDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
        }
    }

private:
    std::vector<std::string>* m_pLog;
    int m_nFills = 0;
};

} // namespace

TEST(PdfaColourOperators, ColoursDuringASimulationAreRecordedOnly)
{
    SKIP_WITHOUT_PROFILES();
    std::vector<std::string> log;
    SResult r;
    CSubstituteConverter converter(&r.handler, 7);
    converter.factory = [&](CConverter* p, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect, int) {
        return std::unique_ptr<CConverterContentCopier>(new CSimulationProbe(p, pContent, rect, &log));
    };
    std::string const pdf = converter.Convert(OnePage("/CS0 cs 0.1 0.2 0.3 sc 0 0 1 1 re f 0.4 0.5 0.6 sc 0 0 2 2 re f",
                                                      "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>",
                                                      {ProfileObject(c_sRGB, 3)}),
                                              ePDFA2b);
    converter.Close();
    ASSERT_FALSE(pdf.empty());
    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(pdf.data(), pdf.size()));
    ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
    CByteStreamPtr const pContent = doc.GetPage(1).GetContent();
    std::string const content = ReadAll(pContent.get());
    // The second colour is written once, by RestoreColors, in its own space again.
    EXPECT_EQ(ColourLines(content), (std::vector<std::string>{"/CS0 cs", "0.1 0.2 0.3 scn", "/CS0 cs", "0.4 0.5 0.6 scn"}))
        << content;
    EXPECT_EQ(log, std::vector<std::string>{"recorded 3 0.400000"});
}

// ---------------------------------------------------------------------------------------
// gs and sh

TEST(PdfaColourOperators, GraphicsStatesAndShadingsUnderTheirRules)
{
    SKIP_WITHOUT_PROFILES();
    std::string const resources =
        "<< /ExtGState << /G << /Type /ExtGState /LW 2 /TR /Identity /HT /Default /ca 0.5 /RI /Foo >> >> "
        "/Shading << /Sh 5 0 R >> >>";
    std::vector<std::string> const extra = {
        "<< /ShadingType 2 /ColorSpace 6 0 R /Coords [0 0 100 0] /Function << /FunctionType 3 /Domain [0 1] "
        "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >>] /Bounds [0.3 0.6 0.9] /Encode [0 1 0 1] >> >>",
        "/DeviceRGB"};
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        SResult r;
        Convert(r, OnePage("/G gs 0 0 10 10 re f /Sh sh", resources, extra), target, 7);
        EXPECT_NE(r.content.find("/G gs"), std::string::npos) << r.content;
        EXPECT_NE(r.content.find("/Sh sh"), std::string::npos) << r.content;
        CCodeHandler h;
        CDocument doc(&h);
        RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
        ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
        CObjectPtr const pResources = CObjectPtr(doc.GetPage(1))->GetEntry("Resources");
        CObjectPtr const pState = pResources->GetEntry("ExtGState")->GetEntry("G");
        std::vector<std::string> keys;
        for (int i = pState->GetBegin(); i != pState->GetEnd(); i = pState->GetNext(i))
            keys.push_back(pState->GetKey(i));
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> const expected = target == ePDFA1b ? std::vector<std::string>{"LW", "Type"}
                                                                    : std::vector<std::string>{"LW", "Type", "ca"};
        EXPECT_EQ(keys, expected);
        int nAlpha = 0;
        for (std::string const& e : r.events)
            nAlpha += e == "Converted content to opaque because transparency constant alpha value had to be "
                           "removed from graphics state.";
        EXPECT_EQ(nAlpha, target == ePDFA1b ? 1 : 0);
        CObjectPtr const pShading = pResources->GetEntry("Shading")->GetEntry("Sh");
        // The colour space through a reference to a name: the name's substitute.
        EXPECT_TRUE(pShading->GetEntry("ColorSpace")->IsArray());
        EXPECT_TRUE(pShading->GetEntry("ColorSpace")->GetAt(0)->NameIs("ICCBased"));
        EXPECT_EQ(pShading->GetEntry("Function")->GetEntry("Bounds")->GetSize(), 1);
    }
}

// ---------------------------------------------------------------------------------------
// The whole output against peers

TEST(PdfaColourOperators, PeersSeeTheSubstitutedColours)
{
    SKIP_WITHOUT_PROFILES();
    std::string const content = "0.8 g 0 0 200 200 re f 1 0 0 rg 20 20 60 60 re f 0 0.5 1 rg 100 100 80 40 re f "
                                "0.2 0.6 0.2 RG 4 w 10 190 m 190 10 l S q 0.3 g 120 20 50 50 re f Q "
                                "/CS0 cs 0.9 0.7 0.1 sc 20 120 50 50 re f";
    std::string const resources = "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>";
    // Our validator: no device colour without output intent is left, nor any colour
    // space it finds faulty, for each target.
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA3b}) {
        SResult v;
        Convert(v, OnePage(content, resources, {ProfileObject(c_sRGB, 3)}), target, 3);
        pdfaconv::CWholeSetup validation(v.pdf);
        validation.Run(target);
        EXPECT_EQ(validation.m_validator.Findings({0x03418614u, 0x83410617u, 0x0041862Eu, 0x00418622u, 0x80410603u,
                                                   0x80410609u, 0x8041031Au, 0x8041031Bu}),
                  std::vector<std::string>{})
            << "0x" << std::hex << target << "\n"
            << validation.m_validator.Dump();
        // Nor anything else but the document metadata this page copy does not write.
        EXPECT_EQ(validation.m_validator.FindingsBut({pdfaconv::c_noDocumentMetadata}), std::vector<std::string>{})
            << validation.m_validator.Dump();
        // Without substitutes the device colours are what it finds.
        SResult plain;
        Convert(plain, OnePage(content, resources, {ProfileObject(c_sRGB, 3)}), target, 0);
        pdfaconv::CWholeSetup check(plain.pdf);
        check.Run(target);
        EXPECT_GT(check.m_validator.Count(0x03418614u), 0) << check.m_validator.Dump();
    }
    SResult r;
    Convert(r, OnePage(content, resources, {ProfileObject(c_sRGB, 3)}), ePDFA2b, 3);
    std::vector<std::string> const lines = ColourLines(r.content);
    ASSERT_GE(lines.size(), 2u) << r.content;
    EXPECT_EQ(lines[0], "/DevGrayCS cs");
    EXPECT_EQ(lines[1], "0.8 scn");

    std::string const in = vorlex_test::ScratchPath("colour-ops-in.pdf");
    std::string const out = vorlex_test::ScratchPath("colour-ops-out.pdf");
    vorlex_test::WriteFile(in, r.input);
    vorlex_test::WriteFile(out, r.pdf);
    if (vorlex_test::HaveTool("qpdf")) {
        int status = 0;
        std::string const check = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(out) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
    }
    if (vorlex_test::HaveTool("mutool")) {
        // mutool's own reading of the content: the substitute's cs before the colour, and
        // the resource it names an ICC-based space.
        std::string const written =
            vorlex_test::RunCommand("mutool show -b " + vorlex_test::ShellQuote(out) + " pages/1/Contents 2>/dev/null");
        std::size_t const cs = written.find("/DevRGBCS cs\n1 0 0 scn\n");
        EXPECT_NE(cs, std::string::npos) << written;
        std::string const space = vorlex_test::RunCommand("mutool show " + vorlex_test::ShellQuote(out) +
                                                          " pages/1/Resources/ColorSpace/DevRGBCS 2>/dev/null");
        EXPECT_NE(space.find("/ICCBased"), std::string::npos) << space;
        // The same paintings with the same colour values as the input's.
        auto colours = [](std::string const& path) {
            std::string const trace =
                vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
            std::vector<std::string> found;
            std::stringstream lines(trace);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.find("<fill_path") == std::string::npos && line.find("<stroke_path") == std::string::npos)
                    continue;
                std::size_t const at = line.find(" color=\"");
                found.push_back(at == std::string::npos ? "?" : line.substr(at, line.find('"', at + 8) - at));
            }
            return found;
        };
        std::vector<std::string> const expected = colours(in);
        EXPECT_EQ(expected.size(), 6u);
        EXPECT_EQ(colours(out), expected);
    }
    if (vorlex_test::HaveTool("pdftoppm")) {
        vorlex_test::RunCommand("pdftoppm -r 96 " + vorlex_test::ShellQuote(in) + " " + vorlex_test::ShellQuote(in) +
                                " 2>/dev/null");
        vorlex_test::RunCommand("pdftoppm -r 96 " + vorlex_test::ShellQuote(out) + " " + vorlex_test::ShellQuote(out) +
                                " 2>/dev/null");
        double const psnr = Psnr(vorlex_test::ReadFile(in + "-1.ppm"), vorlex_test::ReadFile(out + "-1.ppm"));
        RecordProperty("psnr_pdftoppm", std::to_string(psnr));
        EXPECT_GE(psnr, 30.0);
    }
    if (vorlex_test::HaveTool("gs")) {
        auto render = [](std::string const& path) {
            std::string const png = path + ".ppm";
            vorlex_test::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r96 -o " +
                                    vorlex_test::ShellQuote(png) + " " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
            return vorlex_test::ReadFile(png);
        };
        double const psnr = Psnr(render(in), render(out));
        RecordProperty("psnr_gs", std::to_string(psnr));
        EXPECT_GE(psnr, 30.0);
    }
}

// A stream takes the copy of a space it set before from what it noted then: a form
// whose resources bind the page's name to another space gets its own copy under it, the
// page its own before and after the form, and saved states restore what they saved.
// A space set again, by its operator or by a device colour, is written as it was the
// first time (its copy is looked up once per stream): cs before every colour in a
// substitute or named space, the colour after it, device gray as g, and the recorded
// colour written again where the space was not (an unknown name, a restore).
TEST(PdfaColourOperators, SpacesSetAgainAreWrittenAsTheFirstTime)
{
    SKIP_WITHOUT_PROFILES();
    struct {
        char const* content;
        std::vector<std::string> lines;
    } const cases[] = {
        {"1 0 0 rg 0 0 10 10 re f 1 0 0 rg 0 0 11 11 re f 0 1 0 rg 0 0 12 12 re f",
         {"/DevRGBCS cs", "1 0 0 scn", "/DevRGBCS cs", "1 0 0 scn", "/DevRGBCS cs", "0 1 0 scn"}},
        {"0.5 0.5 0.5 RG 0 0 m 5 5 l S 0.5 0.5 0.5 RG 0 0 m 5 5 l S 1 0 0 rg 0 0 1 1 re B",
         {"/DevRGBCS CS", "0.5 0.5 0.5 SCN", "/DevRGBCS CS", "0.5 0.5 0.5 SCN", "/DevRGBCS cs", "1 0 0 scn"}},
        {"/CS9 cs 0 0 1 sc 0 0 6 6 re f /CS9 cs 0 0 1 sc 0 0 6 6 re f 0.5 g 0 0 1 1 re f",
         {"/DevRGBCS cs", "0 0 1 scn", "/DevRGBCS cs", "0 0 1 scn", "0.5 g"}},
        {"/CS0 cs 0.1 0.2 0.3 sc 0 0 1 1 re f /CS0 cs 0.1 0.2 0.3 scn 0 0 1 1 re f 1 0 0 rg 0 0 1 1 re f "
         "/CS0 cs 0 0 1 1 re f",
         {"/CS0 cs", "0.1 0.2 0.3 scn", "/CS0 cs", "0.1 0.2 0.3 scn", "/DevRGBCS cs", "1 0 0 scn", "/CS0 cs"}},
        {"q 0 0 1 rg 0 0 7 7 re f Q 0 0 8 8 re f q /CS0 cs 0.4 0.5 0.6 sc Q 0 0 9 9 re f",
         {"/DevRGBCS cs", "0 0 1 scn", "/CS0 cs", "0.4 0.5 0.6 scn"}},
        {"0 0 1 rg 0 0 1 1 re f /Nope cs 0 0 1 1 re f 0.7 g 0 0 1 1 re f",
         {"/DevRGBCS cs", "0 0 1 scn", "/DevRGBCS cs", "0 0 1 scn", "0.7 g"}},
    };
    for (auto const& c : cases) {
        SResult r;
        Convert(r,
                OnePage(c.content, "<< /ColorSpace << /CS9 /DeviceRGB /CS0 [/ICCBased 5 0 R] >> >>",
                        {ProfileObject(c_sRGB, 3)}),
                ePDFA2b, 2);
        EXPECT_EQ(ColourLines(r.content), c.lines) << c.content << "\n" << r.content;
    }
}

TEST(PdfaColourOperators, SpacesSetAgainKeepTheirStreamsMeaning)
{
    SKIP_WITHOUT_PROFILES();
    std::string const separation = "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                                   "/C0 [0 0 0 0] /C1 [0 0.2 0.9 0] /N 1 >>]";
    std::string const resources = "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] /CS1 " + separation +
                                  " >> /XObject << /Fm 6 0 R /Fn 7 0 R >> >>";
    std::string const form = "/CS0 cs 0.5 sc 0 0 1 1 re f /CS1 cs 0.2 0.4 0.6 sc 0 0 2 2 re f "
                             "/CS0 cs 0.25 sc 0 0 3 3 re f 1 0 0 rg 0 0 4 4 re f 0 0 1 rg 0 0 5 5 re f";
    std::vector<std::string> const extra = {
        ProfileObject(c_sRGB, 3),
        // The page's names swapped.
        Stream(form, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /CS0 " +
                         separation + " /CS1 [/ICCBased 5 0 R] >> >>"),
        // The page's names inherited (no resources of its own).
        Stream("/CS0 cs 0.1 0.2 0.3 sc 0 0 1 1 re f /CS0 cs 0.3 0.2 0.1 sc 0 0 2 2 re f",
               "/Type /XObject /Subtype /Form /BBox [0 0 10 10]")};
    std::string const page = "/CS0 cs 0.1 0.2 0.3 sc 0 0 1 1 re f /CS1 cs 0.5 sc 0 0 1 1 re f /Fm Do "
                             "/CS0 cs 0.4 0.5 0.6 sc 0 0 2 2 re f q /CS1 cs 1 sc 0 0 3 3 re f 0 1 0 rg "
                             "0 0 4 4 re f Q 0 0 5 5 re f /CS1 cs 0.75 sc 0 0 6 6 re f q 0 0 1 rg Q "
                             "0 0 7 7 re f /Fn Do /CS0 cs 0.7 0.8 0.9 sc 0 0 8 8 re f";
    SResult r;
    Convert(r, OnePage(page, resources, extra), ePDFA2b, 7);
    EXPECT_EQ(ColourLines(r.content),
              (std::vector<std::string>{"/CS0 cs", "0.1 0.2 0.3 scn", "/CS1 cs", "0.5 scn", "/CS0 cs",
                                        "0.4 0.5 0.6 scn", "/CS1 cs", "1 scn", "/DevRGBCS cs", "0 1 0 scn",
                                        "/CS1 cs", "0.75 scn", "/DevRGBCS cs", "0 0 1 scn", "/CS0 cs",
                                        "0.7 0.8 0.9 scn"}))
        << r.content;
    EXPECT_EQ(r.spaces, (std::map<std::string, std::string>{
                            {"CS0", "array:ICCBased"}, {"CS1", "array:Separation"}, {"DevRGBCS", "subst-1"}}));

    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
    ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
    CObjectPtr const pPage = doc.GetPage(1);
    CObjectPtr const pForms = pPage->GetEntry("Resources")->GetEntry("XObject");
    struct {
        char const* name;
        std::vector<std::string> lines;
        std::map<std::string, std::string> spaces; // of the form's own resources
    } const forms[] = {
        {"Fm",
         {"/CS0 cs", "0.5 scn", "/CS1 cs", "0.2 0.4 0.6 scn", "/CS0 cs", "0.25 scn", "/DevRGBCS cs", "1 0 0 scn",
          "/DevRGBCS cs", "0 0 1 scn"},
         {{"CS0", "array:Separation"}, {"CS1", "array:ICCBased"}}},
        // The copy gets the page's space as resources of its own.
        {"Fn", {"/CS0 cs", "0.1 0.2 0.3 scn", "/CS0 cs", "0.3 0.2 0.1 scn"}, {{"CS0", "array:ICCBased"}}},
    };
    for (auto const& f : forms) {
        CObjectPtr const pForm = pForms->GetEntry(f.name);
        ASSERT_TRUE(pForm->IsStream()) << f.name;
        CByteStreamPtr const pData = pForm->GetDecodedStream();
        ASSERT_TRUE(pData.IsValid()) << f.name;
        std::string const content = ReadAll(pData.get());
        EXPECT_EQ(ColourLines(content), f.lines) << f.name << "\n" << content;
        std::map<std::string, std::string> spaces;
        CObjectPtr const pSpaces = pForm->GetEntry("Resources")->GetEntry("ColorSpace");
        for (int i = pSpaces->GetBegin(); i != pSpaces->GetEnd(); i = pSpaces->GetNext(i)) {
            std::string const key = pSpaces->GetKey(i);
            CObjectPtr const pValue = pSpaces->GetValue(i);
            if (key.compare(0, 7, "Default") != 0 && key != "DevRGBCS")
                spaces[key] = pValue->IsArray() && pValue->GetAt(0)->IsName()
                                  ? std::string("array:") + pValue->GetAt(0)->GetName()
                                  : "other";
        }
        EXPECT_EQ(spaces, f.spaces) << f.name;
    }
}
