// XObject and image dictionary rules, soft masks as stencil masks, and the
// transparency tiling pattern.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfdoccopier_internal.h"

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/pdfacopy/pdfupsampledither.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/filters/ruvfiltertransform.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace PDF {

namespace {

// Characters of a hatch pattern key (four numbers to four decimals), its end included.
constexpr int c_nPatternKeySize = 128;

// One number of a pattern key: four decimals, as the key promises. Values that would
// print long (or are not finite) take a short exponent form instead, so four of them
// always fit the key; a value that rounds to zero has no sign.
int FormatKeyNumber(char* pBuffer, std::size_t nSize, double d)
{
    if (std::isfinite(d) && std::fabs(d) < 1e12) {
        if (std::fabs(d) < 0.00005)
            d = 0.0;
        return std::snprintf(pBuffer, nSize, "%4.4f", d);
    }
    return std::snprintf(pBuffer, nSize, "%.6e", d);
}

} // namespace

// ---------------------------------------------------------------------------
// Soft masks as stencil masks (PDF/A-1 has no soft masks)

namespace {

constexpr TPDFErrorCode c_msgDithered = 0x06430904;
constexpr TPDFErrorCode c_msgSMaskRemoved = 0x06430905;
constexpr TPDFErrorCode c_msgSMaskInDataRemoved = 0x06430906;
constexpr TPDFErrorCode c_msgCorruptImage = 0x06430306;

// A resolution as the cache key counts it: rounded, NaN as 0, within 32 bits.
int KeyResolution(double d) noexcept
{
    if (!(d > 0.0))
        return 0;
    return d >= 2147483647.0 ? 2147483647 : static_cast<int>(d + 0.5);
}

// Whether every byte of the samples is 0x00 or 0xFF (read once through an 8192-byte
// buffer, stopping at the first other byte); the stream is reset afterwards.
bool IsTwoLevel(CByteStreamPtr const& pSamples)
{
    unsigned char buffer[8192];
    bool bTwoLevel = true;
    for (;;) {
        std::uint64_t const n = pSamples->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        for (std::uint64_t i = 0; i < n && bTwoLevel; ++i)
            bTwoLevel = buffer[i] == 0x00 || buffer[i] == 0xFF;
        if (!bTwoLevel)
            break;
    }
    pSamples->Reset();
    return bTwoLevel;
}

bool InBand(double dX, double dY, double dLow, double dHigh) noexcept
{
    return dX >= dLow && dX < dHigh && dY >= dLow && dY < dHigh;
}

// Adds to the copy a Mask referring to the stencil mask that stands for the soft mask of
// the entry (SMask or SMaskInData), or raises the event of the removed soft mask.
void ConvertSoftMask(CConverter& converter, CFile* pOutputFile, bool bStore, CConverter::SDictionaryCopy& copy,
                     char const* szKey, CObjectPtr const& pValue)
{
    bool const bInData = std::strcmp(szKey, "SMaskInData") == 0;
    // 1. SMaskInData 0 (or less) says there is no opacity in the data.
    if (bInData && pValue->GetIntegerValue() <= 0)
        return;
    TPDFErrorCode const lost = bInData ? c_msgSMaskInDataRemoved : c_msgSMaskRemoved;
    auto removed = [&] {
        converter.OnConversionEvent(CConversionEvents::eTransparency, CConversionEvents::eUnspecified, lost);
    };
    CDocument* const pOutputDocument = converter.GetOutputDocument();
    CColorSpace* const pGray = pOutputDocument ? pOutputDocument->CreateColorSpace(0) : nullptr;
    if (!pOutputFile || !pGray) {
        removed();
        return;
    }

    // 2. The soft-mask image and its samples. The opacity of JPEG 2000 data is 8 bits
    // whatever the dictionary says.
    CImage image;
    CByteStreamPtr pSamples;
    int nBits = 8;
    if (bInData) {
        if (Present(copy.pOwner)) {
            image = CImage(copy.pOwner);
            CByteStreamPtr pColor;
            // Both streams read one decoder: the opacity starts from the beginning.
            if (!image.GetSMaskInData(pColor, pSamples) || !pSamples.IsValid() || !pSamples->Reset())
                pSamples = CByteStreamPtr();
        }
    } else if (pValue->IsStream() || pValue->IsDictionary()) {
        image = CImage(pValue);
        pSamples = pValue->GetDecodedStream();
        nBits = image.GetBitsPerComponent();
    }
    std::int64_t const nWidth = image.GetWidth();
    std::int64_t const nHeight = image.GetHeight();
    // 3. Nothing to convert.
    if (!pSamples.IsValid() || nWidth <= 0 || nHeight <= 0 ||
        !(nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8 || nBits == 16)) {
        removed();
        return;
    }
    // Exactly the samples the size asks for (a short source is padded opaque), within
    // the bound every image has.
    std::uint64_t const nRowBytes = (std::uint64_t(nWidth) * std::uint64_t(nBits) + 7) / 8;
    std::uint64_t const nSize = nRowBytes * std::uint64_t(nHeight);
    if (nSize / std::uint64_t(nHeight) != nRowBytes || nSize > CConverter::c_nMaxImageBytes) {
        removed();
        return;
    }
    pSamples = CByteStreamPtr(new CImageSizeFilter(pSamples.get(), converter.GetErrorContext(), nSize, pGray));

    // 4. and 5. Two levels need no dithering; gray levels are dithered by the resolution
    // the mask is placed at.
    bool const bTwoLevel = nBits == 1 || IsTwoLevel(pSamples);
    double dXDPI = 0.0;
    double dYDPI = 0.0;
    if (!bTwoLevel && converter.m_pGraphicsState) {
        image.ComputeDPI(converter.m_pGraphicsState->m_ctm, dXDPI, dYDPI, true);
        if (!(dXDPI >= 0.0))
            dXDPI = 0.0;
        if (!(dYDPI >= 0.0))
            dYDPI = 0.0;
    }

    // 6. One stencil mask per soft mask and resolution. The opacity of JPEG 2000 data is
    // not the samples of the same object drawn as a soft mask: its key differs.
    int const nObject = bInData ? copy.pOwner->GetObjNumber() : pValue->GetObjNumber();
    char szName[64];
    std::snprintf(szName, sizeof szName, bInData ? "%d_%d_%d_alpha" : "%d_%d_%d", nObject, KeyResolution(dXDPI),
                  KeyResolution(dYDPI));
    CObject* const pKnown = RUV::ObjectCast<CObject*>(converter.m_mapNamedObjects.GetEntry(szName));
    if (RUV::IsObjectAddress(pKnown)) {
        copy.pOutput->AddEntry("Mask", CObjectPtr(pKnown));
        return;
    }

    // 8. A soft mask is opaque at 1 and a stencil mask paints at 0: inverted unless the
    // Decode array already turns it round. (Decode is about the colours of JPEG 2000 data,
    // not about its opacity.)
    bool bInvert = true;
    if (!bInData) {
        CObjectPtr const pDecode = image.GetDecode();
        if (Present(pDecode) && pDecode->IsArray())
            bInvert = pDecode->GetAt(0)->GetIntegerValue() < pDecode->GetAt(1)->GetIntegerValue();
    }
    if (bInvert)
        pSamples = CByteStreamPtr(new RUV::CInvertDecodeFilter(pSamples.get()));

    // 9. The samples as 1-bit pixels.
    std::int32_t const w = static_cast<std::int32_t>(nWidth);
    std::int32_t const h = static_cast<std::int32_t>(nHeight);
    std::int64_t nOutWidth = w;
    std::int64_t nOutHeight = h;
    bool bCCITT = false;
    CColorConversionParameters gray;
    gray.m_pColorSpace = pGray;
    gray.m_nBitsPerComponent = 8;
    gray.m_nWidth = w;
    gray.m_nHeight = h;
    auto ditherAtOwnSize = [&](bool bEvent) {
        pSamples = CByteStreamPtr(new CConvertToBitonalFilter(pSamples.get(), &gray, eDitheringFloydSteinberg));
        nOutWidth = w;
        nOutHeight = h;
        if (bEvent)
            converter.OnConversionEvent(CConversionEvents::eTransparency, CConversionEvents::eUnspecified,
                                        c_msgDithered);
    };
    // Enlarged masks stay within the budget of stencil pixels, and within 1024 stencil
    // pixels (32 x 32) a mask pixel: past that an enlargement adds no levels, only work
    // that the mask's data does not pay for (a mask of 16 x 16 placed at 0.01 dpi one way).
    auto withinBudget = [&](double dWidth, double dHeight) {
        double const dPixels = dWidth * dHeight;
        return dPixels <= double(c_nMaxStencilPixels) && dPixels <= 1024.0 * double(w) * double(h);
    };
    if (nBits == 1) {
        bCCITT = true;
    } else {
        if (nBits != 8) {
            CColorConversionParameters source = gray;
            source.m_nBitsPerComponent = nBits;
            pSamples = CByteStreamPtr(new CConvertTo8BPCFilter(pSamples.get(), &source));
        }
        int const nBlock = w != 1 && h != 1 && InBand(dXDPI, dYDPI, 140.0, 220.0)  ? 4
                           : w != 1 && h != 1 && InBand(dXDPI, dYDPI, 70.0, 110.0) ? 8
                                                                                     : 0;
        if (bTwoLevel) {
            pSamples = CByteStreamPtr(new CConvertToBitonalFilter(pSamples.get(), &gray, eDitheringNone));
            bCCITT = true;
        } else if (nBlock != 0) {
            if (!withinBudget(double(w) * nBlock, double(h) * nBlock)) {
                ditherAtOwnSize(true);
            } else {
                CUpsamplingDitheringParameters parameters;
                static_cast<CColorConversionParameters&>(parameters) = gray;
                parameters.m_nScale = nBlock;
                pSamples = CByteStreamPtr(new CUpsamplingDitheringFilter(pSamples.get(), parameters));
                nOutWidth = parameters.m_nOutputWidth;
                nOutHeight = parameters.m_nOutputHeight;
            }
        } else if (dXDPI == 0.0 || dYDPI == 0.0) {
            ditherAtOwnSize(true);
        } else if (dXDPI < 560.0 || dYDPI < 560.0) {
            // Up to 600 dpi; a direction already beyond it keeps its size.
            double const dXFactor = std::max(600.0 / dXDPI, 1.0);
            double const dYFactor = std::max(600.0 / dYDPI, 1.0);
            double const dOutWidth = std::trunc(double(w) * dXFactor + 0.5);
            double const dOutHeight = std::trunc(double(h) * dYFactor + 0.5);
            if (!withinBudget(dOutWidth, dOutHeight)) {
                ditherAtOwnSize(true);
            } else {
                CUpsampleParameters upsample;
                upsample.m_pColorSpace = pGray;
                upsample.m_nBitsPerComponent = 8;
                upsample.m_nWidth = w;
                upsample.m_nHeight = h;
                upsample.m_dXFactor = dXFactor;
                upsample.m_dYFactor = dYFactor;
                upsample.m_bInterpolate = image.GetInterpolate();
                pSamples = CByteStreamPtr(new CUpsampleFilter(pSamples, upsample));
                CColorConversionParameters enlarged = gray;
                enlarged.m_nWidth = upsample.m_nWidth;
                enlarged.m_nHeight = upsample.m_nHeight;
                pSamples = CByteStreamPtr(new CConvertToBitonalFilter(pSamples.get(), &enlarged, eDitheringFloydSteinberg));
                nOutWidth = upsample.m_nWidth;
                nOutHeight = upsample.m_nHeight;
            }
        } else {
            ditherAtOwnSize(false);
        }
    }
    // 10. A chain that cannot deliver: the soft mask goes.
    if (!pSamples.IsValid() || nOutWidth <= 0 || nOutHeight <= 0) {
        removed();
        return;
    }

    // 7. and 11. The stencil mask, made only now that its data can be.
    CObjectPtr const pStencil = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pStencil)) {
        removed();
        return;
    }
    pStencil->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
    pStencil->AddEntry("Width", CObjectPtr(new CIntegerObject(static_cast<long long>(nOutWidth))));
    pStencil->AddEntry("Height", CObjectPtr(new CIntegerObject(static_cast<long long>(nOutHeight))));
    pStencil->AddEntry("ImageMask", CObjectPtr(new CBooleanObject(true)));
    if (bCCITT) {
        CObjectPtr const pParms(new CDictionaryObject());
        pParms->AddEntry("K", CObjectPtr(new CIntegerObject(-1)));
        pParms->AddEntry("Columns", CObjectPtr(new CIntegerObject(w)));
        pStencil->Encode(pSamples.get(), "CCITTFaxDecode", pParms);
    } else {
        pStencil->Encode(pSamples.get(), "FlateDecode", CObjectPtr());
    }
    if (bStore)
        pStencil->Store(true);

    // 12. Shared from now on.
    converter.m_mapNamedObjects.AddEntry(szName, pStencil.get());
    copy.pOutput->AddEntry("Mask", pStencil);
}

} // namespace

