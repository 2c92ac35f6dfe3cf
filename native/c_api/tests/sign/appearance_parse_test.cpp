// The XML and JSON readers of appearance descriptions: tables of descriptions with the
// appearance they give (size, items, boxes, texts and spans) or the message and code they
// fail with; XML well-formedness judged against xmllint --noout (code 16 exactly when it
// refuses) and JSON validity against jq.
#include "sign/vorlex_sign_c_appparse.h"

#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string Num(double d)
{
    char sz[64];
    std::snprintf(sz, sizeof(sz), "%.6g", d);
    return sz;
}

std::string Param(PDFSIGN::TAppearanceTextParam const& p)
{
    return std::string(p.eTextMode == PDFSIGN::eTextModeFill ? "fill" : "stroke") + "," + Num(p.dFontSize) + "," +
           vorlex_test::Utf8(p.font) + "," + Num(p.color.m_aComponents[0]) + " " + Num(p.color.m_aComponents[1]) + " " +
           Num(p.color.m_aComponents[2]);
}

std::string Box(PDFSIGN::CAppearanceBlock const& b)
{
    auto const& d = b.GetDeclared();
    std::string s;
    if (d.width)
        s += " w=" + Num(*d.width);
    if (d.height)
        s += " h=" + Num(*d.height);
    if (d.marginTop)
        s += " t=" + Num(*d.marginTop);
    if (d.marginLeft)
        s += " l=" + Num(*d.marginLeft);
    return s;
}

std::string Escape(std::string const& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out;
}

// A compact picture of an appearance: "size W H" then one item per "|".
std::string Describe(PDFSIGN::CAppearance const& app)
{
    std::string s = "size " + Num(app.GetSize().width) + " " + Num(app.GetSize().height);
    for (auto const& pBlock : app.GetBlocks()) {
        s += " | ";
        if (auto const* pImage = dynamic_cast<PDFSIGN::CAppearanceImage const*>(pBlock.get()))
            s += "image " + vorlex_test::Utf8(pImage->GetSource()) + Box(*pImage);
        else if (auto const* pPdf = dynamic_cast<PDFSIGN::CAppearancePdf const*>(pBlock.get()))
            s += "pdf " + vorlex_test::Utf8(pPdf->GetSource()) + Box(*pPdf);
        else if (auto const* pText = dynamic_cast<PDFSIGN::CAppearanceText const*>(pBlock.get())) {
            s += "text " + std::to_string(pText->GetAlign()) + " " + Param(pText->GetParam()) + Box(*pText) + " :";
            for (auto const& pFragment : pText->GetFragments()) {
                s += " '" + Escape(vorlex_test::Utf8(pFragment->GetText())) + "'";
                if (pFragment->EndsLine())
                    s += "/";
                if (pFragment->IsSpan())
                    s += "<" + Param(static_cast<PDFSIGN::CAppearanceTextSpan const&>(*pFragment).GetParam()) + ">";
            }
        }
    }
    return s;
}

struct SResult {
    bool ok;
    int code;
    std::string message;
    std::string appearance;
};

template <class TParser>
SResult ParseBytes(std::string const& bytes)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    TParser parser(pStream.get());
    bool const ok = parser.Parse();
    return {ok, parser.GetCode(), vorlex_test::Utf8(parser.GetMessage()), Describe(*parser.GetAppearance())};
}

struct SCase {
    char const* input;
    bool ok;
    int code;
    char const* message; // expected message (null: not checked, for the XML layer's own)
    char const* appearance;
};


// Writes the input to a file and asks the peer whether it is well-formed.
bool PeerAccepts(std::string const& command, std::string const& input, std::string const& name)
{
    std::string const path = vorlex_test::ScratchPath(name);
    vorlex_test::WriteFile(path, input);
    int status = 0;
    RunCommand(command + " " + ShellQuote(path) + " >/dev/null 2>&1", &status);
    return status == 0;
}

