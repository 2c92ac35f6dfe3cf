// What the converter's rule files share.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace PDF {

class CDocument;
class CFile;

// Walks the entries of a dictionary in its order, passing over entries without a key
// and ending where the dictionary's next position does not advance (a damaged
// dictionary would otherwise be walked for ever).
class CEntryWalk {
public:
    explicit CEntryWalk(CObject* pDictionary)
        : m_pDictionary(pDictionary), m_nEnd(pDictionary->GetEnd()), m_i(pDictionary->GetBegin())
    {
    }

    // Steps to the next entry with a key; false at the end.
    bool Next()
    {
        while (m_i != m_nEnd) {
            char const* const szKey = m_pDictionary->GetKey(m_i);
            m_pValue = m_pDictionary->GetValue(m_i);
            int const nNext = m_pDictionary->GetNext(m_i);
            m_i = nNext > m_i ? nNext : m_nEnd;
            if (szKey) {
                m_key.assign(szKey);
                return true;
            }
        }
        return false;
    }

    std::string const& Key() const noexcept { return m_key; }
    CObjectPtr const& Value() const noexcept { return m_pValue; }

private:
    CObject* m_pDictionary;
    int m_nEnd;
    int m_i;
    std::string m_key;
    CObjectPtr m_pValue;
};

// The name cut to at most n bytes without splitting a UTF-8 sequence.
inline std::string CutName(std::string s, std::size_t n)
{
    if (s.size() <= n)
        return s;
    std::size_t nEnd = n;
    while (nEnd > 0 && (static_cast<unsigned char>(s[nEnd]) & 0xC0) == 0x80)
        --nEnd;
    s.resize(nEnd);
    return s;
}

// Whether an ICC profile stream's Alternate is an ICCBased space over the profile itself:
// a loop that gives no alternate at all (pdfdoccopier_colour.cpp).
bool IsSelfAlternate(CObjectPtr const& pProfile);

// For an Indexed space over a DeviceN of more than nMaxColorants colorants: the DeviceN's
// alternate space (its object) and the lookup table through the tint transform, in the
// alternate's components; false (nothing set) for any other space, or when the tint
// transform does not fit (pdfdoccopier_colour.cpp).
bool IndexedOverWideDeviceN(CDocument* pDocument, CObjectPtr const& pIndexed, int nMaxColorants,
                            CObjectPtr& pAlternate, CObjectPtr& pLookup);

// The alternate space (its object) of a DeviceN of more than nMaxColorants colorants
// whose tint transform fits it; empty for any other space (pdfdoccopier_devicen.cpp).
CObjectPtr WideDeviceNAlternate(CDocument* pDocument, CObjectPtr const& pSpace, int nMaxColorants);

// The alternate (its object) an image in such a DeviceN is written in, its samples
// converted: not for a stencil mask, JPEG 2000, DCT, CCITT or JBIG2 data, nor depths over
// 16 bits; empty for any other image.
CObjectPtr WideDeviceNImageAlternate(CDocument* pDocument, CObjectPtr const& pImage, int nMaxColorants);

// The samples of an image in such a DeviceN through the tint transform, as 8-bit samples
// of the alternate; the copy pOutput loses Decode and a colour-key Mask and gets
// BitsPerComponent 8. Empty (nothing changed) for an image that does not fit.
CByteStreamPtr WideDeviceNSamples(CDocument* pDocument, CObjectPtr const& pImage, CObjectPtr const& pOutput,
                                  CByteStreamPtr const& pSamples, int nMaxColorants);

// How a shading in a DeviceN of more than nMaxColorants colorants is written in the
// alternate: its function composed with the tint transform (types 1 to 3, and meshes with
// a function), or the colours of its vertices converted (meshes without one).
enum TWideShading { eWideShadingNone, eWideShadingFunction, eWideShadingVertices };
TWideShading WideDeviceNShading(CDocument* pDocument, CObjectPtr const& pShading, int nMaxColorants);

// A sampled function (256 samples per input over the shading's Domain, or a mesh's
// parameter range) of the shading's function through the tint transform, a new object of
// pFile; empty unless the shading is rewritten through its function.
CObjectPtr WideDeviceNShadingFunction(CDocument* pDocument, CFile* pFile, CObjectPtr const& pShading,
                                      int nMaxColorants);

// For a mesh whose vertex colours are converted: its new Decode array (the coordinate
// pairs, then the alternate's ranges); and its data rewritten into pOutput, Flate-encoded,
// with 8-bit flags, 32-bit coordinates and 8-bit components.
CObjectPtr WideDeviceNMeshDecode(CDocument* pDocument, CObjectPtr const& pShading, int nMaxColorants);
bool WideDeviceNMeshData(CDocument* pDocument, CObjectPtr const& pShading, CObjectPtr const& pOutput,
                         int nMaxColorants);

// The file name after the last directory separator.
inline char const* BaseName(char const* szPath) noexcept
{
    char const* const szSlash = std::strrchr(szPath, '/');
    return szSlash ? szSlash + 1 : szPath;
}

// Formatted messages are cut to this many units.
constexpr unsigned long c_nMessageSize = 512;

// The message of an error, at most 511 units.
inline RUV::CBasicString<unsigned short> MessageOf(RUV::IError* pError)
{
    unsigned short sz[c_nMessageSize];
    sz[0] = 0;
    if (pError && pError->FormatMessage(sz, c_nMessageSize) == 0)
        sz[0] = 0;
    sz[c_nMessageSize - 1] = 0;
    return RUV::CBasicString<unsigned short>(sz);
}

// New direct objects of the values.
inline CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

inline CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

inline CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

} // namespace PDF
