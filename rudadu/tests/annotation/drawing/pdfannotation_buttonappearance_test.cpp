// Button appearances: the drawings of check boxes (frame rule, down background, another
// on state, captions as glyphs), radio buttons (circles, the turned ring, the dot, the
// down colour) and push buttons (the centred caption), every refusal with its message, and
// the states against mupdf: PyMuPDF turns buttons on and off, poppler renders our
// appearances and mupdf its own, and qpdf --json reads our states.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include "annotation/drawing/pdfannotation_drawing_testutil.h"
#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using annotdrawtest::Decoded;
using annotdrawtest::Operators;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The fixture cases.pdf of pdfannotation_buttoncases_fixtures.py, open for change.
class CCases {
public:
    CCases()
    {
        if (!annotdrawtest::HavePython("pikepdf"))
            return;
        m_dir = vorlex_test::NewScratchFolder("buttons");
        annotdrawtest::MakeFixture("pdfannotation_buttoncases_fixtures.py", m_dir);
        InstallAnnotationClasses();
        m_pStream = pdfdoctest::ReadWriteStream(m_dir + "/cases.pdf");
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), true);
    }
    ~CCases() { m_document.Close(); }
    bool IsOpen() const { return m_bOpen; }
    CDocument& Document() { return m_document; }
    std::string const& Dir() const { return m_dir; }

    // The widget whose rectangle has this lower-left corner, null when none.
    CWidgetAnnotation* At(double x, double y)
    {
        CPage page = m_document.GetPage(1);
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            CAnnotation* const p = page.GetAnnot(i);
            if (p && p->IsWidget() && p->GetRect().left == x && p->GetRect().bottom == y)
                return static_cast<CWidgetAnnotation*>(p);
        }
        return nullptr;
    }

private:
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document{&m_handler};
    CByteStreamPtr m_pStream;
    std::string m_dir;
    bool m_bOpen = false;
};

// A drawing asked of one widget of the fixture and what must come of it.
struct SCase {
    char const* szWidget;
    double x, y;
    int nKey;
    char const* szState;
    bool bResult;
    bool bInstalled;
    // Texts the operator list holds, in this order, and texts it must not hold.
    std::vector<std::string> contains;
    std::vector<std::string> excludes;
    char const* szMessage;
    // The font and codes of the text shown, "" for none to check.
    std::string shown;
};

// The base font of the font resource the content's only "Tf" selects, and the codes of its
// only "Tj" as they are written.
std::string ShownWith(CObjectPtr const& pForm)
{
    std::string const data = Decoded(pForm);
    size_t const tf = data.find(" Tf");
    size_t const slash = data.rfind('/', tf);
    size_t const tj = data.find(" Tj");
    size_t const open = data.rfind('(', tj);
    if (tf == std::string::npos || slash == std::string::npos || tj == std::string::npos || open == std::string::npos ||
        data.find(" Tj", tj + 1) != std::string::npos)
        return "? in " + data;
    std::string const name = data.substr(slash + 1, data.find(' ', slash) - slash - 1);
    CObjectPtr const pFont = pForm->GetEntry("Resources")->GetEntry("Font")->GetEntry(name.c_str());
    char const* const szBase = pFont->GetEntry("BaseFont")->GetName();
    return std::string(szBase ? szBase : "?") + " " + data.substr(open, tj - open);
}

std::string KeyName(int nKey)
{
    return nKey == eAnnotAPNormal ? "N" : nKey == eAnnotAPRollover ? "R" : "D";
}

