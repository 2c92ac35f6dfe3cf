// The form field copier: fields of every kind copied into an output's field tree and their
// widgets onto a copied page (pikepdf reads the fields back, mutool draw renders them as
// the input), copies made once, the sub-form identifier rules, widgets of fields never
// copied, and the default-appearance copier's font size scaling.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include "toolbox/pdftoolbox_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tbxtest::TInputPtr;
using tbxtest::TOutputPtr;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using TFieldPtr = RUV::CObjectPtr<PDF::CFormField>;

using tbxtest::CopyFixtures;

// The folder is made on the first call and shared by the tests of this file, so each test uses its
// own file names. The rendered images go there too.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-fields");
    return dir + "/" + name;
}

// The macro leaves the calling function through GTEST_SKIP, so it must stand in the test body
// itself and come before the first use of a fixture. The font size test at the end needs neither
// files nor tools and does without it.
#define REQUIRE_FIXTURES()                                                                                       \
    if (CopyFixtures().empty() || !tbxtest::HavePeers() || !vorlex_test::HaveTool("mutool"))                    \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab, qpdf, poppler and mutool"

// Each call opens the form again, so a test can have a second input document with objects of its
// own.
TInputPtr OpenForms()
{
    return tbxtest::OpenInput(CopyFixtures() + "/forms.pdf");
}

// The bytes are copied into a std::string within the one expression, so no view is kept after the
// string value it came from.
std::string Da(PDF::CObjectPtr const& pString)
{
    return std::string(pString->GetStringValue().ToStringView());
}

TEST(ToolboxFieldCopier, FieldsOfEveryKindFillAndRenderAsTheInput)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("fields.pdf");
    {
        TInputPtr const pInput = OpenForms();
        ASSERT_TRUE(pInput);
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        PDF::CFormFieldRoot* const pRoot = pInput->GetFormFields(false);
        ASSERT_NE(pRoot, nullptr);
        std::vector<int> kinds;
        for (int i = 0; i < static_cast<int>(pRoot->GetChildren().size()); ++i) {
            TFieldPtr const pField(pRoot->GetChildren()[i]);
            TFieldPtr const pCopy = pOutput->CopyFormField(pInput.get(), pField);
            ASSERT_TRUE(pCopy) << i;
            EXPECT_EQ(pCopy->GetFieldType(), pField->GetFieldType());
            EXPECT_EQ(pCopy->GetDocument(), pOutput.get());
            kinds.push_back(pCopy->GetFieldType());
            // Copies come back unattached without a parent; the caller places them.
            EXPECT_EQ(pCopy->GetParent(), nullptr);
            // AddChild returns 0 on success. The copy is attached under the identifier of the
            // input field, which keeps the full names equal for the comparison below.
            EXPECT_EQ(pOutput->GetFormFields(false)->AddChild(pField->GetIdentifier(), pCopy.get()), 0);
        }
        // The fields come in the order of the form, not of their types, so the list is sorted
        // first. The expected list then says that each type from 1 to 8 occurs exactly once among
        // the top-level fields.
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        // The page's widgets join the fields copied before.
        RUV::CObjectArray<PDF::CObject*> pages;
        // The fields must be copied and attached before this call, because the flag makes the
        // page's widgets join fields that exist already. The last test shows that a widget is
        // refused when its field was never copied.
        ASSERT_TRUE(pOutput->CopyPages(pInput.get(), 1, 1, PDF::ePdfCopyWidgetsIntoExistingFields, pages));
        ASSERT_EQ(pages.size(), 1u);
        // CopyPages only hands back the page objects; the page becomes part of the document when
        // it is added here.
        ASSERT_TRUE(pOutput->PDF::CDocument::AddPage(PDF::CPage(PDF::CObjectPtr(pages[0]))));
        ASSERT_TRUE(pOutput->Close());
    }
    std::string check;
    EXPECT_TRUE(tbxtest::QpdfClean(path, &check)) << check;
    // Kids with a /T of their own are fields, so the walk goes down and joins the names with dots.
    // Kids without /T are widgets and are only counted, and a field without Kids counts as one
    // widget. Sorting by name makes the result independent of the order in the field list.
    std::string const code = "def walk(f, prefix=''):\n"
                             "    name = prefix + str(f.get('/T', ''))\n"
                             "    if '/Kids' in f and '/T' in f.Kids[0]:\n"
                             "        for k in f.Kids: walk(k, name + '.')\n"
                             "    else:\n"
                             "        v = f.get('/V')\n"
                             "        # A list box's value may be one string or an array of one.\n"
                             "        v = [str(x) for x in v] if isinstance(v, pikepdf.Array) else [str(v)]\n"
                             "        print(name, f.get('/FT'), v, len(f.Kids) if '/Kids' in f else 1)\n"
                             "for f in sorted(pdf.Root.AcroForm.Fields, key=lambda f: str(f.get('/T',''))):\n"
                             "    walk(f)\n"
                             "print(len(pdf.pages[0].Annots))\n";
    std::string const expected = tbxtest::Pike(CopyFixtures() + "/forms.pdf", code);
    EXPECT_EQ(tbxtest::Pike(path, code), expected);
    // Equal texts alone would also pass if the script failed in the same way on both files.
    // Finding a known line, the field group.sub1 with the value v1 and one widget, shows that the
    // fields were really read.
    EXPECT_NE(expected.find("group.sub1 /Tx ['v1'] 1"), std::string::npos) << expected;
    // mutool draws the fields as in the input.
    RunCommand("mutool draw -q -r 72 -o " + ShellQuote(Out("in.pgm")) + " " +
               ShellQuote(CopyFixtures() + "/forms.pdf") + " 1 2>&1");
    // Both pages are drawn with the same resolution and format, so the images can be compared byte
    // by byte.
    RunCommand("mutool draw -q -r 72 -o " + ShellQuote(Out("out.pgm")) + " " + ShellQuote(path) + " 1 2>&1");
    std::string const a = vorlex_test::ReadFile(Out("in.pgm"));
    std::string const b = vorlex_test::ReadFile(Out("out.pgm"));
    // Two missing or empty images would be equal as well, so the size is checked before the
    // comparison.
    ASSERT_GT(a.size(), 100u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both images, as EXPECT_EQ would.
    EXPECT_TRUE(a == b);
}

