/*
 * Resolves names in a PDF resource dictionary and adds objects to it under free names. A lookup
 * goes to the category first, then to the name; fonts and colour spaces made from what is found
 * are kept in caches keyed by name. An unnamed addition searches the category for the same object,
 * otherwise tries numbered names until one is free, and returns the name. Graphics states are
 * built from their settings, with a third cache leading from a settings string to the name given
 * before. The caches describe the dictionary held now, so assigning another one empties them.
 */
#include <rudadu/content/pdfresources.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace PDF {

namespace {

CFont* MakeFont(CDocument* pDocument, CObjectPtr const& pObject)
{
    return CFont::Create(pDocument, pObject);
}

CColorSpace* MakeColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
{
    return CColorSpace::Create(pDocument, pObject);
}

CColorSpace* MakeColorSpace(CDocument* pDocument, char const* szName)
{
    return CColorSpace::Create(pDocument, szName);
}

// Accepts names under 128 bytes in which each lead byte has its number of continuation bytes. C3
// A9 passes, as C3 asks for one follower and A9 masked with C0 gives 80; C3 alone fails, because i
// has reached nLength.
bool IsShortUTF8(char const* sz, size_t nLength)
{
    if (nLength >= 128)
        return false;
    size_t i = 0;
    while (i < nLength) {
        unsigned char const c = static_cast<unsigned char>(sz[i]);
        int nFollow = 0;
        if (c < 0x80)
            nFollow = 0;
        else if (c >= 0xC0 && c <= 0xDF)
            nFollow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            nFollow = 2;
        else if (c >= 0xF0 && c <= 0xF7)
            nFollow = 3;
        else
            return false;
        ++i;
        for (int k = 0; k < nFollow; ++k, ++i)
            if (i >= nLength || (static_cast<unsigned char>(sz[i]) & 0xC0) != 0x80)
                return false;
    }
    return true;
}

} // namespace

CResources& CResources::operator=(CObjectPtr const& pResources)
{
    // Emptied before the handle changes: the entries are keyed by name alone, and F1 may be
    // another font in the new dictionary.
    ClearCaches();
    CObjectPtr::operator=(pResources);
    return *this;
}

CResources::~CResources()
{
    ClearCaches();
}

void CResources::ClearCaches()
{
    m_mapColorSpaces.Clear();
    m_mapFonts.Clear();
    m_mapGraphicsStates.Clear();
}

char const* CResources::GetDefaultCS(char const* szName)
{
    if (!szName)
        return nullptr;
    if (std::strcmp(szName, "DeviceGray") == 0)
        return "DefaultGray";
    if (std::strcmp(szName, "DeviceRGB") == 0)
        return "DefaultRGB";
    if (std::strcmp(szName, "DeviceCMYK") == 0)
        return "DefaultCMYK";
    return nullptr;
}

// Returns false and leaves sName alone when szName can serve as it is, null counting as empty.
// Otherwise sName becomes the first four bytes of the SHA-1 digest as eight hex digits, so equal
// input gives equal names.
bool CResources::GetResourceName2(std::string& sName, char const* szName)
{
    size_t const nLength = szName ? std::strlen(szName) : 0;
    if (IsShortUTF8(szName ? szName : "", nLength))
        return false;
    unsigned char digest[20];
    RUV::CHashSHA1 sha1;
    sha1.Hash(szName ? szName : "", static_cast<unsigned long>(nLength), digest);
    char hex[9];
    RUV::CStringTraits<char>::ToHex(hex, sizeof hex, digest, 4);
    sName = hex;
    return true;
}

CObjectPtr CResources::GetResource(char const* szCategory, char const* szName) const
{
    if (!szCategory || !RUV::IsObjectAddress(get()))
        return CObjectPtr();
    return (*this)->GetEntry(szCategory)->GetEntry(szName ? szName : "");
}

CObjectPtr CResources::GetPattern(CDocument*, char const* szName) const
{
    return GetResource("Pattern", szName);
}

CObjectPtr CResources::GetShading(CDocument*, char const* szName) const
{
    return GetResource("Shading", szName);
}

