// Format-neutral images over pdfdoc_image_fixtures.py: the filter chain (the last
// compressing filter decides, earlier ones decoded), the compressions' parameters with
// their defaults and log texts, JBIG2 compressions shared by globals, masks of every kind,
// decode arrays, intents, new samples, soft-mask use with a matte, inline images, image
// files. Peers: mutool info -I, pdfimages -list and mutool show -b/-e of the same objects,
// PIL for extracted files, mutool and qpdf for written ones.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocimagecompression.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include "document/pdfdoc_testutil.h"
#include "syntax/filters/pdfstream_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <libdoc/docdriver.h>

#include "memdoc.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;
using PDFDOC::CImageCompression;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using TStream = RUV::IBasicStream<unsigned char>;

// Checks image wrappers, their compressions and masks against what outside tools report for the
// same PDF objects. Fixtures() runs the Python generator once and yields a folder and a map from
// image name to object number; PdfDocImage opens that PDF anew for each test, and its helpers turn
// a name into a wrapper, the expected bytes or mutool's output. PdfDocImageCreated builds image
// objects in a new file instead, and qpdf can inspect them only after Close(). ReadAll rewinds
// before reading and gives an empty string for a missing stream, so tests check the pointer where
// that difference matters.
std::string ReadAll(TStream* pStream)
{
    std::string out;
    if (!RUV::IsObjectAddress(pStream) || !pStream->Reset())
        return out;
    unsigned char buffer[8192];
    for (uint64_t n; (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

// Error output is dropped and the exit status ignored, so a failing tool shows up only as text
// that does not match.
std::string Shell(std::string const& command)
{
    return RunCommand(command + " 2>/dev/null");
}

// Once filled it is shared read-only by all tests. bReady covers the whole set, bJbig2 only the
// images that need the shared JBIG2 streams; output keeps what the script printed for the failure
// message.
struct SFixtures {
    std::string folder;
    bool bReady = false;
    bool bJbig2 = false;
    std::map<std::string, int> objects;
    std::string output;
};

// Built on first use and kept for the whole run, success or not, so the script never runs twice.
SFixtures const& Fixtures()
{
    static SFixtures const fixtures = [] {
        SFixtures f;
        f.folder = vorlex_test::NewScratchFolder("pdfdoc-images");
        std::string const jbig2 = vorlex_test::SharedTestData("jbig2");
        f.bJbig2 = !jbig2.empty();
        int status = 0;
        // The JBIG2 folder is passed only when it was found; tests that ask for J1 to J4 by name
        // look at bJbig2 first.
        f.output = RunCommand(vorlex_test::Python() + " " +
                       ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_image_fixtures.py") + " " +
                       ShellQuote(f.folder) + (f.bJbig2 ? " " + ShellQuote(jbig2) : std::string()) + " 2>&1",
                   &status);
        std::istringstream index(vorlex_test::ReadFile(f.folder + "/index"));
        std::string name;
        int n = 0;
        // The index holds pairs of name and object number: a line "Plain 7" would give
        // objects["Plain"] = 7. Reading stops at the first pair that does not parse.
        while (index >> name >> n)
            f.objects[name] = n;
        // A script that ended well but left no index is not ready either, since each lookup would
        // miss.
        f.bReady = status == 0 && !f.objects.empty();
        return f;
    }();
    return fixtures;
}

// Each test gets its own document and its own wrapper cache, so neither changed entries nor cached
// wrappers reach the next test.
class PdfDocImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at the first missing tool, and the test body does not run. A
        // script that failed is a failure, not a skip, because the tools themselves are there.
        for (char const* szTool : {"mutool", "pdfimages", "qpdf"})
            if (!vorlex_test::HaveTool(szTool))
                GTEST_SKIP() << szTool << " is needed (mupdf-tools, poppler-utils, qpdf)";
        ASSERT_TRUE(Fixtures().bReady) << "pdfdoc_image_fixtures.py failed (pikepdf and PIL under /usr/bin/python3): "
                                   << Fixtures().output;
        m_pdf = Fixtures().folder + "/images.pdf";
        // Opened per test because some tests change entries of the loaded objects; the file on
        // disk stays as the script wrote it.
        ASSERT_TRUE(m_document.Open(pdfdoctest::ReadStream(m_pdf).get(), PDF::CTextString(), false));
    }

    // An unknown name gives 0. In PDF, object 0 heads the free list and is never an image, so a
    // misspelt name cannot hit a wrong one.
    int Number(std::string const& name) const
    {
        auto const it = Fixtures().objects.find(name);
        return it == Fixtures().objects.end() ? 0 : it->second;
    }
    // Generation 0 is taken for granted for the generator's objects.
    PDF::CImage Image(std::string const& name)
    {
        return PDF::CImage(m_document.GetFile()->GetObject(Number(name), 0));
    }
    // Goes through m_resources, so asking twice for one name gives the same wrapper. The false
    // says that the image is not inline.
    RUV::CObjectPtr<PDFDOC::CImage> Wrap(std::string const& name)
    {
        PDF::CImage image = Image(name);
        return m_resources.CreateImage(image, false, nullptr);
    }
    // For stencil masks, which have a wrapper class and a factory of their own; cached in the same
    // way as Wrap.
    RUV::CObjectPtr<PDFDOC::CImageMask> WrapMask(std::string const& name)
    {
        PDF::CImage image = Image(name);
        return m_resources.CreateImageMask(image, false, nullptr);
    }
    // The wrapper over the image's own PDF colour space, as the completed space would be.
    RUV::CObjectPtr<PDFDOC::CImage> WrapWithSpace(std::string const& name)
    {
        // Built directly and not through m_resources, so each call makes a new wrapper. It still
        // works on the document's own object, and what a setter changes lands there.
        PDF::CImage image = Image(name);
        return RUV::CObjectPtr<PDFDOC::CImage>(
            new PDFDOC::CImage(image.get(), nullptr, image.GetColorSpace(), nullptr, nullptr, false));
    }
    // The bytes the generator saved beside the PDF as NAME.data.
    std::string Data(std::string const& name) const
    {
        return vorlex_test::ReadFile(Fixtures().folder + "/" + name + ".data");
    }
    // The option text goes in unquoted so that it may hold two options: "-b" gives the decoded
    // data, "-b -e" the data as they are stored.
    std::string Show(char const* szOption, std::string const& name) const
    {
        return Shell("mutool show " + std::string(szOption) + " " + ShellQuote(m_pdf) + " " +
                     std::to_string(Number(name)));
    }

    // Declared before the document, which takes its address. Members are destroyed in reverse
    // order, so the handler outlives the document that reports to it.
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    // After the document: the wrappers go before the objects' file.
    PDFDOC::CResources m_resources;
    std::string m_pdf;
};

// The filter of the image's compression, "" when its data are not compressed by a kind.
std::string FilterOf(DOC::IImageBase* pImage, bool bAbbreviated = false)
{
    // The owning pointer stays in scope while the raw one is used. A dynamic_cast of null gives
    // null, so no compression at all ends as "" too.
    RUV::CObjectPtr<DOC::IImageCompression> const pCompression = pImage->GetCompression();
    auto* const p = dynamic_cast<CImageCompression*>(pCompression.get());
    return p ? p->GetFilter(bAbbreviated) : "";
}

// --- Filter chains ----------------------------------------------------------------------

TEST_F(PdfDocImage, TheLastCompressingFilterDecidesEarlierFiltersAreDecoded)
{
    struct SCase {
        char const* szName;
        char const* szFilter;    // the compression's filter, "" for none
        bool bKnownStream;       // the stream equals NAME.data
        bool bStreamIsDecoded;   // the stream equals mutool show -b (no compression)
        bool bStreamIsRaw;       // the stream equals mutool show -e (a single filter)
    };
    // The order in a chain decides. A85DCT reports DCTDecode, and its stream is neither the stored
    // nor the decoded data: only the outer coding is taken off. DCTA85 reports none and hands out
    // decoded samples. RunLength is no compression kind here and is decoded as well. Plain has no
    // filter, so stored and decoded data agree and all three flags hold.
    std::vector<SCase> const cases = {
        {"Plain", "", true, true, true},
        {"Flate", "FlateDecode", true, false, true},
        {"FlatePred", "FlateDecode", true, false, true},
        {"FlateArray", "FlateDecode", true, false, true},
        {"LZW", "LZWDecode", true, false, true},
        {"A85Flate", "FlateDecode", true, false, false},
        {"DCT", "DCTDecode", true, false, true},
        {"A85DCT", "DCTDecode", true, false, false},
        {"RunLength", "", true, true, false},
        {"CCITT", "CCITTFaxDecode", true, false, true},
        {"JPX", "JPXDecode", true, false, true},
        {"DCTA85", "", true, true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        RUV::CObjectPtr<PDFDOC::CImage> const p = Wrap(c.szName);
        // Ends the whole test, since the lines below use the pointer.
        ASSERT_TRUE(p);
        EXPECT_EQ(FilterOf(p), c.szFilter);
        std::string const stream = ReadAll(p->GetStream());
        if (c.bKnownStream) {
            EXPECT_EQ(stream, Data(c.szName));
        }
        // The three flags are independent, so one stream may be held against up to three peers.
        if (c.bStreamIsDecoded) {
            EXPECT_EQ(stream, Show("-b", c.szName));
        }
        if (c.bStreamIsRaw) {
            EXPECT_EQ(stream, Show("-b -e", c.szName));
        }
    }
    // A decoding step that fails ends the chain: no compression and no stream.
    RUV::CObjectPtr<PDFDOC::CImage> const pBroken = Wrap("DCTBroken");
    EXPECT_FALSE(pBroken->GetCompression());
    EXPECT_FALSE(pBroken->GetStream());
}

TEST_F(PdfDocImage, SamplesEqualMutoolsDecodedStream)
{
    std::vector<std::string> names = {"Plain",     "Flate", "FlatePred", "FlateArray", "LZW",   "LZWEarly0",
                                      "A85Flate",  "DCT",   "A85DCT",    "RunLength",  "CCITT", "KeyMask",
                                      "SoftMasked"};
    // J1 exists only when the shared JBIG2 streams were found.
    if (Fixtures().bJbig2)
        names.push_back("J1");
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        RUV::CObjectPtr<PDFDOC::CImage> const p = Wrap(name);
        ASSERT_TRUE(p);
        std::string const samples = ReadAll(p->GetSamples());
        // Needed because a failing wrapper and a failing tool would both give "" and compare
        // equal.
        EXPECT_FALSE(samples.empty());
        EXPECT_EQ(samples, Show("-b", name));
        // The wrapper keeps no decoder: a second call reads the samples from their start.
        EXPECT_EQ(ReadAll(p->GetSamples()), samples);
    }
    // A mask: set bits paint, so Decode [1 0] hands the bytes out complemented.
    RUV::CObjectPtr<PDFDOC::CImageMask> const pMask = WrapMask("Stencil");
    std::string expected = Show("-b", "Stencil");
    // The operand is widened to int before the complement, so the result is cast back: 0xF0
    // becomes 0x0F.
    for (char& ch : expected)
        ch = static_cast<char>(~ch);
    EXPECT_EQ(ReadAll(pMask->GetSamples()), expected);
}

// mutool info -I: "[ filters ] WxH Nbpc Space (n 0 R)"; pdfimages -list: the type, size,
// colour, components, bits and encoding of every image by object number.
TEST_F(PdfDocImage, PropertiesEqualMutoolInfoAndPdfimages)
{
    std::string const infoText = Shell("mutool info -I " + ShellQuote(m_pdf));
    // Six groups: filters, width, height, bits, colour space, object number. A line "[ DCT ] 8x6
    // 8bpc DevRGB (12 0 R)" would be stored under 12 as DCT, 8, 6, 8, DevRGB. Lines of another
    // form are left out.
    std::regex const infoLine(R"(\[ ([^\]]*) \] (\d+)x(\d+) (\d+)bpc (\S+) \((\d+) 0 R\))");
    std::map<int, std::vector<std::string>> mutool;
    for (std::sregex_iterator it(infoText.begin(), infoText.end(), infoLine), end; it != end; ++it) {
        std::smatch const& m = *it;
        mutool[std::stoi(m[6])] = {m[1], m[2], m[3], m[4], m[5]};
    }
    std::map<int, std::vector<std::string>> poppler;
    std::istringstream list(Shell("pdfimages -list " + ShellQuote(m_pdf)));
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        // The rule of dashes is a single word and fails here. The heading has words enough to get
        // through, but its third word is "type" and the next test drops it.
        if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object))
            continue;
        // Rows of type smask are left out, so an image used purely as a soft mask is not compared.
        // The key is the object number, as in mutool's map.
        if (type == "image" || type == "stencil")
            poppler[std::atoi(object.c_str())] = {type, width, height, color, comp, bpc, enc};
    }
    // A changed output format would leave the maps nearly empty and the loop below with nothing to
    // compare; these bounds catch that.
    ASSERT_GT(mutool.size(), 20u);
    ASSERT_GT(poppler.size(), 20u);
    int nCompared = 0;
    for (auto const& [name, number] : Fixtures().objects) {
        // Only images that both tools list are compared, which also makes the index operators
        // below read existing entries.
        if (name == "NoSpace" || !mutool.count(number) || !poppler.count(number))
            continue;
        SCOPED_TRACE(name);
        auto const& mu = mutool[number];
        auto const& pop = poppler[number];
        // mutool prints ImageMask where a stencil's colour space would stand; pdfimages tells the
        // same by the type, and both must agree.
        bool const bMask = mu[4] == "ImageMask";
        EXPECT_EQ(bMask, pop[0] == "stencil");
        // Images and masks have different wrapper classes, so what they share is checked through
        // the common base.
        RUV::CObjectPtr<DOC::IImageBase> pImage;
        if (bMask)
            pImage = WrapMask(name).get();
        else
            pImage = Wrap(name).get();
        ASSERT_TRUE(pImage);
        EXPECT_EQ(std::to_string(pImage->GetWidth()), mu[1]);
        EXPECT_EQ(std::to_string(pImage->GetHeight()), mu[2]);
        EXPECT_EQ(std::to_string(pImage->GetWidth()), pop[1]);
        EXPECT_EQ(std::to_string(pImage->GetHeight()), pop[2]);
        // The compression is the last filter when it is one of the five kinds.
        std::string last = mu[0].substr(mu[0].rfind(' ') + 1);
        // The last filter is the word after the final blank. With a single filter rfind finds
        // none, npos + 1 wraps round to 0 and the whole text is taken. A name that is not in this
        // map must go with no compression.
        static std::map<std::string, std::string> const kinds = {
            {"DCT", "DCTDecode"},  {"Flate", "FlateDecode"}, {"LZW", "LZWDecode"}, {"CCITTFax", "CCITTFaxDecode"},
            {"JBIG2", "JBIG2Decode"}, {"JPX", "JPXDecode"}};
        auto const kind = kinds.find(last);
        EXPECT_EQ(FilterOf(pImage), kind == kinds.end() ? "" : kind->second);
        // pdfimages names just these four encodings apart. Its other word covers raw, Flate and
        // LZW data alike, so the else branch allows any of the three.
        static std::map<std::string, std::string> const encodings = {
            {"jpeg", "DCTDecode"}, {"jpx", "JPXDecode"}, {"jbig2", "JBIG2Decode"}, {"ccitt", "CCITTFaxDecode"}};
        auto const enc = encodings.find(pop[6]);
        if (enc != encodings.end())
            EXPECT_EQ(FilterOf(pImage), enc->second);
        else
            EXPECT_TRUE(FilterOf(pImage) == "" || FilterOf(pImage) == "FlateDecode" ||
                        FilterOf(pImage) == "LZWDecode");
        // A stencil has neither a bit depth nor a colour space to compare and passes this block
        // by.
        if (auto* pSampled = dynamic_cast<DOC::IImage*>(pImage.get())) {
            EXPECT_EQ(std::to_string(pSampled->GetBitsPerComponent()), mu[3]);
            EXPECT_EQ(std::to_string(pSampled->GetBitsPerComponent()), pop[5]);
            // The colour space is the completed PDF colour space of the image.
            RUV::CObjectPtr<DOC::IColorSpace> const pSpace = pSampled->GetColorSpace();
            // An image whose colour space is not available is still checked for the rest.
            if (pSpace) {
                EXPECT_EQ(std::to_string(pSpace->GetComponentsPerPixel()), pop[4]);
                // The images compared have a device colour space, RGB or gray: whatever is not RGB
                // is held against DevGray.
                auto* const pDevice = dynamic_cast<DOC::IDeviceColorSpace*>(pSpace.get());
                ASSERT_TRUE(pDevice);
                EXPECT_EQ(pDevice->GetDeviceType() == DOC::IDeviceColorSpace::eDeviceRGB ? "DevRGB" : "DevGray",
                          mu[4]);
            }
        }
        // pdfimages rounds the resolution at which the page paints the image (10 by 10).
        RUV::CTransformMatrix const matrix(10, 0, 0, 10, 0, 0);
        double const dPpi = pImage->GetResolution(matrix);
        // The matrix paints the image 10 units wide, 10/72 of an inch, so the resolution is width
        // * 72 / 10 = width * 7.2. The smaller of the two directions counts: 8 by 6 pixels would
        // give 57.6 and 43.2, thus 43.2.
        double const dX = pImage->GetWidth() * 7.2, dY = pImage->GetHeight() * 7.2;
        EXPECT_DOUBLE_EQ(dPpi, std::min(dX, dY));
        ++nCompared;
    }
    // Keeps the test honest should many images be passed over above.
    EXPECT_GE(nCompared, 25);
}

