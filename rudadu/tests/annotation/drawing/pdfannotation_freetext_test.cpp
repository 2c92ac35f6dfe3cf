// Free-text annotations: their entries read and written (DA in its two forms, Q, RD, RC as
// a string or a stream, DS, Rotate), the font by name, the rich text made from the
// contents and merged with its default style, turning and transforming; their appearance
// operator by operator (box, frame, text box, rotation Matrix, PDF/A-1, marked content,
// rich text that does not parse); and, against mupdf, PyMuPDF-made annotations drawn anew
// by us: after qpdf's flattening pdftotext finds the same words in the same order, every
// word inside the rectangle, nothing painted outside it, and pdffonts the fonts expected.
// A Load and Store into a new document keeps every entry (qpdf --json).
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfrichtext.h>
#include <rudadu/tables/pdftables.h>

#include "annotation/drawing/pdfannotation_fonts_testutil.h"
#include "annotation/drawing/pdfannotation_drawing_testutil.h"
#include "creator/pdfcreator_testutil.h"

#include <cmath>
#include <sstream>
#include <cstring>
#include <limits>

using namespace PDF;
using annotdrawtest::CScratch;
using annotdrawtest::Decoded;
using annotdrawtest::HavePython;
using annotdrawtest::MakeFixture;
using annotdrawtest::Operators;
using pdfdoctest::Array;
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

RUV::CObjectPtr<CFreeTextAnnotation> Loaded(CScratch& scratch, TEntries const& entries)
{
    CObjectPtr const pDictionary = scratch.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pDictionary->AddEntry("Type", Name("Annot"));
    pDictionary->AddEntry("Subtype", Name("FreeText"));
    for (auto const& entry : entries)
        pDictionary->AddEntry(entry.first, entry.second);
    InstallAnnotationClasses();
    RUV::CObjectPtr<CFreeTextAnnotation> const p(
        dynamic_cast<CFreeTextAnnotation*>(CAnnotation::Create(pDictionary.get(), &scratch.document)));
    EXPECT_TRUE(p);
    return p;
}

// A new annotation bound to the scratch document by its first Store.
RUV::CObjectPtr<CFreeTextAnnotation> Stored(CScratch& scratch, CRect const& rect)
{
    RUV::CObjectPtr<CFreeTextAnnotation> const p(new CFreeTextAnnotation());
    p->SetRect(rect);
    EXPECT_TRUE(p->Store(&scratch.document));
    return p;
}

std::string Bytes(CString const& s)
{
    return std::string(s.ToStringView());
}