CObjectPtr CResources::GetGraphicsState(CDocument*, char const* szName) const
{
    return GetResource("ExtGState", szName);
}

CObjectPtr CResources::GetProperties(CDocument*, char const* szName) const
{
    return GetResource("Properties", szName);
}

CObjectPtr CResources::GetXObject(CDocument*, char const* szName) const
{
    CObjectPtr pXObject = GetResource("XObject", szName);
    if (!RUV::IsObjectAddress(pXObject.get())) {
        RUV_LOG_ERROR("XObject resource not found {}", szName ? szName : "");
        return CObjectPtr();
    }
    return pXObject;
}

// Failures are not cached, so a missing font is looked up and logged again on each request.
CFont* CResources::GetFont(CDocument* pDocument, char const* szName)
{
    if (!szName)
        return nullptr;
    size_t const nKey = std::strlen(szName) + 1;
    if (auto* pCached = static_cast<CFont*>(m_mapFonts.GetEntry(szName, nKey)))
        return pCached;
    CObjectPtr const pResource = GetResource("Font", szName);
    if (!RUV::IsObjectAddress(pResource.get())) {
        RUV_LOG_ERROR("Font resource not found {}", szName);
        return nullptr;
    }
    CFont* pFont = MakeFont(pDocument, pResource);
    if (pFont)
        m_mapFonts.AddEntry(szName, nKey, pFont);
    return pFont;
}

// The three device names skip the ColorSpace category, so an entry called DeviceRGB there has no
// effect on them. Only a space made from a resource is cached; a name that ends at the factory
// goes there again on each call.
CColorSpace* CResources::GetColorSpace(CDocument* pDocument, char const* szName)
{
    if (!szName)
        return nullptr;
    size_t const nKey = std::strlen(szName) + 1;
    if (auto* pCached = static_cast<CColorSpace*>(m_mapColorSpaces.GetEntry(szName, nKey)))
        return pCached;
    bool const bDevice = std::strcmp(szName, "DeviceGray") == 0 || std::strcmp(szName, "DeviceRGB") == 0 ||
                         std::strcmp(szName, "DeviceCMYK") == 0;
    if (!bDevice) {
        CObjectPtr const pResource = GetResource("ColorSpace", szName);
        if (RUV::IsObjectAddress(pResource.get())) {
            if (CColorSpace* pSpace = MakeColorSpace(pDocument, pResource)) {
                m_mapColorSpaces.AddEntry(szName, nKey, pSpace);
                return pSpace;
            }
        }
    }
    return MakeColorSpace(pDocument, szName);
}

// Returns the name under which pObject stands in the category, adding it if needed, or nullptr on
// failure. szPattern must hold exactly one int conversion, such as F%d, as it is the format string
// for the number.
char const* CResources::AddResource(CDocument* pDocument, char const* szCategory, char const* szPattern,
                                    CObjectPtr const& pObject)
{
    if (!RUV::IsObjectAddress(get()) || !szCategory || !szPattern)
        return nullptr;
    CObjectPtr pCategory = (*this)->GetEntry(szCategory);
    if (pCategory->IsDictionary()) {
        // The match is by address, not by content: two equal dictionaries get two names. A null
        // object matches nothing.
        for (int i = pCategory->GetBegin(); i != pCategory->GetEnd(); i = pCategory->GetNext(i))
            if (pCategory->GetValue(i).get() == pObject.get() && RUV::IsObjectAddress(pObject.get()))
                return pCategory->GetKey(i);
        // A direct category is part of the resource dictionary, which therefore has to be marked
        // as changed; one behind a reference is an object of its own.
        if (!pCategory->IsReference())
            (*this)->SetDirty(true);
    } else {
        pCategory = new CDictionaryObject();
        (*this)->AddEntry(szCategory, pCategory);
    }
    char szName[40];
    // With the document's counter at 3 and F3 and F4 taken, F5 is used and the counter moves to 6.
    // Without a document the search starts at the number of entries: two entries make F2 the first
    // try.
    int nNumber = pDocument ? pDocument->GetNextResourceNumber() : pCategory->GetSize();
    for (;; ++nNumber) {
        std::snprintf(szName, sizeof szName, szPattern, nNumber);
        if (pCategory->GetIndex(szName) < 0)
            break;
    }
    if (pDocument)
        pDocument->SetNextResourceNumber(nNumber + 1);
    int const nPosition = pCategory->AddEntry(szName, pObject);
    // Read back from the category, because szName is a local buffer that ends with this call.
    return nPosition >= 0 ? pCategory->GetKey(nPosition) : nullptr;
}