TEST(ToolboxFieldCopier, AFieldIsCopiedOnceAndNeverFromTheOutputItself)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = OpenForms();
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("once.pdf"));
    ASSERT_TRUE(pOutput);
    TFieldPtr const pName(pInput->GetFormFields(false)->Lookup(vorlex_test::U(u"name").data()));
    ASSERT_TRUE(pName);
    // Both calls go through this one copier, which has to remember the field: the second call
    // returns the very object that the first one made.
    PDF::TBX::CFormFieldCopier copier(pInput.get(), pOutput.get());
    TFieldPtr const pFirst = copier.CopyFormField(pName, nullptr);
    TFieldPtr const pSecond = copier.CopyFormField(pName, nullptr);
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(pFirst.get(), pSecond.get());
    // pFirst belongs to the output and not to the copier's input, so it is refused with a null
    // result.
    EXPECT_FALSE(copier.CopyFormField(pFirst, nullptr));
    // The field takes the input's default appearance and the output gets its resources.
    EXPECT_NE(std::string(pFirst->GetDA().ToStringView()).find("Tf"), std::string::npos);
    // A default appearance names its font, and that name is looked up in the form's DR resources.
    // Copying the field therefore has to bring the Font dictionary into the output too.
    EXPECT_TRUE(pOutput->GetCatalog()->GetEntry("AcroForm")->GetEntry("DR")->GetEntry("Font")->IsDictionary());
    pOutput->Close();
}

TEST(ToolboxFieldCopier, SubFormsKeepTheirChildrenAndRefuseTakenIdentifiers)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = OpenForms();
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("subform.pdf"));
    ASSERT_TRUE(pOutput);
    TFieldPtr const pGroup(pInput->GetFormFields(false)->Lookup(vorlex_test::U(u"group").data()));
    ASSERT_TRUE(pGroup);
    PDF::CFormFieldRoot* const pOutRoot = pOutput->GetFormFields(true);
    ASSERT_NE(pOutRoot, nullptr);
    // A child of the same identifier is there already.
    RUV::CObjectPtr<PDF::CSubForm> const pTaken(new PDF::CSubForm(pOutput.get()));
    ASSERT_EQ(pOutRoot->AddChild(vorlex_test::U(u"group").data(), pTaken.get()), 0);
    vorlex_test::CLogCapture log({"rudadu", "forms"}, RUV::Logging::error);
    {
        PDF::TBX::CFormFieldCopier copier(pInput.get(), pOutput.get());
        // With a parent given, the copier attaches the copy itself, so an identifier already taken
        // under that parent makes the copy fail. The count of 1 below shows that nothing was left
        // attached by the failed attempt.
        EXPECT_FALSE(copier.CopyFormField(pGroup, pOutRoot));
        EXPECT_EQ(pOutRoot->GetChildren().size(), 1u);
    }
    // Under a fresh parent it arrives with its three children.
    RUV::CObjectPtr<PDF::CSubForm> const pParent(new PDF::CSubForm(pOutput.get()));
    ASSERT_EQ(pOutRoot->AddChild(vorlex_test::U(u"holder").data(), pParent.get()), 0);
    // The second attempt uses a newly opened input and a new copier, so it doesn't depend on what
    // the refused copy left in the first pair.
    TInputPtr const pAgain = OpenForms();
    TFieldPtr const pGroup2(pAgain->GetFormFields(false)->Lookup(vorlex_test::U(u"group").data()));
    PDF::TBX::CFormFieldCopier copier(pAgain.get(), pOutput.get());
    TFieldPtr const pCopy = copier.CopyFormField(pGroup2, pParent.get());
    ASSERT_TRUE(pCopy);
    auto* const pSub = dynamic_cast<PDF::CSubForm*>(pCopy.get());
    ASSERT_NE(pSub, nullptr);
    // Copying a sub-form takes its children along. They must keep their order as well as their
    // number, since the loop expects sub0, sub1 and sub2 at the indexes 0 to 2.
    ASSERT_EQ(pSub->GetChildren().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vorlex_test::A(pSub->GetChildren()[i]->GetIdentifier()), "sub" + std::to_string(i));
    // Lookup takes a dotted path relative to the field it is called on, so "group.sub2" is found
    // from pParent without its own name "holder". It must lead to the same object as the child
    // list.
    EXPECT_EQ(pParent->Lookup(vorlex_test::U(u"group.sub2").data()), pSub->GetChildren()[2]);
    pOutput->Close();
}

