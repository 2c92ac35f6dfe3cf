// XObjects, inline images and marked content of the content rewriter: one-page documents
// written here are converted and the written operators, the output resources and the
// conversion events read back. Checked: unknown XObjects, hidden optional content for
// PDF/A-1, names that are no valid resource names and names another copy holds, forms
// that invoke themselves and a chain of 60 forms (the form stack empty afterwards, also
// when a copy throws), invisible transparency groups, the inline-image repair (LZW, short
// hexadecimal data, a Flate bomb streamed, sizes beyond the bound), their colour spaces
// (device substitutes, digest names) and flags, EMC without its begin. Every output
// passes qpdf --check.
#include "pdfconvcontentcopier_paths_testutil.h"

#include <rudadu/content/pdfresources.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/filters/ruvfilterlzw.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace paintstest;

namespace {

using TLines = std::vector<std::string>;

std::string const c_msgItself = "Repaired corrupt document. The form XObject contains itself.";
std::string const c_msgOverflow = "Repaired corrupt document. Form XObject invocation stack overflow.";

std::string Image(int nWidth, std::string const& samples)
{
    return Stream(samples, "/Type /XObject /Subtype /Image /Width " + std::to_string(nWidth) +
                               " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8");
}

std::string Form(std::string const& content, std::string const& extra = "")
{
    return Stream(content, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + extra);
}

// The decoded content of the XObject a chain of names leads to from page 1 (each name
// looked up in the XObject resources of the form before); empty when there is none.
std::string XObjectContent(std::string const& pdf, std::vector<std::string> const& names)
{
    CCodeHandler h;
    CDocument doc(&h);
    CObjectPtr pResources = PageResources(doc, pdf);
    CObjectPtr pObject;
    for (std::string const& name : names) {
        pObject = pResources->GetEntry("XObject")->GetEntry(name.c_str());
        if (!RUV::IsObjectAddress(pObject.get()))
            return std::string();
        pResources = pObject->GetEntry("Resources");
    }
    if (!RUV::IsObjectAddress(pObject.get()))
        return std::string();
    CByteStreamPtr const p = pObject->GetDecodedStream();
    return p.IsValid() ? ReadAll(p.get()) : std::string();
}

int XObjectWidth(std::string const& pdf, std::string const& name)
{
    CCodeHandler h;
    CDocument doc(&h);
    CObjectPtr const pResources = PageResources(doc, pdf);
    CObjectPtr const p = pResources->GetEntry("XObject")->GetEntry(name.c_str());
    return RUV::IsObjectAddress(p.get()) ? static_cast<int>(p->GetEntry("Width")->GetIntegerValue()) : -1;
}

// The names of the Do operators written, in order.
std::vector<std::string> DoNames(std::string const& content)
{
    std::vector<std::string> out;
    for (std::string const& line : Lines(content))
        if (line.size() > 4 && line[0] == '/' && line.compare(line.size() - 3, 3, " Do") == 0)
            out.push_back(line.substr(1, line.size() - 4));
    return out;
}

// LZW data of the bytes (the encoder of the filters library).
std::string Lzw(std::string const& bytes)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pEncoder(new RUV::CLZWEncodeFilter(pOut.get(), nullptr));
        pEncoder->WriteAll(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    }
    pOut->Seek(0);
    return ReadAll(pOut.get());
}

// Flate data of n zero bytes.
std::string FlateZeros(size_t n)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pEncoder(new RUV::CFlateEncodeFilter(pOut.get(), nullptr, false, false));
        std::vector<unsigned char> const zeros(1 << 20, 0);
        for (size_t done = 0; done < n; done += zeros.size())
            pEncoder->WriteAll(zeros.data(), std::min(zeros.size(), n - done));
    }
    pOut->Seek(0);
    return ReadAll(pOut.get());
}

// The bytes between "ID " and "\nEI" (or " EI") of the first inline image, and its
// dictionary text.
void InlineImageParts(std::string const& content, std::string& dict, std::string& data)
{
    dict.clear();
    data.clear();
    size_t const bi = content.find("BI");
    size_t const id = content.find("ID", bi);
    if (bi == std::string::npos || id == std::string::npos)
        return;
    dict = content.substr(bi + 2, id - bi - 2);
    size_t const start = id + 3;
    size_t const ei = content.rfind("EI");
    if (ei == std::string::npos || ei < start)
        return;
    size_t end = ei;
    while (end > start && (content[end - 1] == '\n' || content[end - 1] == ' '))
        --end;
    data = content.substr(start, end - start);
}