void RunCase(CCases& cases, SCase const& c)
{
    std::string const what = std::string(c.szWidget) + " " + KeyName(c.nKey) + " " + (c.szState ? c.szState : "(none)");
    CWidgetAnnotation* const pWidget = cases.At(c.x, c.y);
    ASSERT_NE(pWidget, nullptr) << what;
    CObjectPtr const pOld = pWidget->GetAppearance(c.nKey, c.szState);
    CLogCapture log({"rudadu"}, RUV::Logging::info);
    EXPECT_EQ(pWidget->CreateAppearance(c.nKey, c.szState, false), c.bResult) << what;
    CObjectPtr const pNew = pWidget->GetAppearance(c.nKey, c.szState);
    if (!c.bInstalled) {
        EXPECT_EQ(pNew.get(), pOld.get()) << what;
    } else {
        ASSERT_TRUE(pNew) << what;
        EXPECT_NE(pNew.get(), pOld.get()) << what;
        std::string const ops = Operators(cases.Document(), pNew);
        // Each text as whole operators ("|" around), in order.
        std::string const list = "|" + ops + "|";
        size_t at = 0;
        std::string missing;
        for (std::string const& text : c.contains) {
            size_t const found = list.find("|" + text + "|", at);
            if (found == std::string::npos) {
                missing += "[" + text + "] ";
                continue;
            }
            at = found + text.size() + 1;
        }
        EXPECT_EQ(missing, "") << what << " in\n" << ops;
        for (std::string const& text : c.excludes)
            EXPECT_EQ(ops.find(text), std::string::npos) << what << ": " << text << " in\n" << ops;
        if (!c.shown.empty()) {
            EXPECT_EQ(ShownWith(pNew), c.shown) << what;
        }
    }
    if (c.szMessage) {
        std::string const message = std::string(c.szMessage) + std::to_string(pWidget->GetObject()->GetObjNumber());
        EXPECT_EQ(log.Count(message), 1) << what << ": " << message;
    }
}

// The frame of a check box 20 by 20 with the fill gray g.
std::vector<std::string> CheckFrame(std::string const& gray)
{
    return {gray + " g", "0 0 20 20 re", "f", "0.5 0.5 19 19 re", "S"};
}

std::vector<std::string> Join(std::vector<std::string> a, std::vector<std::string> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The check mark: clip inside the frame, the DA colour, the automatic size, one glyph
// (its code is checked in the content itself).
std::vector<std::string> CheckMark()
{
    return {"1 1 18 18 re", "W", "n", "0 0 1 rg", "BT", "ET"};
}


} // namespace

// Check boxes: the frame rule, the down background, the check only for the on state there
// is, the caption's glyph, and the refusals.
TEST(PdfAnnotationButtonAppearance, CheckBoxes)
{
    CCases cases;
    if (!annotdrawtest::HavePython("pikepdf"))
        GTEST_SKIP() << "pikepdf under /usr/bin/python3 is needed for the fixtures";
    ASSERT_TRUE(cases.IsOpen());
    char const* const szRollover = "Creation of rollover appearance stream for check box not supported, obj=";
    SCase const table[] = {
        {"check", 72, 700, eAnnotAPNormal, "Off", true, true, CheckFrame("1"), {"BT", "Tf"}, nullptr, ""},
        {"check", 72, 700, eAnnotAPNormal, "Yes", true, true, Join(CheckFrame("1"), CheckMark()), {}, nullptr,
         "ZapfDingbats (4)"},
        {"check", 72, 700, eAnnotAPDown, "Off", true, true, CheckFrame("0.753"), {"BT"}, nullptr, ""},
        {"check", 72, 700, eAnnotAPDown, "Yes", true, true, Join(CheckFrame("0.753"), CheckMark()), {}, nullptr,
         "ZapfDingbats (4)"},
        {"check", 72, 700, eAnnotAPNormal, nullptr, true, true, CheckFrame("1"), {"BT"}, nullptr, ""},
        {"check", 72, 700, eAnnotAPRollover, "Yes", false, false, {}, {}, szRollover, ""},
        // The on state there is is On: On gets its check; once it has a stream, Yes is
        // drawn as an off state.
        {"checkother", 72, 660, eAnnotAPNormal, "On", true, true, Join(CheckFrame("1"), CheckMark()), {}, nullptr,
         "ZapfDingbats (4)"},
        {"checkother", 72, 660, eAnnotAPNormal, "Yes", true, true, CheckFrame("1"), {"BT"}, nullptr, ""},
        // With MK the solid frame gives way to the MK border; the caption is the glyph.
        {"checkcapl", 72, 620, eAnnotAPNormal, "Yes", true, true, Join({"0 G", "0 0 20 20 re", "S"}, CheckMark()),
         {"0.5 0.5 19 19 re"}, nullptr, "ZapfDingbats (l)"},
        {"checkcapu", 72, 580, eAnnotAPNormal, "Yes", true, true, CheckMark(), {"0.5 0.5 19 19 re"}, nullptr,
         "ZapfDingbats (l)"},
        {"checkmk", 72, 540, eAnnotAPNormal, "Yes", true, true, Join({"0 G", "0 0 20 20 re", "S"}, CheckMark()),
         {"0.5 0.5 19 19 re"}, nullptr, "ZapfDingbats (4)"},
        {"checkbevel", 72, 500, eAnnotAPNormal, "Off", true, true, CheckFrame("1"), {"BT"}, nullptr, ""},
        {"checkro", 72, 460, eAnnotAPNormal, "Yes", true, false, {}, {}, nullptr, ""},
        // A quarter turn swaps the box the frame and check are drawn in.
        {"checkrot", 172, 700, eAnnotAPNormal, "Yes", true, true,
         Join({"0 0 20 40 re", "W", "n", "1 g", "0 0 20 40 re", "f", "0.5 0.5 19 39 re", "S", "1 1 18 38 re"},
              {"W", "n", "0 0 1 rg", "BT", "ET"}),
         {}, nullptr, "ZapfDingbats (4)"},
        // A format action is only noted for a check box: the result stays true.
        {"checkaaf", 172, 660, eAnnotAPNormal, "Yes", true, true, Join(CheckFrame("1"), CheckMark()), {}, nullptr,
         "ZapfDingbats (4)"},
    };
    for (SCase const& c : table)
        RunCase(cases, c);
    CWidgetAnnotation* const pTurned = cases.At(172, 700);
    ASSERT_NE(pTurned, nullptr);
    CObjectPtr const pForm = pTurned->GetAppearance(eAnnotAPNormal, "Yes");
    ASSERT_TRUE(pForm);
    EXPECT_EQ(annotdrawtest::Number(pForm->GetEntry("BBox")->GetAt(3)->GetRealValue()), "40");
    CObjectPtr const pMatrix = pForm->GetEntry("Matrix");
    ASSERT_TRUE(pMatrix && pMatrix->IsArray());
    std::string matrix;
    for (int i = 0; i < pMatrix->GetSize(); ++i)
        matrix += (i ? " " : "") + annotdrawtest::Number(pMatrix->GetAt(i)->GetRealValue());
    EXPECT_EQ(matrix, "0 1 -1 0 0 0");
}