void RunTable(SCase const* cases, std::size_t n, bool bXml)
{
    bool const bPeer = vorlex_test::HaveTool(bXml ? "xmllint" : "jq");
    if (!bPeer)
        std::fprintf(stderr, "%s missing: well-formedness not compared\n", bXml ? "xmllint" : "jq");
    for (std::size_t i = 0; i < n; ++i) {
        SCase const& c = cases[i];
        SCOPED_TRACE(c.input);
        SResult const r = bXml ? ParseBytes<APPPARSE::CXmlAppearanceParser>(c.input) : ParseBytes<APPPARSE::CJsonAppearanceParser>(c.input);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.code, c.code);
        if (c.message) {
            EXPECT_EQ(r.message, c.message);
        } else {
            EXPECT_FALSE(r.message.empty());
        }
        if (c.appearance) {
            EXPECT_EQ(r.appearance, c.appearance);
        }
        if (!bPeer)
            continue;
        if (bXml) {
            bool const accepted = PeerAccepts("xmllint --noout", c.input, "appearance-" + std::to_string(i) + ".xml");
            EXPECT_EQ(r.code == 16, !accepted) << "xmllint disagrees";
        } else {
            // One JSON value that is an object: what the reader takes as a description.
            bool const accepted = PeerAccepts("jq -e -s 'length == 1 and (.[0] | type) == \"object\"'", c.input,
                                              "appearance-" + std::to_string(i) + ".json");
            EXPECT_EQ(r.code == 16, !accepted) << "jq disagrees";
        }
    }
}

} // namespace