// Adds under a name the caller has chosen. An entry already there under that name stays, even if
// it is another object, and the caller is not told.
void CResources::AddResource(char const* szCategory, char const* szName, CObjectPtr const& pObject)
{
    if (!RUV::IsObjectAddress(get()) || !szCategory || !szName)
        return;
    CObjectPtr pCategory = (*this)->GetEntry(szCategory);
    if (!pCategory->IsDictionary()) {
        pCategory = new CDictionaryObject();
        (*this)->AddEntry(szCategory, pCategory);
    }
    if (pCategory->GetIndex(szName) >= 0)
        return;
    pCategory->AddEntry(szName, pObject);
    if (!pCategory->IsReference())
        (*this)->SetDirty(true);
}

char const* CResources::AddFont(CDocument* pDocument, CObjectPtr const& pObject)
{
    return AddResource(pDocument, "Font", "F%d", pObject);
}

char const* CResources::AddColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
{
    return AddResource(pDocument, "ColorSpace", "CS%d", pObject);
}

char const* CResources::AddPattern(CDocument* pDocument, CObjectPtr const& pObject)
{
    return AddResource(pDocument, "Pattern", "P%d", pObject);
}

char const* CResources::AddShading(CDocument* pDocument, CObjectPtr const& pObject)
{
    return AddResource(pDocument, "Shading", "Sh%d", pObject);
}

char const* CResources::AddXObject(CDocument* pDocument, CObjectPtr const& pObject)
{
    return AddResource(pDocument, "XObject", "X%d", pObject);
}

char const* CResources::AddGraphicsState(CDocument* pDocument, CObjectPtr const& pObject)
{
    return AddResource(pDocument, "ExtGState", "GS%d", pObject);
}

char const* CResources::AddProperties(CDocument* pDocument, CObjectPtr const& pObject)
{
    return AddResource(pDocument, "Properties", "P%d", pObject);
}

// For fill true, stroke false and mode 1 the key is op=1;OP=0;OPM=1, and a later call with the
// same settings gets the name stored under it.
char const* CResources::AddOverprintGraphicsState(CDocument* pDocument, bool bFill, bool bStroke, int nMode)
{
    if (!RUV::IsObjectAddress(get()))
        return nullptr;
    char szKey[64];
    std::snprintf(szKey, sizeof szKey, "op=%d;OP=%d;OPM=%d", bFill ? 1 : 0, bStroke ? 1 : 0, nMode);
    // A cached name still standing in the dictionary is re-used.
    if (char const* szCached = m_mapGraphicsStates.GetEntry(szKey))
        if (RUV::IsObjectAddress(GetResource("ExtGState", szCached).get()))
            return szCached;
    CObjectPtr const pState(new CDictionaryObject());
    // In PDF, OP alone governs both painting kinds when op is absent, so op is written only where
    // the two differ.
    if (bFill != bStroke)
        pState->AddEntry("op", CObjectPtr(new CBooleanObject(bFill)));
    pState->AddEntry("OP", CObjectPtr(new CBooleanObject(bStroke)));
    if (nMode != -1)
        pState->AddEntry("OPM", CObjectPtr(new CIntegerObject(nMode)));
    char const* szName = AddResource(pDocument, "ExtGState", "GS%d", pState);
    if (szName)
        m_mapGraphicsStates.AddEntry(szKey, szName);
    return szName ? m_mapGraphicsStates.GetEntry(szKey) : nullptr;
}