// Radio buttons: the two circles, the ring turned by 45 degrees in two grays, the dot of
// the on state, the down colours, and the refusals.
TEST(PdfAnnotationButtonAppearance, RadioButtons)
{
    CCases cases;
    if (!annotdrawtest::HavePython("pikepdf"))
        GTEST_SKIP() << "pikepdf under /usr/bin/python3 is needed for the fixtures";
    ASSERT_TRUE(cases.IsOpen());
    // r = 10 around (10, 10): the circles 10 and 9.5, the ring r2 = 8.5 with k = 4.69442.
    std::vector<std::string> const circles = {"1 g", "q", "1 0 0 1 10 10 cm", "10 0 m", "f", "9.5 0 m", "s", "Q"};
    std::vector<std::string> const ringN = {"0.502 G", "q", "0.7071 0.7071 -0.7071 0.7071 10 10 cm", "8.5 0 m",
                                            "8.5 4.69442 4.69442 8.5 0 8.5 c", "-4.69442 8.5 -8.5 4.69442 -8.5 0 c",
                                            "S", "0.753 G", "-8.5 0 m", "-8.5 -4.69442 -4.69442 -8.5 0 -8.5 c",
                                            "4.69442 -8.5 8.5 -4.69442 8.5 0 c", "S", "Q"};
    std::vector<std::string> const dot = {"1 0 0 1 10 10 cm", "0 g", "4 0 m", "f"};
    char const* const szRollover = "Creation of rollover appearance stream for radio button not supported, obj=";
    char const* const szNoState = "Appearance stream for radio button cannot be created without appearance state, obj=";
    SCase const table[] = {
        {"radio", 300, 700, eAnnotAPNormal, "A", true, true, Join(Join(circles, ringN), dot), {}, nullptr, ""},
        {"radio", 300, 700, eAnnotAPNormal, "Off", true, true, Join(circles, ringN), {"4 0 m"}, nullptr, ""},
        {"radio", 300, 700, eAnnotAPDown, "A", true, true,
         {"0.749 0.251 0.251 rg", "10 0 m", "f", "9.5 0 m", "s", "Q", "q", "8.5 0 m", "S", "1 G", "-8.5 0 m",
          "S", "Q", "1 0 0 1 10 10 cm", "0 g", "4 0 m", "f"},
         {"0.502 G"}, nullptr, ""},
        {"radio", 300, 700, eAnnotAPRollover, "A", false, false, {}, {}, szRollover, ""},
        {"radio", 300, 700, eAnnotAPNormal, nullptr, false, false, {}, {}, szNoState, ""},
        // An empty MK border colour leaves out the circles and the ring, not the dot.
        {"radionobc", 300, 660, eAnnotAPNormal, "B", true, true, dot, {"9.5 0 m", "0.7071"}, nullptr, ""},
        {"radioro", 300, 620, eAnnotAPNormal, "C", true, false, {}, {}, nullptr, ""},
        // The smaller side gives the radius; the centre is the middle of the rectangle.
        {"radiowide", 300, 580, eAnnotAPNormal, "D", true, true,
         {"1 0 0 1 20 10 cm", "10 0 m", "9.5 0 m", "0.7071 0.7071 -0.7071 0.7071 20 10 cm", "8.5 0 m", "1 0 0 1 20 10 cm",
          "4 0 m", "f"},
         {}, nullptr, ""},
    };
    for (SCase const& c : table)
        RunCase(cases, c);
    // No message names a radio button's flags: the state message ends without a period.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CWidgetAnnotation* const pRadio = cases.At(300, 700);
    ASSERT_NE(pRadio, nullptr);
    EXPECT_FALSE(pRadio->CreateAppearance(eAnnotAPNormal, nullptr, false));
    std::vector<std::string> const messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], szNoState + std::to_string(pRadio->GetObject()->GetObjNumber()));
}

