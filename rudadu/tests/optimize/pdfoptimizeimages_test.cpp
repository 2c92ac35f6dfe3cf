// The optimizer's image stage: candidates, recompression, resampling, masks and colours.
// Inputs are made by pdfoptimizeimages_fixtures.py (pikepdf); outputs are judged by the
// same script's summary of the painted image dictionaries (pikepdf), pdfimages -list and
// -png, pdftoppm renders compared with ImageMagick, and qpdf --check.
#include <rudadu/optimize/pdfoptimizeimages.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "optimize/optimize_testutil.h"

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Programs needed by just a few tests (tesseract, img2pdf, opj_compress) are not asked for here;
// those tests probe for them themselves, so their absence skips less.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("compare") &&
           vorlex_test::HaveTool("pdfimages") &&
           optimizetest::PythonImports("pikepdf");
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body;
// inside a helper it would leave the helper and the test would go on. It has to come before the
// first In(), since making the fixtures already needs python3 with pikepdf. The do/while makes it
// one statement that takes a semicolon.
#define REQUIRE_PEERS()                                                                                              \
    do {                                                                                                             \
        if (!HavePeers())                                                                                            \
            GTEST_SKIP() << "needs qpdf, pdftoppm, pdfimages, ImageMagick compare and python3 with pikepdf";       \
    } while (0)

std::string Script()
{
    return "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfoptimizeimages_fixtures.py");
}

std::string const& Fixtures()
{
    // A function-local static: the fixtures are made on the first call and shared by the later
    // tests of the process. A test that is skipped first makes none. Treat the folder as
    // read-only, since a changed input would carry over into later tests.
    static std::string const dir =
        optimizetest::MakeFixtures("optimage-fixtures", "pdfoptimizeimages_fixtures.py", "make");
    return dir;
}

std::string In(std::string const& name)
{
    return Fixtures() + "/" + name;
}

std::string Out(std::string const& name)
{
    // The name is fixed, not unique: loops and repeated runs in a test write over their former
    // output. Judge one result before the next Optimize into the same name.
    return vorlex_test::ScratchPath("optimage-" + name);
}

// An optimizer whose output claims the version given (the copy driver raises plain
// outputs to 1.7 before the images are reached).
class CVersionedOptimizer : public COptimizer {
public:
    CVersionedOptimizer(RUV::IErrorContext* pContext, int nMinor) : COptimizer(pContext), m_nMinor(nMinor) {}
    CObjectPtr ProcessImage(CObjectPtr const& pImage) override
    {
        // A negative minor leaves the version as the copy driver set it. Otherwise it is set again
        // before each image and ahead of the base call, which reads it when choosing attempts; 5
        // stands for version 1.5.
        if (m_nMinor >= 0)
            m_docOutput.SetCompliance(CCompliance(RUV::CMajorMinorVersion(1, m_nMinor)));
        return COptimizer::ProcessImage(pImage);
    }
    // The minor of 1.x that the output shall claim, or negative for no override.
    int m_nMinor;
};

using optimizetest::TConfigure;

// Optimizes the fixture into the output with the settings; true when SaveAs succeeded.
// The inspection sees the optimizer after SaveAs, before Close clears its maps.
bool Optimize(std::string const& input, std::string const& output, TConfigure const& configure, int nMinor = -1,
              TConfigure const& inspect = nullptr, bool bNoContext = false)
{
    // Declared before the optimizer, which is handed its address, so that it is destroyed after
    // it. What it records is not looked at here; tests that judge messages set up a CLogCapture
    // around the call.
    CRecordingHandler handler;
    CVersionedOptimizer optimizer(bNoContext ? nullptr : &handler, nMinor);
    return optimizetest::Run(optimizer, input, output, configure, inspect);
}

// The summary fields of each painted image by name: filter w h bpc colorspace mask smask
// imagemask matte decode subtype.
std::map<std::string, std::vector<std::string>> Images(std::string const& path)
{
    // Each line of the script is tab-separated: page, name, then the fields. The page is read to
    // step over it and is not part of the key, so a name painted on two pages keeps the values of
    // its last line.
    std::istringstream lines(RunCommand(Script() + " images " + ShellQuote(path)));
    std::map<std::string, std::vector<std::string>> result;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page, name, field;
        std::getline(fields, page, '\t');
        std::getline(fields, name, '\t');
        std::vector<std::string> values;
        // A row may come out shorter than the list of fields, as getline stores nothing for an
        // empty last one. Code that indexes a row should therefore check its size, as Field does.
        while (std::getline(fields, field, '\t'))
            values.push_back(field);
        result[name] = values;
    }
    return result;
}

// Positions in the vectors Images returns, counted after page and name are taken off: kFilter is
// the third column of the script's line. The order must follow the script's output, and a new
// column belongs at the end or in both places.
enum : size_t { kFilter = 0, kWidth, kHeight, kBits, kSpace, kMask, kSMask, kImageMask, kMatte, kDecode, kSubtype };

std::string Field(std::string const& path, std::string const& name, size_t nField)
{
    auto const images = Images(path);
    auto const it = images.find(name);
    // A missing image or field gives "?", which differs from the "-" the script prints for an
    // absent entry. A test expecting "-" thus fails when the image itself is gone. Each call runs
    // the script again, so several fields of one file are cheaper through Images.
    return it == images.end() || it->second.size() <= nField ? std::string("?") : it->second[nField];
}

