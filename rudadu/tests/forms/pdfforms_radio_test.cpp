// Radio button groups: widgets grouped into buttons by their on state (shared under
// RadiosInUnison), the chosen button and V repaired on load with every message, choosing,
// new buttons and Opt, copied widgets, new widgets; the values we write read back by qpdf,
// pypdf, pdftk and PyMuPDF, and the peers' readings of reportlab and pdftk forms equal ours.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/forms/pdfforms.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::A;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::U;
using vorlex_test::U16;

namespace {

// An opened file; with bUpdate Close appends a revision to it.
class COpened {
public:
    // The constructor can't report failure through a return value, so the result of Open is kept
    // in m_bOpen. A test has to assert IsOpen() before it uses the document.
    COpened(std::string const& path, bool bUpdate) : m_path(path)
    {
        // A read-write stream is taken only for an update, because Close then has to append to the
        // same file that was read.
        m_pStream = bUpdate ? pdfdoctest::ReadWriteStream(m_path) : pdfdoctest::ReadStream(m_path);
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), bUpdate);
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }

private:
    std::string m_path;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    // Declared after the stream and the handler, so it is built when the handler already exists
    // and destroyed before either of them. Reordering these members would hand the document a
    // pointer to a handler not yet constructed.
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

// One widget of a hand-made group: the state names of its normal appearance (in that
// order), its AS ("" for none) and more entries.
struct SWidget {
    // The order is kept in the file. The load cases use it to put Off both before and after the on
    // state.
    std::vector<std::string> states;
    std::string as;
    std::string extra;
};

// A one-page file whose form holds the group "g" (object 5) with the widgets (objects 7
// on), the field's extra entries (its Ff, when they hold one, else the Radio flag) and the
// form's; every state shows the empty form 6.
std::string RadioPdf(std::vector<SWidget> const& widgets, std::string const& fieldExtra,
                     std::string const& formExtra = "", std::string const& version = "1.7")
{
    // One list of references serves as the page's Annots and as the field's Kids, so the widgets
    // have the same order in both. Three widgets give "7 0 R 8 0 R 9 0 R ".
    std::string kids;
    for (size_t i = 0; i < widgets.size(); ++i)
        kids += std::to_string(7 + i) + " 0 R ";
    // The position in this vector fixes the object number, counted from 1: catalog 1, pages 2,
    // page 3, form 4, field 5, the empty appearance 6. The references inside the strings are
    // written out by hand, so inserting an object before the widgets means renumbering them and
    // the 7 used for the kids.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + kids + "] >>",
        "<< /Fields [5 0 R] " + formExtra + " >>",
        "<< /FT /Btn " + std::string(fieldExtra.find("/Ff") == std::string::npos ? "/Ff 32768 " : "") +
            "/T (g) /Kids [" + kids + "] " + fieldExtra + " >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
    };
    // The widgets are 20 wide and start 30 apart, so they never overlap: the second one, i = 1,
    // gets the rectangle 130 700 150 720. The loop must run after the six fixed objects are in
    // place, so that widget i becomes object 7 + i.
    for (size_t i = 0; i < widgets.size(); ++i) {
        std::string states;
        for (auto const& s : widgets[i].states)
            states += "/" + s + " 6 0 R ";
        int const x = 100 + 30 * static_cast<int>(i);
        // AS is left out altogether for an empty state name, which gives a widget without any
        // appearance state rather than one with an empty name.
        objects.push_back("<< /Type /Annot /Subtype /Widget /Rect [" + std::to_string(x) + " 700 " +
                          std::to_string(x + 20) + " 720] /P 3 0 R /Parent 5 0 R /AP << /N << " + states + ">> >> " +
                          (widgets[i].as.empty() ? std::string() : "/AS /" + widgets[i].as + " ") + widgets[i].extra +
                          " >>");
    }
    return pdfdoctest::MakePdf(objects, version);
}

// Loops pass the same name for every case, so the file is written anew each time. The document of
// the previous case has gone out of scope by then.
std::string WriteScratch(std::string const& name, std::string const& bytes)
{
    std::string const path = vorlex_test::ScratchPath(name);
    vorlex_test::WriteFile(path, bytes);
    return path;
}

// Returns null when the document has no form, when no field has this name, and when the field is
// of another class, since dynamic_cast passes null through. The result is a plain pointer into the
// document's field tree and must not be used after the document is gone.
CRadioButtonField* Group(PDF::CDocument* pDocument, char16_t const* szName)
{
    CFormFieldRoot* const pRoot = pDocument->GetFormFields();
    if (!pRoot)
        return nullptr;
    return dynamic_cast<CRadioButtonField*>(pRoot->Lookup(U(szName).c_str()));
}

// "name/export:widgets" per button, space-separated; the chosen button starred.
std::string Buttons(CRadioButtonField const& field)
{
    // In "A/A:2 B/B:1*" the button A has two widgets, and B has one and is chosen. Buttons appear
    // in the group's own order, so the expected strings also check that order.
    std::string out;
    auto const& buttons = field.GetButtons();
    for (int i = 0; i < buttons.size(); ++i) {
        CRadioButton const* const p = buttons[i];
        if (!out.empty())
            out += " ";
        out += std::string(p->GetAppearanceName()) + "/" + vorlex_test::Utf8(p->GetExportName()) + ":" +
               std::to_string(p->GetWidgets().size()) + (p->IsChosen() ? "*" : "");
    }
    return out;
}

// The widgets' export values, space-separated.
std::string ExportValues(CTerminalFormField const& field)
{
    // A widget without export text adds nothing but its separator. With an empty first text and
    // then y and C the result is " y C", with the leading space.
    std::string out;
    for (int i = 0; i < field.GetWidgetCount(); ++i)
        out += (i ? " " : "") + vorlex_test::Utf8(field.GetWidget(i)->GetExportName().GetUnicode());
    return out;
}

// A widget without an appearance state shows as "-", which keeps it apart from one whose state is
// Off.
std::string States(CTerminalFormField const& field)
{
    std::string out;
    for (int i = 0; i < field.GetWidgetCount(); ++i) {
        char const* const sz = field.GetWidget(i)->GetAppearanceState();
        out += (i ? " " : "") + std::string(sz ? sz : "-");
    }
    return out;
}