TEST(AppearanceXml, Descriptions)
{
    static SCase const cases[] = {
        {R"(<content size="200pt 60pt"/>)", true, 0, "", "size 200 60"},
        {R"(<content size="21cm 3cm"/>)", true, 0, "", "size 595.276 85.0394"},
        {R"(<content size="1in 10mm"/>)", true, 0, "", "size 72 28.3465"},
        // The example: an image and a text with a span; the text's line feed ends a line.
        {"<content size=\"200pt 60pt\"><image src=\"logo.png\" width=\"50pt\" margin-left=\"0pt\"/>"
         "<text font=\"Arial\" font-size=\"9\" color=\"0 0 0.5\" margin-left=\"56pt\">Signed on [signature:date,utc,%Y]\n"
         "<span font-size=\"7\" text-mode=\"stroke\">[signature:location]</span></text></content>",
         true, 0, "",
         "size 200 60 | image logo.png w=50 l=0 | text 0 fill,9,Arial,0 0 0.5 l=56 : 'Signed on "
         "[signature:date,utc,%Y]'/ '' '[signature:location]'<stroke,7,Arial,0 0 0.5>"},
        // Indentation counts: an empty first line and a fragment of blanks before the span.
        {"<content>\n  <text>\n    <span>a\nb</span>\n  </text>\n</content>", true, 0, "",
         "size 0 0 | text 0 fill,12,Arial,0 0 0 : ''/ '    ' 'a'/<fill,12,Arial,0 0 0> 'b'<fill,12,Arial,0 0 0> ''/ '  '"},
        // Another root: no size, its children still items.
        {R"(<root size="10pt 10pt"><image src="a.png"/><pdf src="https://x/y.pdf" height="1in"/></root>)", true, 0, "",
         "size 0 0 | image a.png | pdf https://x/y.pdf h=72"},
        // Namespaces and prefixes are ignored.
        {R"(<a:content xmlns:a="urn:x" size="1pt 2pt"><a:image src="i"/></a:content>)", true, 0, "", "size 1 2 | image i"},
        {R"(<content><text text-align="align-right" text-mode="fill stroke">x</text></content>)", true, 0, "",
         "size 0 0 | text 2 fill,12,Arial,0 0 0 : 'x'"},
        {R"(<content><text margin-top="auto" margin-left="auto" color="2 3 4">x</text></content>)", true, 0, "",
         "size 0 0 | text 0 fill,12,Arial,2 3 4 : 'x'"},
        {R"(<content><text width="100 pt trailing" font-size="8.5 whatever">x</text></content>)", true, 0, "",
         "size 0 0 | text 0 fill,8.5,Arial,0 0 0 w=100 : 'x'"},
        // A span in an image, text in a pdf, comments and CDATA are ignored.
        {R"(<content><image src="i"><span>s</span></image><pdf src="p">t<![CDATA[c]]><!--x--></pdf></content>)", true,
         0, "", "size 0 0 | image i | pdf p"},
        // A span's text split by a comment keeps its last piece.
        {R"(<content><text><span>one<!--c-->two</span></text></content>)", true, 0, "",
         "size 0 0 | text 0 fill,12,Arial,0 0 0 : 'two'<fill,12,Arial,0 0 0>"},
        {R"(<content><text font="https://fonts.example/f.ttf" font-size="10"><span color="1 0 0">r</span></text></content>)",
         true, 0, "",
         "size 0 0 | text 0 fill,10,https://fonts.example/f.ttf,0 0 0 : "
         "'r'<fill,10,https://fonts.example/f.ttf,1 0 0>"},
        // Failures.
        {R"(<content><image/></content>)", false, 10, "Required \"src\" attribute for image.\n", nullptr},
        {R"(<content><pdf width="1pt"/></content>)", false, 10, "Required \"src\" attribute for pdf.\n", nullptr},
        {R"(<content size="200 60"/>)", false, 21, "Unable to parse \"size\" attribute. Malformed value: \"200 60\".\n",
         nullptr},
        {R"(<content size="200pt"/>)", false, 21, "Unable to parse \"size\" attribute. Malformed value: \"200pt\".\n",
         nullptr},
        {R"(<content><image src="i" width="12"/></content>)", false, 21,
         "Unable to parse real attribute. Malformed value: \"12\".\n", nullptr},
        {R"(<content><image src="i" width="12px"/></content>)", false, 21,
         "Unable to parse real attribute. Malformed value: \"12px\".\n", nullptr},
        {R"(<content><image src="i" width="12PT"/></content>)", false, 21,
         "Unable to parse real attribute. Malformed value: \"12PT\".\n", nullptr},
        {R"(<content><image src="i" height="-1pt"/></content>)", false, 21,
         "Unable to parse real attribute. Malformed value: \"-1pt\".\n", nullptr},
        {R"(<content><image src="i" width="auto"/></content>)", false, 21,
         "Unable to parse real attribute. Malformed value: \"auto\".\n", nullptr},
        // A unit token of 16 characters is malformed, one of 15 merely unknown: both fail.
        {R"(<content><image src="i" width="1ptptptptptptptpt"/></content>)", false, 21,
         "Unable to parse real attribute. Malformed value: \"1ptptptptptptptpt\".\n", nullptr},
        {R"(<content><image src="i" width="1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"/></content>)",
         false, 21, nullptr, nullptr},
        {R"(<content><text color="0 0">x</text></content>)", false, 21,
         "Unable to parse \"color\" attribute. Malformed value: \"0 0\".\n", nullptr},
        {R"(<content><text text-align="centre">x</text></content>)", false, 21,
         "Unable to parse \"text-align\" attribute. Malformed value: \"centre\".\n", nullptr},
        {R"(<content><text text-mode="outline">x</text></content>)", false, 21,
         "Unable to parse \"text-mode\" attribute. Malformed value: \"outline\".\n", nullptr},
        {R"(<content><text font-size="big">x</text></content>)", false, 21,
         "Unable to parse \"font-size\" attribute. Malformed value: \"big\".\n", nullptr},
        // All attributes are read; the last failing one's message stays.
        {R"(<content><text text-align="x" color="y" width="z">x</text></content>)", false, 21,
         "Unable to parse real attribute. Malformed value: \"z\".\n", nullptr},
        // The walk stops after a failed element: the second image is never read.
        {R"(<content><image src="a" width="1"/><image src="b"/></content>)", false, 21, nullptr,
         "size 0 0 | image a"},
        // Not well-formed: code 16 with the XML layer's message.
        {R"(<content><image src="a"></content>)", false, 16, nullptr, "size 0 0"},
        {"", false, 16, nullptr, "size 0 0"},
        {"just text", false, 16, nullptr, "size 0 0"},
        {R"(<content a="1" a="2"/>)", false, 16, nullptr, "size 0 0"},
        {"<content/><content/>", false, 16, nullptr, "size 0 0"},
    };
    RunTable(cases, std::size(cases), true);
}