// Push buttons: a caption centred on one line in the DA font, an icon without a caption
// refused, and no MK drawing nothing beyond the frame.
TEST(PdfAnnotationButtonAppearance, PushButtons)
{
    CCases cases;
    if (!annotdrawtest::HavePython("pikepdf"))
        GTEST_SKIP() << "pikepdf under /usr/bin/python3 is needed for the fixtures";
    ASSERT_TRUE(cases.IsOpen());
    SCase const table[] = {
        {"push", 72, 400, eAnnotAPNormal, nullptr, true, true, {"0 0 60 20 re", "W", "n", "0 g", "BT", "ET"}, {}, nullptr,
         "Helvetica (OK)"},
        {"pushicon", 72, 360, eAnnotAPNormal, nullptr, false, false, {}, {},
         "Failed to create appearance stream for button Widget annotation because of icon, flags=65536, obj=", ""},
        {"pushnomk", 72, 320, eAnnotAPNormal, nullptr, true, true, {"0 0 60 20 re", "W", "n"}, {"BT"}, nullptr, ""},
        // For a push button the format action makes the result false; it is still drawn.
        {"pushaaf", 72, 280, eAnnotAPNormal, nullptr, false, true, {"BT", "ET"}, {}, nullptr, "Helvetica (OK)"},
    };
    for (SCase const& c : table)
        RunCase(cases, c);
    {
        CLogCapture log({"rudadu"}, RUV::Logging::info);
        CWidgetAnnotation* const pFormatted = cases.At(72, 280);
        ASSERT_NE(pFormatted, nullptr);
        EXPECT_FALSE(pFormatted->CreateAppearance(eAnnotAPDown, nullptr, false));
        EXPECT_EQ(log.Count("Appearance for Widget annotation of type 0 may be faulty because AA contains F "
                            "(JavaScript formatting action)."),
                  1);
    }

    // The caption's middle is the box's middle: Helvetica's O and K at 12 points.
    CWidgetAnnotation* const pPush = cases.At(72, 400);
    ASSERT_NE(pPush, nullptr);
    std::string const ops = Operators(cases.Document(), pPush->GetAppearance(eAnnotAPNormal, nullptr));
    size_t const td = ops.find(" Td");
    ASSERT_NE(td, std::string::npos) << ops;
    size_t const start = ops.rfind('|', td);
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(ops.c_str() + start + 1, "%lf %lf", &x, &y), 2) << ops;
    double const dWidth = (778 + 667) * 12.0 / 1000;
    EXPECT_NEAR(x + dWidth / 2, 30, 0.5) << ops;
    EXPECT_GT(y, 0);
    EXPECT_LT(y + 12 * 0.7, 20);
}

