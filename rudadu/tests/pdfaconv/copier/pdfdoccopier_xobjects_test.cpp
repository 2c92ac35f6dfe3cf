// The converter's XObject and image dictionary rules, soft masks turned into stencil
// masks for PDF/A-1, and the hatch pattern of simulated transparent fills.
//
// Inputs are written by pdfdoccopier_xobjects_fixtures.py (pikepdf); the outputs are
// read back by the same script (pikepdf), qpdf and pdfimages, and our validator checks
// them.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfaconv/pdfa_peer_testutil.h"
#include "document/pdfcolor_testutil.h"
#include "pdfaconv/content/pdfconvcontent_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdffile.h>

#include <gtest/gtest.h>

#include <duzuru/core/ruvobject.h>

#include <iostream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using pdfconvtest::CCodeHandler;
using pdfconvtest::CContentConverter;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string const& Fixtures()
{
    static std::string const dir =
        pdfapeer::RunFixtureScript("pdfdoccopier_xobjects_fixtures.py", "pdfa-xobjects", "fixtures");
    return dir;
}

#define SKIP_WITHOUT_FIXTURES()                                                                                       \
    if (Fixtures().empty() || !vorlex_test::HaveTool("qpdf"))                                                         \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, and qpdf"

bool Present(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// The entries of a dictionary in their order, "Key=value" with simple values written out.
std::string Entries(CObjectPtr const& p)
{
    std::ostringstream s;
    CObject* const pObject = p.operator->();
    int const nEnd = pObject->GetEnd();
    for (int i = pObject->GetBegin(); i != nEnd;) {
        CObjectPtr const pValue = pObject->GetValue(i);
        s << (s.tellp() > 0 ? " " : "") << pObject->GetKey(i) << "=";
        if (pValue->IsInteger())
            s << "i" << pValue->Tell();
        else if (pValue->IsReal())
            s << "r" << pValue->GetRealValue();
        else if (pValue->IsArray()) {
            s << "[";
            for (int j = 0; j < pValue->GetSize(); ++j) {
                CObjectPtr const pElement = pValue->GetAt(j);
                s << (j ? " " : "") << (pElement->IsReal() ? "r" : "i") << pElement->GetRealValue();
            }
            s << "]";
        } else if (pValue->IsDictionary())
            s << "<<" << pValue->GetSize() << ">>";
        else
            s << "?";
        int const nNext = pObject->GetNext(i);
        i = nNext > i ? nNext : nEnd;
    }
    return s.str();
}

std::string DataOf(CObjectPtr const& p)
{
    CByteStreamPtr const pData = p->GetDecodedStream();
    if (!pData.IsValid())
        return "<no data>";
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pData.get());
    return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------
// The hatch pattern

// Asks for the pattern of each matrix once the pages are copied and records what it got.
class CPatternConverter : public CContentConverter {
public:
    using CContentConverter::CContentConverter;
    bool OnCopyCatalog() override
    {
        bool const bDone = CContentConverter::OnCopyCatalog();
        for (CTransformMatrix const& m : matrices) {
            CObjectPtr const pPattern = GetTranspTilingPattern(m);
            patterns.push_back(pPattern.get());
            numbers.push_back(Present(pPattern) ? pPattern->GetObjNumber() : 0);
            entries.push_back(Present(pPattern) ? Entries(pPattern) : "none");
            data.push_back(Present(pPattern) ? DataOf(pPattern) : "none");
        }
        return bDone;
    }
    std::vector<CTransformMatrix> matrices;
    std::vector<void const*> patterns;
    std::vector<int> numbers;
    std::vector<std::string> entries;
    std::vector<std::string> data;
};

std::string const c_hatch = "0 w -10 -2.5 m 5 12.5 l -7.5 -2.5 m 7.5 12.5 l -5 -2.5 m 10 12.5 l "
                            "-2.5 -2.5 m 12.5 12.5 l 0 -2.5 m 15 12.5 l 2.5 -2.5 m 17.5 12.5 l "
                            "5 -2.5 m 20 12.5 l s";
std::string const c_entries = "PatternType=i1 PaintType=i2 TilingType=i1 BBox=[i0 i0 i10 i10] XStep=r10 YStep=r10 "
                              "Resources=<<0>>";

TEST(PdfaXObjects, HatchPatternEntriesAndContent)
{
    SKIP_WITHOUT_FIXTURES();
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    CCodeHandler handler;
    CPatternConverter converter(&handler);
    converter.matrices = {
        CTransformMatrix(1, 0, 0, 1, 0, 0),           // 0: identity, no Matrix
        CTransformMatrix(2, 0, 0, 2, 100, 100),       // 1
        CTransformMatrix(2, 0, 0, 2, 0, 0),           // 2: shares 1
        CTransformMatrix(0.12344, 0, 0, 1, 0, 0),     // 3
        CTransformMatrix(0.12341, 0, 0, 1, 5, 5),     // 4: shares 3 (four decimals agree)
        CTransformMatrix(0, 0, 0, 0, 0, 0),           // 5: singular, no Matrix
        CTransformMatrix(nan, 0, 0, 1, 0, 0),         // 6: not finite, no Matrix
        CTransformMatrix(inf, 0, 0, -inf, 0, 0),      // 7
        CTransformMatrix(1e-6, 0, 0, 1e-6, 0, 0),     // 8: zero to four decimals: shares 5
        CTransformMatrix(1e300, -1e300, 1e300, 1e300, 0, 0), // 9: huge, bounded key
        CTransformMatrix(0, 1, -1, 0, 0, 0),          // 10: turned by 90 degrees
        CTransformMatrix(1, 1, 1, 1.00002, 0, 0),     // 11: inverse beyond the operand limit
    };
    std::string const pdf = converter.Convert(vorlex_test::ReadFile(Fixtures() + "/plain.pdf"), ePDFA1b);
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(converter.patterns.size(), converter.matrices.size());
    for (std::size_t i = 0; i < converter.patterns.size(); ++i) {
        ASSERT_NE(converter.patterns[i], nullptr) << i;
        EXPECT_EQ(converter.data[i], c_hatch) << i;
        EXPECT_EQ(converter.entries[i].substr(0, c_entries.size()), c_entries) << i;
    }
    EXPECT_EQ(converter.entries[0], c_entries);
    EXPECT_EQ(converter.entries[1], c_entries + " Matrix=[r0.5 r0 r0 r0.5 i0 i0]");
    EXPECT_EQ(converter.patterns[1], converter.patterns[2]);
    EXPECT_EQ(converter.patterns[3], converter.patterns[4]);
    EXPECT_NE(converter.patterns[0], converter.patterns[1]);
    EXPECT_NE(converter.patterns[1], converter.patterns[3]);
    for (int i : {5, 6, 7, 8, 9, 11})
        EXPECT_EQ(converter.entries[i], c_entries) << i;
    EXPECT_EQ(converter.patterns[8], converter.patterns[5]);
    EXPECT_NE(converter.patterns[9], converter.patterns[5]);
    EXPECT_NE(converter.patterns[6], converter.patterns[7]);
    EXPECT_EQ(converter.entries[10], c_entries + " Matrix=[r0 r-1 r1 r0 i0 i0]");
    // Distinct keys, distinct objects.
    std::set<void const*> const distinct(converter.patterns.begin(), converter.patterns.end());
    EXPECT_EQ(distinct.size(), converter.patterns.size() - 3);

    // The written objects as qpdf reads them: not in object streams, stream data as made.
    std::string const path = vorlex_test::ScratchPath("hatch.pdf");
    vorlex_test::WriteFile(path, pdf);
    int status = 0;
    std::string const shown =
        RunCommand("qpdf --show-object=" + std::to_string(converter.numbers[1]) + " " + ShellQuote(path), &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("/PaintType 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/Matrix [ 0.5 0 0 0.5 0 0 ]"), std::string::npos) << shown;
    std::string const raw = RunCommand("qpdf --show-object=" + std::to_string(converter.numbers[1]) +
                                           " --raw-stream-data " + ShellQuote(path),
                                       &status);
    EXPECT_EQ(raw, c_hatch);
    converter.Close();
}

// ---------------------------------------------------------------------------
// Conversions of the fixtures, read back

struct SOutput {
    std::string pdf;
    std::string path;
    std::map<std::string, std::string> facts;
    std::vector<std::string> events;
    std::string check;
    std::string Fact(std::string const& key) const
    {
        auto const it = facts.find(key);
        return it == facts.end() ? "<none>" : it->second;
    }
};

// A converter that, with a name, also copies that XObject of page 1 once the pages are
// done, when no graphics state is in force.
class CXObjectConverter : public CContentConverter {
public:
    using CContentConverter::CContentConverter;
    bool OnCopyCatalog() override
    {
        if (!unplaced.empty()) {
            CObjectPtr const pPage = GetInputDocument()->GetPage(1);
            CObjectPtr const pInput = pPage->GetEntry("Resources")->GetEntry("XObject")->GetEntry(unplaced.c_str());
            RUV::CValueGuard<TKind> const kind(m_pCurrentNode, g_aXObject);
            CObjectPtr const pCopy = OnTraverse(pInput);
            CObjectPtr const pMask = Present(pCopy) ? pCopy->GetEntry("Mask") : CObjectPtr();
            if (Present(pMask))
                unplacedMaskWidth = std::to_string(pMask->GetEntry("Width")->GetIntegerValue());
        }
        return CContentConverter::OnCopyCatalog();
    }
    std::string unplaced;
    std::string unplacedMaskWidth = "<none>";
};

SOutput Convert(std::string const& fixture, TPDFCompliance compliance, std::map<std::string, int> const& flags = {},
                std::string const& unplaced = std::string())
{
    SOutput out;
    CCodeHandler handler;
    CXObjectConverter converter(&handler);
    converter.flagsByPath = flags;
    converter.unplaced = unplaced;
    out.pdf = converter.Convert(vorlex_test::ReadFile(Fixtures() + "/" + fixture), compliance);
    out.events = converter.events;
    if (!unplaced.empty())
        out.facts[unplaced + ".Mask.Width"] = converter.unplacedMaskWidth;
    converter.Close();
    if (out.pdf.empty())
        return out;
    out.path = vorlex_test::ScratchPath("out-" + std::to_string(compliance) + "-" + fixture);
    vorlex_test::WriteFile(out.path, out.pdf);
    out.check = pdfapeer::QpdfCheck(out.path);
    // What the converter noted above stays.
    pdfapeer::AddFacts(out.facts, pdfapeer::PeerOutput("pdfdoccopier_xobjects_fixtures.py", "facts", out.path), true);
    return out;
}

int Count(std::vector<std::string> const& v, std::string const& s)
{
    int n = 0;
    for (auto const& e : v)
        n += e == s;
    return n;
}

std::string AllFacts(SOutput const& out)
{
    std::string s;
    for (auto const& [k, v] : out.facts)
        s += k + "=" + v + "\n";
    return s;
}

// Our validator on a PDF/A-1b output (or one of the given target): the findings about
// XObjects, masks and transparency, one per line, then any other finding but the
// document metadata the page copies here do not write ("other: ...").
std::string XObjectFindings(std::string const& pdf, std::set<std::string> const& ignored = {},
                            TPDFCompliance compliance = ePDFA1b)
{
    pdfaconv::CWholeSetup check(pdf);
    check.Run(compliance);
    if (!check.m_bOpened)
        return "not opened";
    std::vector<TPDFErrorCode> const codes = {0x00418607, 0x00418608, 0x00418609, 0x0041860C, 0x0041861D,
                                              0x0041862E, 0x80410218, 0x80410604, 0x80410607};
    std::string out;
    for (std::string const& finding : check.m_validator.Findings(codes))
        if (!ignored.count(finding))
            out += finding + "\n";
    for (std::string const& other : check.m_validator.FindingsBut({pdfaconv::c_noDocumentMetadata}))
        if (!ignored.count(other) && std::find(codes.begin(), codes.end(), std::stoul(other.substr(2, 8), nullptr, 16)) ==
                                         codes.end())
            out += "other: " + other + "\n";
    return out;
}

// The sorted keys of an image with the entries every copy has, and the extra ones.
std::string ImageKeys(std::set<std::string> extra = {}, std::set<std::string> const& without = {})
{
    for (char const* sz : {"BitsPerComponent", "ColorSpace", "Filter", "Height", "Subtype", "Type", "Width"})
        extra.insert(sz);
    std::string out;
    for (auto const& key : extra)
        if (!without.count(key))
            out += (out.empty() ? "" : ",") + key;
    return out;
}

TEST(PdfaXObjects, DictionaryDropListsPerKind)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szName;
        std::string keysA2;
        std::string keysA1; // empty: as for PDF/A-2
    };
    std::string const formKeys = "BBox,Filter,Resources,Subtype";
    std::vector<SCase> const cases = {
        // Forms: OPI, PS, Subtype2, Ref, Interpolate, Intent /Relative, a string Name and a
        // wrong Type go; the transparency group only for PDF/A-1. A form known by its BBox
        // gets Subtype and loses Type /Foo. An XObject of no kind (neither image nor
        // form) is not drawn, so it is not in the output's resources.
        {"FormPat", "BBox,Filter,Group,Resources,Subtype", formKeys},
        {"FormFoo", "BBox,Filter,Name,Resources,Subtype", ""},
        {"Generic", "<none>", ""},
        // An image mask loses Mask, SMask, SMaskInData, ColorSpace and Interpolate.
        {"ImgMask8", ImageKeys({"ImageMask"}, {"ColorSpace"}), ""},
        {"ImgKeys", ImageKeys({"Intent", "Name"}), ""},
        {"ImgNoType", ImageKeys({}, {"Type"}), ""},
        {"IntRelativeColorimetric", ImageKeys({"Intent"}), ""},
        {"IntAbsoluteColorimetric", ImageKeys({"Intent"}), ""},
        {"IntPerceptual", ImageKeys({"Intent"}), ""},
        {"IntSaturation", ImageKeys({"Intent"}), ""},
        {"IntRelative", ImageKeys(), ""},
        {"IntNumber", ImageKeys(), ""},
        {"NameString", ImageKeys(), ""},
        {"CkOk", ImageKeys({"Mask"}), ""},
        {"Ck256", ImageKeys(), ""},
        {"CkReversed", ImageKeys(), ""},
        {"CkFour", ImageKeys(), ""},
        {"CkNegative", ImageKeys(), ""},
        {"CkFourBits", ImageKeys({"Mask"}), ""},
        {"CkFourBits16", ImageKeys(), ""},
        {"MaskStream", ImageKeys({"Mask"}), ""},
        {"MaskNotMask", ImageKeys(), ""},
        {"MaskName", ImageKeys(), ""},
        {"SmRgb", ImageKeys({"SMask"}), ImageKeys({"Mask"})},
        {"SmName", ImageKeys(), ""},
        {"Flagged", ImageKeys(), ""},
    };
    for (TPDFCompliance compliance : {ePDFA2b, ePDFA1b}) {
        bool const bA1 = compliance == ePDFA1b;
        SOutput const out = Convert("dictionaries.pdf", compliance, {{"Resources/XObject/Flagged", 0x4000}});
        ASSERT_FALSE(out.pdf.empty());
        EXPECT_EQ(out.check, "");
        for (SCase const& c : cases) {
            std::string const& expected = bA1 && !c.keysA1.empty() ? c.keysA1 : c.keysA2;
            EXPECT_EQ(out.Fact(std::string(c.szName) + ".keys"), expected) << c.szName << " " << compliance;
        }
        EXPECT_EQ(Count(out.events, "Repaired corrupt document. The XObject is neither an image nor a form."), 1);
        EXPECT_EQ(out.Fact("FormFoo.Subtype"), "/Form");
        EXPECT_EQ(out.Fact("ImgMask8.BitsPerComponent"), "1");
        EXPECT_EQ(out.Fact("ImgMask8.ImageMask"), "true");
        EXPECT_EQ(out.Fact("CkOk.Mask"), "[0 255 0 255 0 255]");
        EXPECT_EQ(out.Fact("MaskStream.Mask.ImageMask"), "true");
        EXPECT_EQ(out.Fact("MaskStream.Mask.BitsPerComponent"), "1");
        EXPECT_EQ(out.Fact("Flagged.ColorSpace"), "/DeviceGray");
        EXPECT_EQ(out.Fact("ImgKeys.Intent"), "/Perceptual");
        if (!bA1) {
            // The soft mask keeps its opacity and Matte, in gray, without masks of its own.
            EXPECT_EQ(out.Fact("SmRgb.SMask.keys"),
                      "BitsPerComponent,ColorSpace,Filter,Height,Matte,Subtype,Type,Width");
            EXPECT_EQ(out.Fact("SmRgb.SMask.ColorSpace"), "/DeviceGray");
            EXPECT_EQ(out.Fact("SmRgb.SMask.data"), "00102030405060708090a0b0c0d0e0f0");
            EXPECT_EQ(Count(out.events, "Removed corrupt image that cannot be repaired."), 1);
            EXPECT_EQ(Count(out.events, "Removed image soft-mask."), 0);
        } else {
            EXPECT_EQ(out.Fact("SmRgb.Mask.keys"), "Filter,Height,ImageMask,Subtype,Width");
            EXPECT_EQ(Count(out.events, "Removed image soft-mask."), 1);
            EXPECT_EQ(Count(out.events, "Removed corrupt image that cannot be repaired."), 0);
        }
        for (auto const& [key, value] : out.facts)
            EXPECT_NE(key[0], '!') << key;
        if (bA1) {
            EXPECT_EQ(XObjectFindings(out.pdf), "");
        }
    }
}

