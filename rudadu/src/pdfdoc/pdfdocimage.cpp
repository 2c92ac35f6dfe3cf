// Image and image-mask wrappers: properties, samples and stored data, file extraction.
#include <rudadu/pdfdoc/pdfdocimage.h>

#include <rudadu/image/pdfcodec.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstringutils.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace PDFDOC {

// --- CImageBase ------------------------------------------------------------------------

CImageBase::CImageBase(PDF::CObject* pObject, TStream* pStream, DOC::IImageCompression* pCompression, bool bInline)
    : m_image(PDF::CObjectPtr(RUV::IsObjectAddress(pObject) ? pObject : nullptr)),
      m_bInline(bInline),
      m_pCompression(RUV::IsObjectAddress(pCompression) ? pCompression : nullptr),
      m_pStream(RUV::IsObjectAddress(pStream) ? pStream : nullptr)
{
}

CImageBase::~CImageBase() = default;

// Both the full filter names and the abbreviations of inline images are accepted. Anything
// unmatched, a null name included, ends as eCompressionOther.
int CImageBase::GetCompressionType(char const* szFilter, PDF::CObject* pDecodeParms)
{
    auto const is = [szFilter](char const* szFull, char const* szShort) {
        return szFilter && (std::strcmp(szFilter, szFull) == 0 || (szShort && std::strcmp(szFilter, szShort) == 0));
    };
    if (is("DCTDecode", "DCT"))
        return eCompressionDCT;
    if (is("FlateDecode", "Fl"))
        return eCompressionFlate;
    if (is("LZWDecode", "LZW"))
        return eCompressionLZW;
    if (is("CCITTFaxDecode", "CCF")) {
        PDF::CObjectPtr const pK =
            RUV::IsObjectAddress(pDecodeParms) ? pDecodeParms->GetEntry("K") : PDF::CObjectPtr();
        if (!pK->IsInteger() || pK->GetIntegerValue() < 0)
            return eCompressionG4;
        // K is zero or more here: 0 means one-dimensional Group 3 rows, a positive value such as 4
        // the mixed one- and two-dimensional coding.
        return pK->GetIntegerValue() > 0 ? eCompressionG32D : eCompressionG31D;
    }
    // JBIG2 and JPEG 2000 have no abbreviation because inline images may not use them; the null
    // short name skips that comparison.
    if (is("JBIG2Decode", nullptr))
        return eCompressionJBIG2;
    if (is("JPXDecode", nullptr))
        return eCompressionJPX;
    return eCompressionOther;
}

int CImageBase::OnGetWidth() const
{
    return m_image.GetWidth();
}

int CImageBase::OnGetHeight() const
{
    return m_image.GetHeight();
}

bool CImageBase::OnGetInterpolate() const
{
    return m_image.GetInterpolate();
}

RUV::CObjectPtr<DOC::IImageCompression> CImageBase::OnGetCompression()
{
    return m_pCompression;
}

double CImageBase::OnGetResolution(RUV::CTransformMatrix const& matrix) const
{
    return m_image.GetResolution(matrix);
}

RUV::CObjectPtr<CImageBase::TStream> CImageBase::OnGetSamples()
{
    // Decoded through a copy, so the wrapper does not keep the decoder (its buffer and
    // inflate state) once the caller is done: a document copy keeps every image wrapper it
    // has copied until the end, and each call gets the samples from their start.
    PDF::CImage decoding(m_image);
    return RUV::CObjectPtr<TStream>(decoding.GetSamples());
}

// Belongs together with OnGetCompression: the stream holds data as that compression describes
// them, until OnSetSamples swaps in plain samples and clears the compression in the same call.
RUV::CObjectPtr<CImageBase::TStream> CImageBase::OnGetStream()
{
    return m_pStream;
}

void CImageBase::OnFinalize()
{
    m_image->Store(true);
}