// The stored bytes of the named image of page 1, as a digest.
std::string RawDigest(std::string const& path, std::string const& name)
{
    // The bytes are read still encoded, so equal digests mean the stream was carried over and not
    // merely encoded to the same pixels. With -c, argv[1] is the path and argv[2] the name; the
    // name goes to the shell unquoted and must be a plain word.
    return RunCommand("/usr/bin/python3 -c " +
                      ShellQuote("import hashlib,pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                                 "print(hashlib.sha1(p.pages[0].Resources.XObject['/'+sys.argv[2]]"
                                 ".read_raw_bytes()).hexdigest())") +
                      " " + ShellQuote(path) + " " + name);
}

std::string Check(std::string const& path)
{
    // Standard error is merged in, so that qpdf's warnings and errors show up in the message of a
    // failed expectation.
    return RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1");
}

void ExpectClean(std::string const& path)
{
    // The verdict is taken from qpdf's closing sentence, and the whole report is printed when that
    // sentence is missing.
    std::string const check = Check(path);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

// Pixels that differ between the 72-dpi renders of page 1 (by more than the fuzz, an
// ImageMagick percentage).
long RenderDifference(std::string const& a, std::string const& b, std::string const& fuzz = "0%")
{
    // Both renders go to fixed scratch names and are replaced on the next call. With -singlefile
    // pdftoppm adds no page number, so the files are exactly ra.png and rb.png.
    std::string const ra = Out("ra");
    std::string const rb = Out("rb");
    RunCommand("pdftoppm -r 72 -singlefile -png " + ShellQuote(a) + " " + ShellQuote(ra));
    RunCommand("pdftoppm -r 72 -singlefile -png " + ShellQuote(b) + " " + ShellQuote(rb));
    // compare prints the AE metric, the count of differing pixels, on standard error, hence the
    // redirection; null: throws the difference picture away.
    std::string const ae = RunCommand("compare -metric AE -fuzz " + fuzz + " " + ShellQuote(ra + ".png") + " " + ShellQuote(rb + ".png") +
                                      " null: 2>&1");
    return std::atol(ae.c_str());
}

// pdfimages -list rows of page images (not masks): width and enc, in drawing order.
std::vector<std::pair<int, std::string>> Listed(std::string const& path)
{
    std::istringstream lines(RunCommand("pdfimages -list " + ShellQuote(path)));
    std::vector<std::pair<int, std::string>> rows;
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        // The first two lines are the column titles and the dashed rule.
        if (++n <= 2)
            continue;
        std::istringstream fields(line);
        // The columns run page, num, type, width, height, color, comp, bpc, enc. Nine words reach
        // up to enc, so type is f[2], width f[3] and enc f[8]; the columns after it are not
        // needed.
        std::string f[9];
        for (auto& field : f)
            fields >> field;
        // Masks are listed with types of their own (mask, smask, stencil), so an image with a soft
        // mask still yields one row.
        if (f[2] == "image")
            rows.emplace_back(std::atoi(f[3].c_str()), f[8]);
    }
    return rows;
}

// Every image of both files decoded by pdfimages -png is the same, pixel for pixel.
std::string PixelDifferences(std::string const& a, std::string const& b)
{
    // New folders on each call, so that the loop over *.png does not meet images left by an
    // earlier comparison.
    std::string const da = vorlex_test::NewScratchFolder("optimage-pa");
    std::string const db = vorlex_test::NewScratchFolder("optimage-pb");
    RunCommand("pdfimages -png " + ShellQuote(a) + " " + ShellQuote(da + "/i"));
    RunCommand("pdfimages -png " + ShellQuote(b) + " " + ShellQuote(db + "/i"));
    // Gives one line per image of the first file, such as "i-000.png:0" for no differing pixel.
    // compare ends its number without a newline, so echo supplies it. Images are paired by the
    // number pdfimages gives them, so both files must paint them in the same order.
    return RunCommand("cd " + ShellQuote(da) + " && for f in *.png; do printf '%s:' $f; compare -metric AE $f " +
                      ShellQuote(db) + "/$f null: 2>&1; echo; done");
}

} // namespace

TEST(OptimizerImages, CandidateSizes)
{
    // The input counts Length and the masks' Length; new images their stored bytes, the
    // soft mask before the mask.
    CObjectPtr const pMask(new CDictionaryObject());
    pMask->AddEntry("Length", CObjectPtr(new CIntegerObject(7)));
    CObjectPtr const pSMask(new CDictionaryObject());
    pSMask->AddEntry("Length", CObjectPtr(new CIntegerObject(11)));
    CObjectPtr const pImage(new CDictionaryObject());
    pImage->AddEntry("Length", CObjectPtr(new CIntegerObject(100)));
    // The second argument chooses the way of measuring: true reads the Length entries, as for an
    // image of the input, and false counts the data really stored.
    EXPECT_EQ(COptimizer::CCandidateImage(pImage, true).m_nSize, 100u);
    pImage->AddEntry("Mask", pMask);
    EXPECT_EQ(COptimizer::CCandidateImage(pImage, true).m_nSize, 107u);
    pImage->AddEntry("SMask", pSMask);
    EXPECT_EQ(COptimizer::CCandidateImage(pImage, true).m_nSize, 118u);
    // Adding under an existing key replaces the value. A negative Length counts as nothing and is
    // not subtracted: 0 + 7 + 11 = 18, where plain addition would give 13.
    pImage->AddEntry("Length", CObjectPtr(new CIntegerObject(-5)));
    EXPECT_EQ(COptimizer::CCandidateImage(pImage, true).m_nSize, 18u);
    CObjectPtr const pBare(new CDictionaryObject());
    // No Length entry at all counts as 0 as well.
    EXPECT_EQ(COptimizer::CCandidateImage(pBare, true).m_nSize, 0u);
    // Direct dictionaries store no data.
    EXPECT_EQ(COptimizer::CCandidateImage(pImage, false).m_nSize, 0u);
}

TEST(OptimizerImages, LayeredCandidateSumsItsParts)
{
    CFile file(nullptr);
    // Makes an object with a dictionary and a stream of the given number of bytes. The test sets
    // no Length in it, as the sizes below are meant to come from the stored data.
    auto stream = [&](int nBytes) {
        CObjectPtr const p = file.CreateObject(0, 0, 9);
        p->SetValueObject(CObjectPtr(new CDictionaryObject()));
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, 8192));
        std::string const bytes(static_cast<size_t>(nBytes), 'x');
        pData->Write(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
        p->SetStreamObject(CObjectPtr(new CStreamObject(pData.get())));
        return p;
    };
    CObjectPtr const pMask = stream(3);
    CObjectPtr const pForeground = stream(10);
    pForeground->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
    pForeground->AddEntry("Mask", pMask);
    COptimizer::CCandidateImage layered(pForeground, stream(20), 100, 200);
    // Foreground 10, its mask 3 and background 20 give 33. The mask is found through the
    // foreground's Mask entry, so that entry has to be there before the candidate is built.
    EXPECT_EQ(layered.m_nSize, 33u);
    ASSERT_NE(layered.m_pMask, nullptr);
    ASSERT_NE(layered.m_pBackground, nullptr);
    // Width, height, then left and top, in the units of the 100 by 200 page. Each picture adds its
    // bytes to the total: 33 + 40 + 80 = 153.
    layered.AddCutPicture(stream(40), 25, 50, 0, 0);
    layered.AddCutPicture(stream(80), 25, 50, 25, 0);
    EXPECT_EQ(layered.m_nSize, 153u);
    ASSERT_EQ(layered.m_aPictures.size(), 2u);
    EXPECT_EQ(layered.m_aPictures[1]->m_dX, 25);
    EXPECT_EQ(layered.m_dWidth, 100);
    EXPECT_EQ(layered.m_dHeight, 200);
    // Both pictures a quarter of the page, at its top: fractions of the unit square from
    // the bottom.
    auto const pLayers = layered.GetMrcLayers();
    ASSERT_EQ(pLayers->m_aPictures.size(), 2u);
    // The layers refer to the very object the candidate holds, not to a copy, so pointer equality
    // is expected.
    EXPECT_EQ(pLayers->m_pBackground.get(), layered.m_pBackground->m_pObject.get());
    EXPECT_DOUBLE_EQ(pLayers->m_aX[0], 0);
    // The candidate measures from the top and the layers from the bottom: 1 - (0 + 50) / 200 =
    // 0.75. The other values are plain quotients: width 25 / 100, height 50 / 200, and 25 / 100
    // for the left edge of the second picture.
    EXPECT_DOUBLE_EQ(pLayers->m_aY[0], 0.75);
    EXPECT_DOUBLE_EQ(pLayers->m_aWidth[0], 0.25);
    EXPECT_DOUBLE_EQ(pLayers->m_aHeight[0], 0.25);
    EXPECT_DOUBLE_EQ(pLayers->m_aX[1], 0.25);
    EXPECT_DOUBLE_EQ(pLayers->m_aY[1], 0.75);
}