// A converter whose device substitute of RGB is a calibrated space.
class CSubstituteConverter : public CContentConverter {
public:
    using CContentConverter::CContentConverter;
    CObjectPtr CreateSubstituteForDevCS(int iType) override
    {
        if (iType != 1)
            return CObjectPtr();
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("CalRGB")));
        CObjectPtr const pDict(new CDictionaryObject());
        CObjectPtr const pWhite(new CArrayObject());
        for (double d : {0.9505, 1.0, 1.089})
            pWhite->Add(CObjectPtr(new CRealObject(d)));
        pDict->AddEntry("WhitePoint", pWhite);
        pArray->Add(pDict);
        m_aDeviceSubstitutes.SetAt(iType, pArray.get());
        return pArray;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// Do

TEST(PdfaRewriterXObjects, UnknownXObjectIsReportedAndDropped)
{
    SRun const r = ConvertPage(OnePage("/Nope Do 0 0 1 1 re f"), ePDFA2b);
    EXPECT_EQ(r.Count(0x8041050F), 1);
    EXPECT_EQ(DoNames(r.content), std::vector<std::string>{}) << r.content;
    EXPECT_TRUE(Contains(r.content, "re")) << r.content;
}

TEST(PdfaRewriterXObjects, HiddenOptionalContentLeftOutForPdfA1)
{
    std::string const input = OnePage("/Im Do /Fm Do", "<< /XObject << /Im 6 0 R /Fm 7 0 R >> >>",
                                      {"<< /Type /OCG /Name (Off) >>",
                                       Stream("\x80\x40", "/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                                                          "/ColorSpace /DeviceGray /BitsPerComponent 8 /OC 5 0 R"),
                                       Form("0 0 5 5 re f", "/OC 5 0 R")},
                                      "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>");
    EXPECT_EQ(DoNames(ConvertPage(input, ePDFA1b).content), std::vector<std::string>{});
    EXPECT_EQ(DoNames(ConvertPage(input, ePDFA2b).content), (std::vector<std::string>{"Im", "Fm"}));
}

TEST(PdfaRewriterXObjects, InvisibleImagesLeftOutForPdfA1)
{
    std::string const resources = "<< /ExtGState << /F0 << /ca 0.001 >> /F5 << /ca 0.5 >> >> "
                                  "/XObject << /Im 5 0 R /Mk 6 0 R >> >>";
    std::vector<std::string> const extra = {
        Image(2, "\x10\x20"), Stream("\xA0", "/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true")};
    struct {
        char const* content;
        TPDFCompliance target;
        std::vector<std::string> names;
        bool bInline;
    } const cases[] = {
        {"/F0 gs /Im Do /Mk Do BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI", ePDFA1b, {}, false},
        {"/F0 gs /Im Do /Mk Do BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI", ePDFA2b, {"Im", "Mk"}, true},
        {"/F5 gs /Im Do /Mk Do BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI", ePDFA1b, {"Im", "Mk"}, true},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, resources, extra), c.target);
        EXPECT_EQ(DoNames(r.content), c.names) << c.content << "\n" << r.content;
        EXPECT_EQ(Contains(r.content, "BI"), c.bInline) << c.content << "\n" << r.content;
    }
}

TEST(PdfaRewriterXObjects, LongNamesHashedAndTakenNamesMovedOn)
{
    std::string const longName(200, 'X');
    std::string hashed;
    ASSERT_TRUE(CResources::GetResourceName2(hashed, longName.c_str()));
    ASSERT_EQ(hashed.size(), 8u);
    struct {
        std::string content;
        std::vector<std::string> names; // written with Do
        std::vector<int> widths;        // of the XObjects under those names
    } const cases[] = {
        {"/" + longName + " Do", {hashed}, {2}},
        // The hashed name of the long one is an input name of another image: each Do
        // draws its own object.
        {"/" + longName + " Do /" + hashed + " Do /" + longName + " Do", {hashed, hashed + "_1", hashed}, {2, 3, 2}},
        {"/" + hashed + " Do /" + longName + " Do", {hashed, hashed + "_1"}, {3, 2}},
    };
    std::string const resources = "<< /XObject << /" + longName + " 5 0 R /" + hashed + " 6 0 R >> >>";
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, resources, {Image(2, "\x10\x20"), Image(3, "\x10\x20\x30")}),
                                   ePDFA2b);
        EXPECT_EQ(DoNames(r.content), c.names) << r.content;
        for (size_t i = 0; i < c.names.size() && i < c.widths.size(); ++i)
            EXPECT_EQ(XObjectWidth(r.pdf, c.names[i]), c.widths[i]) << c.names[i];
        EXPECT_TRUE(QpdfCheck(r.pdf, "names").empty());
    }
}