// New check boxes and radio buttons get their states through CreateAppearanceForNewWidget;
// push buttons and a null state do not.
TEST(PdfAnnotationButtonAppearance, NewWidgets)
{
    CCases cases;
    if (!annotdrawtest::HavePython("pikepdf"))
        GTEST_SKIP() << "pikepdf under /usr/bin/python3 is needed for the fixtures";
    ASSERT_TRUE(cases.IsOpen());
    CWidgetAnnotation* const pCheck = cases.At(72, 700);
    CWidgetAnnotation* const pRadio = cases.At(300, 700);
    CWidgetAnnotation* const pPush = cases.At(72, 400);
    ASSERT_TRUE(pCheck && pRadio && pPush);
    for (char const* szState : {"Off", "Yes"})
        for (TAnnotAPKey nKey : {eAnnotAPNormal, eAnnotAPDown}) {
            CObjectPtr const pOld = pCheck->GetAppearance(nKey, szState);
            EXPECT_TRUE(pCheck->CreateAppearanceForNewWidget(nKey, szState)) << szState;
            EXPECT_NE(pCheck->GetAppearance(nKey, szState).get(), pOld.get()) << szState;
        }
    EXPECT_TRUE(pRadio->CreateAppearanceForNewWidget(eAnnotAPNormal, "A"));
    EXPECT_FALSE(pCheck->CreateAppearanceForNewWidget(eAnnotAPNormal, nullptr));
    CObjectPtr const pOld = pPush->GetAppearance(eAnnotAPNormal, nullptr);
    EXPECT_FALSE(pPush->CreateAppearanceForNewWidget(eAnnotAPNormal, "Yes"));
    EXPECT_EQ(pPush->GetAppearance(eAnnotAPNormal, nullptr).get(), pOld.get());
}

namespace {

struct SWidgetState {
    std::string name;
    std::string on;
    std::string value;
    CRect rect;
    bool bCheck = false;
};

// states.json of the mupdf fixture, read through python into lines of
// "name on value x1 y1 x2 y2 kind".
std::vector<SWidgetState> ReadStates(std::string const& dir)
{
    std::string const out = RunCommand(
        "/usr/bin/python3 -c 'import json, sys\n"
        "for s in json.load(open(sys.argv[1])):\n"
        "    print(s[\"name\"], s[\"on\"], s[\"value\"], *s[\"rect\"])' " +
        ShellQuote(dir + "/states.json") + " 2>&1");
    std::vector<SWidgetState> states;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        SWidgetState s;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!(fields >> s.name >> s.on >> s.value >> x1 >> y1 >> x2 >> y2))
            return {};
        s.rect = CRect(x1, y1, x2, y2);
        s.bCheck = s.on == "Yes";
        states.push_back(s);
    }
    return states;
}

// Whether the middle of the rectangle (the inner 40 percent each way, clear of frames and
// rings) holds dark pixels in a page rendered at 144 dpi.
bool MarkInside(annotdrawtest::SImage const& image, CRect const& rect, double dPageHeight)
{
    double const k = 2;
    double const w = rect.right - rect.left;
    double const h = rect.top - rect.bottom;
    int const x1 = static_cast<int>((rect.left + 0.3 * w) * k);
    int const x2 = static_cast<int>((rect.right - 0.3 * w) * k);
    int const y1 = static_cast<int>((dPageHeight - rect.top + 0.3 * h) * k);
    int const y2 = static_cast<int>((dPageHeight - rect.bottom - 0.3 * h) * k);
    int nDark = 0;
    for (int y = y1; y < y2 && y < image.nHeight; ++y)
        for (int x = x1; x < x2 && x < image.nWidth; ++x) {
            size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(image.nWidth) + static_cast<size_t>(x)) * 3;
            if (static_cast<unsigned char>(image.pixels[i]) < 128 && static_cast<unsigned char>(image.pixels[i + 1]) < 128 &&
                static_cast<unsigned char>(image.pixels[i + 2]) < 128)
                ++nDark;
        }
    return nDark >= 4;
}

