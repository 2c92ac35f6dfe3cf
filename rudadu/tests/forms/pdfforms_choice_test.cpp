// List and combo boxes: the options of "Opt" with their export and display names, the
// choices read from "V", "I" and "TI" and the repairs logged on the way, the setters and
// what Commit writes. Fixtures are hand-made with pikepdf and written by reportlab; the
// options are compared with PyMuPDF's, the values after our changes and a new revision
// with qpdf --json, pypdf and pdftk, and qpdf --check judges the written files.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include "document/pdfdoc_testutil.h"
#include "pdfforms_text_testutil.h"

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::Utf8;

namespace {

std::u16string U16(std::string const& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        auto const c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        int n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// The UTF-16 text as a zero-terminated unit pointer for the field API.
class CU16 {
public:
    explicit CU16(std::string const& utf8) : m_text(U16(utf8)) {}
    operator unsigned short const*() const { return reinterpret_cast<unsigned short const*>(m_text.c_str()); }

private:
    std::u16string m_text;
};

std::string Primary(CChoiceItem const* pItem)
{
    if (!pItem)
        return "(none)";
    return pItem->GetExportName() ? Utf8(pItem->GetExportName()) : Utf8(pItem->GetDisplayName());
}

std::string Chosen(CListBoxField const& box)
{
    std::string out;
    for (int i = 0; i < box.GetChosenItems().size(); ++i)
        out += (i ? "," : "") + Primary(box.GetChosenItems()[i]);
    return "[" + out + "]";
}

std::string Options(CChoiceField const& field)
{
    std::string out;
    auto const& items = field.GetChoiceItems();
    for (int i = 0; i < items.size(); ++i) {
        CChoiceItem const* p = items[i];
        out += i ? ";" : "";
        out += p->GetExportName() ? Utf8(p->GetExportName()) + "=" + Utf8(p->GetDisplayName())
                                  : Utf8(p->GetDisplayName());
    }
    return out;
}

bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftk") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf, fitz, reportlab, pypdf' >/dev/null 2>&1; echo $?") ==
               "0\n";
}

std::string Script()
{
    return "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfforms_choice_fixtures.py");
}

// The fixtures, made once per run.
std::string const& Fixtures()
{
    static std::string const s_dir = [] {
        std::string const dir = vorlex_test::NewScratchFolder("choicefixtures");
        int status = 0;
        std::string const out = RunCommand(Script() + " make " + ShellQuote(dir) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return dir;
    }();
    return s_dir;
}

std::string Peer(char const* szMode, std::string const& path)
{
    return RunCommand(Script() + " " + szMode + " " + ShellQuote(path) + " 2>/dev/null");
}

std::string Raw(std::string const& path, std::string const& name)
{
    return RunCommand(Script() + " raw " + ShellQuote(path) + " " + ShellQuote(name) + " 2>&1");
}

// A document over a file: read-only, or for an update appended to the file.
class COpened {
public:
    COpened(std::string const& path, bool bUpdate)
    {
        InstallAnnotationClasses();
        m_pStream = bUpdate ? pdfdoctest::ReadWriteStream(path) : pdfdoctest::ReadStream(path);
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), bUpdate);
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }
    CFormFieldRoot* Root() { return m_document.GetFormFields(false); }
    template <class T>
    T* Field(char const* szName)
    {
        CFormFieldRoot* pRoot = Root();
        return pRoot ? dynamic_cast<T*>(pRoot->Lookup(CU16(szName))) : nullptr;
    }

private:
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

std::string CopyFixture(std::string const& name, std::string const& as)
{
    std::string const path = vorlex_test::ScratchPath(as);
    vorlex_test::WriteFile(path, vorlex_test::ReadFile(Fixtures() + "/" + name));
    return path;
}

// A new, empty document on a memory stream.
class CNewDocument {
public:
    CNewDocument()
    {
        m_document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                          nullptr, PDF::CString(), false);
        m_document.BeginDocument();
    }
    PDF::CDocument* get() { return &m_document; }

private:
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
};

std::string Text(CObjectPtr const& p)
{
    if (!p->IsString())
        return "?";
    return Utf8(CTextString(p->GetStringValue()).GetUnicode());
}

// "V", "I", "TI" and "Opt" of a dictionary in a short form.
std::string Entries(CObjectPtr const& pDict)
{
    auto const show = [](CObjectPtr const& p, auto const& self) -> std::string {
        if (!RUV::IsObjectAddress(p.get()) || p->GetType() == PDF::CObject::eNull)
            return "-";
        if (p->IsString())
            return "(" + Text(p) + ")";
        if (p->IsInteger())
            return std::to_string(p->GetIntegerValue());
        if (p->IsName())
            return std::string("/") + p->GetName();
        if (p->IsArray()) {
            std::string out = "[";
            for (int i = 0; i < p->GetSize(); ++i)
                out += (i ? " " : "") + self(p->GetAt(i), self);
            return out + "]";
        }
        return "?";
    };
    std::string out;
    for (char const* szKey : {"FT", "V", "I", "TI", "Opt"})
        out += std::string(out.empty() ? "" : " ") + szKey + "=" + show(pDict->GetEntry(szKey), show);
    return out;
}

} // namespace

