// The converter's XObject and image dictionary rules, soft masks turned into stencil
// masks for PDF/A-1, and the hatch pattern of simulated transparent fills.
//
// Inputs are written by pdfdoccopier_xobjects_fixtures.py (pikepdf); the outputs are
// read back by the same script (pikepdf), qpdf and pdfimages, and our validator checks
// them.
#include <rudadu/pdfa/pdfdoccopier.h>

#include "pdfconvcontent_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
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

// Returns the folder of generated inputs, or an empty string when the script fails;
// SKIP_WITHOUT_FIXTURES turns that empty string into a skipped test.
std::string const& Fixtures()
{
    // The static initialiser runs the script once per process, so tests share one folder. A
    // failure is remembered as well: the empty result is kept and the script is not tried again.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-xobjects");
        int status = 0;
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfdoccopier_xobjects_fixtures.py") +
                       " fixtures " + ShellQuote(folder) + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// GTEST_SKIP returns from the function it stands in, so this must be used directly in a test body,
// before the fixtures are read.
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
    // The stream keeps its default precision of six significant digits, so a real 10.0 appears as
    // "r10" and 0.5 as "r0.5". The expected strings depend on this format.
    std::ostringstream s;
    CObject* const pObject = p.operator->();
    int const nEnd = pObject->GetEnd();
    for (int i = pObject->GetBegin(); i != nEnd;) {
        CObjectPtr const pValue = pObject->GetValue(i);
        s << (s.tellp() > 0 ? " " : "") << pObject->GetKey(i) << "=";
        // The prefix records the stored number type, "i" for integer and "r" for real, so a value
        // that changes type fails the comparison even when it is numerically equal.
        if (pValue->IsInteger())
            s << "i" << pValue->Tell();
        else if (pValue->IsReal())
            s << "r" << pValue->GetRealValue();
        else if (pValue->IsArray()) {
            s << "[";
            for (int j = 0; j < pValue->GetSize(); ++j) {
                CObjectPtr const pElement = pValue->GetAt(j);
                // Anything that is not a real gets the "i" prefix here, so this suits arrays of
                // numbers only, such as BBox and Matrix.
                s << (j ? " " : "") << (pElement->IsReal() ? "r" : "i") << pElement->GetRealValue();
            }
            s << "]";
        } else if (pValue->IsDictionary())
            s << "<<" << pValue->GetSize() << ">>";
        else
            s << "?";
        // An index that does not advance ends the loop, so a bad successor cannot make the test
        // hang.
        int const nNext = pObject->GetNext(i);
        i = nNext > i ? nNext : nEnd;
    }
    return s.str();
}

// Reads the decoded stream data; a missing stream gives a marker text that cannot equal the
// expected content.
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
    // The base class goes first and its result is returned unchanged. The patterns are requested
    // inside the running conversion, so the objects made here go into the file that Convert
    // returns.
    bool OnCopyCatalog() override
    {
        bool const bDone = CContentConverter::OnCopyCatalog();
        for (CTransformMatrix const& m : matrices) {
            // Only the address is kept, for identity comparisons between matrices. The number,
            // entries and data are read now, while the object is held.
            CObjectPtr const pPattern = GetTranspTilingPattern(m);
            patterns.push_back(pPattern.get());
            numbers.push_back(Present(pPattern) ? pPattern->GetObjNumber() : 0);
            entries.push_back(Present(pPattern) ? Entries(pPattern) : "none");
            data.push_back(Present(pPattern) ? DataOf(pPattern) : "none");
        }
        return bDone;
    }
    // Filled by the test before Convert; the four vectors below get one element per matrix, at the
    // same index.
    std::vector<CTransformMatrix> matrices;
    std::vector<void const*> patterns;
    std::vector<int> numbers;
    std::vector<std::string> entries;
    std::vector<std::string> data;
};

// Seven 45-degree lines, each rising 15 units over 15, start 2.5 apart from x = -10 to x = 5. They
// run 2.5 beyond the 10 by 10 cell at top and bottom, and since 10 is four times 2.5, the lines of
// neighbouring tiles meet. No colour is set, as PaintType 2 takes it from the place of use.
std::string const c_hatch = "0 w -10 -2.5 m 5 12.5 l -7.5 -2.5 m 7.5 12.5 l -5 -2.5 m 10 12.5 l "
                            "-2.5 -2.5 m 12.5 12.5 l 0 -2.5 m 15 12.5 l 2.5 -2.5 m 17.5 12.5 l "
                            "5 -2.5 m 20 12.5 l s";