// Every state of every button of the file drawn anew by us for N and D; the states come
// from the field values (the file holds no "AS"). The count of widgets, or -1.
int RedrawButtons(std::string const& path, std::vector<SWidgetState> const& states)
{
    InstallAnnotationClasses();
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(path);
    if (!document.Open(pStream.get(), CTextString(), true))
        return -1;
    CPage page = document.GetPage(1);
    int n = 0;
    for (int i = 0; i < page.GetAnnotCount(); ++i) {
        CAnnotation* const p = page.GetAnnot(i);
        if (!p || !p->IsWidget())
            continue;
        auto* const pWidget = static_cast<CWidgetAnnotation*>(p);
        for (SWidgetState const& s : states) {
            if (std::fabs(s.rect.left - p->GetRect().left) > 0.01 || std::fabs(s.rect.bottom - p->GetRect().bottom) > 0.01)
                continue;
            for (int nKey : {eAnnotAPNormal, eAnnotAPDown})
                for (char const* szState : {"Off", s.on.c_str()})
                    if (!pWidget->CreateAppearance(nKey, szState, false))
                        return -1;
            p->MarkChanged();
            if (!p->Store(&document))
                return -1;
            ++n;
        }
    }
    document.SetModified();
    return document.Close() ? n : -1;
}

// "AS" of each widget of the file by its rectangle's corner, from qpdf --json.
std::string QpdfStates(std::string const& path)
{
    return RunCommand("qpdf --json " + ShellQuote(path) +
                      " | /usr/bin/python3 -c 'import json, sys\n"
                      "j = json.load(sys.stdin)\n"
                      "out = []\n"
                      "for o in j[\"qpdf\"][1:]:\n"
                      "    for v in o.values():\n"
                      "        v = v.get(\"value\", v)\n"
                      "        if isinstance(v, dict) and v.get(\"/Subtype\") == \"/Widget\":\n"
                      "            out.append(\"%g,%g=%s\" % (v[\"/Rect\"][0], v[\"/Rect\"][1], v.get(\"/AS\", \"-\")))\n"
                      "print(\" \".join(sorted(out)))' 2>&1");
}

} // namespace

// PyMuPDF turns check boxes and radio buttons on and off; in our redrawn file (the states
// taken from the field values) poppler shows a mark inside exactly those buttons that
// mupdf shows marked in its own file, and qpdf reads our AS as PyMuPDF's value.
TEST(PdfAnnotationButtonAppearance, StatesAgainstMupdf)
{
    if (!annotdrawtest::HavePython("fitz") || !annotdrawtest::HavePython("reportlab") ||
        !annotdrawtest::HavePython("pikepdf"))
        GTEST_SKIP() << "PyMuPDF, reportlab and pikepdf under /usr/bin/python3 are needed";
    std::string const dir = vorlex_test::NewScratchFolder("buttons-mupdf");
    annotdrawtest::MakeFixture("pdfannotation_buttonappearance_fixtures.py", dir);
    std::vector<SWidgetState> const states = ReadStates(dir);
    ASSERT_EQ(states.size(), 9u);

    std::string const ours = dir + "/ours.pdf";
    vorlex_test::WriteFile(ours, vorlex_test::ReadFile(dir + "/stripped.pdf"));
    ASSERT_EQ(RedrawButtons(ours, states), 9);
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(ours) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;

    annotdrawtest::SImage const theirs = annotdrawtest::Mutool(dir + "/set.pdf", 1, dir + "/set-mupdf.ppm");
    annotdrawtest::SImage const mine = annotdrawtest::Poppler(ours, 1, dir + "/ours-poppler");
    ASSERT_GT(theirs.nWidth, 0);
    ASSERT_EQ(mine.nWidth, theirs.nWidth);
    std::string expected;
    std::vector<std::string> corners;
    for (SWidgetState const& s : states) {
        bool const bOn = s.value == s.on;
        EXPECT_EQ(MarkInside(theirs, s.rect, 792), bOn) << "mupdf " << s.name << " " << s.on;
        EXPECT_EQ(MarkInside(mine, s.rect, 792), bOn) << "ours " << s.name << " " << s.on;
        char sz[64];
        std::snprintf(sz, sizeof sz, "%g,%g=/%s", s.rect.left, s.rect.bottom, bOn ? s.on.c_str() : "Off");
        corners.push_back(sz);
    }
    std::sort(corners.begin(), corners.end());
    for (std::string const& c : corners)
        expected += (expected.empty() ? "" : " ") + c;
    EXPECT_EQ(QpdfStates(ours), expected + "\n");
}
