// Plain text that a file states rather than its glyph names spell: glyphs named by their
// code (the Type 3 bitmap fonts of dvips and Ghostscript, "a85"), which are dingbats only
// in a font of the dingbats, and the text of marked-content spans with ActualText, given
// once in place of their glyphs in both layouts. Each case is also read by pdftotext when
// it is installed, which must agree.
#include "extract/pdftextextract_testutil.h"

#include "vorlex_test_env.h"

#include <duzuru/core/ruvtextstream.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Traverser = PDF::CTextExtractTraverser;

std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page document: objects 1 to 3 catalog, pages and page (its resources given), 4 the
// content, the extra objects from 5.
std::string OnePage(std::string const& content, std::string const& resources, std::vector<std::string> const& extra)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " + resources + " >> >>",
        Stream("", content),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return pdfdoctest::MakePdf(objects);
}

// A Type 3 font (object 5, its one square glyph object 6) whose encoding puts the names
// at their codes: "86 /a86 111 /a111".
std::vector<std::string> Type3Font(std::string const& differences, std::string const& fontExtra)
{
    std::string procs;
    std::string widths;
    for (size_t i = 0; i < differences.size();) {
        size_t const slash = differences.find('/', i);
        if (slash == std::string::npos)
            break;
        size_t const end = differences.find_first_of(" ]", slash);
        procs += differences.substr(slash, end - slash) + " 6 0 R ";
        i = end == std::string::npos ? differences.size() : end;
    }
    for (int c = 0; c < 256; ++c)
        widths += " 500";
    return {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] " + fontExtra +
                " /CharProcs << " + procs + ">> /Encoding << /Type /Encoding /Differences [" + differences +
                "] >> /FirstChar 0 /LastChar 255 /Widths [" + widths + "] /Resources << >> >>",
            Stream("", "500 0 0 0 500 700 d1 0 0 500 700 re f")};
}

std::string Extract(std::string const& pdf, std::function<void(Traverser&)> const& setup = {})
{
    return extracttest::ExtractBytes("declared", pdf, setup);
}

// The text without white space (pdftotext and we break lines and runs differently).
std::string Squeezed(std::string const& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\f' && c != '\r' && c != '\t')
            out += c;
    return out;
}

// pdftotext's text of the document (-raw, UTF-8) without white space; empty when the
// peer is missing.
std::string Pdftotext(std::string const& pdf, bool bLayout = false)
{
    if (!vorlex_test::HaveTool("pdftotext"))
        return std::string();
    std::string const path = vorlex_test::ScratchPath("declared-peer.pdf");
    vorlex_test::WriteFile(path, pdf);
    int status = 0;
    std::string const out = vorlex_test::RunCommand(std::string("pdftotext ") + (bLayout ? "-layout" : "-raw") +
                                                        " -enc UTF-8 " + vorlex_test::ShellQuote(path) + " - 2>/dev/null",
                                                    &status);
    EXPECT_EQ(status, 0);
    return Squeezed(out);
}

auto const Monospace = [](Traverser& t) { t.SetMode(Traverser::eModeMonospace); };
auto const NoGuess = [](Traverser& t) { t.SetGuessUnicode(false); };

TEST(DeclaredText, CodeNamedGlyphsReadAsTheirCodes)
{
    struct SCase {
        char const* szLabel;
        std::string differences;
        std::string fontExtra;
        std::string shown; // the string operand's bytes as content text
        std::string expected;
    } const cases[] = {
        // dvips's bitmap fonts: each glyph named "a" and its code.
        {"dvips names", "86 /a86 97 /a97 101 /a101 103 /a103 108 /a108 111 /a111 116 /a116", "", "(Voltage)",
         "Voltage"},
        // Ghostscript's names of the glyphs of a Latin-1 font: the copyright sign, not the
        // dingbat arrow a169 names in the Zapf Dingbats.
        {"Latin-1 code of a dingbat's name", "67 /C 111 /o 169 /a169", "/Name /T3", "(Co\\251)", "Co\xC2\xA9"},
        // Other letter prefixes, at codes that differ from their numbers: the code counts.
        {"prefixes and numbers", "50 /a86 /g12 /cid123 /index7", "", "(2345)", "2345"},
        // A control code is no character; a name of the glyph list keeps its value.
        {"control code and listed name", "1 /a1 2 /bar", "", "(\\001\\002)", "|"},
        // In a font of the dingbats the names are the dingbats'.
        {"dingbats by name", "50 /a86 /a111 /a108", "/BaseFont /ZapfDingbats", "(234)",
         "\xE2\x9D\xB1\xE2\x99\xA6\xE2\x9D\xA7"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szLabel);
        std::string const pdf = OnePage("BT /T3 24 Tf 72 700 Td " + c.shown + " Tj ET", "/Font << /T3 5 0 R >>",
                                        Type3Font(c.differences, c.fontExtra));
        EXPECT_EQ(Squeezed(Extract(pdf)), c.expected);
        EXPECT_EQ(Squeezed(Extract(pdf, NoGuess)), c.expected);
        EXPECT_EQ(Squeezed(Extract(pdf, Monospace)), c.expected);
        if (vorlex_test::HaveTool("pdftotext")) {
            // pdftotext writes control codes as they are.
            std::string printable;
            for (char ch : Pdftotext(pdf))
                if (static_cast<unsigned char>(ch) >= 0x20)
                    printable += ch;
            EXPECT_EQ(printable, c.expected) << "pdftotext";
        }
    }
}

