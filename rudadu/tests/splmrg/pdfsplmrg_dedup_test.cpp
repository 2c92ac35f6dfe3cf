// Sharing identical objects between inputs: the deep comparison (kinds, reals within 1e-4,
// stream data, "Name" ignored, self-references compared as pairs, deep and wide graphs
// bounded), the digest tables, and merges whose shared fonts, images and profiles are
// counted with pikepdf against mutool merge + mutool clean -gggg.
#include "pdfsplmrg_share_testutil.h"

#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace splmrgtest;
using PDF::CObjectPtr;

namespace {

// The folder is requested once, on the first call, because dir is a static local. The tests of one
// run share it, so each output file needs a name of its own.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-dedup");
    return dir + "/" + name;
}

// --- Objects made in memory -----------------------------------------------------------

class CMemoryFile {
public:
    // Members are built in declaration order, m_file before m_pMemory, so the stream is made and
    // handed to the file in the body, where both members exist.
    CMemoryFile() : m_file(nullptr)
    {
        m_pMemory = new RUV::CMemoryStream();
        m_file.Create(PDF::CByteStreamPtr(m_pMemory.get()), PDF::CString(), false);
    }
    PDF::CFile& File() { return m_file; }
    // A new indirect object holding the value.
    CObjectPtr Object(CObjectPtr const& value = CObjectPtr())
    {
        // Without an argument the new object is returned with no value set, since the guard below
        // passes over a null pointer.
        CObjectPtr const p = m_file.CreateObject(0, 0, 9);
        if (RUV::IsObjectAddress(value.get()))
            p->SetValueObject(value);
        return p;
    }
    // The dictionary becomes the value of the indirect object and the data is attached to the same
    // object afterwards. The stream's size comes from data.size(), not from a Length entry, so
    // rows with an empty dictionary still carry data of a known length.
    CObjectPtr Stream(CObjectPtr const& dictionary, std::string const& data)
    {
        CObjectPtr const p = Object(dictionary);
        p->SetStreamObject(CObjectPtr(
            new PDF::CStreamObject(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())))));
        return p;
    }

private:
    PDF::CFile m_file;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
};

CObjectPtr Int(long long n)
{
    return CObjectPtr(new PDF::CIntegerObject(n));
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new PDF::CRealObject(d));
}

CObjectPtr Bool(bool b)
{
    return CObjectPtr(new PDF::CBooleanObject(b));
}

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new PDF::CNameObject(sz));
}

// The length is passed explicitly, so a zero byte inside the string does not end it: "a\0b" is
// made with all three bytes.
CObjectPtr Str(std::string const& bytes)
{
    return CObjectPtr(
        new PDF::CStringObject(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<int>(bytes.size())));
}

CObjectPtr Array(std::vector<CObjectPtr> const& elements)
{
    CObjectPtr const p(new PDF::CArrayObject());
    for (CObjectPtr const& e : elements)
        p->Add(e);
    return p;
}

// Entries are added in the order given and the caller controls that order, which is what lets the
// tests build the same dictionary with its keys the other way round.
CObjectPtr Dict(std::vector<std::pair<char const*, CObjectPtr>> const& entries)
{
    CObjectPtr const p(new PDF::CDictionaryObject());
    for (auto const& [key, value] : entries)
        p->AddEntry(key, value);
    return p;
}

// A new comparer for each call, so no result here can depend on an earlier comparison. Reuse of
// one comparer is tested separately, at the end of SelfReferencesAreComparedAsPairs.
bool Equal(CObjectPtr const& a, CObjectPtr const& b)
{
    PDF::CObjectComparer comparer;
    return comparer.AreEqual(a, b);
}

// --- Peers ----------------------------------------------------------------------------

// pikepdf counts of a file: font programs, images and ICC profile streams (by role).
struct SCounts {
    // The counts start at -1, which the length of a set cannot be, so a count that was not read
    // cannot pass for "none found".
    int nFontFiles = -1;
    int nImages = -1;
    int nProfiles = -1;
};

// Counts distinct objects, not uses: the script collects object numbers in sets, so one image
// shown on six pages counts once. A font program is found only through a FontDescriptor with
// FontFile2, and a profile only through an image whose ColorSpace is a two-element ICCBased array.
// A profile used in some other place is not counted.
SCounts Count(std::string const& pdf)
{
    std::string const out = Pike(pdf, R"(
fonts = set(); images = set(); profiles = set()
for o in pdf.objects:
    if isinstance(o, pikepdf.Dictionary) or isinstance(o, pikepdf.Stream):
        if o.get('/Type') == '/FontDescriptor' and '/FontFile2' in o:
            fonts.add(o.FontFile2.objgen)
        if isinstance(o, pikepdf.Stream) and o.get('/Subtype') == '/Image':
            images.add(o.objgen)
            cs = o.get('/ColorSpace')
            if isinstance(cs, pikepdf.Array) and len(cs) == 2 and cs[0] == '/ICCBased':
                profiles.add(cs[1].objgen)
print(len(fonts), len(images), len(profiles))
)");
    SCounts counts;
    // All three numbers must be read. Otherwise the script's output becomes the failure message.
    // ADD_FAILURE does not stop the test, so the caller goes on with whatever was read and -1 for
    // the rest.
    if (std::sscanf(out.c_str(), "%d %d %d", &counts.nFontFiles, &counts.nImages, &counts.nProfiles) != 3)
        ADD_FAILURE() << out;
    return counts;
}