// ---------------------------------------------------------------------------
// XObject and image dictionaries

namespace {

// A colour-key Mask array the image can use: two numbers per component, each pair
// 0 <= min <= max < 2^bits.
bool IsValidColorKeyMask(CImage& image, CObjectPtr const& pMask)
{
    auto const* const pSpace = static_cast<DOC::CColorSpace const*>(image.GetColorSpace());
    int const nBits = image.GetBitsPerComponent();
    if (!pSpace || nBits < 1 || nBits > 16)
        return false;
    int const nComponents = pSpace->GetComponentsPerPixel();
    if (nComponents <= 0 || pMask->GetSize() != 2 * nComponents)
        return false;
    long long const nLimit = 1LL << nBits;
    for (int i = 0; i < nComponents; ++i) {
        long long const nMin = pMask->GetAt(2 * i)->GetIntegerValue();
        long long const nMax = pMask->GetAt(2 * i + 1)->GetIntegerValue();
        if (nMin < 0 || nMin > nMax || nMax >= nLimit)
            return false;
    }
    return true;
}

bool IsImageKind(TKind kind) noexcept
{
    return kind == g_aImageXObject || kind == g_aImageMask || kind == g_aSMaskImage;
}

// The full key of an inline-image abbreviation that image XObjects must not use; null
// for any other key. (F and DP are stream keys of their own in a stream dictionary.)
char const* FullImageKey(char const* szKey) noexcept
{
    static char const* const c_aKeys[][2] = {{"W", "Width"},  {"H", "Height"},    {"BPC", "BitsPerComponent"},
                                             {"CS", "ColorSpace"}, {"D", "Decode"}, {"IM", "ImageMask"},
                                             {"I", "Interpolate"}};
    for (auto const& pair : c_aKeys)
        if (std::strcmp(szKey, pair[0]) == 0)
            return pair[1];
    return nullptr;
}

// The device or Indexed colour space an inline-image abbreviation stands for (G, RGB,
// CMYK, [/I base hival lookup], also as the base); empty when the space uses none. An
// Indexed base is never Indexed itself, so the base is read one level deep only (a space
// naming itself as its base ends there).
CObjectPtr ExpandedImageSpace(CObjectPtr const& pSpace, bool bBase = false)
{
    if (!Given(pSpace))
        return CObjectPtr();
    CObjectPtr const pValue = pSpace->IsReference() ? pSpace->GetValueObject() : pSpace;
    if (!Given(pValue))
        return CObjectPtr();
    if (pValue->IsName()) {
        for (auto const& [szShort, szLong] : {std::pair<char const*, char const*>("G", "DeviceGray"),
                                              {"RGB", "DeviceRGB"},
                                              {"CMYK", "DeviceCMYK"}})
            if (pValue->NameIs(szShort))
                return CObjectPtr(new CNameObject(szLong));
        return CObjectPtr();
    }
    if (!pValue->IsArray() || pValue->GetSize() < 2)
        return CObjectPtr();
    CObjectPtr const pFamily = pValue->GetAt(0);
    bool const bIndexed = !bBase && (pFamily->NameIs("I") || pFamily->NameIs("Indexed"));
    CObjectPtr const pBase = bIndexed ? ExpandedImageSpace(pValue->GetAt(1), true) : CObjectPtr();
    if (!bIndexed || (!pFamily->NameIs("I") && !Present(pBase)))
        return CObjectPtr();
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(CObjectPtr(new CNameObject("Indexed")));
    pArray->Add(Present(pBase) ? pBase : pValue->GetAt(1));
    for (int i = 2; i < pValue->GetSize(); ++i)
        pArray->Add(pValue->GetAt(i));
    return pArray;
}

} // namespace