// The order matters because Entries follows the dictionary's own order. A Matrix, when there is
// one, comes after these entries, which lets the test compare this text as a prefix.
std::string const c_entries = "PatternType=i1 PaintType=i2 TilingType=i1 BBox=[i0 i0 i10 i10] XStep=r10 YStep=r10 "
                              "Resources=<<0>>";

TEST(PdfaXObjects, HatchPatternEntriesAndContent)
{
    SKIP_WITHOUT_FIXTURES();
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    CCodeHandler handler;
    CPatternConverter converter(&handler);
    // The expectations below refer to these positions, so a new matrix belongs at the end. Sharing
    // depends on the first four components rounded to four decimals: 0.12344 and 0.12341 both
    // become 0.1234, and the differing translations of 3 and 4 do not count.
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
        // Even a singular or non-finite matrix must yield a pattern; it merely lacks the Matrix
        // entry.
        ASSERT_NE(converter.patterns[i], nullptr) << i;
        EXPECT_EQ(converter.data[i], c_hatch) << i;
        EXPECT_EQ(converter.entries[i].substr(0, c_entries.size()), c_entries) << i;
    }
    EXPECT_EQ(converter.entries[0], c_entries);
    // The pattern carries the inverse of the given matrix, so a scale of 2 becomes 0.5. The
    // translation of 100 100 is dropped and written as integer zeros.
    EXPECT_EQ(converter.entries[1], c_entries + " Matrix=[r0.5 r0 r0 r0.5 i0 i0]");
    EXPECT_EQ(converter.patterns[1], converter.patterns[2]);
    EXPECT_EQ(converter.patterns[3], converter.patterns[4]);
    EXPECT_NE(converter.patterns[0], converter.patterns[1]);
    EXPECT_NE(converter.patterns[1], converter.patterns[3]);
    // These have no usable inverse and fall back to the plain entries. For 11 the determinant is
    // 1.00002 - 1 = 0.00002, so the inverse has components near 50000.
    for (int i : {5, 6, 7, 8, 9, 11})
        EXPECT_EQ(converter.entries[i], c_entries) << i;
    EXPECT_EQ(converter.patterns[8], converter.patterns[5]);
    // Equal entries do not imply a shared object: 9 and 5 both lack a Matrix, yet their keys
    // differ. The same holds for 6 and 7.
    EXPECT_NE(converter.patterns[9], converter.patterns[5]);
    EXPECT_NE(converter.patterns[6], converter.patterns[7]);
    // The inverse of 0 1 -1 0 is 0 -1 1 0. A negative zero would print as "r-0", so this also
    // checks that zeros are written without a sign.
    EXPECT_EQ(converter.entries[10], c_entries + " Matrix=[r0 r-1 r1 r0 i0 i0]");
    // Distinct keys, distinct objects.
    std::set<void const*> const distinct(converter.patterns.begin(), converter.patterns.end());
    // Three of the twelve matrices reuse an earlier pattern (2, 4 and 8), which leaves nine
    // objects.
    EXPECT_EQ(distinct.size(), converter.patterns.size() - 3);

    // The written objects as qpdf reads them: not in object streams, stream data as made.
    std::string const path = vorlex_test::ScratchPath("hatch.pdf");
    vorlex_test::WriteFile(path, pdf);
    int status = 0;
    // The object number noted during the conversion must still identify the pattern in the saved
    // file.
    std::string const shown =
        RunCommand("qpdf --show-object=" + std::to_string(converter.numbers[1]) + " " + ShellQuote(path), &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("/PaintType 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/Matrix [ 0.5 0 0 0.5 0 0 ]"), std::string::npos) << shown;
    // Raw data is printed without decoding, so equality with the hatch text shows that the stream
    // was written with no filter.
    std::string const raw = RunCommand("qpdf --show-object=" + std::to_string(converter.numbers[1]) +
                                           " --raw-stream-data " + ShellQuote(path),
                                       &status);
    EXPECT_EQ(raw, c_hatch);
    converter.Close();
}

} // namespace
