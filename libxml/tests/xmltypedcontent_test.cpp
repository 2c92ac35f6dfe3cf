// Typed values read from text: the parsers and the typed reads of nodes.
#include <libxml/xmltypedcontent.h>
#include <libxml/xmldocument.h>

#include "xml_testutil.h"

#include <duzuru/system/ruvdate.h>

#include <gtest/gtest.h>

using namespace xmltest;

TEST(TypedContent, Booleans)
{
    // A text is recognised by how it begins, whatever the case of its letters: 10 and yesterday
    // read as true, none as false. Leading blanks are not skipped, and a lone n is too short to
    // match.
    struct SCase {
        char16_t const* text;
        int result; // -1 not recognised
    } const cases[] = {
        {u"Yes", 1}, {u"TRUE", 1}, {u"1", 1}, {u"10", 1}, {u"yesterday", 1}, {u"No", 0}, {u"0", 0},
        {u"none", 0}, {u"False", 0}, {u" true", -1}, {u"maybe", -1}, {u"", -1}, {u"n", -1},
    };
    for (auto const& c : cases) {
        // Running each text from both start values shows that a recognised text sets b and an
        // unrecognised one leaves it as it was. With a single start value, an unwanted write of
        // that same value would go unnoticed.
        for (bool const bStart : {false, true}) {
            bool b = bStart;
            bool const bOk = XML::ParseBoolean(U(c.text).c_str(), b);
            EXPECT_EQ(bOk, c.result >= 0) << A(U(c.text).c_str());
            EXPECT_EQ(b, c.result >= 0 ? c.result == 1 : bStart) << A(U(c.text).c_str());
        }
    }
    bool b = true;
    EXPECT_FALSE(XML::ParseBoolean(nullptr, b));
}