std::string Utf8(CTextString const& text)
{
    std::string out;
    unsigned short const* p = text.GetUnicode();
    for (; p && *p; ++p) {
        unsigned c = *p;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Numbers(CObjectPtr const& pArray)
{
    std::string out;
    for (int i = 0; pArray->IsArray() && i < pArray->GetSize(); ++i)
        out += (out.empty() ? "" : " ") + annotdrawtest::Number(pArray->GetAt(i)->GetRealValue());
    return out;
}

CRect Diff(double l, double b, double r, double t)
{
    CRect rd;
    rd.left = l;
    rd.bottom = b;
    rd.right = r;
    rd.top = t;
    return rd;
}

CColor Gray(double g)
{
    CColor c;
    c.m_nCount = 1;
    c.m_aComponents[0] = g;
    return c;
}

std::vector<std::string> Words(std::string const& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Entries

// A new annotation: DA in gray with Helv 12, no Q, RD or Rotate; the border in BS form.
TEST(PdfAnnotationFreeText, NewStoredDefaults)
{
    CScratch scratch;
    RUV::CObjectPtr<CFreeTextAnnotation> const p = Stored(scratch, CRect(10, 10, 100, 50));
    EXPECT_TRUE(p->IsFreeText());
    EXPECT_EQ(p->GetType(), CAnnotation::eAnnotFreeText);
    EXPECT_NE(dynamic_cast<CAnnotBorderStyle*>(p->GetBorder()), nullptr);
    CObjectPtr const pDictionary(p->Store(&scratch.document));
    EXPECT_EQ(Bytes(pDictionary->GetEntry("DA")->GetStringValue()), "0 g /Helv 12 Tf");
    for (char const* szKey : {"Q", "RD", "Rotate", "RC", "DS"})
        EXPECT_LT(pDictionary->GetIndex(szKey), 0) << szKey;
    // The DA string is the style now, and reading it gives the members back.
    EXPECT_EQ(Bytes(p->GetDAString()), "0 g /Helv 12 Tf");
    EXPECT_EQ(p->GetFont(), &g_StandardFont[4]);
    EXPECT_EQ(p->GetFontSize(), 12);
    EXPECT_EQ(p->GetFontColor(), Gray(0));
    EXPECT_TRUE(p->GetDAString().IsEmpty());
}

// Q clamped, Rotate normalised (other angles keep the rotation), RD element by element.
TEST(PdfAnnotationFreeText, LoadCases)
{
    struct SCase {
        char const* szName;
        TEntries entries;
        bool bQuadding;
        int nQuadding;
        int nRotate;
        char const* szDiff;
    };
    SCase const aCases[] = {
        {"nothing", {}, false, 0, 0, "0 0 0 0"},
        {"Q 7", {{"Q", Int(7)}}, true, 2, 0, "0 0 0 0"},
        {"Q -1", {{"Q", Int(-1)}}, true, 0, 0, "0 0 0 0"},
        {"Q 1", {{"Q", Int(1)}}, true, 1, 0, "0 0 0 0"},
        {"Rotate -90", {{"Rotate", Int(-90)}}, false, 0, 270, "0 0 0 0"},
        {"Rotate 45", {{"Rotate", Int(45)}}, false, 0, 0, "0 0 0 0"},
        {"Rotate 450", {{"Rotate", Int(450)}}, false, 0, 90, "0 0 0 0"},
        {"Rotate real", {{"Rotate", Reals({90})->GetAt(0)}}, false, 0, 0, "0 0 0 0"},
        {"RD", {{"RD", Reals({1, -2, 3.5, 4})}}, false, 0, 0, "1 -2 3.5 4"},
        {"RD short", {{"RD", Array({Int(5), Name("x")})}}, false, 0, 0, "5 0 0 0"},
    };
    for (SCase const& c : aCases) {
        CScratch scratch;
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, c.entries);
        ASSERT_TRUE(p) << c.szName;
        EXPECT_EQ(p->HasQuadding(), c.bQuadding) << c.szName;
        EXPECT_EQ(p->GetQuadding(), c.nQuadding) << c.szName;
        EXPECT_EQ(p->GetRotate(), c.nRotate) << c.szName;
        CRect const& rd = p->GetRectDiff();
        std::string const diff = annotdrawtest::Number(rd.left) + " " + annotdrawtest::Number(rd.bottom) + " " +
                                 annotdrawtest::Number(rd.right) + " " + annotdrawtest::Number(rd.top);
        EXPECT_EQ(diff, c.szDiff) << c.szName;
        EXPECT_FALSE(p->IsModified()) << c.szName;
    }
}

// SetQuadding marks a change with an equal value and Q is written.
TEST(PdfAnnotationFreeText, QuaddingAlwaysMarks)
{
    CScratch scratch;
    RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, {});
    EXPECT_FALSE(p->IsModified());
    p->SetQuadding(CAnnotation::eQuaddingLeft);
    EXPECT_TRUE(p->IsModified());
    CObjectPtr const pDictionary(p->Store(&scratch.document));
    EXPECT_EQ(pDictionary->GetEntry("Q")->GetIntegerValue(), 0);
}

// The pending DA string wins over the members: a loaded Courier 9 survives a resize, a
// new size keeps the loaded font and colour.
TEST(PdfAnnotationFreeText, PendingDAWins)
{
    {
        CScratch scratch;
        RUV::CObjectPtr<CFreeTextAnnotation> const p =
            Loaded(scratch, {{"DA", Str("/Cour 9 Tf 0 0 1 rg")}, {"Rect", Reals({0, 0, 50, 50})}});
        EXPECT_TRUE(p->Resize(CRect(0, 0, 80, 40)));
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        EXPECT_EQ(Bytes(pDictionary->GetEntry("DA")->GetStringValue()), "0 0 1 rg /Cour 9 Tf");
    }
    {
        CScratch scratch;
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, {{"DA", Str("1 0 0 rg /TiBo 10 Tf")}});
        EXPECT_EQ(p->GetFont(), &g_StandardFont[9]);
        // Reading a font other than the one held is a change of the font.
        EXPECT_TRUE(p->IsModified());
        p->SetModified(false);
        EXPECT_EQ(p->GetFontSize(), 10);
        EXPECT_EQ(p->GetFontColor(), CColor::CreateRgbColor(1, 0, 0));
        p->SetFontSize(14);
        EXPECT_TRUE(p->IsModified());
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        EXPECT_EQ(Bytes(pDictionary->GetEntry("DA")->GetStringValue()), "1 0 0 rg /TiBo 14 Tf");
    }
    {
        // Synonyms, a CMYK colour, and a string that does not parse (Helvetica, and the
        // size the parser starts with).
        struct SCase {
            char const* szDA;
            int nRow;
            char const* szStored;
        };
        SCase const aCases[] = {
            {"/ArialMT 9 Tf 0 0 0 1 k", 4, "0 0 0 1 k /Helv 9 Tf"},
            {"/TimesNewRoman,Bold 11 Tf", 9, "0 g /TiBo 11 Tf"},
            {"/Nowhere 9 Tf .5 g", 4, "0.5 g /Helv 9 Tf"},
        };
        for (SCase const& c : aCases) {
            CScratch scratch;
            RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, {{"DA", Str(c.szDA)}});
            EXPECT_EQ(p->GetFont(), &g_StandardFont[c.nRow]) << c.szDA;
            p->MarkChanged();
            CObjectPtr const pDictionary(p->Store(&scratch.document));
            EXPECT_EQ(Bytes(pDictionary->GetEntry("DA")->GetStringValue()), c.szStored) << c.szDA;
        }
    }
}

