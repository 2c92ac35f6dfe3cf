// Form field merging of split and merge: the merged field tree read back with pikepdf
// (qualified names, types, values, widgets on their pages) against the inputs' trees,
// merging and renaming of same-named fields, ranges, signatures, the AcroForm entries,
// hostile field trees (loops, 100,000 levels, a tree shared 2^40 ways), qpdf --check on
// every output and mutool draw of the widgets against the input pages.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include "splmrg/pdfsplmrg_merging_testutil.h"
#include "splmrg/pdfsplmrg_testutil.h"

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using splmrgmerging::Pike;
using splmrgmerging::QpdfClean;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The tests look these codes up in the records of CRecordingHandler, by count or by first match,
// so a merge whose output is right still fails when a loss or renaming goes unreported or is
// reported too often.
constexpr TPDFErrorCode c_errXFANotCopied = 0x0A148002u;
constexpr TPDFErrorCode c_errSignatureNotCopied = 0x0A148005u;
constexpr TPDFErrorCode c_errValueDiscarded = 0x0A148006u;
constexpr TPDFErrorCode c_errFieldRenamed = 0x8A140007u;

// The static local runs the script on the first call and keeps the folder name for the rest of the
// program. An empty name from a failed script is kept too, so the script is not tried again.
std::string const& Fixtures()
{
    static std::string const dir = splmrgmerging::MakeFixtures("pdfsplmrg_forms_fixtures.py");
    return dir;
}

std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The folder name is tested first because Fixture would turn an empty one into "/deep.pdf" at the
// root of the file system. Tests that read fixtures call this before anything else and skip when
// it is false.
bool HaveFixtures()
{
    return !Fixtures().empty() && !vorlex_test::ReadFile(Fixture("deep.pdf")).empty();
}

// Covers qpdf and mutool together, so with one of them missing the checks of both are left out.
// The python side is not asked about here; Tree and Pike need it in any case.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("mutool");
}

// One scratch folder serves the whole program, so the same name gives the same path. Loops that
// reuse a name such as "ab.pdf" must finish reading one output before the next merge writes there.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-forms");
    return dir + "/" + name;
}

// One line per terminal field: qualified name, inherited type and value, and the pages
// (from 1, by "Annots") of its widgets; then the AcroForm's NeedAppearances and DA and
// the names of its CO fields.
std::string Tree(std::string const& path)
{
    // The script first maps the object number of each annotation to its page, then walks "Fields",
    // handing name, "FT" and "V" down. A node whose kids have "T" or "Kids" is a parent; otherwise
    // its kids are its widgets, or it is its own widget. So "Multi /Tx both 1,2" is one field with
    // widgets on pages 1 and 2. A missing value prints as "-", a widget listed on no page as 0.
    // The limit of 300 levels keeps Python's recursion bounded and lies above the 256 levels at
    // which the copying stops.
    return Pike(path, R"(
pages = {}
for i, p in enumerate(pdf.pages):
    for a in p.obj.get('/Annots', []):
        pages[a.objgen] = i + 1
out = []
def text(v):
    return '-' if v is None else str(v)
def walk(f, prefix, ft, v, depth):
    t = str(f.T) if '/T' in f else None
    name = prefix if t is None else (prefix + '.' + t if prefix else t)
    ft = f.get('/FT', ft)
    v = f.get('/V', v)
    kids = list(f.get('/Kids', []))
    if any('/T' in k or '/Kids' in k for k in kids) and depth < 300:
        for k in kids:
            walk(k, name, ft, v, depth + 1)
        return
    ws = kids if kids else [f]
    out.append('%s %s %s %s' % (name, text(ft), text(v), ','.join(str(pages.get(w.objgen, 0)) for w in ws)))
form = pdf.Root.get('/AcroForm')
if form is not None:
    for f in form.get('/Fields', []):
        walk(f, '', None, None, 0)
    out.append('NeedAppearances %s DA %s' % (text(form.get('/NeedAppearances')), text(form.get('/DA'))))
    out.append('CO %s' % ' '.join(str(c.get('/T')) for c in form.get('/CO', [])))
print('\n'.join(out))
)");
}

