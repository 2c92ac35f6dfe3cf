// The converter's stream-data rules on documents that pdfdoccopier_streams_peer.py makes
// with pikepdf and PIL: LZW and JPEG 2000 re-encoded by target, faulty data re-encoded
// with the normalised filter, image dimensions recovered from the JPEG data (qpdf --json
// shows the new Width and Height) or the image removed (also the 10^6 x 10^6 claim),
// transfer functions applied to the samples, matte undone for PDF/A-1, forms rewritten
// with the resources their content uses; JPEG 2000 data without ColorSpace made JPEG with
// both from the data, Matte that cannot be undone, image masks that claim 8 bits. Every
// output passes qpdf --check.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfaconv/pdfa_peer_testutil.h"
#include "document/pdfdoc_testutil.h"
#include "pdfaconv/content/pdfconvcontent_testutil.h"
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace PDF;
using pdfconvtest::CCodeHandler;
using pdfconvtest::CContentConverter;
using pdfconvtest::Findings;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string const& Fixtures()
{
    static std::string const dir =
        pdfapeer::RunFixtureScript("pdfdoccopier_streams_peer.py", "pdfa-streams", "fixtures");
    return dir;
}

#define SKIP_WITHOUT_FIXTURES()                                                                                       \
    if (Fixtures().empty() || !vorlex_test::HaveTool("qpdf"))                                                         \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and PIL, and qpdf"

struct SOutput {
    std::string pdf;
    std::map<std::string, std::string> facts;
    std::vector<std::string> events;
    std::string check;
};

SOutput Convert(std::string const& fixture, TPDFCompliance compliance, std::map<std::string, int> const& flags = {})
{
    SOutput out;
    CCodeHandler handler;
    CContentConverter converter(&handler);
    converter.flagsByPath = flags;
    out.pdf = converter.Convert(vorlex_test::ReadFile(Fixtures() + "/" + fixture), compliance);
    out.events = converter.events;
    converter.Close();
    if (out.pdf.empty())
        return out;
    std::string const path = vorlex_test::ScratchPath("out-" + std::to_string(compliance) + "-" + fixture);
    vorlex_test::WriteFile(path, out.pdf);
    out.check = pdfapeer::QpdfCheck(path);
    out.facts = pdfapeer::PeerFacts("pdfdoccopier_streams_peer.py", "facts", path);
    return out;
}

int Count(std::vector<std::string> const& v, std::string const& s)
{
    int n = 0;
    for (auto const& e : v)
        n += e == s;
    return n;
}

} // namespace

TEST(PdfaStreams, FiltersByTarget)
{
    SKIP_WITHOUT_FIXTURES();
    std::map<std::string, int> const faulty = {{"Resources/XObject/FaultyFl", 0x80}};
    SOutput const a1 = Convert("filters.pdf", ePDFA1b, faulty);
    ASSERT_FALSE(a1.pdf.empty());
    EXPECT_EQ(a1.check, "");
    auto f1 = a1.facts;
    EXPECT_EQ(f1["Lzw.Filter"], "/FlateDecode");
    EXPECT_EQ(f1["A85Lzw.Filter"], "/FlateDecode");
    EXPECT_EQ(f1["Lzw.first"], "000080");
    EXPECT_EQ(f1["A85Lzw.first"], "000080");
    // An 8-bit RGB JPEG 2000 image becomes a JPEG with the quality.
    EXPECT_EQ(f1["JpxRgb.Filter"], "/DCTDecode");
    EXPECT_EQ(f1["JpxRgb.Quality"], "80");
    EXPECT_EQ(f1["JpxRgb.size"], "16x16");
    EXPECT_EQ(f1["FaultyFl.Filter"], "/FlateDecode");
    EXPECT_EQ(f1["FaultyFl.first"], "000080");
    EXPECT_EQ(f1["Flate.Filter"], "/FlateDecode");
    for (auto const& [key, value] : f1)
        EXPECT_NE(key[0], '!') << key;

    SOutput const a2 = Convert("filters.pdf", ePDFA2b);
    ASSERT_FALSE(a2.pdf.empty());
    EXPECT_EQ(a2.check, "");
    auto f2 = a2.facts;
    EXPECT_EQ(f2["Lzw.Filter"], "/FlateDecode");
    EXPECT_EQ(f2["JpxRgb.Filter"], "/JPXDecode");
    // Not flagged: kept as written.
    EXPECT_EQ(f2["FaultyFl.Filter"], "/Fl");
}

