// The form field tree against the peers. For every fixture of pdfforms_peers_fixtures.py
// (reportlab's forms, pdftk's filling, PyMuPDF's widgets, hand-made trees) each terminal
// field's full name, type, flags, value, choices, quadding and pages as we load them
// equal what qpdf --json --json-key=acroform reads; the faulty tree differs only where our
// tree skips or cuts on purpose. After our changes (texts set, boxes checked, radios
// chosen, list and combo selections) are written as an update, qpdf, pypdf get_fields()
// and pdftk dump_data_fields_utf8 read the new values, qpdf --check finds nothing, and we
// read back what qpdf reads. The load repairs of values that disagree with states and
// options are read back by qpdf.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/forms/pdfforms.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::U;
using vorlex_test::Utf8;

namespace {

bool HavePeers(std::string* pMissing)
{
    for (char const* szTool : {"qpdf", "pdftk"})
        if (!vorlex_test::HaveTool(szTool)) {
            *pMissing = szTool;
            return false;
        }
    for (char const* szModule : {"pikepdf", "reportlab", "fitz", "pypdf"}) {
        int status = 0;
        RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' >/dev/null 2>&1", &status);
        if (status != 0) {
            *pMissing = std::string("python3 module ") + szModule;
            return false;
        }
    }
    return true;
}

#define REQUIRE_PEERS()                                                                                             \
    do {                                                                                                            \
        std::string missing;                                                                                        \
        if (!HavePeers(&missing))                                                                                   \
            GTEST_SKIP() << missing << " missing (scripts/install-deps.sh installs the peers)";                    \
    } while (false)

// The fixtures, made once per run.
std::string const& Fixtures()
{
    static std::string const s_dir = [] {
        std::string const dir = vorlex_test::NewScratchFolder("forms-peers");
        int status = 0;
        std::string const out = RunCommand("/usr/bin/python3 " +
                                               ShellQuote(vorlex_test::SourceDir() + "/pdfforms_peers_fixtures.py") +
                                               " " + ShellQuote(dir) + " 2>&1",
                                           &status);
        EXPECT_EQ(status, 0) << out;
        return dir;
    }();
    return s_dir;
}

std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// A scratch copy of a fixture, to be written as an update.
std::string Copy(std::string const& name, std::string const& as)
{
    std::string const path = Fixtures() + "/" + as;
    vorlex_test::WriteFile(path, vorlex_test::ReadFile(Fixture(name)));
    return path;
}

std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Joined(std::vector<std::string> const& lines)
{
    std::string out;
    for (auto const& line : lines)
        out += line + "\n";
    return out;
}

// What pdfforms_peers_read.py prints for the arguments, sorted.
std::vector<std::string> Peer(std::string const& args)
{
    int status = 0;
    std::string const out = RunCommand(
        "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfforms_peers_read.py") + " " + args, &status);
    EXPECT_EQ(status, 0) << args << "\n" << out;
    return Lines(out);
}