TEST(AppearanceJson, Descriptions)
{
    static SCase const cases[] = {
        {"{}", true, 0, "", "size 0 0"},
        {R"({"size": "200pt 60pt"})", true, 0, "", "size 200 60"},
        {R"({"size": "21cm 3cm", "other": [1, 2]})", true, 0, "", "size 595.276 85.0394"},
        // The example.
        {R"({"size": "200pt 60pt", "content": [
             {"image": "logo.png", "width": "50pt", "margin-left": "0pt"},
             {"font-size": "9", "color": "0 0 0.5", "margin-left": "56pt",
              "text": ["Signed on [signature:date,utc,%Y]\n", {"font-size": "7", "text": "[signature:location]"}]}]})",
         true, 0, "",
         "size 200 60 | image logo.png w=50 l=0 | text 0 fill,9,Arial,0 0 0.5 l=56 : 'Signed on "
         "[signature:date,utc,%Y]'/ '' '[signature:location]'<fill,7,Arial,0 0 0.5>"},
        // A width as a number is ignored; as the string 100 pt it is 100 points.
        {R"({"content": [{"image": "i", "width": 100}, {"image": "j", "width": "100 pt"}]})", true, 0, "",
         "size 0 0 | image i | image j w=100"},
        // The first of pdf, image, text decides; objects with none of them are ignored.
        {R"({"content": [{"text": [], "image": "i", "pdf": "p"}, {"other": 1}, {"text": ["a\nb"], "text-align": "center"}]})",
         true, 0, "", "size 0 0 | pdf p | text 1 fill,12,Arial,0 0 0 : 'a'/ 'b'"},
        // Of duplicate keys the first counts.
        {R"({"size": "1pt 1pt", "size": "2pt 2pt"})", true, 0, "", "size 1 1"},
        // Elements of "content" that are no objects are passed over.
        {R"({"content": [1, "x", null, {"pdf": "p"}]})", true, 0, "", "size 0 0 | pdf p"},
        {R"({"content": [{"text": [{"text": "a\n", "text-mode": "stroke"}]}]})", true, 0, "",
         "size 0 0 | text 0 fill,12,Arial,0 0 0 : 'a'/<stroke,12,Arial,0 0 0> ''<stroke,12,Arial,0 0 0>"},
        {R"({"content": [{"text": [], "margin-top": "auto", "font": "DejaVu Sans"}]})", true, 0, "",
         "size 0 0 | text 0 fill,12,DejaVu Sans,0 0 0 :"},
        // Failures.
        {"[]", false, 16, "The file is not a valid json file.\n", "size 0 0"},
        {"", false, 16, "The file is not a valid json file.\n", "size 0 0"},
        {"{", false, 16, "The file is not a valid json file.\n", "size 0 0"},
        {R"({"a": 1,})", false, 16, "The file is not a valid json file.\n", "size 0 0"},
        {"{} {}", false, 16, "The file is not a valid json file.\n", "size 0 0"},
        {"\"text\"", false, 16, "The file is not a valid json file.\n", "size 0 0"},
        {R"({"size": 5, "content": [{"pdf": "p"}]})", false, 10, "\"size\" is not of string type.\n",
         "size 0 0 | pdf p"},
        {R"({"size": "5", "content": [{"pdf": "p"}]})", false, 21,
         "Unable to parse \"size\" attribute. Malformed value: \"5\".\n", "size 0 0"},
        {R"({"content": {}})", false, 10, "\"content\" is not of array type.\n", nullptr},
        {R"({"content": [{"pdf": 1}]})", false, 10, "\"pdf\" must be non-empty and of string type.\n", nullptr},
        {R"({"content": [{"image": null}]})", false, 10, "\"image\" must be non-empty and of string type.\n", nullptr},
        {R"({"content": [{"text": "abc"}]})", false, 10, "\"text\" is not of array type.\n", nullptr},
        {R"({"content": [{"text": [1, "a"]}]})", false, 10, "\"text\" must either contain strings or objects.\n",
         "size 0 0 | text 0 fill,12,Arial,0 0 0 : 'a'"},
        {R"({"content": [{"image": "i", "width": "100"}, {"pdf": "p"}]})", false, 21,
         "Unable to parse real attribute. Malformed value: \"100\".\n", "size 0 0 | image i"},
        {R"({"content": [{"text": [], "color": "1 2"}]})", false, 21,
         "Unable to parse \"color\" attribute. Malformed value: \"1 2\".\n", nullptr},
        // The first failing value ends reading: the colour after the bad alignment stays unread.
        {R"({"content": [{"text": [], "text-align": "centre", "color": "x"}]})", false, 21,
         "Unable to parse \"text-align\" attribute. Malformed value: \"centre\".\n", nullptr},
        {R"({"content": [{"text": [{"font-size": "huge", "text": "t"}, "after"]}]})", false, 21,
         "Unable to parse \"font-size\" attribute. Malformed value: \"huge\".\n",
         "size 0 0 | text 0 fill,12,Arial,0 0 0 : ''<fill,12,Arial,0 0 0>"},
    };
    RunTable(cases, std::size(cases), false);
}