// pdfimages -list of a file: per image object number the rows of its masks and
// soft masks as "type WxH bpc", and per drawn image "x-ppi y-ppi".
struct SImageList {
    std::map<int, std::vector<std::string>> masks;
    std::map<int, std::string> ppi;
    int nSoftMasks = 0;
};

SImageList ListImages(std::string const& path)
{
    SImageList list;
    std::istringstream lines(RunCommand("pdfimages -list " + ShellQuote(path) + " 2>&1"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object, generation, xppi, yppi;
        if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >>
              generation >> xppi >> yppi) ||
            page == "page")
            continue;
        int const nObject = std::atoi(object.c_str());
        if (type == "image")
            list.ppi[nObject] = xppi + " " + yppi;
        else
            list.masks[nObject].push_back(type + " " + width + "x" + height + " " + bpc);
        list.nSoftMasks += type == "smask";
    }
    return list;
}

// The reference dithering of the 8 x 8 ramp of the fixtures (inverted, as the stencil
// mask paints where the soft mask is opaque) with n x n blocks.
std::string ReferenceRamp(int n)
{
    std::string hex;
    static char const digits[] = "0123456789abcdef";
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int const v = 255 - ((x * 16 + y * 2) & 255);
            hex += digits[v >> 4];
            hex += digits[v & 15];
        }
    std::string const path = vorlex_test::ScratchPath("ramp-" + std::to_string(n) + ".txt");
    vorlex_test::WriteFile(path, std::to_string(n) + " 8 8 " + hex + "\n");
    std::string out = RunCommand("/usr/bin/python3 " +
                                 ShellQuote(vorlex_test::SourceDir() + "/pdfupsampledither_reference.py") + " < " +
                                 ShellQuote(path));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(PdfaXObjects, SoftMasksBecomeStencilMasks)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("pdfimages"))
        GTEST_SKIP() << "needs pdfimages";
    // The placements are what poppler reads from the input.
    SImageList const input = ListImages(Fixtures() + "/softmasks.pdf");
    SOutput const out = Convert("softmasks.pdf", ePDFA1b);
    ASSERT_FALSE(out.pdf.empty());
    EXPECT_EQ(out.check, "");
    SImageList const output = ListImages(out.path);
    EXPECT_EQ(output.nSoftMasks, 0);

    struct SCase {
        char const* szName;
        char const* szPlaced; // x-ppi y-ppi of the input image
        char const* szFilter;
        int nWidth, nHeight;
    };
    SCase const cases[] = {
        {"S1", "600 600", "/CCITTFaxDecode", 8, 8},
        {"S1Decode", "600 600", "/CCITTFaxDecode", 8, 8},
        {"TwoLevel", "600 600", "/CCITTFaxDecode", 8, 8},
        // Dithered into blocks: 4 x 4 at 150 dpi, 8 x 8 at 90 dpi.
        {"G150", "150 150", "/FlateDecode", 32, 32},
        {"Four", "150 150", "/FlateDecode", 32, 32},
        {"G90", "90 90", "/FlateDecode", 64, 64},
        {"Short", "90 90", "/FlateDecode", 64, 64},
        // Enlarged to 600 dpi, then dithered; 150 by 100 is in neither band.
        {"G300", "300 300", "/FlateDecode", 16, 16},
        {"Band", "150 100", "/FlateDecode", 32, 48},
        {"ShA", "300 300", "/FlateDecode", 16, 16},
        {"ShB", "300 300", "/FlateDecode", 16, 16},
        // Dithered at its own size: at 600 dpi, and at 0.01 dpi (beyond the budget).
        {"G600", "600 600", "/FlateDecode", 8, 8},
        {"G001", "0.010 0.010", "/FlateDecode", 8, 8},
    };
    for (SCase const& c : cases) {
        std::string const name = c.szName;
        int const nImage = std::atoi(out.Fact(name + ".obj").c_str());
        EXPECT_EQ(out.Fact(name + ".Mask.keys"), std::string(c.szFilter) == "/FlateDecode"
                                                     ? "Filter,Height,ImageMask,Subtype,Width"
                                                     : "DecodeParms,Filter,Height,ImageMask,Subtype,Width")
            << name;
        EXPECT_EQ(out.Fact(name + ".Mask.Filter"), c.szFilter) << name;
        EXPECT_EQ(out.Fact(name + ".Mask.ImageMask"), "true") << name;
        EXPECT_EQ(out.Fact(name + ".Mask.Width"), std::to_string(c.nWidth)) << name;
        EXPECT_EQ(out.Fact(name + ".Mask.Height"), std::to_string(c.nHeight)) << name;
        std::string const size = std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight);
        EXPECT_EQ(output.masks.count(nImage) ? output.masks.at(nImage) : std::vector<std::string>{},
                  std::vector<std::string>{"mask " + size + " 1"})
            << name;
        // The placement in the input, as poppler computes it.
        int const nInput = std::atoi(
            RunCommand("/usr/bin/python3 -c " +
                       ShellQuote("import pikepdf, sys\np = pikepdf.open(sys.argv[1])\n"
                                  "print(p.pages[0].Resources.XObject['/" + name + "'].objgen[0])") +
                       " " + ShellQuote(Fixtures() + "/softmasks.pdf"))
                .c_str());
        EXPECT_EQ(input.ppi.count(nInput) ? input.ppi.at(nInput) : "", c.szPlaced) << name;
    }
    // CCITT Group 4 with the width as Columns; inverted without Decode, as it is with [1 0].
    EXPECT_EQ(out.Fact("S1.Mask.DecodeParms"), "<<Columns K>>");
    EXPECT_EQ(out.Fact("S1.Mask.data"), "4cb34cb34cb34cb3");
    EXPECT_EQ(out.Fact("S1Decode.Mask.data"), "b34cb34cb34cb34c");
    EXPECT_EQ(out.Fact("TwoLevel.Mask.data"), "aaaaaaaaaaaaaaaa");
    // The blocks are the reference's.
    EXPECT_EQ(out.Fact("G150.Mask.data"), ReferenceRamp(4));
    EXPECT_EQ(out.Fact("G90.Mask.data"), ReferenceRamp(8));
    // One stencil mask for the soft mask both images share at one resolution.
    EXPECT_EQ(out.Fact("ShA.Mask.obj"), out.Fact("ShB.Mask.obj"));
    EXPECT_NE(out.Fact("ShA.Mask.obj"), out.Fact("G300.Mask.obj"));
    // No Mask where the soft mask went.
    for (char const* sz : {"SmName", "InData0", "InData1"})
        EXPECT_EQ(out.Fact(std::string(sz) + ".keys"), ImageKeys()) << sz;
    EXPECT_EQ(Count(out.events, "Removed image soft-mask."), 1);
    EXPECT_EQ(Count(out.events, "Removed image soft-mask information of JPEG2000 data."), 1);
    for (auto const& [key, value] : out.facts)
        EXPECT_NE(key[0], '!') << key;
    EXPECT_EQ(XObjectFindings(out.pdf), "");
    // The check sees what the input had.
    EXPECT_NE(XObjectFindings(vorlex_test::ReadFile(Fixtures() + "/softmasks.pdf")), "");
}

