// Terminal and text fields: widgets and pages as loaded (merged or kids, the one-time
// repair of "P", each message of a widget that is dropped and of a field that fails),
// needs-appearance, new widgets; text values (strings and streams, long values written
// as streams where the version allows), MaxLen, quadding and the Multiline watch; new,
// comb and copied fields. Against qpdf, pypdf and pdftk on reportlab, pdftk and pikepdf
// forms: what we read, and what they read after our changes.
#include "pdfforms_text_testutil.h"

#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using formtexttest::CFormDocument;
using formtexttest::FormPdf;
using formtexttest::SForm;
using formtexttest::StringEntry;
using formtexttest::Widget;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::U;
using vorlex_test::U8;

namespace {

// The shell prints what the import says, then its exit status. Only output that begins with "0"
// counts, so the module must import silently and with success: "0\n" passes, "1\n" after a
// traceback does not, and a module that prints a warning first is taken as absent.
bool HavePython(char const* szModule)
{
    return RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>&1; echo $?").find('0') == 0;
}

// Fills dir with the sample forms by running the Python script next to the tests. It returns void
// because ASSERT_EQ needs that; a failed ASSERT_EQ ends this helper, not the test that called it.
// The script's own output, stderr included, becomes the failure message.
void MakeFixture(std::string const& dir)
{
    int status = 0;
    std::string const out = RunCommand("/usr/bin/python3 " +
                                           ShellQuote(vorlex_test::SourceDir() + "/pdfforms_text_fixtures.py") + " " +
                                           ShellQuote(dir) + " 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << out;
}

// A fresh scratch folder, HOME and PDFTMPDIR pointing at it.
std::string Scratch(char const* szPrefix)
{
    std::string const dir = vorlex_test::NewScratchFolder(szPrefix);
    // The environment belongs to the whole process, so the settings stay after the test and are
    // inherited by the tools started later through RunCommand.
    setenv("HOME", dir.c_str(), 1);
    setenv("PDFTMPDIR", dir.c_str(), 1);
    return dir;
}

// Page number of the field's i-th widget, counted from 1. A widget without a page gives 0, so a
// comparison with an expected number fails instead of dereferencing null.
int PageNo(CTerminalFormField const* pField, int i)
{
    CPage_new* const pPage = pField->GetPage(i);
    return pPage ? pPage->GetPageNo() : 0;
}

std::string Utf8(unsigned short const* sz)
{
    // A null string becomes an empty one, since std::string cannot be built from null.
    return sz ? vorlex_test::Utf8(sz) : std::string();
}

} // namespace

// --- Widgets and pages -----------------------------------------------------------------------

TEST(PdfFormsTerminal, MergedAndKidWidgets)
{
    // The entries of form.objects are numbered from 6, in order; objects 3 and 4 are pages 1 and
    // 2, which list annots1 and annots2. So 6 is the merged field, 7 the field with kids, 8 its
    // widget on page 1 and 9 its widget on page 2. The second argument of Widget is the object its
    // P names.
    SForm form;
    form.acroForm = "/Fields [6 0 R 7 0 R]";
    form.annots1 = "6 0 R 8 0 R";
    form.annots2 = "9 0 R";
    form.objects = {
        Widget("/FT /Tx /T (merged) /V (m)"),
        "<< /FT /Tx /T (kids) /Kids [8 0 R 9 0 R] /V (k) >>",
        Widget("/Parent 7 0 R"),
        Widget("/Parent 7 0 R", 4),
    };
    CFormDocument doc(FormPdf(form));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pMerged = doc.As<CTerminalFormField>("merged");
    auto* const pKids = doc.As<CTerminalFormField>("kids");
    ASSERT_TRUE(pMerged && pKids);
    EXPECT_TRUE(pMerged->IsTerminal());
    EXPECT_TRUE(pMerged->IsMergedWithWidget());
    ASSERT_EQ(pMerged->GetWidgetCount(), 1);
    // Merged means one dictionary for both: field and widget must return the very same object, not
    // two equal ones.
    EXPECT_EQ(pMerged->GetWidget(0)->GetObject(), pMerged->GetObject());
    EXPECT_EQ(PageNo(pMerged, 0), 1);
    EXPECT_FALSE(pKids->IsMergedWithWidget());
    // Widgets keep the order of Kids, and pages are asked for by the same index, so widget 1
    // (object 9) goes with page 2.
    ASSERT_EQ(pKids->GetWidgetCount(), 2);
    EXPECT_EQ(pKids->GetWidget(0)->GetObject()->GetObjNumber(), 8);
    EXPECT_EQ(pKids->GetWidget(1)->GetObject()->GetObjNumber(), 9);
    EXPECT_EQ(PageNo(pKids, 0), 1);
    EXPECT_EQ(PageNo(pKids, 1), 2);
    // Indexes outside 0..1 give null, negative ones too; callers may probe without checking the
    // count first.
    for (int i : {-1, 2, 100})
        EXPECT_FALSE(pKids->GetWidget(i)) << i;
    EXPECT_FALSE(pKids->GetPage(2));
    // Loading and the look-ups above must not mark the field as changed, or opening a form would
    // be enough to have it rewritten.
    EXPECT_FALSE(pKids->IsModified());
    // The root finds the field of each widget.
    EXPECT_EQ(doc.Root()->GetFormFieldFromWidget(pKids->GetWidget(1)), pKids);
    EXPECT_EQ(doc.Root()->GetFormFieldFromWidget(pMerged->GetWidget(0)), pMerged);
}

// A merged widget keeps a copy of the field's entries and writes it with its own
// dictionary: storing the widget after a commit must not bring the older entries back.
TEST(PdfFormsTerminal, MergedWidgetStoredAfterCommitKeepsTheFieldEntries)
{
    // The order is the point here: the field is changed and committed first, and the widget, which
    // loaded its copy of the entries before that, is stored afterwards into the same dictionary.
    SForm form;
    form.acroForm = "/Fields [6 0 R]";
    form.annots1 = "6 0 R";
    form.objects = {Widget("/FT /Tx /T (merged) /V (m)")};
    std::string path;
    {
        CFormDocument doc(FormPdf(form));
        ASSERT_TRUE(doc.IsOpen());
        // The path is kept outside the block because the file is read again after the first
        // document has been destroyed.
        path = doc.Path();
        auto* const pField = doc.As<CTextField>("merged");
        ASSERT_TRUE(pField);
        pField->SetDisplayName(U(u"Shown").c_str());
        pField->SetFlag(CFormField::eFlagReadOnly);
        ASSERT_TRUE(pField->SetText(U(u"new").c_str()));
        pField->Commit();
        CWidgetAnnotation* const pWidget = pField->GetWidget(0);
        ASSERT_TRUE(pWidget);
        // A new rectangle gives the widget a change of its own, so storing it has something to
        // write besides the field's entries.
        pWidget->SetRect(CRect(72, 690, 272, 724));
        ASSERT_TRUE(pWidget->Store(&*doc));
        // Looks at the dictionary in memory right after the widget's Store, before saving; the
        // second half of the test checks the same entries from the saved file.
        CObjectPtr const pDict(pField->GetObject());
        EXPECT_TRUE(pDict->GetEntry("TU")->IsString());
        EXPECT_EQ(pDict->GetEntry("Ff")->GetIntegerValue(), CFormField::eFlagReadOnly);
        ASSERT_TRUE(doc.Save());
    }
    CFormDocument again(vorlex_test::ReadFile(path), "merged-again");
    auto* const pField = again.As<CTextField>("merged");
    ASSERT_TRUE(pField);
    EXPECT_EQ(vorlex_test::U16(pField->GetDisplayName()), U(u"Shown"));
    EXPECT_TRUE(pField->FlagIsSet(CFormField::eFlagReadOnly));
    EXPECT_EQ(vorlex_test::U16(pField->GetText()), U(u"new"));
}

// Each message of a widget that is dropped or a field that fails, with what remains.
TEST(PdfFormsTerminal, LoadMessages)
{
    // Each row is a small form with the log line it must cause. In "kid-without-page" and
    // "kid-repaired" the objects are the same and widget 8 has no P. In the first no page lists 8,
    // so it is dropped and 1 widget remains; in the second page 2 lists it, the repair finds its
    // page and both stay.
    struct SCase {
        char const* szName;
        std::vector<std::string> objects; // from 6; field 6 is the one looked at
        std::string annots1;
        std::string annots2;
        char const* szMessage;
        int nWidgets; // -1: the field is skipped
    } const cases[] = {
        {"kids-empty", {Widget("/FT /Tx /T (f) /Kids []")}, "6 0 R", "", "Terminal form field has no widgets.", -1},
        {"kid-without-page",
         {"<< /FT /Tx /T (f) /Kids [7 0 R 8 0 R] >>", Widget("/Parent 6 0 R"), Widget("/Parent 6 0 R", 0)},
         "7 0 R",
         "",
         "Dropping form field widget that does not belong to any page.",
         1},
        {"kid-repaired",
         {"<< /FT /Tx /T (f) /Kids [7 0 R 8 0 R] >>", Widget("/Parent 6 0 R"), Widget("/Parent 6 0 R", 0)},
         "7 0 R",
         "8 0 R",
         nullptr,
         2},
        {"merged-without-page",
         {Widget("/FT /Tx /T (f)", 0)},
         "",
         "",
         "Form field is merged with widget that does not belong to any page.",
         -1},
        {"merged-on-no-page",
         {Widget("/FT /Tx /T (f)", 7), "<< /Type /Foo >>"},
         "6 0 R",
         "",
         "Dropping form field widget that belongs to non-existing page.",
         -1},
        {"kid-on-no-page",
         {"<< /FT /Tx /T (f) /Kids [7 0 R 8 0 R] >>", Widget("/Parent 6 0 R"), Widget("/Parent 6 0 R", 9),
          "<< /Type /Foo >>"},
         "7 0 R",
         "",
         "Dropping form field widget that belongs to non-existing page.",
         1},
        {"kid-no-widget",
         {"<< /FT /Tx /T (f) /Kids [7 0 R 8 0 R] >>", Widget("/Parent 6 0 R"),
          "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /P 3 0 R /Parent 6 0 R >>"},
         "7 0 R 8 0 R",
         "",
         "Dropping form field widget because it cannot be loaded.",
         1},
        {"kid-null", {"<< /FT /Tx /T (f) /Kids [null 7 0 R] >>", Widget("/Parent 6 0 R")}, "7 0 R", "",
         "Dropping form field widget that does not belong to any page.", 1},
    };
    // "merged-on-no-page" shows the limit of the repair: page 1 lists widget 6, but its P is
    // present and names an object that is no page, so the field is lost. A wrong P does not start
    // the repair; a missing one does.
    for (SCase const& c : cases) {
        SForm form;
        form.annots1 = c.annots1;
        form.annots2 = c.annots2;
        form.objects = c.objects;
        // The capture has to exist before the document is opened and its form is loaded, since the
        // messages are written on the way.
        CLogCapture log({"rudadu"});
        CFormDocument doc(FormPdf(form), c.szName);
        ASSERT_TRUE(doc.IsOpen()) << c.szName;
        ASSERT_TRUE(doc.Root()) << c.szName;
        auto* const pField = doc.As<CTerminalFormField>("f");
        // The count must be exactly 1, so a message written twice for one widget fails too. A null
        // message stands for a load in which nothing is dropped.
        if (c.szMessage)
            EXPECT_EQ(log.Count(c.szMessage), 1) << c.szName;
        else
            EXPECT_EQ(log.Count("Dropping"), 0) << c.szName;
        // A field left without widgets is not kept as an empty shell: the look-up by name gives
        // null and a second, general message is logged. The form itself still loads, as the check
        // of Root above shows.
        if (c.nWidgets < 0) {
            EXPECT_FALSE(pField) << c.szName;
            EXPECT_TRUE(log.Contains("Failed to load form field")) << c.szName;
            continue;
        }
        ASSERT_TRUE(pField) << c.szName;
        EXPECT_EQ(pField->GetWidgetCount(), c.nWidgets) << c.szName;
    }
}

// A merged dictionary that the document knows as something else (here: the page itself).
TEST(PdfFormsTerminal, MergedDictionaryThatIsNoWidget)
{
    // The objects are written out by hand because object 3 has to be page and field at once. It
    // says /Subtype /Widget and its P names itself, so it passes for a merged widget until the
    // document is asked for the object and already has it as a page.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Subtype /Widget /FT /Tx /T (f) /P 3 0 R >>",
        "<< /Fields [3 0 R] >>",
    };
    CLogCapture log({"rudadu"});
    CFormDocument doc(pdfdoctest::MakePdf(objects), "page-field");
    ASSERT_TRUE(doc.IsOpen());
    ASSERT_TRUE(doc.Root());
    // Only the field is given up; the document is open and the form has a root.
    EXPECT_FALSE(doc.Field("f"));
    EXPECT_EQ(log.Count("Failed to load widget from dict merged with form field."), 1);
}

