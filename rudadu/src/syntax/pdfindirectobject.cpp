#include <rudadu/syntax/pdfindirectobject.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

RUV::SelfDestructionTracker& CIndirectObject::s_selfDestructionTracker = RUV::SelfDestructionTracker::GetInstance();

// An address that is not an object's is stored as a null file, so the rest of the class only has
// to test m_pFile for null. A negative nPosition creates the object as already changed, with
// nothing to load.
CIndirectObject::CIndirectObject(int nObjNumber, int nGenNumber, CFile* pFile, long long nPosition,
                                 TObjStmCategory category)
    : m_nPosition(nPosition),
      m_pFile(RUV::IsObjectAddress(pFile) ? pFile : nullptr),
      m_nObjNumber(nObjNumber),
      m_nGenNumber(nGenNumber),
      m_category(category)
{
    RUV::SelfDestructionTracker::registerObject(m_releaseGuard);
}

// A special object has no number of its own: the number is -1 and the generation field carries the
// type. The -1 keeps it out of the cross-reference table, because OnSeek and OnSetDirty touch the
// table only for numbers above 0.
CIndirectObject::CIndirectObject(TSpecialType type, CFile* pFile, long long nPosition)
    : m_nPosition(nPosition),
      m_pFile(RUV::IsObjectAddress(pFile) ? pFile : nullptr),
      m_nObjNumber(-1),
      m_nGenNumber(type),
      m_category(eObjStmCategoryNone)
{
    RUV::SelfDestructionTracker::registerObject(m_releaseGuard);
}

CIndirectObject::~CIndirectObject()
{
    // The guard goes with the object: there is no entry to remove anywhere.
    DropValue();
}

// Installs the value without marking the object dirty, so loading can use it too. The old value is
// detached first and released last, so the member already holds the new value if that release
// leads back into this object.
void CIndirectObject::SetLoadedValue(CObjectPtr const& pValue)
{
    CObject* pOld = m_pValue.Detach();
    m_pValue = pValue;
    ReleaseChild(pOld);
}

void CIndirectObject::SetLoadedStreamObject(CObjectPtr const& pStreamObject)
{
    CObject* pOld = m_pStreamObject.Detach();
    m_pStreamObject = pStreamObject;
    ReleaseChild(pOld);
}

// Both members are emptied before either child is released, so nothing reached through a release
// finds a half-dropped object. The position stays as it is, which lets a clean object load again.
void CIndirectObject::DropValue() noexcept
{
    CObject* pValue = m_pValue.Detach();
    CObject* pStream = m_pStreamObject.Detach();
    ReleaseChild(pValue);
    ReleaseChild(pStream);
}

// Does nothing when a value is present, when the object is dirty (its file copy is outdated or
// does not exist), when there is no file, or for a special object. The result of the load is not
// reported; callers carry on with whatever value is there afterwards.
void CIndirectObject::EnsureLoaded()
{
    if (RUV::IsObjectAddress(m_pValue.get()) || m_nPosition < 0 || !m_pFile || IsSpecialObject())
        return;
    // The file's read epoch and load serial go into the test, so an earlier finding of "empty" is
    // judged against the file's present state rather than kept for good.
    if (IsKnownEmpty(m_pFile->GetReadEpoch(), m_pFile->GetLoadSerial()))
        return;
    m_pFile->LoadObject(CObjectPtr(this));
}

// Returns the value that a change is to be applied to. A dirty object without a value gets a new
// container, with bArray choosing its kind: OnAdd on a fresh object at position -1 creates an
// array, OnAddEntry a dictionary. A clean object is loaded instead, so the change is added to the
// existing contents. An existing value is returned whatever its kind; bArray is not checked
// against it.
CObject* CIndirectObject::PrepareChange(bool bArray)
{
    if (!RUV::IsObjectAddress(m_pValue.get())) {
        if (m_nPosition < 0) {
            if (bArray)
                m_pValue = new CArrayObject;
            else
                m_pValue = new CDictionaryObject;
        } else {
            EnsureLoaded();
        }
    }
    return m_pValue.get();
}

// ---------------------------------------------------------------------------------------
// Error context

RUV::CErrorHandler* CIndirectObject::OnGetErrorHandler()
{
    // Without a file the static form logs "No error context." and answers null.
    return RUV::IErrorContext::GetErrorHandler(m_pFile);
}