// Type 1 fonts read their names alike: "a" names of a Latin font number the glyphs, those
// of ZapfDingbats (a standard font or a font whose Encoding is ZapfDingbatsEncoding) are
// dingbats.
TEST(DeclaredText, DingbatNamesOnlyInFontsOfTheDingbats)
{
    struct SCase {
        char const* szFont;
        char const* szBase;
        std::string expected;
    } const cases[] = {
        {"Helvetica", "", "AB"},
        {"ZapfDingbats", "", "\xE2\x9C\x81\xE2\x9C\x82"},
        {"ITCZapfDingbats", "", "\xE2\x9C\x81\xE2\x9C\x82"},
        {"Helvetica", "/BaseEncoding /ZapfDingbatsEncoding", "\xE2\x9C\x81\xE2\x9C\x82"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szFont) + " " + c.szBase);
        std::string const font = std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.szFont +
                                 " /Encoding << " + c.szBase + " /Differences [65 /a1 /a2] >> >>";
        std::string const pdf = OnePage("BT /F 24 Tf 72 700 Td (AB) Tj ET", "/Font << /F 5 0 R >>", {font});
        EXPECT_EQ(Squeezed(Extract(pdf)), c.expected);
        EXPECT_EQ(Squeezed(Extract(pdf, NoGuess)), c.expected);
    }
}

// A ToUnicode map of single codes (object 7): "<01> <093F>" lines.
std::string ToUnicode(std::string const& pairs, int nPairs)
{
    return Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def "
                      "1 begincodespacerange <00> <FF> endcodespacerange " +
                          std::to_string(nPairs) + " beginbfchar " + pairs +
                          " endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
}

struct SSpanCase {
    char const* szLabel;
    std::string content;
    std::string expected; // document order, white space removed
    // Whether pdftotext reads the case alike: it ignores named property lists, lets a
    // nested span replace the one around it and drops a span never ended.
    bool bPeer;
};

// Spans in Helvetica (font F1) and in a Type 3 font (T3) of Devanagari glyphs set in the
// order they are seen (the vowel sign i before its consonant) and a ligature that the
// font's ToUnicode map gives as U+FFFD.
std::string SpanDocument(std::string const& content)
{
    std::vector<std::string> extra = Type3Font("1 /g1 /g2 /g3 /g4 /g5 /g6 99 /c 101 /e 111 /o", "/ToUnicode 7 0 R");
    extra.push_back(ToUnicode("<01> <093F> <02> <0915> <03> <0924> <04> <093E> <05> <092C> <06> <FFFD>", 6));
    extra.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    extra.push_back("<< /ActualText (office) >>");
    extra.push_back("<< /ActualText <FEFF0915093F> /Alt (ignored) >>");
    return OnePage(content,
                   "/Font << /T3 5 0 R /F1 8 0 R >> /Properties << /Office 9 0 R /Ki 10 0 R /Plain << /MCID 3 >> >>",
                   extra);
}

