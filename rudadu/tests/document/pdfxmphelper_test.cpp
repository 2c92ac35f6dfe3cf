// The PDF/A identification checks, the comparison of Info entries with XMP and the
// keyword splitter.
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/document/pdfxmphelper.h>

#include <libxml/xmluri.h>
#include <libxmp/xmptree.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;
using PDF::CXMPHelper;
using vorlex_test::A;
using vorlex_test::CRecordingHandler;
using vorlex_test::U;
using vorlex_test::U16;

// Feeds CXMPHelper with values that agree, differ or are absent, and compares its results with the
// codes, properties and messages left in a recording handler. For the comparison with Info
// entries, a fixture builds a metadata tree and an Info dictionary in memory; its setters fill one
// side each and Compare runs the helper over both. Records pile up in the handler from call to
// call, so tests clear them between groups. The keyword splitter is static and fills a bag, whose
// items are read back as text.
#define WU(literal) (U(literal).c_str())

constexpr TPDFErrorCode c_errMissing = 0x8341052Bu;
constexpr TPDFErrorCode c_errInvalid = 0x8341052Eu;
constexpr TPDFErrorCode c_errAmendment = 0x8342052Eu;
// The information codes equal their error codes without the top bit: 0x0341053D against
// 0x8341053D. The flag bAsError chooses between the two.
constexpr TPDFErrorCode c_infoMissing = 0x0341053Du;
constexpr TPDFErrorCode c_errInfoMissing = 0x8341053Du;
constexpr TPDFErrorCode c_infoNotInStep = 0x0341053Eu;
constexpr TPDFErrorCode c_errNotInStep = 0x8341053Eu;
constexpr TPDFErrorCode c_errDatePrecision = 0x8342053Eu;

TEST(XMPHelper, IdentificationChecks)
{
    CRecordingHandler handler;
    CXMPHelper helper(&handler);
    EXPECT_TRUE(helper.CheckPart(WU(u"2"), WU(u"2")));
    // A null value stands for an absent property and is reported as missing; a value that differs
    // is reported as invalid.
    EXPECT_FALSE(helper.CheckPart(nullptr, WU(u"2")));
    EXPECT_FALSE(helper.CheckPart(WU(u"3"), WU(u"2")));
    ASSERT_EQ(handler.Codes(), (std::vector<TPDFErrorCode>{c_errMissing, c_errInvalid}));
    EXPECT_EQ(handler.m_records[0].message, "The required XMP property 'pdfaid:part' is missing.");
    EXPECT_EQ(handler.m_records[1].message, "The XMP property 'pdfaid:part' has the invalid value '3'. Required is '2'.");

    handler.m_records.clear();
    // Kept in named strings because the arrays below store their pointers. WU yields a pointer
    // into a temporary that dies at the end of the full expression, so it suits call arguments
    // only.
    U16 const a = U(u"A"), u = U(u"U"), b = U(u"B");
    // The lists carry no count; a null pointer ends them, and leaving it out would send the helper
    // past the end.
    unsigned short const* const ab[] = {a.c_str(), b.c_str(), nullptr};
    unsigned short const* const aub[] = {a.c_str(), u.c_str(), b.c_str(), nullptr};
    unsigned short const* const none[] = {nullptr};
    EXPECT_TRUE(helper.CheckConformance(WU(u"B"), ab));
    EXPECT_TRUE(helper.CheckConformance(WU(u"U"), aub));
    // Case matters.
    EXPECT_FALSE(helper.CheckConformance(WU(u"b"), ab));
    // An empty list and a null list both accept nothing. The value is then reported as invalid
    // with an empty required value, not as missing.
    EXPECT_FALSE(helper.CheckConformance(WU(u"A"), none));
    EXPECT_FALSE(helper.CheckConformance(WU(u"A"), nullptr));
    EXPECT_FALSE(helper.CheckConformance(nullptr, ab));
    ASSERT_EQ(handler.Codes(), (std::vector<TPDFErrorCode>{c_errInvalid, c_errInvalid, c_errInvalid, c_errMissing}));
    // The accepted values are joined with "or" for the message, in the order of the list.
    EXPECT_EQ(handler.m_records[0].Property("reqval"), "A or B");
    EXPECT_EQ(handler.m_records[0].Property("invval"), "b");
    EXPECT_EQ(handler.m_records[1].Property("reqval"), "");
    EXPECT_EQ(handler.m_records[3].Property("propname"), "conformance");

    handler.m_records.clear();
    // The reverse of CheckPart: here an absent property passes, and the values given below are
    // reported.
    EXPECT_TRUE(helper.CheckAmendment(nullptr));
    EXPECT_TRUE(helper.CheckCorrigendum(nullptr));
    EXPECT_TRUE(handler.m_records.empty());
    EXPECT_FALSE(helper.CheckAmendment(WU(u"2005")));
    EXPECT_FALSE(helper.CheckCorrigendum(WU(u"2")));
    // Both are observations: a corrigendum or an amendment does not make the file fail.
    ASSERT_EQ(handler.Codes(), (std::vector<TPDFErrorCode>{c_errAmendment, c_errAmendment}));
    EXPECT_EQ(handler.m_records[0].Property("propname"), "amd");
    EXPECT_EQ(handler.m_records[1].Property("propname"), "corr");
}

