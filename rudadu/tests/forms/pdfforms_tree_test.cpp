// The form field tree: what Create skips and logs, the analyzer's type codes, names and
// lookup, the object map, commit and store with "Kids" and "Fields" (judged by qpdf), the
// depth bound and loops, the lock counts, and the document's access to the form with the
// store of the root when the document ends.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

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

// Null gives an empty string here, so a missing display name and an empty one look alike through
// U. Tests that care about the difference compare the pointer with nullptr instead.
std::u16string U(unsigned short const* sz)
{
    std::u16string s;
    for (; sz && *sz; ++sz)
        s += static_cast<char16_t>(*sz);
    return s;
}

// Widens one byte to one unit and ends the vector with a 0, so W("") holds a single 0 and its
// data() is a valid empty name, not null. The calls below pass W(...).data() straight into a
// function: the temporary lives until the end of that full expression and no longer, so the
// pointer must not be kept.
std::vector<unsigned short> W(char const* sz)
{
    std::vector<unsigned short> w;
    // The step through unsigned char keeps a byte above 127 from being sign-extended into a unit
    // of 0xFF80 or higher where char is signed.
    for (; *sz; ++sz)
        w.push_back(static_cast<unsigned char>(*sz));
    w.push_back(0);
    return w;
}

// Cuts each unit of the name to one char, so the result is right for ASCII names, which is what
// the trees below use. The length is taken from name.size() and not from a terminator.
std::string FullName(CFormField const* pField)
{
    TFieldString name;
    pField->GetFullyQualifiedFieldIdentifier(name);
    std::string out;
    for (uint64_t i = 0; i < name.size(); ++i)
        out += static_cast<char>(name.data()[i]);
    return out;
}

// A one-page file: 1 catalog, 2 pages, 3 the page (its Annots listing the widgets), 4
// the AcroForm (Fields listing the top-level fields), fields from 5 on.
struct SForm {
    // Position decides the number: fields[0] becomes object 5, fields[1] object 6. References
    // written inside the texts count on that, so inserting an entry in the middle shifts the later
    // ones.
    std::vector<std::string> fields;  // objects 5, 6, ...
    std::string annots;               // "5 0 R 7 0 R"
    std::string topLevel;             // "5 0 R"
    std::string acroExtra;
    std::string catalogExtra;
    // Leaves just the catalog's entry out. Object 4 is still written, so the fields keep their
    // numbers from 5 on.
    bool bNoAcroForm = false;

    std::string Pdf() const
    {
        // Four fixed objects come first, because the references 2 0 R, 3 0 R and 4 0 R in the
        // texts and the field numbers in the tests depend on this order.
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R " + (bNoAcroForm ? std::string() : "/AcroForm 4 0 R ") + catalogExtra +
                " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>",
            "<< /Fields [" + topLevel + "] " + acroExtra + " >>",
        };
        objects.insert(objects.end(), fields.begin(), fields.end());
        return pdfdoctest::MakePdf(objects, "1.7");
    }
};

// A merged text field and widget on page 3.
std::string TextWidget(std::string const& t, std::string const& extra = "")
{
    // t goes in as raw syntax and the caller brings the delimiters: "(a)" makes a string, "/a" a
    // name and "7" a number. That is how the cases with a T of the wrong type are made.
    return "<< /Type /Annot /Subtype /Widget /Rect [10 10 100 30] /P 3 0 R /FT /Tx /T " + t + " " + extra + " >>";
}

// A file opened in place (the document writes an update into it when it ends).
class COpened {
public:
    // Works on a scratch file of its own, so a test can open the same text twice, or reopen a
    // saved file's bytes, without touching the first file. bUpdate picks both the kind of stream
    // and the mode of Open; the two have to agree.
    explicit COpened(std::string const& pdf, bool bUpdate = true)
    {
        m_path = vorlex_test::ScratchPath("forms-tree-" + std::to_string(++s_nFiles) + ".pdf");
        vorlex_test::WriteFile(m_path, pdf);
        m_pStream = bUpdate ? pdfdoctest::ReadWriteStream(m_path) : pdfdoctest::ReadStream(m_path);
        // The document is handed a bare pointer, so the stream has to be kept in m_pStream for as
        // long as the document is open.
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), bUpdate);
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }
    std::string const& Path() const { return m_path; }
    CObjectPtr Object(int nNumber) { return m_document.GetFile()->GetObject(nNumber, 0); }
    // The document is closed first, since it writes its update through the stream, and only then
    // is the stream let go. After that Path() can be read by qpdf or by a second COpened.
    bool Close()
    {
        bool const b = m_document.Close();
        m_pStream = nullptr;
        return b;
    }

private:
    static inline int s_nFiles = 0;
    std::string m_path;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    // Declared after the stream and the handler, because members are destroyed in reverse order:
    // the document goes first, while both things it points to still exist.
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

bool HaveQpdf()
{
    // A static local, so the command is run at the first call and its answer reused for the rest
    // of the process.
    static bool const b = pdfdoctest::Status("qpdf --version") == 0;
    return b;
}

// The field names qpdf lists, "fullname|fieldtype" a line, in qpdf's order.
std::string QpdfFields(std::string const& path)
{
    // Turns the JSON into one line a field that can be compared as a whole: a text field c below b
    // below a gives "a.b.c|/Tx" and a line break.
    std::string const script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "for f in d['acroform']['fields']:\n"
        "  print(f['fullname']+'|'+str(f['fieldtype']))\n";
    std::string const py = vorlex_test::ScratchPath("forms-tree-fields.py");
    vorlex_test::WriteFile(py, script);
    std::string const json = path + ".json";
    // The JSON is written beside the PDF, under its name with ".json" added, and the script gets
    // that file as its argument. Both paths pass through ShellQuote because the command runs in a
    // shell.
    RunCommand("qpdf --json --json-key=acroform " + ShellQuote(path) + " > " + ShellQuote(json));
    return RunCommand("/usr/bin/python3 " + ShellQuote(py) + " " + ShellQuote(json));
}

int QpdfCheck(std::string const& path, std::string* pOut = nullptr)
{
    return pdfdoctest::Status("qpdf --check " + ShellQuote(path), pOut);
}

// --- Create and the analyzer ------------------------------------------------------------

