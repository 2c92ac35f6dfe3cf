// The toolbox content generator: the operators it writes on pages and groups (save and
// L-to-R matrix, rendering modes chosen from fill and stroke, word spacing through the
// widths of the spaces with Tw 0, clipping text, group painting with the recorded
// XObjects), its refusals, and the documents it makes judged by qpdf --check, mutool
// trace and pdftotext -bbox against reportlab's canvas on the same job.
#include "pdftoolbox_resourcetestutil.h"

#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::TBX::CContentGenerator;
using PDF::TBX::CText;
using PDF::TBX::CTextFragment;
using PDF::TBX::CTextGenerator;
using tbxres::RunCommand;
using tbxres::ShellQuote;
using vorlex_test::U;
using vorlex_test::U16;

using TTextPtr = RUV::CObjectPtr<CText>;
using TStreamPtr = RUV::CObjectPtr<RUV::CMemoryStream>;
using TGenPtr = RUV::CObjectPtr<CContentGenerator>;

// The folder is made on the first call and shared by the tests that run in this process, so each
// test must use a file name of its own.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-generator");
    return dir + "/" + name;
}

// The stream is rewound first because writing leaves its position at the end. That also lets a
// caller read the same stream again, as the groups test does for its failure message. A read of
// zero bytes ends the loop.
std::string Bytes(RUV::CMemoryStream& stream)
{
    stream.Seek(0);
    std::string s;
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = stream.Read(buffer, sizeof(buffer));
        if (n == 0)
            break;
        s.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return s;
}

// The operator lines of the content, in order.
std::vector<std::string> Lines(std::string const& content)
{
    // getline drops the line ends, and a newline at the very end adds no empty last element, so
    // back() is the last operator written.
    std::vector<std::string> lines;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Counts matches that do not overlap, with case mattering: "Tj" does not count "TJ". The searched
// text must not be empty, since the search would then never move on.
int Count(std::string const& s, std::string const& what)
{
    int n = 0;
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + what.size()))
        ++n;
    return n;
}

// The output is created in the initialiser list, before the body runs. pFont stays null when there
// is no output. Tests that show text check Ok(), while those that only draw paths or groups check
// pOutput alone.
struct CJob {
    tbxtest::TOutputPtr pOutput;
    PDF::CFont* pFont = nullptr;
    explicit CJob(std::string const& name) : pOutput(tbxtest::CreateOutput(Out(name)))
    {
        tbxres::FreshHome();
        if (pOutput)
            pFont = pOutput->CreateFont(tbxres::OpenFile(tbxres::c_szLiberation).get(), nullptr, false);
    }
    bool Ok() const { return pOutput && pFont; }

    // The colour has as many components as values are given: {0.5} makes one, {1, 0, 0} makes
    // three. Callers with fill or stroke parameters assign the result through a reference to their
    // DOC::CPaint part, which leaves their other settings untouched.
    DOC::CPaint Device(std::vector<double> const& components, DOC::TBlendMode iBlend = DOC::eBlendNormal)
    {
        PDF::TBX::CPaint paint;
        DOC::CColor color;
        color.m_nCount = static_cast<int>(components.size());
        for (size_t i = 0; i < components.size(); ++i)
            color.m_aComponents[i] = components[i];
        paint.SetDeviceColor(pOutput.get(), color, 1.0);
        paint.m_Transparency.m_iBlendMode = iBlend;
        return paint;
    }
};

// A fragment of text at a position.
CTextFragment* Fragment(CText& text, PDF::CFont* pFont, std::u16string const& s, double x, double y)
{
    // The caller gets the fragment itself and may still change its size, paint or word spacing, as
    // long as it does so before the text is painted. Size 12 is only the starting value.
    CTextFragment* const pFragment = text.Add();
    pFragment->m_state.m_pFont = pFont;
    pFragment->m_state.m_dFontSize = 12;
    pFragment->m_state.m_position = RUV::CPoint(x, y);
    pFragment->m_state.m_bPositioned = true;
    // The string is passed on as a pointer to zero-terminated text, so a zero character inside it
    // would end the fragment there.
    U16 const u = U(s.c_str());
    pFragment->m_text = RUV::CBasicString<unsigned short>(u.c_str());
    return pFragment;
}