TEST_F(PdfDocImage, Jbig2CompressionsAreSharedByGlobals)
{
    if (!Fixtures().bJbig2)
        GTEST_SKIP() << "the shared JBIG2 streams (testdata/jbig2) are not there";
    RUV::CObjectPtr<PDFDOC::CImage> const p1 = Wrap("J1"), p2 = Wrap("J2"), p3 = Wrap("J3");
    RUV::CObjectPtr<PDFDOC::CImageMask> const p4 = WrapMask("J4");
    ASSERT_TRUE(p1 && p2 && p3 && p4);
    // Identity is compared, not content: J1 and J2 share one compression object, and so do the
    // image J3 and the mask J4, so sharing crosses the two wrapper classes. J3 has no globals and
    // may not share with J1.
    EXPECT_EQ(p1->GetCompression().get(), p2->GetCompression().get());
    EXPECT_EQ(p3->GetCompression().get(), p4->GetCompression().get());
    EXPECT_NE(p1->GetCompression().get(), p3->GetCompression().get());
    auto* const pShared = dynamic_cast<DOC::IJbig2Compression*>(p1->GetCompression().get());
    ASSERT_TRUE(pShared);
    // The globals come out decoded, equal to the bytes the generator saved.
    EXPECT_EQ(ReadAll(pShared->GetGlobals()), vorlex_test::ReadFile(Fixtures().folder + "/globals.data"));
    auto* const pNone = dynamic_cast<DOC::IJbig2Compression*>(p3->GetCompression().get());
    ASSERT_TRUE(pNone);
    EXPECT_FALSE(pNone->GetGlobals());
    EXPECT_EQ(ReadAll(p1->GetStream()), Data("J1"));
    EXPECT_EQ(ReadAll(p2->GetStream()), Show("-b -e", "J2"));
}