// SetFont by a synonym, a short name or a font's own name; an unknown name fails.
TEST(PdfAnnotationFreeText, SetFontByName)
{
    struct SCase {
        char16_t const* szName;
        bool bResult;
        int nRow;
    };
    SCase const aCases[] = {
        {u"ArialMT", true, 4},  {u"TiBo", true, 9},    {u"Cour", true, 0},      {u"Times-Roman", true, 12},
        {u"ZaDb", true, 13},    {u"Symbol", true, 8},  {u"NoSuchFont", false, 4}, {u"helv", false, 4},
    };
    for (SCase const& c : aCases) {
        CScratch scratch;
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, {});
        EXPECT_EQ(p->SetFont(reinterpret_cast<unsigned short const*>(c.szName)), c.bResult);
        EXPECT_EQ(p->GetFont(), &g_StandardFont[c.nRow]);
        EXPECT_EQ(p->IsModified(), c.nRow != 4);
    }
}

// SetRotate: quarter turns only (an error logged for others), the normal appearance's
// Matrix turned along; only the modified flag is set.
TEST(PdfAnnotationFreeText, SetRotate)
{
    CScratch scratch;
    RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, {{"Rect", Reals({0, 0, 100, 50})}});
    p->SetContents(CTextString("Turned"));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(pForm);
    EXPECT_LT(pForm->GetIndex("Matrix"), 0);
    p->SetModified(false);
    bool const bDateDue = p->IsDateDue();
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        p->SetRotate(30);
        EXPECT_EQ(p->GetRotate(), 0);
        EXPECT_FALSE(p->IsModified());
        EXPECT_TRUE(log.Contains("a rotation of 30 degrees is no multiple of 90")) << log.Messages().size();
    }
    p->SetRotate(450);
    EXPECT_EQ(p->GetRotate(), 90);
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->IsDateDue(), bDateDue);
    EXPECT_EQ(Numbers(pForm->GetEntry("Matrix")), "0 1 -1 0 0 0");
    p->SetRotate(-270);
    EXPECT_EQ(p->GetRotate(), 90);
    p->SetRotate(0);
    EXPECT_LT(pForm->GetIndex("Matrix"), 0);
    CObjectPtr const pDictionary(p->Store(&scratch.document));
    EXPECT_LT(pDictionary->GetIndex("Rotate"), 0);
    p->SetRotate(180);
    p->Store(&scratch.document);
    EXPECT_EQ(pDictionary->GetEntry("Rotate")->GetIntegerValue(), 180);
}

// Transform: quarter turns set the rotation (a turn of +90 gives 270), the rectangle
// becomes the mapped box without a date; skewing and other angles are refused and logged.
TEST(PdfAnnotationFreeText, Transform)
{
    struct SCase {
        char const* szName;
        RUV::CTransformMatrix m;
        bool bResult;
        int nRotate;
        char const* szRect;
        char const* szLog;
    };
    SCase const aCases[] = {
        {"identity", RUV::CTransformMatrix(1, 0, 0, 1, 0, 0), true, 0, "10 20 110 70", nullptr},
        {"turn 90", RUV::CTransformMatrix(0, 1, -1, 0, 0, 0), true, 270, "-70 10 -20 110", nullptr},
        {"turn 180", RUV::CTransformMatrix(-1, 0, 0, -1, 0, 0), true, 180, "-110 -70 -10 -20", nullptr},
        {"scale", RUV::CTransformMatrix(2, 0, 0, 2, 5, 5), true, 0, "25 45 225 145", nullptr},
        {"skew", RUV::CTransformMatrix(1, 0, 0.5, 1, 0, 0), false, 0, "10 20 110 70", "skewing"},
        {"turn 45", RUV::CTransformMatrix(0.70710678, 0.70710678, -0.70710678, 0.70710678, 0, 0), false, 0,
         "10 20 110 70", "multiple of 90"},
        {"singular", RUV::CTransformMatrix(0, 0, 0, 0, 0, 0), false, 0, "10 20 110 70", nullptr},
    };
    for (SCase const& c : aCases) {
        CScratch scratch;
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, {{"Rect", Reals({10, 20, 110, 70})}});
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        EXPECT_EQ(p->Transform(c.m), c.bResult) << c.szName;
        EXPECT_EQ(p->GetRotate(), c.nRotate) << c.szName;
        CRect const& r = p->GetRect();
        std::string const rect = annotdrawtest::Number(r.left) + " " + annotdrawtest::Number(r.bottom) + " " +
                                 annotdrawtest::Number(r.right) + " " + annotdrawtest::Number(r.top);
        EXPECT_EQ(rect, c.szRect) << c.szName;
        if (c.szLog) {
            EXPECT_TRUE(log.Contains(c.szLog)) << c.szName;
        }
        if (c.bResult && std::string(c.szName) != "identity") {
            EXPECT_TRUE(p->IsModified()) << c.szName;
            EXPECT_FALSE(p->IsDateDue()) << c.szName;
        }
    }
}