// The object number is added before the error is passed to the file, so the file's handler already
// sees which object it concerns. Without a file the error goes to the null context and no number
// is added.
void CIndirectObject::OnReportError(RUV::CContextError* pError)
{
    if (!m_pFile) {
        RUV::IErrorContext::ReportError(nullptr, pError);
        return;
    }
    if (RUV::IsObjectAddress(pError))
        OnAddContextInfo(pError);
    RUV::IErrorContext::ReportError(m_pFile, pError);
}

void CIndirectObject::OnReport(TPDFErrorCode code, va_list args)
{
    RUV::IErrorContext::ReportV(m_pFile, code, args);
}

void CIndirectObject::OnAddContextInfo(RUV::CContextError* pError)
{
    // Number 0 is not recorded.
    if (RUV::IsObjectAddress(pError) && m_nObjNumber != 0)
        pError->GetProperties().Add(CError::g_szObjNo, m_nObjNumber);
}

// ---------------------------------------------------------------------------------------
// Answered by the object itself

int CIndirectObject::OnGetType() const
{
    // The answer stays eIndirect whatever the value is; the kind of the value is asked with
    // OnIsArray, OnIsDictionary and the like, which load it.
    return eIndirect;
}

bool CIndirectObject::OnIsReference()
{
    return true;
}

int CIndirectObject::OnGetObjNumber() const
{
    return m_nObjNumber;
}

int CIndirectObject::OnGetGenNumber() const
{
    return m_nGenNumber;
}

CFile* CIndirectObject::OnGetFile() const
{
    return m_pFile;
}

long long CIndirectObject::OnTell() const
{
    return m_nPosition;
}

void* CIndirectObject::OnGetUserData()
{
    return m_pUserData;
}

void CIndirectObject::OnSetUserData(void* pData)
{
    m_pUserData = pData;
}

TObjStmCategory CIndirectObject::OnGetObjStmCategory() const
{
    return m_category;
}

void CIndirectObject::OnSetObjStmCategory(TObjStmCategory category)
{
    m_category = category;
}

bool CIndirectObject::OnIsDirty()
{
    return m_nPosition < 0;
}

bool CIndirectObject::OnIsLocked()
{
    return m_nLockCount > 0;
}

// Setting dirty gives up the file position, so from then on EnsureLoaded no longer reads this
// object. A value must therefore be loaded before the call, and the log entry reports a clean
// object for which that did not happen.
void CIndirectObject::OnSetDirty(bool bDirty)
{
    if (bDirty) {
        if (m_nPosition > 0 && !RUV::IsObjectAddress(m_pValue.get()))
            RUV_LOG_ERROR("SetDirty called for object that has not been loaded");
        m_nPosition = -1;
        return;
    }
    // Clearing the flag matters only for a dirty object; a known position is not overwritten.
    if (m_nPosition != -1)
        return;
    // The position comes back from the cross-reference table when the entry is in use. For
    // example, object 12 with an in-use entry at offset 4096 returns to 4096. Without a file, a
    // positive number or such an entry it becomes 0, which counts as clean.
    long long nPosition = 0;
    if (m_pFile && m_nObjNumber > 0) {
        CXRefTable::CEntry const& entry = m_pFile->GetXRefTable().GetEntry(m_nObjNumber);
        if (entry.m_type == CXRefTable::eInUse)
            nPosition = entry.m_nOffset;
    }
    m_nPosition = nPosition;
}

// ---------------------------------------------------------------------------------------
// Forwarded to the value

bool CIndirectObject::OnIsBoolean()
{
    EnsureLoaded();
    return m_pValue->IsBoolean();
}

bool CIndirectObject::OnIsInteger()
{
    EnsureLoaded();
    return m_pValue->IsInteger();
}

bool CIndirectObject::OnIsReal()
{
    EnsureLoaded();
    return m_pValue->IsReal();
}

bool CIndirectObject::OnIsString()
{
    EnsureLoaded();
    return m_pValue->IsString();
}

bool CIndirectObject::OnIsName()
{
    EnsureLoaded();
    return m_pValue->IsName();
}

bool CIndirectObject::OnIsArray()
{
    EnsureLoaded();
    return m_pValue->IsArray();
}

bool CIndirectObject::OnIsDictionary()
{
    EnsureLoaded();
    return m_pValue->IsDictionary();
}

// Decided by the stream object alone: the dictionary of a stream is held in m_pValue, so
// OnIsDictionary asks a different member.
bool CIndirectObject::OnIsStream()
{
    EnsureLoaded();
    return RUV::IsObjectAddress(m_pStreamObject.get());
}

bool CIndirectObject::OnGetBooleanValue()
{
    EnsureLoaded();
    return m_pValue->GetBooleanValue();
}