// Empty lines are dropped and equal lines fall together, so a tree with the same field line twice
// looks like one with it once. Text after the last newline counts as a line as well: "a\n\nb"
// gives a and b.
std::set<std::string> Lines(std::string const& text)
{
    std::set<std::string> lines;
    size_t nStart = 0;
    while (nStart < text.size()) {
        size_t const nEnd = text.find('\n', nStart);
        std::string const line = text.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        if (!line.empty())
            lines.insert(line);
        // Without this break, npos + 1 would wrap round to 0 and the loop would start again at the
        // first line for ever.
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return lines;
}

// Compares whole lines, not parts of them: "Name /Tx Alice 1" is not found in a tree that has
// "Name /Tx Alice 1,3". The checks that a line is absent depend on this.
bool Contains(std::string const& tree, std::string const& line)
{
    return Lines(tree).count(line) > 0;
}

// mutool's page image at 72 dpi (PNM bytes).
std::string Draw(std::string const& pdf, int nPage)
{
    // Two pictures under comparison do not share a file, since a scratch folder is asked for on
    // each call. The exit status of mutool is not looked at; a failed drawing is noticed by its
    // empty bytes, for which Differences gives -1 and not 0.
    std::string const file = vorlex_test::NewScratchFolder("splmrg-forms-draw") + "/p.pnm";
    RunCommand("mutool draw -q -F pnm -r 72 -o " + ShellQuote(file) + " " + ShellQuote(pdf) + " " +
               std::to_string(nPage) + " 2>/dev/null");
    return vorlex_test::ReadFile(file);
}

void ExpectClean(std::string const& path)
{
    if (!HavePeers())
        return;
    std::string check;
    // qpdf must exit with 0, so mere warnings, for which it exits with 3, fail the test too. The
    // condition runs before the message is streamed, so check already holds qpdf's text by then.
    EXPECT_TRUE(QpdfClean(path, &check)) << check;
}

PDF::CTextString Text(char const* sz)
{
    return PDF::CTextString(sz);
}

// The conversion may give a null pointer, from which a std::string must not be built; it becomes
// the empty string here.
std::string Narrow(PDF::CTextString const& text)
{
    char const* const sz = text;
    return sz ? sz : "";
}

// --- The model and its free functions --------------------------------------------------

TEST(SplMrgForms, KeyListsAreSorted)
{
    // The comparison is >=, so the order has to be strictly ascending and a key listed twice fails
    // as well as one out of place.
    auto sorted = [](char const* const* pList, int nCount) {
        for (int i = 1; i < nCount; ++i)
            if (std::string(pList[i - 1]) >= std::string(pList[i]))
                return false;
        return true;
    };
    EXPECT_TRUE(sorted(PDF::g_szNecessarilyFieldKeys, PDF::c_nNecessarilyFieldKeys));
    EXPECT_TRUE(sorted(PDF::g_szNecessarilyWidgetKeys, PDF::c_nNecessarilyWidgetKeys));
    // Pins the lengths, because a list that lost or gained a key in the right place would still
    // pass as sorted.
    EXPECT_EQ(PDF::c_nNecessarilyFieldKeys, 13);
    EXPECT_EQ(PDF::c_nNecessarilyWidgetKeys, 18);
}

TEST(SplMrgForms, QualifiedNamesAndInheritedAttributes)
{
    // A null name leaves "T" out altogether, which is how the test makes a widget that has no name
    // of its own.
    auto dictionary = [](char const* szT) {
        PDF::CObjectPtr const p(new PDF::CDictionaryObject());
        if (szT)
            p->AddEntry("T", PDF::CObjectPtr(new PDF::CStringObject(PDF::CTextString(szT))));
        return p;
    };
    PDF::CObjectPtr const b = dictionary("b");
    PDF::CObjectPtr const a = dictionary("a");
    PDF::CObjectPtr const w = dictionary(nullptr);
    // The chain runs from w through a up to b. Names are joined from the top down and w adds
    // nothing, which gives "b.a".
    a->AddEntry("Parent", b);
    w->AddEntry("Parent", a);
    RUV::CBasicString<unsigned short> name;
    ASSERT_TRUE(PDF::GetQualifiedFieldName(name, w.get()));
    EXPECT_EQ(Narrow(PDF::CTextString(static_cast<unsigned short const*>(name))), "b.a");
    // With no "T" anywhere on the way up there is no name to build, and the function says so by
    // returning false.
    EXPECT_FALSE(PDF::GetQualifiedFieldName(name, dictionary(nullptr).get()));
    EXPECT_EQ(Narrow(PDF::CSplMrgCopier::GetQualifiedFieldName(w)), "b.a");

    // The nearest ancestor wins; names, kids and keys that are not inherited stay behind.
    b->AddEntry("FT", PDF::CObjectPtr(new PDF::CNameObject("Ch")));
    b->AddEntry("Ff", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    b->AddEntry("TU", PDF::CObjectPtr(new PDF::CStringObject(PDF::CTextString("tip"))));
    a->AddEntry("FT", PDF::CObjectPtr(new PDF::CNameObject("Tx")));
    a->AddEntry("MaxLen", PDF::CObjectPtr(new PDF::CIntegerObject(5)));
    // The stack is ordered from the root down, and the second argument is the number of leading
    // entries that contribute. With 3 these are the empty dictionary, b and a: "FT" is Tx from a
    // and not Ch from b, "Ff" comes from b and "MaxLen" from a, three keys in all, while "T", "TU"
    // and "Parent" are left out. With 1 just the empty dictionary counts, so the result is empty
    // although b has "FT".
    std::vector<PDF::CObjectPtr> const stack = {PDF::CObjectPtr(new PDF::CDictionaryObject()), b, a, w};
    PDF::CObjectPtr const pAttributes = PDF::GetInheritableAttributes(stack, 3);
    EXPECT_TRUE(pAttributes->GetEntry("FT")->NameIs("Tx"));
    EXPECT_EQ(pAttributes->GetEntry("Ff")->GetIntegerValue(), 1);
    EXPECT_EQ(pAttributes->GetEntry("MaxLen")->GetIntegerValue(), 5);
    EXPECT_EQ(pAttributes->GetSize(), 3);
    EXPECT_EQ(PDF::GetInheritableAttributes(stack, 1)->GetSize(), 0);
}

TEST(SplMrgForms, NewFieldNames)
{
    // Makes a field of the given type, on request with one child named "c", which turns it into a
    // parent that is no longer terminal. Callers pass the raw pointer of a temporary to Add, so
    // the test relies on the array holding its own reference.
    auto field = [](char const* szName, char const* szType, bool bWithChild) {
        PDF::CObjectPtr const p(new PDF::CDictionaryObject());
        p->AddEntry("FT", PDF::CObjectPtr(new PDF::CNameObject(szType)));
        PDF::CTextString const name(szName);
        RUV::CObjectPtr<PDF::CFormFieldSplMrg> const pField(new PDF::CFormFieldSplMrg(p.get(), &name));
        if (bWithChild) {
            PDF::CObjectPtr const pChild(new PDF::CDictionaryObject());
            PDF::CTextString const child("c");
            pField->GetKids()->Add(new PDF::CFormFieldSplMrg(pChild.get(), &child));
        }
        return pField;
    };
    RUV::CObjectPtr<PDF::CFormFieldArray> const pArray(new PDF::CFormFieldArray());
    // After these calls the array has Amount (Tx), Amount[0] (Btn), Amount[1] (Tx with a child)
    // and Amount[2] (Tx). The searches below get their results from this mix.
    EXPECT_TRUE(pArray->Add(field("Amount", "Tx", false).get()));
    EXPECT_FALSE(pArray->Add(field("Amount", "Tx", false).get())) << "a name is registered once";
    EXPECT_TRUE(pArray->Add(field("Amount[0]", "Btn", false).get()));
    EXPECT_TRUE(pArray->Add(field("Amount[1]", "Tx", true).get()));
    EXPECT_TRUE(pArray->Add(field("Amount[2]", "Tx", false).get()));

    PDF::CTextString name = Text("Amount");
    PDF::CObjectPtr const pTx(new PDF::CNameObject("Tx"));
    // With a type: the first terminal field of that type will do.
    EXPECT_TRUE(PDF::GetNewFieldName(name, pArray.get(), pTx.get()));
    // Amount[0] is passed over for its type and Amount[1] for its child. Amount[2] is already
    // taken, but it is a terminal Tx, so the caller can join it.
    EXPECT_EQ(Narrow(name), "Amount[2]");
    // Without: the first free name, and the next search starts after it.
    name = Text("Amount");
    EXPECT_TRUE(PDF::GetNewFieldName(name, pArray.get(), nullptr));
    EXPECT_EQ(Narrow(name), "Amount[3]");
    EXPECT_TRUE(pArray->Add(field("Amount[3]", "Tx", false).get()));
    // The call replaces name with its result, so the base name has to be set again; otherwise the
    // search would start from "Amount[3]".
    name = Text("Amount");
    EXPECT_TRUE(PDF::GetNewFieldName(name, pArray.get(), nullptr));
    EXPECT_EQ(Narrow(name), "Amount[4]");
    // The last suffix taken: no name is left.
    EXPECT_TRUE(pArray->Add(field("Amount[1048575]", "Btn", false).get()));
    // Moves the start of the search to the last suffix, so the test need not register about a
    // million names to reach the end.
    pArray->SetFreeSuffixHint(u"Amount", 1048575);
    name = Text("Amount");
    EXPECT_FALSE(PDF::GetNewFieldName(name, pArray.get(), nullptr));
    // On failure name still holds the last candidate tried, which belongs to another field.
    // Callers have to go by the return value and not by the text.
    EXPECT_EQ(Narrow(name), "Amount[1048575]");
    // Amount and the suffixes 0, 1, 2, 3 and 1048575 make six; the second Amount, which Add
    // refused, is not counted.
    EXPECT_EQ(pArray->GetCount(), 6);
    EXPECT_TRUE(pArray->FindFormField(Text("Amount[1]")) && !pArray->FindFormField(Text("Amount[1]"))->IsTerminal());
    EXPECT_EQ(pArray->FindFormField(PDF::CObjectPtr()), nullptr);
}

// --- Merged documents ------------------------------------------------------------------

TEST(SplMrgForms, FieldsOfEveryTypeAsInTheInput)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const input = Fixture("a.pdf");
    std::string const output = Out("a.pdf");
    vorlex_test::CRecordingHandler handler;
    // The option 0x4000 is needed for the comparison of whole trees: a.pdf has the unsigned
    // signature field Sig1, which stays out with 0x0004 alone, as the test Signatures shows.
    ASSERT_TRUE(splmrgtest::Merge(output, {{input, 1, 2}}, 0x4004, &handler)) << handler.Dump();
    std::string const tree = Tree(output);
    EXPECT_EQ(tree, Tree(input));
    // Equality alone would also hold for two empty trees, so some lines are asked for by their
    // text.
    EXPECT_TRUE(Contains(tree, "Multi /Tx both 1,2")) << tree;
    EXPECT_TRUE(Contains(tree, "Choice /Btn /A 1,1")) << tree;
    EXPECT_TRUE(Contains(tree, "Addr.City /Tx city 2")) << tree;
    EXPECT_TRUE(Contains(tree, "CO Color")) << tree;
    // The default resources came along; every widget has its page and rectangle.
    EXPECT_EQ(Pike(output, "print(pdf.Root.AcroForm.DR.Font.Helv.BaseFont)"), "/Helvetica\n");
    // Pike catches the error output too, so a page without "Annots" or a widget without "P" yields
    // a Python traceback instead of "True" and fails here.
    EXPECT_EQ(Pike(output, "print(all(a.P == p.obj and len(a.Rect) == 4 and ('/Parent' in a or '/T' in a)\n"
                           "          for p in pdf.pages for a in p.Annots))"),
              "True\n");
    ExpectClean(output);
    if (HavePeers()) {
        for (int n : {1, 2}) {
            std::string const a = Draw(input, n);
            ASSERT_FALSE(a.empty());
            // Zero means byte for byte the same picture; images of different size give -1 and fail
            // as well.
            EXPECT_EQ(splmrgmerging::Differences(a, Draw(output, n)), 0) << "page " << n;
        }
    }
}

TEST(SplMrgForms, SameNamesMergedOrRenamed)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    // a.pdf takes up output pages 1 and 2, so the widgets from page 1 of b.pdf are expected on
    // page 3. Without 0x1000 they join the fields of a.pdf, with it they form fields of their own
    // that keep their values, such as Bob.
    struct SCase {
        int nOptions;
        std::vector<std::string> lines;
    } const cases[] = {
        // One field Name with the widgets of both; the first value stays.
        {0x0004, {"Name /Tx Alice 1,3", "Agree /Btn /Yes 1,3", "NeedAppearances True DA /Helv 0 Tf 0 g"}},
        {0x1004,
         {"Name /Tx Alice 1", "Name[0] /Tx Bob 3", "Agree /Btn /Yes 1", "Agree[0] /Btn /Yes 3",
          "NeedAppearances True DA /Helv 0 Tf 0 g"}},
    };
    for (SCase const& c : cases) {
        std::string const output = Out("ab.pdf");
        vorlex_test::CRecordingHandler handler;
        ASSERT_TRUE(splmrgtest::Merge(output, {{Fixture("a.pdf"), 1, 2}, {Fixture("b.pdf"), 1, 1}}, c.nOptions,
                                      &handler))
            << handler.Dump();
        std::string const tree = Tree(output);
        for (std::string const& line : c.lines)
            EXPECT_TRUE(Contains(tree, line)) << std::hex << c.nOptions << ": " << line << "\n" << tree;
        ExpectClean(output);
        // The two reports exclude each other: a renamed field keeps its value, and a merged one
        // keeps its name but may lose its value.
        if (c.nOptions & 0x1000) {
            EXPECT_FALSE(handler.Has(c_errValueDiscarded)) << handler.Dump();
            // Name and Agree each collide once, which makes two records. The checks that follow
            // are on the first, the one for Name.
            ASSERT_EQ(handler.Count(c_errFieldRenamed), 2) << handler.Dump();
            vorlex_test::SRecord const* pRecord = handler.Find(c_errFieldRenamed);
            EXPECT_EQ(pRecord->Property("field"), "Name");
            EXPECT_EQ(pRecord->Property("newname"), "Name[0]");
            EXPECT_EQ(pRecord->message, "Renamed field \"Name\" to \"Name[0]\" due to field name collision.");
        } else {
            EXPECT_FALSE(handler.Has(c_errFieldRenamed)) << handler.Dump();
            // Only Name's value differs.
            ASSERT_EQ(handler.Count(c_errValueDiscarded), 1) << handler.Dump();
            vorlex_test::SRecord const* pRecord = handler.Find(c_errValueDiscarded);
            EXPECT_EQ(pRecord->Property("field"), "Name");
            // The page is counted in the input: the widget lands on output page 3, but the record
            // gives 1, its page in b.pdf.
            EXPECT_EQ(pRecord->Property("Page No."), "1");
            // The widget that relied on b's default appearance keeps it.
            EXPECT_EQ(Pike(output, "print([str(a.get('/DA')) for a in pdf.pages[2].Annots])"),
                      "['/Helv 12 Tf 0 0 1 rg', '/Helv 12 Tf 0 0 1 rg']\n");
            if (HavePeers()) {
                // The value Bob is gone from the merged field, yet the page must still look as it
                // does in b.pdf.
                EXPECT_EQ(splmrgmerging::Differences(Draw(Fixture("b.pdf"), 1), Draw(output, 3)), 0);
            }
        }
    }
}

