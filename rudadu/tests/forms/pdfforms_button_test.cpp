// Push buttons and check boxes: the check box's state, on-state and export names and the
// repairs of its load (each message, the rewritten V read back by qpdf), its commit (V,
// Opt and every widget's AS), new widgets with their first appearances, copies, and push
// buttons made new and loaded again. Changed files are judged by qpdf, pypdf and pdftk.
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/forms/pdfforms.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

bool HavePeers()
{
    int status = 0;
    RunCommand("/usr/bin/python3 -c 'import pikepdf, reportlab, fitz, pypdf' >/dev/null 2>&1", &status);
    return status == 0 && vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftk");
}

// The fixtures of pdfforms_button_fixtures.py, made once per run.
std::string const& Fixtures()
{
    static std::string const s_dir = [] {
        std::string const dir = vorlex_test::NewScratchFolder("buttons");
        int status = 0;
        std::string const out =
            RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfforms_button_fixtures.py") +
                           " " + ShellQuote(dir) + " 2>&1",
                       &status);
        EXPECT_EQ(status, 0) << out;
        return dir;
    }();
    return s_dir;
}

// A copy of a fixture, opened for an update of the copy.
class COpened {
public:
    explicit COpened(std::string const& fixture)
    {
        m_path = vorlex_test::ScratchPath("button-" + std::to_string(++s_nFiles) + "-" + fixture + ".pdf");
        vorlex_test::WriteFile(m_path, vorlex_test::ReadFile(Fixtures() + "/" + fixture + ".pdf"));
        m_pStream = pdfdoctest::ReadWriteStream(m_path);
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), true);
    }
    ~COpened()
    {
        if (m_bOpen)
            m_document.Close();
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }
    std::string const& Path() const { return m_path; }
    // Saves and ends the document: the form is stored and the revision written. Field
    // changes alone leave the document unmodified, so the save is asked for.
    bool Close()
    {
        m_bOpen = false;
        m_document.SetModified();
        return m_document.Close();
    }
    CFormField* Field(char const* szName)
    {
        CFormFieldRoot* const pRoot = m_document.GetFormFields();
        return pRoot ? pRoot->Lookup(vorlex_test::U8(szName).c_str()) : nullptr;
    }
    CCheckBoxField* Box(char const* szName) { return dynamic_cast<CCheckBoxField*>(Field(szName)); }

private:
    static inline int s_nFiles = 0;
    std::string m_path;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

// What the peers read, by field name: qpdf value, qpdf appearance states, pypdf V,
// pdftk value, pdftk states (pdfforms_button_peers.py); "?" for the others when only
// qpdf is asked.
std::map<std::string, std::vector<std::string>> Peers(std::string const& path, bool bQpdfOnly = false)
{
    std::string const out = RunCommand("/usr/bin/python3 " +
                                       ShellQuote(vorlex_test::SourceDir() + "/pdfforms_button_peers.py") + " " +
                                       ShellQuote(path) + (bQpdfOnly ? " --qpdf" : "") + " 2>/dev/null");
    std::map<std::string, std::vector<std::string>> fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cols;
        std::istringstream in(line);
        for (std::string col; std::getline(in, col, '\t');)
            cols.push_back(col);
        if (cols.size() == 6)
            fields[cols[0]] = std::vector<std::string>(cols.begin() + 1, cols.end());
    }
    return fields;
}

std::string QpdfCheck(std::string const& path)
{
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    return status == 0 ? std::string() : out;
}

// The entry as text: "/Name", "(string)", "[a b]" for an array of strings or names, "-"
// for none.
std::string Entry(PDF::CObject* pDict, char const* szKey)
{
    CObjectPtr const p = pDict->GetEntry(szKey);
    if (!p)
        return "-";
    if (p->IsName())
        return std::string("/") + p->GetName();
    if (p->IsString())
        return "(" + std::string(p->GetStringValue().ToStringView()) + ")";
    if (p->IsArray()) {
        std::string out = "[";
        for (int i = 0; i < p->GetSize(); ++i) {
            out += i ? " " : "";
            CObjectPtr const e = p->GetAt(i);
            out += e->IsName() ? std::string("/") + e->GetName()
                               : "(" + std::string(e->GetStringValue().ToStringView()) + ")";
        }
        return out + "]";
    }
    return "?";
}