// name -> value of a peer's "values" lines.
std::map<std::string, std::string> PeerValues(char const* szPeer, std::string const& path)
{
    std::map<std::string, std::string> values;
    for (auto const& line : Peer(std::string("values ") + szPeer + " " + ShellQuote(path))) {
        size_t const tab = line.find('\t');
        values[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    return values;
}

std::string Primary(CChoiceItem const* pItem)
{
    return pItem->GetExportName() ? Utf8(pItem->GetExportName()) : Utf8(pItem->GetDisplayName());
}

// The value of a terminal field as the peers' lines give it.
std::string Value(CTerminalFormField* pField)
{
    switch (pField->GetFieldType()) {
    case CFormField::eTypeText:
    case CFormField::eTypeCombText:
        return Utf8(static_cast<CTextField*>(pField)->GetText());
    case CFormField::eTypeCheckBox: {
        auto* const pBox = static_cast<CCheckBoxField*>(pField);
        return pBox->IsChecked() ? pBox->GetOnStateName() : "Off";
    }
    case CFormField::eTypeRadioButton: {
        CRadioButton const* const pChosen = static_cast<CRadioButtonField*>(pField)->GetChosenButton();
        return pChosen ? pChosen->GetAppearanceName() : "Off";
    }
    case CFormField::eTypeListBox: {
        std::string out;
        auto const& chosen = static_cast<CListBoxField*>(pField)->GetChosenItems();
        for (int i = 0; i < chosen.size(); ++i)
            out += (i ? "|" : "") + Primary(chosen[i]);
        return out;
    }
    case CFormField::eTypeComboBox: {
        auto* const pCombo = static_cast<CComboBoxField*>(pField);
        if (pCombo->GetChosenItem())
            return Primary(pCombo->GetChosenItem());
        return pCombo->GetEditableItemName() ? Utf8(pCombo->GetEditableItemName()) : "";
    }
    default:
        return "";
    }
}

char const* Kind(int nType)
{
    switch (nType) {
    case CFormField::eTypeText:
    case CFormField::eTypeCombText:
        return "Tx";
    case CFormField::eTypePushButton:
    case CFormField::eTypeCheckBox:
    case CFormField::eTypeRadioButton:
        return "Btn";
    default:
        return "Ch";
    }
}

std::string FullName(CFormField const* pField)
{
    TFieldString name;
    pField->GetFullyQualifiedFieldIdentifier(name);
    return Utf8(name.data());
}

// One line per terminal field, as pdfforms_peers_read.py "fields" prints them.
void Walk(CFormField* pField, std::vector<std::string>& lines, int nDepth = 0)
{
    ASSERT_LT(nDepth, 64) << "a loop in the loaded tree";
    if (!pField->IsTerminal()) {
        auto const& children = static_cast<CSubForm*>(pField)->GetChildren();
        for (int i = 0; i < children.size(); ++i)
            Walk(children[i], lines, nDepth + 1);
        return;
    }
    auto* const pTerminal = static_cast<CTerminalFormField*>(pField);
    int const nType = pTerminal->GetFieldType();
    std::string choices;
    if (nType == CFormField::eTypeListBox || nType == CFormField::eTypeComboBox) {
        // qpdf lists the options given as one text only.
        auto const& items = static_cast<CChoiceField*>(pTerminal)->GetChoiceItems();
        for (int i = 0; i < items.size(); ++i)
            if (!items[i]->GetExportName())
                choices += (choices.empty() ? "" : "|") + Utf8(items[i]->GetDisplayName());
    }
    std::string const quadding = nType == CFormField::eTypeText || nType == CFormField::eTypeCombText
                                     ? std::to_string(static_cast<CTextField*>(pTerminal)->GetQuadding())
                                     : "-";
    std::vector<int> pages;
    for (int i = 0; i < pTerminal->GetWidgetCount(); ++i)
        pages.push_back(pTerminal->GetPage(i) ? pTerminal->GetPage(i)->GetPageNo() : 0);
    std::sort(pages.begin(), pages.end());
    std::string pageList;
    for (int n : pages)
        pageList += (pageList.empty() ? "" : ",") + std::to_string(n);
    lines.push_back(FullName(pField) + "\t" + Kind(nType) + "\t" + std::to_string(pTerminal->GetFlags()) + "\t" +
                    Value(pTerminal) + "\t" + choices + "\t" + quadding + "\t" + pageList);
}

// A document opened over a file (for an update when asked).
class COpened {
public:
    COpened(std::string const& path, bool bUpdate)
        : m_pStream(bUpdate ? pdfdoctest::ReadWriteStream(path) : pdfdoctest::ReadStream(path))
    {
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), bUpdate);
    }
    ~COpened() { m_document.Close(); }
    CDocument& operator*() { return m_document; }
    CDocument* operator->() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }

private:
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

