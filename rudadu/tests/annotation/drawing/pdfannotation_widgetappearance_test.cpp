// Widget appearances of text and choice fields: the preconditions and their messages, the
// box turned by "MK" "R" with its Matrix, the clip and the "MK" background and border, the
// "DA" fallback written into the form, password masks, comb cells, number formats and their
// colours, combo boxes by export value, list boxes (rows, top index, selection by "I" or by
// value) and the form object written. Against qpdf: reportlab's form filled by pdftk, drawn
// by qpdf --generate-appearances and by us, both flattened by qpdf; pdftotext -bbox finds
// the same words per field at the same places.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/font/pdffont.h>

#include "annotation/drawing/pdfannotation_fonts_testutil.h"
#include "annotation/drawing/pdfannotation_drawing_testutil.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

using namespace PDF;
using annotdrawtest::CScratch;
using annotdrawtest::Decoded;
using annotdrawtest::HavePython;
using annotdrawtest::MakeFixture;
using annotdrawtest::Operators;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

using TEntries = std::vector<std::pair<char const*, CObjectPtr>>;

testing::Environment* const g_pEnvironment = annotfonttest::AddLiberationAliases(__FILE__);

CObjectPtr Reals(std::vector<double> const& values)
{
    CObjectPtr const p(new CArrayObject());
    for (double d : values)
        p->Add(CObjectPtr(new CRealObject(d)));
    return p;
}

std::string Numbers(CObjectPtr const& pArray)
{
    std::string out;
    for (int i = 0; RUV::IsObjectAddress(pArray.get()) && pArray->IsArray() && i < pArray->GetSize(); ++i)
        out += (out.empty() ? "" : " ") + annotdrawtest::Number(pArray->GetAt(i)->GetRealValue());
    return out;
}

// A scratch document whose catalog has an "AcroForm" (unless asked not to).
struct CForm {
    CScratch scratch;
    CObjectPtr pAcroForm;
    explicit CForm(bool bAcroForm = true, TEntries const& formEntries = {{"DA", Str("/Helv 12 Tf 0 g")}})
    {
        if (!bAcroForm)
            return;
        pAcroForm = scratch.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        pAcroForm->AddEntry("Fields", Array({}));
        for (auto const& entry : formEntries)
            pAcroForm->AddEntry(entry.first, entry.second);
        scratch.document.GetCatalog()->AddEntry("AcroForm", pAcroForm);
    }
    CDocument& Document() { return scratch.document; }
};

// A widget loaded from a new dictionary of the form's document: "Rect" 0 0 100 20 unless
// the entries give one.
RUV::CObjectPtr<CWidgetAnnotation> Widget(CForm& form, TEntries const& entries)
{
    CObjectPtr const pDictionary = form.Document().GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pDictionary->AddEntry("Type", Name("Annot"));
    pDictionary->AddEntry("Subtype", Name("Widget"));
    pDictionary->AddEntry("Rect", Reals({0, 0, 100, 20}));
    for (auto const& entry : entries)
        pDictionary->AddEntry(entry.first, entry.second);
    InstallAnnotationClasses();
    RUV::CObjectPtr<CWidgetAnnotation> const p(
        dynamic_cast<CWidgetAnnotation*>(CAnnotation::Create(pDictionary.get(), &form.Document())));
    EXPECT_TRUE(p);
    return p;
}

CObjectPtr Normal(RUV::CObjectPtr<CWidgetAnnotation> const& p)
{
    return p->GetAppearance(eAnnotAPNormal, nullptr);
}

// A string of UTF-16BE bytes with its byte-order mark.
CObjectPtr Utf16(std::string const& ascii)
{
    std::string bytes("\xFE\xFF", 2);
    for (char c : ascii) {
        bytes += '\0';
        bytes += c;
    }
    return Str(bytes);
}

CObjectPtr JavaScript(std::string const& script)
{
    return Dict({{"S", Name("JavaScript")}, {"JS", Str(script)}});
}

// The operands of every "Td" in the content, in order.
std::vector<std::pair<double, double>> Positions(std::string const& ops)
{
    std::vector<std::pair<double, double>> out;
    std::regex const td("(-?[0-9.e+-]+) (-?[0-9.e+-]+) Td");
    for (auto it = std::sregex_iterator(ops.begin(), ops.end(), td); it != std::sregex_iterator(); ++it)
        out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return out;
}