TEST(FormFieldTree, CreateSkipsWhatIsNoUsableField)
{
    struct SCase {
        char const* szName;
        std::string field;
        char const* szMessage;
    };
    // The empty name and the name with a period are reported as "already has a parent": AddChild
    // answers both with its code 2, the same as for a field that has a parent. The texts are
    // therefore what is really logged, not a description of the fault in the field.
    std::vector<SCase> const cases = {
        {"T a name", TextWidget("/a"), "Skipping corrupt form field that lacks \"T\"."},
        {"T a number", TextWidget("7"), "Skipping corrupt form field that lacks \"T\"."},
        {"T empty", TextWidget("()"), "Form field already has a parent."},
        {"T with a period", TextWidget("(a.b)"), "Form field already has a parent."},
        {"no FT", "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /P 3 0 R /T (x) >>",
         "Skipping form field of unknown type or signature field"},
        {"signature", "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /P 3 0 R /T (x) /FT /Sig >>",
         "Skipping form field of unknown type or signature field"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        SForm form;
        form.fields = {c.field};
        form.annots = "5 0 R";
        form.topLevel = "5 0 R";
        COpened doc(form.Pdf());
        ASSERT_TRUE(doc.IsOpen());
        // Has to exist before GetFormFields is called, as that first call builds the tree and logs
        // what it skips.
        vorlex_test::CLogCapture log({"rudadu"});
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        EXPECT_EQ(pRoot->GetChildren().size(), 0);
        // A refused field leaves two messages, one with the reason and one with its index in
        // Fields. It must leave nothing else behind: no child, no entry in the object map, and
        // HasFormFields stays false although the catalog has an AcroForm.
        EXPECT_EQ(log.Count(c.szMessage), 1);
        EXPECT_EQ(log.Count("Skipping top-level form field 0."), 1);
        EXPECT_EQ(pRoot->GetSemanticObject(5), nullptr);
        EXPECT_FALSE(doc->HasFormFields());
    }
}

TEST(FormFieldTree, DuplicateTopLevelNameKeepsTheFirst)
{
    SForm form;
    form.fields = {TextWidget("(a)"), TextWidget("(a)"), TextWidget("(b)")};
    form.annots = "5 0 R 6 0 R 7 0 R";
    form.topLevel = "5 0 R 6 0 R 7 0 R";
    COpened doc(form.Pdf());
    vorlex_test::CLogCapture log({"rudadu"});
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    ASSERT_EQ(pRoot->GetChildren().size(), 2);
    EXPECT_EQ(log.Count("Duplicate form field identifier."), 1);
    EXPECT_EQ(log.Count("Failed to load form field"), 1);
    // The index counts places in Fields from 0. The second (a) is object 6 at index 1, so the
    // children left are objects 5 and 7.
    EXPECT_EQ(log.Count("Skipping top-level form field 1."), 1);
    EXPECT_EQ(pRoot->GetChildren()[0]->GetObject()->GetObjNumber(), 5);
    // The field that failed is not handed out by the map.
    EXPECT_EQ(pRoot->GetSemanticObject(6), nullptr);
    EXPECT_EQ(pRoot->GetSemanticObject(5), pRoot->GetChildren()[0]);
    // Leaving the duplicate out of the tree does not count as a change of the form.
    EXPECT_FALSE(pRoot->IsModified());
}

TEST(FormFieldTree, AcroFormWithoutFieldsIsAnEmptyModifiedTree)
{
    // A missing Fields, an empty array and a number in its place are treated alike: the root
    // exists, has no children and is marked modified.
    for (char const* szFields : {"", "/Fields []", "/Fields 3"}) {
        SCOPED_TRACE(szFields);
        std::vector<std::string> const objects = {
            std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << ") + szFields + " /DA (/Helv 0 Tf 0 g) >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        };
        COpened doc(pdfdoctest::MakePdf(objects));
        vorlex_test::CLogCapture log({"rudadu"});
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        EXPECT_EQ(log.Count("Document has AcroForm but no Fields."), 1);
        EXPECT_TRUE(pRoot->IsModified());
        // A root without children stores nothing.
        EXPECT_EQ(pRoot->Store(), nullptr);
    }
}

TEST(FormFieldAnalyzer, TypeCodes)
{
    auto kid = [](char const* szFirst, char const* szSecond) {
        CObjectPtr const pNormal = Dict({});
        // The two states are added one after the other so that their order under N is the order of
        // the arguments. The analyzer's answer depends on it: "Off" first gives a check box (5),
        // another state first gives a radio button (6).
        pNormal->AddEntry(szFirst, Int(0));
        pNormal->AddEntry(szSecond, Int(0));
        return Dict({{"Subtype", Name("Widget")}, {"AP", Dict({{"N", pNormal}})}});
    };
    struct SCase {
        char const* szName;
        CObjectPtr pDict;
        int nType;
    };
    // 16777216 is 1 << 24, the comb flag. Both FT and Ff sit on the parent, so the case that uses
    // it gets type 3 only if the analyzer climbs for each of them.
    CObjectPtr const pTextParent = Dict({{"FT", Name("Tx")}, {"Ff", Int(16777216)}});
    // Kids that have a T make a sub-form (1), but not when the dictionary is itself a widget: then
    // its FT decides and the text field gives 2. For Btn and Ch the flag bit chooses the kind:
    // 65536 push button, 32768 radio, 131072 combo. An FT that is missing, is Sig, or is a string
    // where a name belongs gives 9.
    std::vector<SCase> const cases = {
        {"AcroForm", Dict({{"Fields", Array({})}}), 0},
        {"kids with T", Dict({{"Kids", Array({Dict({{"T", Str("k")}})})}, {"FT", Name("Tx")}}), 1},
        {"widget with kids with T", Dict({{"Subtype", Name("Widget")}, {"FT", Name("Tx")},
                                          {"Kids", Array({Dict({{"T", Str("k")}})})}}), 2},
        {"text", Dict({{"FT", Name("Tx")}}), 2},
        {"comb", Dict({{"FT", Name("Tx")}, {"Ff", Int(16777216)}}), 3},
        {"inherited FT and Ff", Dict({{"Parent", pTextParent}}), 3},
        {"push button", Dict({{"FT", Name("Btn")}, {"Ff", Int(65536)}}), 4},
        {"check box", Dict({{"FT", Name("Btn")}}), 5},
        {"kids Off first", Dict({{"FT", Name("Btn")}, {"Kids", Array({kid("Off", "1"), kid("Off", "2")})}}), 5},
        {"kids on first", Dict({{"FT", Name("Btn")}, {"Kids", Array({kid("1", "Off"), kid("2", "Off")})}}), 6},
        {"radio", Dict({{"FT", Name("Btn")}, {"Ff", Int(32768)}}), 6},
        {"list", Dict({{"FT", Name("Ch")}}), 7},
        {"combo", Dict({{"FT", Name("Ch")}, {"Ff", Int(131072)}}), 8},
        {"no FT", Dict({}), 9},
        {"signature", Dict({{"FT", Name("Sig")}}), 9},
        {"FT a string", Dict({{"FT", Str("Tx")}}), 9},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        vorlex_test::CLogCapture log({"rudadu"});
        EXPECT_EQ(CFormFieldAnalyzer(c.pDict).GetType(), c.nType);
        // The comparison yields true or false, which count as 1 and 0: one message for the case
        // whose kids alone make it a radio button, none for the others, including the one with the
        // Radio flag set.
        EXPECT_EQ(log.Count("Radio button field has missing Radio flag."), std::string(c.szName) == "kids on first");
    }
    // Ff 3 is the bits 1 and 2, so the mask 1 is found and the mask 4 is not.
    CFormFieldAnalyzer const analyzer(Dict({{"Ff", Int(3)}}));
    EXPECT_TRUE(analyzer.FlagIsSet(1));
    EXPECT_FALSE(analyzer.FlagIsSet(4));
    EXPECT_TRUE(analyzer.FlagIsClear(4));
    // Without any Ff the flags count as 0, so even the mask -1, which has all bits on, finds
    // nothing set.
    CFormFieldAnalyzer const bare(Dict({}));
    EXPECT_FALSE(bare.FlagIsSet(-1));
    EXPECT_TRUE(bare.FlagIsClear(-1));
}

TEST(FormFieldAnalyzer, ParentLoopEnds)
{
    // Two dictionaries naming each other as Parent, neither with FT.
    SForm form;
    // Objects 5 and 6 point at each other both as Parent and as kid. Objects 7 and 8 do so by
    // Parent alone and are not in Fields, which lets the analyzer be tried apart from the tree:
    // the search for FT goes 7, 8, 7 and has to stop there.
    form.fields = {"<< /T (a) /Parent 6 0 R /Kids [6 0 R] >>", "<< /T (b) /Parent 5 0 R /Kids [5 0 R] >>",
                   "<< /T (p) /Parent 8 0 R >>", "<< /T (q) /Parent 7 0 R >>"};
    form.topLevel = "5 0 R";
    COpened doc(form.Pdf());
    vorlex_test::CLogCapture log({"rudadu"});
    EXPECT_EQ(CFormFieldAnalyzer(doc.Object(7)).GetType(), 9);
    EXPECT_GE(log.Count("Loop in form field hierarchy detected."), 1);
    // The tree ends too: a is a sub-form, b under it lists a again.
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    ASSERT_EQ(pRoot->GetChildren().size(), 1);
    auto* const pA = dynamic_cast<CSubForm*>(pRoot->GetChildren()[0]);
    ASSERT_NE(pA, nullptr);
    ASSERT_EQ(pA->GetChildren().size(), 1);
    auto* const pB = dynamic_cast<CSubForm*>(pA->GetChildren()[0]);
    ASSERT_NE(pB, nullptr);
    // b's one kid is a, which is already above it, so it is refused and the branch ends. Without
    // that check the names would go on as a.b.a.b.
    EXPECT_EQ(pB->GetChildren().size(), 0);
    EXPECT_EQ(FullName(pB), "a.b");
}

// --- Names, lookup, map, widgets ----------------------------------------------------------

// a (sub-form) > b (sub-form) > c (text); x (text) at the top level; b's Parent wrong.
SForm NestedForm()
{
    // The order in Fields makes a child 0 and x child 1 of the root; the tests index GetChildren()
    // by that. Object 6 names object 8, the unrelated text field x, as its Parent, which shows
    // that the tree is built from Kids and not from Parent.
    SForm form;
    form.fields = {
        "<< /T (a) /Kids [6 0 R] /Ff 1 /DA (/Helv 9 Tf 0 g) >>",        // 5
        "<< /T (b) /Kids [7 0 R] /Parent 8 0 R >>",                     // 6
        TextWidget("(c)", "/Parent 6 0 R"),                             // 7
        TextWidget("(x)", "/TU (The x) /TM (ex)"),                      // 8
    };
    form.annots = "7 0 R 8 0 R";
    form.topLevel = "5 0 R 8 0 R";
    return form;
}

TEST(FormFieldTree, NamesAndLookup)
{
    COpened doc(NestedForm().Pdf());
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    ASSERT_EQ(pRoot->GetChildren().size(), 2);
    CFormField* const pC = pRoot->Lookup(W("a.b.c").data());
    ASSERT_NE(pC, nullptr);
    EXPECT_EQ(FullName(pC), "a.b.c");
    EXPECT_EQ(FullName(pRoot), "");
    EXPECT_EQ(FullName(pRoot->GetChildren()[1]), "x");
    EXPECT_EQ(pC->GetParent()->GetParent(), pRoot->GetChildren()[0]);
    // An empty name has no part to look for and gives the root itself. An empty part within a
    // longer name, as in "a..b" or ".a", matches nothing.
    EXPECT_EQ(pRoot->Lookup(W("").data()), pRoot);
    EXPECT_EQ(pRoot->Lookup(W("a..b").data()), nullptr);
    EXPECT_EQ(pRoot->Lookup(W(".a").data()), nullptr);
    EXPECT_EQ(pRoot->Lookup(W("a.q").data()), nullptr);
    // A terminal field ends the lookup whatever follows.
    EXPECT_EQ(pRoot->Lookup(W("x.y.z").data()), pRoot->GetChildren()[1]);
    EXPECT_EQ(pRoot->Lookup(W("a").data()), pRoot->GetChildren()[0]);

    CFormField* const pX = pRoot->GetChildren()[1];
    EXPECT_EQ(U(pX->GetDisplayName()), u"The x");
    EXPECT_EQ(U(pX->GetExportName()), u"ex");
    EXPECT_EQ(pRoot->GetChildren()[0]->GetDisplayName(), nullptr);
    // Ff comes down from a; DA only from the field's own entry.
    EXPECT_EQ(pC->GetFlags(), 1);
    EXPECT_NE(pRoot->GetChildren()[0]->GetDefaultAppearance(), nullptr);
    EXPECT_EQ(pC->GetDefaultAppearance(), nullptr);
    // The value is found by climbing from c over b to a, where Ff is 1. An entry that no level has
    // gives a pointer that must be tested with IsObjectAddress.
    EXPECT_EQ(pC->GetInheritedAttr("Ff")->GetIntegerValue(), 1);
    EXPECT_FALSE(RUV::IsObjectAddress(pC->GetInheritedAttr("Nothing").get()));
    EXPECT_TRUE(pC->IsTerminal());
    EXPECT_FALSE(pRoot->GetChildren()[0]->IsTerminal());
    EXPECT_EQ(pRoot->GetChildren()[0]->GetFieldType(), 1);

    // b's Parent entry is set to its parent's dictionary; top-level ones are left.
    EXPECT_EQ(doc.Object(6)->GetEntry("Parent")->GetObjNumber(), 5);
    // GetIndex gives a negative number for a key the dictionary does not have. The tests use it to
    // tell a missing entry from one with an empty value.
    EXPECT_LT(doc.Object(5)->GetIndex("Parent"), 0);
}

TEST(FormFieldTree, ObjectMapAndWidgets)
{
    COpened doc(NestedForm().Pdf());
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->GetSemanticObject(0), nullptr);
    // Number 0 stands for an object without a number of its own, so it cannot serve as a key:
    // setting and removing it both report success, yet nothing is found under it. Removing an
    // unknown number such as 99 does report failure.
    EXPECT_TRUE(pRoot->SetObjectMapping(0, pRoot->GetChildren()[0]));
    EXPECT_EQ(pRoot->GetSemanticObject(0), nullptr);
    EXPECT_TRUE(pRoot->RemoveObjectMapping(0));
    EXPECT_FALSE(pRoot->RemoveObjectMapping(99));
    for (int n : {5, 6, 7, 8})
        EXPECT_NE(pRoot->GetSemanticObject(n), nullptr) << n;

    // The merged widget's dictionary is the field's; a sub-form is no widget's field.
    InstallAnnotationClasses();
    RUV::CObjectPtr<CAnnotation> const pAnnot(CAnnotation::Create(doc.Object(7).get(), doc.get()));
    auto* const pWidget = dynamic_cast<CWidgetAnnotation*>(pAnnot.get());
    ASSERT_NE(pWidget, nullptr);
    EXPECT_EQ(pRoot->GetFormFieldFromWidget(pWidget), pRoot->Lookup(W("a.b.c").data()));
    EXPECT_EQ(pRoot->GetFormFieldFromWidget(nullptr), nullptr);
    // A widget kid finds its field through its Parent.
    RUV::CObjectPtr<CWidgetAnnotation> const pKid(new CWidgetAnnotation(doc.Object(8)));
    // The loaded dictionary is a direct one with no T, like a kid that only draws its field. Its
    // Parent, object 8, is what leads to x.
    pKid->Load(Dict({{"Subtype", Name("Widget")}, {"Parent", doc.Object(8)}}).get(), nullptr);
    EXPECT_EQ(pRoot->GetFormFieldFromWidget(pKid.get()), pRoot->GetChildren()[1]);
    RUV::CObjectPtr<CWidgetAnnotation> const pSubKid(new CWidgetAnnotation(doc.Object(5)));
    // Here the Parent is object 5, the sub-form a. The map does hold that object, but a sub-form
    // cannot be a widget's field, so the answer is null.
    pSubKid->Load(Dict({{"Subtype", Name("Widget")}, {"Parent", doc.Object(5)}}).get(), nullptr);
    EXPECT_EQ(pRoot->GetFormFieldFromWidget(pSubKid.get()), nullptr);

    // A field taken out of the tree stays alive while the map holds it.
    RUV::CObjectPtr<CFormField> const pX(pRoot->GetChildren()[1]);
    // Unload cuts the link on both sides: the field loses its parent, and the root loses the
    // child, counts as modified and no longer finds the name.
    pX->Unload();
    EXPECT_EQ(pX->GetParent(), nullptr);
    EXPECT_EQ(pRoot->GetChildren().size(), 1);
    EXPECT_TRUE(pRoot->IsModified());
    EXPECT_EQ(pRoot->Lookup(W("x").data()), nullptr);
}