// SetContents drops RC and DS, from the dictionary too, and the direct appearances.
TEST(PdfAnnotationFreeText, SetContentsDropsRichText)
{
    CScratch scratch;
    RUV::CObjectPtr<CFreeTextAnnotation> const p =
        Loaded(scratch, {{"RC", Str("<body><p>Rich</p></body>")}, {"DS", Str("font: 10pt Times")},
                         {"Rect", Reals({0, 0, 100, 50})}, {"Contents", Str("Rich")}});
    EXPECT_EQ(Bytes(p->GetRC()), "<body><p>Rich</p></body>");
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPNormal, nullptr));
    CObjectPtr const pDictionary(p->Store(&scratch.document));
    p->SetContents(CTextString("Plain"));
    EXPECT_LT(pDictionary->GetIndex("RC"), 0);
    EXPECT_LT(pDictionary->GetIndex("DS"), 0);
    EXPECT_TRUE(p->GetRC().IsEmpty());
    EXPECT_TRUE(p->GetDefaultStyle().IsEmpty());
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
    p->Store(&scratch.document);
    EXPECT_LT(pDictionary->GetIndex("RC"), 0);
    EXPECT_LT(pDictionary->GetIndex("DS"), 0);
    EXPECT_EQ(Bytes(pDictionary->GetEntry("Contents")->GetStringValue()), "Plain");
    // With rich text, Q and DA are left as they are in the dictionary.
    p->SetQuadding(CAnnotation::eQuaddingRight);
    p->Store(&scratch.document);
    EXPECT_EQ(pDictionary->GetEntry("Q")->GetIntegerValue(), 2);
}

// The rich text made from the contents: the declaration, the body's attributes, the
// escapes (CR LF as two "&#13;"), and the default style from the DA parts.
TEST(PdfAnnotationFreeText, GeneratedRichText)
{
    static char const c_szHead[] =
        "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion=\"Acrobat:23.1.0\" xfa:spec=\"2.0.2\"><p>";
    struct SCase {
        char const* szContents;
        char const* szDA;
        char const* szBody;
        char const* szStyle;
    };
    SCase const aCases[] = {
        {"a\nb<c&d\"e\r\nf'g>h", nullptr, "a&#13;b&lt;c&amp;d&quot;e&#13;&#13;f&apos;g&gt;h",
         "font-family:Helvetica; font-size:12pt; color:#000000"},
        {"Times", "0 0 1 rg /TiBo 9.5 Tf", "Times", "font-family:Times; font-size:9.5pt; color:#0000FF"},
        {"Gray", "0.5 g /Cour 10 Tf", "Gray", "font-family:Courier; font-size:10pt; color:#7F7F7F"},
    };
    for (SCase const& c : aCases) {
        CScratch scratch;
        TEntries entries{{"Contents", Str(c.szContents)}};
        if (c.szDA)
            entries.emplace_back("DA", Str(c.szDA));
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, entries);
        p->GenerateRichtextFromContents();
        // Only reading a DA font other than Helvetica marks a change.
        EXPECT_EQ(p->IsModified(), c.szDA && std::strstr(c.szDA, "Helv") == nullptr) << c.szContents;
        EXPECT_EQ(Utf8(p->GetRC()), std::string(c_szHead) + c.szBody + "</p></body>") << c.szContents;
        EXPECT_EQ(Utf8(p->GetDefaultStyle()), c.szStyle) << c.szContents;
        // A second call keeps the rich text there is.
        p->SetDefaultStyle(CTextString("font: 8pt Times"));
        p->GenerateRichtextFromContents();
        EXPECT_EQ(Utf8(p->GetDefaultStyle()), "font: 8pt Times");
    }
}

// GetRichText merges the default style into the body's style attribute.
TEST(PdfAnnotationFreeText, RichTextWithDefaultStyle)
{
    struct SCase {
        char const* szRC;
        char const* szDS;
        char const* szResult;
    };
    SCase const aCases[] = {
        {"<body><p>x</p></body>", "color:#FF0000", "<body style=\"color:#FF0000\"><p>x</p></body>"},
        {"<body style=\"font-size:9pt\"><p>x</p></body>", "color:#FF0000",
         "<body style=\"color:#FF0000;font-size:9pt\"><p>x</p></body>"},
        {"<p>no body</p>", "color:#FF0000", "<p>no body</p>"},
        {"<body xmlns=\"x\"><p style=\"a:b\">x</p></body>", "color:#0000FF",
         "<body xmlns=\"x\" style=\"color:#0000FF\"><p style=\"a:b\">x</p></body>"},
        {"<body><p>x</p></body>", "", "<body><p>x</p></body>"},
        {"<body", "color:red", "<body"},
    };
    for (SCase const& c : aCases) {
        CScratch scratch;
        TEntries entries{{"RC", Str(c.szRC)}};
        if (*c.szDS)
            entries.emplace_back("DS", Str(c.szDS));
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, entries);
        EXPECT_EQ(Utf8(p->GetRichText()), c.szResult) << c.szRC;
        EXPECT_EQ(Utf8(p->GetRichText()), c.szResult) << c.szRC;
    }
}