// The text shown by the content: every literal string before Tj, joined by "|".
std::string Shown(std::string const& content)
{
    std::string out;
    std::regex const tj("\\(((?:[^()\\\\]|\\\\.)*)\\) ?Tj");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), tj); it != std::sregex_iterator(); ++it)
        out += (out.empty() ? "" : "|") + (*it)[1].str();
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The frame

// Every case of the preconditions table with its result, appearance and message.
TEST(PdfWidgetAppearance, Preconditions)
{
    struct SCase {
        char const* szName;
        TEntries entries;
        bool bResult;
        bool bAppearance; // an N stream is there afterwards
        char const* szMessage;
    };
    CObjectPtr const pOld(new CDictionaryObject());
    std::vector<SCase> const cases = {
        {"no field type", {{"V", Str("x")}}, false, false, nullptr},
        {"unknown field type", {{"FT", Name("Xy")}, {"V", Str("x")}}, false, false, nullptr},
        {"hidden", {{"FT", Name("Tx")}, {"V", Str("x")}, {"F", Int(2)}}, true, false, nullptr},
        {"no view", {{"FT", Name("Tx")}, {"V", Str("x")}, {"F", Int(32)}}, true, false, nullptr},
        {"signature", {{"FT", Name("Sig")}}, true, false, nullptr},
        {"comb and multiline",
         {{"FT", Name("Tx")}, {"V", Str("x")}, {"Ff", Int(0x1001000)}, {"MaxLen", Int(4)}},
         false,
         false,
         "Failed to create appearance stream for text field Widget annotation, flags=16781312, obj="},
        {"rich text",
         {{"FT", Name("Tx")}, {"V", Str("x")}, {"Ff", Int(0x2000000)}, {"RV", Str("<body>x</body>")}},
         false,
         false,
         "Failed to create appearance stream for text field Widget annotation, flags=33554432, obj="},
        {"rich flag without RV", {{"FT", Name("Tx")}, {"V", Str("x")}, {"Ff", Int(0x2000000)}}, true, true, nullptr},
        {"comb and multiline without value", {{"FT", Name("Tx")}, {"Ff", Int(0x1001000)}}, true, true, nullptr},
        {"multi-select",
         {{"FT", Name("Ch")}, {"Ff", Int(0x200000)}, {"Opt", Array({Str("a")})}},
         false,
         true,
         "Appearance for Widget annotation of type Ch may be faulty because MultiSelect field-flag is set."},
        {"choice with a format action",
         {{"FT", Name("Ch")}, {"Opt", Array({Str("a")})}, {"AA", Dict({{"F", JavaScript("x")}})}},
         false,
         true,
         "Appearance for Widget annotation of type 2 may be faulty because AA contains F (JavaScript formatting "
         "action)."},
        {"plain text", {{"FT", Name("Tx")}, {"V", Str("x")}}, true, true, nullptr},
    };
    for (SCase const& c : cases) {
        CForm form;
        RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, c.entries);
        CLogCapture log({"rudadu"}, RUV::Logging::info);
        EXPECT_EQ(p->CreateAppearance(eAnnotAPNormal, nullptr, false), c.bResult) << c.szName;
        EXPECT_EQ(RUV::IsObjectAddress(Normal(p).get()), c.bAppearance) << c.szName;
        if (c.szMessage) {
            EXPECT_EQ(log.Count(c.szMessage), 1) << c.szName;
            if (std::strstr(c.szMessage, "obj=")) {
                EXPECT_TRUE(log.Contains(std::string(c.szMessage) + std::to_string(p->GetObject()->GetObjNumber()) + "."))
                    << c.szName;
            }
        }
    }
}

// A hidden widget's appearance is emptied, whatever it held before.
TEST(PdfWidgetAppearance, HiddenEmptiesTheAppearance)
{
    CForm form;
    RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, {{"FT", Name("Tx")}, {"V", Str("x")}});
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    ASSERT_TRUE(Normal(p));
    p->SetFlags(2);
    EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_FALSE(Normal(p));
}