// Writes the text on a new page, ends the stream and gives back the content written.
std::string PaintOnPage(CJob& job, CText& text, bool bClip, bool* pResult = nullptr)
{
    // Problems come back as plain words in place of content, so a caller's search for operators
    // fails and prints the reason. Without a page pResult is not written, which is why callers
    // start their flag at false.
    tbxtest::TPagePtr const pPage(job.pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
    if (!pPage)
        return "no page";
    TStreamPtr const pStream(new RUV::CMemoryStream());
    {
        TGenPtr const pGen(new CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pPage.get()), pStream.get(), false));
        bool const b = pGen->PaintText(text, bClip);
        if (pResult)
            *pResult = b;
        // The stream has to be ended while the generator lives and before the page is appended; a
        // generator that is merely destroyed attaches nothing to its page.
        if (!pGen->EndStream())
            return "not attached";
    }
    tbxtest::Append(*pPage);
    return Bytes(*pStream);
}

// --- Frame ---------------------------------------------------------------------------------

TEST(ToolboxGenerator, PageGetsSaveAndMatrixGroupNeither)
{
    CJob job("frame.pdf");
    ASSERT_TRUE(job.pOutput);
    tbxtest::TPagePtr const pPage(job.pOutput->CreatePage(PDF::CRect(0, 0, 200, 100)));
    ASSERT_TRUE(pPage);
    // The quarter turn makes the L-to-R matrix differ from the identity. On an unrotated page at
    // the origin no matrix is written at all, as the expected lines for empty text further down
    // show.
    ASSERT_TRUE(pPage->Rotate(90));
    TStreamPtr const pStream(new RUV::CMemoryStream());
    {
        TGenPtr const pGen(new CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pPage.get()), pStream.get(), false));
        DOC::CFillParams fill;
        // Fill parameters without a colour are refused. The same object is accepted once its paint
        // has been set, so the refusal is about the paint and not about the generator's state.
        EXPECT_FALSE(pGen->SetFillParams(fill));
        static_cast<DOC::CPaint&>(fill) = job.Device({1, 0, 0});
        EXPECT_TRUE(pGen->SetFillParams(fill));
        pGen->Rectangle(10, 10, 20, 20);
        pGen->FillPath();
        EXPECT_TRUE(pGen->EndStream());
        // The stream can be ended once only; the second call reports failure.
        EXPECT_FALSE(pGen->EndStream());
    }
    tbxtest::Append(*pPage);
    std::vector<std::string> const lines = Lines(Bytes(*pStream));
    // Stops the test before front(), back() and lines[1] are used on a vector that is too short.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "q");
    PDF::CTransformMatrix ltor;
    pPage->GetLtoRTransform(ltor);
    char cm[256];
    // The expected line is built with the generator's own number formatting, so a mismatch points
    // at the matrix and not at the way the numbers are written.
    PDF::CGenerator::sprintf(cm, "%g %g %g %g %g %g cm", ltor.a, ltor.b, ltor.c, ltor.d, ltor.e, ltor.f);
    EXPECT_EQ(lines[1], cm);
    EXPECT_EQ(lines.back(), "Q");

    tbxtest::TGroupPtr const pGroup(job.pOutput->CreateGroup(PDF::CRect(0, 0, 50, 50), false, true));
    ASSERT_TRUE(pGroup);
    TStreamPtr const pGroupStream(new RUV::CMemoryStream());
    {
        TGenPtr const pGen(
            new CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pGroup.get()), pGroupStream.get(), false));
        pGen->Rectangle(0, 0, 5, 5);
        pGen->FillPath();
        EXPECT_TRUE(pGen->EndStream());
    }
    std::string const group = Bytes(*pGroupStream);
    // rfind with position 0 can match only at the very start, so this means "begins with". The
    // group's content opens directly with the path, with no save operator before it.
    EXPECT_EQ(group.rfind("0 0 5 5 re", 0), 0u) << group;
    EXPECT_EQ(group.find(" cm"), std::string::npos) << group;
    EXPECT_FALSE(pGroup->IsOpen());

    // A group takes one stream only; a generator destroyed unfinished adds nothing.
    TStreamPtr const pSecond(new RUV::CMemoryStream());
    {
        TGenPtr const pGen(new CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pGroup.get()), pSecond.get(), false));
        EXPECT_FALSE(pGen->EndStream());
    }
    tbxtest::TPagePtr const pUnfinished(job.pOutput->CreatePage(PDF::CRect(0, 0, 100, 100)));
    {
        TStreamPtr const p(new RUV::CMemoryStream());
        TGenPtr const pGen(new CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pUnfinished.get()), p.get(), false));
        pGen->Rectangle(0, 0, 5, 5);
        pGen->FillPath();
    }
    // Both checks are needed because a page's "Contents" may be a single stream or an array of
    // streams. Neither may appear for the abandoned generator.
    EXPECT_FALSE(pUnfinished->GetPageObject()->GetEntry("Contents")->IsStream());
    EXPECT_FALSE(pUnfinished->GetPageObject()->GetEntry("Contents")->IsArray());
    // A page without "Contents" is valid PDF, so the unfinished page can still be appended and the
    // file must pass the check.
    tbxtest::Append(*pUnfinished);
    ASSERT_TRUE(job.pOutput->Close());
    EXPECT_TRUE(tbxtest::QpdfClean(Out("frame.pdf")));
}