TEST(FormFieldTree, AddChildCodesAndIdentifiers)
{
    COpened doc(NestedForm().Pdf());
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    // Making a sub-form already gives it a numbered dictionary and an entry in the object map,
    // before it has a name or a parent.
    RUV::CObjectPtr<CSubForm> const pNew(new CSubForm(doc.get()));
    EXPECT_NE(pRoot->GetSemanticObject(pNew->GetObject()->GetObjNumber()), nullptr);
    vorlex_test::CLogCapture log({"rudadu"});
    // AddChild answers 0 when the child was added, 1 for a name already taken at that level, 2 for
    // an unusable name or a child that cannot be moved there, and 3 for a null name or child.
    EXPECT_EQ(pRoot->AddChild(nullptr, pNew.get()), 3);
    EXPECT_EQ(pRoot->AddChild(W("n").data(), nullptr), 3);
    EXPECT_EQ(pRoot->AddChild(W("a").data(), pNew.get()), 1);
    EXPECT_EQ(pRoot->AddChild(W("").data(), pNew.get()), 2);
    EXPECT_EQ(pRoot->AddChild(W("p.q").data(), pNew.get()), 2);
    auto* const pA = dynamic_cast<CSubForm*>(pRoot->GetChildren()[0]);
    // x still belongs to the root. A field is never taken silently from one parent to another, it
    // has to be unloaded first.
    EXPECT_EQ(pA->AddChild(W("x").data(), pRoot->GetChildren()[1]), 2);
    // A field cannot become its own child or its descendant's.
    EXPECT_EQ(pRoot->AddChild(W("self").data(), pRoot), 2);
    // Neither of these two is attached to the root, so the refusal further down comes from walking
    // up the parents of pInner and does not need a finished tree.
    RUV::CObjectPtr<CSubForm> const pOuter(new CSubForm(doc.get()));
    RUV::CObjectPtr<CSubForm> const pInner(new CSubForm(doc.get()));
    ASSERT_EQ(pOuter->AddChild(W("in").data(), pInner.get()), 0);
    EXPECT_EQ(pInner->AddChild(W("out").data(), pOuter.get()), 2);
    EXPECT_FALSE(pOuter->SetIdentifierAndParent(W("out").data(), pInner.get()));
    EXPECT_EQ(log.Count("Duplicate form field identifier."), 1);
    // The five are the answers with code 2 above: the names "" and "p.q", x under a, the root
    // under itself, and pOuter under pInner. The refused SetIdentifierAndParent call just before
    // this adds no message.
    EXPECT_EQ(log.Count("Form field already has a parent."), 5);
    EXPECT_FALSE(pNew->SetIdentifierAndParent(W("").data(), pRoot));
    EXPECT_FALSE(pNew->SetIdentifierAndParent(W("a.b").data(), pRoot));
    EXPECT_EQ(pRoot->AddChild(W("n").data(), pNew.get()), 0);
    EXPECT_EQ(pRoot->Lookup(W("n").data()), pNew.get());
    // pNew is now "n" below the root, so setting another parent is refused. The same call with its
    // present parent is a plain rename and is allowed.
    EXPECT_FALSE(pNew->SetIdentifierAndParent(W("m").data(), pA));
    // Renaming under the same parent moves the lookup with it.
    EXPECT_TRUE(pNew->SetIdentifierAndParent(W("m").data(), pRoot));
    EXPECT_EQ(pRoot->Lookup(W("m").data()), pNew.get());
    EXPECT_EQ(pRoot->Lookup(W("n").data()), nullptr);

    // Setters mark only on change.
    CFormField* const pX = pRoot->GetChildren()[1];
    // Commit clears the mark, which gives a known start. Setting the values the field already has
    // must then leave it clear.
    pX->Commit();
    EXPECT_FALSE(pX->IsModified());
    pX->SetDisplayName(W("The x").data());
    pX->SetFlags(pX->GetFlags());
    EXPECT_FALSE(pX->IsModified());
    // x starts without flags, so 0 | 3 gives 3. Later SetFlag(2) finds its bit already there and
    // marks nothing, while ClearFlag(6) takes the bits 2 and 4 away: 3 & ~6 leaves 1.
    pX->SetFlag(3);
    EXPECT_TRUE(pX->IsModified());
    EXPECT_EQ(pX->GetFlags(), 3);
    pX->Commit();
    pX->SetFlag(2);  // already set: nothing
    EXPECT_FALSE(pX->IsModified());
    pX->ClearFlag(6);  // one of them set: both cleared
    EXPECT_EQ(pX->GetFlags(), 1);
    EXPECT_TRUE(pX->IsModified());
    pX->SetDisplayName(nullptr);
    EXPECT_EQ(pX->GetDisplayName(), nullptr);
}

