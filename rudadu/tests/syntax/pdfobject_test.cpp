// The object model: kinds and their neutral answers, dictionaries in key order, arrays,
// numbers, names, chained access through empty pointers and bounded release of deep graphs.
#include <rudadu/syntax/pdfobject.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace PDF;

namespace {

CObjectPtr Dict()
{
    return CObjectPtr(new CDictionaryObject);
}

CObjectPtr Int(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

// Walks the dictionary by slot index. The indexes need not be consecutive, so the loop steps with
// GetNext instead of adding one; a deleted entry's slot is passed over.
std::vector<std::string> Keys(CObjectPtr const& p)
{
    std::vector<std::string> keys;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
        keys.emplace_back(p->GetKey(i));
    return keys;
}

// A kind that counts its destructions.
class CCounted : public CDictionaryObject {
public:
    // The counter is borrowed, so it must outlive each object that points to it. The tests declare
    // it outside the block that holds the containers.
    explicit CCounted(int* pCount) : m_pCount(pCount) {}
    ~CCounted() override { ++*m_pCount; }

private:
    int* m_pCount;
};

} // namespace

TEST(PdfObject, KindsAnswerTheirTypeAndTests)
{
    struct SCase {
        CObjectPtr p;
        int type;
        bool isBool, isInt, isReal, isString, isName, isArray, isDict;
    };
    // The first row is an empty pointer. Calling through it must work like calling through a real
    // object: it answers type 0 and false to each kind test.
    SCase const cases[] = {
        {CObjectPtr(), 0, false, false, false, false, false, false, false},
        {CObjectPtr(new CBooleanObject(true)), 1, true, false, false, false, false, false, false},
        {Int(3), 2, false, true, false, false, false, false, false},
        {CObjectPtr(new CRealObject(1.5)), 3, false, false, true, false, false, false, false},
        {CObjectPtr(new CStringObject(CString("ab"))), 4, false, false, false, true, false, false, false},
        {Name("N"), 5, false, false, false, false, true, false, false},
        {CObjectPtr(new CArrayObject), 6, false, false, false, false, false, true, false},
        {Dict(), 7, false, false, false, false, false, false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.p->GetType(), c.type);
        EXPECT_EQ(c.p->IsBoolean(), c.isBool);
        EXPECT_EQ(c.p->IsInteger(), c.isInt);
        EXPECT_EQ(c.p->IsReal(), c.isReal);
        EXPECT_EQ(c.p->IsString(), c.isString);
        EXPECT_EQ(c.p->IsName(), c.isName);
        EXPECT_EQ(c.p->IsArray(), c.isArray);
        EXPECT_EQ(c.p->IsDictionary(), c.isDict);
        EXPECT_FALSE(c.p->IsStream());
        EXPECT_FALSE(c.p->IsReference());
        EXPECT_FALSE(c.p->IsSpecial());
        EXPECT_FALSE(c.p->IsDirty());
        EXPECT_FALSE(c.p->IsLocked());
        // An object built directly in memory belongs to no file, so its number and generation are
        // both 0.
        EXPECT_EQ(c.p->GetObjNumber(), 0);
        EXPECT_EQ(c.p->GetGenNumber(), 0);
        EXPECT_EQ(c.p->GetFile(), nullptr);
        EXPECT_EQ(c.p->GetObjStmCategory(), 9);
        EXPECT_TRUE(c.p->Load());
    }
}

TEST(PdfObject, WrongKindQuestionsGetNeutralAnswers)
{
    // Strings, arrays and dictionaries are left out because they would give real answers to some
    // of the questions below.
    CObjectPtr const objects[] = {CObjectPtr(), Int(7), Name("X"), CObjectPtr(new CRealObject(2.0)),
                                  CObjectPtr(new CBooleanObject(true))};
    for (auto const& p : objects) {
        SCOPED_TRACE(p->GetType());
        if (!p->IsDictionary()) {
            EXPECT_FALSE(p->GetEntry("Type"));
            EXPECT_EQ(p->GetIndex("Type"), -1);
            // AddEntry returns the slot index of the entry, and -1 says that nothing was stored.
            EXPECT_EQ(p->AddEntry("Type", Name("Page")), -1);
            // Begin and end are both 0, so an iteration like the one in Keys makes no step on a
            // kind without entries.
            EXPECT_EQ(p->GetBegin(), 0);
            EXPECT_EQ(p->GetEnd(), 0);
            EXPECT_EQ(p->GetKey(0), nullptr);
            EXPECT_FALSE(p->GetValue(0));
            EXPECT_EQ(p->GetUserData(), nullptr);
        }
        EXPECT_FALSE(p->GetAt(0));
        EXPECT_EQ(p->GetSize(), 0);
        // Add on something that is not an array is ignored, which the unchanged size shows.
        p->Add(Int(1));
        EXPECT_EQ(p->GetSize(), 0);
        EXPECT_EQ(p->GetStringValue().GetLength(), 0);
        // The address is compared, not just the contents: the method returns a reference, so the
        // neutral answer has to be the one shared object and not a temporary.
        EXPECT_EQ(&p->GetStringValue(), &CString::Null);
        EXPECT_EQ(p->GetLength(), 0);
        if (!p->IsName()) {
            EXPECT_EQ(p->GetName(), nullptr);
        }
        // The list contains the name X, which may match. For the other kinds NameIs must be false
        // even when the text asked for is plausible.
        EXPECT_FALSE(p->NameIs("X") && !p->IsName());
        EXPECT_EQ(p->GetStream(), nullptr);
        EXPECT_FALSE(p->GetDecodedStream());
        EXPECT_FALSE(p->GetStreamObject());
        EXPECT_FALSE(p->GetValueObject());
        EXPECT_FALSE(p->SetValueObject(Int(1)));
        EXPECT_FALSE(p->Store(true));
        EXPECT_FALSE(p->Lock());
        EXPECT_FALSE(p->Unlock());
    }
    // The empty pointer's string is the shared empty string of length 0.
    CObjectPtr empty;
    EXPECT_EQ(empty->GetStringValue().GetLength(), 0);
    EXPECT_EQ(CObjectPtr::Null->GetObjStmCategory(), 9);
    EXPECT_EQ(CObjectPtr::Null->AddEntry("A", Int(1)), -1);
    EXPECT_FALSE(CObjectPtr::Null->IsDictionary());
}

TEST(PdfObject, ChainedAccessThroughMissingLinks)
{
    CObjectPtr pPage = Dict();
    CObjectPtr pResources = Dict();
    CObjectPtr pFonts = Dict();
    pFonts->AddEntry("F1", Name("Helvetica"));
    pResources->AddEntry("Font", pFonts);
    pPage->AddEntry("Resources", pResources);

    EXPECT_TRUE(pPage["Resources"]["Font"]["F1"]->NameIs("Helvetica"));
    // The resources have no XObject entry, so the second index is applied to an empty link and
    // yields another empty link.
    EXPECT_FALSE(pPage["Resources"]["XObject"]["Im1"]);
    // An array index on a missing link behaves like a key: the chain stays empty to its end.
    EXPECT_FALSE(pPage["Missing"][3]["Key"]);
    CObjectPtr p = pPage["Resources"]["Font"];
    // Reading a chain into a pointer yields the same object that was added, not a copy, so changes
    // through either pointer would be seen by both.
    EXPECT_EQ(p.get(), pFonts.get());
    CObjectPtr none;
    EXPECT_FALSE(none["A"]["B"]);
    EXPECT_EQ(none["A"]->GetSize(), 0);
    EXPECT_FALSE(none["A"].GetValue(0));
    EXPECT_FALSE(none["A"].GetValueObject());
    // A report through a missing link is dropped, not lost in a crash.
    none["A"].ReportError(new RUV::CError(0x80410201u));
}

TEST(PdfObject, DictionaryKeepsKeyOrder)
{
    CObjectPtr p = Dict();
    p->AddEntry("A", Int(1));
    p->AddEntry("B", Int(2));
    p->DeleteEntry("A");
    // A first had slot 0 and B slot 1. Deleting A leaves slot 0 vacant, and the new A takes slot
    // 2, so B now comes first. That is why the end index is 3 while the size is 2.
    p->AddEntry("A", Int(3));
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(p->GetEnd(), 3);
    EXPECT_EQ(p->GetSize(), 2);

    // Replacing a value keeps the key where it was.
    int const nB = p->GetIndex("B");
    EXPECT_EQ(p->AddEntry("B", Int(4)), nB);
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(p->GetEntry("B")->GetIntegerValue(), 4);

    // Many keys come back in the order they were added.
    CObjectPtr q = Dict();
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        // 7919 and 1000 have no common factor, so the 300 keys are distinct: K0, K919, K838 and so
        // on. A repeated key would replace a value instead of adding a slot, and the expected list
        // would be too long.
        std::string key = "K" + std::to_string((i * 7919) % 1000);
        q->AddEntry(key.c_str(), Int(i));
        expected.push_back(key);
    }
    EXPECT_EQ(Keys(q), expected);
    EXPECT_EQ(q->GetKey(-1), nullptr);
    // The end index is one past the last slot, so it is already out of range for GetKey and
    // GetValue.
    EXPECT_EQ(q->GetKey(q->GetEnd()), nullptr);
    EXPECT_FALSE(q->GetValue(q->GetEnd()));
}