// The box turned for R 90 and 270 and the Matrix of each rotation; the form is a new
// object of its own (never in an object stream), Flate-encoded, with FormType 1.
TEST(PdfWidgetAppearance, RotationBoxAndMatrix)
{
    struct SCase {
        int nRotation;
        char const* szBBox;
        char const* szMatrix;
        char const* szClip;
    };
    for (SCase const& c : {SCase{0, "0 0 100 20", "", "0 0 100 20 re"}, SCase{90, "0 0 20 100", "0 1 -1 0 0 0", "0 0 20 100 re"},
                           SCase{180, "0 0 100 20", "-1 0 0 -1 0 0", "0 0 100 20 re"},
                           SCase{270, "0 0 20 100", "0 -1 1 0 0 0", "0 0 20 100 re"},
                           SCase{-90, "0 0 20 100", "0 -1 1 0 0 0", "0 0 20 100 re"}}) {
        CForm form;
        RUV::CObjectPtr<CWidgetAnnotation> const p =
            Widget(form, {{"FT", Name("Tx")}, {"MK", Dict({{"R", Int(c.nRotation)}})}});
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.nRotation;
        CObjectPtr const pForm = Normal(p);
        ASSERT_TRUE(pForm) << c.nRotation;
        EXPECT_EQ(Numbers(pForm->GetEntry("BBox")), c.szBBox) << c.nRotation;
        EXPECT_EQ(Numbers(pForm->GetEntry("Matrix")), c.szMatrix) << c.nRotation;
        EXPECT_EQ(Operators(form.Document(), pForm), std::string(c.szClip) + "|W|n") << c.nRotation;
        EXPECT_STREQ(pForm->GetEntry("Subtype")->GetName(), "Form");
        EXPECT_EQ(pForm->GetEntry("FormType")->GetIntegerValue(), 1);
        EXPECT_STREQ(pForm->GetEntry("Filter")->GetName(), "FlateDecode");
        EXPECT_TRUE(pForm->GetEntry("Resources")->IsDictionary());
        EXPECT_EQ(pForm->GetObjStmCategory(), eObjStmCategoryNone);
        EXPECT_GT(pForm->GetObjNumber(), 0);
    }
}

// MK background and border: B, f or S by what is set; colour spaces by component count;
// a colour of two components is not taken; nothing without MK.
TEST(PdfWidgetAppearance, BackgroundAndBorder)
{
    struct SCase {
        char const* szName;
        TEntries mk;
        char const* szOperators;
    };
    std::vector<SCase> const cases = {
        {"both", {{"BG", Reals({1, 1, 0})}, {"BC", Reals({0.5})}}, "0 0 100 20 re|W|n|0.5 G|1 1 0 rg|0 0 100 20 re|B"},
        {"background", {{"BG", Reals({0, 0, 0, 0.25})}}, "0 0 100 20 re|W|n|0 0 0 0.25 k|0 0 100 20 re|f"},
        {"border", {{"BC", Reals({0, 0, 1})}}, "0 0 100 20 re|W|n|0 0 1 RG|0 0 100 20 re|S"},
        {"two components", {{"BG", Reals({0, 1})}}, "0 0 100 20 re|W|n"},
        {"empty", {}, "0 0 100 20 re|W|n"},
    };
    for (SCase const& c : cases) {
        CForm form;
        RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, {{"FT", Name("Tx")}, {"MK", Dict(c.mk)}});
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        EXPECT_EQ(Operators(form.Document(), Normal(p)), c.szOperators) << c.szName;
    }
}