// --- Commit and store -----------------------------------------------------------------

TEST(FormFieldTree, CommitWritesOwnEntriesOnly)
{
    COpened doc(NestedForm().Pdf());
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    CFormField* const pC = pRoot->Lookup(W("a.b.c").data());
    ASSERT_NE(pC, nullptr);
    // Marked by hand without any new value, so that Commit goes over a field that still has
    // exactly what it was loaded with.
    pC->SetModified();
    pC->Commit();
    CObjectPtr const pDict = doc.Object(7);
    // Flags equal to the inherited Ff write none of their own.
    EXPECT_LT(pDict->GetIndex("Ff"), 0);
    // The default appearance is not passed down in this class, so a's DA must not turn up in c's
    // dictionary.
    EXPECT_LT(pDict->GetIndex("DA"), 0);
    EXPECT_EQ(pDict->GetEntry("Parent")->GetObjNumber(), 6);
    // The inherited value is 1, so 0 now has to be written as an entry of its own. If it were left
    // out, a reader would climb to a and get 1 again.
    pC->SetFlags(0);
    pC->Commit();
    EXPECT_EQ(pDict->GetEntry("Ff")->GetIntegerValue(), 0);

    // Without any Ff above, flags 0 write nothing and remove nothing.
    CFormField* const pX = pRoot->GetChildren()[1];
    pX->SetModified();
    pX->Commit();
    EXPECT_LT(doc.Object(8)->GetIndex("Ff"), 0);
    // The entry is decoded through CTextString before it is compared, so the check does not depend
    // on how the text was encoded in the file.
    EXPECT_EQ(U(CTextString(doc.Object(8)->GetEntry("TU")->GetStringValue()).GetUnicode()), u"The x");
    // The sub-form keeps its own DA text byte for byte.
    CFormField* const pA = pRoot->GetChildren()[0];
    pA->SetModified();
    pA->Commit();
    EXPECT_EQ(doc.Object(5)->GetEntry("DA")->GetStringValue().ToStringView(), "/Helv 9 Tf 0 g");
}