TEST(PdfaXObjects, SoftMaskEvents)
{
    SKIP_WITHOUT_FIXTURES();
    std::string const dithered = "Converted image soft-mask to mask using dithering.";
    struct SCase {
        char const* szFixture;
        bool bUnplaced;
        int nWidth;
        int nDithered;
    };
    // Placed at 150 dpi: blocks, no event. At 0.01 dpi the enlargement would pass the
    // budget, and with no graphics state there is no resolution: dithered at the mask's
    // own size, with the event.
    for (SCase const& c : {SCase{"at150.pdf", false, 32, 0}, SCase{"tiny.pdf", false, 8, 1},
                           SCase{"unplaced.pdf", true, 8, 1}}) {
        SOutput const out = Convert(c.szFixture, ePDFA1b, {}, c.bUnplaced ? "Im" : "");
        ASSERT_FALSE(out.pdf.empty()) << c.szFixture;
        EXPECT_EQ(out.check, "") << c.szFixture;
        EXPECT_EQ(out.Fact("Im.Mask.Width"), std::to_string(c.nWidth)) << c.szFixture << "\n" << AllFacts(out);
        EXPECT_EQ(Count(out.events, dithered), c.nDithered) << c.szFixture;
        EXPECT_EQ(XObjectFindings(out.pdf), "") << c.szFixture;
    }
}