bool HaveMutool()
{
    return vorlex_test::HaveTool("mutool");
}

} // namespace

// --- The comparison -------------------------------------------------------------------

TEST(SplMrgDedup, ComparesByKindValueAndContent)
{
    // Two separate files, so that references on the a side and the b side belong to different
    // documents. They are declared before the table and therefore outlive the objects its rows
    // hold.
    CMemoryFile a;
    CMemoryFile b;
    struct SCase {
        char const* szWhat;
        CObjectPtr pA;
        CObjectPtr pB;
        bool bEqual;
    };
    // Pairs that could be treated unevenly appear both ways round: a walk over the keys of a alone
    // would miss a key that only b has. 0x100000001 and 1 agree in their low 32 bits, so a
    // comparison cut to 32 bits would call them equal. The tolerance for reals does not reach
    // zero: a gap of 0.00001 is equal at 2 but unequal at 0, while 1 and 1.001 are too far apart
    // anyway.
    SCase const cases[] = {
        {"no value and no value", CObjectPtr(), CObjectPtr(), true},
        {"no value and an integer", CObjectPtr(), Int(0), false},
        {"integer and no value", Int(0), CObjectPtr(), false},
        {"equal integers", Int(7), Int(7), true},
        {"integers beyond 32 bits", Int(0x100000001LL), Int(1), false},
        {"integer 2 and real 2.00001", Int(2), Real(2.00001), true},
        {"real 2.00001 and integer 2", Real(2.00001), Int(2), true},
        {"0 and 0.00001", Int(0), Real(0.00001), false},
        {"0.0 and 0", Real(0.0), Int(0), true},
        {"1 and 1.001", Real(1.0), Real(1.001), false},
        {"integer and name", Int(1), Name("A"), false},
        {"equal booleans", Bool(true), Bool(true), true},
        {"different booleans", Bool(true), Bool(false), false},
        {"boolean and integer", Bool(false), Int(0), false},
        {"equal strings", Str(std::string("a\0b", 3)), Str(std::string("a\0b", 3)), true},
        {"strings of other lengths", Str("ab"), Str("abc"), false},
        {"string and name", Str("A"), Name("A"), false},
        {"equal names", Name("Helvetica"), Name("Helvetica"), true},
        {"different names", Name("Helvetica"), Name("Courier"), false},
        {"equal arrays", Array({Int(1), Name("X"), Array({Real(0.5)})}), Array({Int(1), Name("X"), Array({Real(0.5)})}),
         true},
        {"arrays of other sizes", Array({Int(1)}), Array({Int(1), Int(2)}), false},
        {"arrays differing late", Array({Int(1), Int(2)}), Array({Int(1), Int(3)}), false},
        {"dictionaries in other key order", Dict({{"A", Int(1)}, {"B", Int(2)}}), Dict({{"B", Int(2)}, {"A", Int(1)}}),
         true},
        {"dictionaries differing in Name only", Dict({{"Type", Name("Font")}, {"Name", Name("F1")}}),
         Dict({{"Type", Name("Font")}, {"Name", Name("F9")}}), true},
        {"Name on one side only", Dict({{"Type", Name("Font")}, {"Name", Name("F1")}}), Dict({{"Type", Name("Font")}}),
         true},
        {"a key missing in b", Dict({{"A", Int(1)}, {"B", Int(2)}}), Dict({{"A", Int(1)}}), false},
        {"a key missing in a", Dict({{"A", Int(1)}}), Dict({{"A", Int(1)}, {"B", Int(2)}}), false},
        {"dictionary and array", Dict({}), Array({}), false},
        {"reference and its value", a.Object(Dict({{"K", Int(1)}})), Dict({{"K", Int(1)}}), true},
        {"value and a reference to it", Dict({{"K", Int(1)}}), b.Object(Dict({{"K", Int(1)}})), true},
        {"integer and a reference to an integer", Int(5), b.Object(Int(5)), true},
        {"references to equal values", a.Object(Array({Int(1)})), b.Object(Array({Int(1)})), true},
        {"references to different values", a.Object(Array({Int(1)})), b.Object(Array({Int(2)})), false},
        {"streams with equal data", a.Stream(Dict({{"Length", Int(3)}}), "abc"),
         b.Stream(Dict({{"Length", Int(3)}}), "abc"), true},
        {"streams with other data", a.Stream(Dict({{"Length", Int(3)}}), "abc"),
         b.Stream(Dict({{"Length", Int(3)}}), "abd"), false},
        {"streams with data of other lengths", a.Stream(Dict({}), "abc"), b.Stream(Dict({}), "abcd"), false},
        {"stream and dictionary of the same entries", a.Stream(Dict({{"Length", Int(3)}}), "abc"),
         b.Object(Dict({{"Length", Int(3)}})), false},
        {"dictionary and stream of the same entries", a.Object(Dict({{"Length", Int(3)}})),
         b.Stream(Dict({{"Length", Int(3)}}), "abc"), false},
        {"direct dictionary and stream", Dict({{"Length", Int(3)}}), b.Stream(Dict({{"Length", Int(3)}}), "abc"),
         false},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the others. The row's text tells
    // which one failed.
    for (SCase const& c : cases)
        EXPECT_EQ(Equal(c.pA, c.pB), c.bEqual) << c.szWhat;
}

// Each cycle is made in two steps, since an object has to exist before an entry can refer to it:
// first the object with its plain value, then the entry that points back.
TEST(SplMrgDedup, SelfReferencesAreComparedAsPairs)
{
    CMemoryFile a;
    CMemoryFile b;
    // Two self-referencing objects of the same content: equal, and the comparison ends.
    CObjectPtr const selfA = a.Object(Dict({{"V", Int(1)}}));
    selfA->AddEntry("Next", selfA);
    CObjectPtr const selfB = b.Object(Dict({{"V", Int(1)}}));
    selfB->AddEntry("Next", selfB);
    // The walk starts with the pair (selfA, selfB), finds V equal, and follows Next to the same
    // pair again. A pair already under comparison counts as equal, so V alone decides.
    EXPECT_TRUE(Equal(selfA, selfB));

    // A self-reference in a, and in b an object that leads to a different one: a mark
    // on a alone would take the second meeting of a as equal to whatever b holds there.
    CObjectPtr const other = b.Object(Dict({{"V", Int(2)}}));
    other->AddEntry("Next", other);
    CObjectPtr const leading = b.Object(Dict({{"V", Int(1)}, {"Next", other}}));
    // The first pair (selfA, leading) agrees on V = 1. Next leads to (selfA, other), which is a
    // new pair although selfA was met before, and there V is 1 against 2.
    EXPECT_FALSE(Equal(selfA, leading));
    EXPECT_FALSE(Equal(leading, selfA));

    // The same in an array: [a] against [b c] shapes.
    CObjectPtr const listA = a.Object(Array({Int(0)}));
    // The integer was only a placeholder: after this, listA is an array whose single element is
    // listA itself.
    listA->SetAt(0, listA);
    CObjectPtr const inner = b.Object(Array({Int(0)}));
    CObjectPtr const outer = b.Object(Array({inner}));
    // The pairs met are (listA, outer), then (listA, inner), then listA against the integer 0. An
    // array is not an integer, so the result is unequal at the third step.
    EXPECT_FALSE(Equal(listA, outer));

    // A cycle of two against a cycle of one with the same content unfolds alike.
    CObjectPtr const twoA = a.Object(Dict({{"V", Int(1)}}));
    CObjectPtr const twoB = a.Object(Dict({{"V", Int(1)}, {"Next", twoA}}));
    twoA->AddEntry("Next", twoB);
    // The pairs are (twoA, selfB), (twoB, selfB), then (twoA, selfB) again, where the walk closes.
    // V is 1 in all three objects, so the different cycle lengths do not matter.
    EXPECT_TRUE(Equal(twoA, selfB));

    // The marks of one comparison do not last into the next.
    PDF::CObjectComparer comparer;
    EXPECT_TRUE(comparer.AreEqual(selfA, selfB));
    // This call ends unequal while its first pair is still undecided, so the third call also
    // checks that a comparison given up halfway leaves nothing behind in the comparer.
    EXPECT_FALSE(comparer.AreEqual(selfA, leading));
    EXPECT_TRUE(comparer.AreEqual(selfA, selfB));
}

// Equal content beyond the bound is reported as unequal, which costs a missed sharing but keeps
// recursion limited. The tests only bracket the bound: 100 nested arrays and 50 linked
// dictionaries must still compare equal, while 5000 nested arrays and 100,000 links must not.
TEST(SplMrgDedup, DeepAndWideGraphsEnd)
{
    CMemoryFile a;
    CMemoryFile b;
    // Arrays nested 5000 deep on both sides: beyond the bound, unequal, no overflow.
    CObjectPtr nestA = Array({});
    CObjectPtr nestB = Array({});
    for (int i = 0; i < 5000; ++i) {
        nestA = Array({nestA});
        nestB = Array({nestB});
    }
    EXPECT_FALSE(Equal(nestA, nestB));
    // A few levels compare as usual.
    CObjectPtr shallowA = Array({});
    CObjectPtr shallowB = Array({});
    for (int i = 0; i < 100; ++i) {
        shallowA = Array({shallowA});
        shallowB = Array({shallowB});
    }
    EXPECT_TRUE(Equal(shallowA, shallowB));

    // Equal reference chains 100,000 long: unequal beyond the bound, and the stack holds.
    auto chain = [](CMemoryFile& file, int n) {
        CObjectPtr next;
        // The chain is built from its tail: the object of turn i refers to that of turn i - 1, the
        // first has no Next, and the last one made is returned as the head. The values i % 7 are
        // the same for both files, so only the length can make two such chains unequal.
        for (int i = 0; i < n; ++i) {
            CObjectPtr const p = file.Object(Dict({{"I", Int(i % 7)}}));
            if (RUV::IsObjectAddress(next.get()))
                p->AddEntry("Next", next);
            next = p;
        }
        return next;
    };
    CObjectPtr const longA = chain(a, 100000);
    CObjectPtr const longB = chain(b, 100000);
    EXPECT_FALSE(Equal(longA, longB));
    EXPECT_TRUE(Equal(chain(a, 50), chain(b, 50)));

    // Each level refers twice to the next: 2^60 paths, but every pair is compared once.
    auto doubling = [](CMemoryFile& file, int n, int nLeaf) {
        CObjectPtr level = file.Object(Int(nLeaf));
        // Both elements refer to the same object, so 60 turns make just 61 objects: one leaf and
        // 60 arrays. The number of paths doubles with each turn, and a comparison that did not
        // remember finished pairs would never get through them.
        for (int i = 0; i < n; ++i)
            level = file.Object(Array({level, level}));
        return level;
    };
    EXPECT_TRUE(Equal(doubling(a, 60, 1), doubling(b, 60, 1)));
    // The two graphs differ only in the leaf, 60 levels down, so the difference has to be carried
    // up through every level to the result.
    EXPECT_FALSE(Equal(doubling(a, 60, 1), doubling(b, 60, 2)));
}

// --- Tables ---------------------------------------------------------------------------

TEST(SplMrgDedup, TablesGrowByTheirRule)
{
    struct SGrowth {
        int nSize;
        int nCapacity;
    };
    PDF::COutputDigests table;
    EXPECT_EQ(table.GetCapacity(), 0);
    // One table is taken through all rows, so the sizes must rise. Below size 32 the capacity is
    // 32, and size 32 itself already gives 64. From there it doubles up to 4096 and then grows in
    // steps of 4096, so 8193 gives 12288. A size equal to the capacity, such as 64 or 4096, does
    // not grow it.
    for (SGrowth const g : {SGrowth{1, 32},
                            {31, 32},
                            {32, 64},
                            {64, 64},
                            {65, 128},
                            {2049, 4096},
                            {4096, 4096},
                            {4097, 8192},
                            {8193, 12288}}) {
        table.SetSize(g.nSize);
        EXPECT_EQ(table.GetSize(), g.nSize);
        EXPECT_EQ(table.GetCapacity(), g.nCapacity) << g.nSize;
    }
    // Entries are kept on growth; size 0 frees the storage.
    PDF::COutputDigests kept;
    // Digests fall from 999 to 900 while object numbers rise from 1 to 100, so the checks below
    // also show that entries stay in the order of insertion. On the way the capacity changes at 32
    // and at 65 entries, and the earlier entries must survive both.
    for (int i = 1; i <= 100; ++i)
        kept.SetDigest(i, 1000u - static_cast<unsigned>(i));
    ASSERT_EQ(kept.GetSize(), 100);
    EXPECT_EQ(kept.GetCapacity(), 128);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(kept.GetAt(i)->nKey, i + 1);
        EXPECT_EQ(kept.GetAt(i)->nObjNumber, i + 1);
        EXPECT_EQ(kept.GetAt(i)->nDigest, 999u - static_cast<unsigned>(i));
    }
    kept.SetSize(0);
    EXPECT_EQ(kept.GetCapacity(), 0);
    // With no entries, index 0 is out of range, and GetAt answers that with null.
    EXPECT_EQ(kept.GetAt(0), nullptr);
}