bool CConverter::FilterXObjectEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue)
{
    TKind const kind = copy.kind;
    int const nPart = m_compliance.GetPDFAPart();
    // 0. Inline-image abbreviations are not allowed in image XObjects (readers take the
    // full key first, as CImage does): an abbreviated entry is copied under its full key
    // by the rules of that key, unless the full key is given as well.
    if (IsImageKind(kind)) {
        if (char const* const szFull = FullImageKey(szKey)) {
            if (!Given(copy.pInput->GetEntry(szFull)) && FilterXObjectEntry(copy, szFull, pValue)) {
                CObjectPtr pCopy;
                TEntryRule rule = eEntryDefault;
                if (kind != g_aImageMask)
                    rule = OnImageEntry(copy, szFull, pValue, pCopy);
                if (rule == eEntryDefault) {
                    TKind const child = FindChildKind(kind, szFull);
                    CObjectPtr pSource = pValue;
                    if (child == g_aColorSpace && pSource->IsReference() && pSource->GetValueObject()->IsName())
                        pSource = pSource->GetValueObject();
                    RUV::CValueGuard<TKind> const node(m_pCurrentNode, child);
                    pCopy = OnTraverse(pSource);
                }
                if (rule != eEntryDrop && Present(pCopy))
                    copy.pOutput->AddEntry(szFull, pCopy);
            }
            return false;
        }
    }
    // 1. and 2. A mask has no mask and no colour of its own.
    if (kind == g_aImageMask && IsOneOf(szKey, {"Mask", "SMask", "SMaskInData", "ColorSpace"}))
        return false;
    if (kind == g_aSMaskImage && IsOneOf(szKey, {"Mask", "SMask", "SMaskInData", "ImageMask"}))
        return false;
    // 3. What PDF/A allows no XObject (a form's resources are written anew with its
    // content).
    if (IsOneOf(szKey, {"OPI", "PS", "Subtype2", "Ref", "Alternates", "Interpolate", "Resources"}))
        return false;
    // 4. and 5. Soft masks.
    if (std::strcmp(szKey, "SMask") == 0) {
        if (nPart == 1) {
            ConvertSoftMask(*this, m_pOutputFile, m_bStore, copy, szKey, pValue);
            return false;
        }
        if (pValue->IsStream())
            return true;
        OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorruptImage);
        return false;
    }
    if (std::strcmp(szKey, "SMaskInData") == 0) {
        if (nPart == 1) {
            ConvertSoftMask(*this, m_pOutputFile, m_bStore, copy, szKey, pValue);
            return false;
        }
        return true;
    }
    // 6. The four rendering intents.
    if (std::strcmp(szKey, "Intent") == 0)
        return pValue->IsName() && (pValue->NameIs("RelativeColorimetric") || pValue->NameIs("AbsoluteColorimetric") ||
                                    pValue->NameIs("Perceptual") || pValue->NameIs("Saturation"));
    // 7. No transparency groups for PDF/A-1.
    if (std::strcmp(szKey, "Group") == 0)
        return !(nPart == 1 && pValue->GetEntry("S")->NameIs("Transparency"));
    // 8. A wrong Type on a form or image goes; other XObjects keep what they say. A form
    // or image known by its BBox or Width gets its Subtype after the copy, so it counts
    // as one (Type /Foo beside Subtype /Form would not be valid).
    if (std::strcmp(szKey, "Type") == 0) {
        if (pValue->IsName() && pValue->NameIs("XObject"))
            return true;
        CObjectPtr const pSubtype = copy.pInput->GetEntry("Subtype");
        return !(pSubtype->NameIs("Form") || pSubtype->NameIs("Image") || kind != g_aXObject);
    }
    // 9.
    if (std::strcmp(szKey, "Name") == 0)
        return pValue->IsName();
    return true;
}