TEST(OptimizerImages, ResamplingByTargetAndThreshold)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szInput;
        double dThreshold;
        // The expected width. rgb300 keeps its 128 samples when the threshold is -1, which turns
        // resampling off, and drops to 128 * 150 / 300 = 64 when 300 dpi exceeds the threshold of
        // 225. rgb200 lies above the target of 150 but below the threshold, so it is left at 128.
        int nWidth;
    } const cases[] = {{"rgb300.pdf", 225, 64}, {"rgb200.pdf", 225, 128}, {"rgb300.pdf", -1, 128}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szInput) + " " + std::to_string(c.dThreshold));
        std::string const out = Out("resample.pdf");
        ASSERT_TRUE(Optimize(In(c.szInput), out, [&](COptimizer& o) {
            o.m_iCntCompr = eComprAttemptFlate;
            o.m_dColorResolution = 150;
            o.m_dColorThreshold = c.dThreshold;
        }));
        auto const rows = Listed(out);
        // Asserted, not expected, because the next line indexes the first row.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].first, c.nWidth);
        ExpectClean(out);
    }
}

TEST(OptimizerImages, DctIsWrittenUnderFlate)
{
    REQUIRE_PEERS();
    std::string const out = Out("dct.pdf");
    ASSERT_TRUE(Optimize(In("rgb300.pdf"), out, [](COptimizer& o) {
        o.m_iCntCompr = eComprAttemptDCT;
        o.m_bForceRecompression = true;
    }));
    // A filter array is listed in decoding order: Flate is undone first and yields the JPEG data.
    // pdfimages sees through the outer filter and still reports jpeg.
    EXPECT_EQ(Field(out, "Im0", kFilter), "[FlateDecode DCTDecode]");
    auto const rows = Listed(out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second, "jpeg");
    ExpectClean(out);
    // With no post-compression the data is plain DCT.
    ASSERT_TRUE(Optimize(In("rgb300.pdf"), out, [](COptimizer& o) {
        // The same settings as above except for the post-compression, so the difference in the
        // filter comes from that one setting.
        o.m_iCntCompr = eComprAttemptDCT;
        o.m_bForceRecompression = true;
        o.m_iDctPostCompr = eCompressionOther;
    }));
    EXPECT_EQ(Field(out, "Im0", kFilter), "DCTDecode");
}