// Picks a file name and a compression for Write. BMP, JPEG 2000, JBIG2, PNG and GIF all pass
// eCompressionNone, so for them the name alone tells Write which format is wanted. An unknown type
// returns false before pOutput is touched.
bool CImageBase::OnExtractImage(TStream* pOutput, TImageType iType)
{
    TPDFCompression const eKind = m_image.GetCompressionType();
    char const* szName = nullptr;
    TPDFCompression eCompression = eCompressionNone;
    switch (iType) {
    case eImageAuto:
        // The stored compression decides: DCT and JPX images leave as JPEG, all others, fax and
        // JBIG2 included, as TIFF with Flate.
        if (eKind == eCompressionDCT || eKind == eCompressionJPX) {
            szName = "image.jpg";
            eCompression = eCompressionDCT;
        } else {
            szName = "image.tif";
            eCompression = eCompressionFlate;
        }
        break;
    case eImageBMP:
        szName = "image.bmp";
        break;
    case eImageJPEG:
        szName = "image.jpg";
        eCompression = eCompressionDCT;
        break;
    case eImageJPEG2000:
        szName = "image.jpx";
        break;
    case eImageJBIG2:
        szName = "image.jb2";
        break;
    case eImagePNG:
        szName = "image.png";
        break;
    case eImageGIF:
        szName = "image.gif";
        break;
    case eImageTIFF:
        szName = "image.tif";
        // A TIFF keeps DCT or JPX as its compression; every other kind becomes Flate.
        eCompression = eKind == eCompressionDCT ? eCompressionDCT
                       : eKind == eCompressionJPX ? eCompressionJPX
                                                  : eCompressionFlate;
        break;
    default:
        return false;
    }
    return m_image.Write(pOutput, szName, eCompression);
}

// --- CImage ----------------------------------------------------------------------------

namespace {

// Indexed by the value of DOC::TRenderingIntent: OnGetIntent casts the index to the enum and
// OnSetIntent looks the name up by it, so the order here must stay that of the enum.
char const* const c_aszIntents[4] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation", "Perceptual"};

// An element that is not a number reads as 0 instead of failing the whole array.
double RealAt(PDF::CObjectPtr const& pArray, int i)
{
    PDF::CObjectPtr const p = pArray->GetAt(i);
    return p->IsNumber() ? p->GetRealValue() : 0.0;
}

// The count comes from the caller, while m_aComponents has a fixed size: a negative count becomes
// 0 and one too large the maximum, so loops over the result stay inside the array.
int Components(DOC::CColor const& color)
{
    return std::clamp<int>(color.m_nCount, 0, DOC::CColor::c_nMaxComponents);
}

PDF::CObjectPtr RealArray(double const* pValues, int nCount)
{
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    for (int i = 0; i < nCount; ++i)
        pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(pValues[i])));
    return pArray;
}

} // namespace

CImage::CImage(PDF::CObject* pObject, TStream* pStream, DOC::IColorSpace* pColorSpace, DOC::CMask* pMask,
               DOC::IImageCompression* pCompression, bool bInline)
    : CImageBase(pObject, pStream, pCompression, bInline),
      m_pColorSpace(RUV::IsObjectAddress(pColorSpace) ? pColorSpace : nullptr),
      m_pMask(RUV::IsObjectAddress(pMask) ? pMask : nullptr)
{
}

CImage::~CImage() = default;

RUV::CObjectPtr<DOC::IColorSpace> CImage::OnGetColorSpace()
{
    return m_pColorSpace;
}

int CImage::OnGetBitsPerComponent() const
{
    return m_image.GetBitsPerComponent();
}

DOC::CMask* CImage::OnGetMask() const
{
    return m_pMask.get();
}

// The matte is an entry of the soft mask's dictionary, not of this image's, so it is read through
// m_pMask. Stencil and colour key masks have none. The count in color is set only on success.
bool CImage::OnGetMatte(DOC::CColor& color) const
{
    if (!RUV::IsObjectAddress(m_pMask.get()) || m_pMask->m_iKind != DOC::CMask::eSoftMask)
        return false;
    auto* const pSoftMask = dynamic_cast<CImage*>(m_pMask->m_pImage.get());
    if (!RUV::IsObjectAddress(pSoftMask))
        return false;
    int32_t nCount = 0;
    if (!pSoftMask->m_image.GetMatte(color.m_aComponents, nCount))
        return false;
    color.m_nCount = nCount;
    return true;
}