// Every case of the hand-made file: the options equal PyMuPDF's, the choices those the
// values, indices and flags give, each repair logged once and the field left modified
// only where the load repaired it.
TEST(PdfFormsChoice, LoadsOptionsAndChoices)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftk, pikepdf, PyMuPDF, reportlab or pypdf missing";
    std::string const path = Fixtures() + "/cases.pdf";

    struct SCase {
        char const* szName;
        char const* szChosen;  // list boxes: the chosen primary names; combo boxes: the item or "~typed"
        int nTopIndex;
        bool bModified;
        char const* szMessage; // the one error logged while loading the field, or null
    };
    static SCase const aCases[] = {
        {"lb_e1", "[e1]", 0, false, nullptr},
        {"lb_disp", "[]", 0, false, "Selected item in choice field not found in Opt array."},
        {"lb_both", "[e1,Two]", 0, false, nullptr},
        {"lb_len", "[e1,Two]", 0, false, nullptr},
        {"lb_noi", "[]", 0, false, nullptr},
        {"lb_bad", "[e1,Two]", 0, false, "Index in I exceeds length of Opt array."},
        {"lb_multi", "[e1,Two]", 0, true,
         "More than one selected item in choice field but MultiSelect field flag is not set."},
        {"lb_ti", "[Two]", 3, false, nullptr},
        {"lb_repeat", "[Two,Two]", 0, false, nullptr},
        {"lb_uni", "[\xCE\xA9mega \xE2\x82\xAC]", 0, false, nullptr},
        {"grp.lst", "[x,z]", 0, false, nullptr},
        {"cb_other", "~Other", 0, false, nullptr},
        {"cb_arr", "e1", 0, false, nullptr},
        {"cb_name", "~", 0, true, "Choice field's ComboBox flag is set but V does not contain a text string"},
        {"cb_edit", "Two", 0, false, nullptr},
        {"cb_none", "~", 0, false, nullptr},
    };
    std::vector<std::string> messages;
    std::map<std::string, std::string> options;
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        COpened doc(path, false);
        ASSERT_TRUE(doc.IsOpen());
        ASSERT_NE(doc.Root(), nullptr);
        messages = log.Messages();
        for (SCase const& c : aCases) {
            SCOPED_TRACE(c.szName);
            auto* pField = doc.Field<CChoiceField>(c.szName);
            ASSERT_NE(pField, nullptr);
            EXPECT_EQ(pField->IsModified(), c.bModified);
            if (auto* pList = dynamic_cast<CListBoxField*>(pField)) {
                EXPECT_EQ(pList->GetFieldType(), CFormField::eTypeListBox);
                EXPECT_EQ(Chosen(*pList), c.szChosen);
                EXPECT_EQ(pList->GetTopIndex(), c.nTopIndex);
            } else {
                auto* pCombo = dynamic_cast<CComboBoxField*>(pField);
                ASSERT_NE(pCombo, nullptr);
                EXPECT_EQ(pCombo->GetFieldType(), CFormField::eTypeComboBox);
                std::string const got = pCombo->GetChosenItem()
                                            ? Primary(pCombo->GetChosenItem())
                                            : "~" + Utf8(pCombo->GetEditableItemName());
                EXPECT_EQ(got, c.szChosen);
            }
            if (std::string(c.szName).find('.') == std::string::npos)
                options[c.szName] = Options(*pField);
            for (int i = 0; i < pField->GetChoiceItems().size(); ++i) {
                EXPECT_EQ(pField->GetChoiceItems()[i]->GetIndex(), i);
                EXPECT_EQ(pField->GetChoiceItems()[i]->GetChoiceField(), pField);
            }
        }
        // The group's Ff (MultiSelect) is inherited and not written again.
        auto* pGroup = doc.Field<CListBoxField>("grp.lst");
        ASSERT_NE(pGroup, nullptr);
        EXPECT_TRUE(pGroup->FlagIsSet(CFormField::eFlagMultiSelect));
        EXPECT_EQ(pGroup->GetWidgetCount(), 2);
    }
    for (SCase const& c : aCases) {
        if (!c.szMessage)
            continue;
        int n = 0;
        for (auto const& m : messages)
            n += m.find(c.szMessage) != std::string::npos;
        EXPECT_EQ(n, 1) << c.szMessage;
    }
    EXPECT_EQ(messages.size(), 4u) << ::testing::PrintToString(messages);

    // PyMuPDF reads the options of the merged fields as we do.
    std::string ours;
    for (auto const& [name, text] : options)
        ours += name + "|" + (name.rfind("cb_", 0) == 0 ? "combo" : "list") + "|" + text + "\n";
    EXPECT_EQ(ours, Peer("fitz", path));
}