// --- Text ------------------------------------------------------------------------------------

TEST(ToolboxGenerator, WordSpacingGoesIntoTheWidthsOfSpaces)
{
    CJob job("wordspacing.pdf");
    ASSERT_TRUE(job.Ok());
    TTextPtr const pText(new CText());
    // Numbers in a TJ array are subtracted from the advance, so extra space is negative: 2 points
    // at size 12 are 166.67 thousandths, rounded to 167 and written as -167.
    Fragment(*pText, job.pFont, u"a b", 72, 700)->m_state.m_dWordSpacing = 2;
    Fragment(*pText, job.pFont, u"ab", 72, 680)->m_state.m_dWordSpacing = 2;
    bool bResult = false;
    std::string const content = PaintOnPage(job, *pText, false, &bResult);
    EXPECT_TRUE(bResult);
    // Only the space carries the 2 points (2000/12 thousandths of the size).
    EXPECT_NE(content.find("[(a )-167(b)] TJ"), std::string::npos) << content;
    // The second fragment has the same word spacing but no space character to carry it, so it is
    // shown with a plain Tj and no array.
    EXPECT_NE(content.find("(ab) Tj"), std::string::npos) << content;
    // A Tw operator is allowed here only with the value 0. Any other value would be added to the
    // widths already in the TJ array and spread the words twice.
    for (std::string const& line : Lines(content))
        if (line.size() > 3 && line.compare(line.size() - 3, 3, " Tw") == 0) {
            EXPECT_EQ(line, "0 Tw");
        }
    ASSERT_TRUE(job.pOutput->Close());
    EXPECT_TRUE(tbxtest::QpdfClean(Out("wordspacing.pdf")));
}