std::vector<std::string> Ours(std::string const& path)
{
    std::vector<std::string> lines;
    COpened document(path, false);
    EXPECT_TRUE(document.IsOpen()) << path;
    if (!document.IsOpen())
        return lines;
    CFormFieldRoot* const pRoot = document->GetFormFields();
    EXPECT_NE(pRoot, nullptr) << path;
    if (pRoot)
        Walk(pRoot, lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

template <class T>
T* Find(CFormFieldRoot* pRoot, char16_t const* szName)
{
    CFormField* const pField = pRoot->Lookup(U(szName).c_str());
    T* const p = dynamic_cast<T*>(pField);
    EXPECT_NE(p, nullptr) << Utf8(U(szName).c_str());
    return p;
}

CRadioButton* Button(CRadioButtonField* pGroup, char const* szName)
{
    auto const& buttons = pGroup->GetButtons();
    for (int i = 0; i < buttons.size(); ++i)
        if (std::string(buttons[i]->GetAppearanceName()) == szName)
            return buttons[i];
    ADD_FAILURE() << "no button " << szName;
    return nullptr;
}

CChoiceItem* Item(CChoiceField* pField, char const* szPrimary)
{
    auto const& items = pField->GetChoiceItems();
    for (int i = 0; i < items.size(); ++i)
        if (Primary(items[i]) == szPrimary)
            return items[i];
    ADD_FAILURE() << "no option " << szPrimary;
    return nullptr;
}

void ExpectCheckClean(std::string const& path)
{
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}

// The values each peer must read: the same for all three unless pdftk's differs.
struct SExpected {
    char const* szName;
    char const* szValue;
    char const* szPdftk = nullptr;
};

void ExpectPeersRead(std::string const& path, std::vector<SExpected> const& expected)
{
    for (char const* szPeer : {"qpdf", "pypdf", "pdftk"}) {
        std::map<std::string, std::string> const values = PeerValues(szPeer, path);
        for (SExpected const& e : expected) {
            std::string const want = std::string(szPeer) == "pdftk" && e.szPdftk ? e.szPdftk : e.szValue;
            auto const it = values.find(e.szName);
            if (it == values.end()) {
                ADD_FAILURE() << szPeer << " does not list " << e.szName;
                continue;
            }
            EXPECT_EQ(it->second, want) << szPeer << " reads " << e.szName;
        }
    }
}

} // namespace

// PyMuPDF writes its check boxes with AS /Off beside a string V (Yes): qpdf reads the
// string, our boxes follow the widget's state (a V that is not a name is left alone).
TEST(FormsPeers, EveryFixtureLoadsAsQpdfReadsIt)
{
    REQUIRE_PEERS();
    for (std::string const name : {"reportlab.pdf", "filled.pdf", "fitz.pdf", "tree.pdf"}) {
        std::string const path = Fixture(name);
        std::vector<std::string> const ours = Ours(path);
        EXPECT_FALSE(ours.empty()) << name;
        std::vector<std::string> qpdf = Peer("fields " + ShellQuote(path));
        for (auto& line : qpdf)
            if (name == "fitz.pdf" && line.find("\tBtn\t0\tYes\t") != std::string::npos)
                line.replace(line.find("\tYes\t"), 5, "\tOff\t");
        EXPECT_EQ(Joined(ours), Joined(qpdf)) << name;
    }
}

// The faulty tree: what we keep equals what qpdf lists, except the name with a period
// (refused by the tree) and the field under a Parent cycle, which we name by the tree
// (cycle.spin) and qpdf by the cycle (back.cycle.spin). Duplicates keep their first.
TEST(FormsPeers, FaultyTreeKeepsWhatItMustAndEnds)
{
    REQUIRE_PEERS();
    std::string const path = Fixture("faulty.pdf");
    CLogCapture log({"rudadu"});
    std::vector<std::string> const ours = Ours(path);
    std::vector<std::string> qpdf;
    for (auto const& line : Peer("fields --first " + ShellQuote(path))) {
        std::string const name = line.substr(0, line.find('\t'));
        if (name == "a.b")
            continue;
        qpdf.push_back(name == "back.cycle.spin" ? line.substr(std::string("back.").size()) : line);
    }
    std::sort(qpdf.begin(), qpdf.end());
    EXPECT_EQ(Joined(ours), Joined(qpdf));
    EXPECT_EQ(log.Count("Duplicate form field identifier."), 2);
    EXPECT_GE(log.Count("Form field already has a parent."), 2); // "a.b" and the empty name
    EXPECT_EQ(log.Count("Skipping corrupt form field that lacks \"T\"."), 1);
    EXPECT_EQ(log.Count("Skipping form field of unknown type or signature field"), 2);
    EXPECT_EQ(log.Count("Form field is merged with widget that does not belong to any page."), 1);
}

TEST(FormsPeers, ChangesWrittenAreReadByEveryPeer)
{
    REQUIRE_PEERS();
    std::string const path = Copy("reportlab.pdf", "reportlab-changed.pdf");
    {
        COpened document(path, true);
        ASSERT_TRUE(document.IsOpen());
        CFormFieldRoot* const pRoot = document->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        EXPECT_TRUE(Find<CTextField>(pRoot, u"name")->SetText(U(u"Grüße € ✓").c_str()));
        EXPECT_TRUE(Find<CTextField>(pRoot, u"notes")->SetText(U(u"two words").c_str()));
        EXPECT_TRUE(Find<CCombTextField>(pRoot, u"code")->SetText(U(u"ZZ9").c_str()));
        EXPECT_FALSE(Find<CCombTextField>(pRoot, u"code")->SetText(U(u"1234567").c_str())); // MaxLen 6
        EXPECT_TRUE(Find<CTextField>(pRoot, u"later")->SetText(nullptr));
        Find<CCheckBoxField>(pRoot, u"agree")->SetChecked(false);
        Find<CCheckBoxField>(pRoot, u"spam")->SetChecked(true);
        auto* const pColour = Find<CRadioButtonField>(pRoot, u"colour");
        ASSERT_NE(pColour, nullptr);
        EXPECT_EQ(pColour->GetButtons().size(), 4);
        EXPECT_TRUE(pColour->SetChosenButton(Button(pColour, "black")));
        auto* const pPick = Find<CListBoxField>(pRoot, u"pick");
        ASSERT_NE(pPick, nullptr);
        pPick->ClearChosenItems();
        EXPECT_TRUE(pPick->AppendChosenItem(Item(pPick, "Bravo")));
        EXPECT_TRUE(pPick->AppendChosenItem(Item(pPick, "Delta")));
        auto* const pCity = Find<CComboBoxField>(pRoot, u"city");
        ASSERT_NE(pCity, nullptr);
        EXPECT_TRUE(pCity->SetChosenItem(Item(pCity, "Charlie")));
        document->SetModified();
    }
    ExpectCheckClean(path);
    ExpectPeersRead(path, {{"name", "Grüße € ✓"},
                           {"notes", "two words"},
                           {"code", "ZZ9"},
                           {"later", ""},
                           {"agree", "Off"},
                           {"spam", "Yes"},
                           {"colour", "black"},
                           {"pick", "Bravo|Delta"},
                           {"city", "Charlie"}});
    EXPECT_EQ(Joined(Ours(path)), Joined(Peer("fields " + ShellQuote(path))));
}

// The hand-made tree: inherited MaxLen and Q, a UTF-16 name, an export text in Opt
// (pdftk reads the state 0 as the text), [export display] pairs, a comb field.
TEST(FormsPeers, ChangesInAHandMadeTreeAreReadByEveryPeer)
{
    REQUIRE_PEERS();
    std::string const path = Copy("tree.pdf", "tree-changed.pdf");
    {
        COpened document(path, true);
        ASSERT_TRUE(document.IsOpen());
        CFormFieldRoot* const pRoot = document->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        auto* const pStreet = Find<CTextField>(pRoot, u"person.address.street");
        ASSERT_NE(pStreet, nullptr);
        EXPECT_EQ(pStreet->GetMaxLen(), 40);
        EXPECT_EQ(pStreet->GetQuadding(), 1);
        EXPECT_TRUE(pStreet->SetText(U(u"Hauptstraße 7").c_str()));
        EXPECT_TRUE(Find<CTextField>(pRoot, u"Straße ✓")->SetText(U(u"нов ✓").c_str()));
        EXPECT_TRUE(Find<CCombTextField>(pRoot, u"pin")->SetText(U(u"9876").c_str()));
        // a.b stops at the terminal field a.
        EXPECT_EQ(pRoot->Lookup(U(u"pin.extra").c_str()), pRoot->Lookup(U(u"pin").c_str()));
        auto* const pOptIn = Find<CCheckBoxField>(pRoot, u"choices.opt_in");
        ASSERT_NE(pOptIn, nullptr);
        EXPECT_EQ(Utf8(pOptIn->GetCheckedExportName()), "Ja");
        pOptIn->SetChecked(false);
        auto* const pSize = Find<CRadioButtonField>(pRoot, u"choices.size");
        ASSERT_NE(pSize, nullptr);
        EXPECT_TRUE(pSize->SetChosenButton(Button(pSize, "S")));
        auto* const pFruit = Find<CListBoxField>(pRoot, u"fruit");
        ASSERT_NE(pFruit, nullptr);
        pFruit->ClearChosenItems();
        EXPECT_TRUE(pFruit->AppendChosenItem(Item(pFruit, "b")));
        auto* const pDrink = Find<CComboBoxField>(pRoot, u"drink");
        ASSERT_NE(pDrink, nullptr);
        EXPECT_TRUE(pDrink->SetChosenItem(Item(pDrink, "Tea")));
        document->SetModified();
    }
    ExpectCheckClean(path);
    ExpectPeersRead(path, {{"person.address.street", "Hauptstraße 7"},
                           {"Straße ✓", "нов ✓"},
                           {"pin", "9876"},
                           {"person.name", "Jane"},
                           {"choices.opt_in", "Off"},
                           {"choices.size", "S"},
                           {"fruit", "b"},
                           {"drink", "Tea"}});
    EXPECT_EQ(Joined(Ours(path)), Joined(Peer("fields " + ShellQuote(path))));
}

// Checked again, the opt_in box reads as its export text in pdftk and its state in the
// others; the other box of the pdftk-filled form toggles back.
TEST(FormsPeers, CheckedBoxesReadAsStateOrExportText)
{
    REQUIRE_PEERS();
    std::string const tree = Copy("tree.pdf", "tree-checked.pdf");
    std::string const filled = Copy("filled.pdf", "filled-checked.pdf");
    for (std::string const& path : {tree, filled}) {
        COpened document(path, true);
        ASSERT_TRUE(document.IsOpen());
        CFormFieldRoot* const pRoot = document->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        bool const bTree = path == tree;
        auto* const pBox = Find<CCheckBoxField>(pRoot, bTree ? u"choices.opt_in" : u"agree");
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->IsChecked(), bTree);
        pBox->SetChecked(!bTree);
        pBox->SetChecked(true);
        document->SetModified();
    }
    ExpectPeersRead(tree, {{"choices.opt_in", "0", "Ja"}});
    ExpectPeersRead(filled, {{"agree", "Yes"}, {"spam", "Yes"}, {"colour", "blue"}});
    ExpectCheckClean(tree);
    ExpectCheckClean(filled);
}