// reportlab's choice and list box: options as PyMuPDF reads them, values as qpdf does.
TEST(PdfFormsChoice, ReportlabFormAgainstPeers)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftk, pikepdf, PyMuPDF, reportlab or pypdf missing";
    std::string const path = Fixtures() + "/reportlab.pdf";
    COpened doc(path, false);
    ASSERT_TRUE(doc.IsOpen());
    auto* pCombo = doc.Field<CComboBoxField>("fruit");
    auto* pList = doc.Field<CListBoxField>("colours");
    ASSERT_NE(pCombo, nullptr);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ("colours|list|" + Options(*pList) + "\nfruit|combo|" + Options(*pCombo) + "\n", Peer("fitz", path));
    std::string const value = pCombo->GetChosenItem() ? Primary(pCombo->GetChosenItem()) : "-";
    EXPECT_EQ("colours|/Ch|" + std::to_string(pList->GetFlags()) + "|" + Chosen(*pList) + "\nfruit|/Ch|" +
                  std::to_string(pCombo->GetFlags()) + "|" + value + "\n",
              Peer("qpdf", path));
}

// The repairs written back: the list box that needed MultiSelect gets the flag, V as an
// array and I; the combo box whose V is a name loses it; fields not repaired keep their
// entries. qpdf, pypdf and pdftk read the new revision alike.
TEST(PdfFormsChoice, RepairsStoredAndReadByPeers)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftk, pikepdf, PyMuPDF, reportlab or pypdf missing";
    std::string const path = CopyFixture("cases.pdf", "choice-repaired.pdf");
    {
        COpened doc(path, true);
        ASSERT_TRUE(doc.IsOpen());
        ASSERT_NE(doc.Root(), nullptr);
        // A typed text that matches no option is written again once the field changes.
        auto* pOther = doc.Field<CComboBoxField>("cb_other");
        ASSERT_NE(pOther, nullptr);
        pOther->ChoiceItemIsModified();
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
    }
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(Raw(path, "cb_other"), "V=(Other) I=- TI=- Ff=131072 Opt=[[(e1) (Display 1)] (Two)]\n");
    EXPECT_EQ(Raw(path, "lb_multi"), "V=[(e1) (Two)] I=[0 1] TI=- Ff=2097152 Opt=[[(e1) (Display 1)] (Two)]\n");
    EXPECT_EQ(Raw(path, "cb_name"), "V=- I=- TI=- Ff=131072 Opt=[[(e1) (Display 1)] (Two)]\n");
    EXPECT_EQ(Raw(path, "lb_disp"), "V=(Display 1) I=- TI=- Ff=- Opt=[[(e1) (Display 1)] (Two)]\n");
    std::string const qpdf = Peer("qpdf", path);
    EXPECT_NE(qpdf.find("lb_multi|/Ch|2097152|[e1,Two]\n"), std::string::npos) << qpdf;
    EXPECT_NE(qpdf.find("cb_name|/Ch|131072|-\n"), std::string::npos) << qpdf;
    std::string const pypdf = Peer("pypdf", path);
    EXPECT_NE(pypdf.find("cb_name|-\n"), std::string::npos) << pypdf;
}

