// The rich-text parser: runs and their styles from RC and DS, the CSS value grammar of
// each property, the warnings (0x00418810) and the parse error (0x8041080F), the style
// stack across nested, unknown and repeated elements, and a second parse.
#include <rudadu/annotation/pdfrichtext.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::A;
using vorlex_test::U;
using vorlex_test::U8;

namespace {

constexpr TPDFErrorCode c_errNotParsed = 0x8041080Fu;
constexpr TPDFErrorCode c_warnRichText = 0x00418810u;

// One parse of the texts, with what was reported.
struct CParse {
    vorlex_test::CRecordingHandler handler;
    vorlex_test::U16 rc;
    vorlex_test::U16 ds;
    CRichTextParser parser;
    bool bResult = false;

    CParse(std::string const& rcText, std::string const& dsText, bool bWithDS = true)
        : rc(U8(rcText)), ds(U8(dsText))
    {
        parser.SetRC(rc.c_str());
        if (bWithDS)
            parser.SetDS(ds.c_str());
        bResult = parser.Parse(&handler);
    }
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> out;
        for (auto const& r : handler.m_records)
            if (r.code == c_warnRichText)
                out.push_back(r.Property("msg"));
        return out;
    }
    std::string Text(int i) const { return A(parser.GetRun(i)->m_text.data()); }
    CRichTextStyle const& Style(int i) const { return parser.GetRun(i)->m_style; }
};

// The style that DS alone gives (parsed with an empty body).
struct CStyleCase {
    char const* szDS;
    int32_t iFamily;
    double dSize;
    bool bBold;
    bool bItalic;
    uint32_t nColor;
    int32_t nDecoration;
    int32_t script;
    std::vector<std::string> warnings;
};

} // namespace

TEST(PdfRichTextParser, RunsOfTheFirstExample)
{
    CParse p("<body><p>a<b>b</b><span style='color:#ff0000'>c</span></p></body>", "font: 12pt Helvetica; color:#000000");
    ASSERT_TRUE(p.bResult) << p.handler.Dump();
    EXPECT_TRUE(p.parser.IsParsed());
    EXPECT_FALSE(p.parser.IsWarned()) << p.handler.Dump();
    ASSERT_EQ(p.parser.GetRunCount(), 3);
    EXPECT_EQ(p.Text(0), "a");
    EXPECT_EQ(p.Text(1), "b");
    EXPECT_EQ(p.Text(2), "c");
    EXPECT_EQ(p.Style(0).m_iFamily, 0);
    EXPECT_EQ(p.Style(0).m_dSize, 12);
    EXPECT_FALSE(p.Style(0).m_bBold);
    EXPECT_EQ(p.Style(0).m_nColor, 0u);
    EXPECT_TRUE(p.Style(1).m_bBold);
    EXPECT_EQ(p.Style(1).m_nColor, 0u);
    EXPECT_FALSE(p.Style(2).m_bBold);
    EXPECT_EQ(p.Style(2).m_nColor, 0x000000FFu);
    EXPECT_EQ(p.parser.GetAlignment(), 0);
    EXPECT_TRUE(p.handler.m_records.empty()) << p.handler.Dump();
}