// A metadata root with dc:creator of the given items, xmp:CreateDate and dc:title.
class CompareToInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pMeta = new XMP::CMeta(nullptr, nullptr, nullptr);
        m_pDc = m_pMeta->GetPredefinedSchema(XMP::eSchemaDublinCore);
        m_pXmp = m_pMeta->GetPredefinedSchema(XMP::eSchemaXMPBasic);
        // The messages name properties by prefix, as in 'dc:creator', so the prefixes have to be
        // registered before a comparison reports anything.
        m_pMeta->SetPrefix(m_pDc, WU(u"dc"));
        m_pMeta->SetPrefix(m_pXmp, WU(u"xmp"));
        m_pInfo = new PDF::CDictionaryObject();
    }

    // Sets the whole sequence anew, replacing earlier creators. An empty list leaves a property
    // with no items, which differs from having no property: it is reported as not in step, not as
    // missing.
    void SetCreators(std::vector<char16_t const*> const& names)
    {
        RUV::CObjectPtr<XMP::CSeq> const pSeq(m_pMeta->CreateSeq());
        for (char16_t const* sz : names)
            pSeq->Add(RUV::CObjectPtr<XMP::CNode>(m_pMeta->CreateLiteral(WU(sz), nullptr)));
        m_pMeta->_SetProperty(m_pDc, WU(u"creator"), pSeq);
    }
    // May be called again for the same key, as the date cases do; their results depend on the
    // later value taking effect.
    void SetInfo(char const* szKey, char const* szValue)
    {
        m_pInfo->AddEntry(szKey, CObjectPtr(new PDF::CStringObject(PDF::CTextString(szValue))));
    }
    void SetXmpDate(char16_t const* szDate)
    {
        m_pMeta->SetPropertyLiteral(m_pXmp, WU(u"CreateDate"), WU(szDate));
    }
    // bSingle demands that a sequence has one item only, bAsError picks the error or the
    // information code without changing the result, and bExact makes dates differ when one has
    // seconds and the other has none. The helper is new for each call, but the records collect in
    // m_handler.
    bool Compare(char const* szKey, XML::CUri* pNamespace, char16_t const* szName, CXMPHelper::TType eType,
                 bool bSingle, bool bAsError, bool bExact)
    {
        CXMPHelper helper(&m_handler);
        return helper.CompareToInfo(m_pInfo.get(), szKey, m_pMeta, pNamespace, WU(szName), eType, bSingle, bAsError,
                                    bExact);
    }

    CRecordingHandler m_handler;
    RUV::CObjectPtr<XMP::CMeta> m_pMeta;
    // Plain pointers that SetUp fetches from m_pMeta; the fixture does not release them.
    XML::CUri* m_pDc = nullptr;
    XML::CUri* m_pXmp = nullptr;
    CObjectPtr m_pInfo;
};