TEST(PdfaXObjects, OpacityOfJpegTwoThousandData)
{
    SKIP_WITHOUT_FIXTURES();
    // PDF/A-1: the opacity channel becomes the stencil mask, 4 x 4 blocks at 150 dpi.
    SOutput const a1 = Convert("jpx.pdf", ePDFA1b);
    ASSERT_FALSE(a1.pdf.empty());
    EXPECT_EQ(a1.check, "");
    EXPECT_EQ(a1.Fact("Im.SMaskInData"), "<none>");
    EXPECT_EQ(a1.Fact("Im.Mask.Width"), "32") << AllFacts(a1);
    EXPECT_EQ(a1.Fact("Im.Mask.Height"), "32");
    EXPECT_EQ(a1.Fact("Im.Mask.data"), ReferenceRamp(4));
    EXPECT_EQ(Count(a1.events, "Removed image soft-mask information of JPEG2000 data."), 0);
    // The image itself is re-encoded as JPEG by the stream rules, with the
    // BitsPerComponent and ColorSpace that JPEG data needs (JPEG 2000 data did not).
    EXPECT_EQ(XObjectFindings(a1.pdf), "");
    // PDF/A-2 keeps it.
    SOutput const a2 = Convert("jpx.pdf", ePDFA2b);
    ASSERT_FALSE(a2.pdf.empty());
    EXPECT_EQ(a2.Fact("Im.SMaskInData"), "1");
    EXPECT_EQ(a2.Fact("Im.Mask"), "<none>");
}