// SetRichText: the plain text of the runs becomes the contents when it differs.
TEST(PdfAnnotationFreeText, SetRichTextSetsContents)
{
    CScratch scratch;
    RUV::CObjectPtr<CFreeTextAnnotation> const p = Loaded(scratch, {{"Contents", Str("a b")}});
    p->SetRichText(CTextString("<body><p>a<b> b</b></p></body>"));
    EXPECT_FALSE(p->IsModified());
    EXPECT_EQ(Utf8(p->GetContents()), "a b");
    p->SetRichText(CTextString("<body><p>one<br/>two <span style=\"color:#FF0000\">three</span></p></body>"));
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(Utf8(p->GetContents()), "one\ntwo three");
    EXPECT_TRUE(p->GetRichTextParser()->IsParsed());
}

// A rich text of 40000 bytes goes into a compressed stream from PDF 1.5 on, else a string;
// loading either gives it back.
TEST(PdfAnnotationFreeText, LongRichText)
{
    std::string rc = "<body><p>";
    while (rc.size() < 40000 - 11)
        rc += "word ";
    rc.resize(40000 - 11, 'x');
    rc += "</p></body>";
    ASSERT_EQ(rc.size(), 40000u);
    for (bool const b15 : {true, false}) {
        CScratch scratch;
        scratch.document.GetFile()->SetVersion(b15 ? RUV::CMajorMinorVersion(1, 7) : RUV::CMajorMinorVersion(1, 4));
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Stored(scratch, CRect(0, 0, 100, 100));
        p->SetRichText(CTextString(rc.c_str()));
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        CObjectPtr const pRC = pDictionary->GetEntry("RC");
        EXPECT_EQ(pRC->IsStream(), b15);
        EXPECT_EQ(pRC->IsString(), !b15);
        if (b15) {
            EXPECT_STREQ(pRC->GetEntry("Filter")->GetName(), "FlateDecode");
            EXPECT_EQ(Decoded(pRC), rc);
            EXPECT_GT(pRC->GetObjNumber(), 0);
        }
        RUV::CObjectPtr<CFreeTextAnnotation> const pBack(new CFreeTextAnnotation());
        ASSERT_TRUE(pBack->Load(pDictionary.get(), nullptr));
        EXPECT_EQ(Bytes(pBack->GetRC()), rc);
        // With rich text DA is not written: the one the first Store wrote stays.
        EXPECT_EQ(Bytes(pDictionary->GetEntry("DA")->GetStringValue()), "0 g /Helv 12 Tf");
    }
}

// ---------------------------------------------------------------------------------------
// Appearance

// The box, the frame and the text box from the rectangle, RD, the border and the rotation.
TEST(PdfAnnotationFreeText, AppearanceBoxes)
{
    struct SCase {
        char const* szName;
        int nRotate;
        double dWidth;
        bool bColor;
        char const* szBBox;
        char const* szMatrix; // null: none
        char const* szPath;
    };
    SCase const aCases[] = {
        {"flat", 0, 1, true, "0 0 190 40", nullptr, "0.5 0.5 189 39 re|B"},
        {"quarter", 90, 1, true, "0 0 40 190", "0 1 -1 0 50 0", "0.5 0.5 39 189 re|B"},
        {"half", 180, 1, true, "0 0 190 40", "-1 0 0 -1 200 50", "0.5 0.5 189 39 re|B"},
        {"three quarters", 270, 1, true, "0 0 40 190", "0 -1 1 0 0 200", "0.5 0.5 39 189 re|B"},
        {"no border", 0, 0, true, "0 0 190 40", nullptr, "0 0 190 40 re|f"},
        {"nothing", 0, 0, false, "0 0 190 40", nullptr, "0 0 190 40 re|n"},
        {"frame only", 0, 2, false, "0 0 190 40", nullptr, "1 1 188 38 re|S"},
    };
    for (SCase const& c : aCases) {
        CScratch scratch;
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Stored(scratch, CRect(100, 100, 300, 150));
        p->SetRectDiff(Diff(5, 5, 5, 5));
        p->SetRotate(c.nRotate);
        p->GetBorder()->SetWidth(c.dWidth);
        if (c.bColor)
            p->SetColor(CColor::CreateRgbColor(1, 1, 0));
        EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
        ASSERT_TRUE(pForm) << c.szName;
        EXPECT_STREQ(pForm->GetEntry("Type")->GetName(), "XObject");
        EXPECT_STREQ(pForm->GetEntry("Subtype")->GetName(), "Form");
        EXPECT_EQ(pForm->GetEntry("FormType")->GetIntegerValue(), 1);
        EXPECT_EQ(Numbers(pForm->GetEntry("BBox")), c.szBBox) << c.szName;
        if (c.szMatrix) {
            EXPECT_EQ(Numbers(pForm->GetEntry("Matrix")), c.szMatrix) << c.szName;
        } else {
            EXPECT_LT(pForm->GetIndex("Matrix"), 0) << c.szName;
        }
        std::string const ops = Operators(scratch.document, pForm);
        EXPECT_NE(ops.find(c.szPath), std::string::npos) << c.szName << ": " << ops;
        // Empty contents: no marked content.
        EXPECT_EQ(ops.find("BMC"), std::string::npos) << c.szName;
        // The default width of 1 is not written.
        if (c.dWidth > 1) {
            EXPECT_NE(ops.find(annotdrawtest::Number(c.dWidth) + " w"), std::string::npos) << c.szName << ": " << ops;
        }
    }
}