TEST(OptimizerImages, UnpaintedImageIsCopiedUnchanged)
{
    REQUIRE_PEERS();
    std::string const out = Out("unpainted.pdf");
    ASSERT_TRUE(Optimize(In("unpainted.pdf"), out, [](COptimizer& o) {
        // Forced and with DCT allowed, a painted image would be encoded anew. Here the digest must
        // not change, because the image is never painted and so gets no attempts.
        o.m_iCntCompr = eComprAttemptDCT | eComprAttemptNone;
        o.m_bForceRecompression = true;
    }));
    EXPECT_EQ(Field(out, "Im0", kFilter), "FlateDecode");
    EXPECT_EQ(RawDigest(out, "Im0"), RawDigest(In("unpainted.pdf"), "Im0"));
}

TEST(OptimizerImages, LosslessAttemptsKeepEveryDepth)
{
    REQUIRE_PEERS();
    std::string const out = Out("bits.pdf");
    // Kinds that give back exact samples, which is what allows the zero tolerance below. G4 is
    // added for the bitonal set alone, as it codes one bit per sample.
    int32_t const iLossless = eComprAttemptNone | eComprAttemptFlate | eComprAttemptLZW;
    ASSERT_TRUE(Optimize(In("bits.pdf"), out, [&](COptimizer& o) {
        o.m_iCntCompr = iLossless;
        o.m_iBitCompr = iLossless | eComprAttemptG4;
        o.m_bForceRecompression = true;
    }));
    auto const images = Images(out);
    // Five images, each named by a letter followed by its bit depth; substr(1) takes the depth out
    // of the name to compare it with the field.
    ASSERT_EQ(images.size(), 5u);
    for (auto const& [name, fields] : images)
        EXPECT_EQ(fields[kBits], name.substr(1)) << name;
    std::string const differences = PixelDifferences(In("bits.pdf"), out);
    // Counting the lines shows that five images were really compared. The loop below would pass
    // without a single check if the text were empty.
    EXPECT_EQ(std::count(differences.begin(), differences.end(), '\n'), 5) << differences;
    std::istringstream lines(differences);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_EQ(line.substr(line.find(':') + 1), "0") << line;
    EXPECT_EQ(RenderDifference(In("bits.pdf"), out), 0);
    ExpectClean(out);
}

TEST(OptimizerImages, TinyImageIsAlsoTriedUncompressed)
{
    REQUIRE_PEERS();
    std::string const out = Out("tiny.pdf");
    // Only JBIG2 allowed: 16 samples are also tried without a filter, which wins.
    ASSERT_TRUE(Optimize(In("tiny.pdf"), out, [](COptimizer& o) { o.m_iBitCompr = eComprAttemptJBIG2; }));
    // "-" stands for no filter entry: the uncompressed attempt beat JBIG2 although it is not in
    // the set.
    EXPECT_EQ(Field(out, "Im0", kFilter), "-");
    EXPECT_EQ(RenderDifference(In("tiny.pdf"), out), 0);
    // Kept only if allowed: JBIG2 alone, and the Flate input is not allowed either.
    ASSERT_TRUE(Optimize(In("tiny.pdf"), out, [](COptimizer& o) {
        // With this flag the set is binding for the result too. It rules out both the unfiltered
        // extra attempt and the input's own Flate data, which leaves JBIG2 even if it is larger.
        o.m_iBitCompr = eComprAttemptJBIG2;
        o.m_bKeepOnlyIfAllowed = true;
    }));
    EXPECT_EQ(Field(out, "Im0", kFilter), "JBIG2Decode");
    ExpectClean(out);
}

TEST(OptimizerImages, AttemptsFollowTheOutputVersion)
{
    REQUIRE_PEERS();
    struct SCase {
        // JPEG 2000 came into PDF with 1.5 and JBIG2 with 1.4, so each pair of cases sits on
        // either side of one border. Bit ends as Flate at 1.3 although its set names JBIG2 alone,
        // since that attempt may not be made there.
        int nMinor;
        char const* szImage;
        char const* szFilter;
    } const cases[] = {
        {4, "Rgb", "FlateDecode"}, {5, "Rgb", "JPXDecode"}, {3, "Bit", "FlateDecode"}, {4, "Bit", "JBIG2Decode"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szImage) + " 1." + std::to_string(c.nMinor));
        std::string const out = Out("version.pdf");
        ASSERT_TRUE(Optimize(
            In("noise.pdf"), out,
            [](COptimizer& o) {
                o.m_iCntCompr = eComprAttemptJPX | eComprAttemptFlate;
                // A low quality makes the lossy JPEG 2000 data small, so that at 1.5 it can win
                // against Flate even on noise.
                o.m_dQuality = 0.1;
                o.m_bForceRecompression = true;
                o.m_iBitCompr = eComprAttemptJBIG2;
                o.m_bKeepOnlyIfAllowed = true;
            },
            c.nMinor));
        EXPECT_EQ(Field(out, c.szImage, kFilter), c.szFilter);
    }
}

TEST(OptimizerImages, SixteenBitsNeverDct)
{
    REQUIRE_PEERS();
    std::string const out = Out("deep.pdf");
    ASSERT_TRUE(Optimize(In("deep.pdf"), out, [](COptimizer& o) {
        // Flate is not in the set, yet the result must be Flate with 16 bits and not one changed
        // pixel: the depth is not cut down to make a DCT attempt possible.
        o.m_iCntCompr = eComprAttemptDCT | eComprAttemptJPX;
        o.m_bForceRecompression = true;
    }));
    EXPECT_EQ(Field(out, "Im0", kFilter), "FlateDecode");
    EXPECT_EQ(Field(out, "Im0", kBits), "16");
    EXPECT_EQ(RenderDifference(In("deep.pdf"), out), 0);
}

