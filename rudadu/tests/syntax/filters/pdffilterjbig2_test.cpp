// The JBIG2Decode rows of the stream-filter factory: JBIG2Globals taken from the decode
// parameters (decoded whole, or refused when coded with an image filter), and encoding that
// needs no decode parameters; judged by jbig2dec, pdftoppm and mutool.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <gtest/gtest.h>

#include "pdfstream_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"

#include <string>
#include <vector>

namespace {

using namespace streamtest;
using PDF::CFilter;
using PDF::CIndirectObject;

// The error code looked up in the recorded messages when a filter on the globals is refused.
constexpr TPDFErrorCode kProhibited = 0x80410609u;

// An empty result means that the data is not present, and NEED_21 then skips the test.
std::string SharedData() { return vorlex_test::SharedTestData("jbig2"); }

TBytes Shared(std::string const& name)
{
    std::string const s = vorlex_test::ReadFile(SharedData() + "/" + name);
    return TBytes(s.begin(), s.end());
}

// A stream object of the file with that dictionary and raw data.
CObjectPtr NewStream(PDF::CFile* pFile, int nObjNumber, std::string const& dictionary, TBytes const& raw)
{
    // The typed pointer is kept beside the owning one because the setters below are called through
    // it. It is valid only as long as p or a copy of it holds the object.
    auto* pObject = new CIndirectObject(nObjNumber, 0, pFile, -1, PDF::eObjStmCategoryNone);
    CObjectPtr p(pObject);
    // The dictionary and the bytes are set separately and nothing here encodes, so a caller that
    // names a Filter has to pass data already coded with it.
    pObject->SetLoadedValue(ParseObject(dictionary));
    pObject->SetLoadedStreamObject(CObjectPtr(new PDF::CStreamObject(MemoryStream(raw).get())));
    return p;
}

TBytes FlateEncode(TBytes const& data)
{
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        // The factory takes the parameters by reference, so even an empty pointer needs a
        // variable. The block releases the filter before the output is read.
        CObjectPtr pParms;
        CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput.get(), "FlateDecode", CObjectPtr(), pParms);
        pFilter->Write(data.data(), data.size());
    }
    return Contents(pOutput.get());
}

// jbig2dec's page of an embedded stream with its globals, inverted to 0 = black.
TBytes Jbig2decRows(TBytes const& page, TBytes const& globals, int* pWidth = nullptr)
{
    std::string const dir = vorlex_test::NewScratchFolder("jbig2f");
    vorlex_test::WriteFile(dir + "/p.jb2", Text(page));
    // With -e jbig2dec expects the embedded organisation, as streams in a PDF have it, and the
    // globals file must come before the page file on the command line.
    std::string cmd = "jbig2dec -e -t pbm -o " + vorlex_test::ShellQuote(dir + "/p.pbm") + " ";
    if (!globals.empty()) {
        vorlex_test::WriteFile(dir + "/g.jb2", Text(globals));
        cmd += vorlex_test::ShellQuote(dir + "/g.jb2") + " ";
    }
    vorlex_test::RunCommand(cmd + vorlex_test::ShellQuote(dir + "/p.jb2") + " >/dev/null 2>&1");
    std::string const pbm = vorlex_test::ReadFile(dir + "/p.pbm");
    int w = 0, h = 0, used = 0;
    // %n stores the length of the header but is not counted in the return value, so 2 means both
    // sizes were read. Output without a P4 header, as after a failed run, gives an empty result.
    if (std::sscanf(pbm.c_str(), "P4 %d %d%n", &w, &h, &used) != 2)
        return {};
    if (pWidth)
        *pWidth = w;
    // One whitespace byte separates the header from the pixels: for "P4\n300 144\n" used is 10 and
    // the rows start at 11.
    TBytes rows(pbm.begin() + used + 1, pbm.end());
    // PBM has 1 for black and the filter has 0. The padding bits at the end of each row are
    // flipped as well.
    for (auto& b : rows)
        b = static_cast<unsigned char>(~b);
    return rows;
}