// Splits the interleaved Decode pairs: [1 0 1 0 1 0] over an RGB space gives lower 1, 1, 1 and
// upper 0, 0, 0. The colour space, not the array, says how many pairs are read, so without one the
// answer is false.
bool CImage::OnGetDecode(DOC::CColor& lower, DOC::CColor& upper) const
{
    PDF::CObjectPtr const pDecode = m_image.GetDecode();
    if (!pDecode->IsArray() || !RUV::IsObjectAddress(m_pColorSpace.get()))
        return false;
    int const n = std::clamp(m_pColorSpace->GetComponentsPerPixel(), 0, DOC::CColor::c_nMaxComponents);
    lower.m_nCount = n;
    for (int i = 0; i < n; ++i) {
        lower.m_aComponents[i] = RealAt(pDecode, 2 * i);
        upper.m_aComponents[i] = RealAt(pDecode, 2 * i + 1);
    }
    return true;
}

void CImage::OnSetDecode(DOC::CColor const& lower, DOC::CColor const& upper)
{
    if (!RUV::IsObjectAddress(m_image.get()))
        return;
    // The count of lower governs both colours; that of upper is not read. Lower {1} and upper {0}
    // give [1 0], which inverts a gray image.
    int const n = Components(lower);
    PDF::CObjectPtr const pDecode(new PDF::CArrayObject());
    for (int i = 0; i < n; ++i) {
        pDecode->Add(PDF::CObjectPtr(new PDF::CRealObject(lower.m_aComponents[i])));
        pDecode->Add(PDF::CObjectPtr(new PDF::CRealObject(upper.m_aComponents[i])));
    }
    // An inline image's abbreviation would otherwise still stand beside the new array.
    m_image->DeleteEntry("D");
    m_image->AddEntry("Decode", pDecode);
}

// False leaves iIntent as it was. A missing entry is an ordinary case and is not logged; a name
// outside the table is.
bool CImage::OnGetIntent(DOC::TRenderingIntent& iIntent)
{
    PDF::CObjectPtr const pIntent = m_image->GetEntry("Intent");
    if (!RUV::IsObjectAddress(pIntent.get()))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (pIntent->NameIs(c_aszIntents[i])) {
            iIntent = static_cast<DOC::TRenderingIntent>(i);
            return true;
        }
    }
    PDFDOC_LOG_ERROR("Invalid rendering intent");
    return false;
}

void CImage::OnSetIntent(DOC::TRenderingIntent iIntent)
{
    // The range test also guards the table index; a value outside it is ignored and the old intent
    // stays.
    if (iIntent >= DOC::eIntentAbsoluteColorimetric && iIntent <= DOC::eIntentPerceptual)
        m_image.SetIntent(c_aszIntents[iIntent]);
}

bool CImage::OnSetSamples(unsigned char const* pBytes, unsigned long nCount)
{
    if (!pBytes || nCount == 0 || !RUV::IsObjectAddress(m_image.get()))
        return false;
    RUV::CObjectPtr<TStream> const pSamples(new RUV::CMemoryStream(pBytes, nCount));
    // A copy: the name belongs to the Filter entry, which the new data replace.
    std::string const filter = m_image.GetFilterName() ? m_image.GetFilterName() : "";
    // The new samples are encoded with the filter the image had, but the old decode parameters are
    // not passed on.
    m_image.SetSamples(pSamples.get(), filter.empty() ? nullptr : filter.c_str(), PDF::CObjectPtr());
    // The stored data are no longer what the compression described: from now on the
    // image hands out its new samples, uncompressed, as a copy would need them.
    m_pCompression = nullptr;
    // The image was given pSamples itself, so callers of OnGetStream get a duplicate instead of
    // that same stream.
    m_pStream = RUV::CObjectPtr<TStream>(pSamples->Duplicate());
    return true;
}

bool CImage::Redact(int nTop, int nBottom, int nLeft, int nRight, std::vector<unsigned char>& samples)
{
    return m_image.Redact(nTop, nBottom, nLeft, nRight, samples);
}

