// String lists and metadata dictionaries.
#include "capi_containers.h"
#include "capi_guard.h"

namespace {

char const g_szInvalidList[] = "The string list object must be valid.";
char const g_szIndexOutOfBounds[] = "Index out of bounds.";

bool EqualsAscii(unsigned short const* szText, char const* szAscii)
{
    for (;; ++szText, ++szAscii) {
        if (*szText != static_cast<unsigned char>(*szAscii))
            return false;
        if (*szText == 0)
            return true;
    }
}

} // namespace

bool IsStandardEntry(unsigned short const* szKey)
{
    static char const* const s_aKeys[] = {"Title",   "Author",  "Subject",  "Keywords", "CreationDate",
                                          "ModDate", "Creator", "Producer", "Trapped"};
    if (!szKey)
        return false;
    for (char const* szStandard : s_aKeys) {
        if (EqualsAscii(szKey, szStandard))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

TVorlex_StringList::~TVorlex_StringList()
{
    DoClose();
}

bool TVorlex_StringList::DoClose()
{
    m_entries.Clear();
    return true;
}

TVorlex_MetadataDictionary::~TVorlex_MetadataDictionary()
{
    DoClose();
}

bool TVorlex_MetadataDictionary::DoClose()
{
    m_entries.Clear();
    return true;
}

int TVorlex_MetadataDictionary::Next(int nPosition) const
{
    int const nEnd = m_entries.GetEnd();
    if (nPosition >= nEnd)
        return nEnd;
    return nPosition < 0 ? m_entries.GetBegin() : m_entries.GetNext(nPosition);
}

void TVorlex_MetadataDictionary::SetValueAt(int nPosition, unsigned short const* szValue)
{
    // The key is the map's own copy; it stays while the value is replaced.
    m_entries.AddEntry(m_entries.GetKey(nPosition), szValue);
}

void TVorlex_MetadataDictionary::RemoveAt(int nPosition)
{
    // The key is looked up before its copy is freed with the entry.
    m_entries.Delete(m_entries.GetKey(nPosition));
}

// ---------------------------------------------------------------------------

extern "C" {

VORLEX_API TVorlex_StringList* Vorlex_StringList_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlex_StringList*>(nullptr), [&] {
        TVorlex_StringList* pList = new TVorlex_StringList();
        pList->AddRef();
        return pList;
    });
}

VORLEX_API int Vorlex_StringList_GetCount(TVorlex_StringList* pStringList)
{
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(pStringList)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidList);
        return 0;
    }
    return pStringList->m_entries.size();
}

namespace {

bool CheckListIndex(RUV::CLastErrorSetter& setter, TVorlex_StringList* pStringList, int iIndex)
{
    if (!IsValidHandle(pStringList)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidList);
        return false;
    }
    if (iIndex < 0 || iIndex >= pStringList->m_entries.size()) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szIndexOutOfBounds);
        return false;
    }
    return true;
}

} // namespace

VORLEX_API size_t Vorlex_StringList_GetW(TVorlex_StringList* pStringList, int iIndex, TVorlex_Char16* pBuffer,
                                         size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!CheckListIndex(setter, pStringList, iIndex))
        return 0;
    return GetTextExact(pStringList->m_entries[iIndex], pBuffer, nBufferSize);
}

VORLEX_API size_t Vorlex_StringList_GetA(TVorlex_StringList* pStringList, int iIndex, char* pBuffer,
                                         size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!CheckListIndex(setter, pStringList, iIndex))
        return 0;
    unsigned short const* szText = pStringList->m_entries[iIndex];
    if (!szText) {
        if (pBuffer && nBufferSize > 0)
            pBuffer[0] = 0;
        return 0;
    }
    return GetTextCut(szText, pBuffer, nBufferSize);
}

VORLEX_API int Vorlex_StringList_AddW(TVorlex_StringList* pStringList, const TVorlex_Char16* szString)
{
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(pStringList)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidList);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        pStringList->m_entries.Add(szString);
        return 1;
    });
}

VORLEX_API int Vorlex_StringList_AddA(TVorlex_StringList* pStringList, const char* szString)
{
    static unsigned short const s_szEmpty[] = {0};
    CTextHolder text(A2WDup(szString));
    return Vorlex_StringList_AddW(pStringList, text.Get() ? text.Get() : s_szEmpty);
}

// ---------------------------------------------------------------------------

VORLEX_API TVorlex_MetadataDictionary* Vorlex_MetadataDictionary_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlex_MetadataDictionary*>(nullptr), [&] {
        TVorlex_MetadataDictionary* pDictionary = new TVorlex_MetadataDictionary();
        pDictionary->AddRef();
        return pDictionary;
    });
}

namespace {

bool CheckDictionary(RUV::CLastErrorSetter& setter, TVorlex_MetadataDictionary* pDictionary)
{
    if (IsValidHandle(pDictionary))
        return true;
    SetApiError(setter, eVorlex_Error_IllegalState);
    return false;
}

bool CheckPosition(RUV::CLastErrorSetter& setter, TVorlex_MetadataDictionary* pDictionary, int it)
{
    if (!CheckDictionary(setter, pDictionary))
        return false;
    if (pDictionary->IsEntry(it))
        return true;
    SetApiError(setter, eVorlex_Error_IllegalArgument);
    return false;
}

// The value of the entry at the position; null, with the error set, for a position that
// is none or an entry without value.
unsigned short const* ValueAt(RUV::CLastErrorSetter& setter, TVorlex_MetadataDictionary* pDictionary, int it)
{
    if (!CheckPosition(setter, pDictionary, it))
        return nullptr;
    unsigned short const* szValue = pDictionary->m_entries.GetValue(it);
    if (!szValue)
        SetApiError(setter, eVorlex_Error_IllegalArgument);
    return szValue;
}

} // namespace

