// The object traverser, the object copier and the digest computer.
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfobjectdigest.h>
#include <rudadu/syntax/pdfstandardsecurity.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/syntax/pdftraverser.h>

#include <duzuru/core/ruvstream.h>

#include "pdfstore_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace pdfstoretest;
using PDF::CByteStreamPtr;
using PDF::CFile;
using PDF::CObjectPtr;
using PDF::CString;

namespace {

// A file over memory that objects can be made in.
class CMemoryFile {
public:
    // The file writes into m_pMemory, which stays reachable here so that Bytes and Save can read
    // the result. Tests that ask for compression also pass version 1.7, as object streams exist
    // from PDF 1.5 on.
    explicit CMemoryFile(bool bCompressed = false, RUV::CMajorMinorVersion version = {1, 4}) : m_file(nullptr)
    {
        m_pMemory = Memory();
        m_file.Create(CByteStreamPtr(m_pMemory.get()), CString(), bCompressed);
        m_file.SetVersion(version);
    }
    CFile& File() { return m_file; }
    CFile* operator->() { return &m_file; }
    std::string Bytes() { return StreamBytes(m_pMemory.get()); }
    // The memory holds what has been written so far, so flush the file first to get a complete
    // document.
    std::string Save(std::string const& name) { return SaveBytes(m_pMemory.get(), name); }

private:
    CFile m_file;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
};

// Entries go in in the order given, which the key order and digest tests depend on.
CObjectPtr Dict(std::vector<std::pair<char const*, CObjectPtr>> const& entries)
{
    CObjectPtr p(new PDF::CDictionaryObject());
    for (auto const& [key, value] : entries)
        p->AddEntry(key, value);
    return p;
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new PDF::CRealObject(d));
}

// Counts what it meets.
class CCountingTraverser : public PDF::CObjectTraverser {
public:
    int m_nNulls = 0;
    int m_nDictionaries = 0;
    // Visits by object number. Tests that expect no visit ask with count(), because operator[]
    // would insert the number.
    std::map<int, int> m_visits;
    std::vector<long long> m_integers;

    CObjectPtr OnNullObject(CObjectPtr const& p) override
    {
        ++m_nNulls;
        return CObjectTraverser::OnNullObject(p);
    }
    CObjectPtr OnDictionaryObject(CObjectPtr const& p) override
    {
        ++m_nDictionaries;
        return CObjectTraverser::OnDictionaryObject(p);
    }
    // An integer has nothing below it, so the walk can go on without the base class.
    CObjectPtr OnIntegerObject(CObjectPtr const& p) override
    {
        m_integers.push_back(p->Tell());
        return p;
    }
    // The lock must be looked at before the base class is called, because the base class holds it
    // while it walks what lies below. An object found locked is already on the current path, or
    // was locked by the test, and is not counted.
    CObjectPtr OnIndirectObject(CObjectPtr const& p) override
    {
        if (!p->IsLocked())
            ++m_visits[p->GetObjNumber()];
        return CObjectTraverser::OnIndirectObject(p);
    }
};

// A chain of n objects, each naming the next (and the previous), holding its index.
CObjectPtr Chain(CFile& file, int n, std::vector<CObjectPtr>* pAll = nullptr)
{
    CObjectPtr first = file.CreateObject(0, 0, 0);
    CObjectPtr current = first;
    if (pAll)
        pAll->push_back(first);
    current->AddEntry("I", Int(0));
    // The first object exists before the loop, so even n = 0 yields one. For n = 3 the objects
    // hold I = 0, 1 and 2; the first has no Prev and the last no Next, which lets a caller close
    // the ring or extend the end.
    for (int i = 1; i < n; ++i) {
        CObjectPtr next = file.CreateObject(0, 0, 0);
        next->AddEntry("I", Int(i));
        next->AddEntry("Prev", current);
        current->AddEntry("Next", next);
        current = next;
        if (pAll)
            pAll->push_back(next);
    }
    return first;
}

} // namespace

// --- Traverser ----------------------------------------------------------------------------

