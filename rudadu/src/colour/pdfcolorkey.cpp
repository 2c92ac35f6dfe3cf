// The canonical keys of colour-space definitions. Definitions that are expensive to
// compare (ICC profile streams, tint transforms, lookup streams) are named by the object
// numbers of their shared parts; small parameter sets by their values.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstring.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace PDF {

namespace {

// Inner keys are made in buffers of this size.
constexpr size_t c_nKey = 256;
// Direct arrays nested deeper give no key: a direct array can be made to hold itself.
constexpr int c_nMaxDepth = 16;

// printf into the buffer; true when the text fits (more than 0 and fewer than nSize
// bytes).
[[gnu::format(printf, 3, 4)]] bool Print(char* pBuffer, size_t nSize, char const* szFormat, ...)
{
    if (nSize == 0)
        return false;
    va_list args;
    va_start(args, szFormat);
    int const n = std::vsnprintf(pBuffer, nSize, szFormat, args);
    va_end(args);
    // vsnprintf returns the length the full text would have, so a result of nSize or more means it
    // was cut. A cut key has to be refused because it could equal that of another definition. With
    // 256 bytes the longest accepted text is 255 characters.
    return n > 0 && static_cast<size_t>(n) < nSize;
}

// Ends the digest and writes it as 32 lowercase hexadecimal digits and a terminator.
void EndDigest(RUV::CHashMD5& md5, char* szHex)
{
    unsigned char digest[16];
    md5.EndHash(digest);
    RUV::CStringTraits<char>::ToHex(szHex, 33, digest, 16);
}

// The number of a dictionary entry or array element, or the default when it is missing.
double Number(CObjectPtr const& pObject, double dDefault)
{
    return RUV::IsObjectAddress(pObject.get()) ? pObject->GetRealValue() : dDefault;
}

// Declared ahead because the functions below put the keys of other spaces into their own and call
// back here. After a false result the buffer may hold part of a key and must not be used.
bool Key(CObjectPtr const& pObject, char* pBuffer, size_t nSize, int nDepth);

// Values are written with three decimals, so 0.95047 and 0.95011 both become 0.950 and definitions
// that differ only there share one key. A missing gamma counts as 1, which gives the same key as
// writing it out.
bool CalGrayKey(CObjectPtr const& pDict, char* pBuffer, size_t nSize)
{
    CObjectPtr const pWhite = pDict->GetEntry("WhitePoint");
    CObjectPtr const pBlack = pDict->GetEntry("BlackPoint");
    return Print(pBuffer, nSize, "CG_%5.3lf%5.3lf%5.3lf_%5.3lf%5.3lf%5.3lf_%5.3lf", Number(pWhite->GetAt(0), 0),
                 Number(pWhite->GetAt(1), 0), Number(pWhite->GetAt(2), 0), Number(pBlack->GetAt(0), 0),
                 Number(pBlack->GetAt(1), 0), Number(pBlack->GetAt(2), 0), Number(pDict->GetEntry("Gamma"), 1));
}

bool CalRGBKey(CObjectPtr const& pDict, char* pBuffer, size_t nSize)
{
    CObjectPtr const pWhite = pDict->GetEntry("WhitePoint");
    CObjectPtr const pBlack = pDict->GetEntry("BlackPoint");
    CObjectPtr const pGamma = pDict->GetEntry("Gamma");
    CObjectPtr const pMatrix = pDict->GetEntry("Matrix");
    double m[9];
    // Elements 0, 4 and 8 are the diagonal, so a missing matrix gets the key of the identity
    // matrix.
    for (int i = 0; i < 9; ++i)
        m[i] = Number(pMatrix->GetAt(i), i % 4 == 0 ? 1.0 : 0.0);
    return Print(pBuffer, nSize,
                 "CR_%5.3lf%5.3lf%5.3lf_%5.3lf%5.3lf%5.3lf_%5.3lf%5.3lf%5.3lf_"
                 "%5.3lf%5.3lf%5.3lf%5.3lf%5.3lf%5.3lf%5.3lf%5.3lf%5.3lf",
                 Number(pWhite->GetAt(0), 0), Number(pWhite->GetAt(1), 0), Number(pWhite->GetAt(2), 0),
                 Number(pBlack->GetAt(0), 0), Number(pBlack->GetAt(1), 0), Number(pBlack->GetAt(2), 0),
                 Number(pGamma->GetAt(0), 1), Number(pGamma->GetAt(1), 1), Number(pGamma->GetAt(2), 1), m[0], m[1],
                 m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

bool IndexedKey(CObjectPtr const& pArray, char* pBuffer, size_t nSize, int nDepth)
{
    char szBase[c_nKey];
    // The base's key is built in a buffer of its own and then embedded. A base without a key
    // leaves the whole definition without one. The depth grows with each step, which ends
    // definitions that contain themselves.
    if (!Key(pArray->GetAt(1), szBase, sizeof szBase, nDepth + 1))
        return false;
    // The number goes in as written, without the limit of 255 that the Indexed constructor
    // applies, so 255 and 300 give different keys.
    int const nHival = pArray->GetAt(2)->GetIntegerValue();
    CObjectPtr const pLookup = pArray->GetAt(3);
    // A shared lookup is named by its object number and its contents are not read: [/Indexed
    // /DeviceRGB 15 42 0 R] gives I_/DeviceRGB_15_42.
    if (pLookup->IsReference())
        return Print(pBuffer, nSize, "I_%s_%d_%d", szBase, nHival, pLookup->GetObjNumber());
    if (!pLookup->IsString())
        return false;
    CString const& lookup = pLookup->GetStringValue();
    RUV::CHashMD5 md5;
    md5.BeginHash();
    // A direct string is digested, so equal strings in separate arrays give equal keys. An empty
    // string adds nothing and still gets a digest.
    if (lookup.GetLength() > 0)
        md5.ContinueHash(lookup.GetData(), static_cast<unsigned long>(lookup.GetLength()));
    char szHex[33];
    EndDigest(md5, szHex);
    return Print(pBuffer, nSize, "I_%s_%d_%s", szBase, nHival, szHex);
}

bool SeparationKey(CObjectPtr const& pArray, char* pBuffer, size_t nSize, int nDepth)
{
    CObjectPtr const pName = pArray->GetAt(1);
    char const* szName = pName->IsName() ? pName->GetName() : nullptr;
    char szAlternate[c_nKey];
    if (!Key(pArray->GetAt(2), szAlternate, sizeof szAlternate, nDepth + 1))
        return false;
    CObjectPtr const pTint = pArray->GetAt(3);
    // A tint transform written directly into the array has no number to name it by, so such a
    // space gets no key and is not shared by value.
    if (!pTint->IsReference())
        return false;
    // A colorant Gold over DeviceCMYK with the transform in object 12 gives S_Gold_/DeviceCMYK_12.
    return Print(pBuffer, nSize, "S_%s_%s_%d", szName ? szName : "", szAlternate, pTint->GetObjNumber());
}

bool DeviceNKey(CObjectPtr const& pArray, char* pBuffer, size_t nSize, int nDepth)
{
    char szAlternate[c_nKey];
    if (!Key(pArray->GetAt(2), szAlternate, sizeof szAlternate, nDepth + 1))
        return false;
    CObjectPtr const pTint = pArray->GetAt(3);
    if (!pTint->IsReference())
        return false;
    CObjectPtr const pAttributes = pArray->GetAt(4);
    bool const bNChannel = pAttributes->GetEntry("Subtype")->NameIs("NChannel");
    CObjectPtr const pColorants = pAttributes->GetEntry("Colorants");
    CObjectPtr const pNames = pArray->GetAt(1);
    RUV::CHashMD5 md5;
    md5.BeginHash();
    unsigned char const zero = 0;
    // The digest covers the names in array order, each followed by the key of its own colorant
    // definition or by a zero byte. The same names in another order therefore give another key.
    for (int i = 0, n = pNames->GetSize(); i < n; ++i) {
        CObjectPtr const pName = pNames->GetAt(i);
        char const* szName = pName->IsName() ? pName->GetName() : nullptr;
        if (!szName)
            return false;
        // The terminator is digested too; without it the names AB, C and A, BC would feed the same
        // bytes.
        md5.ContinueHash(szName, static_cast<unsigned long>(std::strlen(szName) + 1));
        CObjectPtr const pColorant = pColorants->GetEntry(szName);
        if (RUV::IsObjectAddress(pColorant.get())) {
            char szColorant[c_nKey];
            // A colorant that is defined but has no key fails the whole key, since leaving it out
            // would let different definitions meet.
            if (!Key(pColorant, szColorant, sizeof szColorant, nDepth + 1))
                return false;
            md5.ContinueHash(szColorant, static_cast<unsigned long>(std::strlen(szColorant) + 1));
        } else {
            // A lone zero byte marks a name without a definition. It cannot be mistaken for a key,
            // because a key is never empty.
            md5.ContinueHash(&zero, 1);
        }
    }
    char szHex[33];
    EndDigest(md5, szHex);
    // The prefix keeps the two kinds apart, as the factory makes a different class for each from
    // otherwise equal arrays.
    return Print(pBuffer, nSize, "%s_%s_%d_%s", bNChannel ? "NC" : "DN", szAlternate, pTint->GetObjNumber(), szHex);
}

bool Key(CObjectPtr const& pObject, char* pBuffer, size_t nSize, int nDepth)
{
    if (!RUV::IsObjectAddress(pObject.get()) || nDepth > c_nMaxDepth)
        return false;
    // An indirect object is named by its number, whatever it holds.
    if (pObject->IsReference())
        return Print(pBuffer, nSize, "R_%d", pObject->GetObjNumber());
    if (pObject->IsName()) {
        char const* szName = pObject->GetName();
        return szName && Print(pBuffer, nSize, "/%s", szName);
    }
    if (!pObject->IsArray())
        return false;
    // An array of one element has the key of that element, so [/DeviceRGB] and /DeviceRGB both
    // give /DeviceRGB.
    int const nElements = pObject->GetSize();
    if (nElements == 1)
        return Key(pObject->GetAt(0), pBuffer, nSize, nDepth + 1);
    CObjectPtr const pFamily = pObject->GetAt(0);
    if (!pFamily->IsName())
        return false;
    // The profile's object number is the whole key, so arrays that name one profile stream get the
    // same key even if their other elements differ.
    if (pFamily->NameIs("ICCBased")) {
        CObjectPtr const pStream = pObject->GetAt(1);
        return pStream->IsReference() && Print(pBuffer, nSize, "icc_%d", pStream->GetObjNumber());
    }
    // Both spellings of the family lead to the same prefix, so they can share a space.
    if (pFamily->NameIs("Indexed") || pFamily->NameIs("I"))
        return IndexedKey(pObject, pBuffer, nSize, nDepth);
    if (pFamily->NameIs("Separation"))
        return SeparationKey(pObject, pBuffer, nSize, nDepth);
    if (pFamily->NameIs("CalGray"))
        return CalGrayKey(pObject->GetAt(1), pBuffer, nSize);
    if (pFamily->NameIs("CalRGB"))
        return CalRGBKey(pObject->GetAt(1), pBuffer, nSize);
    if (pFamily->NameIs("Pattern")) {
        // The base's key follows the prefix in the rest of the caller's buffer.
        return nSize > 2 && Print(pBuffer, nSize, "P_") && Key(pObject->GetAt(1), pBuffer + 2, nSize - 2, nDepth + 1);
    }
    if (pFamily->NameIs("DeviceN"))
        return DeviceNKey(pObject, pBuffer, nSize, nDepth);
    // Families not listed above, Lab among them, have no key. The factory can then share them only
    // through the link on an indirect object.
    return false;
}

} // namespace

// The limit nSize includes the terminator. On failure the buffer may already be partly written, so
// callers have to go by the result and not by its contents.
bool CColorSpace::GetHash(CObjectPtr const& pColorSpace, char* pBuffer, unsigned long nSize)
{
    if (!pBuffer || nSize == 0)
        return false;
    return Key(pColorSpace, pBuffer, nSize, 0);
}

} // namespace PDF