// Our changes in a new revision: list selections, a chosen and a typed combo value, a
// new option; qpdf, pypdf and pdftk read the new values, qpdf --check is clean.
TEST(PdfFormsChoice, ChangesReadByPeers)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftk, pikepdf, PyMuPDF, reportlab or pypdf missing";
    std::string const path = CopyFixture("cases.pdf", "choice-changed.pdf");
    {
        COpened doc(path, true);
        ASSERT_TRUE(doc.IsOpen());
        auto* pList = doc.Field<CListBoxField>("lb_noi");
        auto* pGroup = doc.Field<CListBoxField>("grp.lst");
        auto* pSingle = doc.Field<CListBoxField>("lb_e1");
        auto* pCombo = doc.Field<CComboBoxField>("cb_other");
        auto* pEdit = doc.Field<CComboBoxField>("cb_edit");
        auto* pUni = doc.Field<CListBoxField>("lb_uni");
        ASSERT_TRUE(pList && pGroup && pSingle && pCombo && pEdit && pUni);
        EXPECT_TRUE(pList->AppendChosenItem(pList->GetChoiceItems()[1]));
        EXPECT_TRUE(pList->AppendChosenItem(pList->GetChoiceItems()[0]));
        pGroup->ClearChosenItems();
        EXPECT_TRUE(pGroup->AppendChosenItem(pGroup->GetChoiceItems()[1]));
        pSingle->ClearChosenItems();
        auto* pTop = doc.Field<CListBoxField>("lb_ti");
        ASSERT_NE(pTop, nullptr);
        pTop->ClearChosenItems();
        EXPECT_TRUE(pCombo->SetChosenItem(pCombo->GetChoiceItems()[1]));
        pEdit->SetEditableItemName(CU16("typed \xC3\xBC"));
        CChoiceItem* pNew = pUni->AddNewChoiceItem(CU16("Third"), CU16("t3"));
        ASSERT_NE(pNew, nullptr);
        EXPECT_EQ(pNew->GetIndex(), 2);
        pUni->ClearChosenItems();
        EXPECT_TRUE(pUni->AppendChosenItem(pNew));
        EXPECT_TRUE(pList->NeedsAppearanceCreation());
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
    }
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(Raw(path, "lb_noi"), "V=[(e1) (Two)] I=[0 1] TI=- Ff=2097152 Opt=[[(e1) (Display 1)] (Two)]\n");
    EXPECT_EQ(Raw(path, "lb_ti"), "V=- I=- TI=3 Ff=- Opt=[(a) (b) (c) (d) (Two)]\n");
    EXPECT_EQ(Raw(path, "grp.lst"), "V=[(y)] I=[1] TI=- Ff=- Opt=[(x) (y) (z)]\n");
    EXPECT_EQ(Raw(path, "lb_uni"),
              "V=[(t3)] I=[2] TI=- Ff=- Opt=[(plain) [(\xCE\xA9mega \xE2\x82\xAC) (Omega)] [(t3) (Third)]]\n");

    std::string const qpdf = Peer("qpdf", path);
    for (char const* sz : {"lb_noi|/Ch|2097152|[e1,Two]\n", "grp.lst|/Ch|2097152|[y]\n", "lb_e1|/Ch|0|-\n",
                           "cb_other|/Ch|131072|Two\n", "cb_edit|/Ch|393216|typed \xC3\xBC\n", "lb_uni|/Ch|0|[t3]\n"})
        EXPECT_NE(qpdf.find(sz), std::string::npos) << sz << qpdf;
    std::string const pypdf = Peer("pypdf", path);
    for (char const* sz : {"lb_noi|[e1,Two]\n", "grp.lst|[y]\n", "lb_e1|-\n", "cb_other|Two\n",
                           "cb_edit|typed \xC3\xBC\n", "lb_uni|[t3]\n"})
        EXPECT_NE(pypdf.find(sz), std::string::npos) << sz << pypdf;
    std::string const pdftk = Peer("pdftk", path);
    for (char const* sz : {"lb_noi|[e1,Two]\n", "grp.lst|y\n", "lb_e1|-\n", "cb_other|Two\n",
                           "cb_edit|typed \xC3\xBC\n", "lb_uni|t3\n"})
        EXPECT_NE(pdftk.find(sz), std::string::npos) << sz << pdftk;
    EXPECT_NE(Peer("fitz", path).find("lb_uni|list|plain;\xCE\xA9mega \xE2\x82\xAC=Omega;t3=Third\n"),
              std::string::npos);
}