TEST(PdfTraverser, AnEmptyPointerGoesToTheNullHook)
{
    CCountingTraverser walk;
    // An empty pointer is not skipped silently: the hook runs, and its empty result is what
    // Traverse returns.
    EXPECT_FALSE(walk.Traverse(CObjectPtr()));
    EXPECT_EQ(walk.m_nNulls, 1);
    // Every kind returns itself by default.
    PDF::CObjectTraverser plain;
    // Pointers are compared, not values: a plain walk hands back the same object even for arrays
    // and dictionaries, so it neither copies nor replaces.
    for (CObjectPtr const& p : {Int(3), Real(1.5), Str("s"), Name("N"), Array({Int(1)}), Dict({{"K", Int(1)}}),
                                CObjectPtr(new PDF::CBooleanObject(true))})
        EXPECT_EQ(plain.Traverse(p).get(), p.get());
}

TEST(PdfTraverser, CyclesEndAndSharedObjectsAreVisitedPerPath)
{
    CMemoryFile file;
    CDocument const d = MakeDocument(file.File(), 2);
    // A lock is given up when its path is left, so the counts below are numbers of paths, not of
    // objects.
    CCountingTraverser walk;
    EXPECT_EQ(walk.Traverse(d.catalog).get(), d.catalog.get());
    // Each page refers to its parent, which refers back: the walk still ends.
    EXPECT_EQ(walk.m_visits[d.pages->GetObjNumber()], 1);
    // The font is reached through both pages.
    EXPECT_EQ(walk.m_visits[d.font->GetObjNumber()], 2);
    // A page is reached through Kids alone; the annotations that could point back to it are not
    // part of this document.
    EXPECT_EQ(walk.m_visits[d.pageObjects[1]->GetObjNumber()], 1);
    // Nothing stays locked.
    for (auto const& p : {d.catalog, d.pages, d.font, d.pageObjects[0]})
        EXPECT_FALSE(p->IsLocked());
}

TEST(PdfTraverser, ALockedObjectIsNotVisited)
{
    CMemoryFile file;
    CDocument const d = MakeDocument(file.File(), 1);
    // Held to the end of the test, this lock makes the page tree look as if the walk were already
    // inside it.
    PDF::CObjectLockGuard const lock(d.pages, false);
    CCountingTraverser walk;
    walk.Traverse(d.catalog);
    EXPECT_EQ(walk.m_visits.count(d.pages->GetObjNumber()), 0u);
    // The font can be reached only through the page tree, so its absence shows that the walk did
    // not go behind the lock.
    EXPECT_EQ(walk.m_visits.count(d.font->GetObjNumber()), 0u);
}

TEST(PdfTraverser, LongChainsAreWalkedToTheirEndWithoutExhaustingTheStack)
{
    CMemoryFile file;
    std::vector<CObjectPtr> all;
    // One recursive call per link would need a stack 50000 objects deep; the traverser has to put
    // part of the walk off and resume it later.
    CObjectPtr const first = Chain(file.File(), 50000, &all);
    // And back to the start: a cycle across the deferral points.
    all.back()->AddEntry("First", first);
    CCountingTraverser walk;
    walk.Traverse(first);
    // The size of the map counts distinct objects. The visits themselves may be more, since an
    // object can be met again once its lock is gone.
    EXPECT_EQ(static_cast<int>(walk.m_visits.size()), 50000);
    std::set<long long> const seen(walk.m_integers.begin(), walk.m_integers.end());
    EXPECT_EQ(static_cast<int>(seen.size()), 50000);
    // The walk keeps nothing locked and can run again.
    for (auto const& p : all)
        ASSERT_FALSE(p->IsLocked());
    // A lock or a postponed object left over from the first walk would make this one find a
    // different number of objects.
    CCountingTraverser again;
    again.Traverse(first);
    EXPECT_EQ(again.m_visits.size(), walk.m_visits.size());
}

