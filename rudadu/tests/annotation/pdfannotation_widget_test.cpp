// Widget annotations: the field lookups through the Parent chain (loops cut), field type
// and flags, the merged field entries, what Load reads (highlight mode, actions, button
// states, MK) and what Store writes; the button states judged by PyMuPDF and qpdf.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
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
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// An opened file of objects (object 1 the catalog); the document keeps its own handler.
class COpened {
public:
    explicit COpened(std::vector<std::string> const& objects)
    {
        m_path = vorlex_test::ScratchPath("widget-" + std::to_string(++s_nFiles) + ".pdf");
        vorlex_test::WriteFile(m_path, pdfdoctest::MakePdf(objects));
        Open(false);
    }
    COpened(std::string const& path, bool bUpdate) : m_path(path) { Open(bUpdate); }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }
    // The object of the number, resolved.
    CObjectPtr Object(int nNumber) { return m_document.GetFile()->GetObject(nNumber, 0); }

private:
    void Open(bool bUpdate)
    {
        m_pStream = bUpdate ? pdfdoctest::ReadWriteStream(m_path) : pdfdoctest::ReadStream(m_path);
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), bUpdate);
    }
    static inline int s_nFiles = 0;
    std::string m_path;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

RUV::CObjectPtr<CWidgetAnnotation> LoadedWidget(CObjectPtr const& pDictionary, PDF::CDocument* pDocument = nullptr)
{
    RUV::CObjectPtr<CAnnotation> p(pDocument ? CAnnotation::Create(pDictionary.get(), pDocument)
                                             : CAnnotation::Create(pDictionary.get(), static_cast<CPage_new*>(nullptr)));
    return RUV::CObjectPtr<CWidgetAnnotation>(dynamic_cast<CWidgetAnnotation*>(p.get()));
}

CObjectPtr Widget(std::vector<std::pair<char const*, CObjectPtr>> entries)
{
    entries.emplace_back("Type", Name("Annot"));
    entries.emplace_back("Subtype", Name("Widget"));
    entries.emplace_back("Rect", Array({Int(0), Int(0), Int(20), Int(20)}));
    return Dict(entries);
}

// A form stream of a document kept for the whole run (streams live in a file).
CObjectPtr FormStream()
{
    static PDF::CDocument* const s_pDocument = [] {
        auto* pDocument = new PDF::CDocument(static_cast<RUV::IErrorContext*>(nullptr));
        pDocument->Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                          nullptr, PDF::CString(), false);
        return pDocument;
    }();
    CObjectPtr const pForm = s_pDocument->GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pForm->SetStreamObject(CObjectPtr(new CStreamObject(new RUV::CMemoryStream())));
    pForm->AddEntry("Subtype", Name("Form"));
    pForm->AddEntry("BBox", Array({Int(0), Int(0), Int(20), Int(20)}));
    return pForm;
}

// An appearance dictionary with N streams for the states.
CObjectPtr StatesAP(std::vector<char const*> const& states)
{
    CObjectPtr const pNormal = Dict({});
    for (char const* szState : states)
        pNormal->AddEntry(szState, FormStream());
    return Dict({{"N", pNormal}});
}

std::string Lines(std::string const& text)
{
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> kept;
    while (std::getline(in, line))
        if (line.find('@') != std::string::npos)
            kept.push_back(line);
    std::sort(kept.begin(), kept.end());
    std::string out;
    for (auto const& l : kept)
        out += l + "\n";
    return out;
}

} // namespace

TEST(PdfAnnotationWidget, NewWidget)
{
    RUV::CObjectPtr<CAnnotation> const p(CAnnotation::Create("Widget"));
    auto* pWidget = dynamic_cast<CWidgetAnnotation*>(p.get());
    ASSERT_NE(pWidget, nullptr);
    EXPECT_EQ(pWidget->GetType(), 20);
    EXPECT_TRUE(pWidget->IsWidget());
    EXPECT_STREQ(pWidget->GetSubtype(), "Widget");
    EXPECT_NE(dynamic_cast<CAnnotBorderStyle*>(pWidget->GetBorder()), nullptr);
    EXPECT_TRUE(pWidget->GetFieldDict()->IsDictionary());
    EXPECT_EQ(pWidget->GetFieldDict()->GetSize(), 0);
    EXPECT_FALSE(pWidget->GetFieldObject());
    EXPECT_EQ(pWidget->GetAppearanceCharacts(), nullptr);
    EXPECT_EQ(pWidget->GetAdditionalActions().GetCount(), 0);
    EXPECT_EQ(pWidget->GetFieldType(), eWidgetFieldNone);
    EXPECT_EQ(pWidget->GetFieldFlags(), 0);
    // The form-field tree's form: the field dictionary is the field object.
    CObjectPtr const pField = Dict({{"FT", Name("Tx")}, {"Kids", Array({})}, {"DA", Str("/Helv 0 Tf 0 g")}});
    CWidgetAnnotation const widget(pField);
    EXPECT_EQ(widget.GetFieldObject().get(), pField.get());
    EXPECT_NE(widget.GetFieldAttr("DA"), nullptr);
    EXPECT_STREQ(CWidgetAnnotation::aszFieldDictKeys[0], "FT");
    EXPECT_STREQ(CWidgetAnnotation::aszFieldDictKeys[18], "SV");
}