// Plain text: BMC /Tx, the text in the font colour inside the text box, EMC; the font
// made for the text is in the resources.
TEST(PdfAnnotationFreeText, AppearancePlainText)
{
    CScratch scratch;
    RUV::CObjectPtr<CFreeTextAnnotation> const p = Stored(scratch, CRect(100, 100, 300, 150));
    p->SetRectDiff(Diff(5, 5, 5, 5));
    p->SetContents(CTextString("Hello"));
    p->SetFontColor(CColor::CreateRgbColor(0, 0, 1));
    p->SetQuadding(CAnnotation::eQuaddingLeft);
    EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(pForm);
    std::string const ops = Operators(scratch.document, pForm);
    size_t const nBMC = ops.find("/Tx BMC");
    size_t const nText = ops.find("Tj");
    size_t const nEMC = ops.find("EMC");
    ASSERT_NE(nBMC, std::string::npos) << ops;
    ASSERT_NE(nText, std::string::npos) << ops;
    ASSERT_NE(nEMC, std::string::npos) << ops;
    EXPECT_LT(nBMC, nText);
    EXPECT_LT(nText, nEMC);
    EXPECT_NE(ops.find("0 0 1 rg"), std::string::npos) << ops;
    EXPECT_NE(ops.find("12 Tf"), std::string::npos) << ops;
    CObjectPtr const pFonts = pForm->GetEntry("Resources")->GetEntry("Font");
    ASSERT_TRUE(pFonts->IsDictionary());
    EXPECT_EQ(pFonts->GetSize(), 1);
    // A text that does not fit still gives an appearance.
    p->SetFontSize(40);
    p->SetContents(CTextString("Far too large"));
    p->CreateAppearance(eAnnotAPNormal, nullptr, false);
    EXPECT_TRUE(p->GetAppearance(eAnnotAPNormal, nullptr));
}

// An empty rectangle gives an empty appearance and true.
TEST(PdfAnnotationFreeText, AppearanceEmptyRectangle)
{
    CScratch scratch;
    RUV::CObjectPtr<CFreeTextAnnotation> const p = Stored(scratch, CRect(0, 0, 0, 0));
    p->SetContents(CTextString("Nothing"));
    EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
}

// A rectangle or differences that are not finite give no appearance and false.
TEST(PdfAnnotationFreeText, AppearanceNotFinite)
{
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (CRect const& rd : {Diff(nan, 0, 0, 0), Diff(0, 0, 0, inf)}) {
        CScratch scratch;
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Stored(scratch, CRect(0, 0, 100, 50));
        p->SetContents(CTextString("Text"));
        p->SetRectDiff(rd);
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        EXPECT_FALSE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
        EXPECT_TRUE(log.Contains("needs a finite rectangle"));
    }
}

// The fill opacity follows CA, except in PDF/A-1.
TEST(PdfAnnotationFreeText, AppearanceOpacity)
{
    for (bool const bPDFA1 : {false, true}) {
        CScratch scratch;
        if (bPDFA1)
            scratch.document.SetCompliance(ePDFA1b);
        RUV::CObjectPtr<CFreeTextAnnotation> const p = Stored(scratch, CRect(0, 0, 100, 50));
        p->SetColor(CColor::CreateRgbColor(1, 1, 0));
        p->SetOpacity(0.5);
        EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
        ASSERT_TRUE(pForm);
        std::string const ops = Operators(scratch.document, pForm);
        EXPECT_EQ(ops.find(" gs") != std::string::npos, !bPDFA1) << ops;
        CObjectPtr const pStates = pForm->GetEntry("Resources")->GetEntry("ExtGState");
        EXPECT_EQ(pStates->IsDictionary(), !bPDFA1);
    }
}