std::string States(CTerminalFormField* pField)
{
    std::string out;
    for (int i = 0; i < pField->GetWidgetCount(); ++i) {
        char const* const sz = pField->GetWidget(i)->GetAppearanceState();
        out += (i ? "," : "") + std::string(sz ? sz : "-");
    }
    return out;
}

char const* const c_aszMessages[] = {
    "Check box field has multiple widgets with differing appearance states.",
    "Check box field has 1 named appearances.",
    "Check box field has 3 named appearances.",
    "Check box field has multiple widgets with differing 'on' state names.",
    "Check box field 'on' state name has non-UTF8 characters.",
    "Check box field lacks appearances.",
    "Check box field has inconsistent appearance state.",
};

} // namespace

// Each hand-made box: its state, names and messages after the load, and V as qpdf reads
// it once the document is stored.
TEST(PdfFormsButton, CheckBoxLoadRepairs)
{
    if (!HavePeers())
        GTEST_SKIP() << "pikepdf, reportlab, PyMuPDF and pypdf under /usr/bin/python3, qpdf and pdftk are needed";
    struct SCase {
        char const* szFile;
        bool bChecked;
        char const* szOnState;
        std::u16string export_;
        int aMessages[7]; // counts of c_aszMessages
        char const* szV;  // V in the dictionary after the load
        char const* szQpdfV;
        bool bRegular;
    };
    SCase const aCases[] = {
        {"same", true, "Yes", u"Yes", {0, 0, 0, 0, 0, 0, 0}, "/Yes", "/Yes", true},
        {"differ", false, "Yes", u"Yes", {1, 0, 0, 0, 0, 0, 0}, "/Off", "/Off", true},
        // The widgets take their missing AS from V (Off) when they load.
        {"noas", false, "Yes", u"Yes", {0, 0, 0, 0, 0, 0, 0}, "/Off", "/Off", true},
        {"noasnov", true, "Yes", u"Yes", {0, 0, 0, 0, 0, 0, 1}, "/Yes", "/Yes", false},
        {"mergednov", true, "Yes", u"Yes", {0, 0, 0, 0, 0, 0, 1}, "/Yes", "/Yes", false},
        {"ja", true, "1", u"Ja", {0, 0, 0, 0, 0, 0, 0}, "/1", "/1", true},
        {"three", true, "A", u"A", {0, 0, 1, 1, 0, 0, 0}, "/A", "/A", true},
        {"nonutf8", true, "\xE9", u"\u00E9", {0, 0, 0, 0, 1, 0, 0}, "/\xE9", nullptr, true},
        {"lacks", true, "Yes", u"Yes", {0, 1, 0, 0, 0, 1, 0}, "/Yes", "/Yes", true},
        {"vmissing", true, "Yes", u"Yes", {0, 0, 0, 0, 0, 0, 1}, "/Yes", "/Yes", true},
        {"vstring", true, "Yes", u"Yes", {0, 0, 0, 0, 0, 0, 0}, "(Off)", "u:Off", true},
        {"offyes", false, "Yes", u"Yes", {0, 0, 0, 0, 0, 0, 1}, "/Off", "/Off", true},
        {"optstring", true, "Yes", u"", {0, 0, 0, 0, 0, 0, 0}, "/Yes", "/Yes", true},
        {"optinherit", true, "Yes", u"Oui", {0, 0, 0, 0, 0, 0, 0}, "/Yes", "/Yes", true},
        {"unicodename", true, "Gr\xC3\xBC\xC3\x9F", u"Grüß", {0, 0, 0, 0, 0, 0, 0}, "/Gr\xC3\xBC\xC3\x9F",
         "/Gr\xC3\xBC\xC3\x9F", true},
    };
    for (SCase const& c : aCases) {
        SCOPED_TRACE(c.szFile);
        COpened doc(c.szFile);
        ASSERT_TRUE(doc.IsOpen());
        std::string const name = std::string(c.szFile) == "optinherit" ? "grp.cb" : "cb";
        vorlex_test::CLogCapture log({"rudadu"});
        CCheckBoxField* const pBox = doc.Box(name.c_str());
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->GetFieldType(), 5);
        EXPECT_FALSE(pBox->IsModified());
        EXPECT_EQ(pBox->IsChecked(), c.bChecked);
        EXPECT_EQ(pBox->IsRegular(), c.bRegular);
        EXPECT_STREQ(pBox->GetOnStateName(), c.szOnState);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(pBox->GetCheckedExportName())), c.export_);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(log.Count(c_aszMessages[i]), c.aMessages[i]) << c_aszMessages[i];
        EXPECT_EQ(Entry(pBox->GetObject(), "V"), c.szV);
        // A box that is on shows its on state on the first widget.
        if (c.bChecked) {
            EXPECT_STREQ(pBox->GetWidget(0)->GetAppearanceState(), c.szOnState);
        }
        std::string const path = doc.Path();
        ASSERT_TRUE(doc.Close());
        if (c.szQpdfV) {
            auto const peers = Peers(path, true);
            ASSERT_EQ(peers.count(name), 1u);
            EXPECT_EQ(peers.at(name)[0], c.szQpdfV);
        }
    }
}