// The object number and the stored length of the named image of page 1. Each attempt
// made before a new winner takes an object number, so its number tells whether it was.
std::string NumberAndLength(std::string const& path, std::string const& name)
{
    // Prints two numbers on one line, parted by a space, which the caller takes apart with >>. The
    // length is that of the encoded bytes, the size by which candidates compete.
    return RunCommand("/usr/bin/python3 -c " +
                      ShellQuote("import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                                 "i=p.pages[0].Resources.XObject['/'+sys.argv[2]]; "
                                 "print(i.objgen[0], len(i.read_raw_bytes()))") +
                      " " + ShellQuote(path) + " " + name);
}

TEST(OptimizerImages, JpxAttemptLeftOutOnlyWhenItCannotWin)
{
    // Large gray images against the input, JPEG 2000 and Flate at quality 0.9. Fine
    // stripes (JPEG 2000 would write many times the Flate input): no JPEG 2000 attempt,
    // the Flate winner is numbered as in a run without it. Grain: JPEG 2000 still wins.
    // A JPEG 2000 input of the grain is smaller than its new encoding and stays.
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("opj_compress"))
        GTEST_SKIP() << "needs opj_compress";
    // Returns a closure that is used after this call has ended, so the set is captured by value.
    auto const configure = [](int32_t iSet) {
        return [iSet](COptimizer& o) {
            o.m_iCntCompr = iSet;
            o.m_dQuality = 0.9;
            // With both flags off the input is just one candidate, entered by
            // eComprAttemptExisting: it is neither kept from the start nor barred from winning.
            o.m_bSkipUnchanged = false;
            o.m_bForceRecompression = false;
        };
    };
    int32_t const iAll = eComprAttemptExisting | eComprAttemptJPX | eComprAttemptFlate;
    int32_t const iNoJpx = eComprAttemptExisting | eComprAttemptFlate;
    // eSameNumber demands the number of the run without JPEG 2000. eAnyNumber leaves it open, as
    // an attempt that was made takes a number and shifts the result.
    enum TNumber { eSameNumber, eAnyNumber };
    struct SCase {
        char const* szInput;
        char const* szFilter;
        TNumber eNumber;
        bool bInputKept;
    } const cases[] = {{"fine.pdf", "FlateDecode", eSameNumber, false},
                       {"grain.pdf", "JPXDecode", eAnyNumber, false},
                       {"grainjpx.pdf", "JPXDecode", eAnyNumber, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szInput);
        std::string const out = Out("jpx.pdf");
        std::string const plain = Out("jpx-plain.pdf");
        ASSERT_TRUE(Optimize(In(c.szInput), out, configure(iAll)));
        // The yardstick: the same input without JPEG 2000 in the set gives the number and the
        // length to hold the first run against.
        ASSERT_TRUE(Optimize(In(c.szInput), plain, configure(iNoJpx)));
        EXPECT_EQ(Field(out, "Im0", kFilter), c.szFilter);
        long nNumber = 0, nLength = 0, nPlainNumber = 0, nPlainLength = 0, nInNumber = 0, nInLength = 0;
        std::istringstream(NumberAndLength(out, "Im0")) >> nNumber >> nLength;
        std::istringstream(NumberAndLength(plain, "Im0")) >> nPlainNumber >> nPlainLength;
        std::istringstream(NumberAndLength(In(c.szInput), "Im0")) >> nInNumber >> nInLength;
        // The variables start at 0 and a failed read leaves 0 too, so this stops the case when the
        // script printed no number; the comparisons after it would mean nothing.
        ASSERT_GT(nNumber, 0);
        if (c.eNumber == eSameNumber) {
            EXPECT_EQ(nNumber, nPlainNumber);
        }
        // Never larger than the input image or what Flate alone gives.
        EXPECT_LE(nLength, nInLength);
        EXPECT_LE(nLength, nPlainLength);
        if (c.bInputKept) {
            EXPECT_EQ(RawDigest(out, "Im0"), RawDigest(In(c.szInput), "Im0"));
        }
        // JPEG 2000 at quality 0.9 is lossy, so small deviations are let through; the other
        // lossless tests use no tolerance.
        EXPECT_EQ(RenderDifference(In(c.szInput), out, "4%"), 0);
        ExpectClean(out);
    }
}

TEST(OptimizerImages, SoftMasksSimplifiedThroughTheirRecords)
{
    REQUIRE_PEERS();
    std::string const out = Out("smask.pdf");
    ASSERT_TRUE(Optimize(In("smask.pdf"), out, [](COptimizer& o) {
        o.m_iCntCompr = eComprAttemptFlate;
        o.m_bReduceColorComplexity = true;
    }));
    auto const images = Images(out);
    ASSERT_EQ(images.size(), 4u);
    // A and B share a soft mask of 0 and 1: one stencil mask for both.
    EXPECT_EQ(images.at("A")[kSMask], "-");
    EXPECT_EQ(images.at("B")[kSMask], "-");
    // rfind with position 0 looks at the start only, so this is a prefix test. What follows the
    // prefix tells the masks apart, which makes the comparison of A with B below a check that they
    // share one.
    EXPECT_EQ(images.at("A")[kMask].rfind("stencil:", 0), 0u) << images.at("A")[kMask];
    EXPECT_EQ(images.at("A")[kMask], images.at("B")[kMask]);
    // C's is all opaque: gone.
    EXPECT_EQ(images.at("C")[kSMask], "-");
    EXPECT_EQ(images.at("C")[kMask], "-");
    // D's of 0 and 0.5 is a drop shadow: it stays a soft mask.
    EXPECT_EQ(images.at("D")[kSMask], "stream");
    EXPECT_EQ(images.at("D")[kMask], "-");
    // No tolerance: a soft mask of just 0 and 1 hides and shows the same pixels as a stencil, and
    // dropping an opaque one changes nothing.
    EXPECT_LE(RenderDifference(In("smask.pdf"), out), 0);
    ExpectClean(out);
    // Without the colour reduction every soft mask stays.
    ASSERT_TRUE(Optimize(In("smask.pdf"), out, [](COptimizer& o) { o.m_iCntCompr = eComprAttemptFlate; }));
    for (auto const& [name, fields] : Images(out))
        EXPECT_EQ(fields[kSMask], "stream") << name;
}

