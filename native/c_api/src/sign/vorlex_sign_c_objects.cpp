// The sign API objects: appearances with their page position, the map of an appearance's
// custom text variables, the signer's warning handlers and the hash of a prepared
// document.
#include "vorlex_sign_c_impl.h"

#include "document/vorlex_c_impl.h"

#include <rudadu/signature/pdfsignaturefield.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvmap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace CAPISIGN;

namespace {

// These texts go to WithTypedHandle as the message for a handle that fails its check. The map
// functions further down use the default text of their error code instead.
char const g_szInvalidAppearance[] = "The appearance object must be valid.";
char const g_szInvalidSigner[] = "The signer object must be valid.";
char const g_szInvalidDocument[] = "The document object must be valid.";

// The largest size_t value, so it can't be mistaken for a digest length.
// VorlexSign_PreparedDocument_GetHash hands it to the caller on failure, where the other size
// functions here use 0.
size_t const kHashFailure = static_cast<size_t>(-1);

// ---------------------------------------------------------------------------
// Appearance position

template <class V>
int GetOptional(TVorlexSign_Appearance* pAppearance, V* pOut, char const* szNull,
                std::optional<V> (*read)(PDFSIGN::CAppearance const&))
{
    // Reads one optional property through a callback. The result 0 has two meanings: with an error
    // set the call failed, without one the property is unset. A caller who gets 0 has to look at
    // the last error to tell them apart.
    return WithTypedHandle<TVorlexSign_Appearance>(
        pAppearance, g_szInvalidAppearance, 0, [&](RUV::CLastErrorSetter& setter, TVorlexSign_Appearance& handle) {
            // Tested inside the handle body, so with a bad handle and a null output pointer
            // together the handle error is the one reported.
            if (!pOut) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, szNull);
                return 0;
            }
            // The output is written only when there is a value. For an unset property the caller's
            // variable keeps what it held before the call.
            std::optional<V> const value = read(*handle.GetAppearance());
            if (!value)
                return 0;
            *pOut = *value;
            return 1;
        });
}

// Distances must be 0 or more; a value that is not finite would reach the widget
// rectangle as text no reader takes, so it is refused with the same message.
int SetEdge(TVorlexSign_Appearance* pAppearance, double const* pValue, char const* szInvalid,
            void (PDFSIGN::CAppearance::*write)(std::optional<double>))
{
    // Shared by the four edge setters, which differ in the member function and the message they
    // pass. A null pValue is a valid request that clears the edge; a refused value returns before
    // the write, so the previous setting stays.
    return WithTypedHandle<TVorlexSign_Appearance>(
        pAppearance, g_szInvalidAppearance, 0, [&](RUV::CLastErrorSetter& setter, TVorlexSign_Appearance& handle) {
            // The finite test is needed beside the sign test: NaN < 0 and +infinity < 0 are both
            // false, so either would pass a plain comparison. 0 is accepted, -0.5 is refused.
            if (pValue && (!std::isfinite(*pValue) || *pValue < 0)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, szInvalid);
                return 0;
            }
            // Stays empty for a null pValue, and writing the empty optional is what clears the
            // edge.
            std::optional<double> value;
            if (pValue)
                value = *pValue;
            (handle.GetAppearance()->*write)(value);
            return 1;
        });
}

// The engine keeps the page as a plain int in which 0 stands for no page, the value
// VorlexSign_Appearance_SetPageNumber writes for null. This turns that form into an optional: 3
// gives 3, while 0 or a negative number gives nothing and GetOptional then answers 0 without an
// error.
std::optional<int> ReadPage(PDFSIGN::CAppearance const& appearance)
{
    int const n = appearance.GetPageNo();
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}

// This and the next three readers are free functions because GetOptional takes a plain function
// pointer to its reader, with one signature for page and edges alike.
std::optional<double> ReadTop(PDFSIGN::CAppearance const& appearance)
{
    return appearance.GetTop();
}

std::optional<double> ReadRight(PDFSIGN::CAppearance const& appearance)
{
    return appearance.GetRight();
}

std::optional<double> ReadBottom(PDFSIGN::CAppearance const& appearance)
{
    return appearance.GetBottom();
}

std::optional<double> ReadLeft(PDFSIGN::CAppearance const& appearance)
{
    return appearance.GetLeft();
}

