#include <duzuru/core/ruvmessages.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "vorlex_test_env.h"

namespace {

std::u16string ToU16(unsigned short const* sz)
{
    std::u16string s;
    if (sz)
        for (; *sz; ++sz)
            s.push_back(static_cast<char16_t>(*sz));
    return s;
}

struct TRow {
    TPDFErrorCode code;
    char16_t const* text;
};

// First and last row of every area, the rows ending in a line feed, the rows with
// quotes, odd spacing and spelling kept as they are, and the two rows whose text is not
// a plain quotation (the JPEG library notice and the RDF namespace).
TRow const g_sample[] = {
    {0x00000000u, u"The operation was completed successfully."},
    {0x00300030u, u"Task '%name%' scheduled."},
    {0x8030FFFFu, u"Unknown fatal error."},
    {0x80310001u, u"Unable to convert text of font %font%%reason%."},
    {0x06430209u, u"Enlarged undersized page to the minimum page size."},
    {0x0643020Cu, u"Shortened a string that exceeded the allowed length."},
    {0x80310015u, u"Unknown CID system: %registry%-%ordering%-%supplement%."},
    {0x00410106u, u"The file header version does not conform to the standard."},
    {0x80410813u, u"An error occurred while processing an FDF or XFDF file."},
    {0x01418807u, u"The path is constructed but the painting operator is missing."},
    {0x8141880Bu, u"GDI error."},
    {0x02410A14u, u"The document contains a link to an external resource."},
    {0x82410A18u, u"The document contains an invisible signature."},
    {0x03410527u, u"The embedded TrueType font %font% contains more than one cmap entries."},
    {0x83410617u, u"The color space is invalid."},
    {0x03428309u, u"The offset in the xref table is not correct."},
    {0x83420607u, u"The value of the key %key% is %v1% but must be %v2%."},
    {0x83510000u, u"The file size exceeds the first limit."},
    {0x83510700u, u"The digital signature of \"%name%\" is invalid: %msg%"},
    {0x85410001u, u"Signature creation error."},
    {0x85410007u, u"Unable to open signature background image '%path%'."},
    {0x06410000u, u"Open file.\n"},
    {0x06410008u, u"Recover Images.\n"},
    {0x06420001u, u"\"%s\", %d, %d, 0x%08X, \"%s\", %d\n"},
    {0x06420113u, u"The document contains optional content (layers).\n"},
    {0x06430001u, u"- Opening file %s.\n"},
    {0x06431200u, u"Removed %signature%."},
    {0x0A030013u, u"The JB2 stream issued a message: '%msg%'."},
    {0x8A030015u, u"The JB2 stream caused an error: '%msg%'."},
    {0x8A040000u, u"Error in DCT stream: Bogus message code %d."},
    {0x8A04007Eu, u"Warning in DCT stream: Application transferred too many scanlines."},
    {0x8A057F9Cu, u"Error in JPX stream: Fatal."},
    {0x8A057FFFu, u"Error in JPX stream: Failure_Malloc."},
    {0x0A070001u, u"Starting service.\n"},
    {0x0A070004u, u"Service stopped.\n"},
    {0x0A080000u, u"XML message on line %line%:%column%: %message%."},
    {0x8A080000u, u"XML error on line %line%:%column%: %message%."},
    {0x0A090006u, u"The RDF namespace should not be used outside of the RDF syntax (rdf:%name%)."},
    {0x8A094846u, u"Field description without name found in value type '%type%' in schema '%schema%'."},
    {0x8A0D0000u, u"Invalid entry type in TIFF dictionary."},
    {0x0A0E8002u, u"%msg%"},
    {0x8A0E0004u, u"Error preparing page: '%msg%'."},
    {0x0A0F8000u, u"%msg%"},
    {0x8A0F0000u, u"%msg%"},
    {0x0A11FFFDu, u"Error in Flate stream: data error."},
    {0x8A117FFFu, u"Error in Flate stream: file error."},
    {0x0A138205u, u"None of the certificates was found in the store."},
    {0x8A1302FFu, u"Program failure occurred."},
    {0x0A148001u, u"Document is signed."},
    {0x8A140008u, u"Cannot create appearance for annotation."},
    {0x0A158001u, u"The element '%qname%' must contain one single child element."},
    {0x8A150007u, u"SOM expression '%expression%' does not yield a single node."},
    {0x8A160001u, u"Failed to save file %s."},
    {0x0A178001u, u"Created CMYK color profile for PDF/A output intent."},
    {0x0A178006u, u"Image could not be read."},
    {0x8A170001u, u"The %format% image needs %bytes% bytes of memory, more than the budget of %budget% bytes."},
    {0x0A180008u, u"Comparing file %s with %s.\n"},
    {0x0A188013u, u"Object %objNum1% <-> %objNum2%: Different revision of %context% %type%: %lr% <-> %rr%"},
    {0x8A190001u, u"Invalid stamp xml data."},
    {0x8A190100u, u"Error removing legacy stamps: %msg%"},
    {0x8A1A0001u, u"The font program cannot be read."},
    {0x8A1A0002u, u"The font cannot be found."},
    {0x0A1B8002u, u"Signature annotation was not copied."},
    {0x8A1B0003u, u"Annotation is invalid."},
    {0x8A04004Bu, u"Copyright (C) 2011, Thomas G. Lane, Guido Vollbeding."},
    {0x0A09C40Fu, u"Invalid namespace '%ns%' for element <rdf:RDF>. Required is 'http://www.w3.org/1999/02/22-rdf-syntax-ns#'."},
    {0x80410304u, u"The \"obj\" keyword is missing."},
    {0x8A140007u, u"Renamed field \"%field%\" to \"%newname%\" due to field name collision."},
    {0x06430017u, u"%S %S%s%s\n"},
    {0x06430102u, u"  %S Visual differences in output file.\n"},
    {0x8A040058u, u"Error in DCT stream:         %3d %3d %3d %3d %3d %3d %3d %3d."},
    {0x8A040074u, u"Warning in DCT stream: Unknown Adobe color transform code %d."},
    {0x03428976u, u"Warning in DCT stream: Inconsistent progression sequence for component %d coefficient %d."},
    {0x8A117FFDu, u"Error in Flate stream: data error."},
    {0x00418604u, u"The key %key% is required but missing."},
    {0x80410101u, u"The file couldn't be opened."},
    {0x80308001u, u"Memory allocation error."},
    {0x80300040u, u"Unexpected end of stream or invalid number of bytes in stream."},
    {0x8A04004Cu, u"8c  16-Jan-2011."},
    {0x0041862Eu, u"Abbreviation %name% not allowed outside of inline image object."},
    {0x00418608u, u"The dictionary must not contain the key '%key%'."},
    {0x00410516u, u"An path was constructed but not painted."},
    {0x0642010Fu, u"The document contains annotations or form fields with ambigous or without appropriate appearances.\n"},
    {0x8030001Bu, u"An EOD code was missing in an RunLength stream."},
    {0x0A094406u, u"The x:xapmeta element is deprecated (but still allowed for compatibility). use x:xmpmeta instead."},
    {0x83510200u, u"The scanned image's resolution is %dpi% DPI but must %max% DPI or less."},
    {0x0A188011u, u"Different file size: %n1% <-> %n2% (%dn% bytes, %dp%%)."},
};

TEST(MessageTable, SampleRowsHaveTheirExactText)
{
    for (TRow const& row : g_sample) {
        SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << row.code);
        unsigned short const* sz = RUV::FindMessageTemplate(row.code);
        ASSERT_NE(sz, nullptr);
        EXPECT_EQ(ToU16(sz), std::u16string(row.text));
    }
}

