/*
 * Models PDF values as reference-counted objects behind one interface. Public calls that return
 * counted pointers test Valid first and then go to an On method, whose base version gives a
 * neutral answer such as 0, false or an empty pointer, so that a kind overrides just what it
 * supports. Calls through an empty pointer reach one shared null receiver with the same answers.
 * Arrays and dictionaries own a reference to each stored object and give it back through
 * ReleaseChild, which keeps a queue per thread to bound recursion. The guards at the end pair Lock
 * with Unlock.
 */
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace PDF {

// Objects constructed and not yet destroyed. The CObject constructor and destructor keep it, and
// the null receiver takes itself out again.
std::atomic<std::int32_t> g_iObjCount{0};
// Highest value g_iObjCount has been seen to reach; CountConstruction raises it and destruction
// leaves it alone.
std::atomic<std::int32_t> g_iMaxObjCount{0};

CObjectPtr const CObjectPtr::Null;

namespace {

// The receiver of every operation through an empty pointer: a kind without kind (type
// 0) that keeps every neutral answer. It lives for the whole process and ignores
// reference counting.
class CNullReceiver final : public CObject {
public:
    // The base constructor has already counted this object, so one is subtracted to leave the
    // count as it was.
    CNullReceiver() noexcept
    {
        // Not an object of any document.
        g_iObjCount.store(g_iObjCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }

protected:
    int OnGetType() const override { return eNull; }
    // Both halves of the counting are empty, so no surplus release can destroy the receiver while
    // other empty pointers still use it.
    void OnAddRef() override {}
    void OnRelease() override {}
};

// Releases that a container makes while it is itself being released nest as deep as the
// object graph; beyond this depth they are queued and made by the outermost release.
constexpr int c_nMaxReleaseDepth = 48;

// m_nDepth is the number of ReleaseChild calls now running on the thread. Each pointer in
// m_pending stands for one reference still to be given back.
struct CReleaseQueue {
    int m_nDepth = 0;
    std::vector<CObject*> m_pending;
};

// One queue per thread: depth and pending releases belong to a single call stack, so no lock is
// needed.
thread_local CReleaseQueue t_releaseQueue;

void CountConstruction() noexcept
{
    int32_t const n = g_iObjCount.load(std::memory_order_relaxed) + 1;
    g_iObjCount.store(n, std::memory_order_relaxed);
    if (n > g_iMaxObjCount.load(std::memory_order_relaxed))
        g_iMaxObjCount.store(n, std::memory_order_relaxed);
}

// The length includes the terminating zero, so "N" counts 2 bytes. Lookup, insertion and deletion
// must all use this length, or the same key would not be found again.
unsigned long KeyLength(char const* szKey) noexcept
{
    return static_cast<unsigned long>(std::strlen(szKey) + 1);
}

// Gives the caller a reference of its own, to be stored in a container or handed to ReleaseChild.
// An empty pointer becomes nullptr, which containers store as a null value.
CObject* AddRefOf(CObjectPtr const& p) noexcept
{
    CObject* pObject = p.get();
    if (!RUV::IsObjectAddress(pObject))
        return nullptr;
    pObject->AddRef();
    return pObject;
}

// Truncation toward zero into the 64-bit range (NaN gives 0).
long long TruncateReal(double d) noexcept
{
    // NaN must be sorted out first: it fails both range tests below, and converting it to an
    // integer is undefined.
    if (std::isnan(d))
        return 0;
    // As a double this constant is 2^63, one more than INT64_MAX, so the test must be >= to keep
    // 2^63 itself away from the cast.
    if (d >= 9223372036854775807.0)
        return INT64_MAX;
    if (d <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<long long>(d);
}

// Keeps the low 32 bits and reads them as signed: 4294967297 gives 1, 2147483648 gives
// -2147483648, and -1 stays -1.
int LowWord(long long n) noexcept
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
}

} // namespace

// ---------------------------------------------------------------------------------------
// CObjectPtr and its proxy

CObject* CObjectPtr::GetNullReceiver() noexcept
{
    // Built once and never destroyed, so releases during process exit still find it.
    static CObject* const s_pReceiver = new CNullReceiver;
    return s_pReceiver;
}

// Each step of a chain such as p["A"]["B"] wraps its result in a new proxy. If "A" is missing, the
// next lookup goes through an empty pointer and ends in a neutral answer instead of a null access.
CObjectPtr::CProxy CObjectPtr::operator[](char const* szKey) const
{
    return CProxy(operator->()->GetEntry(szKey));
}

CObjectPtr::CProxy CObjectPtr::CProxy::operator[](char const* szKey) const
{
    return CProxy(m_p->GetEntry(szKey));
}

CObjectPtr::CProxy CObjectPtr::CProxy::At(int nIndex) const
{
    return CProxy(m_p->GetAt(nIndex));
}

CObjectPtr CObjectPtr::CProxy::GetValue(int nPosition) const
{
    return m_p->GetValue(nPosition);
}

CObjectPtr CObjectPtr::CProxy::GetValueObject() const
{
    return m_p->GetValueObject();
}

// Takes over pError: it is either passed on with the object or deleted here, so the caller must
// not use it afterwards.
void CObjectPtr::CProxy::ReportError(RUV::CContextError* pError) const
{
    if (!RUV::IsObjectAddress(pError))
        return;
    CObject* pObject = m_p.get();
    if (RUV::IsObjectAddress(pObject)) {
        RUV::IErrorContext::ReportError(pObject, pError);
        return;
    }
    // With no object to report through, just the code reaches the log. It has to be read before
    // the error is deleted.
    RUV_LOG_INFO("Error {:#08X} not reported.", pError->GetCode());
    delete pError;
}

// ---------------------------------------------------------------------------------------
// CObject: public operations that build counted results, and the neutral answers

CObject::CObject() noexcept
{
    CountConstruction();
}

CObject::~CObject()
{
    g_iObjCount.store(g_iObjCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

// Compares byte by byte, so case matters. A null argument, an object that is not valid and an
// object without a name all give false.
bool CObject::NameIs(char const* szName)
{
    if (!Valid() || !szName)
        return false;
    char const* szMine = OnGetName();
    return szMine && std::strcmp(szMine, szName) == 0;
}

// Like the wrappers that follow, this asks Valid before the virtual call, so an override of the On
// method can rely on a valid object and the caller gets an empty pointer otherwise.
CObjectPtr CObject::GetEntry(char const* szKey)
{
    return Valid() ? OnGetEntry(szKey) : CObjectPtr();
}

CObjectPtr CObject::GetValue(int nPosition)
{
    return Valid() ? OnGetValue(nPosition) : CObjectPtr();
}

CObjectPtr CObject::GetAt(int nIndex)
{
    return Valid() ? OnGetAt(nIndex) : CObjectPtr();
}

CByteStreamPtr CObject::GetSinkFilter(TByteStream* pOutput)
{
    return Valid() ? OnGetSinkFilter(pOutput) : CByteStreamPtr();
}

CByteStreamPtr CObject::GetDecodedStream()
{
    return Valid() ? OnGetDecodedStream() : CByteStreamPtr();
}

CByteStreamPtr CObject::GetEncodeFilter(char const* szFilter, CObjectPtr const& pDecodeParms)
{
    return Valid() ? OnGetEncodeFilter(szFilter, pDecodeParms) : CByteStreamPtr();
}

CObjectPtr CObject::GetStreamObject()
{
    return Valid() ? OnGetStreamObject() : CObjectPtr();
}

CObjectPtr CObject::GetValueObject()
{
    return Valid() ? OnGetValueObject() : CObjectPtr();
}

CObjectPtr CObject::operator[](char const* szKey)
{
    return GetEntry(szKey);
}

CObjectPtr CObject::operator[](int nIndex)
{
    return GetAt(nIndex);
}

// Gives back one reference that the caller owned; null is ignored, so containers can pass empty
// slots. With 100 arrays nested in each other, destroying the outermost releases 48 levels by
// recursion and queues the next one. The stack then unwinds to the first call, which releases the
// queued array and so starts again from a shallow stack.
void CObject::ReleaseChild(CObject* pChild) noexcept
{
    if (!RUV::IsObjectAddress(pChild))
        return;
    CReleaseQueue& queue = t_releaseQueue;
    // Deep in the recursion the reference is only noted down. The object stays alive until the
    // outermost call on this thread gets to it.
    if (queue.m_nDepth >= c_nMaxReleaseDepth) {
        try {
            queue.m_pending.push_back(pChild);
            return;
        } catch (...) {
            // No room to queue it: release it here after all.
        }
    }
    ++queue.m_nDepth;
    pChild->Release();
    // Depth 1 means that no other ReleaseChild is running on this thread, so this call has to
    // empty the queue.
    if (queue.m_nDepth == 1) {
        while (!queue.m_pending.empty()) {
            // The pointer is taken out before the release, because the release may destroy a
            // container that pushes to the same vector and moves its storage.
            CObject* pNext = queue.m_pending.back();
            queue.m_pending.pop_back();
            pNext->Release();
        }
        // A long chain may have grown the queue; give the memory back.
        if (queue.m_pending.capacity() > 4096)
            std::vector<CObject*>().swap(queue.m_pending);
    }
    // Lowered only after the queue is empty: while it drains, nested calls see a depth of at least
    // 1 and leave the draining to this one.
    --queue.m_nDepth;
}

RUV::CErrorHandler* CObject::OnGetErrorHandler()
{
    return nullptr;
}

// The object receives ownership of the error, and with no handler to pass it to, deletes it. The
// error that GetMemoryAllocateError returns is recognized by its address and left alone.
void CObject::OnReportError(RUV::CContextError* pError)
{
    if (RUV::IsObjectAddress(pError) && static_cast<RUV::IError const*>(pError) != RUV::CError::GetMemoryAllocateError())
        delete pError;
}

void CObject::OnReport(TPDFErrorCode, va_list) {}

void CObject::OnAddContextInfo(RUV::CContextError*) {}

bool CObject::OnIsDirty()
{
    return false;
}

void CObject::OnSetDirty(bool) {}

bool CObject::OnIsValid() const
{
    return true;
}

// The base answers false here and in OnIsNotEqual too, so neither result may be derived by
// negating the other unless a kind overrides them.
bool CObject::OnIsEqual(CObject const&)
{
    return false;
}

bool CObject::OnIsNotEqual(CObject const&)
{
    return false;
}

bool CObject::OnIsBoolean()
{
    return false;
}

bool CObject::OnIsInteger()
{
    return false;
}

bool CObject::OnIsReal()
{
    return false;
}

bool CObject::OnIsString()
{
    return false;
}

bool CObject::OnIsName()
{
    return false;
}

bool CObject::OnIsArray()
{
    return false;
}

bool CObject::OnIsDictionary()
{
    return false;
}

bool CObject::OnIsStream()
{
    return false;
}

bool CObject::OnIsReference()
{
    return false;
}

bool CObject::OnIsSpecial()
{
    return false;
}

bool CObject::OnGetBooleanValue()
{
    return false;
}

int CObject::OnGetIntegerValue()
{
    return 0;
}

double CObject::OnGetRealValue()
{
    return 0.0;
}

int CObject::OnGetLength()
{
    return 0;
}

CString const& CObject::OnGetStringValue()
{
    return CString::Null;
}

char const* CObject::OnGetName()
{
    return nullptr;
}

CObjectPtr CObject::OnGetEntry(char const*)
{
    return CObjectPtr();
}

// -1 stands for "no such key", as 0 is a usable position.
int CObject::OnGetIndex(char const*)
{
    return -1;
}

// Begin and end are both 0 here, so a loop over the entries of something that is no dictionary
// runs zero times.
int CObject::OnGetBegin()
{
    return 0;
}

int CObject::OnGetNext(int)
{
    return 0;
}

int CObject::OnGetEnd()
{
    return 0;
}

char const* CObject::OnGetKey(int)
{
    return nullptr;
}

CObjectPtr CObject::OnGetValue(int)
{
    return CObjectPtr();
}

int CObject::OnAddEntry(char const*, CObjectPtr const&)
{
    return -1;
}

void CObject::OnDeleteEntry(char const*) {}

int CObject::OnGetSize()
{
    return 0;
}

CObjectPtr CObject::OnGetAt(int)
{
    return CObjectPtr();
}

void CObject::OnSetAt(int, CObjectPtr const&) {}

void CObject::OnAdd(CObjectPtr const&) {}

void CObject::OnSetSize(int) {}

void CObject::OnInsert(int) {}

void CObject::OnDelete(int) {}

TByteStream* CObject::OnGetStream()
{
    return nullptr;
}

// Falls back on the ordinary stream, so a kind that overrides OnGetStream alone answers both calls
// alike.
TByteStream* CObject::OnGetSourceStream()
{
    return OnGetStream();
}

CByteStreamPtr CObject::OnGetSinkFilter(TByteStream*)
{
    return CByteStreamPtr();
}

int CObject::OnGetObjNumber() const
{
    return 0;
}

int CObject::OnGetGenNumber() const
{
    return 0;
}

CFile* CObject::OnGetFile() const
{
    return nullptr;
}

// Integers and reals override this to hand out their value in 64 bits, since OnGetIntegerValue has
// room for an int only.
long long CObject::OnTell() const
{
    return 0;
}

void CObject::OnSeek(long long) {}

CByteStreamPtr CObject::OnGetDecodedStream()
{
    return CByteStreamPtr();
}

CByteStreamPtr CObject::OnGetEncodeFilter(char const*, CObjectPtr const&)
{
    return CByteStreamPtr();
}

bool CObject::OnEncode(TByteStream*, char const*, CObjectPtr const&)
{
    return false;
}

CObjectPtr CObject::OnGetStreamObject()
{
    return CObjectPtr();
}

bool CObject::OnSetStreamObject(CObjectPtr const&)
{
    return false;
}

CObjectPtr CObject::OnGetValueObject()
{
    return CObjectPtr();
}

bool CObject::OnSetValueObject(CObjectPtr const&)
{
    return false;
}

bool CObject::OnStore(bool)
{
    return false;
}

bool CObject::OnLock()
{
    return false;
}

bool CObject::OnUnlock()
{
    return false;
}

bool CObject::OnIsLocked()
{
    return false;
}

// True, unlike most neutral answers: an object with nothing to load counts as loaded.
bool CObject::OnLoad()
{
    return true;
}

void CObject::OnUnload() {}

void* CObject::OnGetUserData()
{
    return nullptr;
}

void CObject::OnSetUserData(void*) {}

TObjStmCategory CObject::OnGetObjStmCategory() const
{
    return eObjStmCategoryNone;
}

void CObject::OnSetObjStmCategory(TObjStmCategory) {}

// ---------------------------------------------------------------------------------------
// Booleans and numbers

CBooleanObject::~CBooleanObject() = default;

int CBooleanObject::OnGetType() const
{
    return eBoolean;
}

bool CBooleanObject::OnIsBoolean()
{
    return true;
}

bool CBooleanObject::OnGetBooleanValue()
{
    return m_bValue;
}

CIntegerObject::~CIntegerObject() = default;

int CIntegerObject::OnGetType() const
{
    return eInteger;
}

bool CIntegerObject::OnIsInteger()
{
    return true;
}

// Returns the low 32 bits, not a clamped value: 4294967298 gives 2. Callers that need the full
// range use OnTell.
int CIntegerObject::OnGetIntegerValue()
{
    return LowWord(m_nValue);
}

// Whole numbers are exact up to 2^53; beyond that the nearest double is returned, so
// 9007199254740993 becomes 9007199254740992.
double CIntegerObject::OnGetRealValue()
{
    return static_cast<double>(m_nValue);
}

long long CIntegerObject::OnTell() const
{
    return m_nValue;
}

CRealObject::~CRealObject() = default;

int CRealObject::OnGetType() const
{
    return eReal;
}

bool CRealObject::OnIsReal()
{
    return true;
}

// Cuts toward zero first and then takes the low word: 3.9 gives 3 and -3.9 gives -3, while 1e20 is
// limited to INT64_MAX, whose low word reads as -1.
int CRealObject::OnGetIntegerValue()
{
    return LowWord(TruncateReal(m_dValue));
}

double CRealObject::OnGetRealValue()
{
    return m_dValue;
}

long long CRealObject::OnTell() const
{
    return TruncateReal(m_dValue);
}

// ---------------------------------------------------------------------------------------
// Strings and names

CStringObject::CStringObject(unsigned char const* pBytes, int nLength)
{
    // The sign is tested before the cast, as a negative length would turn into a huge unsigned
    // one. Without bytes the value stays as constructed.
    if (pBytes && nLength > 0)
        m_value.Copy(pBytes, static_cast<unsigned long>(nLength));
}

CStringObject::~CStringObject() = default;

int CStringObject::OnGetType() const
{
    return eString;
}

bool CStringObject::OnIsString()
{
    return true;
}

// Goes through the virtual getter rather than m_value, so a deriving class that supplies another
// string gets the matching length.
int CStringObject::OnGetLength()
{
    return OnGetStringValue().GetLength();
}

CString const& CStringObject::OnGetStringValue()
{
    return m_value;
}

// Converts in two passes: the first, without a buffer, gives the number of bytes needed, and the
// second fills a buffer of that size. If either returns 0, m_name stays as constructed.
CNameObject::CNameObject(unsigned short const* szName)
{
    if (!szName) {
        m_name = static_cast<char const*>(nullptr);
        return;
    }
    // A length of -1 means that the input ends at its terminating zero; the byte count then has
    // room for a zero as well.
    size_t const nBytes = UTF16_to_UTF8(szName, static_cast<size_t>(-1), nullptr, 0);
    if (nBytes == 0)
        return;
    RUV::CBuffer<char, false, 32> utf8;
    utf8.resize(nBytes);
    if (UTF16_to_UTF8(szName, static_cast<size_t>(-1), utf8.data(), nBytes) == 0)
        return;
    utf8[nBytes - 1] = 0;
    m_name = utf8.data();
}

CNameObject::~CNameObject() = default;

int CNameObject::OnGetType() const
{
    return eName;
}

bool CNameObject::OnIsName()
{
    return true;
}

char const* CNameObject::OnGetName()
{
    return m_name;
}

// ---------------------------------------------------------------------------------------
// Arrays

CArrayObject::~CArrayObject()
{
    // Each slot owns one reference, which is given back before the slots themselves go. Null
    // elements are skipped by ReleaseChild.
    int const n = m_elements.size();
    for (int i = 0; i < n; ++i)
        ReleaseChild(ElementAt(i));
    m_elements.Clear();
}

int CArrayObject::OnGetType() const
{
    return eArray;
}

bool CArrayObject::OnIsArray()
{
    return true;
}

int CArrayObject::OnGetSize()
{
    return m_elements.size();
}

// An index out of range and a stored null element both give an empty pointer; compare with
// OnGetSize to tell them apart.
CObjectPtr CArrayObject::OnGetAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_elements.size())
        return CObjectPtr();
    return CObjectPtr(ElementAt(nIndex));
}

void CArrayObject::OnSetAt(int nIndex, CObjectPtr const& pValue)
{
    if (nIndex < 0 || nIndex >= m_elements.size())
        return;
    // The new reference is taken before the old one is given back. Setting an element to the
    // object it already holds could otherwise destroy that object in between.
    CObject* pNew = AddRefOf(pValue);
    CObject* pOld = ElementAt(nIndex);
    m_elements[nIndex] = pNew;
    // Released last, when the slot already holds its new value, so code run by the release does
    // not meet the old pointer there.
    ReleaseChild(pOld);
}

void CArrayObject::OnAdd(CObjectPtr const& pValue)
{
    CObject* pNew = AddRefOf(pValue);
    // The array owns the new reference only once the push has succeeded; on failure it is given
    // back before the exception goes on.
    try {
        m_elements.push_back(pNew);
    } catch (...) {
        ReleaseChild(pNew);
        throw;
    }
}

// Shrinking gives back the references of the elements cut off, from the end: going from 5 to 3
// releases elements 4 and 3. A negative size empties the array.
void CArrayObject::OnSetSize(int nSize)
{
    if (nSize < 0)
        nSize = 0;
    int const nOld = m_elements.size();
    if (nSize < nOld) {
        for (int i = nOld - 1; i >= nSize; --i) {
            CObject* pOld = ElementAt(i);
            // The slot is cleared before the release, so the array holds no pointer to an object
            // that may just have been destroyed.
            m_elements[i] = nullptr;
            ReleaseChild(pOld);
        }
    }
    m_elements.SetSize(nSize);
}

void CArrayObject::OnInsert(int nIndex)
{
    // An index equal to the size is allowed and opens a slot at the end. No value is passed here;
    // OnSetAt puts it in afterwards.
    if (nIndex < 0 || nIndex > m_elements.size())
        return;
    m_elements.Insert(nIndex);
}

void CArrayObject::OnDelete(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_elements.size())
        return;
    // The pointer is saved before its slot disappears, and released when the array is consistent
    // again.
    CObject* pOld = ElementAt(nIndex);
    m_elements.Delete(nIndex);
    ReleaseChild(pOld);
}

// ---------------------------------------------------------------------------------------
// Dictionaries

CDictionaryObject::~CDictionaryObject()
{
    Clear();
}

void CDictionaryObject::Clear()
{
    // Walks the positions up to the end rather than the keys, and clears each value before
    // releasing it. The map is emptied last.
    int const nEnd = m_map.GetEnd();
    for (int i = 0; i < nEnd; ++i) {
        auto* pValue = static_cast<CObject*>(m_map.GetValue(i));
        m_map.SetValue(i, nullptr);
        ReleaseChild(pValue);
    }
    m_map.Clear();
}

int CDictionaryObject::OnGetType() const
{
    return eDictionary;
}

bool CDictionaryObject::OnIsDictionary()
{
    return true;
}

CObjectPtr CDictionaryObject::OnGetEntry(char const* szKey)
{
    if (!szKey)
        return CObjectPtr();
    return CObjectPtr(static_cast<CObject*>(m_map.GetEntry(szKey, KeyLength(szKey))));
}

// A key whose value is null counts as absent, as OnAddEntry with an empty pointer leaves such an
// entry behind.
int CDictionaryObject::OnGetIndex(char const* szKey)
{
    if (!szKey)
        return -1;
    int const i = m_map.GetIndex(szKey, KeyLength(szKey));
    if (i < 0 || !m_map.GetValue(i))
        return -1;
    return i;
}

int CDictionaryObject::OnGetBegin()
{
    return OnGetNext(-1);
}

// Any negative position starts from the beginning, which is how OnGetBegin uses it. Entries with a
// null value are stepped over, and the result after the last one equals OnGetEnd, so loops can
// test for that.
int CDictionaryObject::OnGetNext(int nPosition)
{
    int const nEnd = m_map.GetEnd();
    int i = nPosition < 0 ? m_map.GetBegin() : m_map.GetNext(nPosition);
    while (i < nEnd && !m_map.GetValue(i))
        i = m_map.GetNext(i);
    return i < nEnd ? i : nEnd;
}

int CDictionaryObject::OnGetEnd()
{
    return m_map.GetEnd();
}

char const* CDictionaryObject::OnGetKey(int nPosition)
{
    return static_cast<char const*>(m_map.GetKey(nPosition));
}

CObjectPtr CDictionaryObject::OnGetValue(int nPosition)
{
    return CObjectPtr(static_cast<CObject*>(m_map.GetValue(nPosition)));
}

// Adds the key or replaces its value and returns the position of the entry, or -1 for a null key.
int CDictionaryObject::OnAddEntry(char const* szKey, CObjectPtr const& pValue)
{
    if (!szKey)
        return -1;
    unsigned long const nLength = KeyLength(szKey);
    CObject* pNew = AddRefOf(pValue);
    // One hash and one probe whether the key is new or present.
    bool bAdded = false;
    int nEntry;
    try {
        nEntry = m_map.Insert(szKey, nLength, pNew, bAdded);
    } catch (...) {
        ReleaseChild(pNew);
        throw;
    }
    // Insert left the value of a present key as it was, so the exchange is made here. The new
    // reference is already held, so adding the same object again is harmless.
    if (!bAdded) {
        auto* pOld = static_cast<CObject*>(m_map.GetValue(nEntry));
        m_map.SetValue(nEntry, pNew);
        ReleaseChild(pOld);
    }
    return nEntry;
}

void CDictionaryObject::OnDeleteEntry(char const* szKey)
{
    if (!szKey)
        return;
    // Delete hands back the value the map held, whose reference now has to be given up.
    ReleaseChild(static_cast<CObject*>(m_map.Delete(szKey, KeyLength(szKey))));
}

int CDictionaryObject::OnGetSize()
{
    return m_map.GetCount();
}

void* CDictionaryObject::OnGetUserData()
{
    return m_pUserData;
}

// The pointer is just stored: the old one is not freed here, and Clear does not touch it either.
void CDictionaryObject::OnSetUserData(void* pData)
{
    m_pUserData = pData;
}

// ---------------------------------------------------------------------------------------
// CObjectLockGuard

CObjectLockGuard::CObjectLockGuard(CObjectPtr const& pObject, bool bUnload) : m_pObject(pObject), m_bUnload(bUnload)
{
    if (RUV::IsObjectAddress(m_pObject.get()))
        m_pObject->Lock();
}

CObjectLockGuard::~CObjectLockGuard()
{
    if (RUV::IsObjectAddress(m_pObject.get())) {
        // Unlocked first, so that Unload meets an object this guard no longer holds locked.
        m_pObject->Unlock();
        if (m_bUnload)
            m_pObject->Unload();
    }
}

CLockingStoreGuard::CLockingStoreGuard(CObjectPtr const& pObject, bool bStore) : m_pObject(pObject), m_bStore(bStore)
{
    if (RUV::IsObjectAddress(m_pObject.get()))
        m_pObject->Lock();
}

// Does nothing more if Release was called earlier, since that leaves m_pObject empty.
CLockingStoreGuard::~CLockingStoreGuard()
{
    Release();
}

void CLockingStoreGuard::Release()
{
    if (!RUV::IsObjectAddress(m_pObject.get()))
        return;
    // The member is emptied before the calls below, so a second Release, or the destructor after
    // an exception, cannot unlock twice. The local pointer keeps the object for the store.
    CObjectPtr const pObject = static_cast<CObjectPtr&&>(m_pObject);
    m_pObject = CObjectPtr();
    pObject->Unlock();
    // A failed store leaves the object dirty: its file writes it with the rest.
    if (m_bStore)
        pObject->Store(true);
}

} // namespace PDF