// The lookup walks the Parent chain, each node once; a loop is logged once and the
// fallback answers.
TEST(PdfAnnotationWidget, InheritedLookupWithLoops)
{
    COpened doc({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Fields [] /DA (/Helv 9 Tf 0 g) /Q 2 /Ff 7 >>",
        // 5 -> 6 -> 7 -> 6: a loop behind the widget.
        "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 6 0 R >>",
        "<< /T (a) /Parent 7 0 R /Kids [5 0 R] >>",
        "<< /T (b) /Parent 6 0 R /FT /Tx /Kids [6 0 R] >>",
        // 8 is its own parent.
        "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 8 0 R >>",
        // 9 -> 10 -> 11 (a plain chain, V at the top).
        "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 10 0 R /MaxLen 3 >>",
        "<< /T (c) /Parent 11 0 R /Kids [9 0 R] /Ff 4096 >>",
        "<< /T (d) /Kids [10 0 R] /V (top) /FT /Tx >>",
    });
    ASSERT_TRUE(doc.IsOpen());
    CObjectPtr const pForm = doc.Object(4);
    struct SCase {
        int nStart;
        char const* szKey;
        bool bFallback;
        char const* szExpected; // the string or name text found; null for none
        int nLoops;
    };
    SCase const aCases[] = {
        {5, "FT", true, "Tx", 0},        {5, "DA", true, "/Helv 9 Tf 0 g", 1}, {5, "DA", false, nullptr, 1},
        {5, "T", false, "a", 0},         {8, "DA", true, "/Helv 9 Tf 0 g", 1}, {8, "Q", false, nullptr, 1},
        {9, "V", true, "top", 0},        {9, "MaxLen", true, "3", 0},          {10, "T", false, "c", 0},
        {9, "Opt", true, nullptr, 0},    {0, "DA", true, "/Helv 9 Tf 0 g", 0}, {0, "DA", false, nullptr, 0},
    };
    for (SCase const& c : aCases) {
        vorlex_test::CLogCapture log({"rudadu"});
        CObjectPtr const pStart = c.nStart ? doc.Object(c.nStart) : CObjectPtr();
        PDF::CObject* const pFound =
            CWidgetAnnotation::GetInheritedAttr(pStart.get(), c.szKey, c.bFallback ? pForm.get() : nullptr);
        std::string const what = std::to_string(c.nStart) + " " + c.szKey;
        if (!c.szExpected) {
            EXPECT_EQ(pFound, nullptr) << what;
        } else {
            ASSERT_NE(pFound, nullptr) << what;
            std::string const text = pFound->IsName()      ? pFound->GetName()
                                     : pFound->IsInteger() ? std::to_string(pFound->GetIntegerValue())
                                                           : std::string(pFound->GetStringValue().ToStringView());
            EXPECT_EQ(text, c.szExpected) << what;
        }
        EXPECT_EQ(log.Count("Loop in form field hierarchy detected."), c.nLoops) << what;
    }
    // Through the widget: the field type and flags with the form as fallback.
    auto const pLooped = LoadedWidget(doc.Object(5), doc.get());
    ASSERT_TRUE(pLooped);
    EXPECT_EQ(pLooped->GetFieldType(), eWidgetFieldText);
    EXPECT_EQ(pLooped->GetFieldFlags(), 7);
    EXPECT_TRUE(pLooped->IsVariableText());
    auto const pChain = LoadedWidget(doc.Object(9), doc.get());
    ASSERT_TRUE(pChain);
    EXPECT_EQ(pChain->GetFieldFlags(), 4096);
    EXPECT_EQ(pChain->GetInheritedAttr("V", nullptr)->GetStringValue(), PDF::CString("top"));
}

