// Default appearances: the text kept until a font size is asked for, the regenerated
// one-line text naming a font of the form's resources, the effective DA up the tree, the
// form's default DA and DR, SetDA, and the font size of text fields; the sizes and fonts
// written read back by PyMuPDF.
#include "pdfforms_text_testutil.h"

#include <rudadu/font/pdffont.h>

#include <gtest/gtest.h>

#include <string>

using namespace PDF;
using formtexttest::CFormDocument;
using formtexttest::FormPdf;
using formtexttest::SForm;
using formtexttest::StringEntry;
using formtexttest::Widget;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::U8;

namespace {

// A form of text fields: "own" with a DA of its own, "plain" inheriting the form's, both
// merged with their widgets on page 1; the form's entries as given.
std::string TextFieldsPdf(std::string const& acroFormExtra, std::string const& ownDA = "/Cour 9 Tf 0 0 1 rg")
{
    SForm form;
    form.acroForm = "/Fields [6 0 R 7 0 R] " + acroFormExtra;
    form.annots1 = "6 0 R 7 0 R";
    form.objects = {
        Widget("/FT /Tx /T (own) /V (a) /DA (" + ownDA + ")"),
        Widget("/FT /Tx /T (plain) /V (b)"),
    };
    return FormPdf(form);
}

// The base font of the font the DA's "Tf" names in the form's resources, "" when none.
std::string BaseFontOfDA(CFormDocument& doc, std::string const& da)
{
    size_t const slash = da.find('/');
    size_t const end = da.find(' ', slash);
    if (slash == std::string::npos || end == std::string::npos)
        return "";
    std::string const name = da.substr(slash + 1, end - slash - 1);
    CObjectPtr const pFont = doc->GetCatalog()->GetEntry("AcroForm")->GetEntry("DR")->GetEntry("Font")->GetEntry(
        name.c_str());
    char const* szBase = pFont->GetEntry("BaseFont")->GetName();
    return szBase ? szBase : "";
}

} // namespace

TEST(PdfFormsDA, TextKeptUntilAFontSizeIsAskedFor)
{
    CFormDocument doc(TextFieldsPdf("/DA (/Helv 0 Tf 0 g)"));
    ASSERT_TRUE(doc.IsOpen());
    CDefaultAppearance da(CString("/Cour   9 Tf 0 0 1 rg"), &*doc);
    EXPECT_FALSE(da.IsParsed());
    EXPECT_EQ(da.GetDA().ToStringView(), "/Cour   9 Tf 0 0 1 rg");
    EXPECT_DOUBLE_EQ(da.GetFontSize(), 9);
    EXPECT_TRUE(da.IsParsed());
    da.SetFontSize(12.5);
    std::string const text(da.GetDA().ToStringView());
    EXPECT_FALSE(da.IsParsed());
    // One line in the writer's form: stroke and fill colour before the font, each
    // operator followed by the space that replaced its line feed.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_NE(text.find(" 12.5 Tf "), std::string::npos) << text;
    EXPECT_NE(text.find("0 0 1 rg "), std::string::npos) << text;
    EXPECT_LT(text.find(" rg"), text.find(" Tf")) << text;
    EXPECT_EQ(text.back(), ' ');
    // The font went into the form's resources under the name the text uses.
    EXPECT_EQ(BaseFontOfDA(doc, text), "Courier") << text;
}

TEST(PdfFormsDA, EmptyTextParsesToTheDefaultState)
{
    CFormDocument doc(TextFieldsPdf(""));
    ASSERT_TRUE(doc.IsOpen());
    CDefaultAppearance da(CString(), &*doc);
    EXPECT_EQ(da.GetDA().GetLength(), 0);
    da.SetFontSize(10);
    std::string const text(da.GetDA().ToStringView());
    EXPECT_NE(text.find(" 10 Tf "), std::string::npos) << text;
    EXPECT_EQ(BaseFontOfDA(doc, text), "Helvetica") << text;
}

