// Indirect objects over a file whose loading and storing are played by the test: loading
// on demand and unloading at reference count 1, locks, dirty objects, storing, equality,
// special objects, the error context, and walks over large and deeply linked files.
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfcopier.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "pdfcore_testutil.h"
#include "vorlex_test_records.h"

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace PDF;

namespace {

using vorlex_test::CRecordingHandler;

// A file whose objects are made by functions of the test, and whose stores place the
// object at a made-up position.
class CFakeFile : public CFile {
public:
    explicit CFakeFile(RUV::IErrorContext* pParent) : CFile(pParent) {}

    std::map<int, std::function<CObjectPtr()>> m_makers;
    int m_nLoads = 0;
    int m_nStores = 0;
    bool m_bStoreFails = false;

    // Enters n as an object in use at a position, made by the maker when loaded.
    void Add(int n, std::function<CObjectPtr()> maker, long long nOffset = -2)
    {
        GetXRefTable().AddNewEntry(n, 0, nOffset == -2 ? 100 + n : nOffset, -1, -1);
        m_makers[n] = std::move(maker);
    }

protected:
    bool OnLoadObject(CIndirectObject* pObject) override
    {
        ++m_nLoads;
        auto it = m_makers.find(pObject->GetObjNumber());
        if (it == m_makers.end())
            return false;
        pObject->SetLoadedValue(it->second());
        return true;
    }
    bool OnStoreObject(CObjectPtr const& pObject, bool) override
    {
        if (m_bStoreFails)
            return false;
        ++m_nStores;
        pObject->Seek(5000 + pObject->GetObjNumber());
        return true;
    }
};

CObjectPtr NameDict(char const* szType)
{
    CObjectPtr p(new CDictionaryObject);
    p->AddEntry("Type", CObjectPtr(new CNameObject(szType)));
    return p;
}

CIndirectObject* Indirect(CObjectPtr const& p)
{
    return dynamic_cast<CIndirectObject*>(p.get());
}

} // namespace

TEST(PdfIndirectObject, LoadsOnDemandAndUnloadsAtCountOne)
{
    CRecordingHandler handler;
    CFakeFile file(&handler);
    file.Add(3, [] { return NameDict("Page"); });
    {
        CObjectPtr p = file.GetObject(3, 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetType(), CObject::eIndirect);
        EXPECT_TRUE(p->IsReference());
        EXPECT_EQ(file.m_nLoads, 0);
        EXPECT_TRUE(p->IsDictionary());
        EXPECT_EQ(file.m_nLoads, 1);
        EXPECT_TRUE(p->GetEntry("Type")->NameIs("Page"));
        EXPECT_TRUE(p["Type"]->NameIs("Page"));
        EXPECT_EQ(file.m_nLoads, 1);
        EXPECT_EQ(p->GetObjNumber(), 3);
        EXPECT_EQ(p->GetGenNumber(), 0);
        EXPECT_EQ(p->GetFile(), &file);
        EXPECT_EQ(p->Tell(), 103);
        EXPECT_FALSE(p->IsDirty());
        EXPECT_FALSE(p->IsStream());
        EXPECT_TRUE(Indirect(p)->IsLoaded());
    }
    // Only the table refers to it now: the value is gone and is read again when used.
    CObjectPtr p = file.GetObject(3, 0);
    EXPECT_FALSE(Indirect(p)->IsLoaded());
    EXPECT_EQ(p->GetSize(), 1);
    EXPECT_EQ(file.m_nLoads, 2);
    EXPECT_TRUE(handler.m_records.empty());
}