TEST(FormFieldTree, EndDocumentStoresTheTreeForQpdf)
{
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf is not installed";
    std::string path;
    {
        COpened doc(NestedForm().Pdf());
        path = doc.Path();
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        // A new top-level sub-form with a renamed field moved under it.
        RUV::CObjectPtr<CFormField> const pX(pRoot->GetChildren()[1]);
        pX->Unload();
        RUV::CObjectPtr<CSubForm> const pGroup(new CSubForm(doc.get()));
        ASSERT_EQ(pRoot->AddChild(W("g").data(), pGroup.get()), 0);
        // The new name is given with the new parent: x becomes y below g, and its full name
        // changes from "x" to "g.y".
        ASSERT_EQ(pGroup->AddChild(W("y").data(), pX.get()), 0);
        doc->SetModified();
        EXPECT_TRUE(doc->Flush());
        doc.Close();
    }
    std::string out;
    EXPECT_EQ(QpdfCheck(path, &out), 0) << out;
    // Both the old branch and the moved field must appear, and "x" must be gone from the top
    // level.
    EXPECT_EQ(QpdfFields(path), "a.b.c|/Tx\ng.y|/Tx\n");

    // Read back by the library: the Parent of y is the new sub-form.
    COpened again(vorlex_test::ReadFile(path), false);
    CFormFieldRoot* const pRoot = again->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    CFormField* const pY = pRoot->Lookup(W("g.y").data());
    ASSERT_NE(pY, nullptr);
    EXPECT_EQ(pY->GetObject()->GetEntry("Parent")->GetObjNumber(), pY->GetParent()->GetObject()->GetObjNumber());
    EXPECT_EQ(U(pY->GetDisplayName()), u"The x");
}

// Reading a form is no change of the document; a field's change alone is enough for the
// document to write the form when it closes.
TEST(FormFieldTree, FieldChangesAreWrittenWhenTheDocumentCloses)
{
    SForm form;
    form.fields = {TextWidget("(f)")};
    form.annots = "5 0 R";
    form.topLevel = "5 0 R";
    std::string const pdf = form.Pdf();
    std::string path;
    {
        COpened doc(pdf);
        path = doc.Path();
        ASSERT_TRUE(doc.IsOpen());
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        ASSERT_NE(pRoot->Lookup(W("f").data()), nullptr);
        // Building the tree may correct entries such as Parent, but it must not mark the document,
        // or merely looking at a form would cause an update to be written.
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(doc.Close());
    }
    {
        COpened doc(pdf);
        path = doc.Path();
        CFormField* const pField = doc->GetFormFields()->Lookup(W("f").data());
        ASSERT_NE(pField, nullptr);
        pField->SetDisplayName(W("Shown").data());
        pField->SetFlag(CFormField::eFlagReadOnly);
        // No call of SetModified on the document comes before this, unlike in the tests above. The
        // mark has to come from the field's setters.
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(doc.Close());
    }
    COpened again(vorlex_test::ReadFile(path), false);
    CFormField* const pField = again->GetFormFields()->Lookup(W("f").data());
    ASSERT_NE(pField, nullptr);
    EXPECT_EQ(U(pField->GetDisplayName()), u"Shown");
    EXPECT_TRUE(pField->FlagIsSet(CFormField::eFlagReadOnly));
}

TEST(FormFieldTree, LockCountsEndWhereTheyStarted)
{
    COpened doc(NestedForm().Pdf());
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    CObjectPtr const pLoaded = doc.Object(8);
    CFormField* const pX = pRoot->GetChildren()[1];
    pX->SetDisplayName(W("changed").data());
    // Changing a loaded field takes no lock on its dictionary, and storing it twice leaves none
    // either. Both times it is written under its own number 8.
    EXPECT_FALSE(pLoaded->IsLocked());
    ASSERT_NE(pX->Store(), nullptr);
    EXPECT_EQ(pX->Store()->GetObjNumber(), 8);
    EXPECT_FALSE(pLoaded->IsLocked());

    // Declared outside the block so that the dictionary outlives the field and its lock can still
    // be asked for afterwards.
    CObjectPtr pNewDict;
    {
        RUV::CObjectPtr<CSubForm> const pNew(new CSubForm(doc.get()));
        pNewDict = pNew->GetObject();
        // A dictionary made for a new field is locked while the field lives, in contrast to one
        // loaded from the file. Storing it does not end that lock.
        EXPECT_TRUE(pNewDict->IsLocked());
        pNew->SetDisplayName(W("n").data());
        ASSERT_NE(pNew->Store(), nullptr);
        EXPECT_EQ(pNew->Store()->GetObjNumber(), pNewDict->GetObjNumber());
        EXPECT_TRUE(pNewDict->IsLocked());
        // The map keeps the new field; taking it out lets it go.
        pRoot->RemoveObjectMapping(pNewDict->GetObjNumber());
    }
    // With the map's entry removed and pNew out of scope no reference is left, and the field gives
    // its lock back as it goes.
    EXPECT_FALSE(pNewDict->IsLocked());
}