TEST(PdfTraverser, DeepDirectNestingIsBounded)
{
    // 3000 dictionaries inside each other, made in memory (no parser would accept it).
    CObjectPtr const outer = Dict({});
    CObjectPtr current = outer;
    // Each round hangs a new dictionary into the one before, so the nesting is direct and no
    // indirect object offers a lock or a place to defer.
    for (int i = 0; i < 3000; ++i) {
        CObjectPtr inner = Dict({});
        current->AddEntry("D", inner);
        current = inner;
    }
    CCountingTraverser walk;
    walk.Traverse(outer);
    // (The hook is called once more, and returns without visiting.)
    EXPECT_LE(walk.m_nDictionaries, PDF::CObjectTraverser::c_nMaxDepth + 1);
    // A walk that gave up after a few levels would also satisfy the upper bound, so a lower one is
    // needed.
    EXPECT_GT(walk.m_nDictionaries, 900);
    // The digest computer and the copier end too.
    PDF::CObjectCopier copier(nullptr, nullptr, 9);
    // There are no indirect objects here, so the copier can work without an input or output file.
    // Where the nesting is cut, the outermost dictionary must still come back as one.
    CObjectPtr const copy = copier.Traverse(outer);
    EXPECT_TRUE(copy->IsDictionary());
}

// --- Copier ---------------------------------------------------------------------------------

TEST(PdfCopier, SharedObjectsAreCopiedOnceAndCyclesStayCycles)
{
    CMemoryFile in;
    CMemoryFile out;
    CDocument const d = MakeDocument(in.File(), 2);
    PDF::CObjectCopier copier(&in.File(), &out.File(), 9);
    // The copies are only inspected here; the tests that flush the output file leave storing on.
    copier.SetStore(false);
    CObjectPtr const catalog = copier.Traverse(d.catalog);
    // An indirect object is copied to an indirect object of the output file, not to a direct
    // dictionary.
    ASSERT_TRUE(catalog->IsReference());
    EXPECT_EQ(catalog->GetFile(), &out.File());
    CObjectPtr const pages = catalog->GetEntry("Pages");
    CObjectPtr const page1 = pages->GetEntry("Kids")->GetAt(0);
    CObjectPtr const page2 = pages->GetEntry("Kids")->GetAt(1);
    EXPECT_EQ(page1->GetFile(), &out.File());
    // The parent of each copied page is the copied page tree.
    EXPECT_EQ(page1->GetEntry("Parent").get(), pages.get());
    EXPECT_EQ(page2->GetEntry("Parent").get(), pages.get());
    // One copy of the shared font.
    CObjectPtr const font1 = page1->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
    CObjectPtr const font2 = page2->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
    // Comparing pointers is what proves a single copy; two equal fonts would pass a comparison of
    // their entries.
    EXPECT_EQ(font1.get(), font2.get());
    EXPECT_NE(font1.get(), d.font.get());
    EXPECT_STREQ(font1->GetEntry("BaseFont")->GetName(), "Helvetica");
    // The output file knows every pair.
    EXPECT_EQ(out->GetOutputObject(&in.File(), d.font->GetObjNumber()).get(), font1.get());
    // Pairs are looked up by the input file and the object's number there, as numbers in the
    // output may differ.
    EXPECT_EQ(out->GetOutputObject(&in.File(), d.pages->GetObjNumber()).get(), pages.get());
    // Direct containers are new, leaves and stream data are shared.
    EXPECT_NE(page1->GetEntry("MediaBox").get(), d.pageObjects[0]->GetEntry("MediaBox").get());
    // Source and copy hold the very same name object, so a leaf changed in place in one would
    // change in the other.
    EXPECT_EQ(page1->GetEntry("Type").get(), d.pageObjects[0]->GetEntry("Type").get());
    CObjectPtr const content = page1->GetEntry("Contents");
    // The encoded data is not duplicated: both content streams refer to one stream object.
    EXPECT_EQ(content->GetStreamObject().get(), d.contents[0]->GetStreamObject().get());
    // A second walk from another start gives the same copies.
    EXPECT_EQ(copier.Traverse(d.pageObjects[1]).get(), page2.get());
}