CConverter::TEntryRule CConverter::OnImageEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                                CObjectPtr& pReplacement)
{
    if (copy.kind == g_aImageXObject && std::strcmp(szKey, "Mask") == 0) {
        // The stencil mask a soft mask became stands for the opacity: the soft mask
        // overrides any other mask.
        if (Present(copy.pOutput->GetEntry("Mask")))
            return eEntryDrop;
        CImage image(copy.pOwner);
        if (!Present(copy.pOwner) || !image.IsImage())
            return eEntryDefault;
        if (pValue->IsArray())
            return IsValidColorKeyMask(image, pValue) ? eEntryDefault : eEntryDrop;
        if (pValue->IsStream()) {
            CObjectPtr const pImageMask = pValue->GetEntry("ImageMask");
            return pImageMask->IsBoolean() && pImageMask->GetBooleanValue() ? eEntryDefault : eEntryDrop;
        }
        return eEntryDrop;
    }
    if (std::strcmp(szKey, "ColorSpace") == 0) {
        // Soft masks, and images the input uses as soft masks, are gray.
        bool const bGray = copy.kind == g_aSMaskImage ||
                           (Present(copy.pOwner) && (GetObjFlags(copy.pOwner->GetObjNumber()) & 0x4000) != 0);
        if (bGray) {
            pReplacement = CObjectPtr(new CNameObject("DeviceGray"));
            return eEntryReplaced;
        }
        // PDF/A-1: an image in a DeviceN of more than 8 colorants is written in its
        // alternate (its samples are converted with the stream).
        if (copy.kind == g_aImageXObject && m_compliance.GetPDFAPart() == 1) {
            CObjectPtr const pAlternate = WideDeviceNImageAlternate(GetInputDocument(), copy.pOwner, 8);
            if (RUV::IsObjectAddress(pAlternate.get())) {
                RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aColorSpace);
                pReplacement = OnTraverse(pAlternate);
                return eEntryReplaced;
            }
        }
        // An inline-image abbreviation of a device or Indexed space is written out.
        CObjectPtr const pExpanded = ExpandedImageSpace(pValue);
        if (Present(pExpanded)) {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aColorSpace);
            pReplacement = OnTraverse(pExpanded);
            return eEntryReplaced;
        }
    }
    if (copy.kind == g_aImageXObject && std::strcmp(szKey, "SMask") == 0 && pValue->IsStream() &&
        pValue->GetEntry("Matte")->IsArray()) {
        // Matte needs a soft mask of the image's own size. Drawn by an image of another
        // size it is left out, on a copy of the soft mask of its own (shared by every such
        // image), so that images of the same size still get it.
        CImage image(copy.pOwner);
        CImage mask(pValue);
        if (Present(copy.pOwner) && image.IsImage() &&
            (mask.GetWidth() != image.GetWidth() || mask.GetHeight() != image.GetHeight())) {
            char szKey2[48];
            std::snprintf(szKey2, sizeof szKey2, "%d-SMask-no-Matte", pValue->GetObjNumber());
            CObject* pDuplicate = RUV::ObjectCast<CObject*>(m_mapCopied.GetEntry(szKey2));
            if (!RUV::IsObjectAddress(pDuplicate)) {
                CObjectPtr const pInputDict = pValue->GetValueObject();
                CObjectPtr const pNew = GetInputFile()->CreateObject(0, 0, pValue->GetObjStmCategory());
                if (!Present(pNew) || !Present(pInputDict) || !pInputDict->IsDictionary())
                    return eEntryDrop;
                CObjectPtr const pDict(new CDictionaryObject());
                for (int i = pInputDict->GetBegin(); i != pInputDict->GetEnd(); i = pInputDict->GetNext(i))
                    if (char const* sz = pInputDict->GetKey(i); sz && std::strcmp(sz, "Matte") != 0)
                        pDict->AddEntry(sz, pInputDict->GetValue(i));
                pNew->SetValueObject(pDict);
                pNew->SetStreamObject(pValue->GetStreamObject());
                m_mapCopied.AddEntry(szKey2, pNew.get());
                pDuplicate = pNew.get();
            }
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aSMaskImage);
            pReplacement = OnTraverse(CObjectPtr(pDuplicate));
            return eEntryReplaced;
        }
    }
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostXObject(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    if (!Present(pResult))
        return pResult;
    TKind const kind = copy.kind;
    bool const bImage = kind == g_aImageXObject || kind == g_aSMaskImage || kind == g_aImageMask;
    if ((bImage || kind == g_aFormXObject) && !Present(pResult->GetEntry("Subtype")))
        pResult->AddEntry("Subtype", CObjectPtr(new CNameObject(bImage ? "Image" : "Form")));
    if (kind == g_aImageMask) {
        pResult->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(1)));
        pResult->AddEntry("ImageMask", CObjectPtr(new CBooleanObject(true)));
    }
    return pResult;
}