// The repair sets every annotation's P, of any subtype, on every page, once.
TEST(PdfFormsTerminal, RepairOfPEntries)
{
    // Widget 7 has no P, which starts the repair while field "a" is loaded. Widget 8 says page
    // object 3 although page 2 (object 4) lists it, and 10 belongs to another field. The page that
    // lists an annotation decides, not the P it had.
    SForm form;
    form.acroForm = "/Fields [6 0 R 9 0 R]";
    form.annots1 = "7 0 R 11 0 R";
    form.annots2 = "8 0 R 10 0 R";
    form.objects = {
        "<< /FT /Tx /T (a) /Kids [7 0 R 8 0 R] >>",
        Widget("/Parent 6 0 R", 0),
        Widget("/Parent 6 0 R", 3), // a wrong P is overwritten too
        "<< /FT /Tx /T (b) /Kids [10 0 R] >>",
        Widget("/Parent 9 0 R", 0),
        "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>",
    };
    CFormDocument doc(FormPdf(form));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pA = doc.As<CTerminalFormField>("a");
    auto* const pB = doc.As<CTerminalFormField>("b");
    ASSERT_TRUE(pA && pB);
    EXPECT_EQ(pA->GetWidgetCount(), 2);
    EXPECT_EQ(PageNo(pA, 0), 1);
    EXPECT_EQ(PageNo(pA, 1), 2);
    EXPECT_EQ(PageNo(pB, 0), 2);
    // Annotation number and the page object its P must name afterwards. 8 went from 3 to 4, and 11
    // is a plain text annotation that belongs to no field at all.
    for (auto [nAnnot, nPage] : {std::pair{7, 3}, {8, 4}, {10, 4}, {11, 3}})
        EXPECT_EQ(doc.Object(nAnnot)->GetEntry("P")->GetObjNumber(), nPage) << nAnnot;
}