// SetChecked marks only; Commit writes V, every widget's AS and Opt (none when the
// export text is the on-state name).
TEST(PdfFormsButton, CheckBoxCommit)
{
    if (!HavePeers())
        GTEST_SKIP() << "pikepdf, reportlab, PyMuPDF and pypdf under /usr/bin/python3, qpdf and pdftk are needed";
    {
        COpened doc("same");
        CCheckBoxField* const pBox = doc.Box("cb");
        ASSERT_NE(pBox, nullptr);
        pBox->SetChecked(true);
        EXPECT_TRUE(pBox->IsModified());
        EXPECT_EQ(Entry(pBox->GetObject(), "Opt"), "[(Yes)]");
        pBox->Commit();
        EXPECT_FALSE(pBox->IsModified());
        EXPECT_EQ(Entry(pBox->GetObject(), "Opt"), "-");
        EXPECT_EQ(Entry(pBox->GetObject(), "FT"), "/Btn");
        pBox->SetChecked(false);
        EXPECT_EQ(Entry(pBox->GetObject(), "V"), "/Yes");
        EXPECT_EQ(States(pBox), "Yes,Yes");
        pBox->Commit();
        EXPECT_EQ(Entry(pBox->GetObject(), "V"), "/Off");
        EXPECT_EQ(States(pBox), "Off,Off");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Entry(pBox->GetWidget(i)->GetObject(), "AS"), "/Off");
        std::string const path = doc.Path();
        ASSERT_TRUE(doc.Close());
        auto const peers = Peers(path);
        ASSERT_EQ(peers.count("cb"), 1u);
        EXPECT_EQ(peers.at("cb"), (std::vector<std::string>{"/Off", "/Off,/Off", "/Off", "Off", "Off,Yes"}));
        EXPECT_EQ(QpdfCheck(path), "");
    }
    {
        // Merged with its widget: Opt keeps the export text, and a second commit still
        // reaches V and AS through the widget's store.
        COpened doc("ja");
        CCheckBoxField* const pBox = doc.Box("cb");
        ASSERT_NE(pBox, nullptr);
        EXPECT_TRUE(pBox->IsMergedWithWidget());
        pBox->SetChecked(true);
        pBox->Commit();
        EXPECT_EQ(Entry(pBox->GetObject(), "Opt"), "[(Ja)]");
        EXPECT_EQ(Entry(pBox->GetObject(), "V"), "/1");
        pBox->SetChecked(false);
        pBox->Commit();
        EXPECT_EQ(Entry(pBox->GetObject(), "V"), "/Off");
        EXPECT_EQ(Entry(pBox->GetObject(), "AS"), "/Off");
        EXPECT_EQ(Entry(pBox->GetObject(), "Opt"), "[(Ja)]");
        std::string const path = doc.Path();
        ASSERT_TRUE(doc.Close());
        auto const peers = Peers(path);
        ASSERT_EQ(peers.count("cb"), 1u);
        EXPECT_EQ(peers.at("cb")[0], "/Off");
        EXPECT_EQ(peers.at("cb")[1], "/Off");
        EXPECT_EQ(peers.at("cb")[2], "/Off");
        EXPECT_EQ(QpdfCheck(path), "");
    }
}