TEST(PdfaRewriterXObjects, FormThatInvokesItself)
{
    std::string const input =
        OnePage("/Fm Do", "<< /XObject << /Fm 5 0 R >> >>",
                {Form("0 0 5 5 re f /Fm Do", "/Resources << /XObject << /Fm 5 0 R >> >>")});
    SRun const r = ConvertPage(input, ePDFA2b);
    EXPECT_EQ(DoNames(r.content), std::vector<std::string>{"Fm"});
    EXPECT_EQ(CountOf(r.events, c_msgItself), 1);
    std::string const inner = XObjectContent(r.pdf, {"Fm"});
    EXPECT_TRUE(Contains(inner, "re")) << inner;
    EXPECT_FALSE(Contains(inner, "Do")) << inner;
    EXPECT_EQ(r.formStackAfter, 0);
    EXPECT_TRUE(QpdfCheck(r.pdf, "self").empty());
}

namespace {

// Forms 5 to 5 + n - 1, each drawing the next as /X (the last draws nothing).
std::string Chain(int n)
{
    std::vector<std::string> forms;
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n)
            forms.push_back(Form("0 0 1 1 re f /X Do",
                                 "/Resources << /XObject << /X " + std::to_string(6 + i) + " 0 R >> >>"));
        else
            forms.push_back(Form("0 0 1 1 re f"));
    }
    return OnePage("/X Do", "<< /XObject << /X 5 0 R >> >>", forms);
}

} // namespace

TEST(PdfaRewriterXObjects, ChainOfSixtyFormsStopsAtTheStackBound)
{
    SRun const r = ConvertPage(Chain(60), ePDFA2b);
    EXPECT_EQ(CountOf(r.events, c_msgOverflow), 1) << ::testing::PrintToString(r.events);
    EXPECT_EQ(CountOf(r.events, c_msgItself), 0);
    EXPECT_EQ(r.formStackAfter, 0);
    // Forms 1 to 48 draw the next; the 49th draws nothing more.
    std::vector<std::string> path;
    for (int depth = 1; depth <= 49; ++depth) {
        path.push_back("X");
        std::string const content = XObjectContent(r.pdf, path);
        ASSERT_TRUE(Contains(content, "re")) << depth;
        EXPECT_EQ(Contains(content, "/X Do"), depth < 49) << depth << "\n" << content;
    }
    EXPECT_TRUE(QpdfCheck(r.pdf, "chain").empty());
    // A chain within the bound is written whole.
    SRun const shorter = ConvertPage(Chain(49), ePDFA2b);
    EXPECT_EQ(CountOf(shorter.events, c_msgOverflow), 0);
}

TEST(PdfaRewriterXObjects, EveryPushPoppedWhenACopyThrows)
{
    CCodeHandler handler;
    CContentConverter converter(&handler);
    int nCopiers = 0;
    converter.factory = [&](CConverter* p, RUV::IBasicStream<unsigned char>* pIn, CRect const& rect, int nRotation) {
        // The page is the first, form n the (n + 1)th: form 10 fails.
        if (++nCopiers == 11)
            throw new RUV::CError(0x80410625u, "reason", "a test stops the copy");
        return std::make_unique<CConverterContentCopier>(p->GetInputDocument(), pIn, rect, nRotation,
                                                         p->GetOutputDocument(), p);
    };
    bool bThrown = false;
    try {
        converter.Convert(Chain(20), ePDFA2b);
    } catch (RUV::CError* pError) {
        bThrown = true;
        delete pError;
    }
    EXPECT_TRUE(bThrown);
    EXPECT_EQ(nCopiers, 11);
    EXPECT_EQ(converter.m_aFormStack.size(), 0);
    converter.Close();
}