// FT names by the table; the widget's own value wins over its parent's, and the field
// dictionary's copy wins once made.
TEST(PdfAnnotationWidget, FieldTypeCases)
{
    struct SCase {
        CObjectPtr pType;
        TPDFWidgetFieldType expected;
        bool bVariable;
    };
    SCase const aCases[] = {
        {Name("Btn"), eWidgetFieldButton, false}, {Name("Tx"), eWidgetFieldText, true},
        {Name("Ch"), eWidgetFieldChoice, true},   {Name("Sig"), eWidgetFieldSignature, false},
        {Name("tx"), eWidgetFieldNone, false},    {Str("Tx"), eWidgetFieldNone, false},
        {CObjectPtr(), eWidgetFieldNone, false},
    };
    for (SCase const& c : aCases) {
        CObjectPtr const pDictionary = Widget({});
        if (c.pType)
            pDictionary->AddEntry("FT", c.pType);
        auto const p = LoadedWidget(pDictionary);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetFieldType(), c.expected);
        EXPECT_EQ(p->IsVariableText(), c.bVariable);
    }
    CObjectPtr const pParent = Dict({{"FT", Name("Ch")}, {"Ff", Int(0x20000)}, {"Kids", Array({})}});
    CObjectPtr const pDictionary = Widget({{"FT", Name("Tx")}, {"Parent", pParent}});
    auto const p = LoadedWidget(pDictionary);
    EXPECT_EQ(p->GetFieldType(), eWidgetFieldText);
    EXPECT_EQ(p->GetFieldFlags(), 0x20000);
    // The copy made by Load wins over a later change of the widget dictionary.
    pDictionary->AddEntry("FT", Name("Btn"));
    EXPECT_EQ(p->GetFieldType(), eWidgetFieldText);
    p->UpdateFieldDictFromObject();
    EXPECT_EQ(p->GetFieldType(), eWidgetFieldButton);
    pDictionary->DeleteEntry("FT");
    p->UpdateFieldDictFromObject();
    EXPECT_EQ(p->GetFieldType(), eWidgetFieldButton);
    pDictionary->DeleteEntry("Parent");
}

// The field attribute: the field dictionary, else the immediate parent when it has Kids.
TEST(PdfAnnotationWidget, FieldAttrAndFieldDict)
{
    CObjectPtr const pGrand = Dict({{"TI", Int(4)}, {"Kids", Array({})}});
    CObjectPtr const pParent = Dict({{"Opt", Array({Str("a")})}, {"Kids", Array({})}, {"Parent", pGrand}});
    CObjectPtr const pValue = Str("x");
    CObjectPtr const pDictionary =
        Widget({{"V", pValue}, {"Parent", pParent}, {"MK", Dict({})}, {"SV", Dict({})}, {"Lock", Dict({})}});
    auto const p = LoadedWidget(pDictionary);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetFieldAttr("V"), pValue.get());
    EXPECT_EQ(p->GetFieldAttr("Opt"), pParent->GetEntry("Opt").get());
    EXPECT_EQ(p->GetFieldAttr("TI"), nullptr);
    EXPECT_EQ(p->GetFieldAttr(nullptr), nullptr);
    // Only field keys, the same objects, in table order.
    CObjectPtr const& pFields = p->GetFieldDict();
    EXPECT_EQ(pFields->GetSize(), 3);
    EXPECT_EQ(pFields->GetEntry("V").get(), pValue.get());
    EXPECT_STREQ(pFields->GetKey(pFields->GetBegin()), "V");
    EXPECT_LT(pFields->GetIndex("MK"), 0);
    // A parent without Kids is no field node for this lookup.
    pParent->DeleteEntry("Kids");
    EXPECT_EQ(p->GetFieldAttr("Opt"), nullptr);
    // Nothing is removed from the field dictionary by a key the widget lost.
    pDictionary->DeleteEntry("V");
    p->UpdateFieldDictFromObject();
    EXPECT_EQ(pFields->GetEntry("V").get(), pValue.get());
}