TEST(PdfFormsDA, OwnDAIsKeptByteForByte)
{
    std::string const own = "/Cour  9 Tf   0 0 1 rg";
    CFormDocument doc(TextFieldsPdf("/DA (/Helv 0 Tf 0 g)", own));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pField = doc.As<CTextField>("own");
    ASSERT_TRUE(pField);
    EXPECT_EQ(pField->GetDA().ToStringView(), own);
    pField->SetDisplayName(U8("Own").c_str());
    ASSERT_TRUE(pField->Commit());
    EXPECT_EQ(StringEntry(pField->GetObject(), "DA"), own);
    std::string const path = doc.Path();
    ASSERT_TRUE(doc.Save());
    CFormDocument again(vorlex_test::ReadFile(path), "form-again");
    EXPECT_EQ(StringEntry(again.Object(6), "DA"), own);
    EXPECT_EQ(StringEntry(again.Object(6), "TU"), "Own");
}

TEST(PdfFormsDA, EffectiveDAClimbsToTheForm)
{
    CFormDocument doc(TextFieldsPdf("/DA (/TiRo 12 Tf 0 g)"));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pPlain = doc.As<CTextField>("plain");
    ASSERT_TRUE(pPlain);
    EXPECT_FALSE(pPlain->GetDefaultAppearance());
    EXPECT_EQ(pPlain->GetDA().ToStringView(), "/TiRo 12 Tf 0 g");
    EXPECT_EQ(doc.Root()->GetDA().ToStringView(), "/TiRo 12 Tf 0 g");
    EXPECT_EQ(doc.As<CTextField>("own")->GetDA().ToStringView(), "/Cour 9 Tf 0 0 1 rg");
}

// The form's own DA stays what the fields inherit; the resources gain Helv all the same.
// A form without a DA gets Helvetica at automatic size.
TEST(PdfFormsDA, FormDefaultAndResources)
{
    struct SCase {
        char const* szAcroForm;
        char const* szDA;
    } const cases[] = {
        {"/DA (/TiRo 12 Tf 0 g)", "/TiRo 12 Tf 0 g"},
        {"", "/Helv 0 Tf 0 g"},
        {"/DA /NotAString", "/Helv 0 Tf 0 g"},
        {"/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Arial >> >> >>",
         "/Helv 0 Tf 0 g"},
    };
    for (SCase const& c : cases) {
        CFormDocument doc(TextFieldsPdf(c.szAcroForm));
        ASSERT_TRUE(doc.IsOpen());
        ASSERT_TRUE(doc.Root());
        // Loading the text fields asked for the inherited DA.
        CObjectPtr const pForm = doc->GetCatalog()->GetEntry("AcroForm");
        EXPECT_EQ(StringEntry(pForm, "DA"), c.szDA) << c.szAcroForm;
        CObjectPtr const pDR = doc.Root()->GetDR();
        ASSERT_TRUE(pDR->IsDictionary()) << c.szAcroForm;
        EXPECT_TRUE(pDR.get() == pForm->GetEntry("DR").get());
        CObjectPtr const pHelv = pDR->GetEntry("Font")->GetEntry("Helv");
        ASSERT_TRUE(pHelv->IsDictionary()) << c.szAcroForm;
        // A Helv the form had is left alone.
        EXPECT_STREQ(pHelv->GetEntry("BaseFont")->GetName(),
                     std::string(c.szAcroForm).find("Arial") != std::string::npos ? "Arial" : "Helvetica");
        EXPECT_EQ(doc.Root()->GetDA().ToStringView(), c.szDA);
    }
}