// A field starts with the form's NeedAppearances value. A new text turns its own flag on, whatever
// the form says, and a commit clears only the modified state: the value is then in the dictionary,
// but the appearance still has to be made.
TEST(PdfFormsTerminal, NeedsAppearanceFollowsTheFormAndSurvivesCommit)
{
    for (bool const bNeed : {false, true}) {
        SForm form;
        form.acroForm = std::string("/Fields [6 0 R] /NeedAppearances ") + (bNeed ? "true" : "false");
        form.annots1 = "6 0 R";
        form.objects = {Widget("/FT /Tx /T (f) /V (x)")};
        CFormDocument doc(FormPdf(form));
        ASSERT_TRUE(doc.IsOpen());
        auto* const pField = doc.As<CTextField>("f");
        ASSERT_TRUE(pField);
        EXPECT_EQ(pField->NeedsAppearanceCreation(), bNeed);
        EXPECT_TRUE(pField->SetText(U8("y").c_str()));
        EXPECT_TRUE(pField->NeedsAppearanceCreation());
        // Commit must not be taken as the end of the work: code that looks only at IsModified
        // afterwards would miss that the widget's picture is out of date.
        ASSERT_TRUE(pField->Commit());
        EXPECT_FALSE(pField->IsModified());
        EXPECT_TRUE(pField->NeedsAppearanceCreation());
    }
}

TEST(PdfFormsTerminal, NewWidgetsAndPages)
{
    // The field has its own dictionary (object 6) with one kid, so new widgets become further
    // entries of Kids rather than being merged into the field.
    SForm form;
    form.annots1 = "7 0 R";
    form.objects = {"<< /FT /Tx /T (f) /Kids [7 0 R] /V (v) >>", Widget("/Parent 6 0 R")};
    CFormDocument doc(FormPdf(form));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pField = doc.As<CTextField>("f");
    ASSERT_TRUE(pField);
    // The new widget goes to the end of the list. The page is not known at this point, so its
    // place in the parallel list of pages is empty until it is registered.
    CWidgetAnnotation* const pWidget = pField->CreateNewWidget(CRect(100, 100, 200, 130));
    ASSERT_TRUE(pWidget);
    EXPECT_EQ(pField->GetWidgetCount(), 2);
    EXPECT_EQ(pField->GetWidget(1), pWidget);
    // No page yet: the caller registers it, in the widgets' order.
    EXPECT_FALSE(pField->GetPage(1));
    ASSERT_TRUE(pWidget->GetObject());
    // The widget needs an object number of its own, since both Kids and the page's Annots refer to
    // it.
    EXPECT_GT(pWidget->GetObject()->GetObjNumber(), 0);
    EXPECT_EQ(pWidget->GetObject()->GetEntry("Parent").get(), pField->GetObject());
    CPage_new* const pPage2 = doc->GetPageNew(doc.Object(4));
    ASSERT_TRUE(pPage2);
    // Two separate steps: AddAnnot puts the widget on the page, and RegisterPageForWidget tells
    // the field which page that is. Neither replaces the other; without the second, GetPage(1)
    // would stay null.
    ASSERT_TRUE(pPage2->AddAnnot(pWidget));
    pField->RegisterPageForWidget(pWidget, pPage2);
    EXPECT_EQ(PageNo(pField, 1), 2);

    // A widget of another field's making, added with its page (which may be null).
    RUV::CObjectPtr<CWidgetAnnotation> const pOther(new CWidgetAnnotation(CObjectPtr(pField->GetObject())));
    // Widget and page lists grow together even when the page is null, so the index of a widget
    // added later still matches its page.
    pField->AddWidget(pOther.get(), nullptr);
    EXPECT_EQ(pField->GetWidgetCount(), 3);
    EXPECT_FALSE(pField->GetPage(2));

    // Storing the field rewrites Kids from the widget list in its order: the loaded widget 7
    // first, then the created one, then the added one.
    ASSERT_TRUE(pField->Store());
    CObjectPtr const pKids = pField->GetObject()->GetEntry("Kids");
    ASSERT_EQ(pKids->GetSize(), 3);
    EXPECT_EQ(pKids->GetAt(0)->GetObjNumber(), 7);
    EXPECT_EQ(pKids->GetAt(1).get(), pWidget->GetObject());
    std::string const path = doc.Path();
    // The page is stored on its own, because the field's Store writes Kids but the new widget must
    // also be in the page's annotations; qpdf's page number below depends on that.
    pPage2->Store(&*doc);
    ASSERT_TRUE(doc.Save());
    // The tool's output is discarded and only its exit status is printed, so "0\n" means that qpdf
    // found neither errors nor warnings.
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1; echo $?"), "0\n");
    std::string const json = RunCommand("qpdf --json --json-key=acroform " + ShellQuote(path));
    // qpdf sees the field with the widget we placed on page 2.
    EXPECT_NE(json.find("\"pageposfrom1\": 2"), std::string::npos) << json;
}