// The mean gray of a box of the page (points from the lower left) in a pdftoppm
// rendering at 300 dpi, the box's outer 2 pixels left out.
double MeanGray(pdfcolortest::CImage const& page, double dLeft, double dBottom, double dSide)
{
    double const k = 300.0 / 72.0;
    int const x0 = static_cast<int>(dLeft * k) + 2;
    int const x1 = static_cast<int>((dLeft + dSide) * k) - 2;
    int const y1 = page.nHeight - static_cast<int>(dBottom * k) - 2;
    int const y0 = page.nHeight - static_cast<int>((dBottom + dSide) * k) + 2;
    double dSum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            dSum += page.At(x, y)[0];
    return n ? dSum / n : -1;
}

TEST(PdfaXObjects, StencilMasksCoverWhatTheSoftMasksShowed)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "needs pdftoppm";
    SOutput const out = Convert("coverage.pdf", ePDFA1b);
    ASSERT_FALSE(out.pdf.empty());
    EXPECT_EQ(out.check, "");
    auto render = [](std::string const& path, std::string const& name) {
        std::string const prefix = vorlex_test::ScratchPath(name);
        RunCommand("pdftoppm -r 300 -gray -singlefile " + ShellQuote(path) + " " + ShellQuote(prefix));
        return pdfcolortest::ReadPnm(prefix + ".pgm");
    };
    pdfcolortest::CImage const before = render(Fixtures() + "/coverage.pdf", "coverage-in");
    pdfcolortest::CImage const after = render(out.path, "coverage-out");
    ASSERT_FALSE(before.Empty());
    ASSERT_EQ(after.nWidth, before.nWidth);
    ASSERT_EQ(after.nHeight, before.nHeight);
    struct SPlace {
        char const* szName;
        double dpi, left, bottom;
    };
    // Black seen through a fade from clear to opaque: the mean gray of the box is the
    // mean opacity turned round, in the input as in the dithered output.
    for (SPlace const& p : {SPlace{"A150", 150, 10, 10}, SPlace{"B300", 300, 60, 10}, SPlace{"C90", 90, 100, 100},
                            SPlace{"D600", 600, 10, 120}}) {
        double const dSide = 64 * 72.0 / p.dpi;
        double const dBefore = MeanGray(before, p.left, p.bottom, dSide);
        double const dAfter = MeanGray(after, p.left, p.bottom, dSide);
        EXPECT_GT(dBefore, 100.0) << p.szName;
        EXPECT_LT(dBefore, 155.0) << p.szName;
        EXPECT_NEAR(dAfter, dBefore, 12.0) << p.szName;
    }
    // Outside the images the page stays white.
    EXPECT_NEAR(MeanGray(after, 150, 10, 40), 255.0, 0.5);
}