TEST(FormFieldTree, FailedRootStoreKeepsTheForm)
{
    COpened doc(NestedForm().Pdf());
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    // The second top-level field is changed, and its dictionary held by someone else,
    // so that it cannot be written.
    CFormField* const pX = pRoot->GetChildren()[1];
    pX->SetDisplayName(W("changed").data());
    // The root is marked too, so that storing it builds a new list of fields. It gets past a, the
    // first child, and then fails at x.
    pRoot->SetModified();
    CObjectPtr const pXDict = doc.Object(8);
    pXDict->Lock();
    vorlex_test::CLogCapture log({"rudadu"});
    EXPECT_FALSE(doc->EndDocument());
    EXPECT_EQ(log.Count("Failed to store form fields."), 1);
    // Undoes the Lock above, so the count is back where it was before the document is destroyed at
    // the end of the test.
    pXDict->Unlock();
    CObjectPtr const pForm = doc->GetCatalog()->GetEntry("AcroForm");
    ASSERT_TRUE(pForm->IsDictionary());
    // The fields the form had, not the one stored before the failure.
    ASSERT_EQ(pForm->GetEntry("Fields")->GetSize(), 2);
    EXPECT_EQ(pForm->GetEntry("Fields")->GetAt(1)->GetObjNumber(), 8);
}

TEST(FormFieldTree, CopiesFindTheirSource)
{
    COpened source(NestedForm().Pdf(), false);
    CFormFieldRoot* const pSourceRoot = source->GetFormFields();
    ASSERT_NE(pSourceRoot, nullptr);
    auto* const pA = dynamic_cast<CSubForm*>(pSourceRoot->GetChildren()[0]);
    ASSERT_NE(pA, nullptr);
    // The file has no TU for a, so this name exists only in the field object. Finding it in the
    // copy shows that copying reads the field's present state and not its dictionary.
    pA->SetDisplayName(W("Group a").data());

    std::string const path = vorlex_test::ScratchPath("forms-tree-copy.pdf");
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument output(&handler);
    ASSERT_TRUE(output.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                              PDF::CString(), false));
    ASSERT_TRUE(output.BeginDocument());
    pdfdoctest::AddPage(output);
    ASSERT_TRUE(output.GetFile()->AddInputFile(source->GetFile()));
    CFormFieldRoot* const pRoot = output.GetFormFields(true);
    ASSERT_NE(pRoot, nullptr);
    // The copy takes the flags and the display name but stays unattached: empty identifier, no
    // parent, no children. It has no default appearance either, although the source has one. Name
    // and place come from AddChild later.
    RUV::CObjectPtr<CSubForm> const pCopy(new CSubForm(&output, *pA));
    EXPECT_EQ(pCopy->GetIdentifier()[0], 0);
    EXPECT_EQ(pCopy->GetParent(), nullptr);
    EXPECT_EQ(pCopy->GetChildren().size(), 0);
    EXPECT_EQ(pCopy->GetFlags(), 1);
    EXPECT_EQ(U(pCopy->GetDisplayName()), u"Group a");
    EXPECT_EQ(pCopy->GetDefaultAppearance(), nullptr);
    EXPECT_FALSE(pCopy->IsModified());
    // The source finds its copy through the root of the output document. A field that was not
    // copied gives null, as does a null root.
    EXPECT_EQ(pA->GetOutputFormField(pRoot), pCopy.get());
    EXPECT_EQ(pSourceRoot->GetChildren()[1]->GetOutputFormField(pRoot), nullptr);
    EXPECT_EQ(pA->GetOutputFormField(nullptr), nullptr);
    ASSERT_EQ(pRoot->AddChild(W("a").data(), pCopy.get()), 0);
    EXPECT_TRUE(output.HasFormFields());
    int const nCopy = pCopy->GetObject()->GetObjNumber();
    ASSERT_TRUE(output.Close());
    // Everything up to here holds without qpdf, so the test returns and still counts as passed
    // instead of being skipped.
    if (!HaveQpdf())
        return;
    std::string out;
    EXPECT_EQ(QpdfCheck(path, &out), 0) << out;
    // The catalog's form lists the copy with its name, display name and flags.
    std::string const copy = RunCommand("qpdf --show-object=" + std::to_string(nCopy) + " " + ShellQuote(path));
    EXPECT_NE(copy.find("/T (a)"), std::string::npos) << copy;
    EXPECT_NE(copy.find("/TU (Group a)"), std::string::npos) << copy;
    EXPECT_NE(copy.find("/Ff 1"), std::string::npos) << copy;
    std::string const catalog = RunCommand("qpdf --show-object=trailer " + ShellQuote(path));
    size_t const at = catalog.find("/Root ");
    ASSERT_NE(at, std::string::npos) << catalog;
    // "/Root " has 6 characters, so the text from at + 6 begins with the object number. stoi stops
    // at the blank after it: "12 0 R" gives 12.
    std::string const root = RunCommand("qpdf --show-object=" + std::to_string(std::stoi(catalog.substr(at + 6))) + " " +
                                        ShellQuote(path));
    size_t const form = root.find("/AcroForm ");
    ASSERT_NE(form, std::string::npos) << root;
    // The same reading with the 10 characters of "/AcroForm ". It works because the form is an
    // indirect object here; a dictionary written in place would make stoi throw.
    std::string const acroForm = RunCommand("qpdf --show-object=" + std::to_string(std::stoi(root.substr(form + 10))) +
                                            " " + ShellQuote(path));
    EXPECT_NE(acroForm.find("/Fields [ " + std::to_string(nCopy) + " 0 R ]"), std::string::npos) << acroForm;
}

TEST(FormFieldTree, RepairsPEntriesOnceAndReadsNeedAppearances)
{
    SForm form;
    // Object 5 has no P at all and object 6 names a wrong object, so both a missing and a false
    // entry are tried. The null between them in Annots must be stepped over without stopping the
    // repair.
    form.fields = {"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",
                   "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /P 5 0 R >>"};
    form.annots = "5 0 R null 6 0 R";
    form.acroExtra = "/NeedAppearances true";
    COpened doc(form.Pdf());
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_TRUE(pRoot->GetNeedAppearances());
    pRoot->RepairPEntryInAnnotations();
    EXPECT_EQ(doc.Object(5)->GetEntry("P")->GetObjNumber(), 3);
    EXPECT_EQ(doc.Object(6)->GetEntry("P")->GetObjNumber(), 3);
    // Once per root.
    doc.Object(5)->DeleteEntry("P");
    // The entry was deleted just before. Its absence afterwards shows that the second call did not
    // go through the pages again.
    pRoot->RepairPEntryInAnnotations();
    EXPECT_LT(doc.Object(5)->GetIndex("P"), 0);

    SForm plain;
    COpened other(plain.Pdf());
    ASSERT_NE(other->GetFormFields(), nullptr);
    EXPECT_FALSE(other->GetFormFields()->GetNeedAppearances());
}