// ---------------------------------------------------------------------------
// Custom text variables

using TVariables = RUV::CStringMap<unsigned short*>;

// Checks the map handle and reaches its appearance's variables. Both failures are code
// 2 with the default text: a map whose appearance handle is gone reports itself as
// invalid rather than keeping the appearance alive.
template <class R, class F>
R WithVariables(TVorlexSign_CustomTextVariableMap* pMap, R failure, F&& body)
{
    // Every map export goes through here, directly or by way of the helpers below. R is deduced
    // from the failure argument, which is why the text getters pass size_t(0) and not a bare 0.
    RUV::CLastErrorSetter setter;
    auto* const pTyped = TypedHandle<TVorlexSign_CustomTextVariableMap>(pMap);
    // Looked up afresh on each call and not stored in the map handle, because the appearance can
    // be closed between two calls. The pointer must not be kept beyond the call.
    TVariables* const pVariables = pTyped ? pTyped->GetVariables() : nullptr;
    if (!pVariables) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return failure;
    }
    return GuardedAnyCall(setter, failure, [&] { return body(setter, *pVariables); });
}

// The name at a position that holds a variable, else null.
unsigned short const* KeyAt(TVariables const& variables, int iIt)
{
    // The range test comes first, so a position from the caller reaches GetKey only when it is
    // inside the map: with GetEnd at 3, positions 0 to 2 are looked up and -1 and 3 give null. A
    // position inside the range can still give null, since a removed variable leaves an empty
    // slot. The returned pointer belongs to the map, so code that goes on to change the map works
    // with a copy.
    if (iIt < 0 || iIt >= variables.GetEnd())
        return nullptr;
    return variables.GetKey(iIt);
}

// Gives the position of a name for use with the functions that take iIt. The result is -1 for a
// bad handle, a null name and an unknown name; the error code tells them apart.
int FindVariable(TVorlexSign_CustomTextVariableMap* pMap, unsigned short const* szKey)
{
    return WithVariables(pMap, -1, [&](RUV::CLastErrorSetter& setter, TVariables& variables) {
        if (!szKey) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return -1;
        }
        int const i = variables.GetIndex(szKey);
        if (i < 0)
            SetApiError(setter, eVorlex_Error_NotFound);
        // Any negative index from the map is reported as exactly -1, the value callers are given
        // for failure.
        return i < 0 ? -1 : i;
    });
}

// Adds a variable, or replaces the value when the name is already present, since AddEntry serves
// both cases.
int SetVariable(TVorlexSign_CustomTextVariableMap* pMap, unsigned short const* szKey,
                unsigned short const* szValue)
{
    return WithVariables(pMap, 0, [&](RUV::CLastErrorSetter& setter, TVariables& variables) {
        // A null value is refused and does not act as a removal; a variable is taken out by
        // position with VorlexSign_CustomTextVariableMap_Remove.
        if (!szKey || !szValue) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return 0;
        }
        variables.AddEntry(szKey, szValue);
        return 1;
    });
}

// Changes the value at a position that already holds a variable. It can't create one: an empty
// slot or a position out of range has no name and fails as an illegal argument, just like a null
// value.
int SetVariableValue(TVorlexSign_CustomTextVariableMap* pMap, int iIt, unsigned short const* szValue)
{
    return WithVariables(pMap, 0, [&](RUV::CLastErrorSetter& setter, TVariables& variables) {
        unsigned short const* const szKey = KeyAt(variables, iIt);
        if (!szKey || !szValue) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return 0;
        }
        // Replacing the value of a present name keeps its entry in place.
        TCApiText const key(szKey);
        // The name is passed from the copy because szKey points into the same map that AddEntry is
        // changing.
        variables.AddEntry(key.data(), szValue);
        return 1;
    });
}

// ---------------------------------------------------------------------------
// Signer

template <class H, class F>
int RemoveHandler(std::vector<H>& handlers, void* pContext, F pFunction, RUV::CLastErrorSetter& setter)
{
    // Context and function must both match, so one function registered with two contexts counts as
    // two handlers. The search stops at the first match: a pair added twice needs two removals.
    auto const found = std::find_if(handlers.begin(), handlers.end(), [&](H const& entry) {
        return entry.pContext == pContext && entry.pFunction == pFunction;
    });
    if (found == handlers.end()) {
        SetApiError(setter, eVorlex_Error_NotFound);
        return 0;
    }
    // Erasing from the vector keeps the remaining handlers in their order of addition, which is
    // the order they are called in.
    handlers.erase(found);
    return 1;
}