// --- Compression parameters -------------------------------------------------------------

CObjectPtr Parms(char const* sz)
{
    // Empty text stands for no dictionary at all, a case of its own beside the empty dictionary
    // "<< >>".
    return *sz ? streamtest::ParseObject(sz) : CObjectPtr();
}

TEST(PdfDocImageCompression, GettersReadTheParametersWithTheirDefaults)
{
    using namespace PDFDOC;
    // Each reader makes a compression from a parameters object and joins what its getters return
    // into one string, so a single table can serve three classes. Here the order is predictor,
    // colours, bits, columns, early change.
    auto const generic = [](CObjectPtr const& p) {
        RUV::CObjectPtr<CGenericDataCompression> const c(
            new CGenericDataCompression(DOC::IGenericDataCompression::eFlate, p.get()));
        return std::to_string(c->GetPredictor()) + " " + std::to_string(c->GetColors()) + " " +
               std::to_string(c->GetBitsPerComponent()) + " " + std::to_string(c->GetColumns()) + " " +
               (c->IsEarlyChange() ? "early" : "late");
    };
    // The second number is a sum of flags: 1 EndOfLine, 2 EncodedByteAlign, 4 EndOfBlock, 8
    // BlackIs1. Only EndOfBlock is on by default, hence 4; with alignment and BlackIs1 it becomes
    // 4 + 2 + 8 = 14.
    auto const ccitt = [](CObjectPtr const& p) {
        RUV::CObjectPtr<CCcittFaxCompression> const c(new CCcittFaxCompression(p.get()));
        return std::to_string(c->GetK()) + " " + std::to_string(c->GetFlags()) + " " + std::to_string(c->GetColumns());
    };
    auto const jpeg = [](CObjectPtr const& p) {
        RUV::CObjectPtr<CJpegCompression> const c(new CJpegCompression(p.get()));
        return std::to_string(c->GetTransform());
    };
    // An empty szLog is a claim too: nothing may be logged at error level.
    struct SCase {
        std::function<std::string(CObjectPtr const&)> read;
        char const* szParms;
        char const* szExpected;
        char const* szLog;
    };
    // Bad values do not all fall back alike. An unknown predictor is logged and read as 1, an
    // unknown transform is logged and read as 1. A string for Colors gives 0 and not the default
    // 1, Columns 7.9 is cut to 7, and an EarlyChange of 2 or true reads as late, all without a
    // message. EndOfBlock given as the number 1 counts as false, so the flags drop to 0.
    std::vector<SCase> const cases = {
        {generic, "", "1 1 8 1 early", ""},
        {generic, "<< /Predictor 12 /Colors 3 /BitsPerComponent 16 /Columns 100 >>", "12 3 16 100 early", ""},
        {generic, "<< /Predictor 5 >>", "1 1 8 1 early", "Invalid predictor value 5"},
        {generic, "<< /Predictor -3 >>", "1 1 8 1 early", "Invalid predictor value -3"},
        {generic, "<< /Predictor 16 >>", "1 1 8 1 early", "Invalid predictor value 16"},
        {generic, "<< /Predictor 2 /Columns 7.9 >>", "2 1 8 7 early", ""},
        {generic, "<< /EarlyChange 0 >>", "1 1 8 1 late", ""},
        {generic, "<< /EarlyChange 2 >>", "1 1 8 1 late", ""},
        {generic, "<< /EarlyChange true >>", "1 1 8 1 late", ""},
        {generic, "<< /Colors (x) >>", "1 0 8 1 early", ""},
        {ccitt, "", "0 4 1728", ""},
        {ccitt, "<< >>", "0 4 1728", ""},
        {ccitt, "<< /EndOfLine true >>", "0 5 1728", ""},
        {ccitt, "<< /EndOfLine false >>", "0 4 1728", ""},
        {ccitt, "<< /EndOfBlock false >>", "0 0 1728", ""},
        {ccitt, "<< /K -1 /Columns 16 /EncodedByteAlign true /BlackIs1 true >>", "-1 14 16", ""},
        {ccitt, "<< /EndOfBlock 1 >>", "0 0 1728", ""},
        {jpeg, "", "1", ""},
        {jpeg, "<< /ColorTransform 0 >>", "0", ""},
        {jpeg, "<< /ColorTransform 1 >>", "1", ""},
        {jpeg, "<< /ColorTransform 3 >>", "1", "Invalid JPEG transform value 3"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szParms);
        // A new capture for each row, so a message of one case is not counted in the next.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        EXPECT_EQ(c.read(Parms(c.szParms)), c.szExpected);
        if (*c.szLog)
            EXPECT_EQ(log.Count(c.szLog), 1);
        else
            EXPECT_TRUE(log.Messages().empty());
    }
}

TEST(PdfDocImageCompression, FilterNames)
{
    using namespace PDFDOC;
    using TType = DOC::IGenericDataCompression::TType;
    // Each row pairs the full filter name with the short one for inline images. JBIG2 and JPEG
    // 2000 have no short form and give the full name both times. The type 7 is none of the known
    // ones and must give an empty string, not null, which EXPECT_STREQ tells apart.
    std::vector<std::pair<RUV::CObjectPtr<CImageCompression>, std::pair<char const*, char const*>>> const cases = {
        {new CJpegCompression(nullptr), {"DCTDecode", "DCT"}},
        {new CGenericDataCompression(DOC::IGenericDataCompression::eFlate, nullptr), {"FlateDecode", "Fl"}},
        {new CGenericDataCompression(DOC::IGenericDataCompression::eLZW, nullptr), {"LZWDecode", "LZW"}},
        {new CGenericDataCompression(static_cast<TType>(7), nullptr), {"", ""}},
        {new CCcittFaxCompression(nullptr), {"CCITTFaxDecode", "CCF"}},
        {new CJbig2Compression(nullptr), {"JBIG2Decode", "JBIG2Decode"}},
        {new CJpeg2000Compression(), {"JPXDecode", "JPXDecode"}},
    };
    for (auto const& [p, names] : cases) {
        EXPECT_STREQ(p->GetFilter(false), names.first);
        EXPECT_STREQ(p->GetFilter(true), names.second);
        EXPECT_FALSE(p->IsInline());
        // None of these has a parameters object, and Finalize has to cope with that.
        p->Finalize();
    }
}