TEST(FormFieldTree, DirectDictionariesAreStoredWithTheirArrays)
{
    // A direct sub-form in Fields holding a direct kid sub-form and a text widget.
    SForm form;
    form.fields = {TextWidget("(t)")};
    form.annots = "5 0 R";
    // d and e are written inside the Fields and Kids arrays and have no object number. Only the
    // text widget, object 5, can be referred to.
    form.topLevel = "<< /T (d) /Kids [<< /T (e) /Kids [5 0 R] >>] >>";
    std::string path;
    {
        COpened doc(form.Pdf());
        path = doc.Path();
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        CFormField* const pT = pRoot->Lookup(W("d.e.t").data());
        ASSERT_NE(pT, nullptr);
        // The widget names its (direct) parent not at all; no cycle of direct objects.
        EXPECT_LT(doc.Object(5)->GetIndex("Parent"), 0);
        pRoot->GetChildren()[0]->SetDisplayName(W("direct").data());
        pT->SetDisplayName(W("tee").data());
        // A direct dictionary has no place of its own in the file: what changed in d and e is
        // written only along with the object that contains them. The root is marked so that this
        // happens.
        pRoot->SetModified();
        ASSERT_NE(pRoot->Store(), nullptr);
        doc->SetModified();
        EXPECT_TRUE(doc->Flush());
        doc.Close();
    }
    if (!HaveQpdf())
        return;
    std::string out;
    EXPECT_EQ(QpdfCheck(path, &out), 0) << out;
    // qpdf names a field by its Parent chain, which cannot reach a direct dictionary.
    EXPECT_EQ(QpdfFields(path), "t|/Tx\n");
    COpened again(vorlex_test::ReadFile(path), false);
    ASSERT_NE(again->GetFormFields(), nullptr);
    // The library goes down through Kids, so it still gives the field its full name where qpdf
    // sees just "t".
    CFormField* const pT = again->GetFormFields()->Lookup(W("d.e.t").data());
    ASSERT_NE(pT, nullptr);
    EXPECT_EQ(U(pT->GetDisplayName()), u"tee");
    EXPECT_EQ(U(pT->GetParent()->GetParent()->GetDisplayName()), u"direct");
}

// --- Depth and loops ------------------------------------------------------------------

// A chain of sub-forms nNesting deep (objects 5 ...), a text widget at its end.
std::string DeepPdf(int nNesting)
{
    SForm form;
    form.fields.reserve(nNesting + 1);
    for (int i = 0; i < nNesting; ++i) {
        // Sub-form i is object 5 + i, so its kid is 6 + i and its parent 4 + i. With a nesting of
        // 3 the sub-forms are 5, 6 and 7, and the leaf is object 8 with 7 as its Parent.
        std::string field = "<< /T (k" + std::to_string(i) + ") /Kids [" + std::to_string(6 + i) + " 0 R]";
        if (i > 0)
            field += " /Parent " + std::to_string(4 + i) + " 0 R";
        form.fields.push_back(field + " >>");
    }
    form.fields.push_back(TextWidget("(leaf)", "/Parent " + std::to_string(4 + nNesting) + " 0 R"));
    form.annots = std::to_string(5 + nNesting) + " 0 R";
    form.topLevel = "5 0 R";
    return form.Pdf();
}

// Far past the bound, and deep enough that a walk recursing per field (field, Kids,
// Parent) would run out of stack under the sanitizers.
TEST(FormFieldTree, DeepTreeLoadsChangesAndStoresBounded)
{
    int const nNesting = 50000;
    std::string path;
    {
        COpened doc(DeepPdf(nNesting));
        ASSERT_TRUE(doc.IsOpen());
        path = doc.Path();
        vorlex_test::CLogCapture log({"rudadu"});
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        // One message is enough: the kid just past the bound is left out, and nothing below it is
        // visited.
        EXPECT_EQ(log.Count("Skipping kid 0 of sub form."), 1);
        // The tree ends at the bound.
        int nDepth = 0;
        CFormField* pField = pRoot->GetChildren()[0];
        CFormField* pDeepest = pField;
        while (auto* pSub = dynamic_cast<CSubForm*>(pField)) {
            ++nDepth;
            pDeepest = pSub;
            // A sub-form without children sets the pointer to null. The cast in the loop's
            // condition then gives null as well and ends the walk, with pDeepest still on the last
            // sub-form.
            pField = pSub->GetChildren().size() ? pSub->GetChildren()[0] : nullptr;
        }
        EXPECT_EQ(nDepth, CFormField::c_nMaxDepth);
        EXPECT_EQ(FullName(pDeepest).size() > 1000, true);
        // Both ends of the loaded chain are changed, so storing has to reach the lowest level as
        // well as the first.
        pRoot->GetChildren()[0]->SetDisplayName(W("top").data());
        pDeepest->SetDisplayName(W("deepest").data());
        pRoot->SetModified();
        doc->SetModified();
        EXPECT_TRUE(doc->Flush());
        doc.Close();
    }
    if (!HaveQpdf())
        return;
    std::string out;
    // Cut to 2000 characters, because a report on so many objects could be very long.
    EXPECT_EQ(QpdfCheck(path, &out), 0) << out.substr(0, 2000);
    // The kids beyond the bound are still in the file, the leaf at the end of the chain.
    std::string const leaf = RunCommand("qpdf --show-object=" + std::to_string(5 + nNesting) + " " + ShellQuote(path));
    EXPECT_NE(leaf.find("(leaf)"), std::string::npos) << leaf;
    std::string const deepest =
        RunCommand("qpdf --show-object=" + std::to_string(4 + CFormField::c_nMaxDepth) + " " + ShellQuote(path));
    // The top sub-form is object 5 and counts as depth 1, so the deepest one loaded is object 4 +
    // c_nMaxDepth. Its dictionary was written again with the new name, and the kid that was
    // skipped must still be in its Kids, or the rest of the chain would be lost.
    EXPECT_NE(deepest.find("/Kids [ " + std::to_string(5 + CFormField::c_nMaxDepth) + " 0 R ]"), std::string::npos)
        << deepest;
    EXPECT_NE(deepest.find("(deepest)"), std::string::npos) << deepest;
}

TEST(FormFieldTree, TreesBuiltDeeperStopAtTheBound)
{
    SForm form;
    COpened doc(form.Pdf());
    CFormFieldRoot* const pRoot = doc->GetFormFields();
    ASSERT_NE(pRoot, nullptr);
    CSubForm* pParent = pRoot;
    // AddChild has no bound on depth of its own, so a tree made in memory can get deeper than one
    // that is loaded. Commit and store then need limits themselves.
    int const nLevels = CFormField::c_nMaxDepth + 20;
    for (int i = 0; i < nLevels; ++i) {
        RUV::CObjectPtr<CSubForm> const pNew(new CSubForm(doc.get()));
        ASSERT_EQ(pParent->AddChild(W("n").data(), pNew.get()), 0);
        // The plain pointer stays good after pNew goes out of scope, since the field has been
        // added to the tree.
        pParent = pNew.get();
    }
    // One letter a level and a period between them: 3 levels give "n.n.n", which is 5 characters,
    // or 2 * 3 - 1.
    EXPECT_EQ(FullName(pParent).size(), static_cast<size_t>(2 * nLevels - 1));
    vorlex_test::CLogCapture log({"rudadu"});
    ASSERT_NE(pRoot->Store(), nullptr);
    // Commit and store each stop one level below the bound.
    EXPECT_EQ(log.Count("Skipping kid 0 of sub form."), 2);
    EXPECT_TRUE(doc->Flush());
}

