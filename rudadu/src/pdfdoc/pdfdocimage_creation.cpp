// New images and image masks of a created document: an image XObject, or an inline image
// for short data already compressed, over a colour space and a compression of this
// document, with its mask. A gray XObject carries a Matte placeholder that AsSMask fills
// when the image becomes the soft mask of an image with a matte colour.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocimagecompression.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <cstring>

namespace PDFDOC {

namespace {

using PDF::CObjectPtr;
using TStream = RUV::IBasicStream<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<TStream>;

// Compressed data up to this length go inline.
constexpr int64_t c_nMaxInlineLength = 255;

// The value "null" as an object of its own: what an indirect object is written with
// when it is to be written at all (an object without a value never is).
class CNullValue final : public PDF::CObject {
protected:
    int OnGetType() const override { return eNull; }
};

// The PDF colour space behind an argument when it is one of the document's (a device
// space of another document stands for this document's own of its kind); null otherwise.
PDF::CColorSpace* OwnColorSpace(PDF::CDocument& document, DOC::IColorSpace* pSpace)
{
    if (!RUV::IsObjectAddress(pSpace))
        return nullptr;
    auto* const pPdf = dynamic_cast<PDF::CColorSpace*>(pSpace);
    if (!pPdf)
        return nullptr;
    if (pPdf->GetDocument() == &document)
        return pPdf;
    int const iType = pPdf->GetType();
    bool const bDevice = iType == DOC::CColorSpace::eDeviceGray || iType == DOC::CColorSpace::eDeviceRGB ||
                         iType == DOC::CColorSpace::eDeviceCMYK;
    return bDevice ? document.CreateColorSpace(iType) : nullptr;
}

// Whether an object, or an entry of a dictionary, refers into another file: written here
// it would name an object this file does not have.
bool RefersElsewhere(CObjectPtr const& pObject, PDF::CFile* pFile)
{
    if (!RUV::IsObjectAddress(pObject.get()))
        return false;
    if (pObject->IsReference())
        return pObject->GetFile() != pFile;
    if (pObject->IsDictionary()) {
        for (int i = pObject->GetBegin(); i != pObject->GetEnd(); i = pObject->GetNext(i)) {
            CObjectPtr const pValue = pObject->GetValue(i);
            if (pValue->IsReference() && pValue->GetFile() != pFile)
                return true;
        }
    }
    return false;
}

// What the compression argument gives the new image; false for a compression of another
// implementation or one whose parameters live in another file.
struct SCompression {
    CImageCompression* pCompression = nullptr;
    bool bInlineAllowed = true;
};

bool TakeCompression(DOC::IImageCompression* pArgument, PDF::CFile* pFile, SCompression& out)
{
    if (!RUV::IsObjectAddress(pArgument))
        return true;
    auto* const p = dynamic_cast<CImageCompression*>(pArgument);
    if (!p || RefersElsewhere(p->GetDecodeParms(), pFile))
        return false;
    out.pCompression = p;
    // Content may not hold references, and inline images may not use JBIG2 or JPEG 2000.
    out.bInlineAllowed = !p->GetDecodeParms()->IsReference() && !dynamic_cast<CJbig2Compression*>(p) &&
                         !dynamic_cast<CJpeg2000Compression*>(p);
    return true;
}

// The compression and the data of a new image; false, logged, when the compression cannot
// be used here, when compressed data come with a compression that names no filter (they
// could not be read back), and when there are neither compressed data nor samples enough.
bool TakeData(DOC::IImageCompression* pCompression, TStream* pEncoded, TStream* pSamples, int64_t nNeeded,
              PDF::CFile* pFile, SCompression& out)
{
    bool const bEncoded = RUV::IsObjectAddress(pEncoded);
    if (!TakeCompression(pCompression, pFile, out) ||
        (out.pCompression && bEncoded && !*out.pCompression->GetFilter(false))) {
        PDFDOC_LOG_ERROR("Image compression was not copied");
        return false;
    }
    // Samples shorter than the image (when their length is known) would be encoded into
    // data that say less than the dictionary, and some encoders fail on them when written.
    if (!bEncoded && (!RUV::IsObjectAddress(pSamples) || (pSamples->GetLength() >= 0 && pSamples->GetLength() < nNeeded))) {
        PDFDOC_LOG_ERROR("Image data were not copied");
        return false;
    }
    return true;
}

// The bytes of samples that the geometry needs (rows padded to whole bytes); 0 for sizes
// that are no sizes.
int64_t SampleBytes(int iWidth, int iHeight, int nComponents, int iBitsPerComponent)
{
    if (iWidth < 1 || iHeight < 1 || nComponents < 1 || iBitsPerComponent < 1 || iBitsPerComponent > 32)
        return 0;
    int64_t const nRow = (int64_t{iWidth} * nComponents * iBitsPerComponent + 7) / 8;
    return nRow * iHeight;
}

// The compressed data count as short also when their length is unknown.
bool IsShort(TStream* pEncoded)
{
    int64_t const nLength = pEncoded->GetLength();
    return nLength < 0 || nLength <= c_nMaxInlineLength;
}

// The object an image's mask names: an image XObject of this file.
PDF::CObject* MaskObject(CImageBase* pImage, PDF::CFile* pFile)
{
    if (!pImage || pImage->IsInline())
        return nullptr;
    CObjectPtr const pObject = pImage->GetObject();
    if (!pObject->IsReference() || pObject->GetObjNumber() <= 0 || pObject->GetFile() != pFile)
        return nullptr;
    return pObject.get();
}

// Steps 4 and 5 of both factories: the stored data (the compressed data, else the samples,
// one of which is given) and their filter. The answer is the wrapper's stream.
TStreamPtr WriteData(PDF::CImage& image, bool bInline,
                                                            CImageCompression* pCompression,
                                                            TStream* pEncoded,
                                                            TStream* pSamples)
{
    char const* szFilter = pCompression ? pCompression->GetFilter(bInline) : nullptr;
    // A kind without a filter name (none of Flate and LZW) describes nothing a reader knows.
    if (szFilter && !*szFilter)
        szFilter = nullptr;
    CObjectPtr const pParms = szFilter ? pCompression->GetDecodeParms() : CObjectPtr();
    if (RUV::IsObjectAddress(pEncoded)) {
        image->SetStreamObject(CObjectPtr(new PDF::CStreamObject(pEncoded)));
        if (szFilter)
            image->AddEntry(bInline ? "F" : "Filter", CObjectPtr(new PDF::CNameObject(szFilter)));
        if (RUV::IsObjectAddress(pParms.get()))
            image->AddEntry(bInline ? "DP" : "DecodeParms", pParms);
        return TStreamPtr(pEncoded);
    }
    image.SetSamples(pSamples, szFilter, pParms);
    return TStreamPtr(image->GetStream());
}

} // namespace

bool CDocument::Flush()
{
    StoreOpenMattes();
    return PDF::CCreator::Flush();
}

bool CDocument::Close()
{
    StoreOpenMattes();
    bool const bClosed = PDF::CCreator::Close();
    m_OpenMattes.clear();
    return bClosed;
}

void CDocument::StoreOpenMattes()
{
    for (CObjectPtr const& pMatte : m_OpenMattes) {
        // AsSMask unlocks the placeholder it fills.
        if (!pMatte->IsLocked())
            continue;
        auto* const pIndirect = static_cast<PDF::CIndirectObject*>(pMatte.get());
        if (!RUV::IsObjectAddress(pIndirect->GetLoadedValue()))
            pMatte->SetValueObject(CObjectPtr(new CNullValue()));
        pMatte->Unlock();
        pMatte->Store(false);
    }
    // Filled ones are written by AsSMask; the others now.
    m_OpenMattes.clear();
}

RUV::CObjectPtr<DOC::IImage> CDocument::OnCreateImage(int iWidth, int iHeight, int iBitsPerComponent,
                                                      DOC::IColorSpace* pColorSpace,
                                                      DOC::IImageCompression* pCompression, TStream* pEncoded,
                                                      TStream* pSamples, DOC::CMask* pMask,
                                                      DOC::CColor const* pMatte, bool bHasId)
{
    PDF::CFile* const pFile = GetFile();
    if (!pFile)
        return {};
    PDF::CColorSpace* const pSpace = OwnColorSpace(*this, pColorSpace);
    CObjectPtr const pSpaceObject = pSpace ? pSpace->GetObject() : CObjectPtr();
    if (!RUV::IsObjectAddress(pSpaceObject.get())) {
        PDFDOC_LOG_ERROR("Color space was not copied");
        return {};
    }
    SCompression compression;
    if (!TakeData(pCompression, pEncoded, pSamples,
                  SampleBytes(iWidth, iHeight, pSpace->GetComponentsPerPixel(), iBitsPerComponent), pFile, compression))
        return {};
    // The mask is checked before anything is written: a refused call leaves no object.
    DOC::CMask* const pOwnMask = RUV::IsObjectAddress(pMask) ? pMask : nullptr;
    PDF::CObject* pMaskObject = nullptr;
    CImage* pSoftMask = nullptr;
    if (pOwnMask) {
        auto* const pMaskImage =
            RUV::IsObjectAddress(pOwnMask->m_pImage.get()) ? dynamic_cast<CImageBase*>(pOwnMask->m_pImage.get())
                                                            : nullptr;
        bool bMaskUsable = true;
        switch (pOwnMask->m_iKind) {
        case DOC::CMask::eColorKey:
            break;
        case DOC::CMask::eStencil:
            pMaskObject = MaskObject(pMaskImage, pFile);
            bMaskUsable = pMaskObject != nullptr;
            break;
        case DOC::CMask::eSoftMask:
            pSoftMask = dynamic_cast<CImage*>(pMaskImage);
            bMaskUsable = MaskObject(pSoftMask, pFile) != nullptr;
            break;
        default:
            bMaskUsable = false;
            break;
        }
        if (!bMaskUsable) {
            PDFDOC_LOG_ERROR("Image mask was not copied");
            return {};
        }
    }

    // An inline image cannot name a mask image: content holds no references.
    bool const bMaskImage = pOwnMask && pOwnMask->m_iKind != DOC::CMask::eColorKey;
    bool const bInline = !bHasId && RUV::IsObjectAddress(pEncoded) && IsShort(pEncoded) &&
                         compression.bInlineAllowed && !bMaskImage;

    CObjectPtr pObject;
    if (bInline) {
        auto* const pIndirect = new PDF::CIndirectObject(PDF::CIndirectObject::eSpecialInlineImage, pFile, -1);
        pObject = pIndirect;
        pIndirect->SetLoadedValue(CObjectPtr(new PDF::CDictionaryObject()));
        pObject->AddEntry("W", CObjectPtr(new PDF::CIntegerObject(iWidth)));
        pObject->AddEntry("H", CObjectPtr(new PDF::CIntegerObject(iHeight)));
        pObject->AddEntry("BPC", CObjectPtr(new PDF::CIntegerObject(iBitsPerComponent)));
        pObject->AddEntry("CS", pSpaceObject);
    } else {
        pObject = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        if (!RUV::IsObjectAddress(pObject.get()))
            return {};
    }
    PDF::CImage image(pObject);
    if (!bInline) {
        image.SetImage();
        image.SetWidth(iWidth);
        image.SetHeight(iHeight);
        image.SetBitsPerComponent(iBitsPerComponent);
        auto const* pDevice = dynamic_cast<DOC::IDeviceColorSpace const*>(pSpace);
        if (pDevice && pDevice->GetDeviceType() == DOC::IDeviceColorSpace::eDeviceGray) {
            CObjectPtr const pPlaceholder = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
            if (RUV::IsObjectAddress(pPlaceholder.get())) {
                pPlaceholder->Lock();
                image.SetMatte(pPlaceholder);
                m_OpenMattes.push_back(pPlaceholder);
            }
        }
        image.SetColorSpace(pSpaceObject);
    }

    RUV::CObjectPtr<TStream> const pStream =
        WriteData(image, bInline, compression.pCompression, pEncoded, pSamples);

    if (pOwnMask) {
        switch (pOwnMask->m_iKind) {
        case DOC::CMask::eStencil:
            if (!pMaskObject->GetEntry("ImageMask")->GetBooleanValue())
                PDFDOC_LOG_ERROR("ImageMask entry of image mask not sets.");
            pObject->AddEntry("Mask", CObjectPtr(pMaskObject));
            break;
        case DOC::CMask::eSoftMask: {
            // Null for a soft mask already serving with another matte (logged there).
            CObjectPtr const pSMask(pSoftMask->AsSMask(pMatte));
            if (pSMask->GetEntry("ImageMask")->GetBooleanValue())
                PDFDOC_LOG_ERROR("ImageMask entry of soft-mask image set.");
            if (RUV::IsObjectAddress(pSMask.get()))
                pObject->AddEntry("SMask", pSMask);
            break;
        }
        default: {
            int const n = pSpace->GetComponentsPerPixel();
            if (n < 1 || static_cast<int>(pOwnMask->m_Lower.size()) < n ||
                static_cast<int>(pOwnMask->m_Upper.size()) < n) {
                PDFDOC_LOG_ERROR("Color key mask is invalid.");
                break;
            }
            CObjectPtr const pArray(new PDF::CArrayObject());
            for (int i = 0; i < n; ++i) {
                pArray->Add(CObjectPtr(new PDF::CIntegerObject(pOwnMask->m_Lower[i])));
                pArray->Add(CObjectPtr(new PDF::CIntegerObject(pOwnMask->m_Upper[i])));
            }
            pObject->AddEntry("Mask", pArray);
            break;
        }
        }
    }
    return RUV::CObjectPtr<DOC::IImage>(
        new CImage(pObject.get(), pStream.get(), pSpace, pOwnMask, compression.pCompression, bInline));
}

RUV::CObjectPtr<DOC::IImageMask> CDocument::OnCreateImageMask(int iWidth, int iHeight,
                                                              DOC::IImageCompression* pCompression,
                                                              TStream* pEncoded, TStream* pSamples, bool bInverted,
                                                              bool bHasId, bool bInline)
{
    PDF::CFile* const pFile = GetFile();
    if (!pFile)
        return {};
    SCompression compression;
    if (!TakeData(pCompression, pEncoded, pSamples, SampleBytes(iWidth, iHeight, 1, 1), pFile, compression))
        return {};
    bool const bWriteInline = RUV::IsObjectAddress(pEncoded) && (bInline || (!bHasId && IsShort(pEncoded))) &&
                              compression.bInlineAllowed;
    CObjectPtr pObject;
    if (bWriteInline) {
        auto* const pIndirect = new PDF::CIndirectObject(PDF::CIndirectObject::eSpecialInlineImage, pFile, -1);
        pObject = pIndirect;
        pIndirect->SetLoadedValue(CObjectPtr(new PDF::CDictionaryObject()));
        pObject->AddEntry("W", CObjectPtr(new PDF::CIntegerObject(iWidth)));
        pObject->AddEntry("H", CObjectPtr(new PDF::CIntegerObject(iHeight)));
        pObject->AddEntry("IM", CObjectPtr(new PDF::CBooleanObject(true)));
    } else {
        pObject = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        if (!RUV::IsObjectAddress(pObject.get()))
            return {};
    }
    PDF::CImage image(pObject);
    if (!bWriteInline) {
        image.SetImage();
        image.SetWidth(iWidth);
        image.SetHeight(iHeight);
        image.SetImageMask(true);
    }
    RUV::CObjectPtr<TStream> const pStream =
        WriteData(image, bWriteInline, compression.pCompression, pEncoded, pSamples);
    // After the data: SetSamples removes a Decode array.
    if (bInverted) {
        CObjectPtr const pDecode(new PDF::CArrayObject());
        pDecode->Add(CObjectPtr(new PDF::CIntegerObject(1)));
        pDecode->Add(CObjectPtr(new PDF::CIntegerObject(0)));
        pObject->AddEntry(bWriteInline ? "D" : "Decode", pDecode);
    }
    return RUV::CObjectPtr<DOC::IImageMask>(
        new CImageMask(pObject.get(), pStream.get(), compression.pCompression, bWriteInline));
}

} // namespace PDFDOC