TEST_F(PdfDocImage, CompressionsReadTheFilesParameters)
{
    auto* const pPred = dynamic_cast<DOC::IGenericDataCompression*>(Wrap("FlatePred")->GetCompression().get());
    ASSERT_TRUE(pPred);
    EXPECT_EQ(pPred->GetPredictor(), DOC::IGenericDataCompression::ePredictorPNGUp);
    EXPECT_EQ(pPred->GetColors(), 3);
    EXPECT_EQ(pPred->GetColumns(), 5);
    // A one-element array with a parameters dictionary (not an array): no parameters.
    auto* const pArray = dynamic_cast<DOC::IGenericDataCompression*>(Wrap("FlateArray")->GetCompression().get());
    ASSERT_TRUE(pArray);
    // These are the values a missing parameters dictionary gives: predictor none, 1 colour, 8
    // bits, 1 column.
    EXPECT_EQ(pArray->GetPredictor(), DOC::IGenericDataCompression::ePredictorNone);
    EXPECT_EQ(pArray->GetColors(), 1);
    EXPECT_EQ(pArray->GetBitsPerComponent(), 8);
    EXPECT_EQ(pArray->GetColumns(), 1);
    auto* const pLzw = dynamic_cast<DOC::IGenericDataCompression*>(Wrap("LZWEarly0")->GetCompression().get());
    ASSERT_TRUE(pLzw);
    EXPECT_EQ(pLzw->GetType(), DOC::IGenericDataCompression::eLZW);
    EXPECT_FALSE(pLzw->IsEarlyChange());
    auto* const pFax = dynamic_cast<DOC::ICcittFaxCompression*>(Wrap("CCITT")->GetCompression().get());
    ASSERT_TRUE(pFax);
    EXPECT_EQ(pFax->GetK(), -1);
    EXPECT_EQ(pFax->GetColumns(), 16);
    // 12 is 4 for EndOfBlock, which is on by default, plus 8 for BlackIs1.
    EXPECT_EQ(pFax->GetFlags(), 12);
    auto* const pDefault = dynamic_cast<DOC::ICcittFaxCompression*>(Wrap("CCITTDefault")->GetCompression().get());
    ASSERT_TRUE(pDefault);
    // The same defaults as in the table of the getters' test, this time read from the file.
    EXPECT_EQ(pDefault->GetK(), 0);
    EXPECT_EQ(pDefault->GetFlags(), 4);
    EXPECT_EQ(pDefault->GetColumns(), 1728);
    auto* const pJpeg = dynamic_cast<DOC::IJpegCompression*>(Wrap("DCTNoTransform")->GetCompression().get());
    ASSERT_TRUE(pJpeg);
    EXPECT_EQ(pJpeg->GetTransform(), DOC::IJpegCompression::eTransformNone);
    // The JPEG 2000 compression keeps none of the image's parameters.
    auto* const pJpx = dynamic_cast<CImageCompression*>(Wrap("JPX")->GetCompression().get());
    ASSERT_TRUE(pJpx);
    EXPECT_FALSE(pJpx->GetDecodeParms());
    // Compressions other than JBIG2 are made per image.
    EXPECT_NE(Wrap("Flate")->GetCompression().get(), Wrap("FlatePred")->GetCompression().get());
}

TEST_F(PdfDocImage, OddFilterEntriesGiveNoCompression)
{
    struct SCase {
        char const* szFilter;
        bool bStream;
    };
    // A filter entry of no usable kind: no compression and no stream that could pass for
    // samples; an empty array: the stored data are the samples.
    std::vector<SCase> const cases = {{"5", false}, {"[/ASCIIHexDecode 7]", false}, {"[]", true},
                                      {"/NoSuchDecode", false}, {"[/NoSuchDecode /FlateDecode]", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szFilter);
        PDF::CImage image = Image("Plain");
        // Changes the loaded object only. Each round sets the entry anew on the same object, so
        // the rounds do not build on each other.
        image->AddEntry("Filter", streamtest::ParseObject(c.szFilter));
        // Filled by the call. As the compression is null in all five cases, this pointer alone
        // tells usable samples from data that nobody can decode.
        PDFDOC::CResources::TStreamPtr pStream;
        EXPECT_FALSE(m_resources.CreateImageCompression(image, pStream, nullptr));
        EXPECT_EQ(RUV::IsObjectAddress(pStream.get()), c.bStream);
    }
}

// --- Wrappers and masks -----------------------------------------------------------------

TEST_F(PdfDocImage, OneWrapperPerImageXObjectAndMasksOfEveryKind)
{
    // Stays open over all the well-formed masks below and must still be empty after them.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Both wrappers are alive while they are compared, so equal addresses mean one object.
    EXPECT_EQ(Wrap("Flate").get(), Wrap("Flate").get());
    EXPECT_EQ(WrapMask("Stencil").get(), WrapMask("Stencil").get());
    EXPECT_FALSE(Wrap("Flate")->IsInline());

    RUV::CObjectPtr<PDFDOC::CImage> const pStencilled = Wrap("StencilMasked");
    DOC::CMask* pMask = pStencilled->GetMask();
    ASSERT_TRUE(pMask);
    EXPECT_EQ(pMask->m_iKind, DOC::CMask::eStencil);
    // The mask holds the very wrapper that WrapMask gives. The cast brings both sides to the same
    // base class before the addresses are compared.
    EXPECT_EQ(pMask->m_pImage.get(), static_cast<DOC::IImageBase*>(WrapMask("Stencil").get()));
    auto* const pStencil = dynamic_cast<DOC::IImageMask*>(pMask->m_pImage.get());
    ASSERT_TRUE(pStencil);
    // Inversion follows the Decode array: Stencil has [1 0], StencilPlain reads as not inverted.
    EXPECT_TRUE(pStencil->IsInverted());
    EXPECT_FALSE(WrapMask("StencilPlain")->IsInverted());
    DOC::CColor matte;
    // A stencil has no matte, so the call reports false.
    EXPECT_FALSE(pStencilled->GetMatte(matte));

    // Soft masks: the cached wrapper of the mask image, with its Matte.
    for (char const* szName : {"SoftMasked", "BothMasks"}) {
        SCOPED_TRACE(szName);
        RUV::CObjectPtr<PDFDOC::CImage> const p = Wrap(szName);
        pMask = p->GetMask();
        ASSERT_TRUE(pMask);
        // For BothMasks too the soft mask is the one reported, as PDF lets SMask override Mask.
        EXPECT_EQ(pMask->m_iKind, DOC::CMask::eSoftMask);
        EXPECT_EQ(pMask->m_pImage.get(), static_cast<DOC::IImageBase*>(Wrap("Soft").get()));
        ASSERT_TRUE(p->GetMatte(matte));
        ASSERT_EQ(matte.m_nCount, 3);
        // 1, 0.5 and 0 have exact binary forms, so comparing doubles for equality holds.
        EXPECT_EQ(matte.m_aComponents[0], 1.0);
        EXPECT_EQ(matte.m_aComponents[1], 0.5);
        EXPECT_EQ(matte.m_aComponents[2], 0.0);
    }
    EXPECT_FALSE(Wrap("Flate")->GetMatte(matte));
    EXPECT_TRUE(log.Messages().empty());

    struct SCase {
        char const* szName;
        char const* szLog;
    };
    // A broken mask costs the image its mask and nothing more: the wrapper is still made, GetMask
    // gives null and the error is logged once.
    for (auto const& c : {SCase{"KeyShort", "Invalid color key mask."}, SCase{"MaskBad", "Invalid Mask or SMask value"},
                          SCase{"SoftLoop", "Invalid Mask or SMask value"}}) {
        SCOPED_TRACE(c.szName);
        vorlex_test::CLogCapture one({"rudadu"}, RUV::Logging::error);
        RUV::CObjectPtr<PDFDOC::CImage> const p = Wrap(c.szName);
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->GetMask());
        EXPECT_EQ(one.Count(c.szLog), 1);
    }
}