TEST(PdfIndirectObject, ForwardsEveryQuestionToItsValue)
{
    CFakeFile file(nullptr);
    file.Add(1, [] { return CObjectPtr(new CNameObject("Type")); });
    file.Add(2, [] { return CObjectPtr(new CIntegerObject(4294967301LL)); });
    file.Add(3, [] {
        CObjectPtr a(new CArrayObject);
        a->Add(CObjectPtr(new CRealObject(2.5)));
        a->Add(CObjectPtr(new CBooleanObject(true)));
        return a;
    });
    file.Add(4, [] { return CObjectPtr(new CStringObject(CString("abc"))); });
    CObjectPtr name = file.GetObject(1, 0);
    EXPECT_TRUE(name->NameIs("Type"));
    EXPECT_TRUE(name->IsName());
    EXPECT_STREQ(name->GetName(), "Type");
    CObjectPtr number = file.GetObject(2, 0);
    EXPECT_TRUE(number->IsInteger());
    EXPECT_EQ(number->GetIntegerValue(), 5);
    EXPECT_DOUBLE_EQ(number->GetRealValue(), 4294967301.0);
    // Tell of an indirect object is its position, not its value.
    EXPECT_EQ(number->Tell(), 102);
    CObjectPtr array = file.GetObject(3, 0);
    EXPECT_TRUE(array->IsArray());
    EXPECT_EQ(array->GetSize(), 2);
    EXPECT_TRUE(array[1]->GetBooleanValue());
    EXPECT_TRUE(array->GetAt(0)->IsReal());
    EXPECT_FALSE(array->IsDictionary());
    CObjectPtr text = file.GetObject(4, 0);
    EXPECT_TRUE(text->IsString());
    EXPECT_EQ(text->GetLength(), 3);
    EXPECT_EQ(text->GetStringValue()[2], 'c');
    EXPECT_EQ(text->GetValueObject()->GetType(), CObject::eString);
}

TEST(PdfIndirectObject, FailedLoadGivesNeutralAnswers)
{
    CRecordingHandler handler;
    CFakeFile file(&handler);
    file.GetXRefTable().AddNewEntry(9, 0, 900, -1, -1);
    CObjectPtr p = file.GetObject(9, 0);
    EXPECT_FALSE(p->IsDictionary());
    EXPECT_FALSE(p->GetEntry("A"));
    EXPECT_FALSE(p->IsStream());
    EXPECT_EQ(p->GetStream(), nullptr);
    EXPECT_FALSE(p->GetValueObject());
    EXPECT_FALSE(p->Load());
    // A change of an object that cannot be read changes nothing but marks it dirty.
    EXPECT_EQ(p->AddEntry("A", CObjectPtr(new CIntegerObject(1))), -1);
    EXPECT_TRUE(p->IsDirty());
    EXPECT_FALSE(p->Load());
}

TEST(PdfIndirectObject, LockKeepsTheValue)
{
    CFakeFile file(nullptr);
    file.Add(5, [] { return NameDict("Font"); });
    CIndirectObject* pRaw;
    {
        CObjectPtr p = file.GetObject(5, 0);
        pRaw = Indirect(p);
        EXPECT_TRUE(p->Lock());
        EXPECT_TRUE(p->IsLocked());
        EXPECT_EQ(file.m_nLoads, 1);
    }
    EXPECT_TRUE(pRaw->IsLoaded());
    {
        CObjectPtr p = file.GetObject(5, 0);
        p->Unlock();
        EXPECT_FALSE(p->IsLocked());
        // Unlocking alone does not drop the value...
        EXPECT_TRUE(pRaw->IsLoaded());
    }
    // ...the next fall to count 1 does.
    EXPECT_FALSE(pRaw->IsLoaded());
    {
        CObjectPtr p = file.GetObject(5, 0);
        CObjectLockGuard guard(p, true);
        EXPECT_TRUE(pRaw->IsLoaded());
        p->Unload();
        EXPECT_TRUE(pRaw->IsLoaded());
    }
    EXPECT_FALSE(pRaw->IsLoaded());
}

TEST(PdfIndirectObject, DirtyObjectsAreNeverUnloaded)
{
    CFakeFile file(nullptr);
    file.Add(7, [] { return NameDict("Annot"); }, 700);
    CIndirectObject* pRaw;
    {
        CObjectPtr p = file.GetObject(7, 0);
        pRaw = Indirect(p);
        p->AddEntry("Changed", CObjectPtr(new CBooleanObject(true)));
        EXPECT_TRUE(p->IsDirty());
        EXPECT_EQ(p->Tell(), -1);
        p->Unload();
        EXPECT_TRUE(pRaw->IsLoaded());
    }
    EXPECT_TRUE(pRaw->IsLoaded());
    // Back to clean: the position of the table's entry.
    CObjectPtr p = file.GetObject(7, 0);
    p->SetDirty(false);
    EXPECT_EQ(p->Tell(), 700);
    EXPECT_FALSE(p->IsDirty());
    p->SetDirty(false);
    EXPECT_EQ(p->Tell(), 700);
}