VORLEX_API int Vorlex_MetadataDictionary_GetCount(TVorlex_MetadataDictionary* pDictionary)
{
    RUV::CLastErrorSetter setter;
    if (!CheckDictionary(setter, pDictionary))
        return -1;
    return pDictionary->m_entries.GetCount();
}

VORLEX_API int Vorlex_MetadataDictionary_GetSize(TVorlex_MetadataDictionary* pDictionary)
{
    return Vorlex_MetadataDictionary_GetCount(pDictionary);
}

VORLEX_API int Vorlex_MetadataDictionary_GetBegin(TVorlex_MetadataDictionary* pDictionary)
{
    RUV::CLastErrorSetter setter;
    if (!CheckDictionary(setter, pDictionary))
        return -1;
    return pDictionary->Next(-1);
}

VORLEX_API int Vorlex_MetadataDictionary_GetEnd(TVorlex_MetadataDictionary* pDictionary)
{
    RUV::CLastErrorSetter setter;
    if (!CheckDictionary(setter, pDictionary))
        return -1;
    return pDictionary->m_entries.GetEnd();
}

VORLEX_API int Vorlex_MetadataDictionary_GetNext(TVorlex_MetadataDictionary* pDictionary, int it)
{
    RUV::CLastErrorSetter setter;
    if (!CheckDictionary(setter, pDictionary))
        return -1;
    // A position before the first slot continues from the start; past the end stays there.
    return pDictionary->Next(it);
}

VORLEX_API int Vorlex_MetadataDictionary_GetW(TVorlex_MetadataDictionary* pDictionary, const TVorlex_Char16* szKey)
{
    RUV::CLastErrorSetter setter;
    if (!CheckDictionary(setter, pDictionary))
        return -1;
    if (!szKey || IsStandardEntry(szKey)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return -1;
    }
    int const i = pDictionary->m_entries.GetIndex(szKey);
    if (i < 0)
        SetApiError(setter, eVorlex_Error_NotFound);
    return i;
}

VORLEX_API int Vorlex_MetadataDictionary_GetA(TVorlex_MetadataDictionary* pDictionary, const char* szKey)
{
    CTextHolder key(A2WDup(szKey));
    return Vorlex_MetadataDictionary_GetW(pDictionary, key.Get());
}

VORLEX_API size_t Vorlex_MetadataDictionary_GetKeyW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                    TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!CheckPosition(setter, pDictionary, it))
        return 0;
    return GetTextExact(pDictionary->m_entries.GetKey(it), pBuffer, nBufferSize);
}

VORLEX_API size_t Vorlex_MetadataDictionary_GetKeyA(TVorlex_MetadataDictionary* pDictionary, int it, char* pBuffer,
                                                    size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!CheckPosition(setter, pDictionary, it))
        return 0;
    return GetTextCut(pDictionary->m_entries.GetKey(it), pBuffer, nBufferSize);
}

VORLEX_API size_t Vorlex_MetadataDictionary_GetValueW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                      TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    unsigned short const* szValue = ValueAt(setter, pDictionary, it);
    return szValue ? GetTextExact(szValue, pBuffer, nBufferSize) : 0;
}

VORLEX_API size_t Vorlex_MetadataDictionary_GetValueA(TVorlex_MetadataDictionary* pDictionary, int it, char* pBuffer,
                                                      size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    unsigned short const* szValue = ValueAt(setter, pDictionary, it);
    return szValue ? GetTextCut(szValue, pBuffer, nBufferSize) : 0;
}

VORLEX_API int Vorlex_MetadataDictionary_SetW(TVorlex_MetadataDictionary* pDictionary, const TVorlex_Char16* szKey,
                                              const TVorlex_Char16* szValue)
{
    RUV::CLastErrorSetter setter;
    if (!CheckDictionary(setter, pDictionary))
        return 0;
    if (!szKey || !szValue || IsStandardEntry(szKey)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        pDictionary->m_entries.AddEntry(szKey, szValue);
        return 1;
    });
}

VORLEX_API int Vorlex_MetadataDictionary_SetA(TVorlex_MetadataDictionary* pDictionary, const char* szKey,
                                              const char* szValue)
{
    CTextHolder key(A2WDup(szKey));
    CTextHolder value(A2WDup(szValue));
    return Vorlex_MetadataDictionary_SetW(pDictionary, key.Get(), value.Get());
}

VORLEX_API int Vorlex_MetadataDictionary_SetValueW(TVorlex_MetadataDictionary* pDictionary, int it,
                                                   const TVorlex_Char16* szValue)
{
    RUV::CLastErrorSetter setter;
    if (!CheckPosition(setter, pDictionary, it))
        return 0;
    return GuardedCall(setter, 0, [&] {
        pDictionary->SetValueAt(it, szValue);
        return 1;
    });
}

VORLEX_API int Vorlex_MetadataDictionary_SetValueA(TVorlex_MetadataDictionary* pDictionary, int it,
                                                   const char* szValue)
{
    CTextHolder value(A2WDup(szValue));
    return Vorlex_MetadataDictionary_SetValueW(pDictionary, it, value.Get());
}

VORLEX_API int Vorlex_MetadataDictionary_Remove(TVorlex_MetadataDictionary* pDictionary, int it)
{
    RUV::CLastErrorSetter setter;
    if (!CheckPosition(setter, pDictionary, it))
        return 0;
    pDictionary->RemoveAt(it);
    return 1;
}

VORLEX_API int Vorlex_MetadataDictionary_Clear(TVorlex_MetadataDictionary* pDictionary)
{
    RUV::CLastErrorSetter setter;
    if (!CheckDictionary(setter, pDictionary))
        return 0;
    pDictionary->DoClose();
    return 1;
}

} // extern "C"