// The field dictionary's own V as text: the name, "(string)" for a string, "-" for none.
std::string OwnValue(CFormField const& field)
{
    // The entry is read from the field's own dictionary, so this shows what would be written and
    // not what the group object holds in memory. A choice not yet committed is therefore not
    // visible here.
    CObjectPtr const pValue = field.GetObject()->GetEntry("V");
    if (!pValue)
        return "-";
    // Names and strings have to look different: a load may replace the name B by Off but leaves
    // the string B as it is, and the load cases check both.
    if (pValue->IsName())
        return pValue->GetName();
    return "(" + std::string(pValue->GetStringValue().ToStringView()) + ")";
}

std::string OptTexts(CFormField const& field)
{
    // Only the field's own dictionary is asked. An Opt that the field inherits from the form
    // therefore gives "-", which is how the tests tell an own array from an inherited one.
    CObjectPtr const pOpt = field.GetObject()->GetEntry("Opt");
    if (!pOpt)
        return "-";
    // An Opt that is a single string is shown in round brackets, so that "(x)" can't be confused
    // with the one-element array "[x]".
    if (!pOpt->IsArray())
        return "(" + std::string(pOpt->GetStringValue().ToStringView()) + ")";
    // An empty text leaves only its separator: the entries p, q and an empty one give "[p q ]".
    std::string out = "[";
    for (int i = 0; i < pOpt->GetSize(); ++i)
        out += (i ? " " : "") + vorlex_test::Utf8(CTextString(pOpt->GetAt(i)->GetStringValue()).GetUnicode());
    return out + "]";
}

// The order decides which digit of a case's szMessages belongs to which text, so a new message
// goes at the end and adds a digit to every case.
constexpr char const* c_aszMessages[] = {
    "named appearances.",
    "Radio button widget has multiple 'on' state names.",
    "Radio button field's button name has non-UTF8 characters.",
    "Radio button has multiple widgets with differing export names",
    "Radio button field lacks appearances.",
    "Radio button field has multiple widgets in differing 'on' state.",
    "Radio button field has inconsistent appearance state.",
};

// The counts of the load messages in table order, as "n n n n n n n".
std::string MessageCounts(vorlex_test::CLogCapture const& log)
{
    // With the sixth message logged once and no other, the result is "0 0 0 0 0 1 0".
    std::string out;
    for (char const* sz : c_aszMessages)
        out += (out.empty() ? "" : " ") + std::to_string(log.Count(sz));
    return out;
}

bool HavePeers()
{
    // When the imports work, python prints nothing and the output starts with the echoed status 0.
    // A failed import puts its traceback first, because stderr is merged in, so the 0 must stand
    // at position 0 and not just anywhere. The interpreter is the one that later runs the fixture
    // script; otherwise the answer would say nothing about that script's modules.
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftk") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf, pypdf, fitz, reportlab' 2>&1; echo $?").find('0') == 0;
}

std::string Script()
{
    // The path is already quoted for the shell, so callers paste it into a command line as it is.
    return ShellQuote(vorlex_test::SourceDir() + "/pdfforms_radio_fixtures.py");
}