TEST(PdfaStreams, DimensionsRecoveredOrImageRemoved)
{
    SKIP_WITHOUT_FIXTURES();
    std::map<std::string, int> const flags = {{"Resources/XObject/Short", 0x100},
                                              {"Resources/XObject/Empty", 0x100},
                                              {"Resources/XObject/Huge", 0x100}};
    SOutput const out = Convert("dimensions.pdf", ePDFA2b, flags);
    ASSERT_FALSE(out.pdf.empty());
    EXPECT_EQ(out.check, "");
    auto f = out.facts;
    EXPECT_EQ(f["Short.json/Width"], "100");
    EXPECT_EQ(f["Short.json/Height"], "50");
    EXPECT_EQ(f["Short.size"], "100x50");
    // The other two are gone with their resource entries.
    EXPECT_EQ(f.count("Empty.Filter"), 0u);
    EXPECT_EQ(f.count("Huge.Filter"), 0u);
    EXPECT_EQ(Count(out.events, "Recovered image dimensions from image compression filter."), 1);
    EXPECT_EQ(Count(out.events, "Removed corrupt image that cannot be repaired."), 1);
}

TEST(PdfaStreams, TransferFunctionsApplied)
{
    SKIP_WITHOUT_FIXTURES();
    SOutput const out = Convert("transfer.pdf", ePDFA2b);
    ASSERT_FALSE(out.pdf.empty());
    EXPECT_EQ(out.check, "");
    auto f = out.facts;
    // Inverted by the four functions (0 0 128 becomes 255 255 127), Decode gone.
    EXPECT_EQ(f["Tr4.first"], "ffff7f");
    EXPECT_EQ(f["Tr4.Decode"], "False");
    // Identity: unchanged.
    EXPECT_EQ(f["TrId.first"], "000080");
    // One bit gray under one function: Indexed with the two mapped entries.
    EXPECT_EQ(f["Tr1bit.cs"], "/Indexed");
    EXPECT_EQ(f["Tr1bit.lookup"], "ff00");
}

TEST(PdfaStreams, MatteUndoneForPdfA1Only)
{
    SKIP_WITHOUT_FIXTURES();
    SOutput a1 = Convert("matte.pdf", ePDFA1b);
    ASSERT_FALSE(a1.pdf.empty());
    EXPECT_EQ(a1.check, "");
    // 0.5 + (v - 0.5) x 255 / 128 recovers about 200 100 50.
    std::string const first = a1.facts["Matted.first"];
    ASSERT_EQ(first.size(), 6u);
    int const r = std::stoi(first.substr(0, 2), nullptr, 16);
    int const b = std::stoi(first.substr(4, 2), nullptr, 16);
    EXPECT_NEAR(r, 200, 3);
    EXPECT_NEAR(b, 50, 3);
    SOutput a2 = Convert("matte.pdf", ePDFA2b);
    EXPECT_EQ(a2.facts["Matted.first"], "a37158");
}

TEST(PdfaStreams, FormsRewrittenWithUsedResources)
{
    SKIP_WITHOUT_FIXTURES();
    SOutput const out = Convert("forms.pdf", ePDFA2b);
    ASSERT_FALSE(out.pdf.empty());
    EXPECT_EQ(out.check, "");
    auto f = out.facts;
    // The form without Resources drew with the page's F1; only F1 reached its copy.
    EXPECT_EQ(f["Inherit.gs"], "F1");
    EXPECT_EQ(f["Inherit.Filter"], "/FlateDecode");
    EXPECT_NE(f["Inherit.content"].find("/F1 gs"), std::string::npos) << f["Inherit.content"];
    // Empty content without BBox: [0 0 100 100].
    EXPECT_EQ(f["EmptyForm.BBox"], "0.0,0.0,100.0,100.0");
}

// ---------------------------------------------------------------------------------------
// Our validator on the output

TEST(PdfaStreams, ValidatorFindsNoneOfTheRepairedFamilies)
{
    SKIP_WITHOUT_FIXTURES();
    // Operands beyond 32767, a save nesting past the PDF/A-1 limit, LZW and JPEG 2000 data.
    std::string const input = vorlex_test::ReadFile(Fixtures() + "/limits.pdf");
    ASSERT_FALSE(input.empty());
    CCodeHandler handler;
    CContentConverter converter(&handler);
    converter.bNesting = true;
    std::string const output = converter.Convert(input, ePDFA1b);
    converter.Close();
    ASSERT_FALSE(output.empty());
    std::set<TPDFErrorCode> const before = Findings(input, ePDFA1b);
    std::set<TPDFErrorCode> const after = Findings(output, ePDFA1b);
    std::string gone, kept;
    for (TPDFErrorCode c : before) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "0x%08X ", c);
        (after.count(c) ? kept : gone) += sz;
    }
    // The save depth and the prohibited filter values (LZW, JPEG 2000) are repaired.
    for (TPDFErrorCode code : {0x8041031Du, 0x00418608u}) {
        EXPECT_TRUE(before.count(code)) << std::hex << code << " gone: " << gone << " kept: " << kept;
        EXPECT_FALSE(after.count(code)) << std::hex << code << " gone: " << gone << " kept: " << kept;
    }
}