TEST(SplMrgForms, OtherTypeRenamedAndLaterOnesJoinIt)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const output = Out("acc.pdf");
    vorlex_test::CRecordingHandler handler;
    // Name is a Tx in a.pdf and a Btn in c.pdf. The first copy of c.pdf therefore opens Name[0],
    // and the second finds that field by its type and adds its widget, instead of opening Name[1].
    ASSERT_TRUE(splmrgtest::Merge(output, {{Fixture("a.pdf"), 1, 1}, {Fixture("c.pdf"), 1, 1}, {Fixture("c.pdf"), 1, 1}},
                                  0x0004, &handler));
    std::string const tree = Tree(output);
    EXPECT_TRUE(Contains(tree, "Name /Tx Alice 1")) << tree;
    EXPECT_TRUE(Contains(tree, "Name[0] /Btn /Off 2,3")) << tree;
    // The second copy of c.pdf is reported as renamed too, although it joined a field that was
    // already there.
    EXPECT_EQ(handler.Count(c_errFieldRenamed), 2) << handler.Dump();
    ExpectClean(output);
}

TEST(SplMrgForms, TerminalFieldAndParentOfOneName)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    struct SCase {
        char const* szFirst;
        char const* szSecond;
        std::vector<std::string> lines;
    } const cases[] = {
        // The terminal one comes second: it is renamed.
        {"a.pdf", "d.pdf", {"Addr.Street /Tx street 2", "Addr.City /Tx city 2", "Addr[0] /Tx terminal 3"}},
        // The parent comes second: its branch is renamed, the terminal field keeps its widget.
        {"d.pdf", "a.pdf", {"Addr /Tx terminal 1", "Addr[0].Street /Tx street 3", "Addr[0].City /Tx city 3"}},
    };
    for (SCase const& c : cases) {
        std::string const output = Out("ad.pdf");
        vorlex_test::CRecordingHandler handler;
        // a.pdf has two pages and d.pdf one, so 3 - nPages is the page count of the other file.
        // The name goes into a std::string because comparing two char pointers would compare
        // addresses.
        int const nPages = std::string(c.szFirst) == "a.pdf" ? 2 : 1;
        ASSERT_TRUE(splmrgtest::Merge(output, {{Fixture(c.szFirst), 1, nPages}, {Fixture(c.szSecond), 1, 3 - nPages}},
                                      0x0004, &handler));
        std::string const tree = Tree(output);
        for (std::string const& line : c.lines)
            EXPECT_TRUE(Contains(tree, line)) << c.szFirst << ": " << line << "\n" << tree;
        vorlex_test::SRecord const* pRecord = handler.Find(c_errFieldRenamed);
        // Asserted and not just expected, because the next line goes through the pointer.
        ASSERT_TRUE(pRecord) << handler.Dump();
        EXPECT_EQ(pRecord->Property("newname"), "Addr[0]");
        ExpectClean(output);
    }
}