TEST(PdfRichTextParser, CssValues)
{
    using W = std::vector<std::string>;
    CStyleCase const cases[] = {
        {"color: rgb(1, 2, 3)", 0, 12, false, false, 0x00030201u, 0, 0, {}},
        {"color: rgb( 10 , 20 , 30 )", 0, 12, false, false, 0x001E140Au, 0, 0,
         W{"Ignoring unknown or malformed style: ')'"}},
        {"color:#f80", 0, 12, false, false, 0x000000F8u, 0, 0, W{"Ignoring unknown or malformed color style: '#f80'"}},
        {"color:#A0b1C2", 0, 12, false, false, 0x00C2B1A0u, 0, 0, {}},
        {"color: rgb(1,256,3)", 0, 12, false, false, 0x00000001u, 0, 0,
         W{"Ignoring unknown or malformed color style: 'rgb(1,256,3)'"}},
        {"color: red", 0, 12, false, false, 0, 0, 0, W{"Ignoring unknown or malformed color style: 'red'"}},
        {"font-size: 10", 0, 10, false, false, 0, 0, 0, W{"Ignoring unknown or malformed font-size style: '10'"}},
        {"font-size: 10px", 0, 10, false, false, 0, 0, 0, W{"Ignoring unknown or malformed font-size style: '10px'"}},
        {"font-size: .5pt", 0, 0.5, false, false, 0, 0, 0, {}},
        {"font-size: 9.25 pt", 0, 9.25, false, false, 0, 0, 0, {}},
        {"font-family: Times New Roman", 1, 12, false, false, 0, 0, 0,
         W{"Ignoring unknown or malformed style: 'New Roman'"}},
        {"font-family: sans-serif", 0, 12, false, false, 0, 0, 0, {}},
        {"font-family: Courier", 2, 12, false, false, 0, 0, 0, {}},
        {"font-family: symbol", 3, 12, false, false, 0, 0, 0, {}},
        {"font-family: ZapfDingbats", 4, 12, false, false, 0, 0, 0, {}},
        {"font-family: 'Arial'", 0, 12, false, false, 0, 0, 0,
         W{"Ignoring unknown or malformed font-family style: ''Arial''"}},
        {"font-weight: 600", 0, 12, false, false, 0, 0, 0, {}},
        {"font-weight: 700", 0, 12, true, false, 0, 0, 0, {}},
        {"font-weight: bolder", 0, 12, true, false, 0, 0, 0, W{"Ignoring unknown or malformed style: 'er'"}},
        {"font-weight: 750", 0, 12, false, false, 0, 0, 0, W{"Ignoring unknown or malformed font-weight style: '750'"}},
        {"font-weight: bold; font-weight: normal", 0, 12, false, false, 0, 0, 0, {}},
        {"font: 10pt bold italic Times", 1, 10, true, true, 0, 0, 0, {}},
        {"font: italic 700 Courier 8pt", 2, 8, true, true, 0, 0, 0, {}},
        {"font: serif 10pt", 0, 12, false, false, 0, 0, 0, W{"Ignoring unknown or malformed font style: 'serif 10pt'"}},
        {"font: 10pt wide", 0, 10, false, false, 0, 0, 0, W{"Ignoring unknown or malformed style: 'wide'"}},
        {"font-style: italic", 0, 12, false, true, 0, 0, 0, {}},
        {"font-style: oblique", 0, 12, false, false, 0, 0, 0, W{"Ignoring unknown or malformed font-style style: 'oblique'"}},
        {"font-stretch: normal", 0, 12, false, false, 0, 0, 0, {}},
        {"font-stretch: wide", 0, 12, false, false, 0, 0, 0, W{"Ignoring unknown or malformed font-stretch style: 'wide'"}},
        {"text-decoration: underline line-through", 0, 12, false, false, 0, 9, 0, {}},
        {"text-decoration: underline double", 0, 12, false, false, 0, 5, 0, {}},
        {"text-decoration: double word", 0, 12, false, false, 0, 7, 0, {}},
        {"text-decoration: word", 0, 12, false, false, 0, 3, 0, {}},
        {"text-decoration: none", 0, 12, false, false, 0, 0, 0,
         W{"Ignoring unknown or malformed text-decoration style: 'none'"}},
        {"text-decoration: underline, line-through", 0, 12, false, false, 0, 1, 0,
         W{"Ignoring unknown or malformed style: ', line-through'"}},
        {"vertical-align: -2pt", 0, 8, false, false, 0, 0, 1, {}},
        {"vertical-align: super", 0, 8, false, false, 0, 0, 2,
         W{"Ignoring unknown or malformed vertical-align style: 'super'"}},
        {"vertical-align: 3.5pt", 0, 8, false, false, 0, 0, 2, {}},
        {"COLOR:#ff0000", 0, 12, false, false, 0, 0, 0, W{"Ignoring unknown or malformed style: 'COLOR:#ff0000'"}},
        {"font-sizes: 9pt", 0, 12, false, false, 0, 0, 0,
         W{"Ignoring unknown or malformed font-size style: 's: 9pt'"}},
        {"  ;; color:#010203 ;", 0, 12, false, false, 0x00030201u, 0, 0, {}},
        {"margin: 0; font-size: 14pt", 0, 14, false, false, 0, 0, 0, W{"Ignoring unknown or malformed style: 'margin: 0'"}},
    };
    for (CStyleCase const& c : cases) {
        SCOPED_TRACE(c.szDS);
        CParse p("<body/>", c.szDS);
        ASSERT_TRUE(p.bResult) << p.handler.Dump();
        CRichTextStyle const& s = p.parser.GetBaseStyle();
        EXPECT_EQ(s.m_iFamily, c.iFamily);
        EXPECT_DOUBLE_EQ(s.m_dSize, c.dSize);
        EXPECT_EQ(s.m_bBold, c.bBold);
        EXPECT_EQ(s.m_bItalic, c.bItalic);
        EXPECT_EQ(s.m_nColor, c.nColor);
        EXPECT_EQ(s.m_nDecoration, c.nDecoration);
        EXPECT_EQ(static_cast<int32_t>(s.m_script), c.script);
        EXPECT_EQ(p.Warnings(), c.warnings) << p.handler.Dump();
        EXPECT_EQ(p.parser.IsWarned(), !c.warnings.empty());
    }
}