TEST(PdfIndirectObject, NewObjectsGetTheirValueFromTheFirstChange)
{
    CFakeFile file(nullptr);
    CObjectPtr pDict = file.CreateObject(0, 0, 3);
    ASSERT_TRUE(pDict);
    EXPECT_EQ(pDict->GetObjNumber(), 1);
    EXPECT_TRUE(pDict->IsDirty());
    EXPECT_EQ(pDict->GetObjStmCategory(), 3);
    EXPECT_FALSE(pDict->GetValueObject());
    EXPECT_EQ(pDict->AddEntry("Type", CObjectPtr(new CNameObject("Catalog"))), 0);
    EXPECT_TRUE(pDict->IsDictionary());
    CObjectPtr pArray = file.CreateObject(0, 0, 9);
    EXPECT_EQ(pArray->GetObjNumber(), 2);
    pArray->Add(CObjectPtr());
    pArray->Add(pDict);
    EXPECT_TRUE(pArray->IsArray());
    EXPECT_EQ(pArray->GetSize(), 2);
    EXPECT_FALSE(pArray->GetAt(0));
    EXPECT_EQ(file.m_nLoads, 0);
    // Asking again for an existing number gives the same object.
    EXPECT_EQ(file.CreateObject(1, 0, 9).get(), pDict.get());
    EXPECT_EQ(file.GetXRefTable().GetCount(), 3);
    // Changes through every changing hook mark the object dirty.
    pArray->SetAt(0, CObjectPtr(new CIntegerObject(1)));
    pArray->Insert(0);
    pArray->Delete(0);
    pArray->SetSize(1);
    EXPECT_EQ(pArray->GetSize(), 1);
    pDict->DeleteEntry("Type");
    EXPECT_EQ(pDict->GetSize(), 0);
    EXPECT_TRUE(pDict->SetValueObject(CObjectPtr(new CIntegerObject(3))));
    EXPECT_EQ(pDict->GetIntegerValue(), 3);
}

TEST(PdfIndirectObject, Storing)
{
    CFakeFile file(nullptr);
    ASSERT_TRUE(file.Create(CByteStreamPtr(new RUV::CMemoryStream()), CString(), false));
    file.Add(4, [] { return NameDict("Page"); });
    CObjectPtr pClean = file.GetObject(4, 0);
    EXPECT_TRUE(pClean->Store(true));
    EXPECT_EQ(file.m_nStores, 0);

    CObjectPtr pNew = file.CreateObject(0, 0, 9);
    pNew->AddEntry("A", CObjectPtr(new CIntegerObject(1)));
    pNew->Lock();
    EXPECT_FALSE(pNew->Store(true));
    EXPECT_TRUE(Indirect(pNew)->IsLoaded());
    EXPECT_TRUE(pNew->IsDirty());
    pNew->Unlock();
    file.m_bStoreFails = true;
    EXPECT_FALSE(pNew->Store(true));
    EXPECT_TRUE(pNew->IsDirty());
    EXPECT_TRUE(Indirect(pNew)->IsLoaded());
    file.m_bStoreFails = false;
    EXPECT_TRUE(pNew->Store(true));
    EXPECT_EQ(file.m_nStores, 1);
    // Written: clean at its new place, value dropped, the table follows.
    EXPECT_FALSE(pNew->IsDirty());
    EXPECT_EQ(pNew->Tell(), 5000 + pNew->GetObjNumber());
    EXPECT_FALSE(Indirect(pNew)->IsLoaded());
    CXRefTable::CEntry const& entry = file.GetXRefTable().GetEntry(pNew->GetObjNumber());
    EXPECT_EQ(entry.m_type, CXRefTable::eInUse);
    EXPECT_EQ(entry.m_nOffset, pNew->Tell());

    // Without an output stream nothing is stored.
    CFakeFile readOnly(nullptr);
    CObjectPtr pOther = readOnly.CreateObject(0, 0, 9);
    pOther->AddEntry("A", CObjectPtr(new CIntegerObject(1)));
    EXPECT_FALSE(pOther->Store(false));
}