// --- Text values -----------------------------------------------------------------------------

TEST(PdfFormsText, ValueFromAStream)
{
    // The length has to be given, because the text holds zero bytes and a std::string made from
    // the literal alone would end after the first two. 14 bytes are the two of the UTF-16 mark FE
    // FF plus six characters of two bytes each.
    std::string const text = std::string("\xFE\xFF\x00G\x00r\x00\xFC\x00\xDF\x00 \x26\x3A", 14);
    SForm form;
    form.annots1 = "6 0 R";
    form.objects = {Widget("/FT /Tx /T (f) /V 7 0 R"),
                    "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream"};
    CFormDocument doc(FormPdf(form));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pField = doc.As<CTextField>("f");
    ASSERT_TRUE(pField);
    EXPECT_EQ(vorlex_test::U16(pField->GetText()), U(u"Grüß ☺"));
}

// A stream value is read up to 16 MiB of decoded bytes: a small compressed stream cannot
// make the field hold more (logged).
TEST(PdfFormsText, StreamValueIsBounded)
{
    // The value is too long to be set as a fixture string, so a first document gets it as a
    // compressed stream and is closed; a second one then reads the file.
    SForm form;
    form.version = "1.7";
    form.annots1 = "6 0 R";
    form.objects = {Widget("/FT /Tx /T (f) /V (x)")};
    std::string path;
    {
        CFormDocument doc(FormPdf(form), "bomb");
        ASSERT_TRUE(doc.IsOpen());
        CObjectPtr const pStream = doc->GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        // 17 MiB and 5 bytes, or 17825797, which is more than the limit of 16777216 by over a
        // mebibyte. A run of one letter compresses to very little.
        std::string const bytes((17u << 20) + 5, 'a');
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(
            new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        pData->Reset();
        ASSERT_TRUE(pStream->Encode(pData.get(), "FlateDecode", CObjectPtr::Null));
        // The stream replaces the value (x) directly in the field's dictionary, past the field
        // object. No setter has noted the change, so the document is marked as modified by hand
        // before Close.
        doc.Object(6)->AddEntry("V", pStream);
        path = doc.Path();
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
    }
    // Shows that the case is the intended one: less than 1 MiB on disk, 17 MiB once decoded.
    EXPECT_LT(vorlex_test::ReadFile(path).size(), 1u << 20);
    // Started only now, so that the message found can come only from reading the file again.
    CLogCapture log({"rudadu"});
    CFormDocument again(vorlex_test::ReadFile(path), "bomb-again");
    auto* const pField = again.As<CTextField>("f");
    ASSERT_TRUE(pField);
    // The bytes have no UTF-16 mark and are plain ASCII, so each one gives one character: the cut
    // at 16 MiB of bytes leaves 16 << 20 characters.
    EXPECT_EQ(vorlex_test::U16(pField->GetText()).size(), 16u << 20);
    EXPECT_TRUE(log.Contains("Text field value stream cut at 16777216 bytes."));
}

// Values whose encoded text passes 32767 bytes become Flate streams from PDF 1.5 on.
TEST(PdfFormsText, LongValues)
{
    // Both sides of the limit are covered: 32767 bytes remain a string and 32768 become a stream,
    // in 1.5 as in 2.0. For 1.4 even 40000 bytes remain a string. The texts are ASCII, so their
    // length in characters is also their encoded length.
    struct SCase {
        char const* szVersion;
        int nLength;
        bool bStream;
    } const cases[] = {
        {"1.4", 40000, false},
        {"1.7", 40000, true},
        {"1.7", 32767, false},
        {"1.5", 32768, true},
        {"2.0", 32768, true},
    };
    for (SCase const& c : cases) {
        SForm form;
        form.version = c.szVersion;
        form.annots1 = "6 0 R";
        form.objects = {Widget("/FT /Tx /T (f) /V (x)")};
        CFormDocument doc(FormPdf(form), "long");
        ASSERT_TRUE(doc.IsOpen());
        auto* const pField = doc.As<CTextField>("f");
        ASSERT_TRUE(pField);
        std::string ascii(static_cast<size_t>(c.nLength), 'a');
        // Every seventh letter depends on its position (index 7 gives 'h', index 28 gives 'c'), so
        // a piece that is lost, repeated or moved on the way through the file shows in the
        // comparison; a run of one letter would hide a move.
        for (size_t i = 0; i < ascii.size(); i += 7)
            ascii[i] = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(pField->SetText(U8(ascii).c_str()));
        ASSERT_TRUE(pField->Commit());
        // The kind of object is checked after the commit and before saving, since it is the commit
        // that chooses between string and stream.
        CObjectPtr const pValue = pField->GetObject()->GetEntry("V");
        EXPECT_EQ(pValue->IsStream(), c.bStream) << c.szVersion << " " << c.nLength;
        std::string const path = doc.Path();
        ASSERT_TRUE(doc.Save());
        // Read back as it was written.
        CFormDocument again(vorlex_test::ReadFile(path), "long-again");
        auto* const pAgain = again.As<CTextField>("f");
        ASSERT_TRUE(pAgain);
        EXPECT_EQ(vorlex_test::U16(pAgain->GetText()), U8(ascii));
        // The filter is looked up in the reopened file, so it is known to have been written and
        // not just held in memory.
        if (c.bStream) {
            EXPECT_STREQ(again.Object(6)->GetEntry("V")->GetEntry("Filter")->GetName(), "FlateDecode");
        }
        EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1; echo $?"), "0\n");
    }
}

TEST(PdfFormsText, SetTextAndMaxLen)
{
    SForm form;
    form.acroForm = "/Fields [6 0 R 7 0 R]";
    form.annots1 = "6 0 R 7 0 R";
    form.objects = {Widget("/FT /Tx /T (five) /V (abcde) /MaxLen 5"), Widget("/FT /Tx /T (free) /V (abcde)")};
    CFormDocument doc(FormPdf(form));
    ASSERT_TRUE(doc.IsOpen());
    auto* const pFive = doc.As<CTextField>("five");
    auto* const pFree = doc.As<CTextField>("free");
    ASSERT_TRUE(pFive && pFree);
    EXPECT_EQ(pFive->GetMaxLen(), 5);
    // -1 stands for no maximum; 0 is a maximum like any other, as the comb fields further down
    // show.
    EXPECT_EQ(pFree->GetMaxLen(), -1);
    // The same text changes nothing.
    EXPECT_TRUE(pFive->SetText(U8("abcde").c_str()));
    // SetText returned true although nothing was done: true means that the field now holds the
    // text, not that it changed.
    EXPECT_FALSE(pFive->IsModified());
    // Six characters against a maximum of five are refused as a whole. The text is not cut to fit,
    // and the field keeps both its old value and its unmodified state.
    EXPECT_FALSE(pFive->SetText(U8("abcdef").c_str()));
    EXPECT_EQ(vorlex_test::A(pFive->GetText()), "abcde");
    EXPECT_FALSE(pFive->IsModified());
    EXPECT_TRUE(pFree->SetText(U8("abcdef").c_str()));
    EXPECT_TRUE(pFree->IsModified());
    EXPECT_TRUE(pFive->SetText(U8("abc").c_str()));
    // Null is accepted and empties the field, the same as an empty text would.
    EXPECT_TRUE(pFive->SetText(nullptr));
    EXPECT_EQ(vorlex_test::A(pFive->GetText()), "");

    // Cutting: a maximum below the value's length cuts it, whatever the old maximum.
    EXPECT_TRUE(pFree->SetText(U8("12345").c_str()));
    // Unlike SetText, which refuses a text that is too long, SetMaxLen shortens the value already
    // there: "12345" becomes "123".
    pFree->SetMaxLen(3);
    EXPECT_EQ(pFree->GetMaxLen(), 3);
    EXPECT_EQ(vorlex_test::A(pFree->GetText()), "123");
    // Below -1 there is no meaning, so the call is ignored and the maximum of 3 stays.
    pFree->SetMaxLen(-2);
    EXPECT_EQ(pFree->GetMaxLen(), 3);
    ASSERT_TRUE(pFree->Commit());
    EXPECT_EQ(pFree->GetObject()->GetEntry("MaxLen")->GetIntegerValue(), 3);
    // Taking the maximum away removes the MaxLen entry on commit instead of writing -1. The
    // characters cut before do not return: V stays "123".
    pFree->SetMaxLen(-1);
    EXPECT_TRUE(pFree->IsModified());
    ASSERT_TRUE(pFree->Commit());
    EXPECT_LT(pFree->GetObject()->GetIndex("MaxLen"), 0);
    EXPECT_EQ(StringEntry(pFree->GetObject(), "V"), "123");
    EXPECT_STREQ(pFree->GetObject()->GetEntry("FT")->GetName(), "Tx");
}

TEST(PdfFormsText, QuaddingOnCommit)
{
    // The commit leaves Q out only if the field is set to 0 and neither it nor its parent has a Q.
    // With /Q 2 on the parent, 0 must be written into the field, or the parent's 2 would apply
    // again on the next load. A 2 equal to the parent's is written as well.
    struct SCase {
        char const* szField; // entries of the field
        char const* szParent; // entries of its parent, "" for none
        int nSet;
        int nRead;     // Q as loaded
        int nWritten;  // own Q after commit, -1 for none
    } const cases[] = {
        {"/Q 2", "", 0, 2, 0},
        {"", "", 0, 0, -1},
        {"", "", 1, 0, 1},
        {"", "/Q 2", 0, 2, 0},
        {"", "/Q 2", 2, 2, 2},
        {"/Q 1", "/Q 2", 1, 1, 1},
    };
    for (SCase const& c : cases) {
        SForm form;
        form.annots1 = "7 0 R";
        // Object 6 is the parent "p" and holds the inherited entries; object 7 is the field,
        // merged with its widget, hence the full name "p.f" below.
        form.objects = {std::string("<< /FT /Tx /T (p) /Kids [7 0 R] ") + c.szParent + " >>",
                        Widget(std::string("/T (f) /Parent 6 0 R ") + c.szField)};
        CFormDocument doc(FormPdf(form), "quadding");
        ASSERT_TRUE(doc.IsOpen());
        auto* const pField = doc.As<CTextField>("p.f");
        ASSERT_TRUE(pField) << c.szField << "|" << c.szParent;
        EXPECT_EQ(pField->GetQuadding(), c.nRead) << c.szField << "|" << c.szParent;
        pField->SetQuadding(static_cast<CAnnotation::TQuadding>(c.nSet));
        // In the rows that set the value already read, the field may see no change, so it is
        // marked by hand to make the commit write.
        pField->SetModified();
        ASSERT_TRUE(pField->Commit());
        CObjectPtr const pQ = pField->GetObject()->GetEntry("Q");
        EXPECT_EQ(pQ->IsInteger() ? pQ->GetIntegerValue() : -1, c.nWritten) << c.szField << "|" << c.szParent;
    }
}

// Multiline asks a general text field for new appearances when it changes; other flags,
// and comb fields, do not.
TEST(PdfFormsText, MultilineWatch)
{
    // The three ways to change flags: adding a mask, removing a mask, and replacing the whole set.
    enum TOp { eSet, eClear, eReplace };
    // 4096 is Multiline, 4097 adds ReadOnly, 16777216 is Comb and 16781312 is Comb with Multiline.
    // Setting or clearing what is already so asks for nothing. SetFlag reacts to Multiline alone,
    // not to a mask that combines it with ReadOnly, while SetFlags goes by whether the Multiline
    // bit differs: from 4097 to ReadOnly drops it and asks for appearances.
    struct SCase {
        char const* szFt; // extra entries of the field
        TOp op;
        int nMask;
        bool bNeeds;
    } const cases[] = {
        {"", eSet, CFormField::eFlagMultiline, true},
        {"", eSet, CFormField::eFlagReadOnly, false},
        {"", eSet, CFormField::eFlagMultiline | CFormField::eFlagReadOnly, false},
        {"/Ff 4096", eSet, CFormField::eFlagMultiline, false},
        {"/Ff 4096", eClear, CFormField::eFlagMultiline, true},
        {"", eClear, CFormField::eFlagMultiline, false},
        {"", eReplace, CFormField::eFlagReadOnly, false},
        {"", eReplace, CFormField::eFlagReadOnly | CFormField::eFlagMultiline, true},
        {"/Ff 4097", eReplace, CFormField::eFlagReadOnly, true},
        {"/Ff 16777216 /MaxLen 4", eSet, CFormField::eFlagMultiline, false},
        {"/Ff 16781312 /MaxLen 4", eClear, CFormField::eFlagMultiline, false},
    };
    for (SCase const& c : cases) {
        SForm form;
        form.annots1 = "6 0 R";
        form.objects = {Widget(std::string("/FT /Tx /T (f) ") + c.szFt)};
        CFormDocument doc(FormPdf(form), "multiline");
        ASSERT_TRUE(doc.IsOpen());
        auto* const pField = doc.As<CTextField>("f");
        ASSERT_TRUE(pField) << c.szFt;
        // The flag must be off at the start, otherwise the result after the change would prove
        // nothing.
        EXPECT_FALSE(pField->NeedsAppearanceCreation());
        // Only the comb rows have a MaxLen, so the search tells which type is expected: 3 for a
        // comb field, 2 for a general one.
        EXPECT_EQ(pField->GetFieldType(), std::string(c.szFt).find("MaxLen") != std::string::npos ? 3 : 2);
        if (c.op == eSet)
            pField->SetFlag(c.nMask);
        else if (c.op == eClear)
            pField->ClearFlag(c.nMask);
        else
            pField->SetFlags(c.nMask);
        EXPECT_EQ(pField->NeedsAppearanceCreation(), c.bNeeds) << c.szFt << " " << c.op << " " << c.nMask;
    }
}

// Entries of the wrong kind read as absent or as what they hold; nothing breaks.
TEST(PdfFormsText, OddEntries)
{
    // A value that is no string reads as empty, and a MaxLen that is no number or is negative as
    // no maximum. 2.9 is cut to 2, yet "abc" is still read in full: the maximum does not shorten a
    // value on loading. Q 99 is passed on as it stands, without a check of its range.
    struct SCase {
        char const* szEntries;
        char const* szValue;
        int nMaxLen;
        int nQuadding;
    } const cases[] = {
        {"/V [(a) (b)]", "", -1, 0},
        {"/V /Name", "", -1, 0},
        {"/V 12", "", -1, 0},
        {"/V (abc) /MaxLen /Ten", "abc", -1, 0},
        {"/V (abc) /MaxLen -7", "abc", -1, 0},
        {"/V (abc) /MaxLen 2.9", "abc", 2, 0},
        {"/V (abc) /Q 99", "abc", -1, 99},
        {"/V (abc) /Q (x)", "abc", -1, 0},
        {"/V (abc) /DA (\\(\\(\\( /Helv Tf)", "abc", -1, 0},
    };
    for (SCase const& c : cases) {
        SForm form;
        form.annots1 = "6 0 R";
        form.objects = {Widget(std::string("/FT /Tx /T (f) ") + c.szEntries)};
        CFormDocument doc(FormPdf(form), "odd");
        ASSERT_TRUE(doc.IsOpen());
        auto* const pField = doc.As<CTextField>("f");
        ASSERT_TRUE(pField) << c.szEntries;
        EXPECT_EQ(vorlex_test::A(pField->GetText()), c.szValue) << c.szEntries;
        EXPECT_EQ(pField->GetMaxLen(), c.nMaxLen) << c.szEntries;
        EXPECT_EQ(pField->GetQuadding(), c.nQuadding) << c.szEntries;
        // A font size asked of a DA that does not parse still gives a usable one.
        EXPECT_TRUE(pField->SetFontSize(8));
        // "z" fits the smallest maximum in the table, 2, so SetText succeeds in every row.
        EXPECT_TRUE(pField->SetText(U8("z").c_str()));
        ASSERT_TRUE(pField->Commit()) << c.szEntries;
        // The commit has to write a DA with the new size even where the old one, with its unclosed
        // parentheses, could not be parsed.
        EXPECT_NE(StringEntry(pField->GetObject(), "DA").find("8 Tf"), std::string::npos) << c.szEntries;
    }
}

// --- New and copied fields -------------------------------------------------------------------

TEST(PdfFormsText, NewAndCopiedFields)
{
    SForm form;
    form.annots1 = "6 0 R";
    form.objects = {Widget("/FT /Tx /T (src) /V (copied value) /MaxLen 20 /Q 1 /Ff 4096 /TU (Source)")};
    CFormDocument doc(FormPdf(form));
    ASSERT_TRUE(doc.IsOpen());

    // A field made from nothing has its dictionary at once, before any commit: FT and an empty V
    // are there, while MaxLen and Q are left out because they hold their defaults. It counts as
    // unmodified, and it has no widget until one is added.
    RUV::CObjectPtr<CGeneralTextField> const pNew(new CGeneralTextField(&*doc));
    ASSERT_TRUE(pNew->GetObject());
    EXPECT_FALSE(pNew->IsModified());
    EXPECT_EQ(pNew->GetMaxLen(), -1);
    EXPECT_EQ(pNew->GetWidgetCount(), 0);
    EXPECT_STREQ(pNew->GetObject()->GetEntry("FT")->GetName(), "Tx");
    EXPECT_TRUE(pNew->GetObject()->GetEntry("V")->IsString());
    EXPECT_LT(pNew->GetObject()->GetIndex("MaxLen"), 0);
    EXPECT_LT(pNew->GetObject()->GetIndex("Q"), 0);

    // 6 and 0 are written as MaxLen; -1 means none, so the entry must be missing, which the test
    // reads as -1 too.
    for (int nMaxLen : {6, 0, -1}) {
        RUV::CObjectPtr<CCombTextField> const pComb(new CCombTextField(&*doc, nMaxLen));
        EXPECT_EQ(pComb->GetFlags(), CFormField::eFlagComb);
        EXPECT_EQ(pComb->GetMaxLen(), nMaxLen);
        EXPECT_FALSE(pComb->IsModified());
        // 16777216 is 1 << 24, the Comb bit by itself. It is in the dictionary from the
        // constructor on, as that flag is what makes a reader load the field as a comb field.
        EXPECT_EQ(pComb->GetObject()->GetEntry("Ff")->GetIntegerValue(), 16777216);
        CObjectPtr const pMaxLen = pComb->GetObject()->GetEntry("MaxLen");
        EXPECT_EQ(pMaxLen->IsInteger() ? pMaxLen->GetIntegerValue() : -1, nMaxLen);
    }

    // A copy into another document holds FT, V, MaxLen and Q before it is named.
    auto* const pSource = doc.As<CGeneralTextField>("src");
    ASSERT_TRUE(pSource);
    // Declared before the document that keeps a pointer to it, so it is destroyed after it. In the
    // same way pCopy below comes after out and lets go of its objects first.
    vorlex_test::CRecordingHandler handler;
    CDocument out(&handler);
    ASSERT_TRUE(out.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                           nullptr, CString(), false));
    // The copier registers the source's file as an input of the output's.
    ASSERT_TRUE(out.GetFile()->AddInputFile(doc->GetFile()));
    RUV::CObjectPtr<CGeneralTextField> const pCopy(new CGeneralTextField(&out, *pSource));
    // The source remembers its copy for this output form, so later steps can find the field
    // already made instead of copying it again.
    EXPECT_EQ(pSource->GetOutputFormField(out.GetFormFields(false)), pCopy.get());
    EXPECT_FALSE(pCopy->IsModified());
    EXPECT_FALSE(pCopy->NeedsAppearanceCreation());
    // The copy knows that its source was merged with a widget but brings no widget along; widgets
    // have to be added to it separately.
    EXPECT_TRUE(pCopy->IsMergedWithWidget());
    EXPECT_EQ(pCopy->GetWidgetCount(), 0);
    EXPECT_EQ(vorlex_test::A(pCopy->GetText()), "copied value");
    EXPECT_EQ(pCopy->GetMaxLen(), 20);
    EXPECT_EQ(pCopy->GetQuadding(), CAnnotation::eQuaddingCentered);
    EXPECT_EQ(pCopy->GetFlags(), 4096);
    PDF::CObject* const pDict = pCopy->GetObject();
    ASSERT_TRUE(pDict);
    // The dictionary must belong to the output file. One that still belonged to the source would
    // tie the copy to a document that may be closed earlier.
    EXPECT_EQ(pDict->GetFile(), out.GetFile());
    EXPECT_STREQ(pDict->GetEntry("FT")->GetName(), "Tx");
    EXPECT_EQ(StringEntry(pDict, "V"), "copied value");
    EXPECT_EQ(pDict->GetEntry("MaxLen")->GetIntegerValue(), 20);
    EXPECT_EQ(pDict->GetEntry("Q")->GetIntegerValue(), 1);
    out.Close();
}