// ---------------------------------------------------------------------------
// The hatch that stands for a semi-transparent fill

CObjectPtr CConverter::GetTranspTilingPattern(CTransformMatrix const& matrix)
{
    // 1. The key: the linear part to four decimals (the translation plays no part).
    char szKey[c_nPatternKeySize] = {};
    std::size_t nUsed = 0;
    double const aLinear[4] = {matrix.a, matrix.b, matrix.c, matrix.d};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && nUsed + 1 < sizeof szKey)
            szKey[nUsed++] = ' ';
        int const n = FormatKeyNumber(szKey + nUsed, sizeof szKey - nUsed, aLinear[i]);
        if (n > 0)
            nUsed = std::min(nUsed + static_cast<std::size_t>(n), sizeof szKey - 1);
    }
    unsigned short szWideKey[c_nPatternKeySize] = {};
    for (std::size_t i = 0; i < nUsed; ++i)
        szWideKey[i] = static_cast<unsigned char>(szKey[i]);

    // 2. Made before for this key.
    CObject* const pKnown = RUV::ObjectCast<CObject*>(m_mapPatterns.GetEntry(szWideKey));
    if (RUV::IsObjectAddress(pKnown))
        return CObjectPtr(pKnown);
    if (!m_pOutputFile)
        return CObjectPtr();

    // 3. The uncoloured tiling pattern.
    CObjectPtr const pPattern = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pPattern))
        return CObjectPtr();
    pPattern->AddEntry("PatternType", CObjectPtr(new CIntegerObject(1)));
    pPattern->AddEntry("PaintType", CObjectPtr(new CIntegerObject(2)));
    pPattern->AddEntry("TilingType", CObjectPtr(new CIntegerObject(1)));
    CObjectPtr const pBox(new CArrayObject());
    int const aBox[4] = {0, 0, 10, 10};
    for (int n : aBox)
        pBox->Add(CObjectPtr(new CIntegerObject(n)));
    pPattern->AddEntry("BBox", pBox);
    pPattern->AddEntry("XStep", CObjectPtr(new CRealObject(10.0)));
    pPattern->AddEntry("YStep", CObjectPtr(new CRealObject(10.0)));
    pPattern->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));

    // 4. The pattern space follows the inverse of the linear part, so the hatch keeps
    // its spacing on the device. A singular or non-finite matrix, or an inverse the
    // target cannot write, gets no Matrix: the hatch is then drawn in default space.
    CTransformMatrix inverse(matrix.a, matrix.b, matrix.c, matrix.d, 0.0, 0.0);
    double const dLimit = m_compliance.GetCompliance() <= 0x1402 ? 32767.0 : 2147483647.0;
    if (inverse.Invert() && !inverse.IsIdentity()) {
        // (+ 0.0 writes a negative zero as 0.)
        double const aInverse[4] = {inverse.a + 0.0, inverse.b + 0.0, inverse.c + 0.0, inverse.d + 0.0};
        bool bWritable = true;
        for (double d : aInverse)
            bWritable = bWritable && std::isfinite(d) && std::fabs(d) <= dLimit;
        if (bWritable) {
            CObjectPtr const pMatrix(new CArrayObject());
            for (double d : aInverse)
                pMatrix->Add(CObjectPtr(new CRealObject(d)));
            pMatrix->Add(CObjectPtr(new CIntegerObject(0)));
            pMatrix->Add(CObjectPtr(new CIntegerObject(0)));
            pPattern->AddEntry("Matrix", pMatrix);
        }
    }

    // 5. Thin 45 degree lines 2.5 units apart that run over the cell's edges, so that
    // neighbouring tiles join.
    std::string content = "0 w ";
    for (int i = 0; i < 7; ++i) {
        char szSegment[128];
        std::size_t const n = CGenerator::sprintf(szSegment, "%f %f m %f %f l ", -10.0 + 2.5 * i, -2.5,
                                                  5.0 + 2.5 * i, 12.5);
        content.append(szSegment, n);
    }
    content += "s";
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream());
    pData->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
    pData->Seek(0);
    if (!pPattern->Encode(pData.get(), nullptr, CObjectPtr()))
        return CObjectPtr();

    // 6. Shared from now on.
    m_mapPatterns.AddEntry(szWideKey, pPattern.get());
    return pPattern;
}

} // namespace PDF