TEST(OptimizerImages, MatteFollowsTheConversion)
{
    REQUIRE_PEERS();
    std::string const out = Out("matte.pdf");
    // A matted image converts only when recompression is forced.
    ASSERT_TRUE(Optimize(In("matte.pdf"), out, [](COptimizer& o) {
        o.m_iCntCompr = eComprAttemptFlate;
        o.m_iColorConversion = 3;
    }));
    EXPECT_EQ(Field(out, "Im0", kSpace), "DeviceRGB");
    // Matte holds one number per component of the image's colour space, so it has to change
    // together with it: three for DeviceRGB, one for DeviceGray. A stale array would not match the
    // image any more.
    EXPECT_EQ(Field(out, "Im0", kMatte), "[1 1 1]");
    ASSERT_TRUE(Optimize(In("matte.pdf"), out, [](COptimizer& o) {
        o.m_iCntCompr = eComprAttemptFlate;
        o.m_iColorConversion = 3;
        o.m_bForceRecompression = true;
    }));
    EXPECT_EQ(Field(out, "Im0", kSpace), "DeviceGray");
    EXPECT_EQ(Field(out, "Im0", kMatte), "[1]");
    ExpectClean(out);
}

TEST(OptimizerImages, UnconvertibleMatteIsDropped)
{
    REQUIRE_PEERS();
    // Set up before the run, as the message is logged while the image is processed.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const out = Out("badmatte.pdf");
    ASSERT_TRUE(Optimize(In("badmatte.pdf"), out, [](COptimizer& o) {
        o.m_iCntCompr = eComprAttemptFlate;
        o.m_iColorConversion = 3;
        o.m_bForceRecompression = true;
    }));
    EXPECT_TRUE(log.Contains("Unable to convert matte color.")) << ::testing::PrintToString(log.Messages());
    EXPECT_EQ(Field(out, "Im0", kSpace), "DeviceGray");
    EXPECT_EQ(Field(out, "Im0", kSMask), "stream");
    // Only the Matte entry goes. The colour conversion and the soft mask are kept, and SaveAs
    // still succeeds, so one bad entry does not cost the whole image.
    EXPECT_EQ(Field(out, "Im0", kMatte), "-");
    ExpectClean(out);
}

TEST(OptimizerImages, ColourKeyKeepsItsPalette)
{
    REQUIRE_PEERS();
    std::string const out = Out("colorkey.pdf");
    ASSERT_TRUE(Optimize(In("colorkey.pdf"), out, [](COptimizer& o) {
        o.m_iIndCompr = eComprAttemptNone | eComprAttemptFlate;
        o.m_iColorConversion = 3;
        o.m_bForceRecompression = true;
    }));
    // The palette alone is converted; the data is not encoded anew.
    EXPECT_EQ(Field(out, "Im0", kSpace), "[Indexed DeviceGray 3 string]");
    // The mask is a range of palette indexes, not of colours. It stays right only as long as the
    // indexes keep their meaning, so the four entries (highest index 3) change their colours in
    // place and keep their order.
    EXPECT_EQ(Field(out, "Im0", kMask), "[0 0]");
    EXPECT_EQ(RawDigest(out, "Im0"), RawDigest(In("colorkey.pdf"), "Im0"));
    ExpectClean(out);
}

TEST(OptimizerImages, BlackAndWhitePaletteBecomesBitonal)
{
    REQUIRE_PEERS();
    std::string const out = Out("bwpalette.pdf");
    ASSERT_TRUE(Optimize(In("bwpalette.pdf"), out, [](COptimizer& o) {
        o.m_iBitCompr = eComprAttemptG4;
        // Indexed images are allowed Flate alone. The CCITT result below can therefore only come
        // from the bitonal set, which shows that the image changed class before the attempts were
        // chosen.
        o.m_iIndCompr = eComprAttemptFlate;
        o.m_bForceRecompression = true;
    }));
    EXPECT_EQ(Field(out, "Im0", kSpace), "DeviceGray");
    EXPECT_EQ(Field(out, "Im0", kFilter), "CCITTFaxDecode");
    EXPECT_EQ(RenderDifference(In("bwpalette.pdf"), out), 0);
    ExpectClean(out);
}