TEST(ToolboxGenerator, RenderingModesFollowFillAndStroke)
{
    CJob job("modes.pdf");
    ASSERT_TRUE(job.Ok());
    struct SCase {
        char const* szName;
        bool bFill, bStroke, bDefault;
        DOC::TBlendMode iStrokeBlend;
        std::vector<std::string> modes;  // Tr operators in order ("" for the initial 0)
        int nShows;
    };
    // Mode 0 is the initial one and needs no operator, hence the empty lists. Fill and stroke
    // share one show in mode 2 while their blend modes agree. With Normal against Multiply the
    // text is shown twice, filled in mode 0 and then stroked after "1 Tr".
    std::vector<SCase> const cases = {
        {"default black", false, false, true, DOC::eBlendNormal, {}, 1},
        {"invisible", false, false, false, DOC::eBlendNormal, {"3 Tr"}, 1},
        {"fill", true, false, false, DOC::eBlendNormal, {}, 1},
        {"stroke", false, true, false, DOC::eBlendNormal, {"1 Tr"}, 1},
        {"fill and stroke", true, true, false, DOC::eBlendNormal, {"2 Tr"}, 1},
        {"two blend modes", true, true, false, DOC::eBlendMultiply, {"1 Tr"}, 2},
    };
    // Each case gets a page and a generator of its own, so the text state starts afresh and a mode
    // set by one case cannot hide a missing operator in the next. All the pages go into one
    // document.
    for (SCase const& c : cases) {
        TTextPtr const pText(new CText());
        CTextFragment* const pFragment = Fragment(*pText, job.pFont, u"Hi", 72, 700);
        // This flag separates the first two cases, which both have no paint: with it the text is
        // filled black, without it the text is invisible (mode 3).
        pFragment->m_state.m_bDefaultFill = c.bDefault;
        if (c.bFill)
            pFragment->m_state.m_fill = job.Device({0, 0, 1});
        if (c.bStroke)
            static_cast<DOC::CPaint&>(pFragment->m_state.m_stroke) = job.Device({1, 0, 0}, c.iStrokeBlend);
        // An empty fragment is skipped entirely.
        Fragment(*pText, job.pFont, u"", 72, 600);
        std::string const content = PaintOnPage(job, *pText, false);
        std::vector<std::string> modes;
        // The length test keeps the start index of compare within the line and asks for an operand
        // before the operator.
        for (std::string const& line : Lines(content))
            if (line.size() > 3 && line.compare(line.size() - 3, 3, " Tr") == 0)
                modes.push_back(line);
        EXPECT_EQ(modes, c.modes) << c.szName << "\n" << content;
        EXPECT_EQ(Count(content, "Tj"), c.nShows) << c.szName << "\n" << content;
        if (c.bDefault) {
            EXPECT_NE(content.find("0 g"), std::string::npos) << content;
        }
    }
    ASSERT_TRUE(job.pOutput->Close());
    EXPECT_TRUE(tbxtest::QpdfClean(Out("modes.pdf")));
}

TEST(ToolboxGenerator, ClipTextAndEmptyText)
{
    CJob job("clip.pdf");
    ASSERT_TRUE(job.Ok());
    TTextPtr const pText(new CText());
    // Only this fragment has a colour, and it must leave no trace: text that merely adds to the
    // clip is not painted, so neither its red nor a default black is written.
    Fragment(*pText, job.pFont, u"A", 72, 700)->m_state.m_fill = job.Device({1, 0, 0});
    Fragment(*pText, job.pFont, u"B", 90, 700);
    std::string const clip = PaintOnPage(job, *pText, true);
    EXPECT_NE(clip.find("7 Tr"), std::string::npos) << clip;
    EXPECT_EQ(Count(clip, "Tj"), 2) << clip;
    EXPECT_EQ(clip.find(" rg"), std::string::npos) << clip;
    // The line end is part of the search so that a "gs" operator is not taken for the gray
    // operator.
    EXPECT_EQ(clip.find(" g\n"), std::string::npos) << clip;

    TTextPtr const pEmpty(new CText());
    Fragment(*pEmpty, job.pFont, u"", 72, 700);
    bool bResult = false;
    std::string const empty = PaintOnPage(job, *pEmpty, false, &bResult);
    // Having nothing to show counts as success. The text object is still opened and closed, but no
    // font, position or show operator is written for the empty fragment.
    EXPECT_TRUE(bResult);
    std::vector<std::string> const lines = Lines(empty);
    std::vector<std::string> const expected = {"q", "BT", "ET", "Q"};
    EXPECT_EQ(lines, expected) << empty;
    ASSERT_TRUE(job.pOutput->Close());
    EXPECT_TRUE(tbxtest::QpdfClean(Out("clip.pdf")));
}