TEST(SplMrgDedup, OutputTableSearchesSortedEntriesOnly)
{
    PDF::COutputDigests table;
    // Digests compared as unsigned numbers: 0xF0000000 sorts after 5.
    unsigned const digests[] = {0xF0000000u, 5u, 9u, 5u, 1u, 5u};
    for (int i = 0; i < 6; ++i)
        table.SetDigest(10 + i, digests[i]);
    // Six entries are stored but none counts as sorted yet, so a search for 5 fails although three
    // entries hold it.
    EXPECT_EQ(table.GetSortedCount(), 0);
    EXPECT_EQ(table.FindFirst(5u), -1);
    // The sorted order is 1, 5, 5, 5, 9, 0xF0000000. The run of fives takes indexes 1 to 3, which
    // is where the positions expected below come from. FindFirst must give the start of a run, so
    // that a caller can step through all entries of equal digest.
    table.Sort();
    EXPECT_EQ(table.GetSortedCount(), 6);
    for (int i = 1; i < 6; ++i)
        EXPECT_LE(table.GetAt(i - 1)->nDigest, table.GetAt(i)->nDigest);
    // The first of the run of equal digests.
    int const nFirst = table.FindFirst(5u);
    ASSERT_EQ(nFirst, 1);
    EXPECT_EQ(table.GetAt(nFirst)->nDigest, 5u);
    EXPECT_EQ(table.GetAt(3)->nDigest, 5u);
    EXPECT_EQ(table.GetAt(4)->nDigest, 9u);
    EXPECT_EQ(table.FindFirst(0xF0000000u), 5);
    EXPECT_EQ(table.FindFirst(1u), 0);
    EXPECT_EQ(table.FindFirst(7u), -1);
    // Appended after the sort: not searched until the next.
    table.SetDigest(99, 7u);
    // The new entry stands behind the sorted part, and FindFirst looks only at that part. Code
    // that adds digests has to call Sort before they can be found.
    EXPECT_EQ(table.FindFirst(7u), -1);
    table.Sort();
    EXPECT_NE(table.FindFirst(7u), -1);
    table.Close();
    EXPECT_EQ(table.GetSize(), 0);
    EXPECT_EQ(table.GetSortedCount(), 0);
    EXPECT_EQ(table.GetDocument(), nullptr);
}