TEST(PdfFormsDA, SetDA)
{
    CFormDocument doc(TextFieldsPdf("/DA (/Helv 0 Tf 0 g)"));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pPlain = doc.As<CTextField>("plain");
    ASSERT_TRUE(pPlain);
    ASSERT_FALSE(pPlain->IsModified());
    // The parent's effective DA, byte for byte: nothing changes.
    pPlain->SetDA(CString("/Helv 0 Tf 0 g"));
    EXPECT_FALSE(pPlain->IsModified());
    EXPECT_FALSE(pPlain->GetDefaultAppearance());
    // Another text: the field's own, written on commit.
    pPlain->SetDA(CString("/Helv 0 Tf 0 g "));
    EXPECT_TRUE(pPlain->IsModified());
    ASSERT_TRUE(pPlain->GetDefaultAppearance());
    ASSERT_TRUE(pPlain->Commit());
    EXPECT_EQ(StringEntry(pPlain->GetObject(), "DA"), "/Helv 0 Tf 0 g ");
    // A field with a DA of its own always takes the new one.
    auto* const pOwn = doc.As<CTextField>("own");
    pOwn->SetDA(CString("/Helv 0 Tf 0 g"));
    EXPECT_TRUE(pOwn->IsModified());
    EXPECT_EQ(pOwn->GetDA().ToStringView(), "/Helv 0 Tf 0 g");
}

TEST(PdfFormsDA, TextFieldFontSize)
{
    CFormDocument doc(TextFieldsPdf("/DA (/Helv 0 Tf 0 g)", "/Helv 7 Tf 0 g"));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pPlain = doc.As<CTextField>("plain");
    auto* const pOwn = doc.As<CTextField>("own");
    ASSERT_TRUE(pPlain && pOwn);
    // An inherited DA is not consulted.
    EXPECT_DOUBLE_EQ(pPlain->GetFontSize(), 0);
    EXPECT_DOUBLE_EQ(pOwn->GetFontSize(), 7);
    EXPECT_FALSE(pPlain->SetFontSize(-1));
    EXPECT_TRUE(pPlain->SetFontSize(0));
    EXPECT_FALSE(pPlain->IsModified());
    EXPECT_FALSE(pPlain->GetDefaultAppearance());
    EXPECT_FALSE(pPlain->NeedsAppearanceCreation());

    EXPECT_TRUE(pPlain->SetFontSize(10));
    EXPECT_TRUE(pPlain->IsModified());
    EXPECT_TRUE(pPlain->NeedsAppearanceCreation());
    EXPECT_DOUBLE_EQ(pPlain->GetFontSize(), 10);
    ASSERT_TRUE(pPlain->Commit());
    std::string const da = StringEntry(pPlain->GetObject(), "DA");
    EXPECT_NE(da.find(" 10 Tf"), std::string::npos) << da;
    EXPECT_EQ(BaseFontOfDA(doc, da), "Helvetica") << da;

    EXPECT_TRUE(pOwn->SetFontSize(14));
    ASSERT_TRUE(pOwn->Commit());

    // PyMuPDF reads the fonts and sizes from what we wrote.
    if (vorlex_test::RunCommand("/usr/bin/python3 -c 'import fitz' 2>&1; echo $?").find('0') != 0)
        GTEST_SKIP() << "needs PyMuPDF";
    std::string const path = doc.Path();
    ASSERT_TRUE(doc.Save());
    std::string const out = RunCommand(
        "/usr/bin/python3 -c 'import fitz,sys\n"
        "d=fitz.open(sys.argv[1])\n"
        "for w in d[0].widgets(): print(w.field_name, w.text_font, w.text_fontsize)' " +
        ShellQuote(path) + " 2>&1");
    EXPECT_NE(out.find("plain Helv 10"), std::string::npos) << out;
    EXPECT_NE(out.find("own Helv 14"), std::string::npos) << out;
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1; echo $?"), "0\n");
}

// A field outside any tree (as a fresh copy is) gets an own, empty DA when asked.
TEST(PdfFormsDA, FieldOutsideATree)
{
    CFormDocument doc(TextFieldsPdf("/DA (/Helv 0 Tf 0 g)"));
    ASSERT_TRUE(doc.IsOpen());
    RUV::CObjectPtr<CGeneralTextField> const pField(new CGeneralTextField(&*doc));
    EXPECT_FALSE(pField->GetDefaultAppearance());
    EXPECT_EQ(pField->GetDA().GetLength(), 0);
    EXPECT_TRUE(pField->GetDefaultAppearance());
}