TEST(MessageTable, WholeTableIsSortedUniqueAndSelfConsistent)
{
    ASSERT_EQ(RUV::g_nMessageMap, 888);
    EXPECT_EQ(RUV::g_MessageMap[0].m_code, 0x00000000u);
    EXPECT_EQ(RUV::g_MessageMap[RUV::g_nMessageMap - 1].m_code, 0x8A1B0003u);

    std::set<TPDFErrorCode> seen;
    for (std::int32_t i = 0; i < RUV::g_nMessageMap; ++i) {
        RUV::TMessageMapEntry const& row = RUV::g_MessageMap[i];
        SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << row.m_code);
        if (i > 0) {
            EXPECT_LT(RUV::g_MessageMap[i - 1].m_code, row.m_code);
        }
        EXPECT_TRUE(seen.insert(row.m_code).second);
        EXPECT_FALSE(RUV::IsErrnoCode(row.m_code));
        ASSERT_NE(row.m_szText, nullptr);
        EXPECT_FALSE(ToU16(row.m_szText).empty());
        EXPECT_EQ(RUV::FindMessageTemplate(row.m_code), row.m_szText);
    }
}

TEST(MessageTable, ErrorCodesSortAfterAllOthers)
{
    std::int32_t firstError = 0;
    while (firstError < RUV::g_nMessageMap && !RUV::IsErrorCode(RUV::g_MessageMap[firstError].m_code))
        ++firstError;
    ASSERT_LT(firstError, RUV::g_nMessageMap);
    EXPECT_EQ(RUV::g_MessageMap[firstError].m_code, 0x80300002u);
    for (std::int32_t i = firstError; i < RUV::g_nMessageMap; ++i)
        EXPECT_TRUE(RUV::IsErrorCode(RUV::g_MessageMap[i].m_code));
}

TEST(MessageTable, SameTextUnderAWarningAndAnErrorCode)
{
    EXPECT_EQ(ToU16(RUV::FindMessageTemplate(0x0A11FFFDu)), u"Error in Flate stream: data error.");
    EXPECT_EQ(ToU16(RUV::FindMessageTemplate(0x8A117FFDu)), u"Error in Flate stream: data error.");
    EXPECT_EQ(RUV::GetCodeLevel(0x0A11FFFDu), RUV::eErrorLevelWarning);
    EXPECT_EQ(RUV::GetCodeLevel(0x8A117FFDu), RUV::eErrorLevelError);
}