// Boxes made by reportlab and PyMuPDF: ours agree with qpdf and pdftk on load; toggled and
// stored, qpdf, pypdf and pdftk read the new states.
TEST(PdfFormsButton, CheckBoxesOfOtherMakers)
{
    if (!HavePeers())
        GTEST_SKIP() << "pikepdf, reportlab, PyMuPDF and pypdf under /usr/bin/python3, qpdf and pdftk are needed";
    for (char const* szFile : {"reportlab", "fitz"}) {
        SCOPED_TRACE(szFile);
        COpened doc(szFile);
        ASSERT_TRUE(doc.IsOpen());
        auto const before = Peers(Fixtures() + "/" + szFile + ".pdf");
        ASSERT_EQ(before.size(), 2u);
        std::map<std::string, bool> toggled;
        for (auto const& [name, cols] : before) {
            CCheckBoxField* const pBox = doc.Box(name.c_str());
            ASSERT_NE(pBox, nullptr) << name;
            // qpdf's appearance state and pdftk's states: the on state is the one not Off.
            EXPECT_EQ(pBox->IsChecked(), cols[1] != "/Off") << name;
            std::string const on = cols[4].substr(0, cols[4].find(',')) == "Off"
                                       ? cols[4].substr(cols[4].find(',') + 1)
                                       : cols[4].substr(0, cols[4].find(','));
            EXPECT_EQ(pBox->GetOnStateName(), on) << name;
            toggled[name] = !pBox->IsChecked();
            pBox->SetChecked(!pBox->IsChecked());
        }
        std::string const path = doc.Path();
        ASSERT_TRUE(doc.Close());
        auto const after = Peers(path);
        for (auto const& [name, bOn] : toggled) {
            ASSERT_EQ(after.count(name), 1u) << name;
            std::string const state = bOn ? "Yes" : "Off";
            EXPECT_EQ(after.at(name), (std::vector<std::string>{"/" + state, "/" + state, "/" + state, state,
                                                                before.at(name)[4]}))
                << name;
        }
        EXPECT_EQ(QpdfCheck(path), "");
    }
}

