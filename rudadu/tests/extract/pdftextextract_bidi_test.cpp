// Reading order of right-to-left lines: Hebrew and Arabic stretches of a line as the page
// shows them turned into the order they are read, numbers and left-to-right words inside
// kept, brackets mirrored, surrogate pairs kept whole, and the line's direction taken from
// most of its letters.
#include <rudadu/extract/pdftextextract.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Read(std::u16string const& visual, bool* pChanged = nullptr)
{
    std::vector<unsigned short> units(visual.begin(), visual.end());
    bool const bChanged = PDF::ToReadingOrder(units.data(), units.size());
    if (pChanged)
        *pChanged = bChanged;
    return std::u16string(units.begin(), units.end());
}

struct CCase {
    char const* szName;
    std::u16string visual;
    std::u16string reading;
};

TEST(ReadingOrder, RightToLeftLines)
{
    std::vector<CCase> const cases = {
        {"hebrew word", u"םולש", u"שלום"},
        {"arabic line", u"ادج ةليمج ةيبرعلا ةغللا", u"اللغة العربية جميلة جدا"},
        // Numbers and a Latin word keep their order, and their place in the sentence.
        {"arabic with a number and a latin word", u"انه PDF باتك 2027 ملاعلاب ابحرم",
         u"مرحبا بالعالم 2027 كتاب PDF هنا"},
        {"two latin words side by side", u"ךותב םיעובש Latin text הנה", u"הנה Latin text שבועים בתוך"},
        // A decimal point and a per cent sign belong to their number.
        {"decimal number", u"3.14 איה יפ", u"פי היא 3.14"},
        {"per cent", u"50% החנה", u"הנחה 50%"},
        {"arabic-indic digits", u"١٢٣ مقر", u"رقم ١٢٣"},
        // A number after a Latin word reads with it, its point and the full stop after it
        // where they stand (Western and Persian digits; Arabic-Indic ones stay numbers).
        {"latin word and number", u"שדח PDF 1.7 ןקת", u"תקן PDF 1.7 חדש"},
        {"latin word, number, full stop", u".version 2.0 איה השדחה הסרגה", u"הגרסה החדשה היא version 2.0."},
        {"arabic latin word and number", u"ديدج PDF 1.7 رايعم", u"معيار PDF 1.7 جديد"},
        {"persian digits after latin", u"دیدج PDF ۱.۷ دادرارق", u"قرارداد PDF ۱.۷ جدید"},
        {"arabic-indic digits after latin", u"١.٧ PDF رايعم", u"معيار PDF ١.٧"},
        {"number after hebrew stays", u"שדח 1.7 ןקת", u"תקן 1.7 חדש"},
        // The glyph shown in a right-to-left stretch is the bracket's mirror image.
        {"brackets", u"(םולש) רפס", u"ספר (שלום)"},
        // A line of more Latin letters than Hebrew ones reads from left to right: only the
        // Hebrew words inside turn.
        {"hebrew word in english", u"see םולש here", u"see שלום here"},
        {"two hebrew words in english", u"see also םלוע םולש here", u"see also שלום עולם here"},
        // A number beside a Hebrew word in a left-to-right line stays where it stands.
        {"number beside hebrew in english", u"page 12 ןומיס done", u"page 12 סימון done"},
        // A character beyond the basic plane moves as one.
        {"surrogate pair", u"\U0001F600 םולש", u"שלום \U0001F600"},
        {"arabic presentation forms", u"\uFEEE\uFEE0\uFEB3", u"\uFEB3\uFEE0\uFEEE"},
        // A point the page shows before its letter follows it when read.
        {"marks", u"\u05B8\u05D1", u"\u05D1\u05B8"},
    };
    for (CCase const& c : cases) {
        bool bChanged = false;
        EXPECT_EQ(Read(c.visual, &bChanged), c.reading) << c.szName;
        EXPECT_TRUE(bChanged) << c.szName;
    }
}

TEST(ReadingOrder, LeftToRightTextIsLeftAlone)
{
    for (std::u16string const& text : {std::u16string(u"plain (text) 12.5%"), std::u16string(u"Ελληνικά"),
                                       std::u16string(u"\U0001D400 math"), std::u16string()}) {
        bool bChanged = true;
        EXPECT_EQ(Read(text, &bChanged), text);
        EXPECT_FALSE(bChanged);
    }
    EXPECT_FALSE(PDF::ToReadingOrder(nullptr, 3));
    std::u16string const hebrew = u"שלום";
    std::vector<unsigned short> const units(hebrew.begin(), hebrew.end());
    EXPECT_TRUE(PDF::HasRightToLeft(units.data(), units.size()));
    // A lone surrogate is a character of its own and does not break the line.
    std::u16string const lone = std::u16string(u"םולש ") + char16_t(0xD83D);
    EXPECT_EQ(Read(lone), std::u16string(1, char16_t(0xD83D)) + u" שלום");
}

} // namespace