// The items on their own: names, equality, membership and index shifts.
TEST(PdfFormsChoice, Items)
{
    CNewDocument doc;
    RUV::CObjectPtr<CListBoxField> const pField(new CListBoxField(doc.get()));
    RUV::CObjectPtr<CListBoxField> const pOther(new CListBoxField(doc.get()));
    pField->SetModified(false);
    CChoiceItem* pA = pField->AddNewChoiceItem(CU16("Display"), nullptr);
    CChoiceItem* pB = pField->AddNewChoiceItem(nullptr, CU16("x"));
    ASSERT_TRUE(pA && pB);
    EXPECT_TRUE(pField->IsModified());
    EXPECT_TRUE(pField->NeedsAppearanceCreation());
    EXPECT_EQ(pA->GetIndex(), 0);
    EXPECT_EQ(pB->GetIndex(), 1);
    EXPECT_EQ(pA->GetExportName(), nullptr);
    EXPECT_EQ(Utf8(pB->GetDisplayName()), "");
    EXPECT_NE(pB->GetDisplayName(), nullptr);

    // A name set to itself, or an empty one emptied, changes nothing.
    pField->SetModified(false);
    pA->SetDisplayName(CU16("Display"));
    pA->SetExportName(nullptr);
    EXPECT_FALSE(pField->IsModified());
    pA->SetExportName(CU16("Displa"));
    EXPECT_TRUE(pField->IsModified());
    pField->SetModified(false);
    pA->SetExportName(nullptr);
    EXPECT_TRUE(pField->IsModified());
    EXPECT_EQ(pA->GetExportName(), nullptr);

    // Equality: same field and index.
    CChoiceItem const copy(pField.get(), *pA);
    EXPECT_TRUE(copy == *pA);
    EXPECT_FALSE(copy == *pB);
    RUV::CObjectPtr<CChoiceItem> const pLoose(new CChoiceItem(nullptr, 0, CU16("loose"), nullptr));
    RUV::CObjectPtr<CChoiceItem> const pLoose2(new CChoiceItem(nullptr, 0, CU16("loose"), nullptr));
    EXPECT_FALSE(*pLoose == *pLoose2);
    pLoose->RemoveFromChoiceField();
    EXPECT_TRUE(pLoose->AddToChoiceField(pOther.get(), 4));
    EXPECT_FALSE(pLoose->AddToChoiceField(pField.get(), 5));
    EXPECT_EQ(pLoose->GetChoiceField(), pOther.get());
    EXPECT_EQ(pLoose->GetIndex(), 4);
    EXPECT_EQ(pOther->GetChoiceItems().size(), 0);
    pLoose->ShiftIndex(-2);
    EXPECT_EQ(pLoose->GetIndex(), 2);
    pLoose->ShiftIndex(-7);
    EXPECT_EQ(pLoose->GetIndex(), 0);
    pLoose->RemoveFromChoiceField();
    EXPECT_EQ(pLoose->GetChoiceField(), nullptr);
    EXPECT_EQ(pLoose->GetIndex(), -1);

    // An item kept beyond its field no longer names it (the root's map holds the field
    // until its mapping goes).
    RUV::CObjectPtr<CChoiceItem> pKept;
    {
        RUV::CObjectPtr<CComboBoxField> const pGone(new CComboBoxField(doc.get()));
        pKept = pGone->AddNewChoiceItem(CU16("k"), nullptr);
        CFormFieldRoot* const pRoot = doc.get()->GetFormFields(false);
        ASSERT_NE(pRoot, nullptr);
        pRoot->RemoveObjectMapping(CObjectPtr(pGone->GetObject())->GetObjNumber());
    }
    EXPECT_EQ(pKept->GetChoiceField(), nullptr);
    pKept->SetDisplayName(CU16("still fine"));
}

// The list box setters and what the commit writes for them.
TEST(PdfFormsChoice, ListBoxSettersAndCommit)
{
    CNewDocument doc;
    RUV::CObjectPtr<CListBoxField> const pBox(new CListBoxField(doc.get()));
    CObjectPtr const pDict(pBox->GetObject());
    EXPECT_FALSE(pBox->IsModified());
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=- I=- TI=- Opt=-");
    EXPECT_EQ(pBox->GetFieldType(), CFormField::eTypeListBox);

    CChoiceItem* p1 = pBox->AddNewChoiceItem(CU16("Display 1"), CU16("e1"));
    CChoiceItem* p2 = pBox->AddNewChoiceItem(CU16("Two"), nullptr);
    EXPECT_FALSE(pBox->AppendChosenItem(nullptr));
    EXPECT_TRUE(pBox->AppendChosenItem(p2));
    EXPECT_FALSE(pBox->AppendChosenItem(p2));
    EXPECT_TRUE(pBox->AppendChosenItem(p1));
    pBox->SetTopIndex(3);
    ASSERT_EQ(pBox->Commit(), pDict.get());
    EXPECT_FALSE(pBox->IsModified());
    // I is written in ascending order and V pair by pair with it; the choices keep the
    // order of choosing.
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=[(e1) (Two)] I=[0 1] TI=3 Opt=[[(e1) (Display 1)] (Two)]");
    EXPECT_EQ(Chosen(*pBox), "[Two,e1]");

    // An item of another field is chosen but left out of V and I, with the message.
    RUV::CObjectPtr<CChoiceItem> const pStranger(new CChoiceItem(nullptr, 0, CU16("z"), nullptr));
    EXPECT_TRUE(pBox->AppendChosenItem(pStranger.get()));
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        pBox->Commit();
        EXPECT_EQ(log.Count("Choice item not found while storing list box field."), 1);
    }
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=[(e1) (Two)] I=[0 1] TI=3 Opt=[[(e1) (Display 1)] (Two)]");

    // Removing a choice: positions outside fail; the bookkeeping shifts what follows.
    EXPECT_FALSE(pBox->RemoveChosenItem(-1));
    EXPECT_FALSE(pBox->RemoveChosenItem(3));
    EXPECT_TRUE(pBox->RemoveChosenItem(0));
    EXPECT_EQ(Chosen(*pBox), "[e1,z]");
    EXPECT_EQ(p1->GetIndex(), 0);  // shifted from 1
    EXPECT_EQ(pStranger->GetIndex(), 0);
    EXPECT_EQ(pBox->GetTopIndex(), 2);

    // No choices: V and I go, TI stays.
    pBox->ClearChosenItems();
    EXPECT_TRUE(pBox->IsModified());
    pBox->Commit();
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=- I=- TI=2 Opt=[[(e1) (Display 1)] (Two)]");
    pBox->ClearChosenItems();
    EXPECT_FALSE(pBox->IsModified());

    // Back at the top, TI goes.
    pBox->SetTopIndex(-1);
    EXPECT_FALSE(pBox->IsModified());
    pBox->SetTopIndex(0);
    EXPECT_TRUE(pBox->IsModified());
    pBox->Commit();
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=- I=- TI=- Opt=[[(e1) (Display 1)] (Two)]");
}