// --- Groups ---------------------------------------------------------------------------------

TEST(ToolboxGenerator, PaintsFinishedGroupsWithTheirXObjects)
{
    CJob job("groups.pdf");
    ASSERT_TRUE(job.pOutput);
    // This group gets no content until the end of the test, so it is still open when it is offered
    // for painting and must be refused. The other three are finished by the loop below.
    tbxtest::TGroupPtr const pOpen(job.pOutput->CreateGroup(PDF::CRect(0, 0, 50, 50), false, true));
    tbxtest::TGroupPtr const pGroup(job.pOutput->CreateGroup(PDF::CRect(0, 0, 50, 50), false, true));
    tbxtest::TGroupPtr const pExtraA(job.pOutput->CreateGroup(PDF::CRect(0, 0, 10, 10), false, true));
    tbxtest::TGroupPtr const pExtraB(job.pOutput->CreateGroup(PDF::CRect(0, 0, 10, 10), false, true));
    ASSERT_TRUE(pOpen && pGroup && pExtraA && pExtraB);
    for (auto const& p : {pGroup, pExtraA, pExtraB})
        ASSERT_TRUE(p->AddContentStream(tbxtest::Text("0 0 1 rg 0 0 10 10 re f\n").get(), false));
    // Records an XObject along with the matrix that places it in the group's space. Painting the
    // group later has to draw these as well, each with its own matrix.
    pGroup->AddXObject(pExtraA->GetGroupObject(), PDF::CTransformMatrix(1, 0, 0, 1, 5, 6));
    pGroup->AddXObject(pExtraB->GetGroupObject(), PDF::CTransformMatrix(2, 0, 0, 2, 0, 0));

    tbxtest::TPagePtr const pPage(job.pOutput->CreatePage(PDF::CRect(0, 0, 300, 300)));
    ASSERT_TRUE(pPage);
    TStreamPtr const pStream(new RUV::CMemoryStream());
    {
        TGenPtr const pGen(new CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pPage.get()), pStream.get(), false));
        EXPECT_FALSE(pGen->PaintGroup(*pOpen));
        // The shift stays in force for the group and its recorded XObjects. The first one's origin
        // therefore lands at (105, 56), and the second, a 10 x 10 box at double size, covers (100,
        // 50) to (120, 70).
        pGen->CTM(PDF::CTransformMatrix(1, 0, 0, 1, 100, 50));
        EXPECT_TRUE(pGen->PaintGroup(*pGroup));
        EXPECT_TRUE(pGen->EndStream());
    }
    EXPECT_TRUE(pGroup->IsPainted());
    EXPECT_FALSE(pOpen->IsPainted());
    tbxtest::Append(*pPage);
    std::vector<std::string> lines = Lines(Bytes(*pStream));
    std::vector<std::string> ops;
    // Takes the last word of the line. For a bare "q" rfind finds nothing and returns npos, and
    // adding 1 wraps that to 0, so the whole line is kept.
    for (std::string const& line : lines)
        ops.push_back(line.substr(line.rfind(' ') + 1));
    // The outer q and Q frame the page. The first cm is the shift and the first Do the group
    // itself; each recorded XObject follows in a save and restore of its own, so that the matrix
    // of one does not reach the next.
    std::vector<std::string> const expected = {"q", "cm", "Do", "q", "cm", "Do", "Q", "q", "cm", "Do", "Q", "Q"};
    EXPECT_EQ(ops, expected) << Bytes(*pStream);
    if (lines.size() == expected.size()) {
        EXPECT_EQ(lines[1], "1 0 0 1 100 50 cm");
        EXPECT_EQ(lines[4], "1 0 0 1 5 6 cm");
        EXPECT_EQ(lines[8], "2 0 0 2 0 0 cm");
    }
    // The refused group is given an empty stream so that no group is still open when the document
    // is closed.
    ASSERT_TRUE(pOpen->AddContentStream(tbxtest::Text("").get(), false));
    ASSERT_TRUE(job.pOutput->Close());
    std::string out;
    EXPECT_TRUE(tbxtest::QpdfClean(Out("groups.pdf"), &out)) << out;
}

} // namespace