TEST(PdfaRewriterXObjects, InvisibleTransparencyGroupReplacedByItsBox)
{
    std::string const resources = "<< /ExtGState << /F0 << /ca 0.001 >> >> /XObject << /G 5 0 R /H 6 0 R /P 7 0 R >> >>";
    std::vector<std::string> const extra = {
        Form("1 0 0 rg 0 0 5 5 re f", "/Group << /S /Transparency >> /Matrix [1 0 0 1 5 5]"),
        Form("1 0 0 rg 0 0 5 5 re f", "/Group << /S /Transparency >>"),
        Form("1 0 0 rg 0 0 5 5 re f"),
    };
    struct {
        char const* content;
        TPDFCompliance target;
        TLines lines;
    } const cases[] = {
        {"/F0 gs /G Do", ePDFA1b, {"/F0 gs", "q", "1 0 0 1 5 5 cm", "0 0 10 10 re", "n", "Q"}},
        {"/F0 gs /H Do", ePDFA1b, {"/F0 gs", "0 0 10 10 re", "n"}},
        // A form without a group is invoked (its own fills are left out inside it).
        {"/F0 gs /P Do", ePDFA1b, {"/F0 gs", "/P Do"}},
        {"/F0 gs /G Do", ePDFA2b, {"/F0 gs", "/G Do"}},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, resources, extra), c.target);
        EXPECT_EQ(Lines(r.content), c.lines) << c.content << "\n" << r.content;
        EXPECT_TRUE(QpdfCheck(r.pdf, "group").empty());
    }
}

TEST(PdfaRewriterXObjects, TransparencyGroupFormsSimulatedInside)
{
    // An opaque fill inside a transparency group painted at ca 0.5, and in a form nested
    // inside it: both hatched for PDF/A-1.
    std::string const resources = "<< /ExtGState << /F5 << /ca 0.5 >> >> /XObject << /G 5 0 R >> >>";
    std::vector<std::string> const extra = {
        Form("1 0 0 rg 0 0 5 5 re f /N Do", "/Group << /S /Transparency >> /Resources << /XObject << /N 6 0 R >> >>"),
        Form("0 0 1 rg 1 1 2 2 re f"),
    };
    SRun const r = ConvertPage(OnePage("/F5 gs /G Do", resources, extra), ePDFA1b);
    std::string const group = XObjectContent(r.pdf, {"G"});
    std::string const nested = XObjectContent(r.pdf, {"G", "N"});
    EXPECT_TRUE(Contains(group, "1 0 0 /TTP010 scn")) << group;
    EXPECT_TRUE(Contains(nested, "0 0 1 /TTP010 scn")) << nested;
    SRun const r2 = ConvertPage(OnePage("/F5 gs /G Do", resources, extra), ePDFA2b);
    EXPECT_FALSE(Contains(XObjectContent(r2.pdf, {"G"}), "TTP010"));
}

// ---------------------------------------------------------------------------------------
// Inline images

TEST(PdfaRewriterInlineImages, RepairTestAndRepair)
{
    std::string const samples = "\x10\x20\x30\x40\x50\x60";
    struct {
        std::string image; // BI ... EI
        TPDFCompliance target;
        std::string dictPart;   // in the written dictionary
        std::string noDictPart; // not in it
        std::string data;       // the written data, when given
    } const cases[] = {
        // LZW: decoded, written without a filter.
        {"BI /W 3 /H 2 /CS /G /BPC 8 /F /LZW ID " + Lzw(samples) + " EI", ePDFA2b, "/W 3", "/F", samples},
        {"BI /W 3 /H 2 /CS /G /BPC 8 /Filter /LZWDecode ID " + Lzw(samples) + " EI", ePDFA1b, "/H 2", "Filter",
         samples},
        // Hexadecimal data decoding to 2 of the 6 bytes: padded to the size, uncompressed.
        {"BI /W 3 /H 2 /CS /G /BPC 8 /F /AHx ID 1020> EI", ePDFA2b, "/BPC 8", "/F", std::string("\x10\x20\xFF\xFF\xFF\xFF")},
        // Whole hexadecimal data is kept as it is.
        {"BI /W 3 /H 2 /CS /G /BPC 8 /F /AHx ID 102030405060> EI", ePDFA2b, "/F /AHx", "", "102030405060>"},
        // Interpolation flags go for every PDF/A target.
        {"BI /W 3 /H 2 /CS /G /BPC 8 /I true ID " + samples + " EI", ePDFA2b, "/W 3", "/I ", samples},
        {"BI /W 3 /H 2 /CS /G /BPC 8 /Interpolate true ID " + samples + " EI", ePDFA3b, "/W 3", "Interpolate", samples},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.image), c.target);
        std::string dict, data;
        InlineImageParts(r.content, dict, data);
        EXPECT_TRUE(Contains(dict, c.dictPart)) << c.image << "\n" << r.content;
        if (!c.noDictPart.empty()) {
            EXPECT_FALSE(Contains(dict, c.noDictPart)) << c.image << "\n" << dict;
        }
        EXPECT_EQ(data, c.data) << c.image << "\n" << r.content;
        EXPECT_TRUE(QpdfCheck(r.pdf, "inline").empty()) << QpdfCheck(r.pdf, "inline");
    }
}