// A list box without options drops TI and I and keeps V; with no choices at all the
// commit takes V and I out.
TEST(PdfFormsChoice, ListBoxCommitWithoutOptions)
{
    CNewDocument doc;
    RUV::CObjectPtr<CListBoxField> const pBox(new CListBoxField(doc.get()));
    CObjectPtr const pDict(pBox->GetObject());
    pDict->AddEntry("V", pdfdoctest::Str("kept"));
    pDict->AddEntry("I", pdfdoctest::Array({pdfdoctest::Int(0)}));
    pDict->AddEntry("TI", pdfdoctest::Int(1));
    pDict->AddEntry("Opt", pdfdoctest::Array({pdfdoctest::Str("gone")}));
    pBox->SetModified();
    pBox->Commit();
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=(kept) I=- TI=- Opt=-");
}

// Combo boxes: the chosen item and the typed text exclude each other; Edit guards the
// typed text; the commit writes V from either or removes it.
TEST(PdfFormsChoice, ComboBoxSettersAndCommit)
{
    CNewDocument doc;
    RUV::CObjectPtr<CComboBoxField> const pBox(new CComboBoxField(doc.get()));
    RUV::CObjectPtr<CComboBoxField> const pOther(new CComboBoxField(doc.get()));
    CObjectPtr const pDict(pBox->GetObject());
    EXPECT_TRUE(pBox->FlagIsSet(CFormField::eFlagCombo));
    EXPECT_EQ(pDict->GetEntry("Ff")->GetIntegerValue(), CFormField::eFlagCombo);
    EXPECT_EQ(pBox->GetFieldType(), CFormField::eTypeComboBox);
    CChoiceItem* p1 = pBox->AddNewChoiceItem(CU16("Display 1"), CU16("e1"));
    CChoiceItem* pForeign = pOther->AddNewChoiceItem(CU16("f"), nullptr);

    EXPECT_FALSE(pBox->SetChosenItem(pForeign));
    EXPECT_TRUE(pBox->SetChosenItem(p1));
    EXPECT_EQ(pBox->GetChosenItem(), p1);
    EXPECT_EQ(pBox->GetEditableItemName(), nullptr);
    pBox->Commit();
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=(e1) I=- TI=- Opt=[[(e1) (Display 1)]]");

    // Without Edit a typed text is ignored.
    pBox->SetEditableItemName(CU16("typed"));
    EXPECT_EQ(pBox->GetChosenItem(), p1);
    EXPECT_FALSE(pBox->IsModified());

    pBox->SetEditableItem(true);
    EXPECT_TRUE(pBox->FlagIsSet(CFormField::eFlagEdit));
    EXPECT_TRUE(pBox->IsModified());
    pBox->Commit();
    pBox->SetEditableItem(true);
    EXPECT_FALSE(pBox->IsModified());

    // Emptying the typed text while an item is chosen still drops the item.
    pBox->SetEditableItemName(nullptr);
    EXPECT_EQ(pBox->GetChosenItem(), nullptr);
    EXPECT_TRUE(pBox->IsModified());
    pBox->Commit();
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=- I=- TI=- Opt=[[(e1) (Display 1)]]");

    pBox->SetEditableItemName(CU16("typed"));
    EXPECT_EQ(Utf8(pBox->GetEditableItemName()), "typed");
    pBox->Commit();
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=(typed) I=- TI=- Opt=[[(e1) (Display 1)]]");
    pBox->SetEditableItemName(CU16("typed"));
    EXPECT_FALSE(pBox->IsModified());

    // Choosing empties the typed text; choosing none leaves V out.
    EXPECT_TRUE(pBox->SetChosenItem(p1));
    EXPECT_TRUE(pBox->SetChosenItem(nullptr));
    EXPECT_EQ(Utf8(pBox->GetEditableItemName()), "");
    pBox->SetEditableItemName(CU16("again"));
    pBox->SetEditableItem(false);
    EXPECT_TRUE(pBox->FlagIsClear(CFormField::eFlagEdit));
    EXPECT_EQ(Utf8(pBox->GetEditableItemName()), "");
    pBox->Commit();
    EXPECT_EQ(Entries(pDict), "FT=/Ch V=- I=- TI=- Opt=[[(e1) (Display 1)]]");
    EXPECT_EQ(pDict->GetEntry("Ff")->GetIntegerValue(), CFormField::eFlagCombo);
}