TEST(OptimizerImages, DecodeArrayAppliedOnce)
{
    REQUIRE_PEERS();
    std::string const out = Out("decode.pdf");
    ASSERT_TRUE(Optimize(In("decode.pdf"), out, [](COptimizer& o) {
        // Flate is left out on purpose: any other filter in the result then shows that the samples
        // were written anew.
        o.m_iCntCompr = eComprAttemptNone | eComprAttemptLZW;
        o.m_bForceRecompression = true;
    }));
    EXPECT_NE(Field(out, "Im0", kFilter), "FlateDecode");
    // The samples were read through the array: the new image needs none.
    EXPECT_EQ(Field(out, "Im0", kDecode), "-");
    // Within one level: the array's products are rounded once into the new samples.
    EXPECT_EQ(RenderDifference(In("decode.pdf"), out, "0.5%"), 0);
}

TEST(OptimizerImages, RemovedImagesBecomeEmptyForms)
{
    REQUIRE_PEERS();
    std::string const out = Out("removed.pdf");
    ASSERT_TRUE(Optimize(In("rgb300.pdf"), out, [](COptimizer& o) { o.m_bRemoveImages = true; }));
    // The name Im0 still resolves, so the page content that paints it stays valid and simply draws
    // nothing.
    EXPECT_EQ(Field(out, "Im0", kSubtype), "Form");
    EXPECT_TRUE(Listed(out).empty());
    ExpectClean(out);
}

TEST(OptimizerImages, SkipUnchangedKeepsTheInput)
{
    REQUIRE_PEERS();
    std::string const out = Out("skip.pdf");
    auto const configure = [](bool bForce) {
        return [bForce](COptimizer& o) {
            o.m_iCntCompr = eComprAttemptNone | eComprAttemptFlate | eComprAttemptLZW;
            o.m_bSkipUnchanged = true;
            o.m_bForceRecompression = bForce;
        };
    };
    ASSERT_TRUE(Optimize(In("rgb200.pdf"), out, configure(false)));
    EXPECT_EQ(RawDigest(out, "Im0"), RawDigest(In("rgb200.pdf"), "Im0"));
    // Forced: the input may not stay, so the attempts are made.
    ASSERT_TRUE(Optimize(In("rgb200.pdf"), out, configure(true)));
    // A changed digest proves new encoding, and the equal render after it proves that nothing was
    // lost, as the three kinds in the set are lossless.
    EXPECT_NE(RawDigest(out, "Im0"), RawDigest(In("rgb200.pdf"), "Im0"));
    EXPECT_EQ(RenderDifference(In("rgb200.pdf"), out), 0);
}

TEST(OptimizerImages, FailuresKeepTheInput)
{
    REQUIRE_PEERS();
    {
        // Each failure has its own block, so that a capture ends before the next begins and a
        // message cannot be credited to the wrong input.
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        std::string const out = Out("short.pdf");
        // The image cannot be read, so there is nothing to encode. The error is logged, yet SaveAs
        // succeeds and the stream is passed on as it was.
        ASSERT_TRUE(Optimize(In("short.pdf"), out, [](COptimizer& o) {
            o.m_iCntCompr = eComprAttemptNone | eComprAttemptFlate;
        }));
        EXPECT_TRUE(log.Contains("Cannot read image into memory"));
        EXPECT_EQ(RawDigest(out, "Im0"), RawDigest(In("short.pdf"), "Im0"));
    }
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        std::string const out = Out("devicen.pdf");
        ASSERT_TRUE(Optimize(In("devicen.pdf"), out, [](COptimizer& o) {
            // DCT is the only attempt and it fails. Although recompression is forced, the input
            // stays, since there is no other result to put in its place.
            o.m_iCntCompr = eComprAttemptDCT;
            o.m_bForceRecompression = true;
        }));
        EXPECT_TRUE(log.Contains("Failed to encode image."));
        EXPECT_EQ(Field(out, "Im0", kFilter), "FlateDecode");
        EXPECT_EQ(RawDigest(out, "Im0"), RawDigest(In("devicen.pdf"), "Im0"));
        ExpectClean(out);
    }
}

// --- Mixed raster content ---------------------------------------------------------------

namespace {

// The words tesseract reads on the 300-dpi render of page 1.
std::multiset<std::string> Words(std::string const& path)
{
    // Rendered at 300 dpi instead of the 72 used for pixel comparisons, because recognition needs
    // the finer detail.
    std::string const render = Out("ocr");
    RunCommand("pdftoppm -r 300 -singlefile -gray -png " + ShellQuote(path) + " " + ShellQuote(render));
    std::istringstream text(RunCommand("tesseract " + ShellQuote(render + ".png") + " - 2>/dev/null"));
    // A multiset, so that a word found several times counts as often as it appears.
    std::multiset<std::string> words;
    std::string word;
    while (text >> word)
        words.insert(word);
    return words;
}

} // namespace