TEST(PdfaRewriterInlineImages, FlateBombIsTestedByStreaming)
{
    // 100 bytes of samples claimed, 64 MiB of zeros in the data: the test reads 101.
    std::string const bomb = FlateZeros(64u << 20);
    std::string const content = "BI /W 10 /H 10 /CS /G /BPC 8 /F /Fl ID " + bomb + " EI";
    auto const start = std::chrono::steady_clock::now();
    SRun const r = ConvertPage(OnePage(content), ePDFA2b);
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string dict, data;
    InlineImageParts(r.content, dict, data);
    // Not short, decodes: kept as it is.
    EXPECT_TRUE(Contains(dict, "/F /Fl")) << dict;
    // What the parser took for the image's data goes out unchanged.
    size_t const at = r.content.find("ID\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.content.compare(at + 3, 4096, bomb, 0, 4096), 0);
    EXPECT_LT(seconds, 60.0);
}

TEST(PdfaRewriterInlineImages, UnfilteredDataCutShortIsPadded)
{
    // The content ends inside the samples: 4 of 6 bytes.
    SRun const r = ConvertPage(OnePage("0 0 1 1 re f BI /W 3 /H 2 /CS /G /BPC 8 ID \x10\x20\x30\x40"), ePDFA2b);
    std::string dict, data;
    InlineImageParts(r.content, dict, data);
    EXPECT_EQ(data, std::string("\x10\x20\x30\x40\xFF\xFF")) << r.content;
    EXPECT_TRUE(QpdfCheck(r.pdf, "short").empty());
}

TEST(PdfaRewriterInlineImages, RepairBeyondTheBoundIsNotWritten)
{
    // 10^10 bytes of samples claimed by a few LZW bytes: nothing padded, the image goes.
    SRun const r =
        ConvertPage(OnePage("BI /W 100000 /H 100000 /CS /G /BPC 8 /F /LZW ID " + Lzw("\x01\x02") + " EI 0 0 1 1 re f"),
                    ePDFA2b);
    EXPECT_FALSE(Contains(r.content, "BI")) << r.content.substr(0, 200);
    EXPECT_TRUE(Contains(r.content, "re")) << r.content.substr(0, 200);
}

TEST(PdfaRewriterInlineImages, ColourSpaces)
{
    std::string const samples = "\x10\x20\x30\x40\x50\x60";
    std::string const resources = "<< /ColorSpace << /CS1 /DeviceRGB /Ix [/Indexed /DeviceRGB 1 5 0 R] "
                                  "/Lab0 [/Lab << /WhitePoint [0.9505 1 1.089] >>] >> >>";
    std::vector<std::string> const extra = {Stream(std::string("\xFF\x00\x00\x00\x00\xFF", 6))};
    // A name defined as DeviceRGB, where DeviceRGB has a substitute: DevRGBCS.
    {
        SRun const r = ConvertPage<CSubstituteConverter>(
            OnePage("BI /W 1 /H 2 /CS /CS1 /BPC 8 ID " + samples + " EI", resources, extra), ePDFA1b);
        std::string dict, data;
        InlineImageParts(r.content, dict, data);
        EXPECT_TRUE(Contains(dict, "/CS /DevRGBCS")) << dict;
        EXPECT_EQ(PageResource(r.pdf, "ColorSpace", "DevRGBCS"), "[/CalRGB ?]");
        EXPECT_EQ(data, samples);
        EXPECT_TRUE(QpdfCheck(r.pdf, "devrgb").empty());
    }
    // Without the substitute the name copy is the device name: written in place.
    {
        SRun const r = ConvertPage(OnePage("BI /W 1 /H 2 /CS /CS1 /BPC 8 ID " + samples + " EI", resources, extra),
                                   ePDFA2b);
        std::string dict, data;
        InlineImageParts(r.content, dict, data);
        EXPECT_TRUE(Contains(dict, "/CS /DeviceRGB")) << dict;
    }
    // An indexed space with its lookup in a stream: a digest name of 24 digits.
    {
        std::string const zeroOne("\x00\x01", 2);
        std::string const oneZero("\x01\x00", 2);
        SRun const r = ConvertPage(OnePage("BI /W 2 /H 1 /CS /Ix /BPC 8 ID " + zeroOne + " EI", resources, extra), ePDFA2b);
        std::string dict, data;
        InlineImageParts(r.content, dict, data);
        size_t const at = dict.find("/CS /");
        ASSERT_NE(at, std::string::npos) << dict << "\n" << r.content << r.pdf.size() << ::testing::PrintToString(r.codes) << ::testing::PrintToString(r.events);
        std::string const name = dict.substr(at + 5, 24);
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << dict;
        EXPECT_EQ(PageResource(r.pdf, "ColorSpace", name.c_str()), "[/Indexed /DeviceRGB 1 ?]");
        EXPECT_TRUE(QpdfCheck(r.pdf, "indexed").empty());
        // The same space twice: one entry.
        SRun const twice = ConvertPage(
            OnePage("BI /W 2 /H 1 /CS /Ix /BPC 8 ID " + zeroOne + " EI BI /W 2 /H 1 /CS /Ix /BPC 8 ID " + oneZero + " EI",
                    resources, extra),
            ePDFA2b);
        EXPECT_EQ(PageResourceKeys(twice.pdf), "ColorSpace:" + name);
    }
    // A space without references: written into the image itself.
    {
        SRun const r = ConvertPage(OnePage("BI /W 1 /H 2 /CS /Lab0 /BPC 8 ID " + samples + " EI", resources, extra),
                                   ePDFA2b);
        std::string dict, data;
        InlineImageParts(r.content, dict, data);
        EXPECT_TRUE(Contains(dict, "/CS [/Lab")) << dict;
        EXPECT_EQ(PageResourceKeys(r.pdf), "");
    }
}

TEST(PdfaRewriterInlineImages, ColourSpaceWithoutHashStopsTheConversion)
{
    // A Separation space with its tint transform indirect (so it goes under a digest
    // name) and a colorant name too long for the 128-byte key: no name can be made.
    std::string const resources =
        "<< /ColorSpace << /Sp [/Separation /" + std::string(120, 'S') + " /DeviceRGB 5 0 R] >> >>";
    std::vector<std::string> const extra = {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>"};
    std::string const input = OnePage("BI /W 2 /H 1 /CS /Sp /BPC 8 ID \x10\x20 EI", resources, extra);
    CCodeHandler handler;
    CContentConverter converter(&handler);
    TPDFErrorCode code = 0;
    std::string reason;
    try {
        converter.Convert(input, ePDFA2b);
    } catch (RUV::CError* pError) {
        code = pError->GetCode();
        unsigned short sz[512] = {};
        pError->FormatMessage(sz, 512);
        reason = vorlex_test::Utf8(sz);
        delete pError;
    }
    EXPECT_EQ(code, 0x80410625u);
    EXPECT_TRUE(Contains(reason, "the file is corrupt and cannot be repaired")) << reason;
    EXPECT_EQ(converter.m_aFormStack.size(), 0);
    converter.Close();
}

// ---------------------------------------------------------------------------------------
// EMC

TEST(PdfaRewriterMarkedContent, EndWithoutWrittenBeginIsDropped)
{
    std::string const resources = "<< /Properties << /OC1 5 0 R >> >>";
    std::vector<std::string> const extra = {"<< /Type /OCG /Name (Layer) >>"};
    struct {
        char const* content;
        TPDFCompliance target;
        TLines lines;
    } const cases[] = {
        {"EMC 0 0 1 1 re f", ePDFA2b, {"0 0 1 1 re", "f"}},
        {"/A BMC EMC EMC", ePDFA2b, {"/A BMC", "EMC"}},
        {"/OC /OC1 BDC /A BMC EMC EMC", ePDFA1b, {"/A BMC", "EMC"}},
        {"/OC /OC1 BDC /A BMC EMC EMC", ePDFA2b, {"/OC /OC1 BDC", "/A BMC", "EMC", "EMC"}},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, resources, extra), c.target);
        EXPECT_EQ(Lines(r.content), c.lines) << c.content << "\n" << r.content;
    }
}