TEST_F(PdfDocImage, ColourKeyMaskOfTwiceTheComponents)
{
    RUV::CObjectPtr<PDFDOC::CImage> const p = Wrap("KeyMask");
    ASSERT_TRUE(p);
    // The array is split by the number of components, which only the colour space can tell.
    if (!p->GetColorSpace())
        GTEST_SKIP() << "the image's colour space is not completed (CResources::CreateColorSpace)";
    DOC::CMask* const pMask = p->GetMask();
    ASSERT_TRUE(pMask);
    EXPECT_EQ(pMask->m_iKind, DOC::CMask::eColorKey);
    // Three components need six numbers, a lower and an upper bound for each in turn: [0 10 0 10 0
    // 10] gives the lower bounds 0 and the upper bounds 10.
    ASSERT_EQ(pMask->m_Lower.size(), 3);
    ASSERT_EQ(pMask->m_Upper.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pMask->m_Lower[i], 0);
        EXPECT_EQ(pMask->m_Upper[i], 10);
    }
}

TEST_F(PdfDocImage, DecodeArraysAndIntents)
{
    RUV::CObjectPtr<PDFDOC::CImage> const p = WrapWithSpace("Decode");
    DOC::CColor lower, upper;
    // The array pairs the values by component: [1 0 1 0 1 0] gives lower 1 and upper 0 three
    // times.
    ASSERT_TRUE(p->GetDecode(lower, upper));
    ASSERT_EQ(lower.m_nCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lower.m_aComponents[i], 1.0);
        EXPECT_EQ(upper.m_aComponents[i], 0.0);
    }
    // This call and the one for NoSpace must leave both colours as they are, because SetDecode
    // below writes them back and the test expects the 1 and 0 read before.
    EXPECT_FALSE(WrapWithSpace("Flate")->GetDecode(lower, upper));
    // Without a colour space there are no components to read.
    RUV::CObjectPtr<PDFDOC::CImage> const pNoSpace(
        new PDFDOC::CImage(Image("NoSpace").get(), nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_FALSE(pNoSpace->GetDecode(lower, upper));

    p->SetDecode(lower, upper);
    CObjectPtr const pDecode = p->GetObject()->GetEntry("Decode");
    ASSERT_EQ(pDecode->GetSize(), 6);
    // SetDecode writes lower and upper in turn, and as real numbers even where the value is whole:
    // even places hold 1.0, odd places 0.0.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(pDecode->GetAt(i)->IsReal());
        EXPECT_EQ(pDecode->GetAt(i)->GetRealValue(), i % 2 == 0 ? 1.0 : 0.0);
    }

    // Starts from another value than the expected one, so a getter that returned true without
    // writing would be noticed.
    DOC::TRenderingIntent iIntent = DOC::eIntentSaturation;
    EXPECT_TRUE(p->GetIntent(iIntent));
    EXPECT_EQ(iIntent, DOC::eIntentPerceptual);
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        // An unknown name gives false, one message and an untouched argument. A missing entry,
        // tested next, gives false without a message, so the total stays at 1.
        iIntent = DOC::eIntentSaturation;
        EXPECT_FALSE(WrapWithSpace("IntentBad")->GetIntent(iIntent));
        EXPECT_EQ(iIntent, DOC::eIntentSaturation);
        EXPECT_EQ(log.Count("Invalid rendering intent"), 1);
        EXPECT_FALSE(WrapWithSpace("Flate")->GetIntent(iIntent));
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    // In the order of the enum: the index is the value passed to SetIntent and read back by
    // GetIntent.
    char const* const aszNames[] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation", "Perceptual"};
    for (int i = 0; i < 4; ++i) {
        p->SetIntent(static_cast<DOC::TRenderingIntent>(i));
        EXPECT_TRUE(p->GetObject()->GetEntry("Intent")->NameIs(aszNames[i]));
        EXPECT_TRUE(p->GetIntent(iIntent));
        EXPECT_EQ(iIntent, i);
    }
    // 4 lies outside the enum; the entry must still hold a valid name afterwards.
    p->SetIntent(static_cast<DOC::TRenderingIntent>(4));
    EXPECT_TRUE(p->GetObject()->GetEntry("Intent")->NameIs("Perceptual"));
}

TEST_F(PdfDocImage, InlineImagesAreNeverCached)
{
    struct SCase {
        char const* szDictionary;
        std::string data;
        char const* szFilter;
        std::string stream;
    };
    // The dictionaries use the short keys and filter names of inline images. In the second row the
    // hex coding is taken off and the Flate data stay, 11 bytes. Expected data with zero bytes are
    // built with an explicit length, as a plain literal would end at the first zero.
    std::vector<SCase> const cases = {
        {"<< /W 2 /H 2 /CS /G /BPC 8 /F /AHx >>", "00FF7F80>", "", std::string("\x00\xFF\x7F\x80", 4)},
        {"<< /W 2 /H 1 /CS /G /BPC 8 /F [/AHx /Fl] >>", "789c636000000002000101>", "Fl",
         std::string("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01\x01", 11)},
        {"<< /W 8 /H 1 /IM true /F /CCF /DP << /K -1 /Columns 8 >> >>", std::string(1, '\0'), "CCF", std::string(1, '\0')},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szDictionary);
        // The raw pointer is kept for the setters below, while pInline owns the object. The number
        // -1 says that it has no place in the file.
        auto* const pObject =
            new PDF::CIndirectObject(PDF::CIndirectObject::eSpecialInlineImage, m_document.GetFile(), -1);
        CObjectPtr const pInline(pObject);
        // Value and stream are put in by hand, as a content parser would do it, so nothing has to
        // be loaded from the file.
        pObject->SetLoadedValue(streamtest::ParseObject(c.szDictionary));
        pObject->SetLoadedStreamObject(
            CObjectPtr(new PDF::CStreamObject(streamtest::MemoryStream(streamtest::Bytes(c.data)).get())));
        PDF::CImage image(pInline);
        RUV::CObjectPtr<DOC::IImageBase> pFirst, pSecond;
        // The dictionary decides between the two factories; only the last row has /IM true. The
        // true passed to them marks the image as inline.
        if (image.IsImageMask()) {
            pFirst = m_resources.CreateImageMask(image, true, nullptr).get();
            pSecond = m_resources.CreateImageMask(image, true, nullptr).get();
        } else {
            pFirst = m_resources.CreateImage(image, true, nullptr).get();
            pSecond = m_resources.CreateImage(image, true, nullptr).get();
        }
        ASSERT_TRUE(pFirst && pSecond);
        // The opposite of the rule for image XObjects: two calls on one object give two wrappers.
        EXPECT_NE(pFirst.get(), pSecond.get());
        EXPECT_TRUE(pFirst->IsInline());
        // Asks for the short names, so Flate is expected as "Fl" and CCITT as "CCF".
        EXPECT_EQ(FilterOf(pFirst, true), c.szFilter);
        EXPECT_EQ(ReadAll(pFirst->GetStream()), c.stream);
        // The object of an inline image is not written.
        pFirst->Finalize();
        EXPECT_EQ(pInline->GetObjNumber(), -1);
    }
    // Six wrappers were made above, and none of them may have been entered in the cache.
    EXPECT_EQ(m_resources.GetWrapperCount(), 0);
}