TEST(OptimizerImagesMrc, ColourScanBecomesLayers)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("tesseract") || !vorlex_test::HaveTool("img2pdf"))
        GTEST_SKIP() << "needs tesseract and img2pdf";
    std::string const out = Out("scan.pdf");
    size_t nRecords = 0;
    size_t nPictures = 0;
    bool bBackground = false;
    ASSERT_TRUE(Optimize(
        In("scan.pdf"), out, [](COptimizer& o) { o.SetProfile(eOptimizationProfileMrc); }, -1,
        [&](COptimizer& o) {
            // Copied out during the inspection, since the map is cleared by Close before Optimize
            // returns. nPictures holds the last record's count, which is the only one when the
            // assertion of a single record below holds.
            nRecords = o.m_mapMrcLayers.size();
            for (auto const& [nObj, pLayers] : o.m_mapMrcLayers) {
                bBackground = RUV::IsObjectAddress(pLayers->m_pBackground.get());
                nPictures = pLayers->m_aPictures.size();
                EXPECT_EQ(pLayers->m_aWidth.size(), nPictures);
                EXPECT_EQ(pLayers->m_aY.size(), nPictures);
                for (size_t i = 0; i < nPictures; ++i) {
                    EXPECT_GT(pLayers->m_aWidth[i], 0);
                    // Positions and sizes are fractions of the unit square, so a picture must not
                    // reach past its edges; 1e-9 allows for rounding in the divisions.
                    EXPECT_LE(pLayers->m_aX[i] + pLayers->m_aWidth[i], 1.0 + 1e-9);
                    EXPECT_GE(pLayers->m_aY[i], -1e-9);
                }
            }
        }));
    ASSERT_EQ(nRecords, 1u);
    EXPECT_TRUE(bBackground);
    EXPECT_GE(nPictures, 1u);
    // One painted image is the foreground through its stencil mask (the rewritten content
    // names the layers itself).
    size_t nStencilled = 0;
    // The size is checked first, as a row may be too short to have a mask field.
    for (auto const& [name, fields] : Images(out))
        nStencilled += fields.size() > kMask && fields[kMask].rfind("stencil:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(nStencilled, 1u);
    ExpectClean(out);
    // The text stays legible.
    std::multiset<std::string> const before = Words(In("scan.pdf"));
    std::multiset<std::string> const after = Words(out);
    size_t nFound = 0;
    // Each occurrence in the input counts as found if the word appears at least once in the
    // output; order and number of repeats are not compared.
    for (std::string const& word : before)
        nFound += after.count(word) > 0 ? 1 : 0;
    // Keeps the percentage below from being met by a page on which hardly anything was read; with
    // no words at all, 0 >= 0 would pass.
    ASSERT_GT(before.size(), 20u);
    // 98 percent in whole numbers: of 50 words 49 pass (4900 >= 4900), while 48 fail (4800).
    EXPECT_GE(nFound * 100, before.size() * 98) << nFound << " of " << before.size();
}

TEST(OptimizerImagesMrc, NarrowImageIsNoScan)
{
    REQUIRE_PEERS();
    std::string const out = Out("narrow.pdf");
    // Starts at 1, a wrong answer, so that the 0 expected below also proves that the inspection
    // ran. The later tests do the same.
    size_t nRecords = 1;
    ASSERT_TRUE(Optimize(
        In("narrow.pdf"), out, [](COptimizer& o) { o.SetProfile(eOptimizationProfileMrc); }, -1,
        [&](COptimizer& o) { nRecords = o.m_mapMrcLayers.size(); }));
    // 64 samples wide is not above 64: no layers, and nothing else is allowed.
    EXPECT_EQ(nRecords, 0u);
    EXPECT_EQ(RawDigest(out, "Im0"), RawDigest(In("narrow.pdf"), "Im0"));
}

TEST(OptimizerImagesMrc, FailureMessages)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("img2pdf"))
        GTEST_SKIP() << "needs img2pdf";
    std::string const out = Out("mrcfail.pdf");
    {
        // A picture compression the compressor cannot write for gray and colour pages.
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        size_t nRecords = 1;
        ASSERT_TRUE(Optimize(
            In("scan.pdf"), out,
            [](COptimizer& o) {
                o.SetProfile(eOptimizationProfileMrc);
                // Set after SetProfile, so that the profile cannot replace it. G4 codes bitonal
                // data and does not suit the pictures of this page.
                o.m_iMrcPictCompr = eCompressionG4;
            },
            -1, [&](COptimizer& o) { nRecords = o.m_mapMrcLayers.size(); }));
        EXPECT_TRUE(log.Contains("MRC failed.")) << ::testing::PrintToString(log.Messages());
        // A failed separation leaves no record behind, and the page keeps its image byte for byte,
        // not a half-built set of layers.
        EXPECT_EQ(nRecords, 0u);
        EXPECT_EQ(RawDigest(out, "Im0"), RawDigest(In("scan.pdf"), "Im0"));
        ExpectClean(out);
    }
    {
        // Without an error context the recognition says so to the base library's logger.
        CLogCapture log({"duzuru"}, RUV::Logging::info);
        // The last argument makes Optimize pass a null error context; -1 and nullptr before it are
        // just the defaults, spelled out to reach it. The message is looked for under another
        // logger name and at info level, and the run must still succeed.
        ASSERT_TRUE(Optimize(
            In("scan.pdf"), out, [](COptimizer& o) { o.SetProfile(eOptimizationProfileMrc); }, -1, nullptr, true));
        EXPECT_TRUE(log.Contains("No error context."));
    }
}

TEST(OptimizerImagesMrc, GrayScanGivesOneImage)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("img2pdf"))
        GTEST_SKIP() << "needs img2pdf";
    std::string const out = Out("grayscan.pdf");
    size_t nRecords = 1;
    ASSERT_TRUE(Optimize(
        In("grayscan.pdf"), out,
        [](COptimizer& o) {
            o.SetProfile(eOptimizationProfileMrc);
            // The input may not stay, so the one image that is listed below has to be a newly
            // written one.
            o.m_bForceRecompression = true;
        },
        -1, [&](COptimizer& o) { nRecords = o.m_mapMrcLayers.size(); }));
    EXPECT_EQ(nRecords, 0u);
    auto const rows = Listed(out);
    ASSERT_EQ(rows.size(), 1u);
    // The per-class path of the compressor: DCT for gray pages.
    EXPECT_EQ(rows[0].second, "jpeg");
    // No stencil mask: the page is a single image and not a foreground with layers below it, which
    // agrees with the empty record map.
    EXPECT_EQ(Field(out, "Im0", kMask), "-");
    ExpectClean(out);
}