// ---------------------------------------------------------------------------
// Prepared document hash

std::unique_ptr<RUV::CHashFunction> MakeDigest(int iAlgorithm)
{
    // Takes a plain int, so a value outside the enumeration is possible and ends in the default
    // branch. HashPreparedDocument turns the null result into an unsupported-feature error.
    switch (iAlgorithm) {
    case eVorlexCrypto_HashAlgorithm_Sha256:
        return std::make_unique<RUV::CHashSHA256>();
    case eVorlexCrypto_HashAlgorithm_Sha384:
        return std::make_unique<RUV::CHashSHA384>();
    case eVorlexCrypto_HashAlgorithm_Sha512:
        return std::make_unique<RUV::CHashSHA512>();
    case eVorlexCrypto_HashAlgorithm_Sha3_256:
        return std::make_unique<RUV::CHashSHA3_256>();
    case eVorlexCrypto_HashAlgorithm_Sha3_384:
        return std::make_unique<RUV::CHashSHA3_384>();
    case eVorlexCrypto_HashAlgorithm_Sha3_512:
        return std::make_unique<RUV::CHashSHA3_512>();
    default:
        return nullptr;
    }
}

size_t HashPreparedDocument(RUV::CLastErrorSetter& setter, TVorlexPdf_Document& document, int iAlgorithm,
                            unsigned char* pBuffer, size_t nBufferSize)
{
    // The algorithm is checked before everything else, so an unsupported one fails even when the
    // caller is just asking for the size.
    std::unique_ptr<RUV::CHashFunction> const pDigest = MakeDigest(iAlgorithm);
    if (!pDigest) {
        SetApiError(setter, eVorlex_Error_UnsupportedFeature, "The hash algorithm is not supported.");
        return kHashFailure;
    }
    // A null buffer is a size query. It is answered before the document is looked at, so it
    // succeeds even for a document without a prepared signature: 32 for SHA-256, 48 for SHA3-384,
    // 64 for SHA-512.
    size_t const nSize = static_cast<size_t>(pDigest->GetHashSize());
    if (!pBuffer)
        return nSize;
    // A larger buffer is accepted; the returned size tells the caller how many of its bytes are
    // the digest.
    if (nBufferSize < nSize) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return kHashFailure;
    }

    TVorlexPdf_SignatureFieldList* const pRawList = VorlexPdf_Document_GetSignatureFields(&document);
    if (!pRawList) {
        // The field list's failure stays the last error.
        setter.Set(RUV::IError::s_lastError.Take());
        return kHashFailure;
    }
    RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> const pList(pRawList);
    // The exported getter returned a reference that belongs to its caller. pList takes a reference
    // of its own first and this one is given up after that; in the opposite order the list could
    // be destroyed before pList holds it. From here on every return path releases the list through
    // pList.
    pRawList->Release();

    // A borrowed pointer, reached through a field of pList, so pList has to stay in scope until
    // the stream has been read.
    PDF::PDFSIG::CSignedSignatureField* pPrepared = nullptr;
    // Stops at the first prepared signature in list order; later ones are not considered.
    for (int i = 0; i < pList->m_fields.size() && !pPrepared; ++i) {
        // The cast leaves null for a field that is not a signed one, and such fields are passed
        // over without an error.
        auto* const pField = dynamic_cast<TVorlexPdf_SignedSignatureField*>(pList->m_fields.GetAt(i));
        PDF::PDFSIG::CSignedSignatureField* const pSigned = pField ? pField->GetSignature() : nullptr;
        if (pSigned && pSigned->IsPreparedSignature())
            pPrepared = pSigned;
    }
    if (!pPrepared) {
        SetApiError(setter, eVorlex_Error_NotFound, "Unable to find prepared signature.");
        return kHashFailure;
    }

    // The byte range of a PDF signature covers the file except the place reserved for the
    // signature value. The digest therefore stays the same when that place is filled in later.
    TCApiByteStreamPtr const pStream = pPrepared->GetByteRangeStream();
    // A missing or invalid stream is an I/O error, kept apart from the not-found error above: the
    // signature exists, but its bytes can't be reached.
    if (!pStream || !pStream->IsValid()) {
        SetApiError(setter, eVorlex_Error_IO, "Unable to read prepared signature's byte-range stream.");
        return kHashFailure;
    }
    pDigest->BeginHash();
    // The stream is hashed in pieces of 64 KiB, so memory use does not grow with the document.
    std::vector<unsigned char> chunk(64 * 1024);
    for (;;) {
        // The result is signed: negative means failure, 0 the end of the stream, and anything else
        // the number of bytes delivered. It must be kept in a signed type, or the failure test
        // below could never be true.
        int64_t const nRead = pStream->Read2(chunk.data(), chunk.size());
        if (nRead < 0) {
            SetApiError(setter, eVorlex_Error_IO, "Unable to hash prepared signature's byte-range stream.");
            return kHashFailure;
        }
        if (nRead == 0)
            break;
        // Only the nRead bytes just delivered are hashed, because after a short read the rest of
        // the chunk still holds older data. The cast loses nothing, as a read asks for at most
        // 65536 bytes.
        pDigest->ContinueHash(chunk.data(), static_cast<unsigned long>(nRead));
    }
    // The first write to the caller's buffer. Each failure above returns earlier and leaves the
    // buffer as it was.
    pDigest->EndHash(pBuffer);
    return nSize;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Appearance