// --- Against the peers -----------------------------------------------------------------------

namespace {

// "name|type|flags|value|quadding|page" of every terminal text field, sorted; a value
// that is no string reads "*". Line feeds in values read as a backslash and n.
std::string Escape(std::string text)
{
    // The replacement holds a backslash and the letter n but no line feed, so each round leaves
    // one fewer and the loop ends. Without it, a value of several lines would break the rule of
    // one line per field and upset the sorting.
    for (size_t at; (at = text.find('\n')) != std::string::npos;)
        text.replace(at, 1, "\\n");
    return text;
}

// Walks the tree depth first and adds a line for each text field. Subforms are entered, not
// listed; fields of other types are passed over, which matches the /Tx filter in the script for
// qpdf.
void OurLines(CSubForm* pForm, std::vector<std::string>& lines)
{
    RUV::CObjectArray<CFormField*> const& children = pForm->GetChildren();
    for (int i = 0; i < children.size(); ++i) {
        CFormField* const pField = children[i];
        if (auto* const pSub = dynamic_cast<CSubForm*>(pField)) {
            OurLines(pSub, lines);
            continue;
        }
        auto* const pText = dynamic_cast<CTextField*>(pField);
        if (!pText)
            continue;
        TFieldString name;
        pText->GetFullyQualifiedFieldIdentifier(name);
        // A field without a V of its own prints what GetText returns; only a V that is present and
        // is no string, such as a stream, becomes "*".
        bool const bString = pText->GetObject()->GetEntry("V")->IsString() || pText->GetObject()->GetIndex("V") < 0;
        // The page is that of the first widget; further widgets of the same field do not show in
        // the listing.
        lines.push_back(Utf8(name.data()) + "|/Tx|" + std::to_string(pText->GetFlags()) + "|" +
                        (bString ? Escape(Utf8(pText->GetText())) : "*") + "|" +
                        std::to_string(pText->GetQuadding()) + "|" + std::to_string(PageNo(pText, 0)));
    }
}

// Lines are sorted by bytes here and by code points in Python. For UTF-8 both give the same order,
// so the two listings can be compared as whole texts. A file that does not open gives a text that
// matches no listing.
std::string Ours(std::string const& path)
{
    CFormDocument doc(vorlex_test::ReadFile(path), "ours");
    if (!doc.IsOpen() || !doc.Root())
        return "(not opened)";
    std::vector<std::string> lines;
    OurLines(doc.Root(), lines);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto const& l : lines)
        out += l + "\n";
    return out;
}