TEST(PdfObject, DictionaryEntryWithEmptyValue)
{
    CObjectPtr p = Dict();
    p->AddEntry("K", CObjectPtr());
    // An entry with an empty value counts in the size, yet lookup does not find it and iteration
    // skips it. GetSize therefore can't be used as the number of keys a walk will visit.
    EXPECT_EQ(p->GetSize(), 1);
    EXPECT_EQ(p->GetIndex("K"), -1);
    EXPECT_FALSE(p->GetEntry("K"));
    EXPECT_EQ(p->GetBegin(), p->GetEnd());
    EXPECT_FALSE(p->GetEntry(nullptr));
    EXPECT_EQ(p->AddEntry(nullptr, Int(1)), -1);
    p->DeleteEntry(nullptr);
    p->DeleteEntry("absent");
    EXPECT_EQ(p->GetSize(), 1);

    auto* pDict = static_cast<CDictionaryObject*>(p.get());
    p->AddEntry("L", Int(1));
    pDict->Clear();
    EXPECT_EQ(p->GetSize(), 0);
    EXPECT_EQ(p->GetEnd(), 0);
    // Clear gives up the slots as well as the entries, so the next entry gets index 0 again.
    // DeleteEntry, by contrast, leaves the slot behind.
    EXPECT_EQ(p->AddEntry("M", Int(1)), 0);

    int marker = 0;
    p->SetUserData(&marker);
    EXPECT_EQ(p->GetUserData(), &marker);
}