// A new box: CreateNewWidget gives the widget Off and Yes for N and D (no R), a white
// background and a black border, and the state Off while unchecked; stored on a page the
// peers read it as a check box.
TEST(PdfFormsButton, NewCheckBoxWidget)
{
    if (!HavePeers())
        GTEST_SKIP() << "pikepdf, reportlab, PyMuPDF and pypdf under /usr/bin/python3, qpdf and pdftk are needed";
    COpened doc("push");
    ASSERT_TRUE(doc.IsOpen());
    CFormFieldRoot* const pRoot = doc->GetFormFields(true);
    ASSERT_NE(pRoot, nullptr);
    RUV::CObjectPtr<CCheckBoxField> const pBox(new CCheckBoxField(doc.get()));
    EXPECT_FALSE(pBox->IsModified());
    EXPECT_STREQ(pBox->GetOnStateName(), "");
    EXPECT_EQ(Entry(pBox->GetObject(), "FT"), "/Btn");
    EXPECT_EQ(Entry(pBox->GetObject(), "V"), "/Off");
    ASSERT_EQ(pRoot->AddChild(vorlex_test::U(u"nb").c_str(), pBox.get()), 0);
    CWidgetAnnotation* const pWidget = pBox->CreateNewWidget(CRect(100, 100, 120, 120));
    ASSERT_NE(pWidget, nullptr);
    EXPECT_TRUE(pBox->IsRegular());
    EXPECT_STREQ(pBox->GetOnStateName(), "Yes");
    EXPECT_STREQ(pWidget->GetAppearanceState(), "Off");
    EXPECT_EQ(pBox->GetWidgetCount(), 1);
    for (int nKey : {0, 2})
        for (char const* szState : {"Off", "Yes"})
            EXPECT_TRUE(pWidget->GetAppearance(nKey, szState)) << nKey << szState;
    EXPECT_FALSE(pWidget->GetAppearance(1, "Yes"));
    ASSERT_NE(pWidget->GetAppearanceCharacts(), nullptr);
    ASSERT_NE(pWidget->GetAppearanceCharacts()->GetBackgroundColor(), nullptr);
    EXPECT_EQ(pWidget->GetAppearanceCharacts()->GetBackgroundColor()->m_nCount, 1);
    EXPECT_EQ(pWidget->GetAppearanceCharacts()->GetBackgroundColor()->m_aComponents[0], 1.0);
    EXPECT_EQ(pWidget->GetAppearanceCharacts()->GetBorderColor()->m_nCount, 1);
    EXPECT_EQ(pWidget->GetAppearanceCharacts()->GetBorderColor()->m_aComponents[0], 0.0);
    // Put on page 1 and checked.
    CPage_new* const pPage = doc->GetPageNew(doc->GetPage(1));
    ASSERT_NE(pPage, nullptr);
    ASSERT_TRUE(pPage->AddAnnot(pWidget));
    pBox->RegisterPageForWidget(pWidget, pPage);
    EXPECT_EQ(pBox->GetPage(0), pPage);
    pBox->SetChecked(true);
    pBox->Commit();
    EXPECT_STREQ(pWidget->GetAppearanceState(), "Yes");
    EXPECT_EQ(Entry(pBox->GetObject(), "V"), "/Yes");
    // No export text of its own: the on state stands for it, so no Opt is written.
    EXPECT_EQ(Entry(pBox->GetObject(), "Opt"), "-");
    // Unmodified, a commit changes nothing.
    pBox->GetObject()->AddEntry("V", CObjectPtr(new CNameObject("Marker")));
    EXPECT_EQ(pBox->Commit(), pBox->GetObject());
    EXPECT_EQ(Entry(pBox->GetObject(), "V"), "/Marker");
    pBox->SetChecked(true);
    std::string const path = doc.Path();
    ASSERT_TRUE(doc.Close());
    auto const peers = Peers(path);
    ASSERT_EQ(peers.count("nb"), 1u);
    EXPECT_EQ(peers.at("nb"), (std::vector<std::string>{"/Yes", "/Yes", "/Yes", "Yes", "Off,Yes"}));
    EXPECT_EQ(QpdfCheck(path), "");
    // Loaded again: the same box, without a message.
    vorlex_test::CLogCapture log({"rudadu"});
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument again(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(again.Open(pStream.get(), CTextString(), false));
    ASSERT_NE(again.GetFormFields(), nullptr);
    auto* const pLoaded = dynamic_cast<CCheckBoxField*>(again.GetFormFields()->Lookup(vorlex_test::U(u"nb").c_str()));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_TRUE(pLoaded->IsChecked());
    EXPECT_STREQ(pLoaded->GetOnStateName(), "Yes");
    for (char const* szMessage : c_aszMessages)
        EXPECT_EQ(log.Count(szMessage), 0) << szMessage;
    again.Close();
}

// Copies into another document carry the state and names (FT, V and Opt written at once);
// AddWidget gives an added widget the field's state.
TEST(PdfFormsButton, CopiedCheckBox)
{
    if (!HavePeers())
        GTEST_SKIP() << "pikepdf, reportlab, PyMuPDF and pypdf under /usr/bin/python3, qpdf and pdftk are needed";
    COpened doc("ja");
    CCheckBoxField* const pSource = doc.Box("cb");
    ASSERT_NE(pSource, nullptr);
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument output(&handler);
    ASSERT_TRUE(output.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                              nullptr, PDF::CString(), false));
    ASSERT_NE(output.GetFormFields(true), nullptr);
    ASSERT_TRUE(output.GetFile()->AddInputFile(doc->GetFile()));
    RUV::CObjectPtr<CCheckBoxField> const pCopy(new CCheckBoxField(&output, *pSource));
    EXPECT_FALSE(pCopy->IsModified());
    EXPECT_TRUE(pCopy->IsChecked());
    EXPECT_STREQ(pCopy->GetOnStateName(), "1");
    EXPECT_EQ(vorlex_test::A(pCopy->GetCheckedExportName()), "Ja");
    EXPECT_EQ(pCopy->GetWidgetCount(), 0);
    EXPECT_EQ(Entry(pCopy->GetObject(), "FT"), "/Btn");
    EXPECT_EQ(Entry(pCopy->GetObject(), "V"), "/1");
    EXPECT_EQ(Entry(pCopy->GetObject(), "Opt"), "[(Ja)]");
    EXPECT_EQ(pSource->GetOutputFormField(output.GetFormFields()), pCopy.get());
    RUV::CObjectPtr<CWidgetAnnotation> const pWidget(new CWidgetAnnotation(CObjectPtr(pCopy->GetObject())));
    pCopy->AddWidget(pWidget.get(), nullptr);
    EXPECT_EQ(pCopy->GetWidgetCount(), 1);
    EXPECT_STREQ(pWidget->GetAppearanceState(), "1");
    ASSERT_NE(pWidget->GetObject(), nullptr);
    EXPECT_EQ(Entry(pWidget->GetObject(), "AS"), "/1");
    output.Close();
}

