// The validation profile: loading from INI texts (each setting, the case rules, every load
// message), the pattern lists, the page-size notation, the tolerance comparison and the
// tri-state rule.
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/pdfa/pdfvalprofile.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::A;
using vorlex_test::U;
using vorlex_test::U16;
using vorlex_test::U8;

namespace {

using CByteStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// The size comes from the string, so the stream ends with the last character of the INI text and
// the terminating zero is not part of the data.
CByteStreamPtr Stream(std::string const& text)
{
    return CByteStreamPtr(new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
}

struct SLoad {
    bool bOk = false;
    std::string message;
};

// The message buffer is new on each call, so text in the result comes from this load alone.
// Success and message are returned together so that a test can print the reason when a load it
// expects to succeed fails.
SLoad Load(CValProfile& profile, std::string const& ini)
{
    RUV::CBasicString<unsigned short> message;
    SLoad result;
    result.bOk = profile.Load(Stream(ini), message);
    result.message = A(message.data());
    return result;
}

// The converted text is held in a local so that the pointer handed to the list stays valid for the
// whole call. A null pointer cannot go through this helper, which is why the null cases call the
// list directly.
bool Find(CStrList& list, char16_t const* sz)
{
    U16 const text = U(sz);
    return list.Find(text.c_str());
}

bool Add(CStrList& list, char16_t const* sz)
{
    U16 const text = U(sz);
    return list.Add(text.c_str());
}

// A stream that holds one byte but reports itself as invalid. Because it is not empty, a refusal
// can only come from the validity check and not from a lack of data.
class CInvalidStream : public vorlex_test::CPieceStream {
public:
    CInvalidStream() : CPieceStream(std::vector<unsigned char>{'x'}) {}

protected:
    bool OnIsValid() const override { return false; }
};

// Keeps every error handed to it as a record (code and property texts).
class CRecordContext : public RUV::IErrorContext {
public:
    // A copy of what the tests need from an error. It owns its strings, so it stays usable after
    // the error object is gone.
    struct SError {
        TPDFErrorCode code;
        std::string neg;
        std::uint32_t category;
    };
    // Kept in the order of reporting, one entry per error.
    std::vector<SError> m_errors;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    // This handler owns the error it is given: it copies code, category and text first and deletes
    // the object last. Reading from pError after the delete, or leaving the delete out, would
    // break that contract.
    void OnReportError(RUV::CContextError* pError) override
    {
        SError e{pError->GetCode(), "<none>", CValidatorErrors::GetIssueCategory(pError)};
        if (RUV::CErrorProperty const* p = pError->GetProperties().Get("neg"))
            e.neg = A(p->GetString());
        m_errors.push_back(e);
        delete pError;
    }
    void OnReport(TPDFErrorCode code, va_list) override { m_errors.push_back({code, "<none>", 0}); }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

} // namespace

TEST(ValProfile, DefaultsWithoutSections)
{
    CValProfile p;
    // A section or key the profile does not know is skipped without a message, and the load still
    // succeeds.
    SLoad const r = Load(p, "; nothing but a comment\n[Unknown]\nKey=Value\n");
    ASSERT_TRUE(r.bOk) << r.message;
    EXPECT_EQ(p.m_nFileSize1, 0);
    EXPECT_EQ(p.m_maxPdfVersion[0], 0);
    EXPECT_EQ(p.m_encryption, eCheckNone);
    // The default tolerance is a distance in points, not a share; see the Compare test for how the
    // two are told apart.
    EXPECT_EQ(p.m_dSizeTolerance, 3.0);
    EXPECT_EQ(p.m_pageSizes.size(), 0);
    EXPECT_EQ(p.m_maxPageSize.width, 0.0);
    EXPECT_FALSE(p.m_fonts.IsSet());
    EXPECT_FALSE(p.m_nonFilters.IsSet());
}

TEST(ValProfile, EverySettingRead)
{
    CValProfile p;
    // Lists are written as a count under the plural key followed by items numbered from 1. The
    // section name "[document]" is in lower case on purpose of the lookup: section names match in
    // any case.
    SLoad const r = Load(p,
                         "[File]\nFileSize1=10\nFileSize2=20\nMinPdfVersion=1.4\nMaxPdfVersion=1.7.3\n"
                         "Encryption=false\nLinearization=true\nNonFilters=2\nNonFilter1=LZWDecode\nNonFilter2=JBIG2*\n"
                         "[document]\nNonCreators=1\nNonCreator1=Bad*\nNonProducers=1\nNonProducer1=*Writer\n"
                         "EmbeddedFiles=1\nEmbeddedFile1=*.xml\nProhibitEmbeddedFiles=true\nXfaNeedsRendering=false\n"
                         "[Pages]\nPageSizes=2\nPageSize1=A4\nPageSize2=L\nSizeTolerance=1%\nEmptyPage=false\n"
                         "RequirePageResources=true\nMaxPageSize=A3\n"
                         "[Graphics]\nImageMaxDPI=600\nImageMinDPI=150.5\nScanMaxDPI=400\nScanMinDPI=200\n"
                         "ScanColor=false\nOCRText=true\nLayers=false\nHiddenLayers=false\nProhibitColor=true\n"
                         "ProhibitTransparency=true\nIndexedColorSpaceSize=true\n"
                         "[Fonts]\nFonts=1\nFont1=Arial*\nNonFonts=1\nNonFont1=Comic*\nSubsetting=true\n"
                         "NonStdEmbedded=true\nEmbedding=false\nEmbeddingExcFonts=1\nEmbeddingExcFont1=Symbol\n"
                         "[Interactive Features]\nAnnotations=2\nAnnotation1=Link\nAnnotation2=Widget\nNonActions=1\n"
                         "NonAction1=JavaScript\n"
                         "[Digital Signatures]\nValidateNewest=false\n");
    ASSERT_TRUE(r.bOk) << r.message;
    EXPECT_EQ(p.m_nFileSize1, 10);
    EXPECT_EQ(p.m_nFileSize2, 20);
    EXPECT_EQ(p.m_minPdfVersion[0], 1);
    EXPECT_EQ(p.m_minPdfVersion[1], 4);
    // "1.4" has no third part, so the level stays 0, while "1.7.3" below fills all three fields.
    EXPECT_EQ(p.m_minPdfVersion[2], 0);
    EXPECT_EQ(p.m_maxPdfVersion[0], 1);
    EXPECT_EQ(p.m_maxPdfVersion[1], 7);
    EXPECT_EQ(p.m_maxPdfVersion[2], 3);
    // For the tri-state settings "false" means prohibited and "true" means required. A setting
    // that is left out stays at eCheckNone, which is a third state and not the same as "false".
    EXPECT_EQ(p.m_encryption, eCheckProhibited);
    EXPECT_EQ(p.m_linearization, eCheckRequired);
    EXPECT_TRUE(Find(p.m_nonFilters, u"LZWDecode"));
    // Found through the pattern "JBIG2*", so the stored item is matched as a prefix and not
    // compared as a whole.
    EXPECT_TRUE(Find(p.m_nonFilters, u"JBIG2Decode"));
    EXPECT_FALSE(Find(p.m_nonFilters, u"FlateDecode"));
    EXPECT_TRUE(Find(p.m_nonCreators, u"BadTool"));
    EXPECT_TRUE(Find(p.m_nonProducers, u"PDF Writer"));
    EXPECT_TRUE(Find(p.m_embeddedFiles, u"invoice.xml"));
    EXPECT_TRUE(p.m_bProhibitEmbeddedFiles);
    EXPECT_EQ(p.m_xfaNeedsRendering, eCheckProhibited);
    ASSERT_EQ(p.m_pageSizes.size(), 2);
    // A4 is 210 mm wide, and 210 * 72 / 25.4 gives 595.2755905511812 points.
    EXPECT_DOUBLE_EQ(p.m_pageSizes[0].width, 595.2755905511812);
    // "L" is the short name of Letter, 612 by 792 points.
    EXPECT_DOUBLE_EQ(p.m_pageSizes[1].height, 792.0);
    // The percent sign turns the number into a share, so "1%" is stored as 0.01.
    EXPECT_DOUBLE_EQ(p.m_dSizeTolerance, 0.01);
    EXPECT_EQ(p.m_emptyPage, eCheckProhibited);
    EXPECT_EQ(p.m_requirePageResources, eCheckRequired);
    EXPECT_DOUBLE_EQ(p.m_maxPageSize.width, 297 * 72 / 25.4);
    EXPECT_DOUBLE_EQ(p.m_maxPageSize.height, 420 * 72 / 25.4);
    EXPECT_EQ(p.m_dImageMaxDPI, 600.0);
    EXPECT_EQ(p.m_dImageMinDPI, 150.5);
    EXPECT_EQ(p.m_dScanMaxDPI, 400.0);
    EXPECT_EQ(p.m_dScanMinDPI, 200.0);
    EXPECT_EQ(p.m_scanColor, eCheckProhibited);
    EXPECT_EQ(p.m_ocrText, eCheckRequired);
    EXPECT_EQ(p.m_layers, eCheckProhibited);
    EXPECT_EQ(p.m_hiddenLayers, eCheckProhibited);
    EXPECT_TRUE(p.m_bProhibitColor);
    EXPECT_TRUE(p.m_bProhibitTransparency);
    EXPECT_TRUE(p.m_bIndexedColorSpaceSize);
    EXPECT_TRUE(Find(p.m_fonts, u"ArialMT"));
    EXPECT_TRUE(Find(p.m_nonFonts, u"ComicSans"));
    EXPECT_EQ(p.m_subsetting, eCheckRequired);
    EXPECT_EQ(p.m_nonStdEmbedded, eCheckRequired);
    EXPECT_EQ(p.m_embedding, eCheckProhibited);
    EXPECT_TRUE(Find(p.m_embeddingExcFonts, u"Symbol"));
    EXPECT_EQ(p.m_annotations.GetCount(), 2);
    EXPECT_TRUE(Find(p.m_annotations, u"Widget"));
    EXPECT_TRUE(Find(p.m_nonActions, u"JavaScript"));
}

TEST(ValProfile, KeyCaseRulesPerSection)
{
    // "File" is walked entry by entry: keys must be spelled exactly. "Fonts" looks keys up
    // by name, in any case. Values are always case-sensitive.
    CValProfile p;
    // "filesize1" differs from the key only in case and is ignored in this section, whereas
    // "FileSize2" next to it is read. "TRUE" is not an accepted value, so the encryption setting
    // stays unset and the load does not fail.
    ASSERT_TRUE(Load(p, "[file]\nfilesize1=5\nFileSize2=7\nEncryption=TRUE\nLinearization=\n"
                        "[FONTS]\nnonfonts=1\nnonfont1=Arial\nsubsetting=true\n")
                    .bOk);
    EXPECT_EQ(p.m_nFileSize1, 0);
    EXPECT_EQ(p.m_nFileSize2, 7);
    EXPECT_EQ(p.m_encryption, eCheckNone);
    EXPECT_EQ(p.m_linearization, eCheckNone);
    EXPECT_TRUE(Find(p.m_nonFonts, u"Arial"));
    EXPECT_EQ(p.m_subsetting, eCheckRequired);
}

TEST(ValProfile, ValueForms)
{
    // A version needs at least major and minor: "2" alone leaves all three parts at 0, while
    // "2.0.1" is read in full. Integers are read from their leading digits, so "12MB" gives 12 and
    // "abc" gives 0. A plain flag is set by the exact text "true" only.
    struct SCase {
        char const* szIni;
        int major, minor, level;
        int nFileSize1;
        bool bProhibitColor;
    } const cases[] = {
        {"[File]\nMaxPdfVersion=1.7\n", 1, 7, 0, 0, false},
        {"[File]\nMaxPdfVersion=2\n", 0, 0, 0, 0, false},
        {"[File]\nMaxPdfVersion=2.0.1\n", 2, 0, 1, 0, false},
        {"[File]\nMaxPdfVersion=x\n", 0, 0, 0, 0, false},
        {"[File]\nFileSize1=abc\n", 0, 0, 0, 0, false},
        {"[File]\nFileSize1=12MB\n", 0, 0, 0, 12, false},
        {"[Graphics]\nProhibitColor=True\n", 0, 0, 0, 0, false},
        {"[Graphics]\nProhibitColor=true\n", 0, 0, 0, 0, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szIni);
        // A new profile per case keeps a value read by one case from hiding that the next one read
        // nothing.
        CValProfile p;
        ASSERT_TRUE(Load(p, c.szIni).bOk);
        EXPECT_EQ(p.m_maxPdfVersion[0], c.major);
        EXPECT_EQ(p.m_maxPdfVersion[1], c.minor);
        EXPECT_EQ(p.m_maxPdfVersion[2], c.level);
        EXPECT_EQ(p.m_nFileSize1, c.nFileSize1);
        EXPECT_EQ(p.m_bProhibitColor, c.bProhibitColor);
    }
}

TEST(ValProfile, Tolerance)
{
    // A percentage is divided by 100 without an upper limit, so "150%" becomes 1.5. Text that is
    // not a number gives 0.0, which asks for an exact match; the default of 3.0 applies only when
    // the key is absent.
    struct SCase {
        char const* szIni;
        double dTolerance;
    } const cases[] = {
        {"[Pages]\nSizeTolerance=2%\n", 0.02},
        {"[Pages]\nSizeTolerance=150%\n", 1.5},
        {"[Pages]\nSizeTolerance=3\n", 3.0},
        {"[Pages]\nSizeTolerance=0.5\n", 0.5},
        {"[Pages]\nSizeTolerance=wide\n", 0.0},
        {"[Pages]\nSizeTolerance=%\n", 0.0},
        {"[Pages]\n", 3.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szIni);
        CValProfile p;
        ASSERT_TRUE(Load(p, c.szIni).bOk);
        EXPECT_DOUBLE_EQ(p.m_dSizeTolerance, c.dTolerance);
    }
}

TEST(ValProfile, LoadMessages)
{
    // Page sizes are stricter than the pattern lists. A negative or non-numeric count, a missing
    // item or an unknown size fails the whole load, and the message names the key with its number.
    // A count of 0 is accepted. The texts are compared exactly, including the two blanks before
    // "of" in the PageSize messages. ValidateNewest is found in any case, but only the value
    // "true" is refused; "TRUE" and "no" load.
    struct SCase {
        char const* szIni;
        char const* szMessage; // null: loads
    } const cases[] = {
        {"[Pages]\nPageSizes=-1\n", "Invalid value of PageSizes."},
        {"[Pages]\nPageSizes=abc\n", "Invalid value of PageSizes."},
        {"[Pages]\nPageSizes=0\n", nullptr},
        {"[Pages]\nPageSizes=2\nPageSize1=A4\n", "Key \"PageSize2\" missing."},
        {"[Pages]\nPageSizes=1\nPageSize1=a4\n", "Page size \"a4\"  of PageSize1 not supported."},
        {"[Pages]\nPageSizes=2\nPageSize1=A5\nPageSize2=100 x 0 mm\n",
         "Page size \"100 x 0 mm\"  of PageSize2 not supported."},
        {"[Pages]\nMaxPageSize=huge\n", "Page size \"huge\" of MaxPageSize not supported."},
        {"[Pages]\nMaxPageSize=A11\n", "Page size \"A11\" of MaxPageSize not supported."},
        {"[Digital Signatures]\nValidateNewest=true\n", "Digital signature validation is not supported."},
        {"[Digital Signatures]\nvalidatenewest=true\n", "Digital signature validation is not supported."},
        {"[Digital Signatures]\nValidateNewest=TRUE\n", nullptr},
        {"[Digital Signatures]\nValidateNewest=no\n", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szIni);
        CValProfile p;
        SLoad const r = Load(p, c.szIni);
        if (c.szMessage) {
            EXPECT_FALSE(r.bOk);
            EXPECT_EQ(r.message, c.szMessage);
        } else {
            EXPECT_TRUE(r.bOk) << r.message;
            EXPECT_EQ(r.message, "");
        }
    }

    CValProfile p;
    RUV::CBasicString<unsigned short> message;
    // A null stream is an error here, with the same message as an invalid one.
    // CValidator::SetProfile differs: there a null stream means removing the profile and succeeds.
    EXPECT_FALSE(p.Load(CByteStreamPtr(), message));
    EXPECT_EQ(A(message.data()), "Unable to read source stream.");
    CValProfile q;
    EXPECT_FALSE(q.Load(CByteStreamPtr(new CInvalidStream()), message));
    EXPECT_EQ(A(message.data()), "Unable to read source stream.");
}

TEST(ValProfile, ListsEndAtFirstMissingItem)
{
    CValProfile p;
    ASSERT_TRUE(Load(p, "[Fonts]\nNonFonts=4\nNonFont1=A\nNonFont2=B\nNonFont4=D\nFonts=many\nFont1=X\n"
                        "[Interactive Features]\nAnnotations=0\nAnnotation1=Link\nNonActions=-3\nNonAction1=Launch\n")
                    .bOk);
    // NonFont3 is missing, so reading stops after A and B and NonFont4 is not reached, although
    // the count says 4. Unlike a missing page size, this does not fail the load.
    EXPECT_EQ(p.m_nonFonts.GetCount(), 2);
    EXPECT_FALSE(Find(p.m_nonFonts, u"D"));
    // A count that is not a number, is 0 or is negative leaves the list unset, even when a
    // numbered item follows it.
    EXPECT_FALSE(p.m_fonts.IsSet());
    EXPECT_FALSE(p.m_annotations.IsSet());
    EXPECT_FALSE(p.m_nonActions.IsSet());
}

TEST(ValProfile, EmbeddingExceptionsNeedEmbeddingStatus)
{
    // The exceptions are read only after Embedding got a recognised value. With the key missing,
    // or with "yes", the list stays unset although its items are well formed; "true" here and
    // "false" in EverySettingRead both let it load.
    CValProfile a;
    ASSERT_TRUE(Load(a, "[Fonts]\nEmbeddingExcFonts=1\nEmbeddingExcFont1=Arial\n").bOk);
    EXPECT_FALSE(a.m_embeddingExcFonts.IsSet());
    CValProfile b;
    ASSERT_TRUE(Load(b, "[Fonts]\nEmbedding=yes\nEmbeddingExcFonts=1\nEmbeddingExcFont1=Arial\n").bOk);
    EXPECT_FALSE(b.m_embeddingExcFonts.IsSet());
    CValProfile c;
    ASSERT_TRUE(Load(c, "[Fonts]\nEmbedding=true\nEmbeddingExcFonts=1\nEmbeddingExcFont1=Arial\n").bOk);
    EXPECT_TRUE(Find(c.m_embeddingExcFonts, u"Arial"));
}

TEST(StrList, Patterns)
{
    CStrList list;
    // An empty list matches nothing. Whether a list restricts anything at all is asked separately,
    // through IsSet.
    EXPECT_FALSE(list.Find(U(u"x").c_str()));
    ASSERT_TRUE(Add(list, u"Arial*"));
    ASSERT_TRUE(Add(list, u"*Bold"));
    ASSERT_TRUE(Add(list, u"Courier"));
    // A wildcard also stands for no characters, so "Arial*" matches "Arial" and "*Bold" matches
    // "Bold". "BoldFace" fails because the suffix must end the text, "Courier-Oblique" because an
    // item without a wildcard must match whole, and "courier" because case counts.
    struct SCase {
        char16_t const* sz;
        bool bFound;
    } const cases[] = {
        {u"ArialMT", true},   {u"Arial", true},  {u"Arial,Bold", true}, {u"Times-Bold", true},
        {u"Bold", true},      {u"Courier", true}, {u"Helvetica", false}, {u"BoldFace", false},
        {u"Courier-Oblique", false}, {u"Aria", false}, {u"courier", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Find(list, c.sz), c.bFound) << A(U(c.sz).c_str());
    // Null and empty texts are neither found nor added. The count of 3 below shows that the
    // refused calls left the list as it was.
    EXPECT_FALSE(list.Find(nullptr));
    EXPECT_FALSE(Find(list, u""));
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_FALSE(Add(list, u""));
    EXPECT_EQ(list.GetCount(), 3);
    // Sorted lazily, in code-unit order.
    EXPECT_EQ(A(list.GetItem(0)), "*Bold");
    // The items were added as "Arial*", "*Bold", "Courier". In code-unit order "*" comes before
    // the letters, which moves "*Bold" to the front and leaves "Courier" last.
    EXPECT_EQ(A(list.GetItem(2)), "Courier");
    list.Clear();
    EXPECT_FALSE(list.IsSet());
    EXPECT_FALSE(Find(list, u"Courier"));
}

TEST(StrList, InnerWildcardIsLoggedAndKept)
{
    // The capture has to exist before the item is added, since the message is logged during Add.
    // The item is still accepted, so the log is the only sign of the unsupported form.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CStrList list;
    EXPECT_TRUE(Add(list, u"Ar*al"));
    EXPECT_EQ(log.Count("Wildcard supported at string beginning or end only, string \"Ar*al\"."), 1);
    // The texts first differ where the item holds "*".
    EXPECT_TRUE(Find(list, u"Arbitrary"));
    // What follows the inner "*" is not compared: "Arbitrary" matches "Ar*al" as well, though it
    // does not end in "al". "Axial" and "A" fail because they already differ from the item at its
    // second character, the "r".
    EXPECT_TRUE(Find(list, u"Arial"));
    EXPECT_FALSE(Find(list, u"Axial"));
    EXPECT_FALSE(Find(list, u"A"));
}

TEST(StrList, LoneWildcardRefusedAtEveryLogLevel)
{
    // Refusing the item must not depend on whether a message is written, so the same steps run
    // with logging at its most verbose, at error level and off.
    for (RUV::Logging::Level level : {RUV::Logging::trace, RUV::Logging::error, RUV::Logging::off}) {
        vorlex_test::CLogCapture log({"rudadu"}, level);
        CStrList list;
        // Taken as a pattern, a lone "*" would match every text, so one such line in a profile
        // would make the list apply to everything.
        EXPECT_FALSE(Add(list, u"*"));
        EXPECT_FALSE(list.IsSet());
        EXPECT_FALSE(Find(list, u"Anything"));
        // Items that merely start with "*" stay.
        EXPECT_TRUE(Add(list, u"*x"));
    }
    CValProfile p;
    ASSERT_TRUE(Load(p, "[Fonts]\nNonFonts=2\nNonFont1=*\nNonFont2=Arial\n").bOk);
    // The refused "*" is skipped and reading goes on to NonFont2, so one item remains. Only a
    // missing key ends a list early.
    EXPECT_EQ(p.m_nonFonts.GetCount(), 1);
    EXPECT_FALSE(Find(p.m_nonFonts, u"Helvetica"));
}

TEST(PageSize, Notation)
{
    // The result is in points with the shorter side first, whatever order the text uses: "297 x
    // 210 mm" gives the same size as A4. The A series runs from A0 to A10. Written sizes need
    // blanks around the "x", a unit in lower case and two sides above zero, and trailing
    // characters as in "A4x" are refused.
    struct SCase {
        char16_t const* sz;
        bool bOk;
        double w, h;
    } const cases[] = {
        {u"A4", true, 595.2755905511812, 841.8897637795277},
        {u"A0", true, 841 * 72 / 25.4, 1189 * 72 / 25.4},
        {u"A10", true, 26 * 72 / 25.4, 37 * 72 / 25.4},
        {u"297 x 210 mm", true, 595.2755905511812, 841.8897637795277},
        {u"8.5 x 11 in", true, 612, 792},
        {u"11 x 8.5 in", true, 612, 792},
        {u"21 x 29.7 cm", true, 595.2755905511812, 841.8897637795277},
        {u"100 x 200 pt", true, 100, 200},
        {u"Letter", true, 612, 792},
        {u"L", true, 612, 792},
        {u"DL", true, 281, 595},
        {u"a4", false, 0, 0},
        {u"A11", false, 0, 0},
        {u"A", false, 0, 0},
        {u"A4x", false, 0, 0},
        {u"A-1", false, 0, 0},
        {u"100 x 0 mm", false, 0, 0},
        {u"-100 x 100 mm", false, 0, 0},
        {u"100 x 100 MM", false, 0, 0},
        {u"100 x 100", false, 0, 0},
        {u"100x100 mm", false, 0, 0},
        {u"100 x 100 ft", false, 0, 0},
        {u"", false, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(A(U(c.sz).c_str()));
        RUV::CSize size;
        EXPECT_EQ(ParsePageSize(size, U(c.sz).c_str()), c.bOk);
        // The size is compared only after a success; nothing is promised about its content when
        // parsing fails.
        if (c.bOk) {
            EXPECT_DOUBLE_EQ(size.width, c.w);
            EXPECT_DOUBLE_EQ(size.height, c.h);
        }
    }
    RUV::CSize size;
    EXPECT_FALSE(ParsePageSize(size, nullptr));
}

TEST(PageSize, Compare)
{
    // The second size is the reference. A small tolerance such as 0.02 is a share of the reference
    // side: 410 against 400 is off by 0.025 and gives 1. A value such as 3.0 is a distance in
    // points: 198 against 200 is within it, 196 is not and gives -1. The limit itself still counts
    // as equal. When one side is too large and the other too small, as with 210 x 390, the result
    // is 1.
    struct SCase {
        RUV::CSize a, b;
        double t;
        int result;
    } const cases[] = {
        {{300, 400}, {200, 400}, 0.5, 0},   // dw is exactly half the reference
        {{300, 400}, {200, 400}, 0.0, 1},   {{200, 400}, {200, 400}, 0.0, 0},
        {{198, 400}, {200, 400}, 3.0, 0},   {{196, 400}, {200, 400}, 3.0, -1},
        {{204, 400}, {200, 400}, 3.0, 1},   {{210, 390}, {200, 400}, 3.0, 1},
        {{202, 404}, {200, 400}, 0.02, 0},  {{202, 410}, {200, 400}, 0.02, 1},
        {{200, 390}, {200, 400}, 0.02, -1}, {{200, 401.5}, {200, 400}, 1.5, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(compare(c.a, c.b, c.t), c.result) << c.a.width << "x" << c.a.height << " t " << c.t;
}

TEST(ValProfile, CheckStatus)
{
    struct SCase {
        char16_t const* sz;
        bool bResult;
        TCheckStatus status;
    } const cases[] = {
        {u"true", true, eCheckRequired}, {u"false", true, eCheckProhibited}, {u"TRUE", false, 7},
        {u"", false, 7},                 {u"yes", false, 7},
    };
    for (auto const& c : cases) {
        // The value 7 is none of the expected states, so finding it afterwards proves that a
        // refused text leaves the output untouched. Load relies on the same rule to keep a setting
        // at its default.
        TCheckStatus status = 7;
        EXPECT_EQ(CValProfile::GetCheckStatus(status, U(c.sz).c_str()), c.bResult);
        EXPECT_EQ(status, c.status);
    }
    TCheckStatus status = 7;
    EXPECT_FALSE(CValProfile::GetCheckStatus(status, nullptr));
    EXPECT_EQ(status, 7);
}

TEST(ValProfile, DoCheck)
{
    // Only two of the six combinations report: required but absent, and prohibited but present.
    // The "neg" property tells them apart, since both use the same error code.
    struct SCase {
        TCheckStatus status;
        bool bPresent;
        char const* szNeg; // null: nothing reported
    } const cases[] = {
        {eCheckNone, false, nullptr},     {eCheckNone, true, nullptr},
        {eCheckRequired, false, ""},      {eCheckRequired, true, nullptr},
        {eCheckProhibited, true, "not "}, {eCheckProhibited, false, nullptr},
    };
    for (auto const& c : cases) {
        // A new context per case, so the number of recorded errors belongs to this call alone.
        CRecordContext context;
        CValProfile::DoCheck(c.status, c.bPresent, 0x83510006u, &context);
        if (!c.szNeg) {
            EXPECT_TRUE(context.m_errors.empty()) << c.status << " " << c.bPresent;
            // Silent cases stop here, because the checks below read the first record, which does
            // not exist for them.
            continue;
        }
        // Has to be an ASSERT: with no record the indexing that follows would be out of range. It
        // also rules out a second report for the same check.
        ASSERT_EQ(context.m_errors.size(), 1u);
        EXPECT_EQ(context.m_errors[0].code, 0x83510006u);
        EXPECT_EQ(context.m_errors[0].neg, c.szNeg);
        EXPECT_EQ(context.m_errors[0].category, 0x80000000u);
    }
}

TEST(ValProfile, SetProfileOnTheValidator)
{
    // Declared before the document, which keeps a pointer to it, so that it is destroyed after the
    // document.
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    std::string const path = vorlex_test::ScratchPath("valprofile.pdf");
    vorlex_test::WriteFile(path, pdfdoctest::OnePagePdf());
    ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path).get(), CTextString(), false));
    // Drops whatever opening the file reported, so the later check for an empty record list covers
    // the SetProfile calls only.
    handler.m_records.clear();
    {
        // The validator works on the document, so the enclosing block ends its life before the
        // document is closed.
        CValidator validator(&document);
        // Installed, replaced, removed.
        ASSERT_TRUE(validator.SetProfile(Stream("[File]\nFileSize1=3\n")));
        ASSERT_NE(validator.GetProfile(), nullptr);
        EXPECT_EQ(validator.GetProfile()->m_nFileSize1, 3);
        ASSERT_TRUE(validator.SetProfile(Stream("[File]\nFileSize2=4\n")));
        // A second profile replaces the first instead of being merged into it: FileSize1 falls
        // back to 0 because the new text does not set it.
        EXPECT_EQ(validator.GetProfile()->m_nFileSize1, 0);
        // A null stream is the way to remove the profile, and it counts as success.
        EXPECT_TRUE(validator.SetProfile(CByteStreamPtr()));
        EXPECT_EQ(validator.GetProfile(), nullptr);
        EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();

        struct SCase {
            CByteStreamPtr pStream;
            char const* szMessage;
        } const cases[] = {
            {CByteStreamPtr(new CInvalidStream()), "Invalid stream."},
            {Stream("[Pages]\nPageSizes=2\nPageSize1=A4\n"), "Key \"PageSize2\" missing."},
            {Stream("[Digital Signatures]\nValidateNewest=true\n"), "Digital signature validation is not supported."},
        };
        // The invalid stream is reported with the validator's own text, "Invalid stream.", and not
        // with the one CValProfile::Load gives for it. The other two cases pass on Load's message
        // unchanged.
        for (auto const& c : cases) {
            SCOPED_TRACE(c.szMessage);
            // A valid profile is installed again for each case. Without it the null check below
            // would hold anyway, since the profile was removed earlier, and would prove nothing
            // about the failed load.
            ASSERT_TRUE(validator.SetProfile(Stream("[File]\nFileSize1=3\n")));
            handler.m_records.clear();
            EXPECT_FALSE(validator.SetProfile(c.pStream));
            // A failed load never leaves a partly loaded profile, nor the previous one.
            EXPECT_EQ(validator.GetProfile(), nullptr);
            // One failed load gives exactly one error. Comparing the whole list of codes catches
            // both a missing report and an additional one.
            ASSERT_EQ(handler.Codes(), (std::vector<TPDFErrorCode>{0x8041080Cu})) << handler.Dump();
            // The reason is available on its own in the "msg" property and also as the end of the
            // full message, so a caller can show either.
            EXPECT_EQ(handler.m_records[0].Property("msg"), c.szMessage);
            EXPECT_EQ(handler.m_records[0].message,
                      std::string("Error loading profile configuration file: ") + c.szMessage);
        }
    }
    document.Close();
}