std::vector<std::string> PeerLines(std::string const& path)
{
    // Errors of the script are dropped and its exit status is not looked at. If it fails, lines
    // are missing here, and the comparisons with expected text or counts fail for that reason.
    std::istringstream in(RunCommand("/usr/bin/python3 " + Script() + " peers " + ShellQuote(path) + " 2>/dev/null"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The qpdf lines of our reading, in the script's form: per widget its object, AS, the
// field's V ("None" when missing) and page.
std::vector<std::string> OurQpdfLines(CFormFieldRoot* pRoot)
{
    std::vector<std::string> lines;
    // Only the direct children of the root are visited, and other field classes are passed over. A
    // radio group nested below another field would not be listed.
    auto const& children = pRoot->GetChildren();
    for (int i = 0; i < children.size(); ++i) {
        auto const* pGroup = dynamic_cast<CRadioButtonField const*>(children[i]);
        if (!pGroup)
            continue;
        // The script writes None for a missing value, so the "-" of OwnValue is translated before
        // the two readings are compared.
        std::string const value = OwnValue(*pGroup) == "-" ? "None" : OwnValue(*pGroup);
        for (int w = 0; w < pGroup->GetWidgetCount(); ++w) {
            CWidgetAnnotation* const pWidget = pGroup->GetWidget(w);
            char const* const szState = pWidget->GetAppearanceState();
            // For the second widget of a RadioPdf group with B chosen this gives "qpdf g 8 0 R
            // AS=B V=B page=1". The page and the generation 0 are fixed text, so the function
            // suits only one-page files whose widgets have generation 0.
            lines.push_back("qpdf " + vorlex_test::Utf8(pGroup->GetIdentifier()) + " " +
                            std::to_string(pWidget->GetObject()->GetObjNumber()) + " 0 R AS=" +
                            (szState ? szState : "None") + " V=" + value + " page=1");
        }
    }
    // The lines are sorted as text, not by object number, so object 10 comes before object 9. The
    // script's lines have to be in the same order, since the tests compare them joined.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A line shorter than the prefix doesn't match. Callers that want one tool's lines end the prefix
// with a space, so that a longer first word can't match by accident.
std::vector<std::string> Only(std::vector<std::string> const& lines, std::string const& prefix)
{
    std::vector<std::string> out;
    for (auto const& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

// One string per list lets a failed comparison print both lists in full. The newline after each
// line, the last included, has to appear in the expected texts too.
std::string Joined(std::vector<std::string> const& lines)
{
    std::string out;
    for (auto const& l : lines)
        out += l + "\n";
    return out;
}

// The tests find reportlab.pdf, filled.pdf and unison.pdf in the returned folder. Each caller
// makes its own set, so a test may update its files without changing what another test reads.
std::string MakeFixtures()
{
    std::string const dir = vorlex_test::NewScratchFolder("radiofixtures");
    int status = 0;
    std::string const made =
        RunCommand("/usr/bin/python3 " + Script() + " make " + ShellQuote(dir) + " 2>&1", &status);
    // This is an EXPECT because the ASSERT macros return without a value and so can't be used in a
    // function that returns a string. After a failure the caller goes on and stops at its own
    // check that the file opened.
    EXPECT_EQ(status, 0) << made;
    return dir;
}

} // namespace

// Loading: buttons by on state, export texts from Opt or the name, the chosen button, V
// repaired, each message counted.
TEST(PdfFormsRadio, LoadCases)
{
    InstallAnnotationClasses();
    // Every case is loaded read-only and nothing is chosen or committed, so all the expected
    // values come from loading alone.
    struct SCase {
        char const* szName;
        std::vector<SWidget> widgets;
        std::string fieldExtra;
        std::string formExtra;
        // The star can stand at one button at most. When two widgets are on in different states,
        // the first one wins: A and B both on gives "A/A:1* B/B:1" and the sixth message.
        char const* szButtons;
        char const* szExports;  // the widgets' export values
        char const* szValue;    // V after the load
        char const* szMessages; // counts in the order of c_aszMessages
    };
    // Opt is matched by widget position. With the entries 7 and (y) for three widgets, the first
    // text is empty because 7 is no string, the second is y, and the third falls back to its state
    // name C. V is rewritten if a button is chosen and V differs or is missing, and set to Off if
    // none is chosen and V is another name. A missing V with nothing chosen stays missing. The
    // flags 33587200 are 32768 for Radio plus 33554432 for RadiosInUnison.
    std::vector<SCase> const cases = {
        {"three buttons, the second chosen",
         {{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "B", ""}, {{"Off", "C"}, "Off", ""}},
         "/V /B",
         "",
         "A/A:1 B/B:1* C/C:1",
         "A B C",
         "B",
         "0 0 0 0 0 0 0"},
        {"in unison: shared buttons",
         {{{"A", "Off"}, "Off", ""}, {{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "B", ""}},
         "/Ff 33587200 /V /B",
         "",
         "A/A:2 B/B:1*",
         "A A B",
         "B",
         "0 0 0 0 0 0 0"},
        {"not in unison: one button per widget",
         {{{"A", "Off"}, "Off", ""}, {{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "Off", ""}},
         "/V /Off",
         "",
         "A/A:1 A/A:1 B/B:1",
         "A A B",
         "Off",
         "0 0 0 0 0 0 0"},
        {"export texts from Opt",
         {{{"A", "Off"}, "A", ""}, {{"B", "Off"}, "Off", ""}},
         "/Opt [(x) (y)] /V /A",
         "",
         "A/x:1* B/y:1",
         "x y",
         "A",
         "0 0 0 0 0 0 0"},
        {"Opt shorter than the widgets, and not a string",
         {{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "Off", ""}, {{"C", "Off"}, "Off", ""}},
         "/Opt [7 (y)]",
         "",
         "A/:1 B/y:1 C/C:1",
         " y C",
         "-",
         "0 0 0 0 0 0 0"},
        {"none on, V another name: V Off",
         {{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "Off", ""}},
         "/V /B",
         "",
         "A/A:1 B/B:1",
         "A B",
         "Off",
         "0 0 0 0 0 0 1"},
        {"none on, V a string: left alone",
         {{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "Off", ""}},
         "/V (B)",
         "",
         "A/A:1 B/B:1",
         "A B",
         "(B)",
         "0 0 0 0 0 0 0"},
        {"chosen, V missing: V the chosen name",
         {{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "B", ""}},
         "",
         "",
         "A/A:1 B/B:1*",
         "A B",
         "B",
         "0 0 0 0 0 0 1"},
        {"chosen, V another name: rewritten",
         {{{"A", "Off"}, "A", ""}, {{"B", "Off"}, "Off", ""}},
         "/V /B",
         "",
         "A/A:1* B/B:1",
         "A B",
         "A",
         "0 0 0 0 0 0 1"},
        {"three states, two on names",
         {{{"A", "B", "Off"}, "Off", ""}, {{"C", "Off"}, "Off", ""}},
         "",
         "",
         "A/A:1 C/C:1",
         "A C",
         "-",
         "1 1 0 0 0 0 0"},
        {"no off appearance",
         {{{"A"}, "Off", ""}, {{"B", "Off"}, "Off", ""}},
         "",
         "",
         "A/A:1 B/B:1",
         "A B",
         "-",
         "1 0 0 0 1 0 0"},
        {"only an off appearance: no button",
         {{{"Off"}, "Off", ""}, {{"B", "Off"}, "Off", ""}},
         "",
         "",
         "B/B:1",
         " B",
         "-",
         "1 0 0 0 1 0 0"},
        {"two widgets on in different states",
         {{{"A", "Off"}, "A", ""}, {{"B", "Off"}, "B", ""}},
         "/V /A",
         "",
         "A/A:1* B/B:1",
         "A B",
         "A",
         "0 0 0 0 0 1 0"},
        {"a name that is not UTF-8",
         {{{"caf#E9", "Off"}, "Off", ""}},
         "",
         "",
         "caf\xE9/caf\xC3\xA9:1",
         "caf\xC3\xA9",
         "-",
         "0 0 1 0 0 0 0"},
        {"in unison with differing export texts",
         {{{"A", "Off"}, "Off", ""}, {{"A", "Off"}, "A", ""}},
         "/Ff 33587200 /Opt [(x) (z)]",
         "",
         "A/x:2*",
         "x z",
         "A",
         "0 0 0 1 0 0 1"},
        {"inherited Opt from the form",
         {{{"A", "Off"}, "Off", ""}},
         "",
         "/Opt [(inh)]",
         "A/inh:1",
         "inh",
         "-",
         "0 0 0 0 0 0 0"},
    };
    for (SCase const& c : cases) {
        std::string const path = WriteScratch("radio-load.pdf", RadioPdf(c.widgets, c.fieldExtra, c.formExtra));
        COpened doc(path, false);
        ASSERT_TRUE(doc.IsOpen()) << c.szName;
        // The capture must exist before the lookup, because looking up the group is what loads it
        // and logs the messages counted below.
        vorlex_test::CLogCapture log({"rudadu"});
        CRadioButtonField* const pGroup = Group(doc.get(), u"g");
        // The repair of V happens inside this call, so OwnValue below already sees the corrected
        // entry.
        ASSERT_NE(pGroup, nullptr) << c.szName;
        EXPECT_EQ(pGroup->GetFieldType(), 6);
        EXPECT_EQ(Buttons(*pGroup), c.szButtons) << c.szName;
        EXPECT_EQ(ExportValues(*pGroup), c.szExports) << c.szName;
        EXPECT_EQ(OwnValue(*pGroup), c.szValue) << c.szName;
        EXPECT_EQ(MessageCounts(log), c.szMessages) << c.szName;
        // This holds for the cases with a rewritten V too: a repair changes the dictionary but
        // does not count as a change of the group.
        EXPECT_FALSE(pGroup->IsModified()) << c.szName;
    }
}

// A name longer than the export buffer is cut to 264 units and logged.
TEST(PdfFormsRadio, LongOnStateName)
{
    InstallAnnotationClasses();
    std::string const name(300, 'n');
    std::string const path = WriteScratch("radio-long.pdf", RadioPdf({{{name, "Off"}, "Off", ""}}, ""));
    COpened doc(path, false);
    ASSERT_TRUE(doc.IsOpen());
    vorlex_test::CLogCapture log({"rudadu"});
    CRadioButtonField* const pGroup = Group(doc.get(), u"g");
    ASSERT_NE(pGroup, nullptr);
    ASSERT_EQ(pGroup->GetButtons().size(), 1);
    // The on state name itself must stay whole at 300 characters. It is the key of the widget's
    // appearance and the value written to V and AS, so a shortened name would no longer select the
    // appearance.
    EXPECT_EQ(std::string(pGroup->GetButtons()[0]->GetAppearanceName()), name);
    EXPECT_EQ(vorlex_test::Utf8(pGroup->GetButtons()[0]->GetExportName()), std::string(264, 'n'));
    // The message is the one used for names that are not UTF-8, although this name is plain ASCII.
    // Cutting a name is reported by the same text.
    EXPECT_EQ(log.Count("Radio button field's button name has non-UTF8 characters."), 1);
}

// The repaired V goes into the file with the form: qpdf reads it back.
TEST(PdfFormsRadio, RepairedValueReadByQpdf)
{
    InstallAnnotationClasses();
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    struct SCase {
        std::vector<SWidget> widgets;
        std::string fieldExtra;
        char const* szQpdfValue;
    };
    // The first case has nothing on and V naming B, so V becomes Off. The second has B on and no
    // V, so V becomes B.
    SCase const cases[] = {
        {{{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "Off", ""}}, "/V /B", "\"value\": \"/Off\""},
        {{{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "B", ""}}, "", "\"value\": \"/B\""},
    };
    for (SCase const& c : cases) {
        std::string const path = WriteScratch("radio-repair.pdf", RadioPdf(c.widgets, c.fieldExtra));
        {
            // The inner scope ends before qpdf runs, so the document and its stream are gone when
            // the file is read from outside.
            COpened doc(path, true);
            ASSERT_TRUE(doc.IsOpen());
            vorlex_test::CLogCapture log({"rudadu"});
            // Without this lookup the group would not be loaded and V would not be repaired;
            // merely opening the document is not enough for the test.
            ASSERT_NE(Group(doc.get(), u"g"), nullptr);
            EXPECT_EQ(log.Count("Radio button field has inconsistent appearance state."), 1);
            // The repair leaves the group unmodified, so the document is marked as changed by hand
            // to have Close write the revision.
            doc->SetModified();
            ASSERT_TRUE(doc->Close());
        }
        std::string check;
        // qpdf ends with a status other than 0 for warnings as well as for errors, so the appended
        // revision has to pass without either.
        EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &check), 0) << check;
        std::string const json = RunCommand("qpdf --json --json-key=acroform " + ShellQuote(path));
        // The JSON is searched as text, so the expected strings include the space that qpdf puts
        // after the colon.
        EXPECT_NE(json.find(c.szQpdfValue), std::string::npos) << json;
    }
}

// Choosing: refused for a foreign button and for none under NoToggleToOff; the commit
// writes V and every widget's AS.
TEST(PdfFormsRadio, ChoosingAndCommit)
{
    InstallAnnotationClasses();
    std::vector<SWidget> const widgets = {
        {{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "B", ""}, {{"C", "Off"}, "Off", ""}};
    // The second pass uses the flags 49152, which are 32768 for Radio plus 16384 for
    // NoToggleToOff. Both passes start with B chosen and V in agreement, so no repair gets in the
    // way.
    for (bool bNoToggle : {false, true}) {
        std::string const path = WriteScratch(
            "radio-choose.pdf", RadioPdf(widgets, bNoToggle ? "/Ff 49152 /V /B" : "/V /B"));
        COpened doc(path, false);
        ASSERT_TRUE(doc.IsOpen());
        CRadioButtonField* const pGroup = Group(doc.get(), u"g");
        ASSERT_NE(pGroup, nullptr);
        CRadioButton* const pB = pGroup->GetButtons()[1];
        CRadioButton* const pC = pGroup->GetButtons()[2];
        EXPECT_TRUE(pGroup->SetChosenButton(pB));
        EXPECT_FALSE(pGroup->IsModified()) << "the chosen button again changes nothing";
        // This button has the same field and the same name as the group's own A, so the two
        // compare equal. It is refused all the same: what counts for choosing is that the very
        // object belongs to the group, not that it is equal to one that does.
        CRadioButton foreign(pGroup, "A", nullptr);
        EXPECT_FALSE(pGroup->SetChosenButton(&foreign));
        EXPECT_TRUE(foreign == *pGroup->GetButtons()[0]) << "same field and name";
        EXPECT_FALSE(*pB == *pC);
        EXPECT_FALSE(pGroup->IsModified());
        // Clearing the choice works only without NoToggleToOff. In that pass it also marks the
        // group modified; in the other pass the call must leave both the choice and the modified
        // state alone.
        EXPECT_EQ(pGroup->SetChosenButton(nullptr), !bNoToggle);
        EXPECT_EQ(pGroup->IsModified(), !bNoToggle);
        if (bNoToggle) {
            EXPECT_EQ(pGroup->GetChosenButton(), pB);
            // Moving on to another button stays allowed under NoToggleToOff, since one button is
            // still chosen afterwards.
            EXPECT_TRUE(pGroup->SetChosenButton(pC));
        }
        // Up to here the choice lives only in the group object. Commit carries it into the
        // dictionaries and resets the modified state.
        pGroup->Commit();
        EXPECT_FALSE(pGroup->IsModified());
        EXPECT_EQ(OwnValue(*pGroup), bNoToggle ? "C" : "Off");
        // Starting from "Off B Off", the commit has to touch two widgets in the second pass: B
        // goes to Off and C goes on. If only the new widget were written, two buttons would show
        // as on.
        EXPECT_EQ(States(*pGroup), bNoToggle ? "Off Off C" : "Off Off Off");
        EXPECT_EQ(pGroup->GetObject()->GetEntry("FT")->GetName(), std::string("Btn"));
        // Without a document change the widget and field stay as committed.
        EXPECT_EQ(pGroup->GetWidget(0)->GetObject()->GetEntry("AS")->GetName(), std::string("Off"));
    }
}

// New buttons are named by their count and get their export text in the field's own Opt;
// RecreateOptArray rebuilds an own Opt per widget and leaves an inherited one alone.
TEST(PdfFormsRadio, CreateRadioButtonAndOpt)
{
    InstallAnnotationClasses();
    std::vector<SWidget> const widgets = {{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "Off", ""}};
    struct SCase {
        char const* szName;
        std::string fieldExtra;
        char const* szOptAfterCreate;
        char const* szOptAfterRecreate;
    };
    // An own array is extended. With no Opt at all, one is first built from the existing buttons,
    // giving A and B, and then the new text is added, because entries are matched by position. An
    // Opt that is no array is left alone by both calls.
    SCase const cases[] = {
        {"own Opt", "/Opt [(x) (y)]", "[x y three]", "[x y]"},
        {"no Opt", "", "[A B three]", "[A B]"},
        {"own Opt not an array", "/Opt (x)", "(x)", "(x)"},
    };
    for (SCase const& c : cases) {
        std::string const path = WriteScratch("radio-create.pdf", RadioPdf(widgets, c.fieldExtra));
        COpened doc(path, false);
        ASSERT_TRUE(doc.IsOpen());
        CRadioButtonField* const pGroup = Group(doc.get(), u"g");
        ASSERT_NE(pGroup, nullptr);
        CRadioButton* const pNew = pGroup->CreateRadioButton(U(u"three").c_str());
        ASSERT_NE(pNew, nullptr);
        // The name is the number of buttons before the call: A and B are there, so the third
        // button is called 2.
        EXPECT_STREQ(pNew->GetAppearanceName(), "2") << c.szName;
        EXPECT_EQ(pGroup->GetButtons().size(), 3);
        EXPECT_EQ(pNew->GetField(), pGroup);
        EXPECT_TRUE(pGroup->IsModified());
        EXPECT_EQ(OptTexts(*pGroup), c.szOptAfterCreate) << c.szName;
        // The new button has no widget yet, and the rebuilt array holds one text per widget, so
        // "three" disappears again and two entries are left.
        pGroup->RecreateOptArray();
        EXPECT_EQ(OptTexts(*pGroup), c.szOptAfterRecreate) << c.szName;
    }
    // An Opt inherited from the form is not the field's own: RecreateOptArray leaves it,
    // CreateRadioButton makes the field's own from its buttons first.
    std::string const path = WriteScratch("radio-inherited.pdf", RadioPdf(widgets, "", "/Opt [(p) (q)]"));
    COpened doc(path, false);
    ASSERT_TRUE(doc.IsOpen());
    CRadioButtonField* const pGroup = Group(doc.get(), u"g");
    ASSERT_NE(pGroup, nullptr);
    pGroup->RecreateOptArray();
    EXPECT_EQ(OptTexts(*pGroup), "-");
    // A button made without export text still takes its place in Opt as an empty string, so that
    // the positions stay aligned. The button itself keeps a null export name, which the last check
    // tells apart from an empty one.
    pGroup->CreateRadioButton(nullptr);
    EXPECT_EQ(OptTexts(*pGroup), "[p q ]");
    EXPECT_EQ(pGroup->GetButtons()[2]->GetExportName(), nullptr);
}

// reportlab's groups as qpdf reads them equal ours; after choosing and an update every
// peer reads the new values; pdftk's filled form loads with its values and no repair.
TEST(PdfFormsRadio, PeersReadOurChoices)
{
    InstallAnnotationClasses();
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftk, pikepdf, pypdf, PyMuPDF or reportlab missing";
    std::string const dir = MakeFixtures();
    std::string const path = dir + "/reportlab.pdf";
    // Read before the document is opened for update, so these lines show the file as reportlab
    // wrote it.
    std::vector<std::string> const before = PeerLines(path);
    {
        COpened doc(path, true);
        ASSERT_TRUE(doc.IsOpen());
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        CRadioButtonField* const pColour = Group(doc.get(), u"colour");
        CRadioButtonField* const pSize = Group(doc.get(), u"size");
        ASSERT_NE(pColour, nullptr);
        ASSERT_NE(pSize, nullptr);
        // The message is streamed only when the check fails, and then the list has at least one
        // element, so the index 0 is valid whenever it is evaluated.
        EXPECT_EQ(log.Messages().size(), 0u) << log.Messages()[0];
        EXPECT_EQ(Buttons(*pColour), "red/red:1 green/green:1* blue/blue:1");
        EXPECT_EQ(Buttons(*pSize), "S/S:1 M/M:1 L/L:1");
        // Compares object number, state, value and page of every widget at once, so a group that
        // reads the right value from the wrong widget is noticed too.
        EXPECT_EQ(Joined(OurQpdfLines(pRoot)), Joined(Only(before, "qpdf ")));
        EXPECT_TRUE(pColour->SetChosenButton(pColour->GetButtons()[2]));
        EXPECT_TRUE(pSize->SetChosenButton(pSize->GetButtons()[1]));
        // Commit is not called here. The choices are still pending in the two groups, and Close
        // has to bring them into the appended revision by itself.
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
    }
    std::string check;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &check), 0) << check;
    std::vector<std::string> const after = PeerLines(path);
    EXPECT_EQ(Joined(Only(after, "pypdf ")), "pypdf colour V=blue\npypdf size V=M\n");
    EXPECT_EQ(Joined(Only(after, "fitz ")), "fitz colour V=blue\nfitz size V=M\n");
    // pdftk also lists the states a group can take. They must be the same after the update, since
    // choosing another button may change V and AS but not the appearances.
    EXPECT_EQ(Joined(Only(after, "pdftk ")),
              "pdftk colour V=blue states=Off,blue,green,red\npdftk size V=M states=L,M,Off,S\n");
    {
        COpened doc(path, false);
        ASSERT_TRUE(doc.IsOpen());
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        EXPECT_EQ(Joined(OurQpdfLines(pRoot)), Joined(Only(after, "qpdf ")));
        // The comparison above only proves that both readings agree. These two searches make sure
        // that they agree on the new choice and that the state of the chosen widget follows V.
        EXPECT_NE(Joined(Only(after, "qpdf ")).find("AS=blue V=blue"), std::string::npos);
        EXPECT_NE(Joined(Only(after, "qpdf ")).find("AS=M V=M"), std::string::npos);
    }
    // pdftk's fill: values and states agree, nothing to repair.
    COpened filled(dir + "/filled.pdf", false);
    ASSERT_TRUE(filled.IsOpen());
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CRadioButtonField* const pColour = Group(filled.get(), u"colour");
    ASSERT_NE(pColour, nullptr);
    EXPECT_EQ(Buttons(*pColour), "red/red:1 green/green:1 blue/blue:1*");
    // The group is dereferenced without a null check, so a fixture without the field size would
    // end the test run instead of failing one check.
    EXPECT_EQ(Buttons(*Group(filled.get(), u"size")), "S/S:1 M/M:1* L/L:1");
    EXPECT_EQ(log.Messages().size(), 0u);
    EXPECT_EQ(Joined(OurQpdfLines(filled->GetFormFields())), Joined(Only(PeerLines(dir + "/filled.pdf"), "qpdf ")));
}

// RadiosInUnison: the two widgets showing red are one button that goes on and off as one.
TEST(PdfFormsRadio, UnisonGroupAgainstPeers)
{
    InstallAnnotationClasses();
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftk, pikepdf, pypdf, PyMuPDF or reportlab missing";
    std::string const dir = MakeFixtures();
    std::string const path = dir + "/unison.pdf";
    {
        COpened doc(path, true);
        ASSERT_TRUE(doc.IsOpen());
        vorlex_test::CLogCapture log({"rudadu"});
        CRadioButtonField* const pColour = Group(doc.get(), u"colour");
        ASSERT_NE(pColour, nullptr);
        // The fourth widget also shows red but has its own text Rouge. It joins the first button,
        // which keeps the text of its first widget, Rot; the difference is logged once.
        EXPECT_EQ(Buttons(*pColour), "red/Rot:2 green/Gr\xC3\xBCn:1* blue/Blau:1");
        // Sharing a button does not change the widgets: each keeps the export text from its own
        // position in Opt.
        EXPECT_EQ(ExportValues(*pColour), "Rot Gr\xC3\xBCn Blau Rouge");
        EXPECT_EQ(log.Count("Radio button has multiple widgets with differing export names"), 1);
        EXPECT_TRUE(pColour->SetChosenButton(pColour->GetButtons()[0]));
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
    }
    std::string check;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &check), 0) << check;
    std::string const qpdf = Joined(Only(PeerLines(path), "qpdf colour"));
    std::vector<std::string> lines = Only(PeerLines(path), "qpdf colour");
    // One line per widget, not per button: three buttons with four widgets give four lines.
    ASSERT_EQ(lines.size(), 4u) << qpdf;
    int nRed = 0;
    // V is the same on all four lines because it belongs to the field, so the count really tells
    // how many widgets have the state red. One would mean that only a single widget of the shared
    // button was switched on.
    for (auto const& l : lines)
        nRed += l.find("AS=red V=red") != std::string::npos ? 1 : 0;
    EXPECT_EQ(nRed, 2) << qpdf;
    EXPECT_EQ(Joined(Only(PeerLines(path), "pypdf colour")), "pypdf colour V=red\n");
}

// A group made from nothing: buttons, their widgets with appearances, pages registered;
// what we write is a radio group to qpdf, pdftk and pypdf, and renders for mutool.
TEST(PdfFormsRadio, NewGroupInNewDocument)
{
    InstallAnnotationClasses();
    for (bool bPdf20 : {false, true}) {
        std::string const path = vorlex_test::ScratchPath(bPdf20 ? "radio-new20.pdf" : "radio-new17.pdf");
        // Declared outside the block so that it outlives the document, which keeps a pointer to
        // it.
        vorlex_test::CRecordingHandler handler;
        {
            PDF::CDocument document(&handler);
            ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                        nullptr, PDF::CString(), false));
            // Set before the widgets are made, because the border style of a new widget depends on
            // it, as the checks in the loop show.
            document.SetCompliance(bPdf20 ? ePDF20 : ePDF17);
            PDF::CPage page = document.CreatePage();
            page.SetMediaBox(CRect(0, 0, 300, 300));
            ASSERT_TRUE(document.AddPage(page));
            // The handle is replaced by the one the document gives for its first page, counted
            // from 1. The annotations and the page registration below use this one.
            page = document.GetPage(1);
            CFormFieldRoot* const pRoot = document.GetFormFields(true);
            ASSERT_NE(pRoot, nullptr);
            // The group is made on its own and becomes a field of the form only through AddChild
            // below. A new group already has the Radio flag and starts unmodified.
            RUV::CObjectPtr<CRadioButtonField> const pGroup(new CRadioButtonField(&document));
            EXPECT_TRUE(pGroup->FlagIsSet(CFormField::eFlagRadio));
            EXPECT_FALSE(pGroup->IsModified());
            ASSERT_EQ(pRoot->AddChild(U(u"grp").c_str(), pGroup.get()), 0);
            char16_t const* const aszExports[] = {u"x", u"y", u"z"};
            for (int i = 0; i < 3; ++i) {
                // The names come from the count, so the buttons are called 0, 1 and 2, while x, y
                // and z are only their export texts.
                CRadioButton* const pButton = pGroup->CreateRadioButton(U(aszExports[i]).c_str());
                ASSERT_NE(pButton, nullptr);
                CWidgetAnnotation* const pWidget =
                    pButton->CreateNewWidget(CRect(20 + 60 * i, 100, 40 + 60 * i, 120));
                ASSERT_NE(pWidget, nullptr);
                EXPECT_STREQ(pWidget->GetAppearanceState(), "Off");
                EXPECT_EQ(A(pWidget->GetExportName().GetUnicode()), A(U(aszExports[i]).c_str()));
                // One on state and Off. A radio widget needs both, since the load reports a widget
                // that lacks its Off appearance.
                EXPECT_EQ(pWidget->GetAppearanceNamesCount(), 2);
                EXPECT_TRUE(pWidget->GetAppearance(eAnnotAPNormal, pButton->GetAppearanceName()));
                EXPECT_TRUE(pWidget->GetAppearance(eAnnotAPDown, "Off"));
                auto const* pBorder = dynamic_cast<CAnnotBorderStyle const*>(pWidget->GetBorder());
                ASSERT_NE(pBorder, nullptr);
                if (!bPdf20) {
                    EXPECT_EQ(pBorder->m_dWidth, 1);
                    EXPECT_EQ(pBorder->m_style, eBorderInset);
                } else {
                    EXPECT_NE(pBorder->m_style, eBorderInset);
                }
                ASSERT_TRUE(page.AddAnnot(pWidget));
                // Adding the annotation to the page and telling the group about the page are two
                // separate steps. The check of GetPage(i) below asks the group, by widget index,
                // for what was registered here.
                pGroup->RegisterPageForWidget(pWidget, page.GetPageObject());
                EXPECT_EQ(pButton->GetWidgets().size(), 1);
                EXPECT_EQ(pGroup->GetPage(i), page.GetPageObject());
            }
            EXPECT_EQ(OptTexts(*pGroup), "[x y z]");
            // The second button, so V and the state of its widget must come out as its name 1 and
            // not as its export text y.
            EXPECT_TRUE(pGroup->SetChosenButton(pGroup->GetButtons()[1]));
            EXPECT_EQ(pGroup->GetWidgetCount(), 3);
            document.SetModified();
            ASSERT_TRUE(document.Close());
        }
        if (!HavePeers())
            GTEST_SKIP() << "qpdf, pdftk, pikepdf, pypdf, PyMuPDF or reportlab missing";
        std::string check;
        EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &check), 0) << check;
        std::vector<std::string> const lines = PeerLines(path);
        std::vector<std::string> const qpdf = Only(lines, "qpdf grp");
        ASSERT_EQ(qpdf.size(), 3u) << Joined(lines);
        EXPECT_NE(Joined(qpdf).find("AS=1 V=1"), std::string::npos) << Joined(qpdf);
        EXPECT_EQ(Joined(Only(lines, "pypdf ")), "pypdf grp V=1\n");
        // pdftk names the value by its export text in Opt.
        EXPECT_EQ(Joined(Only(lines, "pdftk ")).substr(0, 15), "pdftk grp V=y s") << Joined(lines);
        std::string draw;
        // The drawing is thrown away; only the exit status matters, which shows that the new
        // appearances can be interpreted.
        EXPECT_EQ(pdfdoctest::Status("mutool draw -q -o /dev/null " + ShellQuote(path), &draw), 0) << draw;
    }
}