TEST_F(PdfDocImage, ExtractedImageFiles)
{
    if (!vorlex_test::HaveTool("/usr/bin/python3"))
        GTEST_SKIP() << "PIL under /usr/bin/python3 is the peer";
    std::string const dir = vorlex_test::NewScratchFolder("pdfdoc-extract");
    struct SCase {
        char const* szName;
        DOC::IImageBase::TImageType iType;
        char const* szFormat; // PIL's format and compression, "" for a refused type
    };
    // The automatic type keeps JPEG data as a JPEG file and puts Flate data into a TIFF file with
    // deflate compression. 8 and -1 are not values of the enum and must be refused.
    std::vector<SCase> const cases = {
        {"DCT", DOC::IImageBase::eImageAuto, "JPEG -"},
        {"Flate", DOC::IImageBase::eImageAuto, "TIFF tiff_adobe_deflate"},
        {"Flate", DOC::IImageBase::eImageTIFF, "TIFF tiff_adobe_deflate"},
        {"Flate", DOC::IImageBase::eImagePNG, "PNG -"},
        {"Flate", DOC::IImageBase::eImageBMP, "BMP -"},
        {"Flate", static_cast<DOC::IImageBase::TImageType>(8), ""},
        {"Flate", static_cast<DOC::IImageBase::TImageType>(-1), ""},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szName) + " " + std::to_string(c.iType));
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        bool const b = Wrap(c.szName)->ExtractImage(pOut.get(), c.iType);
        // The empty format marks the refused types, for which there is no file to look at.
        EXPECT_EQ(b, *c.szFormat != 0);
        if (!b)
            continue;
        // The name has no extension: PIL tells the format from the content, so the type asked for
        // cannot colour its answer.
        std::string const path = dir + "/x" + std::to_string(n++);
        vorlex_test::WriteFile(path, ReadAll(pOut.get()));
        // Prints format, compression and size on one line; the compression is printed for TIFF
        // only, otherwise a dash. A 4 by 3 PNG file would give "PNG - 4 3".
        std::string const out = Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                      "print(im.format, im.info.get('compression', '-') if im.format == 'TIFF' else '-', im.size[0], "
                                      "im.size[1])\" " +
                                      ShellQuote(path));
        RUV::CObjectPtr<PDFDOC::CImage> const p = Wrap(c.szName);
        EXPECT_EQ(out, std::string(c.szFormat) + " " + std::to_string(p->GetWidth()) + " " +
                           std::to_string(p->GetHeight()) + "\n");
    }
}

// --- Created documents --------------------------------------------------------------------

// A new document written to a scratch file, and image objects made in it directly.
class PdfDocImageCreated : public ::testing::Test {
protected:
    // Needs qpdf alone; no fixture PDF is read here.
    void SetUp() override
    {
        if (!vorlex_test::HaveTool("qpdf"))
            GTEST_SKIP() << "qpdf is the peer";
        m_path = vorlex_test::NewScratchFolder("pdfdoc-created") + "/created.pdf";
        m_pDocument = PDFDOC::CDocument::Create(pdfdoctest::NewFileStream(m_path), nullptr);
        ASSERT_TRUE(m_pDocument);
    }

    // An image object with the dictionary's entries and the data stored as they are.
    CObjectPtr NewImage(std::string const& dictionary, std::string const& data)
    {
        // The category None keeps the object out of object streams, where PDF does not allow a
        // stream object to be.
        CObjectPtr const pObject = m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        CObjectPtr const pEntries = streamtest::ParseObject(dictionary);
        // The dictionary is walked by iterator handles from GetBegin to GetEnd. The parsed
        // dictionary is a direct object, so its entries are moved over to the numbered one that
        // gets written.
        for (int i = pEntries->GetBegin(); i != pEntries->GetEnd(); i = pEntries->GetNext(i))
            pObject->AddEntry(pEntries->GetKey(i), pEntries->GetValue(i));
        // The data are not encoded to fit the Filter entry, so a test can store bytes that do not
        // match it.
        pObject->SetStreamObject(CObjectPtr(new PDF::CStreamObject(streamtest::MemoryStream(streamtest::Bytes(data)).get())));
        return pObject;
    }
    // Always a new wrapper. Stream and compression are passed as null, so the image has to find
    // its data through its object.
    RUV::CObjectPtr<PDFDOC::CImage> Wrap(CObjectPtr const& pObject)
    {
        PDF::CImage image(pObject);
        return RUV::CObjectPtr<PDFDOC::CImage>(
            new PDFDOC::CImage(pObject.get(), nullptr, image.GetColorSpace(), nullptr, nullptr, false));
    }
    // The images are not placed on a page, so they are stored explicitly before the document
    // closes. A failing assertion returns from this method only, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Close()
    {
        for (auto& p : m_objects)
            p->Store(true);
        ASSERT_TRUE(m_pDocument->Close());
    }
    // Reads the file on disk, so it shows the objects only after Close(). The options go in
    // unquoted and may be empty, which prints the dictionary.
    std::string Qpdf(std::string const& options, int nObject) const
    {
        return Shell("qpdf --show-object=" + std::to_string(nObject) + " " + options + " " + ShellQuote(m_path));
    }

    std::string m_path;
    RUV::CObjectPtr<PDFDOC::CDocument> m_pDocument;
    // Objects that Close() must store; a test fills it before closing.
    std::vector<CObjectPtr> m_objects;
};

// The entries of a parameters dictionary as "Key=value" in order; "-" for none.
std::string EntriesOf(CObjectPtr const& p)
{
    // An empty dictionary would give "" and not "-", so an expected "-" demands that there is no
    // dictionary at all.
    if (!RUV::IsObjectAddress(p.get()))
        return "-";
    std::string out;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        CObjectPtr const v = p->GetValue(i);
        // Handles the two types these parameters use; anything else shows as "?" and fails the
        // comparison.
        out += (out.empty() ? "" : " ") + std::string(p->GetKey(i)) + "=" +
               (v->IsBoolean() ? (v->GetBooleanValue() ? "true" : "false")
                               : v->IsInteger() ? std::to_string(v->GetIntegerValue()) : "?");
    }
    return out;
}

// The interface does not offer the parameters, so they are reached through the library's own
// class; null when the object is of another class.
CObjectPtr ParmsOf(DOC::IImageCompression* p)
{
    auto* const pOwn = dynamic_cast<CImageCompression*>(p);
    return pOwn ? pOwn->GetDecodeParms() : CObjectPtr();
}