VORLEX_API TVorlexSign_Appearance* VorlexSign_Appearance_CreateFieldBoundingBox(const TVorlexGeomUnits_Size* pSize)
{
    // There is no handle to check in a create function, so it sets up the error setter and the
    // guarded call itself, where most functions here get both from WithTypedHandle or
    // WithVariables.
    RUV::CLastErrorSetter setter;
    if (!pSize) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return nullptr;
    }
    return GuardedAnyCall(setter, static_cast<TVorlexSign_Appearance*>(nullptr), [&] {
        // The smart pointer owns the new appearance until the handle has taken its own reference,
        // so the appearance is released if building the handle throws.
        RUV::CObjectPtr<PDFSIGN::CAppearance> const pAppearance(new PDFSIGN::CAppearance());
        pAppearance->SetSize(RUV::CSize(pSize->dWidth, pSize->dHeight));
        auto* const pHandle = new TVorlexSign_Appearance(pAppearance.get());
        // This is the reference handed to the caller, who has to release it.
        pHandle->AddRef();
        return pHandle;
    });
}

VORLEX_API int VorlexSign_Appearance_GetPageNumber(TVorlexSign_Appearance* pAppearance, int* pPageNumber)
{
    // Returns 1 and the number when a page was set, and 0 without an error when none was.
    return GetOptional<int>(pAppearance, pPageNumber, "The page number parameter must not be null.", ReadPage);
}

VORLEX_API int VorlexSign_Appearance_SetPageNumber(TVorlexSign_Appearance* pAppearance, const int* pPageNumber)
{
    return WithTypedHandle<TVorlexSign_Appearance>(
        pAppearance, g_szInvalidAppearance, 0, [&](RUV::CLastErrorSetter& setter, TVorlexSign_Appearance& handle) {
            // An explicit 0 is refused although it is the stored form of no page. A caller clears
            // the page by passing null, so a miscounted page number is not taken for a request to
            // clear it.
            if (pPageNumber && *pPageNumber < 1) {
                SetApiError(setter, eVorlex_Error_IllegalArgument,
                            "The page number parameter must be greather than zero.");
                return 0;
            }
            // 0 clears the page: the appearance goes on the last page.
            handle.GetAppearance()->SetPageNo(pPageNumber ? *pPageNumber : 0);
            return 1;
        });
}

VORLEX_API int VorlexSign_Appearance_GetTop(TVorlexSign_Appearance* pAppearance, double* pTop)
{
    return GetOptional<double>(pAppearance, pTop, "The top parameter must not be null.", ReadTop);
}

VORLEX_API int VorlexSign_Appearance_SetTop(TVorlexSign_Appearance* pAppearance, const double* pTop)
{
    return SetEdge(pAppearance, pTop, "The top parameter must be a positive number.", &PDFSIGN::CAppearance::SetTop);
}

VORLEX_API int VorlexSign_Appearance_GetRight(TVorlexSign_Appearance* pAppearance, double* pRight)
{
    return GetOptional<double>(pAppearance, pRight, "The right parameter must not be null.", ReadRight);
}