int CIndirectObject::OnGetIntegerValue()
{
    EnsureLoaded();
    return m_pValue->GetIntegerValue();
}

double CIndirectObject::OnGetRealValue()
{
    EnsureLoaded();
    return m_pValue->GetRealValue();
}

int CIndirectObject::OnGetLength()
{
    EnsureLoaded();
    return m_pValue->GetLength();
}

CString const& CIndirectObject::OnGetStringValue()
{
    EnsureLoaded();
    return m_pValue->GetStringValue();
}

char const* CIndirectObject::OnGetName()
{
    EnsureLoaded();
    return m_pValue->GetName();
}

CObjectPtr CIndirectObject::OnGetEntry(char const* szKey)
{
    EnsureLoaded();
    return m_pValue->GetEntry(szKey);
}

int CIndirectObject::OnGetIndex(char const* szKey)
{
    EnsureLoaded();
    return m_pValue->GetIndex(szKey);
}

int CIndirectObject::OnGetBegin()
{
    EnsureLoaded();
    return m_pValue->GetBegin();
}

int CIndirectObject::OnGetNext(int nPosition)
{
    EnsureLoaded();
    return m_pValue->GetNext(nPosition);
}

int CIndirectObject::OnGetEnd()
{
    EnsureLoaded();
    return m_pValue->GetEnd();
}

char const* CIndirectObject::OnGetKey(int nPosition)
{
    EnsureLoaded();
    return m_pValue->GetKey(nPosition);
}

CObjectPtr CIndirectObject::OnGetValue(int nPosition)
{
    EnsureLoaded();
    return m_pValue->GetValue(nPosition);
}

int CIndirectObject::OnGetSize()
{
    EnsureLoaded();
    return m_pValue->GetSize();
}

CObjectPtr CIndirectObject::OnGetAt(int nIndex)
{
    EnsureLoaded();
    return m_pValue->GetAt(nIndex);
}

TByteStream* CIndirectObject::OnGetStream()
{
    EnsureLoaded();
    return m_pStreamObject->GetStream();
}

CObjectPtr CIndirectObject::OnGetStreamObject()
{
    EnsureLoaded();
    return m_pStreamObject;
}

// A dirty object without a value answers with an empty pointer, and none is created here, unlike
// in PrepareChange.
CObjectPtr CIndirectObject::OnGetValueObject()
{
    if (!RUV::IsObjectAddress(m_pValue.get())) {
        if (m_nPosition < 0)
            return CObjectPtr();
        EnsureLoaded();
    }
    return m_pValue;
}

// ---------------------------------------------------------------------------------------
// Changes

int CIndirectObject::OnAddEntry(char const* szKey, CObjectPtr const& pValue)
{
    // The counted pointer keeps the container alive for the whole change, even if the member is
    // replaced meanwhile. The object is marked dirty only after the change, since marking it first
    // would stop PrepareChange from loading a clean object and give it an empty container. The
    // other changing methods keep the same order.
    CObjectPtr const pTarget(PrepareChange(false));
    int const nPosition = pTarget->AddEntry(szKey, pValue);
    OnSetDirty(true);
    return nPosition;
}

void CIndirectObject::OnDeleteEntry(char const* szKey)
{
    CObjectPtr const pTarget(PrepareChange(false));
    pTarget->DeleteEntry(szKey);
    OnSetDirty(true);
}

void CIndirectObject::OnSetAt(int nIndex, CObjectPtr const& pValue)
{
    CObjectPtr const pTarget(PrepareChange(true));
    pTarget->SetAt(nIndex, pValue);
    OnSetDirty(true);
}

void CIndirectObject::OnAdd(CObjectPtr const& pValue)
{
    CObjectPtr const pTarget(PrepareChange(true));
    pTarget->Add(pValue);
    OnSetDirty(true);
}

void CIndirectObject::OnSetSize(int nSize)
{
    CObjectPtr const pTarget(PrepareChange(true));
    pTarget->SetSize(nSize);
    OnSetDirty(true);
}

void CIndirectObject::OnInsert(int nIndex)
{
    CObjectPtr const pTarget(PrepareChange(true));
    pTarget->Insert(nIndex);
    OnSetDirty(true);
}

void CIndirectObject::OnDelete(int nIndex)
{
    CObjectPtr const pTarget(PrepareChange(true));
    pTarget->Delete(nIndex);
    OnSetDirty(true);
}