TEST(PdfIndirectObject, SeekMovesTheTableEntry)
{
    CFakeFile file(nullptr);
    file.Add(6, [] { return NameDict("XObject"); }, 600);
    CObjectPtr p = file.GetObject(6, 0);
    p->Seek(600);
    EXPECT_EQ(p->Tell(), 600);
    EXPECT_EQ(file.GetXRefTable().GetEntry(6).m_nOffset, 600);
    p->Seek(640);
    EXPECT_EQ(file.GetXRefTable().GetEntry(6).m_nOffset, 640);

    // Another instance of the same number follows the new position, unless it holds
    // changes of its own.
    // (Instances outside the table get a second holder, as the table would be one.)
    CObjectPtr pOther(new CIndirectObject(6, 0, &file, 640, 9));
    CObjectPtr const pOtherHolder(pOther);
    EXPECT_EQ(pOther->GetSize(), 1);
    EXPECT_TRUE(Indirect(pOther)->IsLoaded());
    CObjectPtr pThird(new CIndirectObject(6, 0, &file, 0, 9));
    pThird->AddEntry("X", CObjectPtr(new CIntegerObject(1)));
    // pOther seeks: the table's instance (p) drops its value and follows.
    p->GetSize();
    pOther->Seek(700);
    EXPECT_EQ(p->Tell(), 700);
    EXPECT_FALSE(Indirect(p)->IsLoaded());
    pThird->Seek(800);
    EXPECT_EQ(p->Tell(), 800);
    EXPECT_EQ(pOther->Tell(), 700);
    EXPECT_TRUE(Indirect(pOther)->IsLoaded());
    EXPECT_FALSE(pThird->IsDirty());
}

TEST(PdfIndirectObject, Equality)
{
    CFakeFile file(nullptr);
    CFakeFile other(nullptr);
    CObjectPtr a(new CIndirectObject(8, 0, &file, 10, 9));
    CObjectPtr b(new CIndirectObject(8, 1, &file, 20, 9));
    CObjectPtr c(new CIndirectObject(8, 0, &other, 10, 9));
    CObjectPtr d(new CIndirectObject(9, 0, &file, 10, 9));
    EXPECT_TRUE(a->IsEqual(*b));
    EXPECT_FALSE(a->IsNotEqual(*b));
    EXPECT_FALSE(a->IsEqual(*c));
    EXPECT_FALSE(a->IsEqual(*d));
    EXPECT_TRUE(a->IsNotEqual(d.get()));
    CObjectPtr zero(new CIndirectObject(0, 0, nullptr, 0, 9));
    EXPECT_TRUE(zero->IsEqual(CObjectPtr().get()));
    EXPECT_TRUE(zero->IsEqual(*CObjectPtr()));
    EXPECT_FALSE(a->IsEqual(CObjectPtr().get()));
    // A direct object has number 0 and no file.
    CObjectPtr direct(new CIntegerObject(0));
    EXPECT_TRUE(zero->IsEqual(*direct));
}

TEST(PdfIndirectObject, SpecialObjects)
{
    CFakeFile file(nullptr);
    CIndirectObject* pRaw = new CIndirectObject(CIndirectObject::eSpecialTrailer, &file, 1234);
    CObjectPtr p(pRaw);
    CObjectPtr twin(new CIndirectObject(CIndirectObject::eSpecialTrailer, &file, 1234));
    pRaw->SetLoadedValue(NameDict("XRef"));
    EXPECT_EQ(p->GetObjNumber(), -1);
    EXPECT_EQ(p->GetGenNumber(), -1);
    EXPECT_EQ(p->GetObjStmCategory(), 9);
    EXPECT_TRUE(p->IsEqual(*p));
    EXPECT_FALSE(p->IsEqual(*twin));
    EXPECT_FALSE(p->Store(true));
    // Its value stays when its count falls to 1.
    {
        CObjectPtr extra(p);
    }
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_TRUE(pRaw->IsLoaded());
    EXPECT_TRUE(p->GetEntry("Type")->NameIs("XRef"));
    // An explicit unload drops it for good: special objects are not loaded from files.
    p->Unload();
    EXPECT_FALSE(p->IsDictionary());
    EXPECT_EQ(file.m_nLoads, 0);
    CObjectPtr image(new CIndirectObject(CIndirectObject::eSpecialInlineImage, nullptr, 0));
    EXPECT_EQ(image->GetGenNumber(), -2);
    EXPECT_FALSE(image->Store(false));
}