TEST(FormFieldTree, KidsLoopStoresOnce)
{
    // a lists b, b lists a and a text widget c.
    SForm form;
    form.fields = {"<< /T (a) /Kids [6 0 R] >>", "<< /T (b) /Kids [5 0 R 7 0 R] /Parent 5 0 R >>",
                   TextWidget("(c)", "/Parent 6 0 R")};
    form.annots = "7 0 R";
    form.topLevel = "5 0 R";
    std::string path;
    {
        COpened doc(form.Pdf());
        path = doc.Path();
        vorlex_test::CLogCapture log({"rudadu"});
        CFormFieldRoot* const pRoot = doc->GetFormFields();
        ASSERT_NE(pRoot, nullptr);
        // Loading goes from a to b and meets a again at index 0 of b's Kids. That entry is
        // dropped, and c at index 1 is still loaded.
        EXPECT_EQ(log.Count("Loop in form field hierarchy detected."), 1);
        EXPECT_EQ(log.Count("Skipping kid 0 of sub form."), 1);
        ASSERT_NE(pRoot->Lookup(W("a.b.c").data()), nullptr);
        // The root, a and b are all marked so that their lists are built again from the tree.
        // Otherwise b's old Kids, with the loop in it, could stay in the file.
        pRoot->SetModified();
        pRoot->GetChildren()[0]->SetModified();
        dynamic_cast<CSubForm*>(pRoot->GetChildren()[0])->GetChildren()[0]->SetModified();
        doc->SetModified();
        EXPECT_TRUE(doc->Flush());
        doc.Close();
    }
    if (!HaveQpdf())
        return;
    std::string out;
    EXPECT_EQ(QpdfCheck(path, &out), 0) << out;
    EXPECT_EQ(QpdfFields(path), "a.b.c|/Tx\n");
    // b lists only c now.
    std::string const b = RunCommand("qpdf --show-object=6 " + ShellQuote(path));
    // An entry dropped because of a loop does disappear from the stored list, unlike a kid that
    // was skipped for its depth.
    EXPECT_NE(b.find("/Kids [ 7 0 R ]"), std::string::npos) << b;
}

// --- The document's access -------------------------------------------------------------

TEST(DocumentFormFields, CreatedOnlyWithTheSwitch)
{
    SForm form;
    form.bNoAcroForm = true;
    std::string path;
    {
        COpened doc(form.Pdf());
        path = doc.Path();
        // Asking without the switch must leave the catalog alone, which the check of AcroForm
        // after it confirms.
        EXPECT_EQ(doc->GetFormFields(false), nullptr);
        EXPECT_FALSE(doc->HasFormFields());
        EXPECT_LT(doc->GetCatalog()->GetIndex("AcroForm"), 0);
        CFormFieldRoot* const pRoot = doc->GetFormFields(true);
        ASSERT_NE(pRoot, nullptr);
        // Once made, the root is kept by the document, and later calls return the same one with or
        // without the switch. HasFormFields is still false, because it goes by the fields and not
        // by the root.
        EXPECT_EQ(doc->GetFormFields(false), pRoot);
        EXPECT_FALSE(doc->HasFormFields());
        CObjectPtr const pForm = doc->GetCatalog()->GetEntry("AcroForm");
        EXPECT_GT(pForm->GetObjNumber(), 0);
        EXPECT_TRUE(pForm->GetEntry("Fields")->IsArray());
        EXPECT_EQ(pForm->GetEntry("Fields")->GetSize(), 0);
        EXPECT_EQ(pForm->GetObjStmCategory(), doc->GetObjStmCategory(CDocument::eKindAcroForm));
        // The form stays empty: the document ends without the form... the entry keeps its Fields.
        doc->SetModified();
        EXPECT_TRUE(doc->Flush());
        doc.Close();
    }
    // An AcroForm holding an empty Fields array has an entry: it stays.
    if (HaveQpdf()) {
        std::string out;
        EXPECT_EQ(QpdfCheck(path, &out), 0) << out;
    }
}

TEST(DocumentFormFields, EmptyAcroFormGoesWhenTheDocumentEnds)
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    };
    COpened doc(pdfdoctest::MakePdf(objects));
    // The root has to be asked for once, so that the document has a form to deal with when it
    // ends.
    ASSERT_NE(doc->GetFormFields(), nullptr);
    EXPECT_TRUE(doc->EndDocument());
    // Nothing was stored and the dictionary has no entries, so the catalog loses its AcroForm. In
    // the test above the Fields array, though empty, is enough to keep it.
    EXPECT_LT(doc->GetCatalog()->GetIndex("AcroForm"), 0);
}

TEST(DocumentFormFields, XFANeedsRendering)
{
    struct SCase {
        char const* szCatalog;
        bool bResult;
    };
    // The answer is true only when NeedsRendering is the boolean true and XFA is a stream or an
    // array. The number 1 does not pass for true, and a string does not pass for XFA data. Object
    // 4 is the stream these texts refer to.
    std::vector<SCase> const cases = {
        {"/NeedsRendering true", false},
        {"/NeedsRendering false /AcroForm << /Fields [] /XFA 4 0 R >>", false},
        {"/NeedsRendering true /AcroForm << /Fields [] /XFA 4 0 R >>", true},
        {"/NeedsRendering true /AcroForm << /Fields [] /XFA [(x) 4 0 R] >>", true},
        {"/NeedsRendering true /AcroForm << /Fields [] /XFA (text) >>", false},
        {"/NeedsRendering 1 /AcroForm << /Fields [] /XFA 4 0 R >>", false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szCatalog);
        std::vector<std::string> const objects = {
            std::string("<< /Type /Catalog /Pages 2 0 R ") + c.szCatalog + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
            "<< /Length 4 >>\nstream\n<x/>\nendstream",
        };
        COpened doc(pdfdoctest::MakePdf(objects), false);
        ASSERT_TRUE(doc.IsOpen());
        EXPECT_EQ(doc->GetXFANeedsRendering(), c.bResult);
    }
}

TEST(DocumentFormFields, NoCatalogNoForm)
{
    // Declared before the document, which keeps a pointer to it, and so destroyed after it.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    // The document was neither opened nor created, so there is no catalog to put a form in. Even
    // with the switch the result is null, and the two questions after it answer false.
    EXPECT_EQ(document.GetFormFields(true), nullptr);
    EXPECT_FALSE(document.HasFormFields());
    EXPECT_FALSE(document.GetXFANeedsRendering());
}

} // namespace