TEST(SplMrgDedup, SameObjectConfirmsEveryCandidate)
{
    std::string const path = Out("candidates.pdf");
    TOutputPtr const pOutput = CreateOutput(path);
    ASSERT_TRUE(pOutput);
    PDF::CFile* const pFile = pOutput->GetFile();
    // Makes the candidates in the output's own file, because the table holds only object numbers
    // and the search has to turn them back into objects of that document.
    auto object = [&](CObjectPtr const& value) {
        CObjectPtr const p = pFile->CreateObject(0, 0, 9);
        p->SetValueObject(value);
        return p;
    };
    CObjectPtr const wrong = object(Dict({{"Type", Name("Font")}, {"BaseFont", Name("Courier")}}));
    CObjectPtr const right =
        object(Dict({{"Type", Name("Font")}, {"BaseFont", Name("Helvetica")}, {"Name", Name("F3")}}));
    // The self-reference of the fault: a cycle that meets a different object at its
    // second turn.
    CObjectPtr const other = object(Dict({{"V", Int(2)}}));
    other->AddEntry("Next", other);
    CObjectPtr const leading = object(Dict({{"V", Int(1)}, {"Next", other}}));

    PDF::COutputDigests& table = pOutput->GetOutputDigests();
    table.Init(pOutput.get());
    EXPECT_EQ(table.GetDocument(), pOutput.get());
    // Equal digests that a collision gave different objects, and a number with no object.
    table.SetDigest(wrong->GetObjNumber(), 42u);
    // Three entries now share digest 42. Wherever the sort puts them within the run, the search
    // must pass over the different object and the number without an object and still reach the
    // right one.
    table.SetDigest(90000, 42u);
    table.SetDigest(right->GetObjNumber(), 42u);
    table.SetDigest(leading->GetObjNumber(), 77u);

    CMemoryFile input;
    CObjectPtr const font =
        input.Object(Dict({{"BaseFont", Name("Helvetica")}, {"Type", Name("Font")}, {"Name", Name("F1")}}));
    CObjectPtr const self = input.Object(Dict({{"V", Int(1)}}));
    self->AddEntry("Next", self);
    // Not sorted yet: nothing is found.
    EXPECT_EQ(table.GetSameObject(42u, font.get()), -1);
    table.Sort();
    // The digest only selects candidates; the deep comparison decides. The input font has its keys
    // in another order and Name F1 instead of F3, and neither counts as a difference. The Courier
    // font fails on BaseFont.
    EXPECT_EQ(table.GetSameObject(42u, font.get()), right->GetObjNumber());
    EXPECT_EQ(table.GetSameObject(43u, font.get()), -1);
    // The digest matches, but the comparison goes from (self, leading) to (self, other) and finds
    // V = 1 against 2, so no object is returned.
    EXPECT_EQ(table.GetSameObject(77u, self.get()), -1);
    EXPECT_EQ(table.GetSameObject(42u, nullptr), -1);
    EXPECT_TRUE(pOutput->Close());
}