TEST_F(CompareToInfo, AuthorAgainstTheFirstOrOnlyCreator)
{
    SetInfo("Author", "Ann");
    SetCreators({u"Ann", u"Bob"});
    EXPECT_TRUE(Compare("Author", m_pDc, u"creator", CXMPHelper::eTypeSeq, false, true, false));
    // The first creator still equals the author, but with bSingle the second one, Bob, makes the
    // comparison fail.
    EXPECT_FALSE(Compare("Author", m_pDc, u"creator", CXMPHelper::eTypeSeq, true, true, false));
    ASSERT_EQ(m_handler.Codes(), std::vector<TPDFErrorCode>{c_errNotInStep});
    EXPECT_EQ(m_handler.m_records[0].message,
              "The XMP property 'dc:creator' is not synchronized with the document information entry 'Author'.");
    m_handler.m_records.clear();
    SetCreators({});
    // There is no first item to compare with Ann. The finding is only information here, yet the
    // result is still false.
    EXPECT_FALSE(Compare("Author", m_pDc, u"creator", CXMPHelper::eTypeSeq, false, false, false));
    EXPECT_EQ(m_handler.Codes(), std::vector<TPDFErrorCode>{c_infoNotInStep});
}

TEST_F(CompareToInfo, DatesCompareAsInstants)
{
    struct SCase {
        char const* szInfo;
        char16_t const* szXmp;
        bool bExact;
        bool bAgrees;
        TPDFErrorCode code;
    };
    // A code of 0 means that nothing may be reported. The last row differs by one second, which is
    // enough to disagree even without bExact.
    SCase const cases[] = {
        // Noon at +01:00 and 11:00 UTC are the same instant.
        {"D:20240301120000+01'00'", u"2024-03-01T11:00:00Z", false, true, 0},
        {"D:20240301120000+01'00'", u"2024-03-01T11:00:00Z", true, true, 0},
        // Without seconds against with seconds at the same instant: only exact dates differ.
        {"D:20240301120000+01'00'", u"2024-03-01T12:00+01:00", false, true, 0},
        {"D:20240301120000+01'00'", u"2024-03-01T12:00+01:00", true, false, c_errDatePrecision},
        // A time zone against none never agrees.
        {"D:20240301120000", u"2024-03-01T12:00:00Z", false, false, c_errNotInStep},
        {"D:20240301120000Z", u"2024-03-01T12:00:01Z", false, false, c_errNotInStep},
    };
    for (SCase const& c : cases) {
        m_handler.m_records.clear();
        SetInfo("CreationDate", c.szInfo);
        SetXmpDate(c.szXmp);
        EXPECT_EQ(Compare("CreationDate", m_pXmp, u"CreateDate", CXMPHelper::eTypeDate, false, true, c.bExact),
                  c.bAgrees)
            << c.szInfo << " " << A(WU(c.szXmp));
        if (c.code)
            EXPECT_EQ(m_handler.Codes(), std::vector<TPDFErrorCode>{c.code}) << c.szInfo;
        else
            EXPECT_TRUE(m_handler.m_records.empty()) << m_handler.Dump();
    }
    // The information form of the precision finding.
    m_handler.m_records.clear();
    SetInfo("CreationDate", "D:20240301120000+01'00'");
    SetXmpDate(u"2024-03-01T12:00+01:00");
    // As information, the precision finding has no code of its own: it comes out as the general
    // not-in-step code.
    EXPECT_FALSE(Compare("CreationDate", m_pXmp, u"CreateDate", CXMPHelper::eTypeDate, false, false, true));
    EXPECT_EQ(m_handler.Codes(), std::vector<TPDFErrorCode>{c_infoNotInStep});
}

