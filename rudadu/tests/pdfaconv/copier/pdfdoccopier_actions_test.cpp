// Action rules: PDF::urlencode by a table of cases, and the actions of actions.pdf
// (pdfdoccopier_annots_fixtures.py) converted to PDF/A-1b and -2b: what each link's action
// became (pikepdf), the URIs poppler lists (pdfinfo -url), no script left (pdfinfo -js),
// the removal events and our validator's action findings.
#include "pdfaconv/copier/pdfdoccopier_annots_testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfaannots;

namespace {

std::vector<unsigned short> Units(char16_t const* sz)
{
    std::vector<unsigned short> units;
    for (; *sz; ++sz)
        units.push_back(static_cast<unsigned short>(*sz));
    units.push_back(0);
    return units;
}

} // namespace

TEST(PdfaActions, UrlEncodeTable)
{
    struct SCase {
        char16_t const* szIn;
        unsigned long nSize;
        bool bFits;
        char const* szOut;
    };
    SCase const cases[] = {
        {u"http://example.com/", 64, true, "http://example.com/"},
        // UTF-8 bytes in lower-case hex, spaces and quotes as they are.
        {u"http://example.com/\u00fc", 64, true, "http://example.com/%c3%bc"},
        {u"a b\"c'<>", 64, true, "a b\"c'<>"},
        {u"\u20ac", 64, true, "%e2%82%ac"},
        {u"\U0001F600", 64, true, "%f0%9f%98%80"},
        // A lone surrogate is written as the replacement character.
        {u"x\xD800y", 64, true, "x%ef%bf%bdy"},
        // Controls below 0x20; DEL (0x7F) is written as it is.
        {u"a\tb\x7f", 64, true, "a%09b\x7f"},
        // Already encoded: every "%" starts an escape, so none is encoded again.
        {u"a%20b%2Fc", 64, true, "a%20b%2Fc"},
        {u"a%20b\u00fc", 64, true, "a%20b%c3%bc"},
        // A lone "%" (or one with one digit) makes the text not encoded: every "%" is.
        {u"100%", 64, true, "100%25"},
        {u"a%20b%", 64, true, "a%2520b%25"},
        {u"a%2", 64, true, "a%252"},
        {u"%zz", 64, true, "%25zz"},
        // Buffer too small: what fits, zero-terminated; an escape is not split.
        {u"abcdef", 4, false, "abc"},
        {u"ab\u00fc", 5, false, "ab"},
        {u"ab\u00fc", 6, false, "ab%c3"},
        {u"ab\u00fc", 9, true, "ab%c3%bc"},
        {u"ab\u00fc", 8, false, "ab%c3"},
        {u"", 1, true, ""},
        {u"a", 1, false, ""},
    };
    for (SCase const& c : cases) {
        std::vector<unsigned short> const in = Units(c.szIn);
        std::vector<char> out(c.nSize + 4, '#');
        bool const bFits = urlencode(out.data(), c.nSize, in.data());
        EXPECT_EQ(bFits, c.bFits) << c.szOut;
        EXPECT_STREQ(out.data(), c.szOut);
        // Nothing is written past the buffer.
        EXPECT_EQ(out[c.nSize], '#') << c.szOut;
    }
    // No buffer: false, nothing written.
    std::vector<unsigned short> const in = Units(u"a");
    char sz[2] = {'#', '#'};
    EXPECT_FALSE(urlencode(sz, 0, in.data()));
    EXPECT_EQ(sz[0], '#');
    EXPECT_FALSE(urlencode(nullptr, 4, in.data()));
    // A buffer of 12 bytes per unit always holds the encoding.
    std::vector<unsigned short> const wide = Units(u"\U0001F600\u00fc%\x01");
    std::vector<char> big(12 * (wide.size() - 1) + 1);
    EXPECT_TRUE(urlencode(big.data(), static_cast<unsigned long>(big.size()), wide.data()));
}