// The vector goes into Redact as the fill and comes back as the samples to store, hence the copy
// of the constant argument. Redact takes top, bottom, left, right, another order than here. An
// empty fill or a failed Redact returns before OnSetSamples replaces anything.
bool CImage::OnRedact(int iLeft, int iBottom, int iRight, int iTop, RUV::CBasicArray<unsigned char> const& fill)
{
    std::vector<unsigned char> samples(fill.begin(), fill.end());
    if (samples.empty() || !Redact(iTop, iBottom, iLeft, iRight, samples))
        return false;
    return OnSetSamples(samples.data(), static_cast<unsigned long>(samples.size()));
}

// Prepares this image as a soft mask and returns its object. Matte lives in the mask's own
// dictionary, so one image can serve only one matte: the first call settles it, a later call with
// the same components gets the same object, and a different matte gets null.
PDF::CObject* CImage::AsSMask(DOC::CColor const* pMatte)
{
    if (!RUV::IsObjectAddress(m_image.get()))
        return nullptr;
    // The key is the matte's components joined by spaces. No matte and a matte of no components
    // both give the empty key and count as the same.
    RUV::CConcatenator<char> key(' ');
    int const nMatte = pMatte ? Components(*pMatte) : 0;
    for (int i = 0; i < nMatte; ++i) {
        char szNumber[64];
        key.AddToken(ruv_ftoa(szNumber, static_cast<int>(sizeof szNumber), 0, -1, pMatte->m_aComponents[i]));
    }
    char const* const szKey = key.GetString().data() ? key.GetString().data() : "";
    if (RUV::IObject* pStored = m_SMaskForms.GetEntry(szKey))
        return RUV::ObjectCast<PDF::CObject*>(pStored);
    // The lookup above failed, so an entry here belongs to another matte; changing the dictionary
    // now would alter the images already using this mask.
    if (m_SMaskForms.GetCount() > 0) {
        PDFDOC_LOG_ERROR("SMask image used with different matte colors");
        return nullptr;
    }
    PDF::CObjectPtr const pOld = m_image->GetEntry("Matte");
    if (pMatte) {
        PDF::CObjectPtr const pArray = RealArray(pMatte->m_aComponents, nMatte);
        if (pOld->IsReference()) {
            // The placeholder made when the image was created: it becomes the matte.
            pOld->SetValueObject(pArray);
            // CDocument::StoreOpenMattes passes over placeholders that are no longer locked, so
            // unlocking marks this one as filled. An earlier Flush may have unlocked it already,
            // hence the test.
            if (pOld->IsLocked())
                pOld->Unlock();
            pOld->Store(true);
        } else {
            // Without a placeholder, as for an image that was not created as a gray XObject, the
            // array goes straight into the dictionary.
            m_image.SetMatte(pArray);
        }
    } else if (pOld->IsArray()) {
        // Only a direct array is removed. A placeholder reference stays, and StoreOpenMattes gives
        // it a null value if it is still unfilled.
        m_image->DeleteEntry("Matte");
    }
    m_SMaskForms.AddEntry(szKey, m_image.get());
    return m_image.get();
}

// --- CImageMask ------------------------------------------------------------------------

CImageMask::CImageMask(PDF::CObject* pObject, TStream* pStream, DOC::IImageCompression* pCompression, bool bInline)
    : CImageBase(pObject, pStream, pCompression, bInline)
{
}

CImageMask::~CImageMask() = default;

// A Decode of [1 0], which OnCreateImageMask writes for an inverted mask, compares 1 > 0 and gives
// true; [0 1] or no array gives false.
bool CImageMask::OnIsInverted() const
{
    PDF::CObjectPtr const pDecode = m_image.GetDecode();
    if (!pDecode->IsArray())
        return false;
    auto const value = [&pDecode](int i) {
        PDF::CObjectPtr const p = pDecode->GetAt(i);
        return p->IsNumber() ? p->GetRealValue() : 0.0;
    };
    return value(0) > value(1);
}

} // namespace PDFDOC