TEST(PdfaXObjects, SoftMasksThroughTheWholeRun)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("pdfimages"))
        GTEST_SKIP() << "needs pdfimages";
    // Open, validate (the validation's own flags) and convert, as a caller runs it.
    CCodeHandler handler;
    CContentConverter converter(&handler);
    converter.SetCompliance(ePDFA1b);
    std::string const input = vorlex_test::ReadFile(Fixtures() + "/softmasks.pdf");
    CByteStreamPtr const pIn(new RUV::CMemoryStream(input.data(), input.size()));
    std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
    ASSERT_NE(pValidator, nullptr);
    converter.DoValidate(pValidator.get());
    std::string const path = vorlex_test::ScratchPath("softmasks-run-1b.pdf");
    {
        RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
        ASSERT_EQ(converter.DoConvert(pValidator.get(), CByteStreamPtr(pOut.get())), CConverter::eResultOk);
    }
    converter.Close();
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    SImageList const list = ListImages(path);
    EXPECT_EQ(list.nSoftMasks, 0);
    // Every drawn image with a convertible soft mask has one 1-bit mask.
    int nMasks = 0;
    for (auto const& [nObject, masks] : list.masks) {
        EXPECT_EQ(masks.size(), 1u) << nObject;
        for (std::string const& mask : masks) {
            EXPECT_EQ(mask.substr(0, 5), "mask ") << mask;
            EXPECT_EQ(mask.substr(mask.size() - 2), " 1") << mask;
            ++nMasks;
        }
    }
    EXPECT_EQ(nMasks, 13);
    EXPECT_EQ(XObjectFindings(vorlex_test::ReadFile(path)), "");
    // A run as a caller makes it writes the document metadata too: nothing is kept out.
    pdfaconv::CWholeSetup whole(vorlex_test::ReadFile(path));
    whole.Run(ePDFA1b);
    EXPECT_EQ(whole.m_validator.FindingsBut({}), std::vector<std::string>{}) << whole.m_validator.Dump();
}