TEST(PdfIndirectObject, ReportsCarryTheObjectNumberAndFile)
{
    CRecordingHandler handler;
    CFakeFile file(&handler);
    file.SetFileName("input.pdf");
    file.Add(12, [] { return NameDict("Page"); });
    CObjectPtr p = file.GetObject(12, 0);
    RUV::IErrorContext::ReportError(p.get(), new RUV::CError(0x80410201u, "name", "X"));
    ASSERT_EQ(handler.m_records.size(), 1u);
    EXPECT_EQ(handler.m_records[0].Property(PDF::CError::g_szObjNo), "12");
    EXPECT_EQ(handler.m_records[0].Property(RUV::CError::g_szFile), "input.pdf");
    EXPECT_EQ(RUV::IErrorContext::GetErrorHandler(p.get()), &handler);
    // A proxy passes reports to its object.
    p["Type"].ReportError(new RUV::CError(0x80410201u, "name", "Y"));
    CObjectPtr(p)[std::string("Missing").c_str()].ReportError(new RUV::CError(0x80410201u, "name", "Z"));
    EXPECT_EQ(handler.m_records.size(), 1u);
    RUV::IErrorContext::ReportError(CObjectPtr(p).get(), new RUV::CError(0x80410201u, "name", "W"));
    EXPECT_EQ(handler.m_records.size(), 2u);

    // Without a file a report is dropped.
    CObjectPtr orphan(new CIndirectObject(3, 0, nullptr, 10, 9));
    RUV::IErrorContext::ReportError(orphan.get(), new RUV::CError(0x80410201u, "name", "V"));
    EXPECT_EQ(RUV::IErrorContext::GetErrorHandler(orphan.get()), nullptr);
    EXPECT_EQ(handler.m_records.size(), 2u);
    // A special object reports -1 as its number.
    CObjectPtr special(new CIndirectObject(CIndirectObject::eSpecialTrailer, &file, 0));
    RUV::IErrorContext::ReportError(special.get(), new RUV::CError(0x80410201u, "name", "U"));
    ASSERT_EQ(handler.m_records.size(), 3u);
    EXPECT_EQ(handler.m_records[2].Property(PDF::CError::g_szObjNo), "-1");
}

TEST(PdfIndirectObject, ListenersHearEveryLoad)
{
    struct CListener : CFileEventListener {
        std::vector<int> loads;
        void CFileEvent_OnLoadObject(CFile*, int n, int) override { loads.push_back(n); }
    };
    CListener listener;
    {
        CFakeFile file(nullptr);
        file.AddListener(&listener);
        file.Add(2, [] { return NameDict("A"); });
        file.Add(3, [] { return NameDict("B"); });
        file.GetObject(2, 0)->GetSize();
        file.GetObject(3, 0)->GetSize();
        file.GetObject(2, 0)->GetSize();
        EXPECT_EQ(listener.loads, (std::vector<int>{2, 3, 2}));
        EXPECT_EQ(listener.GetCallerCount(), 1);
    }
    // The file went first and detached the listener.
    EXPECT_EQ(listener.GetCallerCount(), 0);
    CFakeFile file(nullptr);
    {
        CListener shortLived;
        file.AddListener(&shortLived);
        EXPECT_EQ(file.GetListenerCount(), 1);
    }
    EXPECT_EQ(file.GetListenerCount(), 0);
}