// Without a DA anywhere the form gets "/Helv 0 Tf 0 g" and DR /Font /Helv (the default
// font); an existing Helv entry stays. Without a form nothing is written.
TEST(PdfWidgetAppearance, DefaultAppearanceFallback)
{
    {
        CForm form(true, {});
        RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, {{"FT", Name("Tx")}, {"V", Str("Hello")}});
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        EXPECT_EQ(std::string(form.pAcroForm->GetEntry("DA")->GetStringValue().ToStringView()), "/Helv 0 Tf 0 g");
        CObjectPtr const pHelv = form.pAcroForm->GetEntry("DR")->GetEntry("Font")->GetEntry("Helv");
        ASSERT_TRUE(RUV::IsObjectAddress(pHelv.get()));
        EXPECT_EQ(pHelv.get(), static_cast<CObjectPtr const&>(*form.Document().GetDefaultFont()).get());
        EXPECT_EQ(Shown(Decoded(Normal(p))), "Hello");
    }
    {
        CObjectPtr const pMine = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name("Helvetica")}});
        CForm form(true, {{"DR", Dict({{"Font", Dict({{"Helv", pMine}})}})}});
        RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, {{"FT", Name("Tx")}, {"V", Str("Hello")}});
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        EXPECT_EQ(form.pAcroForm->GetEntry("DR")->GetEntry("Font")->GetEntry("Helv").get(), pMine.get());
    }
    {
        CForm form(false);
        RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, {{"FT", Name("Tx")}, {"V", Str("Hello")}});
        EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        EXPECT_LT(form.Document().GetCatalog()->GetIndex("AcroForm"), 0);
        EXPECT_EQ(Shown(Decoded(Normal(p))), "Hello");
    }
}

// ---------------------------------------------------------------------------------------
// Text fields

// The text inside Tx marked content in the DA font; an empty value draws only the frame;
// the value inherited from the parent and from the form.
TEST(PdfWidgetAppearance, TextFieldCases)
{
    struct SCase {
        char const* szName;
        TEntries entries;
        char const* szShown;
    };
    CObjectPtr const pParent = Dict({{"FT", Name("Tx")}, {"V", Str("From parent")}, {"Kids", Array({})}});
    std::vector<SCase> const cases = {
        {"plain", {{"FT", Name("Tx")}, {"V", Str("Hello")}}, "Hello"},
        {"empty", {{"FT", Name("Tx")}, {"V", Str("")}}, ""},
        {"absent", {{"FT", Name("Tx")}}, ""},
        {"inherited", {{"Parent", pParent}}, "From parent"},
        {"password", {{"FT", Name("Tx")}, {"V", Str("abc")}, {"Ff", Int(0x2000)}}, "***"},
        {"password in UTF-16", {{"FT", Name("Tx")}, {"V", Utf16("abc")}, {"Ff", Int(0x2000)}}, "********"},
    };
    for (SCase const& c : cases) {
        CForm form;
        RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, c.entries);
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        std::string const ops = Operators(form.Document(), Normal(p));
        EXPECT_EQ(Shown(Decoded(Normal(p))), c.szShown) << c.szName;
        if (*c.szShown) {
            EXPECT_NE(ops.find("/Tx BMC|"), std::string::npos) << c.szName << ": " << ops;
            EXPECT_NE(ops.find("12 Tf"), std::string::npos) << c.szName << ": " << ops;
            EXPECT_EQ(ops.substr(ops.size() - 6), "ET|EMC") << c.szName << ": " << ops;
        } else {
            EXPECT_EQ(ops, "0 0 100 20 re|W|n") << c.szName;
        }
    }
}

// Comb fields: one cell per MaxLen, each character centred in its own.
TEST(PdfWidgetAppearance, CombCells)
{
    CForm form;
    RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(
        form, {{"FT", Name("Tx")}, {"V", Str("ABC")}, {"Ff", Int(0x1000000)}, {"MaxLen", Int(5)}, {"DA", Str("/Cour 10 Tf 0 g")}});
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    std::string const ops = Operators(form.Document(), Normal(p));
    std::vector<std::pair<double, double>> const at = Positions(ops);
    ASSERT_EQ(at.size(), 3u) << ops;
    // Courier's advance is 6 at size 10: each glyph starts 3 left of its cell's centre.
    double x = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        x += at[i].first;
        EXPECT_NEAR(x, (i + 0.5) * 20 - 3, 1e-3) << ops;
    }
    EXPECT_EQ(Shown(Decoded(Normal(p))), "A|B|C");
}