// The whole value is replaced, so the old one is not loaded first. The stream object is left
// untouched.
bool CIndirectObject::OnSetValueObject(CObjectPtr const& pValue)
{
    SetLoadedValue(pValue);
    OnSetDirty(true);
    return true;
}

bool CIndirectObject::OnSetStreamObject(CObjectPtr const& pStream)
{
    // A clean object is loaded first, so its dictionary is not lost when the object is
    // written with its new data.
    EnsureLoaded();
    SetLoadedStreamObject(pStream);
    OnSetDirty(true);
    return true;
}

// ---------------------------------------------------------------------------------------
// Loading, locking, storing

bool CIndirectObject::OnLoad()
{
    if (m_nPosition < 0 || !m_pFile)
        return false;
    return m_pFile->LoadObject(CObjectPtr(this));
}

// Loads first, so the value is there while the lock is held. As long as the count is above 0,
// OnUnload keeps the value and OnStore refuses a dirty object.
bool CIndirectObject::OnLock()
{
    EnsureLoaded();
    ++m_nLockCount;
    return true;
}

// Only lowers the count; the value is not dropped here, even at 0. Each call has to match an
// earlier OnLock.
bool CIndirectObject::OnUnlock()
{
    --m_nLockCount;
    return true;
}

void CIndirectObject::OnUnload()
{
    // A dirty value exists nowhere else, so it must stay until it is stored.
    if (m_nPosition >= 0 && m_nLockCount <= 0)
        DropValue();
}

// A clean object counts as stored and returns true at once. A special object, a negative
// generation, a held lock or a missing file gives false.
bool CIndirectObject::OnStore(bool bRecurse)
{
    if (IsSpecialObject() || m_nGenNumber < 0)
        return false;
    if (m_nPosition >= 0)
        return true;
    if (m_nLockCount > 0 || !m_pFile)
        return false;
    if (!m_pFile->StoreObject(CObjectPtr(this), bRecurse))
        return false;
    // The value is dropped only after the file has accepted the object; a failed store returns
    // earlier and keeps the changes in memory.
    m_pStreamObject->Unload();
    DropValue();
    return true;
}

// Records where the object lies in the file and, for a positive number, enters it in the
// cross-reference table. Object 12 of generation 0 sought to 4096 becomes an in-use entry 12 with
// offset 4096. A position of 0 or above also makes the object clean.
void CIndirectObject::OnSeek(long long nPosition)
{
    m_nPosition = nPosition;
    if (!m_pFile || m_nObjNumber <= 0)
        return;
    CXRefTable& table = m_pFile->GetXRefTable();
    CXRefTable::CEntry& entry = table.CreateEntry(m_nObjNumber);
    entry.m_nGeneration = m_nGenNumber;
    entry.m_type = CXRefTable::eInUse;
    entry.m_nOffset = nPosition;
    CIndirectObject* pOther = entry.m_pObject;
    if (pOther && pOther != this && pOther->m_nPosition != nPosition) {
        // Another instance of the same number: it drops its value and follows, unless it
        // holds changes of its own, which stay to be written.
        if (pOther->m_nPosition >= 0) {
            // Unload comes before the new position. A locked instance keeps its value, but its
            // position still follows.
            pOther->Unload();
            pOther->m_nPosition = nPosition;
        }
    }
}

// Two ordinary references are equal when number and file agree, even as separate instances; the
// generation is not compared. A special object equals only itself. A null object equals only a
// reference with number 0 and no file.
bool CIndirectObject::OnIsEqual(CObject const& other)
{
    CObject const* pOther = &other;
    if (IsSpecialObject())
        return pOther == this;
    if (!RUV::IsObjectAddress(pOther) || pOther->GetType() == eNull)
        return m_nObjNumber == 0 && !m_pFile;
    return pOther->GetObjNumber() == m_nObjNumber && pOther->GetFile() == m_pFile;
}

bool CIndirectObject::OnIsNotEqual(CObject const& other)
{
    return !OnIsEqual(other);
}

// When the count falls to 1, the value is unloaded to free memory; OnUnload still spares dirty and
// locked objects. This happens only while the tracker's mutex is held, and the lock is returned so
// that the caller goes on holding it.
RUV::PreReleaseLock CIndirectObject::OnRefCountChangeLow(int32_t nNewCount)
{
    RUV::PreReleaseLock lock = RUV::SelfDestructionTracker::lock(m_releaseGuard);
    if (lock.HasMutex() && nNewCount == 1 && m_nGenNumber >= 0)
        OnUnload();
    return lock;
}

} // namespace PDF