TEST(SplMrgForms, RangesAndPagesOfWidgets)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    // Pages are numbered in the output: when page 2 of a.pdf is merged alone, its widget of Multi
    // is on page 1. "CO Color" must be absent there, since the calculation order may not name a
    // field that was left behind.
    struct SCase {
        std::vector<splmrgtest::SRange> ranges;
        int nOptions;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } const cases[] = {
        // Page 2 alone: only the fields with a widget there.
        {{{"a.pdf", 2, 2}}, 0x0004, {"Multi /Tx both 1", "Addr.Street /Tx street 1"}, {"Name /Tx Alice 1", "CO Color"}},
        // One range: the second widget finds its field through the field's copy, also
        // with renaming on.
        {{{"a.pdf", 1, 2}}, 0x1004, {"Multi /Tx both 1,2", "Choice /Btn /A 1,1"}, {"Multi[0] /Tx both 2"}},
        // The two pages in two ranges: the field is found again by its name.
        {{{"a.pdf", 1, 1}, {"a.pdf", 2, 2}}, 0x0004, {"Multi /Tx both 1,2"}, {}},
        {{{"a.pdf", 1, 1}, {"a.pdf", 2, 2}}, 0x1004, {"Multi /Tx both 1", "Multi[0] /Tx both 2"}, {}},
        // The same page twice in one output.
        {{{"a.pdf", 1, 1}, {"a.pdf", 1, 1}}, 0x0004, {"Name /Tx Alice 1,2", "Choice /Btn /A 1,1,2,2"}, {}},
    };
    for (SCase const& c : cases) {
        std::vector<splmrgtest::SRange> ranges;
        // The table holds bare file names; they become paths here, after the fixtures are known to
        // exist.
        for (auto const& r : c.ranges)
            ranges.push_back({Fixture(r.file), r.nFirst, r.nLast});
        std::string const output = Out("ranges.pdf");
        ASSERT_TRUE(splmrgtest::Merge(output, ranges, c.nOptions));
        std::string const tree = Tree(output);
        for (std::string const& line : c.present)
            EXPECT_TRUE(Contains(tree, line)) << line << "\n" << tree;
        for (std::string const& line : c.absent)
            EXPECT_FALSE(Contains(tree, line)) << line << "\n" << tree;
        ExpectClean(output);
    }
}