std::string Qpdf(std::string const& path)
{
    // qpdf marks text strings in its JSON with "u:", which is cut off; other values turn into "*".
    // Line feeds are escaped as in Escape, and the format of the line has to stay in step with
    // OurLines, or each comparison fails.
    std::string const script =
        "import json,subprocess,sys\n"
        "j=json.loads(subprocess.run(['qpdf','--json','--json-key=acroform',sys.argv[1]],capture_output=True).stdout)\n"
        "out=[]\n"
        "for f in j['acroform']['fields']:\n"
        "  if f['fieldtype']!='/Tx': continue\n"
        "  v=f['value']\n"
        "  v=v[2:].replace('\\n','\\\\n') if isinstance(v,str) and v.startswith('u:') else '*'\n"
        "  out.append('%s|%s|%d|%s|%d|%d'%(f['fullname'],f['fieldtype'],f['fieldflags'],v,f['quadding'],"
        "f['pageposfrom1']))\n"
        "for l in sorted(out): print(l)\n";
    // Error output is kept, so a traceback of the script appears in the failed comparison instead
    // of an empty text.
    return RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

} // namespace

TEST(PdfFormsText, ReadsLikeQpdf)
{
    // The fixture script and the comparisons need these tools; where one is missing the test is
    // skipped, not failed.
    if (!HavePython("reportlab") || !HavePython("pikepdf") || !vorlex_test::HaveTool("qpdf") ||
        !vorlex_test::HaveTool("pdftk"))
        GTEST_SKIP() << "needs reportlab, pikepdf, qpdf and pdftk";
    std::string const dir = Scratch("formtext-read");
    MakeFixture(dir);
    for (char const* szFile : {"form.pdf", "filled.pdf", "tree.pdf"}) {
        std::string const path = dir + "/" + szFile;
        std::string const theirs = Qpdf(path);
        // Guards the comparison below: two empty listings would be equal and prove nothing.
        EXPECT_FALSE(theirs.empty()) << szFile;
        EXPECT_EQ(Ours(path), theirs) << szFile;
    }
    // What qpdf shows as an object we read as text.
    CFormDocument doc(vorlex_test::ReadFile(dir + "/tree.pdf"), "tree");
    // This field's value is a stream and reads "*" in both listings, so its text is checked here
    // on its own.
    auto* const pStreamed = doc.As<CTextField>("vstream");
    ASSERT_TRUE(pStreamed);
    EXPECT_EQ(vorlex_test::U16(pStreamed->GetText()), U(u"Grüße ☺"));
    // Inherited and own MaxLen.
    EXPECT_EQ(doc.As<CTextField>("addr.street")->GetMaxLen(), 10);
    EXPECT_EQ(doc.As<CTextField>("addr.zip")->GetMaxLen(), 5);
    EXPECT_EQ(doc.As<CTextField>("vstream")->GetMaxLen(), -1);
}