// The copy of a group: buttons, chosen button and Opt from the source; copied widgets go
// to the matching button (or are refused, logged), their states follow the choice.
TEST(PdfFormsRadio, CopyAndAddWidget)
{
    InstallAnnotationClasses();
    std::string const path = WriteScratch(
        "radio-copy-source.pdf",
        RadioPdf({{{"A", "Off"}, "Off", ""}, {{"B", "Off"}, "B", ""}, {{"C", "Off"}, "Off", ""}}, "/V /B"));
    COpened source(path, false);
    ASSERT_TRUE(source.IsOpen());
    CRadioButtonField* const pSource = Group(source.get(), u"g");
    ASSERT_NE(pSource, nullptr);

    vorlex_test::CRecordingHandler handler;
    PDF::CDocument output(&handler);
    ASSERT_TRUE(output.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                              nullptr, PDF::CString(), false));
    ASSERT_NE(output.GetFormFields(true), nullptr);
    // Tied as a copier ties them, so that the copy finds its counterpart dictionary.
    ASSERT_TRUE(output.GetFile()->AddInputFile(source->GetFile()));
    // The copy takes over buttons and choice but no widgets, so every count is 0 while B is still
    // chosen. It also gets an Opt of its own, filled from the button names, although the source
    // has none.
    RUV::CObjectPtr<CRadioButtonField> const pCopy(new CRadioButtonField(&output, *pSource));
    ASSERT_NE(pCopy->GetObject(), nullptr);
    EXPECT_EQ(Buttons(*pCopy), "A/A:0 B/B:0* C/C:0");
    EXPECT_EQ(OptTexts(*pCopy), "[A B C]");
    EXPECT_EQ(OwnValue(*pCopy), "B");
    EXPECT_FALSE(pCopy->IsModified());
    EXPECT_EQ(pCopy->GetWidgetCount(), 0);

    // A widget of the output with the states and AS, and an export value.
    auto copied = [&](std::vector<char const*> const& states, char const* szAS, char16_t const* szExport) {
        // Builds the widget from dictionaries, so a case can have one or three states or lack AS,
        // which CreateNewWidget would not produce.
        CObjectPtr const pNormal(new CDictionaryObject());
        for (char const* sz : states) {
            CObjectPtr const pForm = output.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
            pForm->SetStreamObject(CObjectPtr(new CStreamObject(new RUV::CMemoryStream())));
            pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
            pForm->AddEntry("BBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0), pdfdoctest::Int(9),
                                                       pdfdoctest::Int(9)}));
            pNormal->AddEntry(sz, pForm);
        }
        CObjectPtr const pDict = output.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        pDict->AddEntry("Type", CObjectPtr(new CNameObject("Annot")));
        pDict->AddEntry("Subtype", CObjectPtr(new CNameObject("Widget")));
        pDict->AddEntry("Rect", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0), pdfdoctest::Int(9),
                                                   pdfdoctest::Int(9)}));
        pDict->AddEntry("AP", pdfdoctest::Dict({{"N", pNormal}}));
        if (szAS)
            pDict->AddEntry("AS", CObjectPtr(new CNameObject(szAS)));
        RUV::CObjectPtr<CAnnotation> const p(CAnnotation::Create(pDict.get(), &output));
        // Takes its own reference, so the widget survives when p goes out of scope. If the
        // annotation is of another class the pointer is null, and the caller's assertion stops the
        // test.
        RUV::CObjectPtr<CWidgetAnnotation> pWidget(dynamic_cast<CWidgetAnnotation*>(p.get()));
        if (pWidget)
            pWidget->SetExportName(CTextString(szExport ? U(szExport).c_str() : nullptr));
        return pWidget;
    };
    struct SCase {
        char const* szName;
        std::vector<char const*> states;
        char const* szAS;
        char16_t const* szExport;
        int nWidgetsAfter;
        char const* szStateAfter;
        char const* szMessage;
    };
    // All cases work on the same copy, so their order matters and the counts add up: 1, 2, then 2
    // for the four refusals, and 3 at the end. The value "a" finds no button because the
    // comparison respects case, and C is refused the second time because the group is not in
    // unison.
    SCase const cases[] = {
        {"to a button not chosen: Off", {"C", "Off"}, "C", u"C", 1, "Off", nullptr},
        {"to the chosen button: on", {"Off", "B"}, "Off", u"B", 2, "B", nullptr},
        {"export value matches no button", {"A", "Off"}, "Off", u"a", 2, "Off",
         "Failed to assign copied widget to radio button."},
        {"button already has a widget", {"C", "Off"}, "Off", u"C", 2, "Off",
         "Failed to assign copied widget to radio button."},
        {"three states", {"A", "B", "Off"}, "Off", u"A", 2, "Off", "Invalid radio button widget."},
        {"one state", {"A"}, "Off", u"A", 2, "Off", "Invalid radio button widget."},
        {"to a button not chosen, no state: Off", {"A", "Off"}, nullptr, u"A", 3, "Off", nullptr},
    };
    for (SCase const& c : cases) {
        auto const pWidget = copied(c.states, c.szAS, c.szExport);
        ASSERT_TRUE(pWidget) << c.szName;
        vorlex_test::CLogCapture log({"rudadu"});
        // The state that the widget brings along does not decide. A widget arriving as C is set to
        // Off because C is not chosen, and one arriving as Off is set to B because B is.
        pCopy->AddWidget(pWidget.get(), nullptr);
        pCopy->RecreateOptArray();
        EXPECT_EQ(pCopy->GetWidgetCount(), c.nWidgetsAfter) << c.szName;
        char const* const szState = pWidget->GetAppearanceState();
        EXPECT_EQ(std::string(szState ? szState : "-"), c.szStateAfter) << c.szName;
        if (c.szMessage)
            EXPECT_EQ(log.Count(c.szMessage), 1) << c.szName;
        else
            EXPECT_EQ(log.Messages().size(), 0u) << c.szName;
    }
    EXPECT_EQ(Buttons(*pCopy), "A/A:1 B/B:1* C/C:1");
    // The order is the one in which the widgets were accepted, C, B, A, and no longer the order of
    // the buttons.
    EXPECT_EQ(OptTexts(*pCopy), "[C B A]") << "one entry per widget";

    // A button without export name takes a copied widget only in unison.
    CRadioButton* const pBare = pCopy->CreateRadioButton(nullptr);
    ASSERT_NE(pBare, nullptr);
    // The on state is 3 because the bare button was created as the fourth and is named by the
    // three before it.
    auto const pFirst = copied({"3", "Off"}, "Off", nullptr);
    pCopy->AddWidget(pFirst.get(), nullptr);
    EXPECT_EQ(pBare->GetWidgets().size(), 0);
    // The same widget is refused before the flag is set and accepted after it, so the flag alone
    // makes the difference.
    pCopy->SetFlag(CFormField::eFlagRadiosInUnison);
    pCopy->AddWidget(pFirst.get(), nullptr);
    EXPECT_EQ(pBare->GetWidgets().size(), 1);
    pCopy->Commit();
    // The widgets stand in the order C, B, A and the bare button's, and only B is chosen.
    EXPECT_EQ(States(*pCopy), "Off B Off Off");
    EXPECT_EQ(pSource->GetOutputFormField(output.GetFormFields()), pCopy.get());
}