// A zero byte ends the JSON text; what follows it is never read.
TEST(AppearanceJson, ZeroByteEndsInput)
{
    SResult const r = ParseBytes<APPPARSE::CJsonAppearanceParser>(std::string("{\"size\": \"3pt 4pt\"}\0garbage", 27));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.appearance, "size 3 4");
}

// Nesting is read to 256 levels of arrays and objects; deeper text is invalid, however
// deep, so the reader's recursion stays short.
TEST(AppearanceJson, DeepNestingIsBounded)
{
    auto const nested = [](std::size_t n) { return "{\"x\": " + std::string(n, '[') + std::string(n, ']') + "}"; };
    SResult const r = ParseBytes<APPPARSE::CJsonAppearanceParser>(nested(255));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.appearance, "size 0 0");
    for (std::size_t n : {256u, 1000000u}) {
        SResult const deep = ParseBytes<APPPARSE::CJsonAppearanceParser>(nested(n));
        EXPECT_FALSE(deep.ok) << n;
        EXPECT_EQ(deep.code, 16) << n;
        EXPECT_EQ(deep.message, "The file is not a valid json file.\n");
    }
    SResult const cut = ParseBytes<APPPARSE::CJsonAppearanceParser>("{\"content\": " + std::string(1000000, '['));
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.code, 16);
}

// Deep XML nesting is refused by the XML layer's depth limit, not walked.
TEST(AppearanceXml, DeepNestingIsBounded)
{
    std::string deep = "<content>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    deep += "</content>";
    SResult const r = ParseBytes<APPPARSE::CXmlAppearanceParser>(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 16);
}

// A byte-order mark makes the text invalid (jq skips one, so it is no peer here).
TEST(AppearanceJson, ByteOrderMarkIsInvalid)
{
    SResult const r = ParseBytes<APPPARSE::CJsonAppearanceParser>("\xEF\xBB\xBF{}");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 16);
    EXPECT_EQ(r.message, "The file is not a valid json file.\n");
}

// Parsed appearances draw: the content flag is set by both readers.
TEST(AppearanceParse, ContentFlagAndTextRules)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream("{}", 2));
    APPPARSE::CJsonAppearanceParser parser(pStream.get());
    ASSERT_TRUE(parser.Parse());
    EXPECT_TRUE(parser.GetAppearance()->HasContent());

    RUV::CObjectPtr<PDFSIGN::CAppearance> const pApp(new PDFSIGN::CAppearance());
    EXPECT_FALSE(pApp->HasContent());
    RUV::CObjectPtr<PDFSIGN::CAppearanceText> const pText(new PDFSIGN::CAppearanceText(pApp.get()));
    // No span to fill: false and nothing changes.
    EXPECT_FALSE(APPPARSE::CAppearanceParser::OnTextSpan(vorlex_test::U(u"x").c_str(), pText.get()));
    EXPECT_TRUE(pText->GetFragments().empty());
    EXPECT_TRUE(APPPARSE::CAppearanceParser::OnTextFragment(nullptr, pText.get()));
    EXPECT_TRUE(pText->GetFragments().empty());
    EXPECT_TRUE(APPPARSE::CAppearanceParser::OnTextFragment(vorlex_test::U(u"a\n\nb\n").c_str(), pText.get()));
    ASSERT_EQ(pText->GetFragments().size(), 4u);
    EXPECT_TRUE(pText->GetFragments()[1]->EndsLine());
    EXPECT_FALSE(pText->GetFragments()[3]->EndsLine());
    EXPECT_TRUE(pText->GetFragments()[3]->GetText().empty());
}