TEST(PdfObject, ArrayOperations)
{
    CObjectPtr p(new CArrayObject);
    EXPECT_FALSE(p->GetAt(-1));
    EXPECT_FALSE(p->GetAt(0));
    p->Add(Int(1));
    // An empty element takes a place: the array is now 1, empty, 3 with size 3.
    p->Add(CObjectPtr());
    p->Add(Int(3));
    EXPECT_EQ(p->GetSize(), 3);
    EXPECT_FALSE(p->GetAt(1));
    EXPECT_FALSE(p->GetAt(3));
    // Index 3 equals the size and so is past the last element; the call changes nothing.
    p->Delete(3);
    EXPECT_EQ(p->GetSize(), 3);
    // Insert accepts an index equal to the size and then appends an empty element.
    p->Insert(3);
    EXPECT_EQ(p->GetSize(), 4);
    EXPECT_FALSE(p->GetAt(3));
    // Inserting at the front moves the rest up by one, so the integer 1 goes from index 0 to index
    // 1.
    p->Insert(0);
    EXPECT_EQ(p->GetSize(), 5);
    EXPECT_EQ(p->GetAt(1)->GetIntegerValue(), 1);
    p->Insert(7);
    p->Insert(-1);
    EXPECT_EQ(p->GetSize(), 5);
    p->SetAt(0, Int(9));
    // SetAt replaces existing elements and does not grow the array: index 5 equals the size and is
    // ignored, as is -1.
    p->SetAt(5, Int(9));
    p->SetAt(-1, Int(9));
    EXPECT_EQ(p->GetAt(0)->GetIntegerValue(), 9);
    EXPECT_EQ(p->GetSize(), 5);
    p->Delete(0);
    EXPECT_EQ(p->GetAt(0)->GetIntegerValue(), 1);
    p->SetSize(8);
    EXPECT_EQ(p->GetSize(), 8);
    EXPECT_FALSE(p->GetAt(7));
    // A negative size is taken as 0.
    p->SetSize(-4);
    EXPECT_EQ(p->GetSize(), 0);
}

