/*
 * Collects the errors a handler reports and merges repeats into one counted record. Between Start
 * and Stop the recorder stands in as the handler's observer. ErrorCallback sorts the records by
 * key if needed, then finds the matching record by binary search or inserts a new one at its
 * place. Each record also carries its arrival index, so Sort can bring back the order of arrival.
 * The recorder owns its records until Clear deletes them or MoveErrors hands them to another
 * recorder.
 */
#include <rudadu/syntax/pdferrorrecorder.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstring.h>

#include <cstdlib>

namespace PDF {

namespace {

constexpr unsigned long c_nMessageSize = 512;

int IntProperty(RUV::CContextError* pError, char const* szName)
{
    RUV::CErrorProperty* pProperty = pError->GetProperties().Get(szName);
    return pProperty ? pProperty->GetInteger() : 0;
}

unsigned short const* TextProperty(RUV::CContextError* pError, char const* szName)
{
    RUV::CErrorProperty* pProperty = pError->GetProperties().Get(szName);
    return pProperty ? pProperty->GetString() : nullptr;
}

int CompareText(unsigned short const* a, unsigned short const* b)
{
    // Null and empty text compare equal, so a missing file or message cannot split a key.
    static unsigned short const c_empty[1] = {0};
    return ruv_wcscmp(a ? a : c_empty, b ? b : c_empty);
}

// The key of a record, or of an error not yet recorded.
struct CKey {
    TPDFErrorCode m_code;
    int m_nCategory;
    int m_nPage;
    unsigned short const* m_szMessage;
    unsigned short const* m_szFile;
};

int CompareKeys(CKey const& a, CKey const& b)
{
    if (a.m_code != b.m_code)
        return a.m_code < b.m_code ? -1 : 1;
    if (a.m_nCategory != b.m_nCategory)
        return a.m_nCategory < b.m_nCategory ? -1 : 1;
    if (a.m_nPage != b.m_nPage)
        return a.m_nPage < b.m_nPage ? -1 : 1;
    int const c = CompareText(a.m_szMessage, b.m_szMessage);
    if (c != 0)
        return c;
    return CompareText(a.m_szFile, b.m_szFile);
}

CKey KeyOf(CErrorRecorder::CError const* p)
{
    return CKey{p->m_code, p->m_nCategory, p->m_nPage, p->m_szMessage, p->m_szFile};
}

} // namespace

int errors_comp_i(void const* pA, void const* pB)
{
    // The array holds pointers, so the sort passes the address of each pointer.
    auto const* a = *static_cast<CErrorRecorder::CError const* const*>(pA);
    auto const* b = *static_cast<CErrorRecorder::CError const* const*>(pB);
    return a->m_nIndex < b->m_nIndex ? -1 : (a->m_nIndex > b->m_nIndex ? 1 : 0);
}

int errors_comp_callback(void const* pA, void const* pB)
{
    auto const* a = *static_cast<CErrorRecorder::CError const* const*>(pA);
    auto const* b = *static_cast<CErrorRecorder::CError const* const*>(pB);
    return CompareKeys(KeyOf(a), KeyOf(b));
}

CErrorRecorder::CError::~CError()
{
    std::free(m_szMessage);
    std::free(m_szContextDesc);
    std::free(m_szFile);
}

CErrorRecorder::CErrorRecorder(RUV::CErrorHandler* pHandler) noexcept
    : m_pHandler(RUV::IsObjectAddress(pHandler) ? pHandler : nullptr)
{
}

CErrorRecorder::~CErrorRecorder()
{
    // Gives the handler its earlier observer back first; otherwise it would keep pointing at a
    // destroyed recorder.
    Stop();
    Clear();
}

bool CErrorRecorder::Start()
{
    // A second call must not get here: it would save this recorder as its own predecessor. Without
    // a handler nothing is observed, yet the result is still true.
    if (!m_bStarted && m_pHandler) {
        m_pPrevious = m_pHandler->GetObserver();
        m_pHandler->SetObserver(this);
        m_bStarted = true;
    }
    return true;
}

void CErrorRecorder::Stop()
{
    if (!m_bStarted)
        return;
    if (m_pHandler)
        m_pHandler->SetObserver(m_pPrevious);
    m_pPrevious = nullptr;
    m_bStarted = false;
}

void CErrorRecorder::OnNewError(CError*) {}

void CErrorRecorder::Sort(TOrder order)
{
    if (order == eOrderIndex)
        m_errors.Sort(&errors_comp_i);
    else
        m_errors.Sort(&errors_comp_callback);
    m_order = order;
}

void CErrorRecorder::Clear() noexcept
{
    for (int i = 0; i < m_errors.size(); ++i)
        delete static_cast<CError*>(m_errors[i]);
    m_errors.Clear();
}

void CErrorRecorder::MoveErrors(CErrorRecorder& other)
{
    if (&other == this)
        return;
    int const nBase = m_errors.size();
    for (int i = 0; i < other.m_errors.size(); ++i) {
        auto* pRecord = static_cast<CError*>(other.m_errors[i]);
        // Shifts the moved records behind those already here: with 3 records present, index 0
        // becomes 3.
        pRecord->m_nIndex += nBase;
        m_errors.push_back(pRecord);
    }
    // Only the pointers are dropped, as the records now belong to this recorder.
    other.m_errors.Clear();
    m_order = eOrderNone;
}

void CErrorRecorder::ErrorCallback(RUV::CContextError* pError)
{
    if (!RUV::IsObjectAddress(pError))
        return;
    // The callback owns the error and deletes it on every way out, except for the shared memory
    // allocation error.
    struct CRelease {
        RUV::CContextError* m_p;
        ~CRelease()
        {
            if (static_cast<RUV::IError const*>(m_p) != RUV::CError::GetMemoryAllocateError())
                delete m_p;
        }
    } release{pError};

    // The binary search needs key order, which a Sort by index or MoveErrors may have undone.
    if (m_order != eOrderKey)
        Sort(eOrderKey);

    unsigned short szMessage[c_nMessageSize];
    szMessage[0] = 0;
    if (pError->FormatMessage(szMessage, c_nMessageSize) == 0)
        szMessage[0] = 0;
    szMessage[c_nMessageSize - 1] = 0;

    unsigned short const* szFile = TextProperty(pError, RUV::CError::g_szFile);
    if (!szFile)
        szFile = RUV::CErrorProperty::g_szNull;
    CKey const key{pError->GetCode(), IntProperty(pError, "PdfIssueCat"), IntProperty(pError, RUV::CError::g_szPageNo),
                   szMessage, szFile};
    unsigned short const* szContext = TextProperty(pError, "ContextDesc");

    // Binary search for the record with the same key, or the place of a new one.
    int lo = 0;
    int hi = m_errors.size();
    while (lo < hi) {
        int const mid = (lo + hi) / 2;
        int const c = CompareKeys(KeyOf(static_cast<CError const*>(m_errors[mid])), key);
        if (c == 0) {
            auto* pRecord = static_cast<CError*>(m_errors[mid]);
            ++pRecord->m_nCount;
            // The first context description seen is kept, and the object number is replaced along
            // with it so that both describe the same occurrence.
            if (!pRecord->m_szContextDesc && szContext) {
                pRecord->m_szContextDesc = RUV::DuplicateText(szContext);
                pRecord->m_nObjNo = IntProperty(pError, PDF::CError::g_szObjNo);
            }
            return;
        }
        // For records A, C, D and key B, hi drops to 1, then lo rises to 1, where B is inserted.
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }

    auto* pRecord = new CError;
    try {
        // The size before insertion serves as the arrival number.
        pRecord->m_nIndex = m_errors.size();
        pRecord->m_szMessage = RUV::DuplicateText(szMessage);
        pRecord->m_code = key.m_code;
        pRecord->m_nCategory = key.m_nCategory;
        pRecord->m_szContextDesc = RUV::DuplicateText(szContext);
        pRecord->m_nPage = key.m_nPage;
        pRecord->m_nObjNo = IntProperty(pError, PDF::CError::g_szObjNo);
        pRecord->m_nCount = 1;
        pRecord->m_szFile = RUV::DuplicateText(szFile);
        m_errors.Insert(lo);
        m_errors[lo] = pRecord;
    } catch (...) {
        // The array does not own the record yet if a copy or the insertion throws.
        delete pRecord;
        throw;
    }
    // Called for new keys only; repeats returned above.
    OnNewError(pRecord);
}

} // namespace PDF