namespace {

// --- Against reportlab ------------------------------------------------------------------

// Page 1 at 150 dpi in gray.
struct SGray {
    int nWidth = 0, nHeight = 0;
    std::string pixels;
};

SGray RenderGray(std::string const& path, std::string const& stem)
{
    // With -singlefile the picture is written to the stem plus ".pgm", without a page number.
    RunCommand("pdftoppm -r 150 -gray -singlefile " + ShellQuote(path) + " " + ShellQuote(stem) + " 2>&1");
    SGray image;
    std::string const data = vorlex_test::ReadFile(stem + ".pgm");
    // The %n conversion stores the length of the header but does not count in sscanf's result, so
    // three is a full match. One whitespace byte separates the header from the pixels, hence the +
    // 1 below. A maximum of 255 means one byte for each pixel.
    int nMax = 0, nRead = 0;
    if (std::sscanf(data.c_str(), "P5 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) != 3 || nMax != 255)
        return SGray();
    image.pixels = data.substr(static_cast<size_t>(nRead) + 1);
    return image;
}

TEST(ToolboxGenerator, SameJobAsReportlab)
{
    if (vorlex_test::ReadFile(tbxres::c_szLiberation).empty())
        GTEST_SKIP() << "Liberation Sans is not installed";
    // The shell prints "ok" only when the import succeeds, so any other output skips the test.
    if (RunCommand(vorlex_test::Python() + " -c 'import reportlab' 2>/dev/null && echo ok").rfind("ok", 0) != 0)
        GTEST_SKIP() << "reportlab is not installed for " << vorlex_test::Python();
    CJob job("job.pdf");
    ASSERT_TRUE(job.pOutput);
    job.pFont = job.pOutput->CreateFont(tbxres::OpenFile(tbxres::c_szLiberation).get(), nullptr, true);
    ASSERT_TRUE(job.pFont);
    tbxtest::TPagePtr const pPage(job.pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
    ASSERT_TRUE(pPage);
    TStreamPtr const pStream(new RUV::CMemoryStream());
    {
        TGenPtr const pGen(new CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pPage.get()), pStream.get(), false));
        TTextPtr const pText(new CText());
        CTextFragment* p = Fragment(*pText, job.pFont, u"Hello world again", 72, 700);
        // At size 14 the 5 points of word spacing are 357.14 thousandths. Rounded to 357, each
        // space is about 0.002 points off, far below the half point allowed for the word boxes.
        p->m_state.m_dFontSize = 14;
        p->m_state.m_dWordSpacing = 5;
        p->m_state.m_fill = job.Device({0, 0, 1});
        // Fragments continue the state before them.
        p = Fragment(*pText, job.pFont, u"Stroked text", 72, 650);
        // Word spacing is set back to 0 explicitly, so that the 5 points of the first line do not
        // carry over into this one.
        p->m_state.m_dWordSpacing = 0;
        p->m_state.m_dFontSize = 24;
        p->m_state.m_fill = job.Device({1, 0, 0});
        static_cast<DOC::CPaint&>(p->m_state.m_stroke) = job.Device({0, 0, 0});
        p = Fragment(*pText, job.pFont, u"Outline", 72, 600);
        p->m_state.m_dFontSize = 30;
        // An empty paint takes the red fill away again and leaves the stroke alone, which gives
        // outlined letters.
        p->m_state.m_fill = DOC::CPaint();
        static_cast<DOC::CPaint&>(p->m_state.m_stroke) = job.Device({0, 0.6, 0});
        EXPECT_TRUE(pGen->PaintText(*pText, false));

        // A clip in PDF can only be narrowed, and only restoring an earlier graphics state lifts
        // it. The save must therefore come before the clipping text and the restore after the
        // rectangle.
        ASSERT_TRUE(pGen->Save());
        TTextPtr const pClip(new CText());
        Fragment(*pClip, job.pFont, u"CLIP", 72, 450)->m_state.m_dFontSize = 60;
        EXPECT_TRUE(pGen->PaintText(*pClip, true));
        DOC::CFillParams fill;
        static_cast<DOC::CPaint&>(fill) = job.Device({0.5});
        ASSERT_TRUE(pGen->SetFillParams(fill));
        // The rectangle spans x 60 to 360 and y 430 to 510, around the 60 point letters on the
        // baseline at 450, so the gray shows in the shape of the word.
        pGen->Rectangle(60, 430, 300, 80);
        pGen->FillPath();
        ASSERT_TRUE(pGen->Restore());
        ASSERT_TRUE(pGen->EndStream());
    }
    tbxtest::Append(*pPage);
    ASSERT_TRUE(job.pOutput->Close());
    std::string const ours = Out("job.pdf");
    std::string const peer = Out("job-reportlab.pdf");
    std::string const script = vorlex_test::SourceDir() + "/pdftoolbox_generator_peers.py";
    RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " job " + ShellQuote(peer) + " " +
               ShellQuote(tbxres::c_szLiberation) + " 2>&1");
    std::string out;
    EXPECT_TRUE(tbxtest::QpdfClean(ours, &out)) << out;

    // mutool trace: Tw stays 0 and the spaced line is shown with its widths; the clip
    // is text of mode 7.
    std::string const trace = RunCommand("mutool trace " + ShellQuote(ours) + " 2>&1");
    std::string const content = Bytes(*pStream);
    EXPECT_NE(content.find("TJ"), std::string::npos) << content;
    EXPECT_EQ(content.find(" Tw\n"), std::string::npos) << content;
    EXPECT_NE(content.find("7 Tr"), std::string::npos) << content;
    EXPECT_NE(trace.find("<clip_text"), std::string::npos) << trace.substr(0, 2000);
    EXPECT_NE(trace.find("<stroke_text"), std::string::npos);
    EXPECT_NE(trace.find("<fill_text"), std::string::npos);

    // Word boxes within half a point: left, right and bottom.
    std::vector<tbxres::SWord> const a = tbxres::Words(ours);
    std::vector<tbxres::SWord> const b = tbxres::Words(peer);
    ASSERT_EQ(a.size(), b.size());
    // The three painted lines alone hold six words: Hello, world, again, Stroked, text and
    // Outline.
    ASSERT_GE(a.size(), 6u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].text, b[i].text);
        EXPECT_NEAR(a[i].x0, b[i].x0, 0.5) << a[i].text;
        EXPECT_NEAR(a[i].x1, b[i].x1, 0.5) << a[i].text;
        // The heights come from each writer's font descriptor (ascent), not the position.
        EXPECT_NEAR(a[i].y1, b[i].y1, 0.5) << a[i].text;
    }

    // The pictures within one gray level but for at most 0.05 % of the pixels.
    SGray const ourImage = RenderGray(ours, Out("ours"));
    SGray const peerImage = RenderGray(peer, Out("peer"));
    ASSERT_GT(ourImage.nWidth, 0);
    ASSERT_EQ(ourImage.nWidth, peerImage.nWidth);
    ASSERT_EQ(ourImage.nHeight, peerImage.nHeight);
    ASSERT_EQ(ourImage.pixels.size(), peerImage.pixels.size());
    int nWorst = 0;
    long nOff = 0;
    std::ostringstream where;
    for (size_t i = 0; i < ourImage.pixels.size(); ++i) {
        // The bytes are made unsigned first because char may be signed: 200 would read as -56, and
        // its distance from 100 would come out as 156 instead of 100.
        int const d = std::abs(static_cast<unsigned char>(ourImage.pixels[i]) - static_cast<unsigned char>(peerImage.pixels[i]));
        nWorst = std::max(nWorst, d);
        // Every pixel that is off by more than one level is counted, but only the first 20 are
        // listed. At 150 dpi a row has 1275 pixels, so row 100, column 300 is reported as x 144
        // and y 744 (792 - 48).
        if (d > 1 && nOff++ < 20)
            where << " (" << (i % static_cast<size_t>(ourImage.nWidth)) * 72 / 150 << ", "
                  << 792 - static_cast<double>(i / static_cast<size_t>(ourImage.nWidth)) * 72 / 150 << ")";
    }
    // The writer rounds TJ adjustments to whole thousandths of the size, reportlab places
    // each word at two decimals: a glyph may land on the other side of poppler's
    // sub-pixel glyph cache step. Everything else is within one level.
    long const nAllowed = static_cast<long>(ourImage.pixels.size() / 2000);
    // A letter page at 150 dpi has 1275 x 1650 = 2103750 pixels, which allows 1051 of them to be
    // off.
    EXPECT_LE(nOff, nAllowed) << nOff << " pixels differ by more than one level (worst " << nWorst << "), at (pt)"
                              << where.str();
}

} // namespace