// Font sizes follow the text field's rules; bad sizes are refused.
TEST(PdfFormsChoice, FontSizes)
{
    CNewDocument doc;
    RUV::CObjectPtr<CListBoxField> const pList(new CListBoxField(doc.get()));
    RUV::CObjectPtr<CComboBoxField> const pCombo(new CComboBoxField(doc.get()));
    double const aBad[] = {-1, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double d : aBad) {
        EXPECT_FALSE(pList->SetFontSize(d)) << d;
        EXPECT_FALSE(pCombo->SetFontSize(d)) << d;
    }
    EXPECT_TRUE(pList->SetFontSize(0));
    EXPECT_TRUE(pCombo->SetFontSize(0));
    EXPECT_FALSE(pList->IsModified());
    EXPECT_FALSE(pCombo->IsModified());
    EXPECT_EQ(pList->GetDefaultAppearance(), nullptr);
    EXPECT_EQ(pList->GetFontSize(), 0);

    EXPECT_TRUE(pCombo->SetFontSize(11));
    EXPECT_TRUE(pCombo->IsModified());
    EXPECT_TRUE(pCombo->NeedsAppearanceCreation());
    EXPECT_EQ(pCombo->GetFontSize(), 11);
    pCombo->Commit();
    std::string const da(CObjectPtr(pCombo->GetObject())->GetEntry("DA")->GetStringValue().ToStringView());
    EXPECT_NE(da.find(" 11 Tf"), std::string::npos) << da;
}

// Copies into another document: items, choices and the typed text come along; the copy
// is committed at once.
TEST(PdfFormsChoice, CopiesIntoAnotherDocument)
{
    CNewDocument source;
    CNewDocument output;
    // The copier registers the source file; copies find their counterparts through it.
    ASSERT_TRUE(output.get()->GetFile()->AddInputFile(source.get()->GetFile()));
    RUV::CObjectPtr<CListBoxField> const pList(new CListBoxField(source.get()));
    CChoiceItem* pA = pList->AddNewChoiceItem(CU16("A"), CU16("a"));
    pList->AddNewChoiceItem(CU16("B"), nullptr);
    CChoiceItem* pC = pList->AddNewChoiceItem(CU16("C"), nullptr);
    pList->AppendChosenItem(pC);
    pList->AppendChosenItem(pA);
    pList->SetTopIndex(2);
    pList->Commit();
    RUV::CObjectPtr<CListBoxField> const pListCopy(new CListBoxField(output.get(), *pList));
    EXPECT_FALSE(pListCopy->IsModified());
    EXPECT_EQ(Options(*pListCopy), "a=A;B;C");
    EXPECT_EQ(Chosen(*pListCopy), "[C,a]");
    EXPECT_EQ(pListCopy->GetChosenItems()[0], pListCopy->GetChoiceItems()[2]);
    EXPECT_EQ(pListCopy->GetChoiceItems()[0]->GetChoiceField(), pListCopy.get());
    EXPECT_EQ(pListCopy->GetTopIndex(), 0);
    EXPECT_EQ(CObjectPtr(pListCopy->GetObject())->GetFile(), output.get()->GetFile());
    EXPECT_EQ(Entries(CObjectPtr(pListCopy->GetObject())), "FT=/Ch V=[(a) (C)] I=[0 2] TI=- Opt=[[(a) (A)] (B) (C)]");

    RUV::CObjectPtr<CComboBoxField> const pCombo(new CComboBoxField(source.get()));
    pCombo->AddNewChoiceItem(CU16("A"), nullptr);
    CChoiceItem* pB = pCombo->AddNewChoiceItem(CU16("B"), nullptr);
    pCombo->SetChosenItem(pB);
    RUV::CObjectPtr<CComboBoxField> const pComboCopy(new CComboBoxField(output.get(), *pCombo));
    ASSERT_NE(pComboCopy->GetChosenItem(), nullptr);
    EXPECT_EQ(pComboCopy->GetChosenItem(), pComboCopy->GetChoiceItems()[1]);
    EXPECT_EQ(Entries(CObjectPtr(pComboCopy->GetObject())), "FT=/Ch V=(B) I=- TI=- Opt=[(A) (B)]");

    pCombo->SetEditableItem(true);
    pCombo->SetEditableItemName(CU16("own"));
    RUV::CObjectPtr<CComboBoxField> const pTypedCopy(new CComboBoxField(output.get(), *pCombo));
    EXPECT_EQ(pTypedCopy->GetChosenItem(), nullptr);
    EXPECT_EQ(Utf8(pTypedCopy->GetEditableItemName()), "own");
    EXPECT_EQ(Entries(CObjectPtr(pTypedCopy->GetObject())), "FT=/Ch V=(own) I=- TI=- Opt=[(A) (B)]");
}