TEST(DeclaredText, ActualTextStandsForTheGlyphsOfItsSpan)
{
    // Devanagari: "kitab", its vowel sign i drawn (and shown) before ka.
    std::string const kitab = "/Span <</ActualText <FEFF0915093F>>> BDC (\001\002) Tj EMC (\003\004\005) Tj ";
    SSpanCase const cases[] = {
        {"pre-base vowel sign, UTF-16BE", "BT /T3 20 Tf 72 700 Td " + kitab + "ET",
         "\xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\xA4\xE0\xA4\xBE\xE0\xA4\xAC", true},
        {"without a span the glyphs' order", "BT /T3 20 Tf 72 700 Td (\001\002\003\004\005) Tj ET",
         "\xE0\xA4\xBF\xE0\xA4\x95\xE0\xA4\xA4\xE0\xA4\xBE\xE0\xA4\xAC", true},
        {"ligature without a value", "BT /T3 20 Tf 72 700 Td /Span <</ActualText (office)>> BDC (o\006ce) Tj EMC ET",
         "office", true},
        {"named property list", "BT /T3 20 Tf 72 700 Td /Span /Office BDC (o\006ce) Tj EMC ET", "office", false},
        {"named, UTF-16BE", "BT /T3 20 Tf 72 700 Td /Span /Ki BDC (\001\002) Tj EMC ET",
         "\xE0\xA4\x95\xE0\xA4\xBF", false},
        {"a list without ActualText", "BT /T3 20 Tf 72 700 Td /P /Plain BDC (oce) Tj EMC ET", "oce", true},
        {"hyphen that is no text", "BT /F1 12 Tf 72 700 Td (hyphen) Tj /Span <</ActualText ()>> BDC (-) Tj EMC "
                                   "0 -14 Td (ation) Tj ET",
         "hyphenation", true},
        {"abbreviation", "BT /F1 12 Tf 72 700 Td (see ) Tj /Span <</ActualText (for example)>> BDC (e.g.) Tj EMC "
                         "( this) Tj ET",
         "seeforexamplethis", true},
        // The expansion of an abbreviation (E) is not what the page reads.
        {"expansion kept out", "BT /F1 12 Tf 72 700 Td /Span <</E (for example)>> BDC (e.g.) Tj EMC ET", "e.g.", true},
        {"PDFDocEncoding", "BT /F1 12 Tf 72 700 Td /Span <</ActualText (\240caf\351)>> BDC (cafe) Tj EMC ET",
         "\xE2\x82\xAC" "caf\xC3\xA9", true},
        {"gaps inside the span", "BT /F1 12 Tf 72 700 Td /Span <</ActualText (office)>> BDC [(o) -200 (ff) 3000 (ice)] "
                                 "TJ EMC ET",
         "office", true},
        {"span across text objects", "BT /F1 12 Tf 72 700 Td (x) Tj /Span <</ActualText (YZ)>> BDC (y) Tj ET "
                                     "BT /F1 12 Tf 90 700 Td (z) Tj EMC (w) Tj ET",
         "xYZw", true},
        {"two spans", "BT /F1 12 Tf 72 700 Td /Span <</ActualText (one)>> BDC (1) Tj EMC "
                      "/Span <</ActualText (two)>> BDC (2) Tj EMC ET",
         "onetwo", true},
        // The outermost span stands for everything inside it.
        {"nested spans", "BT /F1 12 Tf 72 700 Td /Span <</ActualText (outer)>> BDC (a) Tj "
                         "/Span <</ActualText (inner)>> BDC (b) Tj EMC (c) Tj EMC (d) Tj ET",
         "outerd", false},
        {"span without glyphs", "/Span <</ActualText (ghost)>> BDC 0 0 10 10 re f EMC BT /F1 12 Tf 72 700 Td "
                                "(text) Tj ET",
         "text", true},
        {"span never ended", "BT /F1 12 Tf 72 700 Td (x) Tj /Span <</ActualText (Q)>> BDC (y) Tj (z) Tj ET", "xQ",
         false},
        {"ActualText that is no string", "BT /F1 12 Tf 72 700 Td /Span <</ActualText /Name>> BDC (ab) Tj EMC ET",
         "ab", true},
        {"an EMC too many", "BT /F1 12 Tf 72 700 Td EMC /Span <</ActualText (A)>> BDC (b) Tj EMC EMC (c) Tj ET",
         "Ac", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szLabel);
        std::string const pdf = SpanDocument(c.content);
        EXPECT_EQ(Squeezed(Extract(pdf)), c.expected);
        EXPECT_EQ(Squeezed(Extract(pdf, Monospace)), c.expected);
        EXPECT_EQ(Squeezed(Extract(pdf, NoGuess)), c.expected);
        if (c.bPeer && vorlex_test::HaveTool("pdftotext")) {
            EXPECT_EQ(Pdftotext(pdf), c.expected) << "pdftotext -raw";
            EXPECT_EQ(Pdftotext(pdf, true), c.expected) << "pdftotext -layout";
        }
    }
}

// The text stays in its place on the line: in the monospace layout it starts where the
// span's first glyph stands, and what follows the span keeps its column.
TEST(DeclaredText, ActualTextInTheMonospaceLayout)
{
    std::string const pdf = SpanDocument("BT /F1 12 Tf 72 700 Td (The ) Tj /Span <</ActualText (office)>> BDC (o) Tj "
                                         "(XX) Tj (ce) Tj EMC ( is here) Tj ET");
    EXPECT_EQ(Extract(pdf), "The office is here\f");
    std::string const layout = Extract(pdf, Monospace);
    EXPECT_NE(layout.find("The office is here"), std::string::npos) << layout;
}

// A span left open by a form ends with the form; one left open by the page content does
// not cover the annotations' text.
TEST(DeclaredText, SpansEndWithTheirStream)
{
    std::vector<std::string> extra = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 600 800] /Resources << /Font << /F1 5 0 R >> >>",
               "BT /F1 12 Tf 72 700 Td /Span <</ActualText (Form)>> BDC (f) Tj ET"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 5 0 R >> >>",
               "BT /F1 10 Tf 2 5 Td (annot) Tj ET"),
        "<< /Type /Annot /Subtype /FreeText /Rect [100 100 200 120] /DA (/F1 10 Tf 0 g) /Contents (annot) "
        "/AP << /N 7 0 R >> >>",
    };
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [8 0 R] "
        "/Resources << /Font << /F1 5 0 R >> /XObject << /X 6 0 R >> >> >>",
        Stream("", "/X Do BT /F1 12 Tf 72 650 Td (page) Tj /Span <</ActualText (Open)>> BDC (o) Tj ET"),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string const text = Squeezed(Extract(pdfdoctest::MakePdf(objects)));
    EXPECT_EQ(text, "FormpageOpenannot");
}

} // namespace