// Number formats: the formatted text, red for a negative value with a red style and black
// for a positive one; a script that is no AFNumber_Format call keeps the text, logged.
TEST(PdfWidgetAppearance, NumberFormat)
{
    struct SCase {
        char const* szValue;
        char const* szScript;
        bool bResult;
        char const* szShown;
        char const* szColour; // the fill colour set after the DA's, or empty
    };
    for (SCase const& c : {SCase{"1234.5", "AFNumber_Format(2, 0, 0, 0, \"$\", true);", true, "$1,234.50", ""},
                           SCase{"-3", "AFNumber_Format(0, 0, 3, 0, \"\", false);", true, "\\(3\\)", "1 0 0 rg"},
                           SCase{"3", "AFNumber_Format(0, 0, 3, 0, \"\", false);", true, "3", "0 0 0 rg"},
                           SCase{"12", "AFDate_FormatEx(\"mm/dd\");", false, "12", ""},
                           SCase{"12", "AFNumber_Format(400, 0, 0, 0, \"\", false);", false, "12", ""},
                           SCase{"12", "AFNumber_Format(4000000000, 0, 0, 0, \"\", false);", false, "12", ""}}) {
        CForm form;
        RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(
            form, {{"FT", Name("Tx")}, {"V", Str(c.szValue)}, {"AA", Dict({{"F", JavaScript(c.szScript)}})}});
        CLogCapture log({"rudadu"}, RUV::Logging::info);
        EXPECT_EQ(p->CreateAppearance(eAnnotAPNormal, nullptr, false), c.bResult) << c.szScript;
        EXPECT_EQ(log.Count("Unable to perform JavaScript formatting action for Widget annotation."), c.bResult ? 0 : 1)
            << c.szScript;
        std::string const content = Decoded(Normal(p));
        EXPECT_EQ(Shown(content), c.szShown) << c.szScript;
        std::string const ops = Operators(form.Document(), Normal(p));
        // The fill colour in force when the text begins: the DA's "0 g", or the colour
        // mode's RGB colour that replaces it.
        size_t const begin = ops.find("/Tx BMC|");
        size_t const text = ops.find("|BT|");
        ASSERT_TRUE(begin != std::string::npos && text != std::string::npos) << ops;
        std::string const state = ops.substr(begin, text - begin);
        EXPECT_NE(state.find(*c.szColour ? c.szColour : "0 g"), std::string::npos) << c.szScript << ": " << ops;
        EXPECT_EQ(state.find(" rg"), *c.szColour ? state.find(c.szColour) + std::strlen(c.szColour) - 3 : std::string::npos)
            << c.szScript << ": " << ops;
    }
}

// A format action that is no JavaScript, or a script line that is empty, leaves the text
// as it is; the empty line is refused as a format, logged.
TEST(PdfWidgetAppearance, FormatActionsThatAreNoFormats)
{
    struct SCase {
        char const* szName;
        CObjectPtr pAction;
        bool bResult;
    };
    for (SCase const& c : {SCase{"URI action", Dict({{"S", Name("URI")}, {"URI", Str("AFNumber_Format(2,0,0,0,\"\",true)")}}), true},
                           SCase{"no script", Dict({{"S", Name("JavaScript")}}), true},
                           SCase{"empty first line", JavaScript("\nAFNumber_Format(2, 0, 0, 0, \"\", true);"), false}}) {
        CForm form;
        RUV::CObjectPtr<CWidgetAnnotation> const p =
            Widget(form, {{"FT", Name("Tx")}, {"V", Str("12")}, {"AA", Dict({{"F", c.pAction}})}});
        CLogCapture log({"rudadu"}, RUV::Logging::info);
        EXPECT_EQ(p->CreateAppearance(eAnnotAPNormal, nullptr, false), c.bResult) << c.szName;
        EXPECT_EQ(log.Count("Unable to perform JavaScript formatting action"), c.bResult ? 0 : 1) << c.szName;
        EXPECT_EQ(Shown(Decoded(Normal(p))), "12") << c.szName;
    }
}

// The key and state asked for get the stream: a state's slot, or the direct one.
TEST(PdfWidgetAppearance, KeysAndStates)
{
    CForm form;
    RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, {{"FT", Name("Tx")}, {"V", Str("x")}});
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPDown, "On", false));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPDown, "On"));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, "On"));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPRollover, nullptr, false));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPRollover, nullptr));
    EXPECT_EQ(Shown(Decoded(p->GetAppearance(eAnnotAPRollover, nullptr))), "x");
}

