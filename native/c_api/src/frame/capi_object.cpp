// The handle base and the library-wide handle functions.
#include "capi.h"

#include <duzuru/core/ruvhash.h>

// Supplies the base behaviour of handle comparison and the library-wide functions for reference
// counting, equality and hashing. Comparison takes two steps: a class's Equals calls
// OnEquals(this) on the other handle, and the static type of this picks the overload. The
// overloads here answer false, so handles of different classes are unequal unless a class
// overrides the one for its own type. The exported functions test the address before they touch
// the object.
bool CApiObject::OnEquals(TVorlex_HttpClientHandler*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlex_StringList*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlex_MetadataDictionary*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf_Document*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf_Metadata*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf_SignatureField*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf_SignatureFieldList*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf_Revision*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf_MetadataSettings*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf_Encryption*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdf_OutputOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage_Document*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage_Page*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage_PageList*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexImage_DocumentList*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexExtraction_TextOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexExtraction_Extractor*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexObfuscation_Processor*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexObfuscationProfiles_EBill*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexDocumentAssembly_PageCopyOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexDocumentAssembly_DocumentCopyOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexDocumentAssembly_DocumentAssembler*)
{
    return false;
}

int32_t CApiObject::HashAddress(void const* p)
{
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    // Hashes the bytes of the pointer itself, not what it points to. Equal addresses give equal
    // hashes, and null is a valid input.
    crc.ContinueHash(&p, sizeof(p));
    return static_cast<int32_t>(crc.GetValue());
}

extern "C" {

VORLEX_API void Vorlex_AddRef(void* pObject)
{
    if (!RUV::IsObjectAddress(pObject))
        return;
    HandleObject(pObject)->AddRef();
}

VORLEX_API void Vorlex_Release(void* pObject)
{
    if (!RUV::IsObjectAddress(pObject))
        return;
    // The object may be gone after this call, so pObject must not be used below. The cleanup
    // request that follows takes no object.
    HandleObject(pObject)->Release();
    RUV::CAPIObject::ScheduleCleanup();
}

VORLEX_API int Vorlex_Equals(void* pObject, void* pOther)
{
    // An address that fails the test equals nothing, not even itself: two nulls give 0 if null
    // fails it.
    if (!RUV::IsObjectAddress(pObject) || !RUV::IsObjectAddress(pOther))
        return 0;
    return HandleObject(pObject)->Equals(HandleObject(pOther)) ? 1 : 0;
}

VORLEX_API int Vorlex_GetHashCode(void* pObject)
{
    if (!RUV::IsObjectAddress(pObject))
        return 0;
    return HandleObject(pObject)->GetHashCode();
}

} // extern "C"