TEST(SplMrgDedup, InputDigestsAreComputedOnDemand)
{
    if (!HaveShareFixtures())
        GTEST_SKIP() << "fixtures could not be made (python3 with pikepdf and reportlab)";
    TInputPtr const pFirst = OpenInput(Share("share1.pdf"));
    TInputPtr const pSecond = OpenInput(Share("share2.pdf"));
    ASSERT_TRUE(pFirst && pSecond);
    PDF::CInputDigests& first = pFirst->GetInputDigests();
    PDF::CInputDigests& second = pSecond->GetInputDigests();
    // Before Init the table is empty, and a request for a digest gives null instead of filling it.
    EXPECT_EQ(first.GetSize(), 0);
    EXPECT_EQ(first.GetDigest(pFirst->GetCatalog()), nullptr);
    ASSERT_TRUE(first.Init(pFirst.get()));
    ASSERT_TRUE(second.Init(pSecond.get()));
    int const nCount = pFirst->GetFile()->GetXRefTable().GetCount();
    ASSERT_EQ(first.GetSize(), nCount);
    for (int i = 0; i < nCount; ++i) {
        // The index of an entry is its object number, so a lookup needs no search. An nObjNumber
        // of -1 marks a digest that has not been computed yet.
        EXPECT_EQ(first.GetAt(i)->nKey, i);
        EXPECT_EQ(first.GetAt(i)->nObjNumber, -1);
    }
    // The slot for number 0 exists only to keep index and object number equal; no indirect object
    // has that number, so lookups refuse it. Valid numbers run from 1 to nCount - 1, and the
    // computer's GetEntry below keeps the same limits.
    EXPECT_EQ(first._GetDigest(0), nullptr);
    EXPECT_EQ(first._GetDigest(nCount), nullptr);
    EXPECT_EQ(first._GetDigest(-3), nullptr);
    PDF::CMSPObjectDigestComputer computer(&first);
    EXPECT_EQ(computer.GetEntry(0), nullptr);
    EXPECT_EQ(computer.GetEntry(nCount), nullptr);
    EXPECT_EQ(computer.GetEntry(nCount - 1), first.GetAt(nCount - 1));
    EXPECT_EQ(computer.GetEntry(1), first.GetAt(1));

    // The font program and the image of the two inputs: other numbers, the same digests.
    auto find = [](PDF::CSplMrgInputDocument* pDocument, bool bFont) {
        CObjectPtr const pPage = pDocument->GetPageTree()->GetPage(1);
        CObjectPtr const pResources = pPage->GetEntry("Resources");
        if (bFont) {
            CObjectPtr const pFonts = pResources->GetEntry("Font");
            // Goes on past fonts without an embedded FontFile2 stream and returns the first
            // program found, or a null pointer if the page has none.
            for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i)) {
                CObjectPtr const pFont = pFonts->GetValue(i);
                CObjectPtr const pDescendants = pFont->GetEntry("DescendantFonts");
                // A composite font keeps its descriptor in the descendant font, while a simple
                // font holds it directly, so both kinds are followed to the same place.
                CObjectPtr const pCIDFont = pDescendants->IsArray() ? pDescendants->GetAt(0) : pFont;
                CObjectPtr const pProgram = pCIDFont->GetEntry("FontDescriptor")->GetEntry("FontFile2");
                if (pProgram->IsStream())
                    return pProgram;
            }
            return CObjectPtr();
        }
        CObjectPtr const pXObjects = pResources->GetEntry("XObject");
        return pXObjects->GetValue(pXObjects->GetBegin());
    };
    for (bool const bFont : {true, false}) {
        CObjectPtr const pA = find(pFirst.get(), bFont);
        CObjectPtr const pB = find(pSecond.get(), bFont);
        ASSERT_TRUE(pA->IsStream() && pB->IsStream()) << bFont;
        // The numbers must differ, otherwise the equal digests below could come from the object
        // number and not from the content.
        EXPECT_NE(pA->GetObjNumber(), pB->GetObjNumber());
        PDF::CDigests::CEntry* const pDigestA = first.GetDigest(pA);
        PDF::CDigests::CEntry* const pDigestB = second.GetDigest(pB);
        ASSERT_TRUE(pDigestA && pDigestB);
        // Computing the digest replaced the -1 with the object's own number.
        EXPECT_EQ(pDigestA->nObjNumber, pA->GetObjNumber());
        EXPECT_EQ(pDigestA->nDigest, pDigestB->nDigest);
        // Computed once: a second request gives the same entry.
        EXPECT_EQ(first.GetDigest(pA), pDigestA);
        EXPECT_TRUE(Equal(pA, pB));
    }
    // A table with entries is left alone by Init; Close empties it.
    int const nComputed = first.GetDigest(pFirst->GetCatalog())->nDigest;
    first.Init(pFirst.get());
    EXPECT_EQ(static_cast<int>(first.GetDigest(pFirst->GetCatalog())->nDigest), nComputed);
    // A direct dictionary has no object number in the file, hence no entry in the table and no
    // digest.
    EXPECT_EQ(first.GetDigest(CObjectPtr(Dict({}))), nullptr);
    EXPECT_TRUE(first.Close());
    EXPECT_EQ(first.GetSize(), 0);
}