TEST(PdfRichTextParser, AlignmentAndLineHeight)
{
    struct SCase {
        char const* szStyle;
        int32_t iAlignment;
        bool bWarned;
    };
    SCase const cases[] = {
        {"text-align:left", 0, false},    {"text-align:right", 1, false}, {"text-align:center", 2, false},
        {"text-align:justify", 3, false}, {"text-align:middle", 0, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szStyle);
        // The alignment of a paragraph is that of the whole text.
        CParse p(std::string("<body><p style='") + c.szStyle + "'>x</p></body>", "");
        ASSERT_TRUE(p.bResult);
        EXPECT_EQ(p.parser.GetAlignment(), c.iAlignment);
        EXPECT_EQ(p.parser.IsWarned(), c.bWarned);
    }
    CParse p("<body>x</body>", "line-height: 14.5pt");
    EXPECT_TRUE(p.parser.HasLineHeight());
    EXPECT_DOUBLE_EQ(p.parser.GetLineHeight(), 14.5);
    CParse q("<body>x</body>", "line-height: normal");
    EXPECT_FALSE(q.parser.HasLineHeight());
    EXPECT_EQ(q.Warnings(), std::vector<std::string>{"Ignoring unknown or malformed line-height style: 'normal'"});
}

TEST(PdfRichTextParser, NestingAndTheStyleStack)
{
    // b inside span inside p: the b run is bold in the span's colour; after each end the
    // enclosing style is back.
    CParse p("<body><p style='font-size:10pt'>p<span style='color:#00ff00'>s<b>b</b>t</span>u</p>v</body>",
             "font-family: Times");
    ASSERT_TRUE(p.bResult);
    ASSERT_EQ(p.parser.GetRunCount(), 6);
    struct SRun {
        char const* szText;
        double dSize;
        uint32_t nColor;
        bool bBold;
    };
    SRun const runs[] = {{"p", 10, 0, false}, {"s", 10, 0x0000FF00u, false}, {"b", 10, 0x0000FF00u, true},
                         {"t", 10, 0x0000FF00u, false}, {"u", 10, 0, false}, {"v", 12, 0, false}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Text(i), runs[i].szText);
        EXPECT_EQ(p.Style(i).m_dSize, runs[i].dSize);
        EXPECT_EQ(p.Style(i).m_nColor, runs[i].nColor);
        EXPECT_EQ(p.Style(i).m_bBold, runs[i].bBold);
        EXPECT_EQ(p.Style(i).m_iFamily, 1);
    }
}

TEST(PdfRichTextParser, ElementsAndNodes)
{
    struct SCase {
        char const* szRC;
        std::vector<std::string> texts;
        std::vector<std::string> warnings;
    };
    using W = std::vector<std::string>;
    SCase const cases[] = {
        // br is a run of one line feed; i sets italic.
        {"<body>a<br/>b<i>c</i></body>", W{"a", "\n", "b", "c"}, {}},
        // An unknown element shows its text in the enclosing style.
        {"<body><font color='red'>f</font></body>", W{"f"}, W{"Ignoring unknown element: 'font'"}},
        // Prefixes are ignored; names are compared case-sensitively.
        {"<x:body xmlns:x='http://www.w3.org/1999/xhtml'><x:b>n</x:b><B>u</B></x:body>", W{"n", "u"},
         W{"Ignoring unknown element: 'B'"}},
        // CDATA, comments and processing instructions add nothing; attributes are no text.
        {"<body title='no'>a<![CDATA[hidden]]><!-- c --><?pi x?>b</body>", W{"a", "b"}, {}},
        // A second paragraph starts on a line of its own.
        {"<body><p>one</p><p>two</p></body>", W{"one", "\n", "two"}, {}},
        // Blank text between paragraphs is kept, and then no further line break is added.
        {"<body><p>one</p>\n<p>two</p></body>", W{"one", "\n", "two"}, {}},
        // A root other than body.
        {"<p>bare</p>", W{"bare"}, {}},
        // Two bodies: the end of the first empties the stack; the walk goes on.
        {"<r><body>a</body><body style='font-size:20pt'>b</body>c</r>", W{"a", "b", "c"},
         W{"Ignoring unknown element: 'r'"}},
        // Character references and predefined entities.
        {"<body>a&#13;&#10;b &amp; &lt;c&gt;</body>", W{"a\r\nb & <c>"}, {}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szRC);
        CParse p(c.szRC, "");
        ASSERT_TRUE(p.bResult) << p.handler.Dump();
        std::vector<std::string> texts;
        for (int i = 0; i < p.parser.GetRunCount(); ++i)
            texts.push_back(p.Text(i));
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(p.Warnings(), c.warnings) << p.handler.Dump();
    }
    CParse italic("<body>a<i>c</i></body>", "");
    EXPECT_TRUE(italic.Style(1).m_bItalic);
    EXPECT_FALSE(italic.Style(0).m_bItalic);
}