TEST_F(PdfDocImageCreated, CompressionFactoriesWriteOnlyWhatIsNotDefault)
{
    using G = DOC::IGenericDataCompression;
    using F = DOC::ICcittFaxCompression;
    // The factories are called through the interface, as the document driver would call them.
    DOC::IResourceContainer* const pContainer = m_pDocument.get();
    struct SGeneric {
        G::TType iType;
        G::TPredictor iPredictor;
        int iColors, iBits, iColumns;
        bool bEarly;
        char const* szEntries;
        char const* szRead; // predictor colors bits columns early as the getters read them
    };
    // Colors, bits and columns mean something only with a predictor, so without one they are
    // dropped: the first row passes 3, 8, 100 and reads back 1, 8, 1. EarlyChange belongs to LZW,
    // so a false given for Flate is dropped and reads back as 1. With a predictor only values
    // other than the defaults 1, 8, 1 are written.
    std::vector<SGeneric> const generics = {
        {G::eFlate, G::ePredictorNone, 3, 8, 100, true, "-", "1 1 8 1 1"},
        {G::eFlate, G::ePredictorNone, 1, 8, 1, false, "-", "1 1 8 1 1"},
        {G::eFlate, G::ePredictorPNGUp, 3, 8, 100, true, "Predictor=12 Colors=3 Columns=100", "12 3 8 100 1"},
        {G::eLZW, G::ePredictorNone, 3, 8, 1, false, "EarlyChange=0", "1 1 8 1 0"},
        {G::eLZW, G::ePredictorTIFF, 1, 16, 7, false, "Predictor=2 BitsPerComponent=16 Columns=7 EarlyChange=0",
         "2 1 16 7 0"},
        {G::eLZW, G::ePredictorNone, 1, 8, 1, true, "-", "1 1 8 1 1"},
    };
    for (auto const& c : generics) {
        SCOPED_TRACE(c.szEntries);
        RUV::CObjectPtr<G> const p =
            pContainer->CreateGenericDataCompression(c.iType, c.iPredictor, c.iColors, c.iBits, c.iColumns, c.bEarly);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetType(), c.iType);
        EXPECT_EQ(EntriesOf(ParmsOf(p)), c.szEntries);
        EXPECT_EQ(std::to_string(p->GetPredictor()) + " " + std::to_string(p->GetColors()) + " " +
                      std::to_string(p->GetBitsPerComponent()) + " " + std::to_string(p->GetColumns()) + " " +
                      std::to_string(p->IsEarlyChange()),
                  c.szRead);
    }
    struct SFax {
        int iK;
        int iFlags;
        int iColumns;
        char const* szEntries;
    };
    // EndOfBlock is on by default and is written only when its bit 4 is missing. The other three
    // are written only when set. So 1 | 2 | 4 | 8 = 15 writes three entries, and 1 | 2 | 8 = 11
    // writes four, EndOfBlock=false among them.
    std::vector<SFax> const faxes = {
        {0, 4, 1728, "-"},
        {-1, 4, 1728, "K=-1"},
        {0, 0, 1728, "EndOfBlock=false"},
        {0, 4, 100, "Columns=100"},
        {2, 1 | 2 | 4 | 8, 64, "K=2 Columns=64 EndOfLine=true EncodedByteAlign=true BlackIs1=true"},
        {0, 1 | 2 | 8, 1728, "EndOfLine=true EncodedByteAlign=true EndOfBlock=false BlackIs1=true"},
    };
    for (auto const& c : faxes) {
        SCOPED_TRACE(c.szEntries);
        RUV::CObjectPtr<F> const p =
            pContainer->CreateCcittFaxCompression(c.iK, static_cast<F::TFlag>(c.iFlags), c.iColumns);
        ASSERT_TRUE(p);
        EXPECT_EQ(EntriesOf(ParmsOf(p)), c.szEntries);
        // The getters must return what was passed in, also for the values that were left out of
        // the dictionary as defaults.
        EXPECT_EQ(p->GetK(), c.iK);
        EXPECT_EQ(p->GetFlags(), c.iFlags);
        EXPECT_EQ(p->GetColumns(), c.iColumns);
    }
    RUV::CObjectPtr<DOC::IJpegCompression> const pYcc =
        pContainer->CreateJpegCompression(DOC::IJpegCompression::eTransformYCC);
    // YCC is the default transform and needs no entry; None has to be written, as a reader would
    // otherwise assume YCC.
    EXPECT_EQ(EntriesOf(ParmsOf(pYcc)), "-");
    EXPECT_EQ(pYcc->GetTransform(), DOC::IJpegCompression::eTransformYCC);
    RUV::CObjectPtr<DOC::IJpegCompression> const pNone =
        pContainer->CreateJpegCompression(DOC::IJpegCompression::eTransformNone);
    EXPECT_EQ(EntriesOf(ParmsOf(pNone)), "ColorTransform=0");
    EXPECT_EQ(pNone->GetTransform(), DOC::IJpegCompression::eTransformNone);
    RUV::CObjectPtr<DOC::IJpeg2000Compression> const pJpx = pContainer->CreateJpeg2000Compression();
    ASSERT_TRUE(pJpx);
    EXPECT_EQ(EntriesOf(ParmsOf(pJpx)), "-");
    RUV::CObjectPtr<DOC::IJbig2Compression> const pNoGlobals = pContainer->CreateJbig2Compression(nullptr);
    ASSERT_TRUE(pNoGlobals);
    EXPECT_EQ(EntriesOf(ParmsOf(pNoGlobals)), "-");
    EXPECT_FALSE(pNoGlobals->GetGlobals());
    // New compressions are not shared: two calls, two objects.
    EXPECT_NE(pContainer->CreateJbig2Compression(nullptr).get(), pNoGlobals.get());
    // Only JBIG2 compressions are recognised when used again.
    RUV::CBasicString<unsigned short> id;
    EXPECT_TRUE(pContainer->GetResourceId(pNoGlobals, id));
    EXPECT_FALSE(pContainer->GetResourceId(pJpx, id));
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(PdfDocImageCreated, Jbig2GlobalsAreWrittenFlateCompressed)
{
    static char const s_aGlobals[] = "\x00\x00\x00\x00\x30\x00\x01\x00\x00\x00\x13global segment bytes";
    // sizeof less 1 drops just the terminator. Building the string from the pointer alone would
    // stop at the first zero byte, which is the very first.
    std::string const globals(s_aGlobals, sizeof s_aGlobals - 1);
    RUV::CObjectPtr<TStream> const pGlobals(
        new RUV::CMemoryStream(globals.data(), static_cast<unsigned long>(globals.size())));
    pGlobals->Skip(5); // the whole stream is taken, wherever it stands
    RUV::CObjectPtr<DOC::IJbig2Compression> const p = m_pDocument->CreateJbig2Compression(pGlobals);
    ASSERT_TRUE(p);
    CObjectPtr const pObject = ParmsOf(p)->GetEntry("JBIG2Globals");
    // A PDF stream has to be an indirect object, so the parameters can only refer to the globals.
    ASSERT_TRUE(pObject->IsReference());
    int const nObject = pObject->GetObjNumber();
    EXPECT_GT(nObject, 0);
    EXPECT_EQ(pObject->GetObjStmCategory(), PDF::eObjStmCategoryNone);
    // Read back before the file is closed: the getter already gives the whole, uncompressed
    // globals.
    EXPECT_EQ(ReadAll(p->GetGlobals()), globals);
    ASSERT_NO_FATAL_FAILURE(Close());
    // The decoded data must equal the input, and the next line makes sure that they really were
    // stored with a filter.
    EXPECT_EQ(Qpdf("--filtered-stream-data", nObject), globals);
    EXPECT_NE(Qpdf("", nObject).find("/Filter /FlateDecode"), std::string::npos) << Qpdf("", nObject);
}

TEST_F(PdfDocImageCreated, NewSamplesTakeTheImagesSingleFilter)
{
    // 2 by 2 pixels of three bytes make 12 samples. None of them is zero, so the plain literal is
    // taken whole.
    std::string const samples = "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0";
    // The stored data do not fit the filter on purpose: they are to be replaced without being
    // decoded. The predictor and the inverting Decode array are there to be removed.
    CObjectPtr const pFlate = NewImage("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                       "/ColorSpace /DeviceRGB /Filter /FlateDecode /DecodeParms << /Predictor 12 "
                                       "/Colors 3 /Columns 2 >> /Decode [1 0 1 0 1 0] >>",
                                       "not flate data");
    CObjectPtr const pChain = NewImage("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                       "/ColorSpace /DeviceRGB /Filter [/ASCIIHexDecode /FlateDecode] >>",
                                       "00>");
    m_objects = {pFlate, pChain};
    // Made from the object's own parameters and passed in with the old data, as for an image whose
    // compressed data are at hand.
    RUV::CObjectPtr<DOC::IImageCompression> pCompression(
        new PDFDOC::CGenericDataCompression(DOC::IGenericDataCompression::eFlate, pFlate->GetEntry("DecodeParms").get()));
    PDF::CImage flate(pFlate);
    RUV::CObjectPtr<PDFDOC::CImage> const pImage(new PDFDOC::CImage(
        pFlate.get(), streamtest::MemoryStream(streamtest::Bytes("not flate data")).get(), flate.GetColorSpace(),
        nullptr, pCompression.get(), false));
    auto const* pBytes = reinterpret_cast<unsigned char const*>(samples.data());
    // A null pointer and a length of 0 are both refused, and the Decode array that is still there
    // shows that a refused call changes nothing.
    EXPECT_FALSE(pImage->SetSamples(nullptr, 12));
    EXPECT_FALSE(pImage->SetSamples(pBytes, 0));
    EXPECT_TRUE(pFlate->GetEntry("Decode")->IsArray());
    ASSERT_TRUE(pImage->SetSamples(pBytes, static_cast<unsigned long>(samples.size())));
    // The single Flate filter stays, but the parameters and the Decode array go: the new samples
    // are neither predicted nor inverted, and with the old entries a reader would misread them.
    EXPECT_TRUE(pFlate->GetEntry("Filter")->NameIs("FlateDecode"));
    EXPECT_FALSE(pFlate->GetEntry("DecodeParms"));
    EXPECT_FALSE(pFlate->GetEntry("Decode"));
    EXPECT_EQ(ReadAll(pImage->GetSamples()), samples);
    // The old compressed data are gone: the image hands out its new samples.
    EXPECT_FALSE(pImage->GetCompression());
    EXPECT_EQ(ReadAll(pImage->GetStream()), samples);

    RUV::CObjectPtr<PDFDOC::CImage> const pChained = Wrap(pChain);
    ASSERT_TRUE(pChained->SetSamples(pBytes, static_cast<unsigned long>(samples.size())));
    // A chain of filters is not kept: the entry goes and the samples are stored as they are, which
    // the raw data in the file confirm below.
    EXPECT_FALSE(pChain->GetEntry("Filter"));
    int const nFlate = pFlate->GetObjNumber(), nChain = pChain->GetObjNumber();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(Qpdf("--filtered-stream-data", nFlate), samples);
    std::string const flateDict = Qpdf("", nFlate);
    EXPECT_NE(flateDict.find("/Filter /FlateDecode"), std::string::npos) << flateDict;
    EXPECT_EQ(flateDict.find("/DecodeParms"), std::string::npos) << flateDict;
    // The blank after the key keeps the search from matching /DecodeParms.
    EXPECT_EQ(flateDict.find("/Decode "), std::string::npos) << flateDict;
    EXPECT_EQ(Qpdf("--raw-stream-data", nChain), samples);
}