TEST(TypedContent, Numbers)
{
    int n = 99;
    EXPECT_TRUE(XML::ParseInteger(XU(u"42"), n));
    EXPECT_EQ(n, 42);
    // Leading blanks are skipped and reading stops at the first character that is no digit, so
    // 12abc succeeds with 12.
    EXPECT_TRUE(XML::ParseInteger(XU(u"  -7"), n));
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(XML::ParseInteger(XU(u"12abc"), n));
    EXPECT_EQ(n, 12);
    // A marker value: both failing reads below must leave it in place.
    n = 99;
    EXPECT_FALSE(XML::ParseInteger(XU(u"abc"), n));
    EXPECT_FALSE(XML::ParseInteger(XU(u""), n));
    EXPECT_EQ(n, 99);

    unsigned int h = 0;
    EXPECT_TRUE(XML::ParseHex(XU(u"ff"), h));
    EXPECT_EQ(h, 255u);
    // Reading stops at the x, so only the leading 0 counts. The call succeeds with 0 and not with
    // 31, as an 0x prefix is not understood.
    EXPECT_TRUE(XML::ParseHex(XU(u"0x1F"), h));
    EXPECT_EQ(h, 0u);
    EXPECT_TRUE(XML::ParseHex(XU(u"AbC"), h));
    EXPECT_EQ(h, 0xABCu);

    double d = 0;
    // Exponents are not read: parsing ends at the e and gives 1.5, not 1500.
    EXPECT_TRUE(XML::ParseDecimal(XU(u"1.5e3"), d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_TRUE(XML::ParseDecimal(XU(u" -0.25"), d));
    EXPECT_DOUBLE_EQ(d, -0.25);
    d = 7;
    EXPECT_FALSE(XML::ParseDecimal(XU(u"x1"), d));
    EXPECT_DOUBLE_EQ(d, 7);
}

TEST(TypedContent, Enumerations)
{
    // These strings must outlive the table, which holds only pointers into their buffers.
    U16 const alpha = U(u"alpha"), beta = U(u"beta"), gamma = U(u"gamma");
    // The name beta stands at positions 1 and 2, and the first match wins: 20, not 30. Without a
    // value array the result is the position itself, here 1.
    unsigned short const* const table[] = {alpha.c_str(), beta.c_str(), beta.c_str(), gamma.c_str()};
    int const values[] = {10, 20, 30, 40};
    int n = -1;
    EXPECT_TRUE(XML::ParseEnum(XU(u"beta"), n, table, 4, values));
    EXPECT_EQ(n, 20);
    EXPECT_TRUE(XML::ParseEnum(XU(u"beta"), n, table, 4, nullptr));
    EXPECT_EQ(n, 1);
    n = -1;
    // Names are compared with regard to case, and a failed lookup leaves n alone.
    EXPECT_FALSE(XML::ParseEnum(XU(u"Beta"), n, table, 4, values));
    // Names beyond the count are not read.
    EXPECT_FALSE(XML::ParseEnum(XU(u"gamma"), n, table, 3, values));
    EXPECT_EQ(n, -1);
}

TEST(TypedContent, NumberLists)
{
    double d[4] = {-1, -1, -1, -1};
    // A run of two blanks does not make an empty item, so 3 lands in d[2] and the slot after it
    // stays untouched.
    EXPECT_EQ(XML::ParseDecimalArray(XU(u"1 2  3"), d, 4), 3);
    EXPECT_DOUBLE_EQ(d[2], 3);
    EXPECT_DOUBLE_EQ(d[3], -1);
    double e[4] = {-1, -1, -1, -1};
    // The result counts items, not values stored. The trailing blank opens a third item with
    // nothing to read, so the count is 3 while e[2] keeps its -1.
    EXPECT_EQ(XML::ParseDecimalArray(XU(u"1 2 "), e, 4), 3);
    EXPECT_DOUBLE_EQ(e[1], 2);
    EXPECT_DOUBLE_EQ(e[2], -1);
    double f[4] = {-1, -1, -1, -1};
    // A tab does not separate items, so the 2 after it is not counted.
    EXPECT_EQ(XML::ParseDecimalArray(XU(u"1\t2"), f, 4), 1);
    // The capacity caps the count: the third number is dropped, and a capacity of 0 gives 0.
    EXPECT_EQ(XML::ParseDecimalArray(XU(u"1 2 3"), f, 2), 2);
    EXPECT_EQ(XML::ParseDecimalArray(XU(u"1 2"), f, 0), 0);
    EXPECT_EQ(XML::ParseDecimalArray(nullptr, f, 4), 0);
    int n[2] = {0, 0};
    EXPECT_EQ(XML::ParseIntegerArray(XU(u"  3 -4"), n, 2), 2);
    EXPECT_EQ(n[0], 3);
    EXPECT_EQ(n[1], -4);
    int m[3] = {5, 5, 5};
    // Unreadable items still take up a position. The 7 therefore lands in m[1], and the slots of x
    // and y keep their 5.
    EXPECT_EQ(XML::ParseIntegerArray(XU(u"x 7 y"), m, 3), 3);
    EXPECT_EQ(m[0], 5);
    EXPECT_EQ(m[1], 7);
    EXPECT_EQ(m[2], 5);
}

TEST(TypedContent, Dates)
{
    RUV::CDate date;
    // The hour stays as written, 13, and is not converted to UTC. The zone is kept apart in
    // minutes, so +01:00 gives 60.
    EXPECT_TRUE(XML::ParseDate(XU(u"2024-02-29T13:45:30+01:00"), date));
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 29);
    EXPECT_EQ(date.hour, 13);
    EXPECT_EQ(date.offset, 60);
    RUV::CDate other;
    EXPECT_FALSE(XML::ParseDate(XU(u"not a date"), other));
    EXPECT_FALSE(XML::ParseDate(nullptr, other));
}

TEST(TypedContent, ReadsOfNodes)
{
    auto pDoc = Parse("<r><i> 42</i><d>2.5</d><b>yes</b><m>maybe</m><h>1f</h>"
                      "<t>2001-05-06</t><l>1 2 3</l><e/><a v=\"7\"/></r>");
    XML::CElement* r = pDoc->_GetDocumentElement();
    // Looks a child up by name through the raw root pointer, so it may be called only while pDoc
    // holds the document.
    auto child = [r](char16_t const* name) { return r->_GetFirstChildElement(nullptr, U(name).c_str()); };

    int n = 0;
    EXPECT_TRUE(child(u"i")->_GetIntContent(n));
    EXPECT_EQ(n, 42);
    double d = 0;
    EXPECT_TRUE(child(u"d")->_GetDoubleContent(d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    bool b = false;
    EXPECT_TRUE(child(u"b")->_GetBoolContent(b));
    EXPECT_TRUE(b);
    // The overload that takes a default returns it when the text is not recognised, so maybe
    // yields whatever was passed in.
    EXPECT_TRUE(child(u"m")->_GetBoolContent(true));
    EXPECT_FALSE(child(u"m")->_GetBoolContent(false));
    EXPECT_TRUE(child(u"b")->GetBoolContent(false));
    unsigned int h = 0;
    EXPECT_TRUE(child(u"h")->_GetHexContent(h));
    EXPECT_EQ(h, 31u);
    RUV::CDate date;
    EXPECT_TRUE(child(u"t")->_GetDateContent(date));
    EXPECT_EQ(date.day, 6);
    int list[5] = {};
    EXPECT_EQ(child(u"l")->_GetIntArrayContent(list, 5), 3);
    EXPECT_EQ(list[2], 3);
    double dlist[2] = {};
    // The element holds three numbers, but the buffer has room for two.
    EXPECT_EQ(child(u"l")->GetDoubleArrayContent(dlist, 2), 2);

    // An element without text makes the read fail, and n must keep its 5.
    n = 5;
    EXPECT_FALSE(child(u"e")->_GetIntContent(n));
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(child(u"a")->_GetFirstAttribute()->_GetIntContent(n));
    EXPECT_EQ(n, 7);
    // A document has no text content to read.
    EXPECT_FALSE(pDoc->_GetIntContent(n));
    EXPECT_TRUE(pDoc->_GetBoolContent(true));

    // The child has to be looked up and referenced before the document goes. The object then
    // survives, but its reads find no content: they fail, return the default or count 0.
    RUV::CObjectPtr<XML::CElement> pKept(child(u"i"));
    pDoc = nullptr;
    EXPECT_FALSE(pKept->GetIntContent(n));
    EXPECT_TRUE(pKept->GetBoolContent(true));
    EXPECT_EQ(pKept->GetIntArrayContent(list, 5), 0);
}
