// Toolbox text generation: the state rule of fragments, line breaks, the assignment of
// text states, widths against reportlab's stringWidth (simple and Unicode fonts, Tc, Tw
// and scaling, code-page runs of a compound font), lines laid out like reportlab's text
// object (pdftotext -bbox), and the limits: a megabyte without breaks, 100,000 fragments.
#include "pdftoolbox_resourcetestutil.h"

#include <rudadu/font/pdfcompoundfont.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::TBX::CText;
using PDF::TBX::CTextFragment;
using PDF::TBX::CTextGenerator;
using tbxres::RunCommand;
using tbxres::ShellQuote;
using vorlex_test::U;
using vorlex_test::U16;

using TTextPtr = RUV::CObjectPtr<CText>;

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-text");
    return dir + "/" + name;
}

bool HaveLiberation()
{
    return !vorlex_test::ReadFile(tbxres::c_szLiberation).empty();
}

bool HaveReportlab()
{
    return RunCommand(vorlex_test::Python() + " -c 'import reportlab' 2>/dev/null && echo ok").rfind("ok", 0) == 0;
}

// UTF-16 of a UTF-8 text of the basic plane.
U16 Utf16(std::string const& s)
{
    U16 text;
    for (size_t i = 0; i < s.size();) {
        unsigned char const c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            text.push_back(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            text.push_back(static_cast<unsigned short>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if (i + 2 < s.size()) {
            text.push_back(static_cast<unsigned short>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else {
            break;
        }
    }
    return text;
}

std::string Text(CTextFragment const* pFragment)
{
    std::string s;
    for (uint64_t i = 0; i < pFragment->m_text.size(); ++i)
        s += static_cast<char>(pFragment->m_text[i]);
    return s;
}

// A toolbox output in memory with the Liberation Sans fonts: simple (not embedded, part
// of a compound font) and Unicode (embedded, Identity-H).
struct CFonts {
    tbxtest::TOutputPtr pOutput;
    PDF::CFont* pSimple = nullptr;
    PDF::CFont* pUnicode = nullptr;
    explicit CFonts(std::string const& name = "fonts.pdf") : pOutput(tbxtest::CreateOutput(Out(name)))
    {
        tbxres::FreshHome();
        if (!pOutput)
            return;
        pSimple = pOutput->CreateFont(tbxres::OpenFile(tbxres::c_szLiberation).get(), nullptr, false);
        pUnicode = pOutput->CreateFont(tbxres::OpenFile(tbxres::c_szLiberation).get(), nullptr, true);
    }
};

// reportlab's widths of the texts (UTF-8) in Liberation Sans.
std::vector<double> PeerWidths(double dSize, double dTc, double dTw, double dTh, std::vector<std::string> const& texts)
{
    std::ostringstream command;
    command << vorlex_test::Python() << " " << ShellQuote(tbxres::Peers()) << " widths "
            << ShellQuote(tbxres::c_szLiberation) << " " << dSize << " " << dTc << " " << dTw << " " << dTh;
    for (std::string const& t : texts)
        command << " " << ShellQuote(t);
    std::istringstream in(RunCommand(command.str() + " 2>&1"));
    std::vector<double> widths;
    double w = 0;
    while (in >> w)
        widths.push_back(w);
    return widths;
}

TEST(ToolboxText, StateChangesOpenFragmentsOnlyAfterText)
{
    TTextPtr const pText(new CText());
    CTextGenerator gen(pText, nullptr, 10, nullptr);
    ASSERT_EQ(pText->GetCount(), 1);
    CTextFragment* const pFirst = pText->GetAt(0);
    EXPECT_EQ(pFirst->m_state.m_dFontSize, 10);
    EXPECT_EQ(pFirst->m_state.m_dLeading, 12);
    EXPECT_FALSE(pFirst->m_state.m_bPositioned);
    EXPECT_TRUE(pFirst->m_state.m_bDefaultFill);

    // Before any text every change goes into the one fragment.
    gen.SetFontSize(11);
    gen.SetFontSize(14);
    gen.SetCharSpacing(0.5);
    gen.SetRise(2);
    EXPECT_EQ(pText->GetCount(), 1);
    EXPECT_EQ(pFirst->m_state.m_dFontSize, 14);

    U16 const a = U(u"a");
    gen.Show(a.c_str());
    gen.SetFontSize(20);
    ASSERT_EQ(pText->GetCount(), 2);
    CTextFragment* const pSecond = pText->GetAt(1);
    EXPECT_EQ(pFirst->m_state.m_dFontSize, 14);
    EXPECT_EQ(pSecond->m_state.m_dFontSize, 20);
    EXPECT_EQ(pSecond->m_state.m_dCharSpacing, 0.5);
    EXPECT_EQ(pSecond->m_state.m_dRise, 2);
    EXPECT_EQ(pSecond->m_state.m_dLeading, 12);
    EXPECT_FALSE(pSecond->m_state.m_bPositioned);
    EXPECT_TRUE(pSecond->m_text.empty());
    EXPECT_EQ(pText->UpdateTS(), pSecond);
    EXPECT_EQ(pText->GetLast(), pSecond);

    // A position given to the generator positions the first fragment.
    TTextPtr const pPlaced(new CText());
    RUV::CPoint const at(72, 700);
    CTextGenerator placed(pPlaced, nullptr, 8, &at);
    EXPECT_EQ(pPlaced->GetCount(), 1);
    EXPECT_TRUE(pPlaced->GetLast()->m_state.m_bPositioned);
    EXPECT_EQ(pPlaced->GetLast()->m_state.m_position, at);
    EXPECT_NEAR(pPlaced->GetLast()->m_state.m_dLeading, 9.6, 1e-12);

    // An empty text gets its first fragment from GetLast.
    TTextPtr const pEmpty(new CText());
    EXPECT_EQ(pEmpty->GetCount(), 0);
    CTextFragment* const pMade = pEmpty->GetLast();
    EXPECT_EQ(pEmpty->GetCount(), 1);
    EXPECT_EQ(pMade->m_state.m_dHorizontalScaling, 1.0);
    EXPECT_EQ(pMade->m_state.m_dFontSize, 1.0);
}

TEST(ToolboxText, AssignmentKeepsTheDefaultFillFlagAndClearsThePosition)
{
    CTextFragment::CTextState from;
    from.m_bDefaultFill = false;
    from.m_bPositioned = true;
    from.m_position = RUV::CPoint(3, 4);
    from.m_dWordSpacing = 2;
    from.m_stroke.m_DashArray.push_back(3);
    from.m_stroke.m_DashArray.push_back(1);
    from.m_fill.m_Color.m_aComponents[0] = 0.25;
    from.m_fill.m_Color.m_nCount = 1;
    CTextFragment::CTextState to;
    to = from;
    EXPECT_TRUE(to.m_bDefaultFill);
    EXPECT_FALSE(to.m_bPositioned);
    EXPECT_EQ(to.m_position, RUV::CPoint(3, 4));
    EXPECT_EQ(to.m_dWordSpacing, 2);
    ASSERT_EQ(to.m_stroke.m_DashArray.size(), 2);
    EXPECT_EQ(to.m_stroke.m_DashArray[1], 1);
    EXPECT_EQ(to.m_fill.m_Color.m_aComponents[0], 0.25);
    // The copy is its own.
    from.m_stroke.m_DashArray.Clear();
    EXPECT_EQ(to.m_stroke.m_DashArray.size(), 2);

    // A fill set to nothing is never painted black, but the next line's fragment is.
    TTextPtr const pText(new CText());
    CTextGenerator gen(pText, nullptr, 10, nullptr);
    gen.SetFill(nullptr);
    EXPECT_FALSE(pText->GetLast()->m_state.m_bDefaultFill);
    U16 const lines = U(u"hidden\nshown\n");
    gen.Show(lines.c_str());
    ASSERT_EQ(pText->GetCount(), 3);
    EXPECT_FALSE(pText->GetAt(0)->m_state.m_bDefaultFill);
    EXPECT_TRUE(pText->GetAt(1)->m_state.m_bDefaultFill);

    // Fill and stroke are copies of what was given.
    PDF::TBX::CPaint paint;
    paint.m_Color.m_aComponents[0] = 1.0;
    paint.m_Color.m_nCount = 1;
    paint.m_Transparency.m_dAlpha = 0.5;
    PDF::TBX::CStrokeParams stroke;
    stroke.m_dLineWidth = 3;
    gen.SetFill(&paint);
    gen.SetStroke(&stroke);
    paint.m_Transparency.m_dAlpha = 1.0;
    stroke.m_dLineWidth = 1;
    EXPECT_EQ(pText->GetCount(), 3);
    EXPECT_EQ(pText->GetLast()->m_state.m_fill.m_Transparency.m_dAlpha, 0.5);
    EXPECT_EQ(pText->GetLast()->m_state.m_stroke.m_dLineWidth, 3);
    EXPECT_FALSE(pText->GetLast()->m_state.m_bDefaultFill);
    gen.SetStroke(nullptr);
    EXPECT_EQ(pText->GetLast()->m_state.m_stroke.m_dLineWidth, 1.0);
}

TEST(ToolboxText, LineBreaksStartFragmentsALeadingBelow)
{
    struct SCase {
        char16_t const* szText;
        std::vector<std::string> fragments;
    };
    SCase const cases[] = {
        {u"one\r\ntwo\nthree", {"one", "two", "three"}},
        {u"a\rb", {"a", "b"}},
        {u"a\r\nb", {"a", "b"}},
        {u"a\n\rb", {"a", "", "b"}},
        // A break at the end leaves an empty positioned fragment.
        {u"end\n", {"end", ""}},
        // Tabs and other control characters are text.
        {u"a\tb\x01", {"a\tb\x01"}},
        {u"", {""}},
    };
    for (SCase const& c : cases) {
        TTextPtr const pText(new CText());
        RUV::CPoint const at(50, 500);
        CTextGenerator gen(pText, nullptr, 10, &at);
        U16 const text = U(c.szText);
        gen.Show(text.c_str());
        std::string const what = vorlex_test::Utf8(text.c_str());
        ASSERT_EQ(pText->GetCount(), static_cast<int>(c.fragments.size())) << what;
        for (int i = 0; i < pText->GetCount(); ++i) {
            CTextFragment const* const p = pText->GetAt(i);
            EXPECT_EQ(Text(p), c.fragments[static_cast<size_t>(i)]) << what << " " << i;
            EXPECT_TRUE(p->m_state.m_bPositioned) << what << " " << i;
            EXPECT_EQ(p->m_state.m_position.x, 50) << what;
            EXPECT_EQ(p->m_state.m_position.y, 500 - 12.0 * i) << what;
        }
    }

    // U+0000 ends the text for Show; the counted form takes every unit as it is.
    TTextPtr const pText(new CText());
    CTextGenerator gen(pText, nullptr, 10, nullptr);
    unsigned short const units[] = {'a', 0, 'b', '\n', 'c'};
    gen.Show(units);
    EXPECT_EQ(pText->GetCount(), 1);
    EXPECT_EQ(pText->GetLast()->m_text.size(), 1u);
    gen.Show(units, 5);
    EXPECT_EQ(pText->GetCount(), 1);
    EXPECT_EQ(pText->GetLast()->m_text.size(), 6u);
    gen.Show(static_cast<unsigned short const*>(nullptr));
    gen.Show(nullptr, 4);
    EXPECT_EQ(pText->GetLast()->m_text.size(), 6u);

    // Lines start under the last explicit position, not where the text ended; ShowLine
    // and EndLine break like LF.
    TTextPtr const pLines(new CText());
    CTextGenerator lines(pLines, nullptr, 10, nullptr);
    lines.MoveTo(RUV::CPoint(100, 300));
    U16 const first = U(u"first");
    lines.ShowLine(first.c_str());
    lines.SetLeading(20);
    U16 const second = U(u"second");
    lines.Show(second.c_str());
    lines.EndLine();
    lines.MoveTo(RUV::CPoint(10, 10));
    ASSERT_EQ(pLines->GetCount(), 3);
    EXPECT_EQ(pLines->GetAt(1)->m_state.m_position, RUV::CPoint(100, 288));
    EXPECT_EQ(pLines->GetAt(2)->m_state.m_position, RUV::CPoint(10, 10));
    EXPECT_TRUE(pLines->GetAt(2)->m_text.empty());
}

// Widths of simple and Unicode fonts against reportlab, with character spacing, word
// spacing and scaling; the no-font and empty cases.
TEST(ToolboxText, WidthsMatchReportlab)
{
    if (!HaveLiberation() || !HaveReportlab())
        GTEST_SKIP() << "needs fonts-liberation2 and python3 with reportlab";
    CFonts fonts;
    ASSERT_NE(fonts.pSimple, nullptr);
    ASSERT_NE(fonts.pUnicode, nullptr);
    std::vector<std::string> const texts = {"a b", "Hello, World!", "Waffle AV  To", "\xc3\xa9t\xc3\xa9 \xc3\x9f"};
    struct SCase {
        double dSize, dTc, dTw, dTh;
    };
    for (SCase const c : {SCase{12, 0, 0, 1}, SCase{12, 1, 2, 0.5}, SCase{9.5, -0.3, 4, 1.25}}) {
        std::vector<double> const peer = PeerWidths(c.dSize, c.dTc, c.dTw, c.dTh, texts);
        ASSERT_EQ(peer.size(), texts.size());
        for (PDF::CFont* pFont : {fonts.pSimple, fonts.pUnicode}) {
            TTextPtr const pText(new CText());
            CTextGenerator gen(pText, pFont, c.dSize, nullptr);
            gen.SetCharSpacing(c.dTc);
            gen.SetWordSpacing(c.dTw);
            gen.SetHorizontalScaling(c.dTh);
            for (size_t i = 0; i < texts.size(); ++i) {
                U16 const text = Utf16(texts[i]);
                double const w = gen.GetWidth(text.c_str(), text.size(), pText->GetLast());
                // PDF widths are whole thousandths of an em, reportlab's are exact.
                double const dTolerance = 0.0006 * c.dSize * std::fabs(c.dTh) * static_cast<double>(text.size());
                EXPECT_NEAR(w, peer[i], dTolerance) << texts[i] << " cid " << pFont->IsCID() << " Tc " << c.dTc;
                EXPECT_NEAR(gen.GetWidthEx(text.c_str()), peer[i], dTolerance) << texts[i];
            }
        }
    }
    // a, space, b with Tc 1, Tw 2, Th 0.5: the spacing adds 3 x 0.5 + 2 x 0.5.
    TTextPtr const pText(new CText());
    CTextGenerator gen(pText, fonts.pSimple, 12, nullptr);
    U16 const ab = U(u"a b");
    double const plain = gen.GetWidth(ab.c_str(), 3, pText->GetLast());
    gen.SetCharSpacing(1);
    gen.SetWordSpacing(2);
    gen.SetHorizontalScaling(0.5);
    EXPECT_NEAR(gen.GetWidth(ab.c_str(), 3, pText->GetLast()), plain * 0.5 + 1.5 + 1.0, 1e-9);
    EXPECT_EQ(gen.GetWidth(ab.c_str(), 0, pText->GetLast()), 0);
    EXPECT_EQ(gen.GetWidth(ab.c_str(), 3, nullptr), 0);
    EXPECT_EQ(gen.GetWidth(nullptr, 3, pText->GetLast()), 0);
    U16 const empty;
    EXPECT_EQ(gen.GetWidthEx(empty.c_str()), 0);
    EXPECT_EQ(gen.GetWidthEx(nullptr), 0);
    gen.SetFont(nullptr);
    EXPECT_EQ(gen.GetWidthEx(ab.c_str()), 0);
    // A character the font has no glyph for counts code 0 (no width, the spacing only).
    TTextPtr const pMissing(new CText());
    CTextGenerator missing(pMissing, fonts.pSimple, 12, nullptr);
    U16 const han = U(u"\u4e2d");
    EXPECT_NEAR(missing.GetWidth(han.c_str(), 1, pMissing->GetLast()),
                fonts.pSimple->GetW0(0) * fonts.pSimple->GetScale() * 12, 1e-9);
}

// A font of a compound font is measured run by run in the sub-fonts of the code pages,
// and the last fragment keeps the sub-font of the last run.
TEST(ToolboxText, CompoundFontsAreMeasuredByCodePage)
{
    if (!HaveLiberation() || !HaveReportlab())
        GTEST_SKIP() << "needs fonts-liberation2 and python3 with reportlab";
    CFonts fonts;
    ASSERT_NE(fonts.pSimple, nullptr);
    PDF::CCompoundFont* const pCompound = fonts.pSimple->GetCompoundFont();
    if (!pCompound)
        GTEST_SKIP() << "the simple font has no compound font";
    std::string const text = "Price \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 and \xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c";
    std::vector<double> const peer = PeerWidths(12, 0, 0, 1, {text});
    ASSERT_EQ(peer.size(), 1u);
    TTextPtr const pText(new CText());
    CTextGenerator gen(pText, fonts.pSimple, 12, nullptr);
    U16 const units = Utf16(text);
    double const dTolerance = 0.0006 * 12 * static_cast<double>(units.size());
    EXPECT_NEAR(gen.GetWidthEx(units.c_str()), peer[0], dTolerance);
    PDF::CFont* const pLast = pText->GetLast()->m_state.m_pFont;
    ASSERT_NE(pLast, nullptr);
    EXPECT_EQ(pLast->GetCompoundFont(), pCompound);
    EXPECT_EQ(pLast->GetCompoundKey(), 1251);
    // Measured again from the Cyrillic sub-font the runs come out the same.
    EXPECT_NEAR(gen.GetWidthEx(units.c_str()), peer[0], dTolerance);
}

// Lines laid out by the generator land where reportlab's text object puts the same lines
// (pdftotext -bbox word boxes within half a point).
TEST(ToolboxText, LinesMatchReportlabLayout)
{
    if (!HaveLiberation() || !HaveReportlab() || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "needs fonts-liberation2, pdftotext and python3 with reportlab";
    std::vector<std::string> const lines = {"The quick brown fox", "jumps over the lazy dog.",
                                            "Sphinx of black quartz, judge my vow"};
    std::string const ours = Out("lines.pdf");
    {
        CFonts fonts("lines.pdf");
        ASSERT_NE(fonts.pUnicode, nullptr);
        TTextPtr const pText(new CText());
        RUV::CPoint const at(72, 700);
        CTextGenerator gen(pText, fonts.pUnicode, 12, &at);
        gen.SetLeading(15);
        std::string joined;
        for (std::string const& line : lines)
            joined += line + "\r\n";
        U16 const text = Utf16(joined);
        gen.Show(text.c_str());
        ASSERT_TRUE(tbxres::ShowText(*fonts.pOutput, *pText));
        ASSERT_TRUE(fonts.pOutput->Close());
    }
    std::string const peer = Out("lines-reportlab.pdf");
    std::string command = vorlex_test::Python() + " " + ShellQuote(tbxres::Peers()) + " lines " + ShellQuote(peer) +
                          " " + ShellQuote(tbxres::c_szLiberation) + " 12 72 700 15";
    for (std::string const& line : lines)
        command += " " + ShellQuote(line);
    int status = 0;
    std::string const log = RunCommand(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(tbxtest::QpdfClean(ours));
    std::vector<tbxres::SWord> const mine = tbxres::Words(ours);
    std::vector<tbxres::SWord> const theirs = tbxres::Words(peer);
    ASSERT_EQ(mine.size(), theirs.size());
    ASSERT_EQ(mine.size(), 16u);
    for (size_t i = 0; i < mine.size(); ++i) {
        EXPECT_EQ(mine[i].text, theirs[i].text);
        EXPECT_NEAR(mine[i].x0, theirs[i].x0, 0.5) << mine[i].text;
        EXPECT_NEAR(mine[i].x1, theirs[i].x1, 0.5) << mine[i].text;
        // The box bottoms (baseline and descent) agree; the tops follow each writer's
        // Ascent in the font descriptor (the hhea ascender here, the typographic one in
        // reportlab's), so only their spacing from line to line is compared.
        EXPECT_NEAR(mine[i].y1, theirs[i].y1, 0.5) << mine[i].text;
        EXPECT_NEAR(mine[i].y0 - mine[0].y0, theirs[i].y0 - theirs[0].y0, 0.5) << mine[i].text;
    }
}

// A megabyte without breaks stays one fragment; 100,000 state changes between texts make
// 100,000 fragments; both are measured.
TEST(ToolboxText, LargeTextsAndManyFragments)
{
    TTextPtr const pText(new CText());
    CTextGenerator gen(pText, nullptr, 10, nullptr);
    U16 big(1000000, u'x');
    big[500000] = u'\t';
    gen.Show(big.c_str());
    ASSERT_EQ(pText->GetCount(), 1);
    EXPECT_EQ(pText->GetLast()->m_text.size(), 1000000u);

    TTextPtr const pMany(new CText());
    CTextGenerator many(pMany, nullptr, 10, nullptr);
    U16 const x = U(u"x");
    for (int i = 0; i < 100000; ++i) {
        many.Show(x.c_str());
        many.SetFontSize(10 + (i % 7));
    }
    EXPECT_EQ(pMany->GetCount(), 100001);
    EXPECT_TRUE(pMany->GetLast()->m_text.empty());
    EXPECT_EQ(pMany->GetAt(99999)->m_state.m_dFontSize, 10 + (99998 % 7));

    if (!HaveLiberation())
        return;
    CFonts fonts;
    ASSERT_NE(fonts.pUnicode, nullptr);
    TTextPtr const pMeasured(new CText());
    CTextGenerator measured(pMeasured, fonts.pUnicode, 10, nullptr);
    double const w = measured.GetWidthEx(big.c_str());
    double const one = measured.GetWidth(x.c_str(), 1, pMeasured->GetLast());
    EXPECT_TRUE(std::isfinite(w));
    EXPECT_GT(w, 999999 * one * 0.999);
}

} // namespace