TEST(PdfObject, ContainersReleaseWhatTheyDrop)
{
    int nDestroyed = 0;
    {
        CObjectPtr p(new CArrayObject);
        // The temporary pointers are gone after each Add, so the array holds the sole reference
        // and dropping an element destroys it at once.
        for (int i = 0; i < 4; ++i)
            p->Add(CObjectPtr(new CCounted(&nDestroyed)));
        p->SetAt(0, Int(1));
        EXPECT_EQ(nDestroyed, 1);
        // This removes the integer and leaves three counted objects. Shrinking to one then
        // destroys two of them, which brings the count from 1 to 3.
        p->Delete(0);
        p->SetSize(1);
        EXPECT_EQ(nDestroyed, 3);
        p->SetSize(0);
        EXPECT_EQ(nDestroyed, 4);
    }
    nDestroyed = 0;
    {
        CObjectPtr p = Dict();
        p->AddEntry("A", CObjectPtr(new CCounted(&nDestroyed)));
        // Replacing the value releases the first object immediately, not when the dictionary goes
        // away.
        p->AddEntry("A", CObjectPtr(new CCounted(&nDestroyed)));
        EXPECT_EQ(nDestroyed, 1);
        p->AddEntry("B", CObjectPtr(new CCounted(&nDestroyed)));
        p->DeleteEntry("B");
        EXPECT_EQ(nDestroyed, 2);
    }
    // The second A was still held at the end of the block; releasing the dictionary destroys it as
    // the third.
    EXPECT_EQ(nDestroyed, 3);
}

TEST(PdfObject, NumbersHoldSixtyFourBits)
{
    // The value is 2^32 + 5. GetIntegerValue keeps the low 32 bits, which gives 5, while Tell
    // returns the whole number.
    CObjectPtr p(new CIntegerObject(4294967301LL));
    EXPECT_EQ(p->GetIntegerValue(), 5);
    EXPECT_EQ(p->Tell(), 4294967301LL);
    EXPECT_DOUBLE_EQ(p->GetRealValue(), 4294967301.0);
    CObjectPtr q(new CIntegerObject(-1));
    EXPECT_EQ(q->Tell(), -1);
    CObjectPtr big(new CIntegerObject(9223372036854775807LL));
    EXPECT_EQ(big->Tell(), 9223372036854775807LL);
    // The low 32 bits of the largest 64-bit value are all ones, which reads as -1.
    EXPECT_EQ(big->GetIntegerValue(), -1);

    CObjectPtr r(new CRealObject(-2.7));
    // Reals are cut toward zero, so -2.7 becomes -2 and not -3.
    EXPECT_EQ(r->GetIntegerValue(), -2);
    EXPECT_EQ(r->Tell(), -2);
    CObjectPtr huge(new CRealObject(1e300));
    // A real beyond the 64-bit range is held at the largest value. Converting it with a plain cast
    // would be undefined in C++, and so would the NaN below, which gives 0.
    EXPECT_EQ(huge->Tell(), 9223372036854775807LL);
    CObjectPtr nan(new CRealObject(std::nan("")));
    EXPECT_EQ(nan->Tell(), 0);
    EXPECT_EQ(nan->GetIntegerValue(), 0);

    // Direct objects never compare equal, not even to themselves.
    CObjectPtr a = Int(5), b = Int(5);
    EXPECT_FALSE(a->IsEqual(*b));
    // IsNotEqual is not the negation of IsEqual: for direct objects both answer false.
    EXPECT_FALSE(a->IsNotEqual(*b));
    EXPECT_FALSE(a->IsEqual(a.get()));
}