struct STest {
    // Declared before the file, which is given its address: members are built in this order and
    // destroyed in reverse, so the handler exists for the file's whole life.
    vorlex_test::CRecordingHandler handler;
    PDF::CFile file{&handler};
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test body itself.
#define NEED_21()                                                                                                    \
    do {                                                                                                             \
        if (SharedData().empty())                                                                                    \
            GTEST_SKIP() << "shared JBIG2 test data not present";                                                    \
        if (!vorlex_test::HaveTool("jbig2dec"))                                                                      \
            GTEST_SKIP() << "jbig2dec is not installed";                                                             \
    } while (0)

TEST(PdfFilterJBIG2, GlobalsFromTheDecodeParameters)
{
    NEED_21();
    TBytes const page = Shared("21.jb2"), globals = Shared("21.glob");
    TBytes const ref = Jbig2decRows(page, globals);
    // Without this, a failed jbig2dec run would leave an empty reference that an empty decode
    // could match.
    ASSERT_FALSE(ref.empty());
    struct SCase {
        char const* szDictionary;
        bool bFlate;
    } const cases[] = {{"<< >>", false}, {"<< /Filter /FlateDecode >>", true}, {"<< /Filter [/FlateDecode] >>", true}};
    // Each case has its own file and handler, so messages from one cannot show up in the next.
    for (auto const& c : cases) {
        STest t;
        // The globals are compressed exactly where their dictionary names a filter. Giving the
        // filter as a name or as a one-element array must lead to the same page.
        CObjectPtr const pGlobals = NewStream(&t.file, 5, c.szDictionary, c.bFlate ? FlateEncode(globals) : globals);
        CObjectPtr const pImage = NewStream(&t.file, 6, "<< /Subtype /Image /Filter /JBIG2Decode >>", page);
        CObjectPtr const pParms = ParseObject("<< >>");
        pParms->AddEntry("JBIG2Globals", pGlobals);
        CByteStreamPtr pInput = MemoryStream(page);
        CByteStreamPtr pFilter = CFilter::CreateDecodeFilter(pInput.get(), "JBIG2Decode", pImage, pParms);
        ASSERT_TRUE(pFilter.IsValid()) << c.szDictionary << t.handler.Dump();
        EXPECT_TRUE(ReadAll(pFilter.get(), 7) == ref) << c.szDictionary;
        EXPECT_TRUE(t.handler.m_records.empty()) << t.handler.Dump();
    }
}

TEST(PdfFilterJBIG2, GlobalsCodedWithAnImageFilterAreNotUsed)
{
    NEED_21();
    TBytes const page = Shared("21.jb2"), globals = Shared("21.glob");
    // An image filter is refused alone, as the last entry of an array after an allowed one, and
    // when it is JBIG2Decode itself.
    for (char const* szDictionary : {"<< /Filter /DCTDecode >>", "<< /Filter [/FlateDecode /JPXDecode] >>",
                                     "<< /Filter /JBIG2Decode >>"}) {
        STest t;
        // The bytes are the plain globals whatever the dictionary says, so the refusal has to come
        // from the filter's name.
        CObjectPtr const pGlobals = NewStream(&t.file, 5, szDictionary, globals);
        CObjectPtr const pImage = NewStream(&t.file, 6, "<< /Subtype /Image /Filter /JBIG2Decode >>", page);
        CObjectPtr const pParms = ParseObject("<< >>");
        pParms->AddEntry("JBIG2Globals", pGlobals);
        CByteStreamPtr pInput = MemoryStream(page);
        // the page needs its global symbols: without them jbig2dec fails or draws less
        CByteStreamPtr pFilter = CFilter::CreateDecodeFilter(pInput.get(), "JBIG2Decode", pImage, pParms);
        auto const* pRecord = t.handler.Find(kProhibited);
        ASSERT_NE(pRecord, nullptr) << szDictionary << t.handler.Dump();
        EXPECT_EQ(pRecord->Property("key"), "Filter");
        EXPECT_EQ(pRecord->Property("val"), "/JBIG2Decode, /JPXDecode, or /DCTDecode");
        // Reported once for each stream, also when the array holds two filters.
        EXPECT_EQ(t.handler.Count(kProhibited), 1);
        // Either outcome is accepted: no filter at all, or one whose page differs from the page
        // drawn with the globals.
        if (pFilter.IsValid()) {
            EXPECT_FALSE(ReadAll(pFilter.get()) == Jbig2decRows(page, globals)) << szDictionary;
        }
    }
    // without an error context the refusal is logged
    vorlex_test::CLogCapture log({"duzuru"});
    STest t;
    CObjectPtr const pGlobals = NewStream(&t.file, 5, "<< /Filter /DCTDecode >>", globals);
    CObjectPtr const pParms = ParseObject("<< >>");
    pParms->AddEntry("JBIG2Globals", pGlobals);
    CByteStreamPtr pInput = MemoryStream(page);
    // The image dictionary is an empty pointer here, which leaves the factory without an error
    // context. The globals stream still belongs to a file with a handler, and the last check shows
    // that nothing is reported there.
    CFilter::CreateDecodeFilter(pInput.get(), "JBIG2Decode", CObjectPtr(), pParms);
    EXPECT_GE(log.Count("No error context."), 1);
    EXPECT_FALSE(t.handler.Has(kProhibited));
}

// Text-like rows, 0 = black.
TBytes Rows(int w, int h)
{
    // Bytes per row, rounded up: 300 pixels need 38 bytes.
    std::size_t const rb = static_cast<std::size_t>(w + 7) / 8;
    TBytes rows(rb * static_cast<std::size_t>(h), 0xFF);
    // Cells of 9 by 12 pixels each hold a shape of 6 by 8: left, top and bottom edges, plus a
    // diagonal in every third cell. The one at x 3, y 3 has none, since (0 + 0) % 3 is 0; its
    // right neighbour at x 12 has one. The loop bounds keep each shape inside the image.
    for (int y = 3; y + 9 < h; y += 12)
        for (int x = 3; x + 7 < w; x += 9)
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 6; ++dx)
                    if (dy == 0 || dx == 0 || dy == 7 || (((x / 9 + y / 12) % 3) == 1 && dx == dy % 6))
                        rows[static_cast<std::size_t>(y + dy) * rb + static_cast<std::size_t>(x + dx) / 8] &=
                            static_cast<unsigned char>(~(0x80 >> ((x + dx) % 8)));
    // Padding bits are 1, like white. For a width of 300 the mask is 0xFF >> 4, or 0x0F. The round
    // trip compares whole bytes, so the padding has to match too.
    if (w % 8)
        for (int y = 0; y < h; ++y)
            rows[static_cast<std::size_t>(y) * rb + rb - 1] |= static_cast<unsigned char>(0xFF >> (w % 8));
    return rows;
}