TEST_F(PdfDocImageCreated, AsSMaskServesOneMatteOnly)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const gray(4, '\x80');
    CObjectPtr const pFirst = NewImage("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                       "/ColorSpace /DeviceGray /Matte [0 0 0] >>",
                                       gray);
    CObjectPtr const pSecond = NewImage("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                        "/ColorSpace /DeviceGray /Matte [0 0 0] >>",
                                        gray);
    CObjectPtr const pThird = NewImage("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                       "/ColorSpace /DeviceGray >>",
                                       gray);
    // The placeholder a created gray image carries until its matte is known.
    CObjectPtr const pPlaceholder = m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // Locked as long as the matte is open; AsSMask must fill in the object and release the lock.
    pPlaceholder->Lock();
    pThird->AddEntry("Matte", pPlaceholder);
    // The placeholder is not listed, yet it must be in the written file, as the last check reads
    // it there.
    m_objects = {pFirst, pSecond, pThird};

    DOC::CColor white, black, quarter;
    white.m_nCount = black.m_nCount = 3;
    for (int i = 0; i < 3; ++i)
        white.m_aComponents[i] = 1.0;
    quarter.m_nCount = 1;
    quarter.m_aComponents[0] = 0.25;

    RUV::CObjectPtr<PDFDOC::CImage> const p1 = Wrap(pFirst);
    // The first use fixes the matte: the object's [0 0 0] is replaced by the white given here.
    PDF::CObject* const pObject = p1->AsSMask(&white);
    EXPECT_EQ(pObject, pFirst.get());
    // Asking again with the same matte is no conflict and gives the same object.
    EXPECT_EQ(p1->AsSMask(&white), pObject);
    CObjectPtr const pMatte = pFirst->GetEntry("Matte");
    ASSERT_EQ(pMatte->GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pMatte->GetAt(i)->IsReal());
        EXPECT_EQ(pMatte->GetAt(i)->GetRealValue(), 1.0);
    }
    EXPECT_TRUE(log.Messages().empty());
    // Once used with white, the image can serve neither another matte nor none at all. Each try
    // gives null and one message, two in all.
    EXPECT_EQ(p1->AsSMask(&black), nullptr);
    EXPECT_EQ(p1->AsSMask(nullptr), nullptr);
    EXPECT_EQ(log.Count("SMask image used with different matte colors"), 2);

    // Without a matte a Matte array goes.
    RUV::CObjectPtr<PDFDOC::CImage> const p2 = Wrap(pSecond);
    EXPECT_EQ(p2->AsSMask(nullptr), pSecond.get());
    EXPECT_FALSE(pSecond->GetEntry("Matte"));
    // A second call without a matte finds the entry already gone and must still succeed.
    EXPECT_EQ(p2->AsSMask(nullptr), pSecond.get());

    RUV::CObjectPtr<PDFDOC::CImage> const p3 = Wrap(pThird);
    // Here Matte is a reference to a separate object, which is filled in place: the object itself
    // becomes the array [ 0.25 ].
    EXPECT_EQ(p3->AsSMask(&quarter), pThird.get());
    EXPECT_FALSE(pPlaceholder->IsLocked());
    // Taken before Close(), for the look into the written file.
    int const nPlaceholder = pPlaceholder->GetObjNumber();
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(Qpdf("", nPlaceholder), "[ 0.25 ]\n");
}

TEST_F(PdfDocImageCreated, RedactBlacksOutARectangleOfTheSamples)
{
    CObjectPtr const pObject = NewImage("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 "
                                        "/ColorSpace /DeviceGray >>",
                                        std::string(16, '\xFF'));
    m_objects = {pObject};
    RUV::CObjectPtr<PDFDOC::CImage> const p = Wrap(pObject);
    // Redact works on samples handed in by the caller, so the current ones are copied into an
    // array first.
    RUV::CBasicArray<unsigned char> samples;
    for (unsigned char b : ReadAll(p->GetSamples()))
        samples.push_back(b);
    ASSERT_EQ(samples.size(), 16);
    // 15 bytes are one short of 4 * 4, so the call must refuse and leave the image all white.
    RUV::CBasicArray<unsigned char> shorter;
    for (int i = 0; i < 15; ++i)
        shorter.push_back(0xFF);
    EXPECT_FALSE(p->Redact(0, 0, 2, 2, shorter));
    EXPECT_EQ(ReadAll(p->GetSamples()), std::string(16, '\xFF'));
    // Columns 1 up to 3, rows 0 up to 2 counted from the bottom: the lower two rows.
    ASSERT_TRUE(p->Redact(1, 0, 3, 2, samples));
    // Samples are stored from the top row down, so the rows 0 and 1 counted from the bottom are
    // the stored rows 3 and 2. With columns 1 and 2 that blackens the bytes 9, 10, 13 and 14.
    std::string expected(16, '\xFF');
    for (int row : {2, 3})
        for (int column : {1, 2})
            expected[static_cast<size_t>(row * 4 + column)] = '\0';
    EXPECT_EQ(ReadAll(p->GetSamples()), expected);
    int const nObject = pObject->GetObjNumber();
    ASSERT_NO_FATAL_FAILURE(Close());
    // The change must reach the file as well, not just the wrapper.
    EXPECT_EQ(Qpdf("--filtered-stream-data", nObject), expected);
}

// --- The in-memory reference --------------------------------------------------------------

// Every image of the fixture copied by the document driver into the in-memory document
// (through the interfaces only: samples, stored data, compression, mask, matte, decode,
// intent) compares equal with its source, masks and compressions included.
TEST_F(PdfDocImage, CopiesIntoTheMemoryDocumentCompareEqual)
{
    // A document of its own, not the one from SetUp, because the driver needs a source that is
    // itself a resource container.
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        PDFDOC::CDocument::Open(pdfdoctest::ReadStream(m_pdf).get(), PDF::CTextString(), nullptr, false);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<MemDoc::CMemDocument> const pTarget(new MemDoc::CMemDocument());
    DOC::CDriver driver(nullptr);
    int nCopied = 0;
    for (auto const& [name, number] : Fixtures().objects) {
        SCOPED_TRACE(name);
        PDF::CImage image(pDocument->GetFile()->GetObject(number, 0));
        RUV::CObjectPtr<DOC::IImageBase> pSource;
        // The qualified calls pick the CResources methods that take a PDF image directly.
        if (image.IsImageMask())
            pSource = pDocument->PDFDOC::CResources::CreateImageMask(image, false, nullptr).get();
        else
            pSource = pDocument->PDFDOC::CResources::CreateImage(image, false, nullptr).get();
        ASSERT_TRUE(pSource);
        RUV::CObjectPtr<DOC::IResource> const pCopy =
            driver.CopyResource(pSource, pDocument.get(), pTarget->m_pContainer.get());
        ASSERT_TRUE(pCopy);
        // A new comparer for each image, so the difference it reports belongs to the image named
        // in the trace.
        MemDoc::CComparer comparer;
        EXPECT_TRUE(comparer.Resources(pSource, pCopy)) << comparer.m_Difference;
        ++nCopied;
    }
    // An index that has shrunk would otherwise let the loop pass with few images.
    EXPECT_GE(nCopied, 30);
    // Images without JBIG2 globals share one compression, and so do their copies.
    if (Fixtures().bJbig2) {
        // J3 is an image and J4 a mask, so this also shows that sharing holds across both
        // factories of one document.
        PDF::CImage j3(pDocument->GetFile()->GetObject(Number("J3"), 0));
        PDF::CImage j4(pDocument->GetFile()->GetObject(Number("J4"), 0));
        EXPECT_EQ(pDocument->PDFDOC::CResources::CreateImage(j3, false, nullptr)->GetCompression().get(),
                  pDocument->PDFDOC::CResources::CreateImageMask(j4, false, nullptr)->GetCompression().get());
    }
}

} // namespace