TEST(MessageTable, JpxBudgetAndProfileRows)
{
    EXPECT_EQ(ToU16(RUV::FindMessageTemplate(0x8A057FA6u)), u"Error in JPX stream: Memory_Budget_Exceeded.");
    EXPECT_EQ(RUV::GetCodeLevel(0x0A05FFC8u), RUV::eErrorLevelWarning);
    EXPECT_NE(RUV::FindMessageTemplate(0x0A05FFC8u), nullptr);
}

TEST(MessageLookup, CodesWithoutRowGiveNull)
{
    TPDFErrorCode const missing[] = {
        0x80410100u, // between two rows
        0x0000FFFFu, 0x00008000u, 0x00300000u, 0x0030002Fu, 0x00300033u, 0x7FFFFFFFu,
        0x80000000u, 0x80300001u, 0x8A1B0002u, 0x8A1B0004u, 0xFFFFFFFFu,
        0x0A1B8003u,
    };
    for (TPDFErrorCode code : missing)
        EXPECT_EQ(RUV::FindMessageTemplate(code), nullptr) << std::hex << code;
}

TEST(MessageLookup, ErrnoRangeHasNoRowsAndCountsAsError)
{
    for (TPDFErrorCode code = 1; code <= 0x7FFFu; ++code) {
        ASSERT_EQ(RUV::FindMessageTemplate(code), nullptr) << code;
        ASSERT_TRUE(RUV::IsErrnoCode(code));
        ASSERT_EQ(RUV::GetEffectiveCodeLevel(code), RUV::eErrorLevelError);
        ASSERT_EQ(RUV::GetCodeLevel(code), RUV::eErrorLevelInformation);
    }
    EXPECT_FALSE(RUV::IsErrnoCode(0));
    EXPECT_FALSE(RUV::IsErrnoCode(0x8000u));
    EXPECT_FALSE(RUV::IsErrnoCode(0x80000001u));
    EXPECT_EQ(RUV::GetEffectiveCodeLevel(0), RUV::eErrorLevelInformation);
    EXPECT_EQ(RUV::GetEffectiveCodeLevel(0x00418604u), RUV::eErrorLevelWarning);
}

TEST(MessageLevel, FollowsTheBitsAlone)
{
    struct {
        TPDFErrorCode code;
        RUV::TErrorLevel level;
    } const cases[] = {
        {0x00000000u, RUV::eErrorLevelInformation},
        {0x00300030u, RUV::eErrorLevelInformation},
        {0x00418604u, RUV::eErrorLevelWarning},
        {0x80410101u, RUV::eErrorLevelError},
        {0x8A040074u, RUV::eErrorLevelError},   // text says "Warning", bit 31 decides
        {0x03428976u, RUV::eErrorLevelWarning}, // same kind of text, bit 15 only
        {0x0A11FFFDu, RUV::eErrorLevelWarning},
        {0x80008000u, RUV::eErrorLevelError},
        {0x00008000u, RUV::eErrorLevelWarning},
        {0x7FFF7FFFu, RUV::eErrorLevelInformation},
        {0x7FFFFFFFu, RUV::eErrorLevelWarning},
        {0xFFFFFFFFu, RUV::eErrorLevelError},
        {0x80000000u, RUV::eErrorLevelError},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code);
        EXPECT_EQ(RUV::GetCodeLevel(c.code), c.level);
        EXPECT_EQ(RUV::IsErrorCode(c.code), c.level == RUV::eErrorLevelError);
        EXPECT_EQ(RUV::IsWarningCode(c.code), c.level == RUV::eErrorLevelWarning);
    }
    static_assert(RUV::GetCodeLevel(0x80410101u) == RUV::eErrorLevelError);
    static_assert(RUV::kErrorCodeLevelMask == 0x80008000u);
}

TEST(MessageLevel, AreaAndNumber)
{
    EXPECT_EQ(RUV::GetCodeArea(0x80410101u), 0x0041u);
    EXPECT_EQ(RUV::GetCodeNumber(0x80410101u), 0x0101u);
    EXPECT_EQ(RUV::GetCodeArea(0x0A11FFFDu), 0x0A11u);
    EXPECT_EQ(RUV::GetCodeNumber(0x0A11FFFDu), 0x7FFDu);
    EXPECT_EQ(RUV::GetCodeArea(0xFFFFFFFFu), 0x7FFFu);
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The committed table source must be exactly what the generator makes of the data file.
TEST(MessageTable, GeneratedSourceMatchesItsData)
{
    std::string const top = vorlex_test::SourceRoot();
    std::string const committed = ReadFile(top + "/duzuru/src/core/ruvmessages.inc");
    ASSERT_FALSE(committed.empty());

    char const* tmp = std::getenv("PDFTMPDIR");
    std::string const out = std::string(tmp ? tmp : "/tmp") + "/ruvmessages-regenerated.inc";
    std::string const cmd = "python3 '" + top + "/tools/gen_messages.py' --output '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string const regenerated = ReadFile(out);
    std::remove(out.c_str());
    EXPECT_TRUE(regenerated == committed)
        << "duzuru/src/core/ruvmessages.inc is stale: rerun python3 tools/gen_messages.py";
}

} // namespace