TEST(PdfRichTextParser, ScriptsShrinkAgainWhenNested)
{
    // Each declaration list parsed into a raised style shrinks it by 2/3.
    CParse p("<body><span style='vertical-align:2pt'>r<span style='color:#000001'>n</span><b>b</b></span></body>", "");
    ASSERT_EQ(p.parser.GetRunCount(), 3);
    EXPECT_DOUBLE_EQ(p.Style(0).m_dSize, 8);
    EXPECT_EQ(p.Style(0).m_script, CRichTextStyle::eScriptRaised);
    EXPECT_DOUBLE_EQ(p.Style(1).m_dSize, 8.0 * 2 / 3);
    // b parses no declarations.
    EXPECT_DOUBLE_EQ(p.Style(2).m_dSize, 8);
}

TEST(PdfRichTextParser, ErrorsAndStates)
{
    // Not well-formed: the error, no runs, not parsed.
    for (char const* szRC : {"<body><p>x</body>", "no xml", "<body>&nbsp;</body>", ""}) {
        SCOPED_TRACE(szRC);
        CParse p(szRC, "color:#ff0000");
        EXPECT_FALSE(p.bResult);
        EXPECT_FALSE(p.parser.IsParsed());
        EXPECT_EQ(p.parser.GetRunCount(), 0);
        EXPECT_EQ(p.handler.Count(c_errNotParsed), 1) << p.handler.Dump();
        vorlex_test::SRecord const* pError = p.handler.Find(c_errNotParsed);
        ASSERT_NE(pError, nullptr);
        EXPECT_EQ(pError->message, "Rich text string cannot be parsed.");
    }
    // No RC at all: false, nothing reported.
    {
        vorlex_test::CRecordingHandler handler;
        CRichTextParser parser;
        EXPECT_FALSE(parser.Parse(&handler));
        EXPECT_TRUE(handler.m_records.empty());
    }
    // The warning's message text.
    CParse w("<body><u>x</u></body>", "");
    ASSERT_EQ(w.handler.m_records.size(), 1u);
    EXPECT_EQ(w.handler.m_records[0].message, "Rich text string: Ignoring unknown element: 'u'");
    // Parsed: a second Parse is true at once and reports nothing again; SetRC and SetDS
    // make it work again.
    EXPECT_TRUE(w.parser.Parse(&w.handler));
    EXPECT_EQ(w.handler.m_records.size(), 1u);
    vorlex_test::U16 const rc = U(u"<body>y</body>");
    w.parser.SetRC(rc.c_str());
    EXPECT_FALSE(w.parser.IsParsed());
    EXPECT_TRUE(w.parser.Parse(&w.handler));
    ASSERT_EQ(w.parser.GetRunCount(), 1);
    EXPECT_EQ(w.Text(0), "y");
    // The warned flag stays set.
    EXPECT_TRUE(w.parser.IsWarned());
}

TEST(PdfRichTextParser, SecondParseStartsFromTheBaseStyle)
{
    // Without a body the base style stays on the stack, and a second parse reads DS into
    // it again (a raised base shrinks once more).
    CParse p("<p>x</p>", "vertical-align: 1pt");
    EXPECT_DOUBLE_EQ(p.Style(0).m_dSize, 8);
    p.parser.SetDS(p.ds.c_str());
    ASSERT_TRUE(p.parser.Parse(&p.handler));
    EXPECT_DOUBLE_EQ(p.Style(0).m_dSize, 8.0 * 2 / 3);
    // With a body, its end took the base style: the next parse starts from the default.
    CParse q("<body>x</body>", "vertical-align: 1pt");
    q.parser.SetDS(q.ds.c_str());
    ASSERT_TRUE(q.parser.Parse(&q.handler));
    EXPECT_DOUBLE_EQ(q.Style(0).m_dSize, 8);
}

TEST(PdfRichTextParser, NonAsciiAndDeepText)
{
    // UTF-16 beyond Latin-1 and a surrogate pair survive the trip through UTF-8.
    vorlex_test::U16 const rc = U(u"<body>\u0416\u03A9 \U0001F600</body>");
    CRichTextParser parser;
    parser.SetRC(rc.c_str());
    ASSERT_TRUE(parser.Parse(nullptr));
    ASSERT_EQ(parser.GetRunCount(), 1);
    vorlex_test::U16 const text(parser.GetRun(0)->m_text.data());
    EXPECT_EQ(text, U(u"\u0416\u03A9 \U0001F600"));
    // Deep nesting is bounded by the XML reader (or read in full): never a crash.
    std::string deep = "<body>";
    for (int i = 0; i < 5000; ++i)
        deep += "<span>";
    deep += "x";
    for (int i = 0; i < 5000; ++i)
        deep += "</span>";
    deep += "</body>";
    CParse d(deep, "");
    EXPECT_LE(d.parser.GetRunCount(), 1);
}