TEST_F(CompareToInfo, OnlyStringEntriesAreCompared)
{
    // A name and an integer are skipped, and so is Keywords, which has no entry at all. None of
    // them has an XMP counterpart here, so a string in their place would be reported as missing.
    m_pInfo->AddEntry("Title", CObjectPtr(new PDF::CNameObject("Title")));
    m_pInfo->AddEntry("Subject", CObjectPtr(new PDF::CIntegerObject(5)));
    EXPECT_TRUE(Compare("Title", m_pDc, u"title", CXMPHelper::eTypeLangAlt, false, true, false));
    EXPECT_TRUE(Compare("Subject", m_pDc, u"description", CXMPHelper::eTypeLangAlt, false, true, false));
    EXPECT_TRUE(Compare("Keywords", m_pDc, u"subject", CXMPHelper::eTypeText, false, true, false));
    EXPECT_TRUE(m_handler.m_records.empty());

    // A string entry without counterpart is missing in XMP.
    SetInfo("Creator", "tool");
    EXPECT_FALSE(Compare("Creator", m_pXmp, u"CreatorTool", CXMPHelper::eTypeText, false, true, false));
    // The same finding as information: the result stays false and only the code changes.
    EXPECT_FALSE(Compare("Creator", m_pXmp, u"CreatorTool", CXMPHelper::eTypeText, false, false, false));
    ASSERT_EQ(m_handler.Codes(), (std::vector<TPDFErrorCode>{c_errInfoMissing, c_infoMissing}));
    EXPECT_EQ(m_handler.m_records[0].message, "The required XMP property 'xmp:CreatorTool' for the document "
                                              "information entry 'Creator' is missing.");

    // A language alternative agrees through its x-default item, exactly.
    SetInfo("Title", "Report");
    m_pMeta->SetPropertyAltLang(m_pDc, WU(u"title"), WU(u"Report"));
    EXPECT_TRUE(Compare("Title", m_pDc, u"title", CXMPHelper::eTypeLangAlt, false, true, false));
    // Replaces the title with one that differs only in the case of its first letter, which is
    // enough to fail.
    m_pMeta->SetPropertyAltLang(m_pDc, WU(u"title"), WU(u"report"));
    EXPECT_FALSE(Compare("Title", m_pDc, u"title", CXMPHelper::eTypeLangAlt, false, true, false));
    // No Info at all: nothing to compare.
    CXMPHelper helper(&m_handler);
    // The XMP title is still set at this point, so the check runs from Info to XMP only: a
    // property without an Info entry is no finding.
    EXPECT_TRUE(helper.CompareToInfo(nullptr, "Title", m_pMeta, m_pDc, WU(u"title"), CXMPHelper::eTypeLangAlt, false,
                                     true, false));
}

TEST(XMPHelper, ParseKeywords)
{
    struct SCase {
        char16_t const* szText;
        std::vector<std::string> keywords;
    };
    // A single blank belongs to the keyword, while two blanks, a comma, a semicolon, a tab or a
    // line break separate. Blanks next to a separator are dropped. Inside quotes separators are
    // plain text, the closing quote ends the keyword even when text follows directly, and an
    // unclosed quote runs to the end.
    SCase const cases[] = {
        {u"one two", {"one two"}},
        {u"one  two", {"one", "two"}},
        {u"one, two; three", {"one", "two", "three"}},
        {u"\"a, b; c\" d", {"a, b; c", "d"}},
        {u"\"quoted\"next", {"quoted", "next"}},
        {u"\"unclosed, text", {"unclosed, text"}},
        {u"  , ;\t\r\n  ", {}},
        {u"trailing ,lead", {"trailing", "lead"}},
        {u"tab\tline\nret\rend", {"tab", "line", "ret", "end"}},
        {u"", {}},
    };
    RUV::CObjectPtr<XMP::CMeta> const pMeta(new XMP::CMeta(nullptr, nullptr, nullptr));
    for (SCase const& c : cases) {
        // A new bag for each case, so that the keywords of one do not count in the next.
        RUV::CObjectPtr<XMP::CBag> const pBag(pMeta->CreateBag());
        // Text without any keyword is no failure: the result is true and the bag stays empty.
        EXPECT_TRUE(CXMPHelper::ParseKeywords(WU(c.szText), pBag));
        std::vector<std::string> found;
        for (int i = 0; i < pBag->size(); ++i) {
            // Bag items are general nodes; the cast gives null for anything but a literal, and the
            // fatal check stops before it is used.
            auto* pLiteral = dynamic_cast<XMP::CLiteral*>(pBag->GetAt(i));
            ASSERT_NE(pLiteral, nullptr);
            EXPECT_FALSE(pLiteral->HasLanguage());
            found.push_back(A(pLiteral->GetText()));
        }
        EXPECT_EQ(found, c.keywords) << A(WU(c.szText));
    }
}

} // namespace