// A button kept after its group is gone answers as a button of no field.
TEST(PdfFormsRadio, ButtonOutlivesItsGroup)
{
    InstallAnnotationClasses();
    vorlex_test::CRecordingHandler handler;
    // This reference is the only thing that keeps the button alive once the block has ended.
    RUV::CObjectPtr<CRadioButton> pKept;
    {
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
        RUV::CObjectPtr<CRadioButtonField> const pGroup(new CRadioButtonField(&document));
        pKept = pGroup->CreateRadioButton(U(u"x").c_str());
        // The button is chosen before the group goes, so the later answer that it is not chosen
        // comes from the lost field and not from a button that was never on.
        EXPECT_TRUE(pGroup->SetChosenButton(pKept.get()));
        EXPECT_TRUE(pKept->IsChosen());
    }
    // The group went with its document; the button we kept did not.
    EXPECT_EQ(pKept->GetField(), nullptr);
    EXPECT_FALSE(pKept->IsChosen());
    EXPECT_EQ(pKept->CreateNewWidget(CRect(0, 0, 10, 10)), nullptr);
    // There is no result to check. The call only has to return although there is no field to take
    // a choice from.
    pKept->SetAppearanceState();
}

// A group merged with its one widget: the value we choose, and the one we repair, reach
// the file although the widget writes its own copies of the field entries.
TEST(PdfFormsRadio, MergedWithItsWidget)
{
    InstallAnnotationClasses();
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    // Object 5 is field and widget in one: it has no Kids and is listed both in the form's Fields
    // and in the page's Annots. As in RadioPdf, the object numbers follow from the order of the
    // strings.
    auto merged = [](std::string const& entries) {
        return pdfdoctest::MakePdf({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
            "<< /Fields [5 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 32768 /T (m) /Rect [100 700 120 720] /P 3 0 R "
            "/AP << /N << /A 6 0 R /Off 6 0 R >> >> " +
                entries + " >>",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
        });
    };
    struct SCase {
        char const* szName;
        std::string entries;
        bool bClear; // choose no button
        char const* szMessage;
        char const* szValue; // qpdf's value after the update
        char const* szState; // qpdf's appearance state
    };
    // In the first case A is on and then cleared, so V and AS must both become Off. In the second
    // V names B while the widget shows A; the widget decides, so V becomes A and AS stays.
    SCase const cases[] = {
        {"cleared", "/AS /A /V /A", true, nullptr, "\"value\": \"/Off\"", "\"appearancestate\": \"/Off\""},
        {"repaired", "/AS /A /V /B", false, "Radio button field has inconsistent appearance state.",
         "\"value\": \"/A\"", "\"appearancestate\": \"/A\""},
    };
    for (SCase const& c : cases) {
        std::string const path = WriteScratch("radio-merged.pdf", merged(c.entries));
        {
            COpened doc(path, true);
            ASSERT_TRUE(doc.IsOpen());
            vorlex_test::CLogCapture log({"rudadu"});
            CRadioButtonField* const pGroup = Group(doc.get(), u"m");
            ASSERT_NE(pGroup, nullptr) << c.szName;
            EXPECT_TRUE(pGroup->IsMergedWithWidget());
            EXPECT_EQ(Buttons(*pGroup), "A/A:1*") << c.szName;
            if (c.szMessage)
                EXPECT_EQ(log.Count(c.szMessage), 1) << c.szName;
            else
                EXPECT_EQ(log.Messages().size(), 0u) << c.szName;
            if (c.bClear) {
                EXPECT_TRUE(pGroup->SetChosenButton(nullptr));
                // Committed here so that the dictionary can be checked before the file is written.
                // The search in qpdf's output below then shows whether the value also survived the
                // writing of the widget.
                pGroup->Commit();
                EXPECT_EQ(OwnValue(*pGroup), "Off") << c.szName;
            }
            doc->SetModified();
            ASSERT_TRUE(doc->Close());
        }
        std::string check;
        EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &check), 0) << check;
        std::string const json = RunCommand("qpdf --json --json-key=acroform " + ShellQuote(path));
        // Value and state are checked separately, because field and widget share one dictionary
        // and writing one part with old entries could undo the other.
        EXPECT_NE(json.find(c.szValue), std::string::npos) << c.szName << json;
        EXPECT_NE(json.find(c.szState), std::string::npos) << c.szName << json;
    }
}