// H by the table; A and AA as actions; Load leaves the widget unmodified and undated.
TEST(PdfAnnotationWidget, LoadHighlightAndActions)
{
    struct SCase {
        CObjectPtr pMode;
        TPDFAnnotHighlightMode expected;
        char const* szStored; // null: no H written
    };
    SCase const aCases[] = {
        {Name("N"), eHighlightNone, "N"},   {Name("I"), eHighlightInvert, nullptr},
        {Name("O"), eHighlightOutline, "O"}, {Name("P"), eHighlightPush, "P"},
        {Name("T"), eHighlightToggle, "T"}, {Name("X"), eHighlightInvert, nullptr},
        {Str("P"), eHighlightInvert, nullptr}, {CObjectPtr(), eHighlightInvert, nullptr},
    };
    for (SCase const& c : aCases) {
        CObjectPtr const pDictionary = Widget({});
        if (c.pMode)
            pDictionary->AddEntry("H", c.pMode);
        auto const p = LoadedWidget(pDictionary);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetHighlightMode(), c.expected);
        EXPECT_FALSE(p->IsModified());
        p->SetModified();
        ASSERT_EQ(p->Store(nullptr), pDictionary.get());
        if (c.szStored)
            EXPECT_TRUE(pDictionary->GetEntry("H")->NameIs(c.szStored));
        else
            EXPECT_LT(pDictionary->GetIndex("H"), 0);
    }

    CObjectPtr const pAction = Dict({{"S", Name("URI")}, {"URI", Str("https://example.org")}});
    CObjectPtr const pFormat = Dict({{"S", Name("JavaScript")}, {"JS", Str("AFNumber_Format(2,0,0,0,\"\",true);")}});
    CObjectPtr const pKeystroke = Dict({{"S", Name("JavaScript")}, {"JS", Str("1;")}});
    CObjectPtr const pDictionary =
        Widget({{"A", pAction}, {"AA", Dict({{"F", pFormat}, {"K", pKeystroke}})}, {"M", Str("D:20200101")}});
    auto const p = LoadedWidget(pDictionary);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetAction().get(), pAction.get());
    ASSERT_EQ(p->GetAdditionalActions().GetCount(), 2);
    ASSERT_NE(p->GetAdditionalAction("F"), nullptr);
    EXPECT_EQ(p->GetAdditionalAction("F")->get(), pFormat.get());
    EXPECT_EQ(p->GetAdditionalAction("K")->get(), pKeystroke.get());
    EXPECT_EQ(p->GetAdditionalAction("U"), nullptr);
    EXPECT_FALSE(p->IsModified());
    EXPECT_FALSE(p->IsDateDue());
    EXPECT_TRUE(p->IsAutoDate());
    // Adding replaces the action of the trigger and marks the widget.
    CAction blur(Dict({{"S", Name("Named")}, {"N", Name("NextPage")}}));
    p->AddAdditionalAction("K", blur);
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->GetAdditionalActions().GetCount(), 2);
    EXPECT_EQ(p->GetAdditionalAction("K")->get(), blur.get());
}

// Button states from the field value: radio buttons against AP N (else Off), check
// boxes take V even without a matching appearance.
TEST(PdfAnnotationWidget, ButtonStateCases)
{
    struct SCase {
        char const* szWhat;
        int nFlags;
        char const* szState;          // AS of the widget, null for none
        char const* szValue;          // V (of the parent for radios), null for none
        std::vector<char const*> aAP; // N states; empty: no AP
        char const* szExpected;       // the state after Load, null for none
    };
    SCase const aCases[] = {
        {"radio V in AP", 0x8000, nullptr, "two", {"Off", "two"}, "two"},
        {"radio V not in AP", 0x8000, nullptr, "three", {"Off", "two"}, "Off"},
        {"radio V no name", 0x8000, nullptr, nullptr, {"Off", "two"}, "Off"},
        {"radio with AS", 0x8000, "Off", "two", {"Off", "two"}, "Off"},
        {"radio without AP", 0x8000, nullptr, "two", {}, nullptr},
        {"check V without appearance", 0, nullptr, "Yes", {}, "Yes"},
        {"check V with appearance", 0, nullptr, "Yes", {"Off", "Yes"}, "Yes"},
        {"check AS with its appearance", 0, "Off", "Yes", {"Off", "Yes"}, "Off"},
        {"check AS without appearance, V has one", 0, "On", "Yes", {"Off", "Yes"}, "Yes"},
        {"check AS without appearance, V neither", 0, "On", "Maybe", {"Off", "Yes"}, "On"},
        {"check without V", 0, nullptr, nullptr, {"Off", "Yes"}, nullptr},
        {"push button", 0x10000, nullptr, "Yes", {"Off", "Yes"}, nullptr},
    };
    for (SCase const& c : aCases) {
        bool const bRadio = (c.nFlags & 0x8000) != 0;
        CObjectPtr const pParent = Dict({{"FT", Name("Btn")}, {"Ff", Int(c.nFlags)}, {"Kids", Array({})}});
        CObjectPtr const pDictionary = Widget({{"Parent", pParent}});
        if (c.szValue)
            (bRadio ? pParent : pDictionary)->AddEntry("V", Name(c.szValue));
        if (c.szState)
            pDictionary->AddEntry("AS", Name(c.szState));
        if (!c.aAP.empty())
            pDictionary->AddEntry("AP", StatesAP(c.aAP));
        auto const p = LoadedWidget(pDictionary);
        ASSERT_TRUE(p) << c.szWhat;
        if (c.szExpected)
            EXPECT_STREQ(p->GetAppearanceState(), c.szExpected) << c.szWhat;
        else
            EXPECT_EQ(p->GetAppearanceState(), nullptr) << c.szWhat;
        EXPECT_FALSE(p->IsModified()) << c.szWhat;
        EXPECT_FALSE(p->IsDateDue()) << c.szWhat;
    }
    // A check box's V is inherited from its parent.
    CObjectPtr const pParent = Dict({{"FT", Name("Btn")}, {"V", Name("Yes")}, {"Kids", Array({})}});
    auto const p = LoadedWidget(Widget({{"Parent", pParent}}));
    EXPECT_STREQ(p->GetAppearanceState(), "Yes");
}