TEST(PdfIndirectObject, StreamDataObject)
{
    CFakeFile file(nullptr);
    CObjectPtr p = file.CreateObject(0, 0, 9);
    p->AddEntry("Length", CObjectPtr(new CIntegerObject(3)));
    EXPECT_FALSE(p->IsStream());
    EXPECT_TRUE(p->SetStreamObject(CObjectPtr(new pdfcoretest::CBytesData("abc"))));
    EXPECT_TRUE(p->IsStream());
    EXPECT_TRUE(p->IsDictionary());
    EXPECT_TRUE(p->GetStreamObject()->IsStream());
    CByteStreamPtr pData(p->GetStream());
    unsigned char buffer[8];
    EXPECT_EQ(pData->Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(buffer[0], 'a');

    // Setting new data on a clean object keeps its dictionary.
    file.Add(20, [] { return NameDict("XObject"); });
    CObjectPtr q = file.GetObject(20, 0);
    q->SetStreamObject(CObjectPtr(new pdfcoretest::CBytesData("xyz")));
    EXPECT_TRUE(q->IsDirty());
    EXPECT_TRUE(q->GetEntry("Type")->NameIs("XObject"));
}

TEST(PdfIndirectObject, WalkingALargeFileKeepsMemoryBounded)
{
    constexpr int kObjects = 200000;
    int32_t const nBefore = g_iObjCount.load();
    CFakeFile file(nullptr);
    for (int n = 1; n <= kObjects; ++n)
        file.Add(n, [n] {
            CObjectPtr p(new CDictionaryObject);
            p->AddEntry("N", CObjectPtr(new CIntegerObject(n)));
            return p;
        });
    long long nSum = 0;
    int32_t nPeak = 0;
    for (int n = 1; n <= kObjects; ++n) {
        CObjectPtr p = file.GetObject(n, 0);
        nSum += p->GetEntry("N")->Tell();
        int32_t const nNow = g_iObjCount.load() - nBefore;
        if (nNow > nPeak)
            nPeak = nNow;
    }
    EXPECT_EQ(nSum, static_cast<long long>(kObjects) * (kObjects + 1) / 2);
    EXPECT_EQ(file.m_nLoads, kObjects);
    // One indirect object per number stays in the table; the values are gone.
    EXPECT_EQ(g_iObjCount.load() - nBefore, kObjects);
    EXPECT_LE(nPeak, kObjects + 3);
    file.GetXRefTable().Clear();
    EXPECT_EQ(g_iObjCount.load(), nBefore);
}

TEST(PdfIndirectObject, LongChainsUnloadWithoutDeepRecursion)
{
    // Each object refers to the next one; when the first is released, the whole chain
    // unloads in a cascade that must not recurse once per object.
    constexpr int kChain = 100000;
    CFakeFile file(nullptr);
    for (int n = 1; n <= kChain; ++n)
        file.Add(n, [n, &file] {
            CObjectPtr p(new CDictionaryObject);
            if (n < kChain)
                p->AddEntry("Next", file.GetObject(n + 1, 0));
            return p;
        });
    {
        std::vector<CObjectPtr> chain;
        CObjectPtr p = file.GetObject(1, 0);
        while (p) {
            p->Lock();
            chain.push_back(p);
            p = p->GetEntry("Next");
        }
        ASSERT_EQ(chain.size(), static_cast<size_t>(kChain));
        for (auto& q : chain)
            q->Unlock();
        while (!chain.empty())
            chain.pop_back();
    }
    for (int n = 1; n <= kChain; n += 997)
        EXPECT_FALSE(Indirect(file.GetObject(n, 0))->IsLoaded()) << n;
}

// A chain of objects, each referring to the next from a dictionary (or an array), copied
// into another file: a chain of ordinary length is copied whole, past the queue's depth;
// a hostile one is cut at the chain bound with one message, and the copy ends there.
TEST(PdfIndirectObject, CopiedChainsAreCutAtTheChainBound)
{
    struct SCase {
        int nChain;
        bool bArray;
    };
    // Two levels of the walk per link: the object and its dictionary or array.
    int const nBoundLinks = CObjectTraverser::c_nMaxChainDepth / 2;
    SCase const cases[] = {{3000, false}, {3000, true}, {nBoundLinks + 20000, false}, {nBoundLinks + 20000, true}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nChain) + (c.bArray ? " array" : " dictionary"));
        vorlex_test::CLogCapture const log({"rudadu"}, RUV::Logging::info);
        CFakeFile input(nullptr);
        for (int n = 1; n <= c.nChain; ++n)
            input.Add(n, [n, &input, &c] {
                CObjectPtr const pNext = n < c.nChain ? input.GetObject(n + 1, 0) : CObjectPtr();
                if (c.bArray) {
                    CObjectPtr p(new CArrayObject);
                    if (pNext)
                        p->Add(pNext);
                    return p;
                }
                CObjectPtr p(new CDictionaryObject);
                if (pNext)
                    p->AddEntry("Next", pNext);
                return p;
            });
        CFakeFile output(nullptr);
        {
            CObjectCopier copier(&input, &output, eObjStmCategoryNone);
            copier.SetStore(false);
            EXPECT_TRUE(copier.Traverse(input.GetObject(1, 0)));
        }
        int nCopied = 0;
        for (int n = 1; n <= c.nChain; ++n)
            nCopied += output.GetOutputObject(&input, n) ? 1 : 0;
        int const nCut = log.Count("Objects nested too deeply were left out.");
        if (c.nChain < nBoundLinks) {
            EXPECT_EQ(nCopied, c.nChain);
            EXPECT_EQ(nCut, 0);
        } else {
            EXPECT_GE(nCopied, nBoundLinks - 300);
            EXPECT_LE(nCopied, nBoundLinks + 1);
            EXPECT_EQ(nCut, 1);
            // The last copy refers to nothing: no empty object of the output stands for the rest.
            CObjectPtr const pLast = output.GetOutputObject(&input, nCopied);
            ASSERT_TRUE(pLast);
            CObjectPtr const pNext = c.bArray ? pLast->GetAt(0) : pLast->GetEntry("Next");
            EXPECT_FALSE(pNext && pNext->IsReference());
            EXPECT_FALSE(output.GetOutputObject(&input, nCopied + 1));
        }
        output.GetXRefTable().Clear();
        input.GetXRefTable().Clear();
    }
}