// ---------------------------------------------------------------------------------------
// Images whose re-encoding once lost what the new data needs

namespace {

std::string Hex(std::set<TPDFErrorCode> const& codes)
{
    std::string out;
    for (TPDFErrorCode c : codes) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "0x%08X ", c);
        out += sz;
    }
    return out;
}

} // namespace

TEST(PdfaStreams, JpegFromJpeg2000GetsSpaceAndDepthOfTheData)
{
    SKIP_WITHOUT_FIXTURES();
    // The dictionaries leave ColorSpace and BitsPerComponent to the JPEG 2000 data.
    SOutput const a1 = Convert("jpxbare.pdf", ePDFA1b);
    ASSERT_FALSE(a1.pdf.empty());
    EXPECT_EQ(a1.check, "");
    auto f = a1.facts;
    for (std::string const name : {"JpxBare", "JpxBareGray"}) {
        EXPECT_EQ(f[name + ".Filter"], "/DCTDecode") << name;
        EXPECT_EQ(f[name + ".bpc"], "8") << name;
        EXPECT_FALSE(f[name + ".cs"].empty()) << name;
        EXPECT_EQ(f[name + ".size"], "16x16") << name;
    }
    // The RGB image starts with 0 0 128 (JPEG keeps it within a few steps).
    std::string const first = f["JpxBare.first"];
    ASSERT_EQ(first.size(), 6u) << f["JpxBare.image"];
    EXPECT_NEAR(std::stoi(first.substr(4, 2), nullptr, 16), 128, 8);
    // 16 bits cannot be JPEG: Flate, and 8 bits since PDF/A-1 has no 16-bit samples.
    EXPECT_EQ(f["JpxBare16.Filter"], "/FlateDecode");
    EXPECT_EQ(f["JpxBare16.bpc"], "8");
    EXPECT_FALSE(f["JpxBare16.cs"].empty());
    EXPECT_EQ(f["JpxBare16.length"], "256");
    std::set<TPDFErrorCode> const findings = Findings(a1.pdf, ePDFA1b);
    // Neither a missing key nor a wrong value (16 bits, or none) for the images.
    EXPECT_FALSE(findings.count(0x80410604u)) << Hex(findings);
    EXPECT_FALSE(findings.count(0x80410607u)) << Hex(findings);

    // PDF/A-2 keeps the JPEG 2000 data and its dictionary as they were.
    SOutput a2 = Convert("jpxbare.pdf", ePDFA2b);
    ASSERT_FALSE(a2.pdf.empty());
    EXPECT_EQ(a2.facts["JpxBare.Filter"], "/JPXDecode");
    EXPECT_EQ(a2.facts.count("JpxBare.bpc"), 0u);
    std::set<TPDFErrorCode> const findings2 = Findings(a2.pdf, ePDFA2b);
    EXPECT_FALSE(findings2.count(0x80410604u)) << Hex(findings2);
}

TEST(PdfaStreams, MatteThatCannotBeUndoneKeepsTheSamples)
{
    SKIP_WITHOUT_FIXTURES();
    // Matte with two values for RGB, and Matte over a one-bit mask: the samples stay as
    // they are and the output has no Matte.
    SOutput const a1 = Convert("mattelen.pdf", ePDFA1b);
    ASSERT_FALSE(a1.pdf.empty());
    EXPECT_EQ(a1.check, "");
    auto f = a1.facts;
    for (std::string const name : {"MatteShort", "MatteOneBit"}) {
        EXPECT_EQ(f[name + ".length"], "192") << name;
        EXPECT_EQ(f[name + ".first"], "a37158") << name;
        EXPECT_NE(f[name + ".SMask.Matte"], "True") << name;
    }
    std::set<TPDFErrorCode> const findings = Findings(a1.pdf, ePDFA1b);
    EXPECT_FALSE(findings.count(0x80410604u)) << Hex(findings);
}