// A page that uses transparency in an output without output intent (its images are
// gray or RGB, and device colour gets calibrated substitutes) must name its blending
// space: a whole PDF/A-2 or -3 run gives it a transparency group whose CS is the RGB
// substitute, and the output conforms.
TEST(PdfaXObjects, TransparentPageWithoutOutputIntentNamesItsBlendingSpace)
{
    SKIP_WITHOUT_FIXTURES();
    for (char const* szFixture : {"tiny.pdf", "at150.pdf", "coverage.pdf"}) {
        for (TPDFCompliance target : {ePDFA2b, ePDFA3b}) {
            SCOPED_TRACE(std::string(szFixture) + " " + std::to_string(target));
            CCodeHandler handler;
            CContentConverter converter(&handler);
            converter.SetCompliance(target);
            std::string const input = vorlex_test::ReadFile(Fixtures() + "/" + szFixture);
            CByteStreamPtr const pIn(new RUV::CMemoryStream(input.data(), input.size()));
            std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
            ASSERT_NE(pValidator, nullptr);
            converter.DoValidate(pValidator.get());
            std::string const path = vorlex_test::ScratchPath("blending-" + std::to_string(target) + "-" + szFixture);
            {
                RUV::CObjectPtr<RUV::CFileStream> const pOut(
                    new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
                ASSERT_EQ(converter.DoConvert(pValidator.get(), CByteStreamPtr(pOut.get())), CConverter::eResultOk);
            }
            converter.Close();
            EXPECT_EQ(pdfapeer::QpdfCheck(path), "");
            std::string const facts = pdfapeer::Pike("g = p.pages[0].Group\n"
                                                     "print('/OutputIntents' in p.Root, str(g.S), str(g.CS[0]))\n",
                                                     path);
            EXPECT_EQ(facts, "False /Transparency /CalRGB\n");
            pdfaconv::CWholeSetup whole(vorlex_test::ReadFile(path));
            whole.Run(target);
            EXPECT_EQ(whole.m_validator.FindingsBut({}), std::vector<std::string>{}) << whole.m_validator.Dump();
        }
    }
}

// ---------------------------------------------------------------------------
// Image XObjects, groups and XObjects that do not conform as they are

TEST(PdfaXObjects, NonConformingImagesGroupsAndXObjectsAreMended)
{
    SKIP_WITHOUT_FIXTURES();
    std::string const removed = "Removed corrupt image that cannot be repaired.";
    std::string const noKind = "Repaired corrupt document. The XObject is neither an image nor a form.";
    for (TPDFCompliance compliance : {ePDFA2b, ePDFA1b}) {
        bool const bA1 = compliance == ePDFA1b;
        SOutput const out = Convert("mends.pdf", compliance);
        ASSERT_FALSE(out.pdf.empty());
        EXPECT_EQ(out.check, "") << compliance;
        std::string const facts = AllFacts(out);
        struct SFact {
            char const* szKey;
            std::string a2;
            std::string a1; // empty: as for PDF/A-2
        };
        std::vector<SFact> const cases = {
            // Abbreviated keys under their full names, by the rules of those (I is
            // Interpolate, which goes; /RGB and /G are device names, [/I ...] Indexed).
            {"AbAll.keys", ImageKeys({"Decode"}), ""},
            {"AbAll.Width", "4", ""},
            {"AbAll.Decode", "[1 0 1 0 1 0]", ""},
            // The full key wins over its abbreviation.
            {"AbBoth.keys", ImageKeys(), ""},
            {"AbBoth.Width", "4", ""},
            {"AbBoth.BitsPerComponent", "8", ""},
            {"AbMask.keys", "BitsPerComponent,Decode,Filter,Height,ImageMask,Subtype,Type,Width", ""},
            {"AbMask.ImageMask", "true", ""},
            // 12 bits as 16 (PDF/A-1: 8), the colour key through the same table.
            {"D12.BitsPerComponent", "16", "8"},
            {"D12.samples", "0000ffff1231" "80087ff7abca", "00ff12807fab"},
            {"D12.Mask", "[4657 32776 0 65535 0 1600]", "[18 128 0 255 0 6]"},
            // Indexed entries keep their value through Decode, which goes (with the
            // colour key's range, turned round with them).
            {"D3Idx.keys", ImageKeys({"Mask"}), ""},
            {"D3Idx.Mask", "[5 6]", ""},
            {"D3Idx.BitsPerComponent", "8", ""},
            {"D3Idx.samples", "07060504", ""},
            {"D5Gray.BitsPerComponent", "8", ""},
            {"D5Gray.samples", "ff0084", ""},
            {"D16.BitsPerComponent", "16", "8"},
            {"D16.samples", "0000ffff123480007fffabcd", "00ff12807fab"},
            // 32 bits, and images without BitsPerComponent or ColorSpace, are removed;
            // DCT data has 8 bits; a soft mask is gray.
            {"D32.keys", "<none>", ""},
            {"NoBpc.keys", "<none>", ""},
            {"NoCs.keys", "<none>", ""},
            {"NoBpcDct.BitsPerComponent", "8", ""},
            {"D12Dct.BitsPerComponent", "8", ""},
            {"D12Dct.Filter", "/DCTDecode", ""},
            {"SmNoCs.SMask.ColorSpace", "/DeviceGray", "<none>"},
            // Matte stays with the image of the soft mask's size only.
            {"MatteSame.SMask.Matte", "[0 0 0]", "<none>"},
            {"MatteOther.SMask.Matte", "<none>", ""},
            {"MatteOther2.SMask.Matte", "<none>", ""},
            // Groups keep a blending space only (PDF/A-1 has no transparency groups).
            {"GrpLab.Group", "<<S>>", "<none>"},
            {"GrpIdx.Group", "<<S>>", "<none>"},
            // The page's Lab space goes too; the page uses transparency and the copy has
            // no output intent, so the RGB substitute is its blending space.
            {"page.Group", "<<CS S>>", "<none>"},
            // Neither image nor form: not drawn, so not in the resources; PostScript: an
            // empty form.
            {"Foo.keys", "<none>", ""},
            {"NoKind.keys", "<none>", ""},
            {"Ps.Subtype", "/Form", ""},
        };
        for (SFact const& c : cases) {
            std::string const& expected = bA1 && !c.a1.empty() ? c.a1 : c.a2;
            EXPECT_EQ(out.Fact(c.szKey), expected) << c.szKey << " " << compliance << "\n" << facts;
        }
        // Abbreviated device names as the full names are copied (with their substitutes).
        EXPECT_EQ(out.Fact("AbAll.ColorSpace"), out.Fact("D12.ColorSpace"));
        EXPECT_EQ(out.Fact("AbBoth.ColorSpace"), out.Fact("D12.ColorSpace"));
        EXPECT_EQ(out.Fact("AbGray.ColorSpace"), out.Fact("D5Gray.ColorSpace"));
        EXPECT_EQ(out.Fact("AbIndexed.ColorSpace"), "[/Indexed " + out.Fact("D12.ColorSpace") + " 1 (000zzz)]");
        if (!bA1) {
            EXPECT_EQ(out.Fact("GrpRgb.Group"), "<<CS S>>");
            EXPECT_NE(out.Fact("MatteOther.SMask.obj"), out.Fact("MatteSame.SMask.obj"));
            EXPECT_EQ(out.Fact("MatteOther.SMask.obj"), out.Fact("MatteOther2.SMask.obj"));
            EXPECT_EQ(out.Fact("MatteOther.SMask.data"), "0055aaff");
        }
        // (One event per message and run.)
        EXPECT_EQ(Count(out.events, removed), 1) << compliance;
        EXPECT_EQ(Count(out.events, noKind), 1) << compliance;
        for (auto const& [key, value] : out.facts)
            EXPECT_NE(key[0], '!') << key;
        EXPECT_EQ(XObjectFindings(out.pdf, {}, compliance), "") << compliance;
    }
    // The input breaks these rules.
    EXPECT_NE(XObjectFindings(vorlex_test::ReadFile(Fixtures() + "/mends.pdf"), {}, ePDFA2b), "");
}

// 12-bit samples rewritten with 16 (PDF/A-2) or 8 bits (PDF/A-1) draw as the same ramp
// given with those depths does through the same conversion. (No peer reads the 12-bit
// input as written: mupdf and ghostscript draw nothing, poppler takes the third sample of
// two pixels wrong, so the references stand for the input.)
TEST(PdfaXObjects, RewrittenDepthDrawsAsTheInput)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "needs pdftoppm";
    auto render = [](std::string const& path) {
        RunCommand("pdftoppm -r 72 -singlefile " + ShellQuote(path) + " " + ShellQuote(path));
        return pdfcolortest::ReadPnm(path + ".ppm");
    };
    auto psnr = [](pdfcolortest::CImage const& a, pdfcolortest::CImage const& b) {
        if (a.Empty() || a.pixels.size() != b.pixels.size())
            return -1.0;
        double dSum = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i) {
            double const d = double(a.pixels[i]) - double(b.pixels[i]);
            dSum += d * d;
        }
        double const dMse = dSum / double(a.pixels.size());
        return dMse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / dMse);
    };
    // The references read alike in poppler (8 bits rounded from 16).
    EXPECT_GE(psnr(render(Fixtures() + "/ramp16.pdf"), render(Fixtures() + "/ramp8.pdf")), 40.0);
    for (TPDFCompliance compliance : {ePDFA2b, ePDFA1b}) {
        bool const bA1 = compliance == ePDFA1b;
        SOutput const out = Convert("ramp12.pdf", compliance);
        SOutput const reference = Convert(bA1 ? "ramp8.pdf" : "ramp16.pdf", compliance);
        ASSERT_FALSE(out.pdf.empty());
        ASSERT_FALSE(reference.pdf.empty());
        EXPECT_EQ(out.check, "");
        EXPECT_EQ(out.Fact("Ramp.BitsPerComponent"), bA1 ? "8" : "16");
        EXPECT_EQ(out.Fact("Ramp.samples"), reference.Fact("Ramp.samples"));
        pdfcolortest::CImage const after = render(out.path);
        ASSERT_FALSE(after.Empty());
        EXPECT_EQ(psnr(after, render(reference.path)), 99.0) << compliance;
        // The ramp is drawn (not a blank page).
        EXPECT_GT(*std::max_element(after.pixels.begin(), after.pixels.end()) -
                      *std::min_element(after.pixels.begin(), after.pixels.end()),
                  200);
        EXPECT_EQ(XObjectFindings(out.pdf, {}, compliance), "") << compliance;
    }
}

} // namespace