TEST(PdfFilterJBIG2, EncodeThenDecodeAndTheRenderersAgree)
{
    int const w = 300, h = 144;
    TBytes const rows = Rows(w, h);
    STest t;
    CObjectPtr const pImage = NewStream(&t.file, 6,
                                        "<< /Subtype /Image /Width 300 /Height 144 /BitsPerComponent 1 "
                                        "/ColorSpace /DeviceGray >>",
                                        TBytes());
    // Names a globals object that the file was never given. The encoder must drop the parameters,
    // as its stream stands on its own and a kept reference would point to nothing.
    CObjectPtr pParms = ParseObject("<< /JBIG2Globals 9 0 R >>");
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput.get(), "JBIG2Decode", pImage, pParms);
        ASSERT_TRUE(pFilter.IsValid());
        EXPECT_EQ(pParms.get(), nullptr);
        EXPECT_EQ(pFilter->Write(rows.data(), rows.size()), rows.size());
    }
    TBytes const stream = Contents(pOutput.get());
    ASSERT_FALSE(stream.empty());
    CByteStreamPtr pInput = MemoryStream(stream);
    // The same dictionary but no parameters, which shows that the encoded stream needs no globals.
    CByteStreamPtr pDecoder = CFilter::CreateDecodeFilter(pInput.get(), "JBIG2Decode", pImage, CObjectPtr());
    ASSERT_TRUE(pDecoder.IsValid());
    EXPECT_TRUE(ReadAll(pDecoder.get(), 1000) == rows);
    EXPECT_TRUE(t.handler.m_records.empty()) << t.handler.Dump();
    // a page of 300 x 144 points showing the image: poppler and mupdf draw the same page
    if (!vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "pdftoppm or mutool is not installed";
    // An image fills the unit square, so this matrix stretches it over the whole 300 x 144 page.
    std::string const content = "q 300 0 0 144 0 0 cm /Im Do Q\n";
    // The position in this list sets the object number: the entry at index i is written as object
    // i + 1, and the references between the entries rely on that order.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Resources << /XObject << /Im 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width 300 /Height 144 /BitsPerComponent 1 /ColorSpace /DeviceGray "
        "/Filter /JBIG2Decode /Length " +
            std::to_string(stream.size()) + " >>\nstream\n" + Text(stream) + "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so that it points at the object's number, as the
        // cross-reference table requires.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t const xref = pdf.size();
    // Six entries: the free entry 0 and the five objects.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char e[32];
        // An entry has to be exactly 20 bytes long: 10 digits, a space, 5 digits, a space, the
        // letter, and a space with the newline.
        std::snprintf(e, sizeof(e), "%010zu 00000 n \n", o);
        pdf += e;
    }
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::string const dir = vorlex_test::NewScratchFolder("jbig2pdf");
    vorlex_test::WriteFile(dir + "/e.pdf", pdf);
    // At 72 dpi a point is one pixel, so the page has the size of the image. With -singlefile no
    // page number is added to the name, and the result is pop.pbm.
    vorlex_test::RunCommand("pdftoppm -mono -r 72 -singlefile " + vorlex_test::ShellQuote(dir + "/e.pdf") + " " +
                            vorlex_test::ShellQuote(dir + "/pop") + " >/dev/null 2>&1");
    vorlex_test::RunCommand("mutool draw -q -r 72 -c mono -o " + vorlex_test::ShellQuote(dir + "/mu.pbm") + " " +
                            vorlex_test::ShellQuote(dir + "/e.pdf") + " 1 >/dev/null 2>&1");
    std::string const pop = vorlex_test::ReadFile(dir + "/pop.pbm"), mu = vorlex_test::ReadFile(dir + "/mu.pbm");
    ASSERT_FALSE(pop.empty());
    ASSERT_FALSE(mu.empty());
    // Fixes the size and also the header length of 11 bytes, which the pixel lookup below uses as
    // its offset.
    ASSERT_EQ(pop.substr(0, 11), "P4\n300 144\n");
    ASSERT_EQ(mu.substr(0, 11), "P4\n300 144\n");
    // poppler places and smooths image pixels with its own rounding: each page's black pixels
    // lie within one pixel of the other's
    auto black = [](std::string const& pbm, int x, int y) {
        // Positions outside the page count as white, so the neighbour search can step over the
        // border without reading out of range. A row takes 38 bytes.
        return x >= 0 && y >= 0 && x < 300 && y < 144 &&
               (static_cast<unsigned char>(pbm[11 + static_cast<std::size_t>(y) * 38 + static_cast<std::size_t>(x) / 8]) &
                (0x80 >> (x % 8)));
    };
    auto near = [&](std::string const& pbm, int x, int y) {
        // Looks at the pixel itself and the eight around it.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (black(pbm, x + dx, y + dy))
                    return true;
        return false;
    };
    int nFar = 0, nBlack = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            nBlack += black(mu, x, y) ? 1 : 0;
            // Checked in both directions: a black pixel that only one of the renderers draws
            // counts, whichever it is.
            nFar += (black(mu, x, y) && !near(pop, x, y)) || (black(pop, x, y) && !near(mu, x, y));
        }
    // Two blank pages would agree perfectly, so a minimum of black is required as well.
    EXPECT_GT(nBlack, 1000);
    EXPECT_EQ(nFar, 0) << "pdftoppm and mutool draw the page differently";
    // mutool's page is the image itself (PBM: 1 = black)
    TBytes expect(rows);
    for (auto& b : expect)
        b = static_cast<unsigned char>(~b);
    // The last byte of a row, index 37, holds 4 real pixels (300 - 37 * 8); the padding after them
    // must be zero to match the PBM.
    for (int y = 0; y < h; ++y)
        expect[static_cast<std::size_t>(y) * 38 + 37] &= 0xF0;
    EXPECT_TRUE(mu.substr(11) == Text(expect));
}

} // namespace
