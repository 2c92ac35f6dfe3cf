/*
 * Decides whether painting an object could involve transparency by looking only at its resource
 * dictionaries, not at its content stream, so an entry counts even if nothing uses it. Check looks
 * through the graphics states first, then hands patterns and XObjects to two methods that call it
 * again one level deeper. The first transparent find ends the search. Results are kept by object
 * number in two member maps, so a resource shared by several parents need not be walked again.
 */
#include <libren/pdfrenderer_transparency.h>

#include <rudadu/syntax/pdfobject.h>

#include <cstdint>
#include <cstring>

namespace RENDOC {

namespace {

// Map values are these numbers cast to pointers. Neither is 0, so a null entry from Lookup can
// only mean not checked yet.
constexpr uintptr_t kOpaque = 1;
constexpr uintptr_t kTransparent = 2;

struct CKey {
    explicit CKey(PDF::CObjectPtr const& pObject) noexcept
    {
        // A pointer that is not an object address gets number 0, the same as a direct object.
        int32_t const n = RUV::IsObjectAddress(pObject.get()) ? pObject->GetObjNumber() : 0;
        std::memcpy(aBytes, &n, sizeof n);
    }
    unsigned char aBytes[4];
};

uintptr_t Lookup(RUV::CBasicMap const& map, CKey const& key)
{
    return reinterpret_cast<uintptr_t>(map.GetEntry(key.aBytes, sizeof key.aBytes));
}

void Store(RUV::CBasicMap& map, CKey const& key, bool bTransparent)
{
    map.AddEntry(key.aBytes, sizeof key.aBytes, reinterpret_cast<void*>(bTransparent ? kTransparent : kOpaque));
}

bool Present(PDF::CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get()) && p->GetType() != PDF::CObject::eNull;
}

// A graphics-state dictionary that makes painting transparent.
bool IsTransparentState(PDF::CObjectPtr const& pState)
{
    if (!pState->IsDictionary())
        return false;
    // Only values below 1.0 count: 0.5 is transparent, while 1.0 or a missing entry is not.
    for (char const* szKey : {"ca", "CA"}) {
        PDF::CObjectPtr const p = pState->GetEntry(szKey);
        if (p->IsNumber() && p->GetRealValue() < 1.0)
            return true;
    }
    PDF::CObjectPtr pMode = pState->GetEntry("BM");
    // Of an array of blend modes only the first is judged.
    if (pMode->IsArray())
        pMode = pMode->GetAt(0);
    if (Present(pMode) && !pMode->NameIs("Normal") && !pMode->NameIs("Compatible"))
        return true;
    // A soft mask counts only as a dictionary; the name None, which switches masking off, does
    // not.
    return pState->GetEntry("SMask")->IsDictionary();
}

} // namespace

bool CTransparencyChecker::IsTransparent(PDF::CObjectPtr const& pObject)
{
    return Check(pObject, 0);
}

bool CTransparencyChecker::Check(PDF::CObjectPtr const& pObject, int nDepth)
{
    // The top object has depth 0, so c_nMaxDepth levels below it are still examined; anything
    // deeper counts as opaque.
    if (!RUV::IsObjectAddress(pObject.get()) || nDepth > c_nMaxDepth)
        return false;
    // Held until this check returns, so the IsLocked tests in the loops below can recognise an
    // object reached again through its own resources.
    PDF::CObjectLockGuard const lock(pObject, false);
    PDF::CObjectPtr const pResources = pObject->GetEntry("Resources");
    if (!pResources->IsDictionary())
        return false;

    PDF::CObjectPtr const pStates = pResources->GetEntry("ExtGState");
    if (pStates->IsDictionary())
        for (int i = pStates->GetBegin(); i != pStates->GetEnd(); i = pStates->GetNext(i))
            if (IsTransparentState(pStates->GetValue(i)))
                return true;

    if (CheckPatterns(pResources->GetEntry("Pattern"), nDepth))
        return true;
    return CheckXObjects(pResources->GetEntry("XObject"), nDepth);
}

bool CTransparencyChecker::CheckPatterns(PDF::CObjectPtr const& pPatterns, int nDepth)
{
    if (!pPatterns->IsDictionary())
        return false;
    for (int i = pPatterns->GetBegin(); i != pPatterns->GetEnd(); i = pPatterns->GetNext(i)) {
        PDF::CObjectPtr const pPattern = pPatterns->GetValue(i);
        if (!pPattern->IsDictionary() && !pPattern->IsStream())
            continue;
        // Only coloured tiling patterns go on; shading patterns have no PaintType and are passed
        // over here.
        if (pPattern->GetEntry("PaintType")->GetIntegerValue() != 1)
            continue;
        // A pattern whose check is in progress further up: its resources lead back to it.
        if (pPattern->IsLocked())
            continue;
        CKey const key(pPattern);
        // Direct patterns all have number 0 and would share one entry, so they are checked afresh
        // each time.
        bool const bNumbered = pPattern->GetObjNumber() != 0;
        if (bNumbered) {
            uintptr_t const nCached = Lookup(m_patterns, key);
            if (nCached == kOpaque)
                continue;
            if (nCached == kTransparent)
                return true;
        }
        bool const bTransparent = Check(pPattern, nDepth + 1);
        if (bNumbered)
            Store(m_patterns, key, bTransparent);
        if (bTransparent)
            return true;
    }
    return false;
}

bool CTransparencyChecker::CheckXObjects(PDF::CObjectPtr const& pXObjects, int nDepth)
{
    if (!pXObjects->IsDictionary())
        return false;
    for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd(); i = pXObjects->GetNext(i)) {
        PDF::CObjectPtr const pXObject = pXObjects->GetValue(i);
        if (pXObject->IsLocked())
            continue;
        CKey const key(pXObject);
        uintptr_t const nCached = Lookup(m_cache, key);
        if (nCached == kOpaque)
            continue;
        if (nCached == kTransparent)
            return true;
        // A BBox marks a form, which has resources of its own to descend into; without one the
        // object is judged as an image by its mask entries.
        if (Present(pXObject->GetEntry("BBox"))) {
            bool const bTransparent = Check(pXObject, nDepth + 1);
            Store(m_cache, key, bTransparent);
            if (bTransparent)
                return true;
            continue;
        }
        PDF::CObjectPtr const pInData = pXObject->GetEntry("SMaskInData");
        bool const bTransparent = Present(pXObject->GetEntry("Mask")) || Present(pXObject->GetEntry("SMask")) ||
                                  (pInData->IsInteger() && pInData->GetIntegerValue() != 0);
        // Stored before the early return, so a transparent result is remembered too.
        Store(m_cache, key, bTransparent);
        if (bTransparent)
            return true;
    }
    return false;
}

} // namespace RENDOC