// A rich text that does not parse keeps the old appearance and gives false; a style
// warning gives false with the appearance set.
TEST(PdfAnnotationFreeText, AppearanceRichTextFailures)
{
    CScratch scratch;
    RUV::CObjectPtr<CFreeTextAnnotation> const p =
        Loaded(scratch, {{"Rect", Reals({0, 0, 200, 100})}, {"Contents", Str("Old")}});
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pOld = p->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(pOld);
    p->SetRichText(CTextString("<body><p>broken</body>"));
    EXPECT_FALSE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_EQ(p->GetAppearance(eAnnotAPNormal, nullptr).get(), pOld.get());

    p->SetRichText(CTextString("<body><p>fine <font>unknown</font></p></body>"));
    EXPECT_FALSE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pNew = p->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(pNew);
    EXPECT_NE(pNew.get(), pOld.get());
    EXPECT_NE(Operators(scratch.document, pNew).find("Tj"), std::string::npos);

    p->SetContents(CTextString("Plain again"));
    p->SetRichText(CTextString("<body><p>clean <b>text</b></p></body>"));
    EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
}

// ---------------------------------------------------------------------------------------
// Peers

namespace {

struct SFixture {
    std::string dir;
    bool bReady = false;
};

SFixture const& Fixture()
{
    static SFixture fixture = [] {
        SFixture f;
        if (!HavePython("fitz") || !HavePython("pikepdf"))
            return f;
        f.dir = vorlex_test::NewScratchFolder("freetext");
        int status = 0;
        std::string const out = RunCommand(
            "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_freetext_fixtures.py") + " " +
                ShellQuote(f.dir) + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        f.bReady = status == 0;
        return f;
    }();
    return fixture;
}

// The words of page n after qpdf's flattening.
std::string PageText(std::string const& path, int n, std::string const& flat)
{
    RunCommand("qpdf --flatten-annotations=all " + ShellQuote(path) + " " + ShellQuote(flat) + " 2>&1");
    return RunCommand("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " " + ShellQuote(flat) +
                      " - 2>&1");
}

struct SBox {
    std::string word;
    double x1, y1, x2, y2;
};

// pdftotext -bbox of page n: the words with their boxes (top-left origin).
std::vector<SBox> WordBoxes(std::string const& flat, int n)
{
    std::string const html = RunCommand("pdftotext -bbox -f " + std::to_string(n) + " -l " + std::to_string(n) + " " +
                                        ShellQuote(flat) + " - 2>&1");
    std::vector<SBox> boxes;
    size_t at = 0;
    while ((at = html.find("<word ", at)) != std::string::npos) {
        SBox b{};
        size_t const end = html.find("</word>", at);
        std::string const tag = html.substr(at, end - at);
        std::sscanf(tag.c_str(), "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b.x1, &b.y1, &b.x2, &b.y2);
        b.word = tag.substr(tag.find('>') + 1);
        boxes.push_back(b);
        at = end;
    }
    return boxes;
}

} // namespace

// PyMuPDF's annotations drawn anew by us: the same words in the same order as mupdf's,
// every word inside the rectangle, no pixel painted outside it, and the fonts pdffonts
// lists are the non-embedded standard fonts asked for.
TEST(PdfAnnotationFreeText, OursAgainstMupdf)
{
    SFixture const& f = Fixture();
    if (!f.bReady)
        GTEST_SKIP() << "PyMuPDF or pikepdf missing";
    std::string const original = f.dir + "/freetext.pdf";
    std::string const ours = f.dir + "/freetext-ours.pdf";
    std::vector<CRect> const rects = annotdrawtest::RedrawInto(original, ours);
    ASSERT_EQ(rects.size(), 9u);
    std::string const flatTheirs = f.dir + "/freetext-mupdf-flat.pdf";
    std::string const flatOurs = f.dir + "/freetext-ours-flat.pdf";
    for (size_t i = 0; i < rects.size(); ++i) {
        int const n = static_cast<int>(i) + 1;
        std::vector<std::string> const theirs = Words(PageText(original, n, flatTheirs));
        std::vector<std::string> const mine = Words(PageText(ours, n, flatOurs));
        EXPECT_FALSE(mine.empty()) << "page " << n;
        EXPECT_EQ(mine, theirs) << "page " << n;
        for (SBox const& b : WordBoxes(flatOurs, n)) {
            CRect const& r = rects[i];
            // pdftotext's boxes reach the font's ascent and descent: a point of slack.
            EXPECT_GE(b.x1, r.left - 1) << "page " << n << " " << b.word;
            EXPECT_LE(b.x2, r.right + 1) << "page " << n << " " << b.word;
            EXPECT_GE(400 - b.y2, r.bottom - 1) << "page " << n << " " << b.word;
            EXPECT_LE(400 - b.y1, r.top + 1) << "page " << n << " " << b.word;
        }
        annotdrawtest::SImage const image = annotdrawtest::Poppler(ours, n, f.dir + "/ours-" + std::to_string(n));
        ASSERT_GT(image.nWidth, 0);
        EXPECT_EQ(annotdrawtest::PaintedOutside(image, rects[i], 400), 0) << "page " << n;
    }
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(ours) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    std::string const fonts = RunCommand("pdffonts " + ShellQuote(ours) + " 2>&1");
    for (char const* szFont : {"Helvetica ", "Times-Roman ", "Courier ", "Helvetica-Bold ", "Helvetica-Oblique ",
                               "Times-Bold "})
        EXPECT_NE(fonts.find(szFont), std::string::npos) << szFont << "\n" << fonts;
    EXPECT_EQ(fonts.find(" yes "), std::string::npos) << fonts;
}

// Loaded and stored into a new document, every entry stays (DA, DS, RC, Q, RD, Rotate,
// CL, LE, IT and the markup ones).
TEST(PdfAnnotationFreeText, RoundTrip)
{
    SFixture const& f = Fixture();
    if (!f.bReady)
        GTEST_SKIP() << "PyMuPDF or pikepdf missing";
    // (PyMuPDF's own files write "Rotate 0" and a default "BS", which a new dictionary
    // leaves out.)
    annotdrawtest::RoundTrip(f.dir, "entries", 3);
}

// In a document being created the fonts of the plain and the rich text are made from the
// installed Liberation fonts (Arial, Times New Roman and Courier New by the font
// configuration); pdffonts lists them, qpdf finds the file sound and poppler the words.
TEST(PdfAnnotationFreeText, CreatedDocumentEmbedsFonts)
{
    if (access("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", R_OK) != 0)
        GTEST_SKIP() << "fonts-liberation2 missing";
    pdfcreatortest::CNewDocument<> created;
    PDF::CPage page = created.creator.CreatePage();
    page->AddEntry("MediaBox", Reals({0, 0, 612, 792}));
    ASSERT_TRUE(created.creator.AddPage(page));
    ASSERT_TRUE(page.GetPageObject());
    struct SCase {
        char const* szDA;
        char16_t const* szText;
        char const* szRC;
    };
    SCase const aCases[] = {
        {"0 g /Helv 10 Tf", u"Gr\u00FC\u00DFe aus K\u00F6ln", nullptr},
        {"0 0 1 rg /TiRo 11 Tf", u"Serif words", nullptr},
        {"0 g /Cour 9 Tf", u"Mono words", nullptr},
        {nullptr, u"Rich bold", "<body><p>Rich <b>bold</b></p></body>"},
    };
    double y = 700;
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CFreeTextAnnotation> const p(new CFreeTextAnnotation());
        p->SetRect(CRect(50, y, 300, y + 40));
        y -= 60;
        p->SetContents(CTextString(reinterpret_cast<unsigned short const*>(c.szText)));
        if (c.szDA) {
            CObjectPtr const pDictionary = created.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
            pDictionary->AddEntry("Type", Name("Annot"));
            pDictionary->AddEntry("Subtype", Name("FreeText"));
            pDictionary->AddEntry("DA", Str(c.szDA));
            RUV::CObjectPtr<CFreeTextAnnotation> const pLoaded(
                dynamic_cast<CFreeTextAnnotation*>(CAnnotation::Create(pDictionary.get(), &created.creator)));
            ASSERT_TRUE(pLoaded);
            p->SetFont(pLoaded->GetFont());
            p->SetFontSize(pLoaded->GetFontSize());
            p->SetFontColor(pLoaded->GetFontColor());
        } else {
            p->SetRichText(CTextString(c.szRC));
            p->SetDefaultStyle(CTextString("font: 10pt Helvetica"));
        }
        ASSERT_TRUE(page.AddAnnot(p.get())) << c.szDA;
        EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szDA;
        EXPECT_TRUE(p->Store(&created.creator)) << c.szDA;
    }
    std::string const path = created.Write("freetext-fonts.pdf");
    pdfcreatortest::ExpectClean(path);
    std::string const fonts = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    for (char const* szFont : {"LiberationSans", "LiberationSerif", "LiberationMono", "LiberationSans-Bold"}) {
        size_t const at = fonts.find(szFont);
        ASSERT_NE(at, std::string::npos) << szFont << "\n" << fonts;
        std::string const line = fonts.substr(at, fonts.find('\n', at) - at);
        EXPECT_NE(line.find(" TrueType "), std::string::npos) << line;
    }
    std::string const flat = vorlex_test::ScratchPath("freetext-fonts-flat.pdf");
    std::vector<std::string> const words = Words(PageText(path, 2, flat));
    std::vector<std::string> const expected = {"Gr\xC3\xBC\xC3\x9F" "e", "aus", "K\xC3\xB6ln", "Serif", "words",
                                               "Mono",     "words", "Rich", "bold"};
    EXPECT_EQ(words, expected);
}