TEST(SplMrgForms, Signatures)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    {
        std::string const output = Out("signed.pdf");
        vorlex_test::CRecordingHandler handler;
        ASSERT_TRUE(splmrgtest::Merge(output, {{Fixture("signed.pdf"), 1, 1}}, 0x4004, &handler));
        // The field is left out even though 0x4000 is set: that option brings over unsigned
        // signature fields, while a signed one is dropped and reported.
        EXPECT_EQ(handler.Count(c_errSignatureNotCopied), 1) << handler.Dump();
        EXPECT_EQ(handler.Find(c_errSignatureNotCopied)->message, "Signature annotation was not copied.");
        std::string const tree = Tree(output);
        EXPECT_TRUE(Contains(tree, "Plain /Tx - 1")) << tree;
        // Searches the whole text instead of asking for one line, so the field is noticed whatever
        // type, value or page it would come with.
        EXPECT_EQ(tree.find("Signed"), std::string::npos) << tree;
        ExpectClean(output);
    }
    // An unsigned signature field comes with its option, also while the other fields'
    // widgets are flattened (those fields then stay out: they would have no widget).
    struct SCase {
        int nOptions;
        bool bSignature;
        bool bText;
    } const cases[] = {{0x0004, false, true}, {0x4004, true, true}, {0x4000, true, false}, {0x4080, true, false}};
    for (SCase const& c : cases) {
        std::string const output = Out("sig.pdf");
        ASSERT_TRUE(splmrgtest::Merge(output, {{Fixture("a.pdf"), 1, 1}}, c.nOptions));
        std::string const tree = Tree(output);
        // The expected flag is compared with the result, so one row of the table checks presence
        // as well as absence. The rows show the two options working apart: 0x4000 decides about
        // Sig1, 0x0004 about the text field.
        EXPECT_EQ(Contains(tree, "Sig1 /Sig - 1"), c.bSignature) << std::hex << c.nOptions << "\n" << tree;
        EXPECT_EQ(Contains(tree, "Name /Tx Alice 1"), c.bText) << std::hex << c.nOptions << "\n" << tree;
        ExpectClean(output);
    }
}