namespace {

// --- Content elements ----------------------------------------------------------------------

TEST(ToolboxGenerator, AppendsElementsThroughTheElementModel)
{
    CJob job("elements.pdf");
    ASSERT_TRUE(job.pOutput);
    tbxtest::TPagePtr const pPage(job.pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
    ASSERT_TRUE(pPage && pPage->GetEditContent());

    RUV::CObjectPtr<PDF::Edit::CPath> const pPath(new PDF::Edit::CPath());
    pPath->GetPath().Rectangle(10, 20, 30, 40);
    // The operator owns its parameters.
    auto* const pParams = new DOC::CPaintPathParams(pPath.get());
    static_cast<DOC::CPaint&>(pParams->m_Fill) = job.Device({0, 1, 0});
    // The root state shifts by (5, 5); the terminal below it adds only the identity and is the
    // state the element refers to.
    RUV::CObjectPtr<PDF::Edit::CElementStateCtm> const pRoot(
        new PDF::Edit::CElementStateCtm(nullptr, PDF::CTransformMatrix(1, 0, 0, 1, 5, 5)));
    RUV::CObjectPtr<PDF::Edit::CElementStateTerminal> const pTerminal(
        new PDF::Edit::CElementStateTerminal(pRoot.get(), PDF::CTransformMatrix()));
    RUV::CObjectPtr<PDF::Edit::CElement> const pElement(new PDF::Edit::CPathElement(
        pTerminal.get(), DOC::COperator::Make(pParams), nullptr, PDF::COptionalContentMembership()));

    TStreamPtr const pStream(new RUV::CMemoryStream());
    {
        TGenPtr const pGen(new CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pPage.get()), pStream.get(), false));
        EXPECT_TRUE(pGen->AppendContentElement(pElement));
        EXPECT_TRUE(pGen->EndStream());
        // Finished: nothing more goes anywhere.
        EXPECT_FALSE(pGen->AppendContentElement(pElement));
    }
    // Once the stream is ended and the generator gone, the page's edit content must not keep a
    // pointer to it.
    EXPECT_EQ(pPage->GetEditContent()->GetGenerator(), nullptr);
    tbxtest::Append(*pPage);
    std::string const content = Bytes(*pStream);
    // The element's own state (its transformation) is opened and closed inside the page's
    // save.
    std::vector<std::string> const lines = Lines(content);
    ASSERT_GE(lines.size(), 5u) << content;
    EXPECT_EQ(lines.front(), "q");
    EXPECT_EQ(lines.back(), "Q");
    // The path keeps its own coordinates and the shift is written as a separate matrix, so the
    // rectangle's corner appears at (15, 25) on the page.
    EXPECT_NE(content.find("10 20 30 40 re"), std::string::npos) << content;
    EXPECT_NE(content.find("1 0 0 1 5 5 cm"), std::string::npos) << content;
    // Equal counts show that the state opened for the element is closed again; a save left open
    // would carry its shift into whatever follows.
    EXPECT_EQ(Count(content, "q\n"), Count(content, "Q\n")) << content;
    ASSERT_TRUE(job.pOutput->Close());
    EXPECT_TRUE(tbxtest::QpdfClean(Out("elements.pdf")));
}

} // namespace