// --- Merges ---------------------------------------------------------------------------

TEST(SplMrgDedup, SharedFontAndImageAreStoredOnce)
{
    if (!HaveShareFixtures() || !HaveMutool() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (mutool, qpdf, poppler) missing";
    std::string const a = Share("share1.pdf");
    std::string const b = Share("share2.pdf");
    std::string const shared = Out("shared.pdf");
    // Each input is given as path, first page and last page. The options 0x0203 here and 0x0003
    // further down differ only in bit 0x0200, the one that turns on sharing of fonts and images
    // between inputs.
    ASSERT_TRUE(Merge(shared, {{a, 1, 3}, {b, 1, 3}}, 0x0203));
    std::string log;
    EXPECT_TRUE(QpdfClean(shared, &log)) << log;
    EXPECT_EQ(PageCount(shared), 6);
    SCounts const ours = Count(shared);
    EXPECT_EQ(ours.nFontFiles, 1);
    EXPECT_EQ(ours.nImages, 1);

    // mutool merge, then mutool clean -gggg (which merges identical objects).
    std::string const viaMutool = Out("mutool.pdf");
    std::string const cleaned = Out("mutool-clean.pdf");
    int status = 0;
    // The && lets the cleaning run only after a successful merge, so a status of 0 stands for both
    // commands.
    RunCommand("mutool merge -o " + ShellQuote(viaMutool) + " " + ShellQuote(a) + " " + ShellQuote(b) +
                   " 2>&1 && mutool clean -gggg " + ShellQuote(viaMutool) + " " + ShellQuote(cleaned) + " 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    SCounts const theirs = Count(cleaned);
    // The peer's result is an upper limit, not an exact value: storing fewer copies than mutool is
    // fine, storing more is not.
    EXPECT_LE(ours.nFontFiles, theirs.nFontFiles);
    EXPECT_LE(ours.nImages, theirs.nImages);

    // The pages look as qpdf's merge of the same ranges.
    std::string const viaQpdf = Out("qpdf.pdf");
    RunCommand("qpdf --empty --pages " + ShellQuote(a) + " 1-3 " + ShellQuote(b) + " 1-3 -- " + ShellQuote(viaQpdf) +
                   " 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    std::string const dir = vorlex_test::NewScratchFolder("splmrg-dedup-render");
    for (int n = 1; n <= 6; ++n) {
        std::string const page = std::to_string(n);
        // Both files are drawn by the same program at the same resolution, so pages that look
        // alike give identical bytes and no tolerance is needed.
        RunCommand("pdftoppm -r 72 -f " + page + " -l " + page + " -singlefile " + ShellQuote(shared) + " " +
                   ShellQuote(dir + "/ours" + page) + " 2>/dev/null; pdftoppm -r 72 -f " + page + " -l " + page +
                   " -singlefile " + ShellQuote(viaQpdf) + " " + ShellQuote(dir + "/qpdf" + page) + " 2>/dev/null");
        std::string const mine = vorlex_test::ReadFile(dir + "/ours" + page + ".ppm");
        // The error output of pdftoppm is discarded. Without this check, two pages that both
        // failed to render could compare as equal.
        EXPECT_FALSE(mine.empty()) << n;
        EXPECT_EQ(mine, vorlex_test::ReadFile(dir + "/qpdf" + page + ".ppm")) << "page " << n;
    }

    // Without the option, fonts and images are copied per input.
    std::string const apart = Out("apart.pdf");
    ASSERT_TRUE(Merge(apart, {{a, 1, 3}, {b, 1, 3}}, 0x0003));
    SCounts const plain = Count(apart);
    // Two and not six: within one input a font or image used on several pages is still copied only
    // once, so one copy per input remains.
    EXPECT_EQ(plain.nFontFiles, 2);
    EXPECT_EQ(plain.nImages, 2);
    EXPECT_TRUE(QpdfClean(apart, &log)) << log;
}

TEST(SplMrgDedup, DifferentDataAndNearRealsStayApart)
{
    if (!HaveShareFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    std::string const merged = Out("differ-merged.pdf");
    ASSERT_TRUE(Merge(merged, {{Share("share1.pdf"), 1, 1}, {Share("differ.pdf"), 1, 1}}, 0x0203));
    std::string log;
    EXPECT_TRUE(QpdfClean(merged, &log)) << log;
    // Sharing is decided object by object, so one merge can share the font and still keep both
    // images.
    SCounts const counts = Count(merged);
    // The font is the same; the image differs in one byte of data and in its Decode array.
    EXPECT_EQ(counts.nFontFiles, 1);
    EXPECT_EQ(counts.nImages, 2);
}

TEST(SplMrgDedup, IdenticalObjectsOfOneRangeAreSharedFromTheNextRange)
{
    if (!HaveShareFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    // twins.pdf: pages 1 and 3 share an image, page 2 has an equal image of its own.
    std::string const twins = Share("twins.pdf");
    std::string const oneRange = Out("twins-one.pdf");
    ASSERT_TRUE(Merge(oneRange, {{twins, 1, 3}}, 0x0203));
    // Page 2's twin is stored beside the image of pages 1 and 3, because objects copied in the
    // current range are not yet candidates for sharing. This agrees with the output table, which
    // finds entries only after the next sort.
    EXPECT_EQ(Count(oneRange).nImages, 2);
    std::string const ranges = Out("twins-ranges.pdf");
    ASSERT_TRUE(Merge(ranges, {{twins, 1, 1}, {twins, 2, 3}}, 0x0203));
    // The first range stores the image of page 1. In the second range, page 2's equal image and
    // page 3's use of the original both lead to that stored object, which leaves one.
    EXPECT_EQ(Count(ranges).nImages, 1);
    std::string log;
    EXPECT_TRUE(QpdfClean(ranges, &log)) << log;
    EXPECT_EQ(PageCount(ranges), 3);
}

TEST(SplMrgDedup, ProfilesOfColourSpacesAreSharedWithTheOption)
{
    if (!HaveShareFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (qpdf, poppler) missing";
    // Different images over equal ICC profile streams.
    std::string const shared = Out("icc-shared.pdf");
    ASSERT_TRUE(Merge(shared, {{Share("icc1.pdf"), 1, 1}, {Share("icc2.pdf"), 1, 1}}, 0x0203));
    std::string log;
    EXPECT_TRUE(QpdfClean(shared, &log)) << log;
    SCounts const counts = Count(shared);
    // The images differ and both remain, yet their ColorSpace arrays refer to one profile object:
    // sharing also works on a part of objects that are not shared themselves.
    EXPECT_EQ(counts.nImages, 2);
    EXPECT_EQ(counts.nProfiles, 1);
    // The profile of an ICCBased space is copied as an ICC profile, which is shared
    // without the option too.
    std::string const apart = Out("icc-apart.pdf");
    ASSERT_TRUE(Merge(apart, {{Share("icc1.pdf"), 1, 1}, {Share("icc2.pdf"), 1, 1}}, 0x0003));
    EXPECT_EQ(Count(apart).nProfiles, 1);
}

TEST(SplMrgDedup, AHugeObjectNumberKeepsTheInputTableBounded)
{
    if (!HavePeers())
        GTEST_SKIP() << "peers (qpdf, poppler) missing";
    // One page whose font is object 2,000,000,000: the cross-reference count says two
    // billion objects. The table stays bounded; that object is copied without sharing.
    std::string const font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // The Length entry of the content stream is taken from this string's size, so the text can be
    // changed without correcting a number by hand.
    std::string const content = "BT /F1 12 Tf 20 20 Td (x) Tj ET";
    std::vector<std::pair<int, std::string>> const objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
            " /Resources << /Font << /F1 2000000000 0 R >> >> >>"},
        {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
        {2000000000, font},
    };
    // The file is put together by hand so that the cross-reference table is exact: each offset is
    // noted just before its object is appended, in the order of the list above.
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (auto const& [n, body] : objects) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    size_t const xref = pdf.size();
    char line[32];
    // The first subsection covers objects 0 to 4: the free entry for 0 and the four small objects.
    // The format requires entries of exactly 20 bytes, which is why a space stands before each
    // line break.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t i = 0; i < 4; ++i) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
        pdf += line;
    }
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[4]);
    // A second subsection with a single entry describes the huge number without listing the gap.
    // Size in the trailer is the highest object number plus one, 2000000001.
    pdf += "2000000000 1\n" + std::string(line);
    pdf += "trailer\n<< /Size 2000000001 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::string const input = Out("huge-number.pdf");
    vorlex_test::WriteFile(input, pdf);

    TInputPtr const pInput = OpenInput(input);
    ASSERT_TRUE(pInput);
    PDF::CInputDigests& digests = pInput->GetInputDigests();
    digests.Init(pInput.get());
    EXPECT_GT(digests.GetSize(), 0);
    // 1 << 22 is 4,194,304 entries, in place of one for each of the 2,000,000,001 numbers that the
    // trailer claims.
    EXPECT_EQ(digests.GetSize(), 1 << 22);
    CObjectPtr const pFont = pInput->GetFile()->GetObject(2000000000, 0);
    ASSERT_TRUE(pFont->IsDictionary());
    // The object itself can be read, but its number lies beyond the last entry, so there is no
    // digest. The catalog, object 1, is within the table and still gets one.
    EXPECT_EQ(digests.GetDigest(pFont), nullptr);
    EXPECT_NE(digests.GetDigest(pInput->GetCatalog()), nullptr);
    pInput->Close();

    std::string const merged = Out("huge-number-merged.pdf");
    // The same page is taken twice, so the font beyond the table is met in both ranges. The merge
    // must still succeed and give two pages in a file that qpdf accepts.
    ASSERT_TRUE(Merge(merged, {{input, 1, 1}, {input, 1, 1}}, 0x0203));
    std::string log;
    EXPECT_TRUE(QpdfClean(merged, &log)) << log;
    EXPECT_EQ(PageCount(merged), 2);
}