// Push buttons: a loaded one is type 4 and unmodified; a new one commits Ff 65536 and FT
// Btn, and stored with a widget it loads again as a push button.
TEST(PdfFormsButton, PushButton)
{
    if (!HavePeers())
        GTEST_SKIP() << "pikepdf, reportlab, PyMuPDF and pypdf under /usr/bin/python3, qpdf and pdftk are needed";
    std::string path;
    {
        COpened doc("push");
        ASSERT_TRUE(doc.IsOpen());
        CFormField* const pLoaded = doc.Field("go");
        ASSERT_NE(pLoaded, nullptr);
        EXPECT_EQ(pLoaded->GetFieldType(), 4);
        EXPECT_NE(dynamic_cast<CPushButtonField*>(pLoaded), nullptr);
        EXPECT_FALSE(pLoaded->IsModified());
        {
            // A copy into another document: FT and Ff written at once, no widgets.
            vorlex_test::CRecordingHandler handler;
            PDF::CDocument output(&handler);
            ASSERT_TRUE(output.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                      nullptr, nullptr, PDF::CString(), false));
            ASSERT_NE(output.GetFormFields(true), nullptr);
            ASSERT_TRUE(output.GetFile()->AddInputFile(doc->GetFile()));
            RUV::CObjectPtr<CPushButtonField> const pCopy(
                new CPushButtonField(&output, *static_cast<CPushButtonField*>(pLoaded)));
            EXPECT_FALSE(pCopy->IsModified());
            EXPECT_EQ(pCopy->GetWidgetCount(), 0);
            ASSERT_NE(pCopy->GetObject(), nullptr);
            EXPECT_EQ(Entry(pCopy->GetObject(), "FT"), "/Btn");
            EXPECT_EQ(pCopy->GetObject()->GetEntry("Ff")->GetIntegerValue(), 65536);
            output.Close();
        }
        RUV::CObjectPtr<CPushButtonField> const pNew(new CPushButtonField(doc.get()));
        EXPECT_FALSE(pNew->IsModified());
        EXPECT_EQ(pNew->GetFlags(), 65536);
        EXPECT_EQ(Entry(pNew->GetObject(), "FT"), "/Btn");
        EXPECT_EQ(pNew->GetObject()->GetEntry("Ff")->GetIntegerValue(), 65536);
        ASSERT_EQ(doc->GetFormFields()->AddChild(vorlex_test::U(u"fresh").c_str(), pNew.get()), 0);
        CWidgetAnnotation* const pWidget = pNew->CreateNewWidget(CRect(20, 60, 80, 80));
        ASSERT_NE(pWidget, nullptr);
        // No appearance states for push buttons.
        EXPECT_EQ(pWidget->GetAppearanceNamesCount(), 0);
        CPage_new* const pPage = doc->GetPageNew(doc->GetPage(1));
        ASSERT_TRUE(pPage->AddAnnot(pWidget));
        pNew->RegisterPageForWidget(pWidget, pPage);
        path = doc.Path();
        ASSERT_TRUE(doc.Close());
    }
    EXPECT_EQ(QpdfCheck(path), "");
    auto const peers = Peers(path);
    EXPECT_EQ(peers.count("fresh"), 1u);
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument again(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(again.Open(pStream.get(), CTextString(), false));
    ASSERT_NE(again.GetFormFields(), nullptr);
    CFormField* const pFresh = again.GetFormFields()->Lookup(vorlex_test::U(u"fresh").c_str());
    ASSERT_NE(pFresh, nullptr);
    EXPECT_EQ(pFresh->GetFieldType(), 4);
    again.Close();
}