// Choosing through "I": the cases between the indices and the values, each by the
// entries of a merged list box (object 6) in a hand-made file.
TEST(PdfFormsChoice, IndicesAgainstValues)
{
    struct SCase {
        char const* szEntries;
        char const* szChosen;
        int nIndexMessages;
        int nValueMessages;
    };
    static SCase const aCases[] = {
        // I as long as V and agreeing: the items at the sorted indices.
        {"/Opt [[(e1) (Display 1)] (Two)] /V [(Two) (e1)] /I [1 0]", "[e1,Two]", 0, 0},
        // A display name matches where the export name does not.
        {"/Opt [[(e1) (Display 1)] (Two)] /V [(Display 1) (Two)] /I [0 1]", "[e1,Two]", 0, 0},
        // I disagreeing with V: by values, where "Display 1" names nothing.
        {"/Opt [[(e1) (Display 1)] (Two)] /V [(Display 1) (Two)] /I [1 1]", "[Two]", 0, 1},
        // A dropped index leaves a text that every kept item with an export name matches
        // (none has one here): the kept indices stay.
        {"/Opt [(a) (b)] /V [(a) (zzz)] /I [0 9]", "[a]", 1, 0},
        // ... and one that a kept item with an export name does not match: by values.
        {"/Opt [[(e1) (E)] (b)] /V [(e1) (b)] /I [0 -1]", "[e1,b]", 1, 0},
        // I not an array, or no V array: nothing.
        {"/Opt [(a) (b)] /V [(a)] /I 0", "[]", 0, 0},
        {"/Opt [(a) (b)] /V 7 /I [0]", "[]", 0, 0},
        // Elements that are no strings give empty names (a three-element array too); the
        // one index is dropped and the empty text left over chooses nothing.
        {"/Opt [1 [(x) (y) (z)] (c)] /V [()] /I [5]", "[]", 1, 0},
        // An inherited Opt is not the field's own: no items, nothing chosen.
        {"/V (a)", "[]", 0, 1},
    };
    for (SCase const& c : aCases) {
        SCOPED_TRACE(c.szEntries);
        formtexttest::SForm form;
        form.acroForm = "/Fields [6 0 R] /Opt [(a)]";
        form.annots1 = "6 0 R";
        form.objects = {formtexttest::Widget("/FT /Ch /T (box) /Ff 2097152 " + std::string(c.szEntries))};
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        formtexttest::CFormDocument doc(formtexttest::FormPdf(form), "choiceindices");
        ASSERT_TRUE(doc.IsOpen());
        auto* pBox = doc.As<CListBoxField>("box");
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(Chosen(*pBox), c.szChosen);
        EXPECT_EQ(log.Count("Index in I exceeds length of Opt array."), c.nIndexMessages);
        EXPECT_EQ(log.Count("Selected item in choice field not found in Opt array."), c.nValueMessages);
        EXPECT_FALSE(pBox->IsModified());
    }
}

// Large option, value and index arrays load, change and commit in one pass each.
TEST(PdfFormsChoice, LargeArrays)
{
    int const n = 20000;
    std::string opt, value, index;
    for (int i = 0; i < n; ++i) {
        std::string const k = std::to_string(i);
        opt += i % 2 ? "(o" + k + ") " : "[(e" + k + ") (d" + k + ")] ";
        value += i % 2 ? "(o" + k + ") " : "(e" + k + ") ";
        index += std::to_string(n - 1 - i) + " ";
    }
    formtexttest::SForm form;
    form.annots1 = "6 0 R";
    form.objects = {formtexttest::Widget("/FT /Ch /T (big) /Ff 2097152 /Opt [" + opt + "] /V [" + value + "] /I [" +
                                         index + "]")};
    formtexttest::CFormDocument doc(formtexttest::FormPdf(form), "choicelarge");
    ASSERT_TRUE(doc.IsOpen());
    auto* pBox = doc.As<CListBoxField>("big");
    ASSERT_NE(pBox, nullptr);
    ASSERT_EQ(pBox->GetChoiceItems().size(), n);
    ASSERT_EQ(pBox->GetChosenItems().size(), n);
    EXPECT_EQ(Primary(pBox->GetChosenItems()[n - 1]), "o" + std::to_string(n - 1));
    EXPECT_TRUE(pBox->RemoveChosenItem(0));
    ASSERT_NE(pBox->Commit(), nullptr);
    CObjectPtr const pDict(pBox->GetObject());
    EXPECT_EQ(pDict->GetEntry("V")->GetSize(), n - 1);
    EXPECT_EQ(pDict->GetEntry("I")->GetSize(), n - 1);
    EXPECT_EQ(pDict->GetEntry("I")->GetAt(0)->GetIntegerValue(), 1);
}