TEST(PdfaActions, ActionsRebuiltKeptOrRemoved)
{
    REQUIRE_ANNOT_PEERS();
    for (auto [target, tag] : {std::pair{ePDFA1b, "1b"}, std::pair{ePDFA2b, "2b"}}) {
        SCOPED_TRACE(tag);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, "actions.pdf", target, std::string("actions-") + tag + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        std::string const facts = Pike(
            "for a in p.pages[0].obj.Annots:\n"
            "    t = bytes(a.T).decode()\n"
            "    if '/A' not in a:\n"
            "        print(t, '-')\n"
            "        continue\n"
            "    x = a.A\n"
            "    s = [str(x.S)]\n"
            "    if '/URI' in x: s.append(bytes(x.URI).decode('latin-1'))\n"
            "    if '/IsMap' in x: s.append('IsMap=%s' % bool(x.IsMap))\n"
            "    if '/Next' in x: s.append('Next=' + bytes(x.Next.URI).decode())\n"
            "    if '/Type' in x: s.append('Type=' + str(x.Type))\n"
            "    if '/D' in x: s.append('D=' + ','.join(str(int(e)) if isinstance(e, int) else str(e) for e in x.D))\n"
            "    if '/N' in x: s.append(str(x.N))\n"
            "    print(t, ' '.join(s), sorted(k for k in x.keys() if k not in "
            "('/S', '/URI', '/IsMap', '/Next', '/Type', '/D', '/N', '/F', '/T')))\n",
            out);
        EXPECT_EQ(facts,
                  "uri-utf8 /URI http://example.com/%c3%bc []\n"
                  "uri-encoded /URI http://example.com/a%20b []\n"
                  "uri-percent /URI http://example.com/100%25 []\n"
                  "uri-space /URI http://example.com/a b IsMap=True []\n"
                  "uri-next /URI http://example.com/first Next=http://example.com/second []\n"
                  "js:app.launchURL(\"http://example.com/x y\", true); /URI http://example.com/x y []\n"
                  "js:app.launchURL(\"javascript:app.alert(1)\"); -\n"
                  "js:app.launchURL(\"file:///etc/passwd\"); -\n"
                  "js:app.launchURL('https://example.com/s'); /URI https://example.com/s []\n"
                  "js:app.launchURL(\"ftp://example.com/f\"); /URI ftp://example.com/f []\n"
                  "js:app.launchURL(\"mailto:someone@example.com\"); /URI mailto:someone@example.com []\n"
                  "js:  app.launchURL(\" JavaScript:x\"); -\n"
                  "js:app.alert('hello'); -\n"
                  "launch:run.sh -\n"
                  "launch:x.desktop -\n"
                  "launch:tool.jar -\n"
                  "launch:setup.py -\n"
                  "launch:a.sh -\n"
                  "launch:program -\n"
                  "launch:EVIL.EXE -\n"
                  "launch:evil.exe. -\n"
                  "launch:Setup.MSI -\n"
                  "launch:script.ps1 -\n"
                  "launch:/usr/bin/tool -\n"
                  "launch:c:\\tools\\run.cmd -\n"
                  "launch:/home/u/doc.txt /URI file:///home/u/doc.txt []\n"
                  "launch:doc.pdf /URI doc.pdf []\n"
                  "launch:a.b /URI a.b []\n"
                  "named-next /Named /NextPage []\n"
                  "named-print -\n"
                  "gotor /GoToR Type=/Action D=3,/Fit []\n"
                  "gotoe /GoToE D=0,/Fit []\n"
                  "gotor-negative -\n"
                  "gotor-nofile -\n"
                  "gotoe-bare -\n"
                  "goto-nodest -\n"
                  "sound -\n"
                  "no-s -\n"
                  "hide -\n");
        auto const& m = converter.m_handed;
        // Once on the page (links) and once for the catalog's OpenAction.
        EXPECT_EQ(CountOf(m, "Removed JavaScript action."), 2);
        EXPECT_EQ(CountOf(m, "Removed Launch action."), 1);
        EXPECT_EQ(CountOf(m, "Removed named action Print."), 1);
        EXPECT_EQ(CountOf(m, "Removed Sound action."), 1);
        EXPECT_EQ(CountOf(m, "Removed Hide action."), 1);
        // The field that is not merged with its widget loses its actions.
        EXPECT_EQ(CountOf(m, "Removed SubmitForm action."), 1);
        EXPECT_EQ(CountOf(m, "Removed additional actions."), 1);
        // Events of one message on one page are one event: the pages tell them apart.
        EXPECT_NE(handler.m_printed.find("- Action: Removed JavaScript action. (catalog)"), std::string::npos)
            << handler.m_printed;
        EXPECT_EQ(Pike("print('/OpenAction' in p.Root, '/AA' in p.Root.AcroForm.Fields[0], "
                       "'/A' in p.Root.AcroForm.Fields[0])",
                       out),
                  "False False False\n");

        // Poppler lists the rebuilt URIs; it finds no script. (pdfinfo -url of poppler
        // 22 crashes on a link without action or destination, so the listing is of a
        // copy with the links that kept one.)
        if (vorlex_test::HaveTool("pdfinfo")) {
            std::string const links = Scratch(std::string("links-") + tag + ".pdf");
            RunCommand("/usr/bin/python3 -c " +
                       ShellQuote("import pikepdf, sys\np = pikepdf.open(sys.argv[1])\n"
                                  "p.pages[0].obj.Annots = pikepdf.Array([a for a in p.pages[0].obj.Annots "
                                  "if '/A' in a])\np.save(sys.argv[2])\n") +
                       " " + ShellQuote(out) + " " + ShellQuote(links));
            std::string const urls = RunCommand("pdfinfo -url " + ShellQuote(links) + " 2>/dev/null");
            EXPECT_EQ(urls, "Page  Type          URL\n"
                            "   1  Annotation    http://example.com/%c3%bc\n"
                            "   1  Annotation    http://example.com/a%20b\n"
                            "   1  Annotation    http://example.com/100%25\n"
                            "   1  Annotation    http://example.com/a b\n"
                            "   1  Annotation    http://example.com/first\n"
                            "   1  Annotation    http://example.com/x y\n"
                            "   1  Annotation    https://example.com/s\n"
                            "   1  Annotation    ftp://example.com/f\n"
                            "   1  Annotation    mailto:someone@example.com\n"
                            "   1  Annotation    file:///home/u/doc.txt\n"
                            "   1  Annotation    doc.pdf\n"
                            "   1  Annotation    a.b\n");
            EXPECT_EQ(RunCommand("pdfinfo -js " + ShellQuote(out) + " 2>/dev/null"), "");
            EXPECT_NE(RunCommand("pdfinfo -js " + ShellQuote(AnnotFixtures() + "/actions.pdf") + " 2>/dev/null"),
                      "");
        }
        EXPECT_EQ(RuleFindings(out, target), "") << out;
    }
}