TEST(PdfObject, NamesAndStrings)
{
    CObjectPtr p = Name("Type");
    EXPECT_TRUE(p->NameIs("Type"));
    EXPECT_FALSE(p->NameIs("type"));
    EXPECT_FALSE(p->NameIs(nullptr));
    EXPECT_STREQ(p->GetName(), "Type");
    EXPECT_FALSE(CObjectPtr()->NameIs("Type"));

    unsigned short const szA[] = {0x00C4, 0};
    CObjectPtr u(new CNameObject(szA));
    // UTF-16 input is stored as UTF-8, so the single unit 0x00C4 becomes the two bytes C3 84.
    EXPECT_STREQ(u->GetName(), "\xC3\x84");
    CObjectPtr n(new CNameObject(static_cast<char const*>(nullptr)));
    EXPECT_STREQ(n->GetName(), "");

    unsigned char const bytes[] = {'a', 0, 'b'};
    // The length is passed explicitly, so the zero byte in the middle is data and does not end the
    // string.
    CObjectPtr s(new CStringObject(bytes, 3));
    EXPECT_EQ(s->GetLength(), 3);
    EXPECT_EQ(s->GetStringValue()[1], 0);
    EXPECT_EQ(s->GetStringValue()[2], 'b');
    // With a null pointer the given length is disregarded and the string is empty.
    CObjectPtr e(new CStringObject(nullptr, 5));
    EXPECT_EQ(e->GetLength(), 0);
}

TEST(PdfObject, ObjectCountFollowsLifetimes)
{
    // Other objects may be alive in the process, so the count is compared with its value on entry
    // and not with 0.
    int32_t const nBefore = g_iObjCount.load();
    {
        CObjectPtr p = Dict();
        p->AddEntry("A", Int(1));
        EXPECT_EQ(g_iObjCount.load(), nBefore + 2);
        // The maximum may have been set by an earlier, larger test, so it has only a lower bound
        // here.
        EXPECT_GE(g_iMaxObjCount.load(), nBefore + 2);
    }
    EXPECT_EQ(g_iObjCount.load(), nBefore);
}

TEST(PdfObject, DeepNestingReleasesWithoutDeepRecursion)
{
    // Hundreds of thousands of nested containers would overflow the stack if each release recursed.
    constexpr int kDepth = 300000;
    int32_t const nBefore = g_iObjCount.load();
    {
        CObjectPtr pRoot(new CArrayObject);
        // A raw pointer is enough, because each child is owned by its parent once added and
        // outlives the local pChild.
        CObject* pCurrent = pRoot.get();
        for (int i = 0; i < kDepth; ++i) {
            // Kinds alternate, starting with a dictionary at i = 0, so the release has to pass
            // through both container types. The cast gives the two branches a common pointer type.
            CObjectPtr pChild(i % 2 ? static_cast<CObject*>(new CArrayObject) : new CDictionaryObject);
            if (pCurrent->IsArray())
                pCurrent->Add(pChild);
            else
                pCurrent->AddEntry("K", pChild);
            pCurrent = pChild.get();
        }
        // The extra one is the root, which was created before the loop.
        EXPECT_EQ(g_iObjCount.load(), nBefore + kDepth + 1);
    }
    EXPECT_EQ(g_iObjCount.load(), nBefore);
}

TEST(PdfObject, LockGuardOnDirectObjectsDoesNothing)
{
    CObjectPtr p = Dict();
    {
        CObjectLockGuard guard(p, true);
        EXPECT_FALSE(p->IsLocked());
    }
    CObjectLockGuard empty(CObjectPtr(), true);
    // The count is back to 1, so the guard left no reference behind.
    EXPECT_EQ(p->GetRefCount(), 1);
}