TEST(PdfAnnotationWidget, LoadReadsMK)
{
    auto const p = LoadedWidget(Widget({{"MK", Dict({{"R", Int(-90)}, {"BG", Array({Int(1)})}})}}));
    ASSERT_NE(p->GetAppearanceCharacts(), nullptr);
    EXPECT_EQ(p->GetAppearanceCharacts()->GetRotation(), 270);
    auto const q = LoadedWidget(Widget({{"MK", Array({})}}));
    EXPECT_EQ(q->GetAppearanceCharacts(), nullptr);
    // Replacing marks the widget.
    RUV::CObjectPtr<CAppearanceCharacts> const pNew(new CAppearanceCharacts());
    q->SetAppearanceCharacts(pNew);
    EXPECT_EQ(q->GetAppearanceCharacts(), pNew.get());
    EXPECT_TRUE(q->IsModified());
}

// Store: an unmodified widget writes nothing; otherwise Parent, H, A, AA, the field
// entries and MK are written back.
TEST(PdfAnnotationWidget, StoreWritesEntries)
{
    CObjectPtr const pParent = Dict({{"FT", Name("Tx")}, {"Kids", Array({})}});
    CObjectPtr const pDictionary = Widget({{"Parent", pParent},
                                           {"H", Name("P")},
                                           {"DA", Str("/Helv 9 Tf 0 g")},
                                           {"MK", Dict({{"R", Int(90)}})},
                                           {"A", Dict({{"S", Name("Named")}, {"N", Name("FirstPage")}})}});
    auto const p = LoadedWidget(pDictionary);
    ASSERT_TRUE(p);
    pDictionary->DeleteEntry("DA");
    EXPECT_EQ(p->Store(nullptr), pDictionary.get());
    EXPECT_LT(pDictionary->GetIndex("DA"), 0);

    p->SetHighlightMode(eHighlightOutline);
    p->SetAction(CAction());
    CAction format(Dict({{"S", Name("JavaScript")}, {"JS", Str("AFNumber_Format(0,0,0,0,\"\",true);")}}));
    p->AddAdditionalAction("F", format);
    RUV::CObjectPtr<CAppearanceCharacts> const pCharacts(p->GetAppearanceCharacts());
    pCharacts->SetBorderColor(CColor(Array({Int(0), Int(0), Int(1)})));
    ASSERT_EQ(p->Store(nullptr), pDictionary.get());
    EXPECT_FALSE(p->IsModified());
    EXPECT_EQ(pDictionary->GetEntry("Parent").get(), pParent.get());
    EXPECT_TRUE(pDictionary->GetEntry("H")->NameIs("O"));
    EXPECT_LT(pDictionary->GetIndex("A"), 0);
    EXPECT_EQ(pDictionary->GetEntry("AA")->GetEntry("F").get(), format.get());
    EXPECT_EQ(pDictionary->GetEntry("DA")->GetStringValue(), PDF::CString("/Helv 9 Tf 0 g"));
    EXPECT_EQ(pDictionary->GetEntry("MK")->GetEntry("R")->GetIntegerValue(), 90);
    EXPECT_EQ(pDictionary->GetEntry("MK")->GetEntry("BC")->GetSize(), 3);
}