VORLEX_API int VorlexSign_Appearance_SetRight(TVorlexSign_Appearance* pAppearance, const double* pRight)
{
    // The message's spelling is part of the interface callers match on.
    return SetEdge(pAppearance, pRight, "The rigth parameter must be a positive number.",
                   &PDFSIGN::CAppearance::SetRight);
}

VORLEX_API int VorlexSign_Appearance_GetBottom(TVorlexSign_Appearance* pAppearance, double* pBottom)
{
    return GetOptional<double>(pAppearance, pBottom, "The bottom parameter must not be null.", ReadBottom);
}

VORLEX_API int VorlexSign_Appearance_SetBottom(TVorlexSign_Appearance* pAppearance, const double* pBottom)
{
    return SetEdge(pAppearance, pBottom, "The bottom parameter must be a positive number.",
                   &PDFSIGN::CAppearance::SetBottom);
}

VORLEX_API int VorlexSign_Appearance_GetLeft(TVorlexSign_Appearance* pAppearance, double* pLeft)
{
    return GetOptional<double>(pAppearance, pLeft, "The left parameter must not be null.", ReadLeft);
}

VORLEX_API int VorlexSign_Appearance_SetLeft(TVorlexSign_Appearance* pAppearance, const double* pLeft)
{
    return SetEdge(pAppearance, pLeft, "The left parameter must be a positive number.",
                   &PDFSIGN::CAppearance::SetLeft);
}

VORLEX_API TVorlexSign_CustomTextVariableMap* VorlexSign_Appearance_GetCustomTextVariables(
    TVorlexSign_Appearance* pAppearance)
{
    // Passes null for the message, unlike the other appearance functions, which name the invalid
    // object in their own text.
    return WithTypedHandle<TVorlexSign_Appearance>(
        pAppearance, nullptr, static_cast<TVorlexSign_CustomTextVariableMap*>(nullptr),
        [&](RUV::CLastErrorSetter&, TVorlexSign_Appearance& handle) {
            // A child of the appearance: the appearance's set holds one reference.
            auto* const pMap = new TVorlexSign_CustomTextVariableMap(&handle);
            // A second reference, for the caller. With it the map handle outlives its place among
            // the appearance's children, and later calls on it fail cleanly because GetVariables
            // then gives null.
            pMap->AddRef();
            return pMap;
        });
}

// ---------------------------------------------------------------------------
// Custom text variables

VORLEX_API int VorlexSign_CustomTextVariableMap_GetCount(TVorlexSign_CustomTextVariableMap* pMap)
{
    // The count is not a bound for positions, because removed variables leave gaps. With names at
    // 0, 1 and 2, removing position 1 leaves the last name at 2. A result of 0 also stands for a
    // failed call, so the last error decides.
    return WithVariables(pMap, 0, [&](RUV::CLastErrorSetter&, TVariables& variables) { return variables.GetCount(); });
}

VORLEX_API int VorlexSign_CustomTextVariableMap_GetSize(TVorlexSign_CustomTextVariableMap* pMap)
{
    return VorlexSign_CustomTextVariableMap_GetCount(pMap);
}

VORLEX_API int VorlexSign_CustomTextVariableMap_GetBegin(TVorlexSign_CustomTextVariableMap* pMap)
{
    // Positions run from here by way of GetNext up to GetEnd, which is itself no longer a
    // variable. Failure is -1 in these three functions, since 0 can be a real position.
    return WithVariables(pMap, -1, [&](RUV::CLastErrorSetter&, TVariables& variables) { return variables.GetBegin(); });
}

VORLEX_API int VorlexSign_CustomTextVariableMap_GetEnd(TVorlexSign_CustomTextVariableMap* pMap)
{
    return WithVariables(pMap, -1, [&](RUV::CLastErrorSetter&, TVariables& variables) { return variables.GetEnd(); });
}

VORLEX_API int VorlexSign_CustomTextVariableMap_GetNext(TVorlexSign_CustomTextVariableMap* pMap, int iIt)
{
    return WithVariables(pMap, -1,
                         [&](RUV::CLastErrorSetter&, TVariables& variables) { return variables.GetNext(iIt); });
}