TEST(PdfFormsText, ChangesReadByPeers)
{
    if (!HavePython("reportlab") || !HavePython("pikepdf") || !HavePython("pypdf") ||
        !vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdftk"))
        GTEST_SKIP() << "needs reportlab, pikepdf, pypdf, qpdf and pdftk";
    std::string const dir = Scratch("formtext-change");
    MakeFixture(dir);
    // One list serves both files; a name that a file does not have is passed over. "Elm Road 7"
    // has exactly 10 characters, the maximum that addr.street has in tree.pdf, so it is the
    // longest text the field accepts.
    std::map<std::string, std::u16string> const values = {
        {"name", u"Changed Name"}, {"code", u"XY99"}, {"short", u"qrs"}, {"city", u"Zürich ☺"},
        {"addr.street", u"Elm Road 7"},
    };
    std::string path;
    for (char const* szFile : {"filled.pdf", "tree.pdf"}) {
        // Works on a copy, so the fixture itself stays as the script made it.
        auto const pDoc = CFormDocument::Copy(dir + "/" + szFile, "changed");
        ASSERT_TRUE(pDoc->IsOpen());
        for (auto const& [name, value] : values)
            if (auto* const pField = pDoc->As<CTextField>(name)) {
                EXPECT_TRUE(pField->SetText(U(value.c_str()).c_str())) << name;
            }
        if (auto* const pCity = pDoc->As<CTextField>("city"))
            pCity->SetQuadding(CAnnotation::eQuaddingRight);
        // Comes after the new text on purpose: "qrs" is set first and then cut to "qr", which is
        // the value the other tools must find.
        if (auto* const pShort = pDoc->As<CTextField>("short"))
            pShort->SetMaxLen(2);
        path = pDoc->Path();
        // No field was committed by hand, so Save itself has to bring the pending changes into the
        // file.
        ASSERT_TRUE(pDoc->Save());
        EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1; echo $?"), "0\n") << szFile;
        std::string const theirs = Qpdf(path);
        EXPECT_EQ(Ours(path), theirs) << szFile;
        // Prints "name = value" per field, sorted by full name, for the searches below.
        std::string const pypdf = RunCommand(
            "/usr/bin/python3 -c 'import pypdf,sys\n"
            "for k,v in sorted(pypdf.PdfReader(sys.argv[1]).get_fields().items()): print(k, \"=\", v.get(\"/V\"))' " +
            ShellQuote(path) + " 2>&1");
        std::string const pdftk = RunCommand("pdftk " + ShellQuote(path) + " dump_data_fields_utf8 2>&1");
        if (std::string(szFile) == "filled.pdf") {
            // Flags 0, quadding 2 for right-aligned, page 2. The value is beyond Latin-1, so it
            // also tests the encoding of the string written.
            EXPECT_NE(theirs.find("city|/Tx|0|Zürich ☺|2|2"), std::string::npos) << theirs;
            EXPECT_NE(theirs.find("short|/Tx|0|qr|0|1"), std::string::npos) << theirs;
            for (char const* szLine : {"name = Changed Name", "code = XY99", "short = qr", "city = Zürich ☺"})
                EXPECT_NE(pypdf.find(szLine), std::string::npos) << szLine << "\n" << pypdf;
            // The first text spans three lines to tie the value to its field, and "qr" is searched
            // with its line end so that an uncut "qrs" would not pass.
            for (char const* szLine : {"FieldName: name\nFieldFlags: 0\nFieldValue: Changed Name",
                                       "FieldValue: Zürich ☺", "FieldValue: XY99", "FieldValue: qr\n"})
                EXPECT_NE(pdftk.find(szLine), std::string::npos) << szLine << "\n" << pdftk;
        } else {
            // Only the text of this field was changed: the flags 4096 and the quadding 2 come from
            // the fixture and must survive the save.
            EXPECT_NE(theirs.find("addr.street|/Tx|4096|Elm Road 7|2|1"), std::string::npos) << theirs;
            EXPECT_NE(pypdf.find("addr.street = Elm Road 7"), std::string::npos) << pypdf;
            EXPECT_NE(pdftk.find("FieldValue: Elm Road 7"), std::string::npos) << pdftk;
        }
    }
}