// The actions that follow an action (Next: one or an array) pass the action rules: a
// script, a launch or a sound in a chain goes with its event, a GoTo stays a GoTo action
// with its own Next (never a bare destination, which Next cannot hold), a GoTo met before
// as a destination becomes a GoTo action again, and chains that come back end. Peers:
// pikepdf (chains.pdf of pdfdoccopier_links_fixtures.py), qpdf --check and the whole
// validator.
TEST(PdfaActions, ChainsPassTheActionRules)
{
    REQUIRE_ANNOT_PEERS();
    ASSERT_FALSE(LinksFixtures().empty());
    for (auto [target, tag] : {std::pair{ePDFA1b, "1b"}, std::pair{ePDFA2b, "2b"}, std::pair{ePDFA3b, "3b"}}) {
        SCOPED_TRACE(tag);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = ConvertFile(converter, LinksFixtures() + "/chains.pdf", target,
                                            std::string("chains-") + tag + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_EQ(LinkFacts(out),
                  "goto-chain /Link A={/URI https://example.org/a Next={/GoTo D=page1 Next={/Named /NextPage}}} - -\n"
                  "plain-script /Link A={/Named /NextPage} - -\n"
                  "array-chain /Link A={/Named /NextPage Next=[{/GoTo D=page1}, {/Named /PrevPage}]} - -\n"
                  "uri-array /Link A={/URI https://example.org/b Next=[{/GoTo D=page1}, "
                  "{/URI https://example.org/c}]} - -\n"
                  "goto-loop /Link A={/URI https://example.org/d Next={/GoTo D=page1 Next={/GoTo D=page1 "
                  "Next=loop}}} - -\n"
                  "shared-first /Link - Dest=page1 -\n"
                  "shared-second /Link A={/URI https://example.org/e Next={/GoTo D=page1}} - -\n");
        auto const& m = converter.m_handed;
        // Once for the untyped script and once in the array (events of one message on one
        // page are one event).
        EXPECT_EQ(CountOf(m, "Removed JavaScript action."), 1);
        EXPECT_EQ(CountOf(m, "Removed Launch action."), 1);
        EXPECT_EQ(CountOf(m, "Removed Sound action."), 1);
        // No object of the output is a script, launch or sound action (the input has each).
        std::string const kinds = "found, seen, todo = set(), set(), [p.pages[0].obj.Annots]\n"
                                  "while todo:\n"
                                  "    x = todo.pop()\n"
                                  "    if not isinstance(x, (pikepdf.Array, pikepdf.Dictionary)): continue\n"
                                  "    if x.is_indirect:\n"
                                  "        if x.objgen in seen: continue\n"
                                  "        seen.add(x.objgen)\n"
                                  "    if isinstance(x, pikepdf.Array): todo += list(x)\n"
                                  "    elif isinstance(x, pikepdf.Dictionary):\n"
                                  "        if x.get('/S') in ('/JavaScript', '/Launch', '/Sound'): found.add(str(x.S))\n"
                                  "        todo += [v for k, v in x.items() if k not in ('/P', '/Parent')]\n"
                                  "print(sorted(found))\n";
        EXPECT_EQ(Pike(kinds, out), "[]\n");
        EXPECT_EQ(Pike(kinds, LinksFixtures() + "/chains.pdf"), "['/JavaScript', '/Launch', '/Sound']\n");
        EXPECT_EQ(AllFindings(out, target), "") << out;
    }
}

// A chain of 3,000 actions, each the Next of the one before, ends at the dispatch's depth
// bound: what is converted up to it is kept, the output is whole and conforms.
TEST(PdfaActions, LongChainEndsAtTheDepthBound)
{
    REQUIRE_ANNOT_PEERS();
    ASSERT_FALSE(LinksFixtures().empty());
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = ConvertFile(converter, LinksFixtures() + "/chain_deep.pdf", ePDFA2b, "chain-deep-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    std::string const length = Pike("n, x = 0, p.pages[0].obj.Annots[0].get('/A')\n"
                                    "while x is not None:\n"
                                    "    n += 1\n"
                                    "    x = x.get('/Next')\n"
                                    "print(n > 100, n < 3000)\n",
                                    out);
    EXPECT_EQ(length, "True True\n");
    EXPECT_EQ(CountOf(converter.m_handed, "Repaired corrupt document. Objects nested too deeply were left out."), 1);
    EXPECT_EQ(AllFindings(out, ePDFA2b), "") << out;
}