TEST(PdfIndirectObject, ClearingTheTableBreaksCycles)
{
    int32_t const nBefore = g_iObjCount.load();
    {
        CFakeFile file(nullptr);
        file.Add(1, [&file] {
            CObjectPtr p(new CDictionaryObject);
            p->AddEntry("Other", file.GetObject(2, 0));
            return p;
        });
        file.Add(2, [&file] {
            CObjectPtr p(new CDictionaryObject);
            p->AddEntry("Other", file.GetObject(1, 0));
            return p;
        });
        CObjectPtr a = file.GetObject(1, 0);
        EXPECT_TRUE(a["Other"]["Other"]["Other"]->IsDictionary());
        a = nullptr;
        // The cycle keeps both loaded until the table goes.
        EXPECT_TRUE(Indirect(file.GetObject(1, 0))->IsLoaded());
    }
    EXPECT_EQ(g_iObjCount.load(), nBefore);
}

// References taken and given back on many threads while the table keeps the object: every
// drop to one unloads under the object's own guard, and the object lives on until the
// table lets it go.
TEST(PdfIndirectObject, ConcurrentReleasesUnloadUnderTheObjectsGuard)
{
    int32_t const nBefore = g_iObjCount.load();
    {
        CFakeFile file(nullptr);
        for (int n = 1; n <= 4; ++n)
            file.Add(n, [] { return NameDict("Page"); });
        for (int round = 0; round < 20; ++round) {
            std::vector<CObjectPtr> objects;
            for (int n = 1; n <= 4; ++n) {
                objects.push_back(file.GetObject(n, 0));
                ASSERT_TRUE(objects.back()->IsDictionary());
            }
            std::vector<std::thread> threads;
            for (int t = 0; t < 6; ++t)
                threads.emplace_back([&objects, t] {
                    for (int i = 0; i < 200; ++i) {
                        CObjectPtr const copy = objects[static_cast<size_t>((t + i) % 4)];
                        CObjectPtr const second = copy;
                    }
                });
            for (std::thread& thread : threads)
                thread.join();
            objects.clear();
            for (int n = 1; n <= 4; ++n)
                EXPECT_FALSE(Indirect(file.GetObject(n, 0))->IsLoaded());
        }
    }
    EXPECT_EQ(g_iObjCount.load(), nBefore);
}