TEST(PdfaStreams, ImageMaskDataSizedByOneBitPerSample)
{
    SKIP_WITHOUT_FIXTURES();
    // 8 x 8 masks whose dictionaries say 8 bits: 8 bytes of data, not 64.
    std::map<std::string, int> const flags = {{"Resources/XObject/MaskShort", 0x100}};
    SOutput const out = Convert("maskbits.pdf", ePDFA2b, flags);
    ASSERT_FALSE(out.pdf.empty());
    EXPECT_EQ(out.check, "");
    auto f = out.facts;
    EXPECT_EQ(f["MaskLzw.Filter"], "/FlateDecode");
    for (std::string const name : {"MaskLzw", "MaskShort"}) {
        EXPECT_EQ(f[name + ".length"], "8") << name;
        EXPECT_EQ(f[name + ".bpc"], "1") << name;
        EXPECT_EQ(f[name + ".ImageMask"], "True") << name;
        EXPECT_EQ(f.count(name + ".cs"), 0u) << name;
    }
    std::set<TPDFErrorCode> const findings = Findings(out.pdf, ePDFA2b);
    EXPECT_FALSE(findings.count(0x80410604u)) << Hex(findings);
}

// ---------------------------------------------------------------------------------------
// Structure elements read by the content rewriter are let go once the content is written

namespace {

// Objects 1 to 4: catalog, pages, page (StructParents 0), page content; 5 the tree root,
// 6 to 8 the page's elements (8 with ActualText), 9 the page's parent-tree entry, 10 a
// form with StructParents 1, 11 its element, 12 its entry.
std::string TaggedInput()
{
    std::string const page = "/P << /MCID 0 >> BDC 0 0 1 1 re f EMC /P << /MCID 2 >> BDC 0 0 2 2 re f EMC /Fm Do";
    return pdfdoctest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /StructParents 0 "
        "/Resources << /XObject << /Fm 10 0 R >> >> >>",
        pdfconvtest::Stream(page),
        "<< /Type /StructTreeRoot /ParentTree << /Nums [0 9 0 R 1 12 0 R] >> /K [6 0 R 7 0 R 8 0 R 11 0 R] >>",
        "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 0 >>",
        "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 1 >>",
        "<< /Type /StructElem /S /P /P 5 0 R /Pg 3 0 R /K 2 /ActualText (Hello) >>",
        "[6 0 R 7 0 R 8 0 R]",
        pdfconvtest::Stream("/Span << /MCID 0 >> BDC 0 0 3 3 re f EMC",
                     "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /StructParents 1"),
        "<< /Type /StructElem /S /Span /P 5 0 R /Pg 3 0 R /K 0 /ActualText (Form) >>",
        "[11 0 R]",
    });
}

bool IsLoaded(CFile* pFile, int nNumber)
{
    CObjectPtr const p = pFile->GetObject(nNumber, 0);
    auto const* pIndirect = dynamic_cast<CIndirectObject const*>(p.get());
    return pIndirect && pIndirect->GetLoadedValue() != nullptr;
}

std::string ContentOf(std::string const& pdf, int nPage, char const* szXObject = nullptr)
{
    CCodeHandler handler;
    CDocument document(&handler);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(pdf.data(), pdf.size()));
    if (!document.Open(pIn.get(), CTextString(), false))
        return std::string();
    CPage page = document.GetPage(nPage);
    CByteStreamPtr pContent = page.GetContent();
    if (szXObject) {
        CObjectPtr const pPage = page;
        pContent = pPage->GetEntry("Resources")->GetEntry("XObject")->GetEntry(szXObject)->GetDecodedStream();
    }
    if (!pContent.IsValid())
        return std::string();
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pContent.get());
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(PdfaStreams, StructureElementsUnloadedOnceContentIsWritten)
{
    for (bool const bRemove : {true, false}) {
        CCodeHandler handler;
        CContentConverter converter(&handler);
        converter.bRemoveStructure = bRemove;
        std::string const out = converter.Convert(TaggedInput(), ePDFA2b);
        ASSERT_FALSE(out.empty());
        CFile* const pInput = converter.GetInputDocument()->GetFile();
        ASSERT_NE(pInput, nullptr);
        // The page's and the form's elements and entries are read no more.
        for (int n : {6, 7, 8, 9, 11, 12})
            EXPECT_FALSE(IsLoaded(pInput, n)) << "object " << n << (bRemove ? " (structure removed)" : " (kept)");
        converter.Close();
        if (bRemove) {
            // ActualText still reaches the marked content of page and form.
            EXPECT_NE(ContentOf(out, 1).find("/ActualText (Hello)"), std::string::npos) << ContentOf(out, 1);
            EXPECT_NE(ContentOf(out, 1, "Fm").find("/ActualText (Form)"), std::string::npos)
                << ContentOf(out, 1, "Fm");
        }
        std::set<TPDFErrorCode> const findings = Findings(out, ePDFA2b);
        EXPECT_FALSE(findings.count(0x80410604u)) << Hex(findings);
    }
}