TEST(ToolboxFieldCopier, WidgetsOfFieldsNeverCopiedAreRefused)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = OpenForms();
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("widget.pdf"));
    ASSERT_TRUE(pOutput);
    // The output has a field root but no fields in it, so the refusal below comes from the missing
    // field and not from a missing form.
    ASSERT_NE(pOutput->GetFormFields(true), nullptr);
    RUV::CObjectArray<PDF::CObject*> pages;
    // Without the flag used in the first test, the page is copied but its widgets are not joined
    // to fields of the output. The page only serves as a target for CopyWidget.
    ASSERT_TRUE(pOutput->CopyPages(pInput.get(), 1, 1, 0, pages));
    PDF::CPage_new* const pInputPage = pInput->GetPageNew(pInput->PDF::CDocument::GetPage(1));
    ASSERT_NE(pInputPage, nullptr);
    PDF::CWidgetAnnotation* pWidget = nullptr;
    // The cast gives null for annotations of other kinds, and the loop stops at the first widget.
    for (int i = 0; i < pInputPage->GetAnnotCount() && !pWidget; ++i)
        pWidget = dynamic_cast<PDF::CWidgetAnnotation*>(pInputPage->GetAnnot(i));
    ASSERT_NE(pWidget, nullptr);
    RUV::CObjectPtr<PDF::CPage_new> const pTarget(new PDF::CPage_new());
    ASSERT_TRUE(pTarget->Load(pages[0], pOutput.get()));
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    PDF::TBX::CFormFieldCopier copier(pInput.get(), pOutput.get());
    EXPECT_FALSE(copier.CopyWidget(pWidget, pTarget));
    // A widget may have a separate field object or be one object with its field. In the second
    // case GetFieldObject gives nothing and the widget's own object number is the one the message
    // names.
    int const nField = (pWidget->GetFieldObject() ? pWidget->GetFieldObject() : PDF::CObjectPtr(pWidget->GetObject()))
                           ->GetObjNumber();
    EXPECT_TRUE(log.Contains("Output field object not found for input object " + std::to_string(nField) + "."))
        << nField;
    pOutput->Close();
}

TEST(ToolboxFieldCopier, DefaultAppearanceFontSizeIsScaled)
{
    struct SCase {
        char const* szIn;
        double dScale;
        char const* szOut;
    };
    // Only the size of the first Tf is scaled: with 1.5, "/F1 10 Tf /F2 10 Tf" gets 15 for F1 and
    // keeps 10 for F2. The size has to be a number that follows a font name, so "12 Tf", "(x) 12
    // Tf" and "/Helv /Big Tf" come back unchanged. The size 0, which asks for automatic sizing,
    // stays 0.
    for (SCase const& c : {
             SCase{"/Helv 12 Tf 0 g", 0.5, "/Helv 6 Tf 0 g"},
             SCase{"0 g /Helv 12 Tf", 2, "0 g /Helv 24 Tf"},
             SCase{"/F1 0 Tf 1 0 0 rg", 3, "/F1 0 Tf 1 0 0 rg"},
             SCase{"/F1 10 Tf /F2 10 Tf", 1.5, "/F1 15 Tf /F2 10 Tf"},
             SCase{"/Helv\t8.5 Tf", 2, "/Helv\t17 Tf"},
             SCase{"", 2, ""},
             SCase{"0 g", 2, "0 g"},
             SCase{"12 Tf", 2, "12 Tf"},
             SCase{"(x) 12 Tf", 2, "(x) 12 Tf"},
             SCase{"/Helv /Big Tf", 2, "/Helv /Big Tf"},
         }) {
        // The rest of the text must survive as it was, down to the white space: "/Helv", a tab and
        // "8.5 Tf" scaled by 2 keeps the tab, and 17 is written without decimals.
        PDF::CObjectPtr const pResult = PDF::TBX::CDACopier(c.dScale).Copy(PDF::CString(c.szIn));
        ASSERT_TRUE(pResult->IsString()) << c.szIn;
        EXPECT_EQ(Da(pResult), c.szOut) << c.szIn;
    }
}

} // namespace