TEST(SplMrgForms, WidgetColoursOfPdfA1)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    if (vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty())
        GTEST_SKIP() << "no sRGB profile";
    // Without an output intent the output's widgets lose "C"; with the input's sRGB
    // intent they keep it.
    for (bool bIntent : {false, true}) {
        std::string const output = Out("pdfa1.pdf");
        {
            splmrgtest::TOutputPtr const pOutput = splmrgtest::CreateOutput(output);
            splmrgtest::TInputPtr const pInput = splmrgtest::OpenInput(Fixture("pdfa1.pdf"));
            ASSERT_TRUE(pOutput && pInput);
            {
                // The inner block ends the copier before either document is closed, as it was
                // built on raw pointers to both.
                PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0004);
                if (bIntent) {
                    // The intent has to be in the output before the pages are copied, because it
                    // decides whether their widgets keep "C".
                    EXPECT_TRUE(copier.CopyOutputIntent());
                }
                ASSERT_TRUE(copier.CopyPages(1, 1));
            }
            EXPECT_TRUE(pOutput->Close());
            pInput->Close();
        }
        // A widget that is also the field has "T" itself, one that is a kid takes the name from
        // its parent. Sorting makes the result independent of the order in "Annots".
        EXPECT_EQ(Pike(output, "print(sorted(str(a.T if '/T' in a else a.Parent.T) + ':' + str('/C' in a)\n"
                               "             for a in pdf.pages[0].Annots))"),
                  bIntent ? "['Coloured:True', 'Own:True']\n" : "['Coloured:False', 'Own:False']\n");
        // The appearance characteristics stay.
        EXPECT_EQ(Pike(output, "print([[int(x) for x in a.MK.BG] for a in pdf.pages[0].Annots if '/MK' in a])"),
                  "[[1, 1, 0]]\n");
        ExpectClean(output);
    }
}