VORLEX_API int VorlexSign_CustomTextVariableMap_GetA(TVorlexSign_CustomTextVariableMap* pMap, const char* szKey)
{
    // The converted text lives in this local and FindVariable gets a pointer into it, so the
    // holder must stay alive until the call returns. A null name stays null and is reported there
    // as an illegal argument.
    CAText const key(szKey);
    return FindVariable(pMap, key.Get());
}

VORLEX_API int VorlexSign_CustomTextVariableMap_GetW(TVorlexSign_CustomTextVariableMap* pMap,
                                                     const TVorlex_Char16* szKey)
{
    return FindVariable(pMap, szKey);
}

VORLEX_API size_t VorlexSign_CustomTextVariableMap_GetKeyA(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                           char* pBuffer, size_t nBufferSize)
{
    return WithVariables(pMap, size_t(0), [&](RUV::CLastErrorSetter& setter, TVariables& variables) {
        unsigned short const* const szKey = KeyAt(variables, iIt);
        // An empty slot or a position out of range is an error for the name, whereas the value
        // getters answer it with 0 and no error.
        if (!szKey) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return size_t(0);
        }
        return GetSignTextA(szKey, pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexSign_CustomTextVariableMap_GetKeyW(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                           TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithVariables(pMap, size_t(0), [&](RUV::CLastErrorSetter& setter, TVariables& variables) {
        unsigned short const* const szKey = KeyAt(variables, iIt);
        if (!szKey) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return size_t(0);
        }
        return GetSignTextW(szKey, pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexSign_CustomTextVariableMap_GetValueA(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                             char* pBuffer, size_t nBufferSize)
{
    return WithVariables(pMap, size_t(0), [&](RUV::CLastErrorSetter&, TVariables& variables) {
        // A position without a value answers 0 with success, unlike the name.
        if (!KeyAt(variables, iIt) || !variables.GetValue(iIt))
            return size_t(0);
        return GetSignTextA(variables.GetValue(iIt), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexSign_CustomTextVariableMap_GetValueW(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                             TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithVariables(pMap, size_t(0), [&](RUV::CLastErrorSetter&, TVariables& variables) {
        // KeyAt is evaluated first and keeps a position out of range away from GetValue.
        if (!KeyAt(variables, iIt) || !variables.GetValue(iIt))
            return size_t(0);
        return GetSignTextW(variables.GetValue(iIt), pBuffer, nBufferSize);
    });
}

VORLEX_API int VorlexSign_CustomTextVariableMap_SetA(TVorlexSign_CustomTextVariableMap* pMap, const char* szKey,
                                                     const char* szValue)
{
    // Both converted texts are held in locals of their own, because SetVariable uses the two
    // pointers at the same time.
    CAText const key(szKey);
    CAText const value(szValue);
    return SetVariable(pMap, key.Get(), value.Get());
}

VORLEX_API int VorlexSign_CustomTextVariableMap_SetW(TVorlexSign_CustomTextVariableMap* pMap,
                                                     const TVorlex_Char16* szKey, const TVorlex_Char16* szValue)
{
    return SetVariable(pMap, szKey, szValue);
}

VORLEX_API int VorlexSign_CustomTextVariableMap_SetValueA(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                          const char* szValue)
{
    CAText const value(szValue);
    return SetVariableValue(pMap, iIt, value.Get());
}

VORLEX_API int VorlexSign_CustomTextVariableMap_SetValueW(TVorlexSign_CustomTextVariableMap* pMap, int iIt,
                                                          const TVorlex_Char16* szValue)
{
    return SetVariableValue(pMap, iIt, szValue);
}

VORLEX_API int VorlexSign_CustomTextVariableMap_Remove(TVorlexSign_CustomTextVariableMap* pMap, int iIt)
{
    return WithVariables(pMap, 0, [&](RUV::CLastErrorSetter& setter, TVariables& variables) {
        unsigned short const* const szKey = KeyAt(variables, iIt);
        // Removing the same position twice fails the second time, because the emptied slot has no
        // name any more.
        if (!szKey) {
            SetApiError(setter, eVorlex_Error_IllegalArgument);
            return 0;
        }
        // The map frees its own key copy while deleting: look it up through a copy. The
        // slot stays, empty, so other positions keep their meaning.
        TCApiText const key(szKey);
        variables.Delete(key.data());
        return 1;
    });
}

VORLEX_API int VorlexSign_CustomTextVariableMap_Clear(TVorlexSign_CustomTextVariableMap* pMap)
{
    return WithVariables(pMap, 0, [&](RUV::CLastErrorSetter&, TVariables& variables) {
        // Succeeds on an empty map too. Positions obtained before the call must not be used
        // afterwards.
        variables.Clear();
        return 1;
    });
}

// ---------------------------------------------------------------------------
// Signer

VORLEX_API TVorlexSign_Signer* VorlexSign_Signer_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, static_cast<TVorlexSign_Signer*>(nullptr), [&] {
        auto* const pSigner = new TVorlexSign_Signer();
        // The new signer is returned with one reference, owned by the caller; it starts with no
        // handlers in either list.
        pSigner->AddRef();
        return pSigner;
    });
}

VORLEX_API int VorlexSign_Signer_AddWarningHandlerA(TVorlexSign_Signer* pSigner, void* pContext,
                                                    TVorlexSign_Signer_WarningHandlerA pFunction)
{
    return WithTypedHandle<TVorlexSign_Signer>(pSigner, g_szInvalidSigner, 0,
                                              [&](RUV::CLastErrorSetter&, TVorlexSign_Signer& signer) {
                                                  // Nothing is checked for duplicates, so a pair added
                                                  // twice is stored twice. The context is kept as a
                                                  // bare pointer that the signer neither owns nor
                                                  // frees: the caller must keep it valid while the
                                                  // handler is registered.
                                                  signer.m_handlersA.push_back({pContext, pFunction});
                                                  return 1;
                                              });
}

VORLEX_API int VorlexSign_Signer_AddWarningHandlerW(TVorlexSign_Signer* pSigner, void* pContext,
                                                    TVorlexSign_Signer_WarningHandlerW pFunction)
{
    return WithTypedHandle<TVorlexSign_Signer>(pSigner, g_szInvalidSigner, 0,
                                              [&](RUV::CLastErrorSetter&, TVorlexSign_Signer& signer) {
                                                  // Kept in a list of its own, whose handlers are
                                                  // called after all those of the 8-bit list, whatever
                                                  // the order in which the two kinds were added.
                                                  signer.m_handlersW.push_back({pContext, pFunction});
                                                  return 1;
                                              });
}

VORLEX_API int VorlexSign_Signer_RemoveWarningHandlerA(TVorlexSign_Signer* pSigner, void* pContext,
                                                       TVorlexSign_Signer_WarningHandlerA pFunction)
{
    return WithTypedHandle<TVorlexSign_Signer>(
        pSigner, g_szInvalidSigner, 0, [&](RUV::CLastErrorSetter& setter, TVorlexSign_Signer& signer) {
            // Searches the 8-bit list alone. A handler registered through the W function is not
            // found here and has to be removed through its own counterpart.
            return RemoveHandler(signer.m_handlersA, pContext, pFunction, setter);
        });
}

VORLEX_API int VorlexSign_Signer_RemoveWarningHandlerW(TVorlexSign_Signer* pSigner, void* pContext,
                                                       TVorlexSign_Signer_WarningHandlerW pFunction)
{
    return WithTypedHandle<TVorlexSign_Signer>(
        pSigner, g_szInvalidSigner, 0, [&](RUV::CLastErrorSetter& setter, TVorlexSign_Signer& signer) {
            return RemoveHandler(signer.m_handlersW, pContext, pFunction, setter);
        });
}

// ---------------------------------------------------------------------------
// Prepared document

VORLEX_API size_t VorlexSign_PreparedDocument_GetHash(TVorlexSign_PreparedDocument* pDocument,
                                                      TVorlexCrypto_HashAlgorithm iAlgorithm, unsigned char* pBuffer,
                                                      size_t nBufferSize)
{
    // Any valid document handle is taken, prepared or not.
    return WithTypedHandle<TVorlexPdf_Document>(
        pDocument, g_szInvalidDocument, kHashFailure,
        [&](RUV::CLastErrorSetter& setter, TVorlexPdf_Document& document) {
            // A document without a prepared signature passes the handle check and fails inside
            // with a not-found error, unless the buffer is null and just the size is wanted.
            // Success gives the digest length in both uses.
            return HashPreparedDocument(setter, document, iAlgorithm, pBuffer, nBufferSize);
        });
}

} // extern "C"