// An action added to a widget that had AA when loaded is stored with the loaded ones (the
// merged field entries, AA among them, do not overwrite it).
TEST(PdfAnnotationWidget, StoreKeepsAddedActions)
{
    CObjectPtr const pKeystroke = Dict({{"S", Name("JavaScript")}, {"JS", Str("1;")}});
    CObjectPtr const pDictionary = Widget({{"FT", Name("Tx")}, {"AA", Dict({{"K", pKeystroke}})}});
    auto const p = LoadedWidget(pDictionary);
    ASSERT_TRUE(p);
    EXPECT_NE(p->GetFieldDict()->GetIndex("AA"), -1);
    CAction format(Dict({{"S", Name("JavaScript")}, {"JS", Str("AFNumber_Format(1,0,0,0,\"\",true);")}}));
    p->AddAdditionalAction("F", format);
    ASSERT_EQ(p->Store(nullptr), pDictionary.get());
    CObjectPtr const pActions = pDictionary->GetEntry("AA");
    EXPECT_EQ(pActions->GetSize(), 2);
    EXPECT_EQ(pActions->GetEntry("K").get(), pKeystroke.get());
    EXPECT_EQ(pActions->GetEntry("F").get(), format.get());
}

// New appearances only for check boxes and radio buttons with a state.
TEST(PdfAnnotationWidget, CreateAppearanceForNewWidgetRefusals)
{
    struct SCase {
        char const* szType;
        int nFlags;
        char const* szState;
    };
    SCase const aCases[] = {
        {"Tx", 0, "Yes"}, {"Btn", 0x10000, "Yes"}, {"Btn", 0, nullptr}, {"Btn", 0x8000, nullptr}, {"Ch", 0, "Yes"},
    };
    for (SCase const& c : aCases) {
        CObjectPtr const pDictionary = Widget({{"FT", Name(c.szType)}, {"Ff", Int(c.nFlags)}});
        auto const p = LoadedWidget(pDictionary);
        EXPECT_FALSE(p->CreateAppearanceForNewWidget(eAnnotAPNormal, c.szState)) << c.szType << c.nFlags;
        EXPECT_TRUE(p->GetAppearances()->GetType() == PDF::CObject::eNull) << c.szType;
        EXPECT_FALSE(p->IsModified());
    }
}

// reportlab's check boxes and radio group with every AS removed: the states we derive
// from the field values, stored and listed by qpdf --json, are those PyMuPDF shows for
// the original form.
TEST(PdfAnnotationWidget, ButtonStatesAgainstPyMuPDF)
{
    if (!vorlex_test::HaveTool("qpdf") ||
        RunCommand("/usr/bin/python3 -c 'import pikepdf, fitz, reportlab' 2>&1; echo $?").find('0') != 0)
        GTEST_SKIP() << "qpdf, pikepdf, PyMuPDF or reportlab missing";
    std::string const dir = vorlex_test::NewScratchFolder("widgetfixtures");
    std::string const script = ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_widget_fixtures.py");
    int status = 0;
    std::string const made = RunCommand("/usr/bin/python3 " + script + " " + ShellQuote(dir) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << made;
    std::string const expected =
        Lines(RunCommand("/usr/bin/python3 " + script + " expected " + ShellQuote(dir + "/form.pdf") + " 2>/dev/null"));
    ASSERT_NE(expected.find("colour@140:green"), std::string::npos) << expected;
    std::string const path = dir + "/nostate.pdf";
    {
        COpened doc(path, true);
        ASSERT_TRUE(doc.IsOpen());
        PDF::CPage const page = doc->GetPage(1);
        int nButtons = 0;
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            auto* p = dynamic_cast<CWidgetAnnotation*>(page.GetAnnot(i));
            ASSERT_NE(p, nullptr);
            if (p->GetFieldType() != eWidgetFieldButton)
                continue;
            ++nButtons;
            EXPECT_NE(p->GetAppearanceState(), nullptr);
            p->SetModified();
            ASSERT_NE(p->Store(doc.get()), nullptr);
        }
        EXPECT_EQ(nButtons, 5);
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
    }
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(Lines(RunCommand("/usr/bin/python3 " + script + " qpdf " + ShellQuote(path) + " 2>&1")), expected);
}