TEST(SplMrgForms, HostileFieldTrees)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const output = Out("odd.pdf");
    vorlex_test::CRecordingHandler handler;
    // Set up before the merge, since the messages checked below are written while the pages are
    // being copied.
    vorlex_test::CLogCapture log({"rudadu"});
    ASSERT_TRUE(splmrgtest::Merge(output, {{Fixture("odd.pdf"), 1, 1}}, 0x0004, &handler));
    EXPECT_EQ(handler.Count(c_errXFANotCopied), 1) << handler.Dump();
    // The text stops before the object number, so the check does not depend on how the fixture
    // numbers its objects.
    EXPECT_TRUE(log.Contains("Discard form field with no name (obj ")) << log.Count("");
    EXPECT_TRUE(log.Contains("Add missing root form field to AcroForm."));
    EXPECT_TRUE(log.Contains("Cyclic reference detected in form field hierarchy."));
    std::string const tree = Tree(output);
    EXPECT_TRUE(Contains(tree, "Lost /Tx - 1")) << tree;
    EXPECT_TRUE(Contains(tree, "Self /Tx - 1")) << tree;
    // The shared leaf once, under its forty ancestors.
    std::string leaf = "s39";
    // Builds the name from the top down, "s39.s38" and so on to "s0", forty parts before the leaf.
    // Tree follows each entry of "Kids", so it could not finish either if the output still shared
    // its branches.
    for (int i = 38; i >= 0; --i)
        leaf += ".s" + std::to_string(i);
    EXPECT_TRUE(Contains(tree, leaf + ".leaf /Tx - 1")) << tree;
    // The three are the widgets of Lost, Self and the leaf, each seen above on page 1.
    EXPECT_EQ(Pike(output, "print(len(pdf.pages[0].Annots))"), "3\n");
    ExpectClean(output);
}