// ---------------------------------------------------------------------------------------
// Choice fields

// Combo boxes: the value, or the display text of the Opt pair whose export value it is;
// an array value by its first element.
TEST(PdfWidgetAppearance, ComboBox)
{
    CObjectPtr const pOptions = Array({Array({Str("de"), Str("Germany")}), Array({Str("fr"), Str("France")}), Str("Italy")});
    struct SCase {
        char const* szName;
        CObjectPtr pValue;
        char const* szShown;
    };
    for (SCase const& c : {SCase{"export value", Str("fr"), "France"}, SCase{"plain option", Str("Italy"), "Italy"},
                           SCase{"not an option", Str("Spain"), "Spain"},
                           SCase{"array", Array({Str("de"), Str("fr")}), "Germany"}, SCase{"empty", Str(""), ""},
                           SCase{"name", Name("fr"), ""}}) {
        CForm form;
        RUV::CObjectPtr<CWidgetAnnotation> const p =
            Widget(form, {{"FT", Name("Ch")}, {"Ff", Int(0x20000)}, {"Opt", pOptions}, {"V", c.pValue}});
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        EXPECT_EQ(Shown(Decoded(Normal(p))), c.szShown) << c.szName;
    }
}

// List boxes: the rows that fit from the top index on, the selection by I (rows counted
// from the top row) or else by the value, the selection rectangles, the baselines; the top
// index from the file kept within the options; a huge box counts its rows without overflow.
TEST(PdfWidgetAppearance, ListBoxRows)
{
    std::vector<CObjectPtr> ten;
    for (char c = 'a'; c < 'a' + 10; ++c)
        ten.push_back(Str(std::string(1, c)));
    CObjectPtr const pTen = Array(ten);
    // 12 point rows are 13.872 high: a box 65 high fits int(64 / 13.872) + 1 = 5 rows.
    struct SCase {
        char const* szName;
        TEntries entries;
        char const* szShown;
        std::vector<int> selected; // rows, in drawing order
    };
    std::vector<SCase> const cases = {
        {"from the top", {}, "a|b|c|d|e", {}},
        {"top index 8", {{"TI", Int(8)}}, "i|j", {}},
        {"top index past the end", {{"TI", Int(12)}}, "", {}},
        {"negative top index", {{"TI", Int(-5)}}, "a|b|c|d|e", {}},
        {"I as rows", {{"TI", Int(2)}, {"I", Array({Int(3), Int(1), Int(3)})}}, "c|d|e|f|g", {3, 1}},
        {"I beyond the rows", {{"I", Array({Int(1), Int(7)})}, {"V", Str("c")}}, "a|b|c|d|e", {2}},
        {"I not integers", {{"I", Array({Str("1")})}, {"V", Array({Str("d"), Str("b"), Str("z")})}}, "a|b|c|d|e", {1, 3}},
        {"value", {{"V", Str("e")}}, "a|b|c|d|e", {4}},
    };
    for (SCase const& c : cases) {
        CForm form;
        TEntries entries = {{"FT", Name("Ch")}, {"Opt", pTen}, {"Rect", Reals({0, 0, 100, 65})}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        RUV::CObjectPtr<CWidgetAnnotation> const p = Widget(form, entries);
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        std::string const ops = Operators(form.Document(), Normal(p));
        EXPECT_EQ(Shown(Decoded(Normal(p))), c.szShown) << c.szName;
        std::string expected = "0 0 100 65 re|W|n|/Tx BMC|";
        if (!c.selected.empty()) {
            // 153/255, 193/255 and 218/255, colours written with 3 decimals.
            expected += "0.6 0.757 0.855 rg|";
            for (int s : c.selected)
                expected += "1 " + annotdrawtest::Number(65 - 1 - (s + 1) * 13.872) + " 98 13.872 re|";
            expected += "f|";
        }
        EXPECT_EQ(ops.substr(0, expected.size()), expected) << c.szName;
        // The first baseline is 64 - 12 × 0.949 below the top; each row 13.872 lower.
        std::vector<std::pair<double, double>> const at = Positions(ops);
        double y = 0;
        double x = 0;
        for (size_t i = 0; i < at.size(); ++i) {
            x += at[i].first;
            y += at[i].second;
            EXPECT_NEAR(x, 2, 1e-4) << c.szName;
            EXPECT_NEAR(y, 64 - 11.388 - 13.872 * static_cast<double>(i), 1e-3) << c.szName << " " << i;
        }
    }
}

// A box of 10^300 points and a top index far out of range: the rows stop at the options
// (a rectangle given upside down is the same box).
TEST(PdfWidgetAppearance, ListBoxBoundsFromTheFile)
{
    for (double const height : {1e300, 1e9, 0.5, -50.0}) {
        for (int const top : {-5, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
            CForm form;
            RUV::CObjectPtr<CWidgetAnnotation> const p =
                Widget(form, {{"FT", Name("Ch")},
                              {"Opt", Array({Str("a"), Str("b"), Str("c")})},
                              {"TI", Int(top)},
                              {"Rect", Reals({0, 0, 100, height})}});
            EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << height << " " << top;
            std::string const shown = Shown(Decoded(Normal(p)));
            if (top == std::numeric_limits<int>::max())
                EXPECT_EQ(shown, "") << height;
            else if (height == 0.5)
                EXPECT_EQ(shown, "a") << top;
            else
                EXPECT_EQ(shown, "a|b|c") << height << " " << top;
        }
    }
}

// Without an Opt array only the frame is drawn, logged, with the provisional result.
TEST(PdfWidgetAppearance, ListBoxWithoutOptions)
{
    CForm form;
    RUV::CObjectPtr<CWidgetAnnotation> const p =
        Widget(form, {{"FT", Name("Ch")}, {"Opt", Str("a")}, {"MK", Dict({{"BG", Reals({1})}})}});
    CLogCapture log({"rudadu"}, RUV::Logging::info);
    EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_EQ(log.Count("Failed to create appearance for list box field: missing Opt."), 1);
    EXPECT_EQ(Operators(form.Document(), Normal(p)), "0 0 100 20 re|W|n|1 g|0 0 100 20 re|f");
}

// ---------------------------------------------------------------------------------------
// Against qpdf

namespace {

struct SWord {
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<SWord> BBoxWords(std::string const& path)
{
    std::vector<SWord> words;
    std::string const xml = RunCommand("pdftotext -bbox " + ShellQuote(path) + " - 2>/dev/null");
    std::regex const word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5].str(), std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

// The words whose boxes' centres lie in the field's rectangle (page space, 792 high).
std::vector<SWord> In(std::vector<SWord> const& words, CRect const& r)
{
    std::vector<SWord> out;
    for (SWord const& w : words) {
        double const cx = (w.x0 + w.x1) / 2;
        double const cy = 792 - (w.y0 + w.y1) / 2;
        if (cx >= r.left && cx <= r.right && cy >= r.bottom && cy <= r.top)
            out.push_back(w);
    }
    return out;
}

// Every widget of the text and choice fields gets its N appearance anew from us; the form
// no longer asks readers for appearances. The field names by rectangle.
std::map<std::string, CRect> RedrawFields(std::string const& in, std::string const& out,
                                          std::map<std::string, int>& valueBytes)
{
    std::map<std::string, CRect> fields;
    vorlex_test::WriteFile(out, vorlex_test::ReadFile(in));
    InstallAnnotationClasses();
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(out);
    if (!document.Open(pStream.get(), CTextString(), true))
        return {};
    CPage page = document.GetPage(1);
    for (int i = 0; i < page.GetAnnotCount(); ++i) {
        auto* const p = dynamic_cast<CWidgetAnnotation*>(page.GetAnnot(i));
        if (!p || !p->IsVariableText())
            continue;
        p->ClearAppearance(eAnnotAPNormal, nullptr);
        EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        EXPECT_TRUE(p->Store(&document));
        CObjectPtr const pName = p->GetObject()->GetEntry("T");
        std::string const name(pName->GetStringValue().ToStringView());
        fields[name] = p->GetRect();
        CObjectPtr const pValue = p->GetObject()->GetEntry("V");
        valueBytes[name] = RUV::IsObjectAddress(pValue.get()) ? pValue->GetStringValue().GetLength() : 0;
    }
    document.GetCatalog()->GetEntry("AcroForm")->DeleteEntry("NeedAppearances");
    document.SetModified();
    if (!document.Close())
        return {};
    return fields;
}

} // namespace

TEST(PdfWidgetAppearance, AgainstQpdf)
{
    if (!HavePython("reportlab") || !HavePython("pikepdf") ||
        RunCommand("which pdftk qpdf pdftotext >/dev/null 2>&1; echo $?").find('0') != 0)
        GTEST_SKIP() << "needs reportlab, pikepdf, pdftk, qpdf and pdftotext";
    std::string const dir = vorlex_test::NewScratchFolder("widgetap-qpdf");
    setenv("HOME", dir.c_str(), 1);
    setenv("PDFTMPDIR", dir.c_str(), 1);
    MakeFixture("pdfannotation_widgetappearance_fixtures.py", dir);
    std::string const filled = dir + "/filled.pdf";
    std::map<std::string, int> valueBytes;
    std::map<std::string, CRect> const fields = RedrawFields(filled, dir + "/ours.pdf", valueBytes);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(RunCommand("qpdf --generate-appearances " + ShellQuote(filled) + " " + ShellQuote(dir + "/theirs.pdf") +
                         " 2>&1; echo $?"),
              "0\n");
    for (char const* szName : {"ours", "theirs"})
        EXPECT_EQ(RunCommand("qpdf --flatten-annotations=all " + ShellQuote(dir + "/" + szName + ".pdf") + " " +
                             ShellQuote(dir + "/" + szName + "-flat.pdf") + " 2>&1; echo $?"),
                  "0\n")
            << szName;
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(dir + "/ours-flat.pdf") + " >/dev/null 2>&1; echo $?"), "0\n");
    std::vector<SWord> const ours = BBoxWords(dir + "/ours-flat.pdf");
    std::vector<SWord> const theirs = BBoxWords(dir + "/theirs-flat.pdf");

    // The fields both draw alike: the same words at the same places.
    for (char const* szField : {"name", "city", "street", "total", "small"}) {
        auto const it = fields.find(szField);
        ASSERT_NE(it, fields.end()) << szField;
        std::vector<SWord> const a = In(ours, it->second);
        std::vector<SWord> const b = In(theirs, it->second);
        ASSERT_EQ(a.size(), b.size()) << szField;
        ASSERT_FALSE(a.empty()) << szField;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].text, b[i].text) << szField;
            EXPECT_NEAR(a[i].x0, b[i].x0, 2) << szField << " " << a[i].text;
            EXPECT_NEAR(a[i].x1, b[i].x1, 2) << szField << " " << a[i].text;
            EXPECT_NEAR(a[i].y0, b[i].y0, 2) << szField << " " << a[i].text;
            EXPECT_NEAR(a[i].y1, b[i].y1, 2) << szField << " " << a[i].text;
        }
    }
    // The list box: the same option words in the same column, each of our rows inside the box.
    {
        CRect const& r = fields.at("pick");
        std::vector<SWord> const a = In(ours, r);
        std::vector<SWord> const b = In(theirs, r);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].text, b[i].text);
            EXPECT_NEAR(a[i].x0, b[i].x0, 2) << a[i].text;
        }
    }
    // Where qpdf draws what the field does not show, ours: the password masked, the comb in
    // cells, the multiline text on its lines.
    {
        std::vector<SWord> const secret = In(ours, fields.at("secret"));
        ASSERT_EQ(secret.size(), 1u);
        // One asterisk per stored byte: pdftk stores the value as UTF-16 with its mark.
        EXPECT_EQ(secret[0].text, std::string(static_cast<size_t>(valueBytes.at("secret")), '*'));
        EXPECT_GE(valueBytes.at("secret"), 7);
        std::vector<SWord> const code = In(ours, fields.at("code"));
        std::string letters;
        for (SWord const& w : code)
            letters += w.text;
        EXPECT_EQ(letters, "AB12CD");
        EXPECT_GE(code.size(), 3u);
        std::vector<SWord> const notes = In(ours, fields.at("notes"));
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front().text, "First");
        EXPECT_EQ(notes.back().text, "here");
        EXPECT_GT(notes.back().y0, notes.front().y0 + 8);
    }
}