namespace {

// printf's "%f": std::to_chars with a precision writes the same text (six decimals,
// rounded from the exact binary value; "inf", "nan" with their signs), in a fraction of
// the time printf's general formatter takes.
void AppendFixed6(std::string& text, double d)
{
    // Room for the longest finite value: the largest double has 309 digits before the point, and
    // sign, point and six decimals bring it to 317.
    char sz[400];
    auto const result = std::to_chars(sz, sz + sizeof sz, d, std::chars_format::fixed, 6);
    if (result.ec == std::errc()) {
        text.append(sz, static_cast<size_t>(result.ptr - sz));
        return;
    }
    int const n = std::snprintf(sz, sizeof sz, "%f", d);
    text.append(sz, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof sz) - 1)));
}

// The settings key "ca=%f;CA=%f;BM=%s;AIS=%d;SMask=%d".
std::string TransparencyKey(double dFillAlpha, double dStrokeAlpha, char const* szBlendMode, bool bAlphaIsShape,
                            int nSoftMask)
{
    // Alpha 0.5 and 1, blend mode Multiply, AIS false and no mask setting give
    // ca=0.500000;CA=1.000000;BM=Multiply;AIS=0;SMask=-1. Alphas that agree to six decimals share
    // a key.
    std::string key;
    key.reserve(80);
    key.append("ca=");
    AppendFixed6(key, dFillAlpha);
    key.append(";CA=");
    AppendFixed6(key, dStrokeAlpha);
    key.append(";BM=");
    if (szBlendMode)
        key.append(szBlendMode);
    key.append(bAlphaIsShape ? ";AIS=1;SMask=" : ";AIS=0;SMask=");
    char sz[16];
    auto const result = std::to_chars(sz, sz + sizeof sz, nSoftMask);
    key.append(sz, static_cast<size_t>(result.ptr - sz));
    return key;
}

} // namespace

// An alpha of -1 or a null blend mode leaves that entry out. bSoftMask false leaves the mask
// unmentioned; true without a mask object writes SMask None, which turns an earlier mask off.
char const* CResources::AddTransparencyGraphicsState(CDocument* pDocument, double dFillAlpha, double dStrokeAlpha,
                                                     char const* szBlendMode, bool bAlphaIsShape,
                                                     CObjectPtr const& pSoftMask, bool bSoftMask)
{
    if (!RUV::IsObjectAddress(get()))
        return nullptr;
    bool const bMask = bSoftMask && RUV::IsObjectAddress(pSoftMask.get());
    // The key tells masks apart by object number, which only an indirect object has. A state with
    // a direct mask therefore bypasses the cache in both directions, or two masks could share one
    // name.
    bool const bCacheable = !bMask || pSoftMask->IsReference();
    std::string const key = TransparencyKey(dFillAlpha, dStrokeAlpha, szBlendMode, bAlphaIsShape,
                                            !bSoftMask ? -1 : bMask ? pSoftMask->GetObjNumber() : 0);
    if (bCacheable)
        if (char const* szCached = m_mapGraphicsStates.GetEntry(key.c_str()))
            if (RUV::IsObjectAddress(GetResource("ExtGState", szCached).get()))
                return szCached;
    CObjectPtr const pState(new CDictionaryObject());
    if (dFillAlpha != -1)
        pState->AddEntry("ca", CObjectPtr(new CRealObject(dFillAlpha)));
    if (dStrokeAlpha != -1)
        pState->AddEntry("CA", CObjectPtr(new CRealObject(dStrokeAlpha)));
    if (szBlendMode)
        pState->AddEntry("BM", CObjectPtr(new CNameObject(szBlendMode)));
    pState->AddEntry("AIS", CObjectPtr(new CBooleanObject(bAlphaIsShape)));
    if (bSoftMask)
        pState->AddEntry("SMask", bMask ? pSoftMask : CObjectPtr(new CNameObject("None")));
    char const* szName = AddResource(pDocument, "ExtGState", "GS%d", pState);
    if (szName && bCacheable) {
        m_mapGraphicsStates.AddEntry(key.c_str(), szName);
        return m_mapGraphicsStates.GetEntry(key.c_str());
    }
    return szName;
}

} // namespace PDF