TEST(PdfCopier, DictionariesKeepTheirKeyOrderAndEmptyCopiesAreAdded)
{
    class CDropping : public PDF::CObjectCopier {
    public:
        using CObjectCopier::CObjectCopier;
        // Runs for each entry that has a value. An empty result empties the value but does not
        // keep the key out of the copy.
        CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override
        {
            if (std::string(szKey) == "Drop")
                return CObjectPtr();
            return CObjectCopier::OnDictionaryElement(szKey, pValue);
        }
    };
    CObjectPtr const source = Dict({{"Zeta", Int(1)}, {"Alpha", Int(2)}, {"Drop", Int(3)}, {"Mid", Str("m")}});
    // An entry whose value is empty from the start, in contrast to "Drop", which loses its value
    // during the copy.
    source->AddEntry("Empty", CObjectPtr());
    CDropping copier(nullptr, nullptr, 9);
    CObjectPtr const copy = copier.Traverse(source);
    std::vector<std::string> keys;
    // The iteration passes over keys without a value, so it yields three keys although the copy
    // counts four entries.
    for (int i = copy->GetBegin(); i != copy->GetEnd(); i = copy->GetNext(i))
        keys.push_back(copy->GetKey(i));
    EXPECT_EQ(keys, (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
    // "Drop" came back empty and was added as a key without value; "Empty" was not
    // visited.
    EXPECT_EQ(copy->GetSize(), 4);
    // An empty value reads just like a missing key; only the size above tells the two apart.
    EXPECT_FALSE(copy->GetEntry("Drop"));
    EXPECT_EQ(copy->GetEntry("Alpha")->GetIntegerValue(), 2);
}

TEST(PdfCopier, CategoriesFollowTheCopierOrTheSource)
{
    CMemoryFile in;
    // Two categories in one source, with b referring to a, so a single walk from b shows what
    // happens to both.
    CObjectPtr const a = in->CreateObject(0, 0, 4);
    a->AddEntry("K", Int(1));
    CObjectPtr const b = in->CreateObject(0, 0, 9);
    b->AddEntry("A", a);
    {
        CMemoryFile out;
        // With 9 the objects keep the categories of their source: b stays 9 and a stays 4.
        PDF::CObjectCopier copier(&in.File(), &out.File(), 9);
        copier.SetStore(false);
        CObjectPtr const copy = copier.Traverse(b);
        EXPECT_EQ(copy->GetObjStmCategory(), 9);
        EXPECT_EQ(copy->GetEntry("A")->GetObjStmCategory(), 4);
    }
    {
        // A fresh output file, because the first one already has copies recorded for a and b.
        CMemoryFile out;
        // With 2 the copier's category replaces both 9 and 4.
        PDF::CObjectCopier copier(&in.File(), &out.File(), 2);
        copier.SetStore(false);
        CObjectPtr const copy = copier.Traverse(b);
        EXPECT_EQ(copy->GetObjStmCategory(), 2);
        EXPECT_EQ(copy->GetEntry("A")->GetObjStmCategory(), 2);
    }
}

TEST(PdfCopier, LongChainsAreCopiedCompletely)
{
    CMemoryFile in;
    CObjectPtr const first = Chain(in.File(), 20000);
    // The chain alone is no document; a catalog and a page around it give qpdf something valid to
    // check, and the Chain entry makes the chain reachable from the root.
    CDocument const d = MakeDocument(in.File(), 1);
    d.catalog->AddEntry("Chain", first);
    CMemoryFile out(true, {1, 7});
    PDF::CObjectCopier copier(&in.File(), &out.File(), 9);
    CObjectPtr const catalog = copier.Traverse(d.catalog);
    // The root has to be known before the flush, which completes the file.
    out->SetRootObject(catalog);
    ASSERT_TRUE(out->Flush());
    std::string const path = out.Save("copied-chain.pdf");
    std::string log;
    // Status 0 means no errors and no warnings. The log is cut because a damaged chain could
    // produce thousands of lines.
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log.substr(0, 400);
    // Walk the copy's chain to its end.
    CObjectPtr p = catalog->GetEntry("Chain");
    int n = 0;
    // The bound ends the loop if the copy has become a ring; n would then be 30000 and fail the
    // check below.
    while (p && n < 30000) {
        EXPECT_EQ(p->GetEntry("I")->GetIntegerValue(), n);
        p = p->GetEntry("Next");
        ++n;
    }
    EXPECT_EQ(n, 20000);
}

namespace {

// The source made by qpdf from a small document of our own, with the given options.
std::string QpdfSource(std::string const& name, std::string const& options)
{
    CMemoryFile made;
    // Three pages, because the round trip test looks for the text of page 3.
    CDocument const d = MakeDocument(made.File(), 3);
    // Some variety: a name tree, an annotation pointing back to its page, reals.
    CObjectPtr const annotation = made->CreateObject(0, 0, 9);
    annotation->AddEntry("Type", Name("Annot"));
    annotation->AddEntry("Subtype", Name("Text"));
    annotation->AddEntry("Rect", Array({Real(10.5), Int(10), Real(30.25), Int(30)}));
    annotation->AddEntry("P", d.pageObjects[1]);
    // Closes a cycle: the page lists the annotation, whose P entry names the page.
    d.pageObjects[1]->AddEntry("Annots", Array({annotation}));
    d.catalog->AddEntry("PageLabels", Dict({{"Nums", Array({Int(0), Dict({{"S", Name("r")}})})}}));
    made->Flush();
    std::string const raw = made.Save(name + "-made.pdf");
    std::string const path = TempPath(name + ".pdf");
    int status = 0;
    // The options stay unquoted since they are several arguments, while each path is quoted as
    // one.
    std::string const out = RunCommand("qpdf " + options + " " + ShellQuote(raw) + " " + ShellQuote(path) + " 2>&1", &status);
    // ASSERT macros return without a value and so cannot be used in a function that returns a
    // string. After a failure the path is still returned and the caller's own checks fail.
    EXPECT_EQ(status, 0) << out;
    return path;
}

} // namespace

TEST(PdfCopier, RoundTripsReadTheSameAsTheirSource)
{
    // szPassword opens the source, and empty means that none is needed; szEncrypt names the cipher
    // for the output, and null leaves it unencrypted. bCompressed concerns the output alone, so
    // "objstm-to-table" reads object streams and writes none.
    struct {
        char const* szName;
        char const* szOptions;
        char const* szPassword;
        bool bCompressed;
        char const* szEncrypt;
    } const cases[] = {
        {"plain", "--object-streams=disable", "", false, nullptr},
        {"objstm", "--object-streams=generate", "", true, nullptr},
        {"objstm-to-table", "--object-streams=generate", "", false, nullptr},
        {"encrypted-in", "--encrypt user owner 256 --", "user", true, nullptr},
        {"encrypted-out", "--object-streams=disable", "", true, "AESV2"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        // The case name is part of the file names, so the cases do not overwrite each other's
        // files.
        std::string const source = QpdfSource(std::string("round-") + c.szName, c.szOptions);
        std::string const bytes = ReadFile(source);
        RUV::CObjectPtr<RUV::CMemoryStream> const pInput = Memory(bytes);
        CFile in(nullptr);
        ASSERT_TRUE(in.Open(pInput.get(), false));
        if (*c.szPassword) {
            // Needed before the copy begins: without the key, strings and streams of an encrypted
            // source cannot be read.
            ASSERT_TRUE(in.Authenticate(PDF::CTextString(c.szPassword)));
        }
        CMemoryFile out(c.bCompressed, {1, 7});
        if (c.szEncrypt) {
            // Encryption is set before the copying, so that whatever is written from here on is
            // covered by it.
            ASSERT_TRUE(out->Secure(new PDF::CStandardSecurityHandler(&out.File(), PDF::CTextString("u"),
                                                                      PDF::CTextString("o"), -4, 128, c.szEncrypt,
                                                                      c.szEncrypt)));
        }
        {
            // One copier walks from both the root and the Info dictionary, so an object reached
            // from both gets one copy.
            PDF::CObjectCopier copier(&in, &out.File(), 9);
            out->SetRootObject(copier.Traverse(in.GetRootObject()));
            out->SetInfoObject(copier.Traverse(in.GetInfoObject()));
        }
        ASSERT_TRUE(out->Flush());
        std::string const path = out.Save(std::string("round-") + c.szName + "-copy.pdf");
        std::string const outPassword = c.szEncrypt ? "u" : "";
        std::string log;
        EXPECT_EQ(QpdfCheck(path, &log, outPassword), 0) << log;
        // A second, independent reader must accept the file too.
        EXPECT_EQ(Status(std::string("mutool info ") + (outPassword.empty() ? "" : "-p u ") + ShellQuote(path)), 0);
        // An empty password is passed as a pair of quotes. As plain nothing it would vanish from
        // the command line, and the second password would move into the place of the first.
        std::string const pa = *c.szPassword ? c.szPassword : "''";
        std::string const pb = outPassword.empty() ? "''" : outPassword;
        EXPECT_EQ(Peer("same " + ShellQuote(source) + " " + ShellQuote(path) + " " + pa + " " + pb), "OK\n");
        // Finding the text shows that the content stream of the last page survived decryption,
        // decoding and encryption, not just the structure.
        EXPECT_NE(PageText(path, 3, outPassword).find("Page 3"), std::string::npos);
    }
}

// A walked input does not stay in memory: pages and annotations point back at each other
// (Parent, P), so without unloading every object copied would stay loaded until close.
TEST(PdfCopier, CopiedObjectsOfTheSourceAreUnloaded)
{
    std::string const bytes = ReadFile(QpdfSource("unload", "--object-streams=disable"));
    RUV::CObjectPtr<RUV::CMemoryStream> const pInput = Memory(bytes);
    CFile in(nullptr);
    ASSERT_TRUE(in.Open(pInput.get(), false));
    CMemoryFile out;
    {
        PDF::CObjectCopier copier(&in, &out.File(), 9);
        out->SetRootObject(copier.Traverse(in.GetRootObject()));
    }
    ASSERT_TRUE(out->Flush());
    PDF::CXRefTable& table = in.GetXRefTable();
    int nSeen = 0;
    // Object 0 heads the list of free entries and is never a real object.
    for (int n = 1; n < table.GetCount(); ++n) {
        // Looks at the table's own pointer, because fetching the object through the file could
        // load it and spoil the check.
        PDF::CIndirectObject const* pObject = table.GetEntry(n).m_pObject;
        if (!pObject)
            continue;
        ++nSeen;
        EXPECT_FALSE(pObject->IsLoaded()) << "object " << n;
    }
    // Makes sure that the loop has checked something. The source has ten objects to reach, the
    // catalog included: the page tree, three pages, three contents, the font and the annotation.
    EXPECT_GT(nSeen, 5);
    std::string log;
    EXPECT_EQ(QpdfCheck(out.Save("unload-copy.pdf"), &log, ""), 0) << log;
}

// --- Digests --------------------------------------------------------------------------------

namespace {

// One entry per object number, keyed by the number.
class CDigests : public PDF::CObjectDigestComputer {
public:
    // Build this after all objects of the test exist: the entries are sized from the table as it
    // is now, and a number beyond it gets none. Each entry starts with its own number as key and
    // -1 as object number, the mark of a digest not yet computed.
    explicit CDigests(CFile& file)
    {
        m_entries.resize(static_cast<size_t>(file.GetXRefTable().GetCount()) + 1);
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_entries[i] = CEntry{static_cast<int>(i), -1, 0, 0};
    }
    // Returns a pointer into m_entries, so the vector must not grow while a walk is using it.
    // Numbers outside the range, and 0, have no entry.
    CEntry* GetEntry(int n) override
    {
        return n > 0 && static_cast<size_t>(n) < m_entries.size() ? &m_entries[static_cast<size_t>(n)] : nullptr;
    }
    // The walk leaves its result in the entry of the object. An entry carrying the object's own
    // number instead of -1 shows that the digest was really computed.
    unsigned int Of(CObjectPtr const& p)
    {
        Traverse(p);
        CEntry* pEntry = GetEntry(p->GetObjNumber());
        EXPECT_NE(pEntry, nullptr);
        EXPECT_EQ(pEntry->nObjNumber, p->GetObjNumber());
        return pEntry ? pEntry->nDigest : 0;
    }
    std::vector<CEntry> m_entries;
};

CObjectPtr Object(CFile& file, CObjectPtr const& value)
{
    CObjectPtr p = file.CreateObject(0, 0, 9);
    p->SetValueObject(value);
    return p;
}

// The bytes are attached as they are, with no encoding. The Filter entry is just a name in the
// dictionary, so the digest tests can pair any text with any filter.
CObjectPtr StreamObject(CFile& file, CObjectPtr const& dictionary, std::string const& raw)
{
    CObjectPtr p = file.CreateObject(0, 0, 9);
    p->SetValueObject(dictionary);
    p->SetStreamObject(MemoryStreamData(raw));
    return p;
}

} // namespace

TEST(PdfObjectDigest, EqualContentGivesEqualDigests)
{
    CMemoryFile file;
    CFile& f = file.File();
    CObjectPtr const font = Object(f, Dict({{"Type", Name("Font")}, {"BaseFont", Name("Helvetica")}}));
    CObjectPtr const reordered = Object(f, Dict({{"BaseFont", Name("Helvetica")}, {"Type", Name("Font")}}));
    // Differs from font by the Name entry alone, which must not influence the digest.
    CObjectPtr const named =
        Object(f, Dict({{"Type", Name("Font")}, {"Name", Name("F7")}, {"BaseFont", Name("Helvetica")}}));
    CObjectPtr const xobject = Object(f, Dict({{"Type", Name("XObject")}, {"BaseFont", Name("Helvetica")}}));
    CObjectPtr const integer = Object(f, Array({Int(5), Int(1)}));
    // PDF allows an integer where a real is expected, so 5 and 5.0 have to count as the same
    // value.
    CObjectPtr const real = Object(f, Array({Real(5.0), Int(1)}));
    // 4294967297 is 2^32 + 1. Its low 32 bits are 1, so a digest made from those alone would equal
    // that of small.
    CObjectPtr const big = Object(f, Array({Int(4294967297LL), Int(1)}));
    CObjectPtr const small = Object(f, Array({Int(1), Int(1)}));
    CObjectPtr const data1 = StreamObject(f, Dict({{"Filter", Name("FlateDecode")}}), "raw bytes one");
    CObjectPtr const data2 = StreamObject(f, Dict({{"Filter", Name("FlateDecode")}}), "raw bytes two");
    CObjectPtr const data1b = StreamObject(f, Dict({{"Filter", Name("FlateDecode")}}), "raw bytes one");
    // The same raw bytes under another filter mean different content, so the dictionary has to
    // count along with the data.
    CObjectPtr const data1hex = StreamObject(f, Dict({{"Filter", Name("ASCIIHexDecode")}}), "raw bytes one");
    CDigests digests(f);
    // The reference value: the same entries in another order must match it, and another Type must
    // not.
    unsigned int const dFont = digests.Of(font);
    EXPECT_EQ(digests.Of(reordered), dFont);
    EXPECT_EQ(digests.Of(named), dFont);
    EXPECT_NE(digests.Of(xobject), dFont);
    EXPECT_EQ(digests.Of(integer), digests.Of(real));
    // All 64 bits of an integer count.
    EXPECT_NE(digests.Of(big), digests.Of(small));
    EXPECT_NE(digests.Of(data1), digests.Of(data2));
    EXPECT_EQ(digests.Of(data1), digests.Of(data1b));
    EXPECT_NE(digests.Of(data1), digests.Of(data1hex));
}

TEST(PdfObjectDigest, ReferencesCountByTheDigestOfWhatTheyReferTo)
{
    CMemoryFile file;
    CFile& f = file.File();
    CObjectPtr const leafA = Object(f, Dict({{"V", Int(1)}}));
    // Equal to leafA in content but with another number, so toA and toB differ only in the number
    // they refer to.
    CObjectPtr const leafB = Object(f, Dict({{"V", Int(1)}}));
    CObjectPtr const leafC = Object(f, Dict({{"V", Int(2)}}));
    CObjectPtr const toA = Object(f, Dict({{"Ref", leafA}}));
    CObjectPtr const toB = Object(f, Dict({{"Ref", leafB}}));
    CObjectPtr const toC = Object(f, Dict({{"Ref", leafC}}));
    // A cycle ends: each entry is claimed once.
    CObjectPtr const cycleA = Object(f, Dict({{"K", Int(1)}}));
    CObjectPtr const cycleB = Object(f, Dict({{"Back", cycleA}}));
    // Added afterwards because cycleB has to exist before cycleA can refer to it.
    cycleA->AddEntry("Next", cycleB);
    CDigests digests(f);
    EXPECT_EQ(digests.Of(toA), digests.Of(toB));
    EXPECT_NE(digests.Of(toA), digests.Of(toC));
    digests.Of(cycleA);
    // Computed by the walk from cycleA, without a walk of its own.
    EXPECT_EQ(digests.GetEntry(cycleB->GetObjNumber())->nObjNumber, cycleB->GetObjNumber());
}

TEST(PdfObjectDigest, LongChainsEndAndDeepDifferencesAreNeverTakenAsEqual)
{
    CMemoryFile file;
    CFile& f = file.File();
    std::vector<CObjectPtr> one;
    std::vector<CObjectPtr> two;
    CObjectPtr const head1 = Chain(f, 3000, &one);
    CObjectPtr const head2 = Chain(f, 3000, &two);
    // The chains hold the same values up to their last object, so the only difference in content
    // lies 2999 links away from the heads.
    two.back()->AddEntry("Different", Int(1));
    CDigests digests(f);
    unsigned int const d1 = digests.Of(head1);
    unsigned int const d2 = digests.Of(head2);
    EXPECT_NE(d1, d2);
    // The deep parts get their digests from walks of their own.
    for (auto const& p : one)
        digests.Traverse(p);
    // A walk from the head need not reach the whole chain. Once each object has been a starting
    // point, no entry may be left at -1.
    for (auto const& p : one)
        EXPECT_EQ(digests.GetEntry(p->GetObjNumber())->nObjNumber, p->GetObjNumber());
}

TEST(PdfObjectDigest, SortingPutsEqualDigestsTogetherAndUncomputedLast)
{
    using CEntry = PDF::CObjectDigestComputer::CEntry;
    // Each entry gives key, object number, a zero and digest. Keys 1 and 4 are uncomputed, while 2
    // and 5 share digest 7 and must become neighbours.
    std::vector<CEntry> entries = {{1, -1, 0, 0}, {2, 2, 0, 7}, {3, 3, 0, 3},
                                   {4, -1, 0, 0}, {5, 5, 0, 7}, {6, 6, 0, 1}};
    std::qsort(entries.data(), entries.size(), sizeof(CEntry), PDF::CObjectDigestComputer::compare_digest);
    EXPECT_EQ(entries[0].nDigest, 1u);
    EXPECT_EQ(entries[1].nDigest, 3u);
    EXPECT_EQ(entries[2].nDigest, 7u);
    EXPECT_EQ(entries[3].nDigest, 7u);
    // The uncomputed entries hold digest 0, which would put them first if the digest alone
    // decided; the -1 has to be looked at before it. The order among equal entries is left
    // unchecked, as qsort does not promise one.
    EXPECT_EQ(entries[4].nObjNumber, -1);
    EXPECT_EQ(entries[5].nObjNumber, -1);
    std::vector<CEntry*> pointers;
    for (auto& e : entries)
        pointers.push_back(&e);
    // Sorts pointers, so the comparison receives pointers to pointers. It goes by key and not by
    // object number: the uncomputed entries return to places 1 and 4 although both carry -1.
    std::qsort(pointers.data(), pointers.size(), sizeof(CEntry*), PDF::CObjectDigestComputer::compare_object);
    for (size_t i = 0; i < pointers.size(); ++i)
        EXPECT_EQ(pointers[i]->nKey, static_cast<int>(i) + 1);
    // The same order as compare_digest, but for an array of pointers; the entries themselves stay
    // where they are.
    std::qsort(pointers.data(), pointers.size(), sizeof(CEntry*), PDF::CObjectDigestComputer::compare_digestp);
    EXPECT_EQ(pointers[0]->nDigest, 1u);
    EXPECT_EQ(pointers[5]->nObjNumber, -1);
    PDF::CObjectDigestComputer::CKeyRecord keys[] = {{0, "Type"}, {1, "BaseFont"}, {2, "A"}};
    // Sorts by name, not by the number in front: the records start as 0, 1, 2 and end as A,
    // BaseFont, Type, which is 2, 1, 0.
    std::qsort(keys, 3, sizeof keys[0], PDF::CObjectDigestComputer::compare_key);
    EXPECT_STREQ(keys[0].szKey, "A");
    EXPECT_STREQ(keys[2].szKey, "Type");
}