TEST(SplMrgForms, StreamsAsWidgetsOrResourcesWithTheInputClosedFirst)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const output = Out("streams.pdf");
    vorlex_test::CLogCapture log({"rudadu"});
    {
        splmrgtest::TOutputPtr const pOutput = splmrgtest::CreateOutput(output);
        // Not const, unlike the output, because the test lets go of the input further down while
        // the output is still open.
        splmrgtest::TInputPtr pInput = splmrgtest::OpenInput(Fixture("streams.pdf"));
        ASSERT_TRUE(pOutput && pInput);
        {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0004);
            ASSERT_TRUE(copier.CopyPages(1, 1));
        }
        // What the output keeps until it closes reads nothing of the input.
        pInput->Close();
        // Drops the test's own reference as well, so that the closing of the output, which comes
        // next, has to manage with what it kept.
        pInput = nullptr;
        EXPECT_TRUE(pOutput->Close());
    }
    EXPECT_TRUE(log.Contains("Invalid element of type Widget in AcroForm."));
    std::string const tree = Tree(output);
    EXPECT_TRUE(Contains(tree, "Plain /Tx - 1")) << tree;
    EXPECT_EQ(tree.find("StreamWidget"), std::string::npos) << tree;
    ExpectClean(output);
}

TEST(SplMrgForms, DeepFieldChains)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    {
        // 100 levels: copied whole.
        std::string const output = Out("chain.pdf");
        ASSERT_TRUE(splmrgtest::Merge(output, {{Fixture("chain.pdf"), 1, 1}}, 0x0004));
        std::string name = "l0";
        // Gives "l0.l1" up to "l99", a hundred names. That is below both the copying bound of 256
        // and the 300 levels of Tree, so the two trees can be compared down to the last field.
        for (int i = 1; i < 100; ++i)
            name += ".l" + std::to_string(i);
        EXPECT_EQ(Tree(output), Tree(Fixture("chain.pdf")));
        EXPECT_TRUE(Contains(Tree(output), name + " /Tx - 1"));
        ExpectClean(output);
    }
    {
        // 100,000 levels: walked without recursion, copied no deeper than the bound.
        std::string const output = Out("deep.pdf");
        vorlex_test::CLogCapture log({"rudadu"});
        ASSERT_TRUE(splmrgtest::Merge(output, {{Fixture("deep.pdf"), 1, 1}}, 0x0004));
        // Both messages must come exactly once: the bound is reported for the chain as a whole and
        // not again for the levels below it, and the one widget at its end is skipped.
        EXPECT_EQ(log.Count("Form field hierarchy deeper than 256 levels: the fields below are not copied."), 1);
        EXPECT_EQ(log.Count("Skip invalid form field widget."), 1);
        EXPECT_TRUE(Contains(Tree(output), "Top /Tx - 1"));
        // Just the widget of Top is left; the one that lost its field must not remain on the page.
        EXPECT_EQ(Pike(output, "print(len(pdf.pages[0].Annots))"), "1\n");
        ExpectClean(output);
    }
}

} // namespace