// Values that disagree with the widgets' states or the options: the load logs each and
// rewrites V where it decides the state; stored, qpdf reads the repaired values.
TEST(FormsPeers, RepairsAreReadBackByQpdf)
{
    REQUIRE_PEERS();
    std::string const path = Copy("repairs.pdf", "repairs-stored.pdf");
    {
        CLogCapture log({"rudadu"});
        COpened document(path, true);
        ASSERT_TRUE(document.IsOpen());
        CFormFieldRoot* const pRoot = document->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        EXPECT_EQ(log.Count("Check box field has inconsistent appearance state."), 1);
        EXPECT_EQ(log.Count("Radio button field has inconsistent appearance state."), 1);
        EXPECT_EQ(log.Count("More than one selected item in choice field but MultiSelect field flag is not set."), 1);
        EXPECT_EQ(log.Count("Selected item in choice field not found in Opt array."), 1);
        EXPECT_EQ(log.Count("Choice field's ComboBox flag is set but V does not contain a text string"), 1);
        document->SetModified();
    }
    ExpectCheckClean(path);
    std::vector<std::string> const qpdf = Peer("fields " + ShellQuote(path));
    EXPECT_EQ(Joined(qpdf), "box\tBtn\t0\tYes\t\t-\t1\n"
                            "combo\tCh\t131072\t\tp|q\t-\t1\n"
                            "many\tCh\t2097152\tp|r\tp|q|r\t-\t1\n"
                            "radio\tBtn\t49152\tB\t\t-\t1,1\n"
                            "stray\tCh\t0\tzz\tp|q\t-\t1\n");
    // Loaded again, nothing is left to repair.
    CLogCapture log({"rudadu"});
    std::vector<std::string> ours = Ours(path);
    EXPECT_EQ(log.Count("inconsistent appearance state"), 0);
    EXPECT_EQ(log.Count("MultiSelect"), 0);
    // Our stray list box chooses nothing for the unknown value that qpdf reads as it is.
    for (auto& line : ours)
        if (line.rfind("stray\t", 0) == 0)
            line = "stray\tCh\t0\tzz\tp|q\t-\t1";
    EXPECT_EQ(Joined(ours), Joined(qpdf));
}
