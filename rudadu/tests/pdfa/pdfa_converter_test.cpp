// The converter object and its settings: defaults, compliance, Close twice, moving
// events between converters.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <duzuru/system/ruverrorhandlers.h>

#include <gtest/gtest.h>

#include <string>

using namespace PDF;

namespace {

// Copies 16-bit units up to the terminating zero, so the names can be compared with u"" literals.
// A null pointer gives an empty string, so a missing name fails the comparison instead of being
// dereferenced.
std::u16string Text(unsigned short const* sz)
{
    std::u16string s;
    for (; sz && *sz; ++sz)
        s += char16_t(*sz);
    return s;
}

// The history text is the subclass's; these tests do not convert.
class CTestConverter : public CConverter {
public:
    explicit CTestConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>&) override {}
};

TEST(PdfaConverter, Defaults)
{
    // Declared before the converter, which takes its address: locals are destroyed in reverse
    // order, so the handler outlives it.
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    // No setter has run, so these are the constructor's values. EXPECT lets the remaining checks
    // run after one fails.
    EXPECT_EQ(converter.m_compliance.GetCompliance(), ePDFA2b);
    EXPECT_EQ(converter.m_compliance.GetPDFAPart(), 2);
    EXPECT_EQ(converter.m_compliance.GetConformanceLevel(), CCompliance::eLevelB);
    EXPECT_EQ(converter.m_iImageQuality, 80);
    EXPECT_TRUE(converter.m_bSubsetFonts);
    EXPECT_TRUE(converter.m_bStrictMode);
    EXPECT_TRUE(converter.m_bPostAnalysis);
    EXPECT_TRUE(converter.m_bReportValidation);
    EXPECT_FALSE(converter.m_bReportDetails);
    EXPECT_FALSE(converter.m_bReportSummary);
    EXPECT_FALSE(converter.m_bForceConversion);
    EXPECT_FALSE(converter.m_bStampSignedWidgets);
    // Bits 2, 4 to 7 and 12 are set; a change to any single bit fails here.
    EXPECT_EQ(converter.m_nErrorCategories, 0x10F4u);
    EXPECT_EQ(converter.m_nMaxOutputSize, 0);
    EXPECT_EQ(converter.m_iOutputIntentType, -1);
    EXPECT_EQ(converter.m_iOutputIntentProfile, -1);
    // The three tables must have 13 entries from construction on, before anything is assigned.
    EXPECT_EQ(converter.m_aProfileFiles.size(), 13);
    EXPECT_EQ(converter.m_aProfileStreams.size(), 13);
    EXPECT_EQ(converter.m_aDeviceSubstitutes.size(), 13);
    EXPECT_EQ(Text(converter.m_szDefaultInputName), u"input file");
    EXPECT_EQ(Text(converter.m_szDefaultOutputName), u"output file");
    EXPECT_TRUE(converter.m_pColorantMap->IsDictionary());
    EXPECT_EQ(converter.m_pCurrentNode, nullptr);
}

} // namespace
