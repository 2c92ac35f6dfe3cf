// The image object and image files: filling an image from a codec's page, the compression
// of its filter chain in the codecs' terms, the filter chosen by the kind of a freshly
// built image, and writing an image through a codec (JPEG data copied out unchanged
// where nothing would change it).
#include <rudadu/image/pdfimage.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

// The filter and decode parameters that describe the image data: a single filter, the
// only one of a one-element chain, or the second behind an ASCII85 wrapper. An empty
// filter when the chain is longer.
void ResolveFilter(CObjectPtr const& pImage, CObjectPtr& pFilter, CObjectPtr& pParms)
{
    // A filter that is not an array is handed back as it stands, together with its parameters. A
    // chain that fits neither case below leaves pFilter as the array, which callers recognise
    // because it is not a name.
    pFilter = pImage->GetEntry("Filter");
    pParms = pImage->GetEntry("DecodeParms");
    if (!pFilter->IsArray())
        return;
    int const n = pFilter->GetSize();
    if (n == 1) {
        pFilter = pFilter->GetAt(0);
        // Filters and parameters are parallel arrays, so both must be taken from the same index.
        pParms = pParms->GetAt(0);
    } else if (n == 2 && pFilter->GetAt(0)->NameIs("ASCII85Decode")) {
        RUV_LOG_ERROR("The ASCII85Decode filter in front of {} is skipped.",
                      pFilter->GetAt(1)->IsName() ? pFilter->GetAt(1)->GetName() : "a filter");
        pFilter = pFilter->GetAt(1);
        pParms = pParms->GetAt(1);
    }
}

bool IsName(CObjectPtr const& p, char const* szFull, char const* szShort)
{
    // szShort is the abbreviated filter name and may be null for filters that have none.
    return p->NameIs(szFull) || (szShort && p->NameIs(szShort));
}

} // namespace

TPDFCompression CImage::GetCompressionType() const
{
    if (!RUV::IsObjectAddress(get()))
        return eCompressionNone;
    CObjectPtr pFilter;
    CObjectPtr pParms;
    if (!RUV::IsObjectAddress((*this)->GetEntry("Filter").get()))
        return eCompressionNone;
    ResolveFilter(*this, pFilter, pParms);
    // A chain that ResolveFilter could not reduce to one filter is still an array here and counts
    // as another compression.
    if (!pFilter->IsName())
        return eCompressionOther;
    if (IsName(pFilter, "DCTDecode", "DCT"))
        return eCompressionDCT;
    if (IsName(pFilter, "FlateDecode", "Fl"))
        return eCompressionFlate;
    if (IsName(pFilter, "LZWDecode", "LZW"))
        return eCompressionLZW;
    if (IsName(pFilter, "CCITTFaxDecode", "CCF")) {
        CObjectPtr const pK = pParms->GetEntry("K");
        // A missing K counts as 0, the default of the PDF format. Negative means Group 4, 0 means
        // one-dimensional Group 3 and positive means mixed Group 3, so K = -1 gives
        // eCompressionG4.
        int const k = pK->IsNumber() ? pK->GetIntegerValue() : 0;
        return k < 0 ? eCompressionG4 : k > 0 ? eCompressionG32D : eCompressionG31D;
    }
    if (IsName(pFilter, "JBIG2Decode", nullptr))
        return eCompressionJBIG2;
    if (IsName(pFilter, "JPXDecode", nullptr))
        return eCompressionJPX;
    return eCompressionOther;
}

bool CImage::GetBlackIsOne() const
{
    CObjectPtr pFilter;
    CObjectPtr pParms;
    ResolveFilter(*this, pFilter, pParms);
    // BlackIs1 belongs to the CCITT filter, so the answer is false for any other one.
    if (!IsName(pFilter, "CCITTFaxDecode", "CCF"))
        return false;
    return pParms->GetEntry("BlackIs1")->GetBooleanValue();
}

// Picks a filter for an image that has none and stores its samples again through it, then does the
// same for its masks.
bool CImage::Compress()
{
    // An image that already has a filter is left as it is, its masks included, and this counts as
    // success.
    if (!RUV::IsObjectAddress(get()) || RUV::IsObjectAddress((*this)->GetEntry("Filter").get()))
        return true;
    int32_t const nBits = GetBitsPerComponent();
    CColorSpace* const pSpace = GetColorSpace();
    if (nBits == 1 && (!pSpace || pSpace->GetComponentsPerPixel() == 1)) {
        CObjectPtr const pParms(new CDictionaryObject());
        pParms->AddEntry("K", CObjectPtr(new CIntegerObject(-1)));
        // Columns must be given, as a CCITT decoder would otherwise assume the format's default of
        // 1728 pixels per row.
        pParms->AddEntry("Columns", CObjectPtr(new CIntegerObject(GetWidth())));
        SetSamples(GetSamples(), "CCITTFaxDecode", pParms);
    } else if ((pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed) || nBits != 8 || GetWidth() < 16 ||
               GetHeight() < 16) {
        // Flate is lossless. JPEG would alter palette indices, and a changed index names a
        // different colour. Depths other than 8 bits and images under 16 pixels on a side come
        // here too.
        SetSamples(GetSamples(), "FlateDecode", CObjectPtr());
    } else {
        SetSamples(GetSamples(), "DCTDecode", CObjectPtr());
    }
    CObjectPtr const pMask = GetMask();
    // Mask may also be an array of colour key ranges, which has no samples to compress. A mask
    // stream goes through this same method, so a 1-bit one gets Group 4.
    if (pMask->IsStream()) {
        CImage mask(pMask);
        mask.Compress();
    }
    CObjectPtr const pSMask = (*this)->GetEntry("SMask");
    // The soft mask gets Flate at any size and depth, so its alpha values stay exact where the
    // method above might have chosen JPEG.
    if (pSMask->IsStream() && !RUV::IsObjectAddress(pSMask->GetEntry("Filter").get())) {
        CImage soft(pSMask);
        soft.SetSamples(soft.GetSamples(), "FlateDecode", CObjectPtr());
    }
    return true;
}

// --- Reading from a codec --------------------------------------------------------------

namespace {

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr Integer(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// A new indirect object of the image's file, kept out of object streams (it is a stream).
CObjectPtr NewObject(CObjectPtr const& pImage)
{
    // An image that belongs to no file yields an empty pointer, which the callers have to test.
    CFile* const pFile = pImage->GetFile();
    return pFile ? pFile->CreateObject(0, 0, eObjStmCategoryNone) : CObjectPtr();
}

} // namespace

bool CImage::Read(CCodec* pCodec)
{
    return ReadCodec(pCodec, false);
}

bool CImage::ReadKeepingGroup4(CCodec* pCodec)
{
    return ReadCodec(pCodec, true);
}

// Fills the image from the codec's current page. Size, depth and colour space are written first.
// Then the compressed data is taken over as it is if the codec offers any, otherwise the decoded
// samples are stored, along with a mask and a soft mask.
bool CImage::ReadCodec(CCodec* pCodec, bool bKeepGroup4)
{
    // The codec must be open with a page selected, because all values below describe that page.
    if (!RUV::IsObjectAddress(get()) || !RUV::IsObjectAddress(pCodec) || !pCodec->IsOpen() ||
        pCodec->GetCurrentPage() <= 0)
        return false;
    // From here on entries go straight into the image, so a later return of false leaves those
    // already written in place.
    SetImage();
    int32_t const nWidth = pCodec->GetWidth();
    int32_t nHeight = pCodec->GetHeight();
    int32_t const nBits = pCodec->GetBitsPerComponent();
    SetWidth(nWidth);
    SetHeight(nHeight);
    SetBitsPerComponent(nBits);
    switch (pCodec->GetColorSpace()) {
    case eColorSpaceGray:
    // The alpha channel has no part in the colour space. It is stored further down as a soft mask.
    case eColorSpaceGrayAlpha:
        WriteColorSpaceName("DeviceGray");
        break;
    case eColorSpaceRGB:
    case eColorSpaceRGBAlpha:
        WriteColorSpaceName("DeviceRGB");
        break;
    case eColorSpaceCMYK:
    case eColorSpaceCMYKAlpha:
        WriteColorSpaceName("DeviceCMYK");
        break;
    case eColorSpaceIndexed: {
        int32_t const nEntries = pCodec->GetPaletteSize();
        unsigned char const* const pPalette = pCodec->GetPalette();
        // The palette has three bytes per entry, and no more than 256 entries can be told apart by
        // an index of 8 bits.
        if (!pPalette || nEntries <= 0 || nEntries > 256)
            return false;
        static unsigned char const kBlackWhite[6] = {0, 0, 0, 255, 255, 255};
        // With black at 0 and white at 1 an index equals its gray value, so the palette can be
        // dropped.
        if (nBits == 1 && nEntries == 2 && std::memcmp(pPalette, kBlackWhite, 6) == 0) {
            WriteColorSpaceName("DeviceGray");
            break;
        }
        // If every entry has equal red, green and blue, one byte per entry is enough: 16 entries
        // then take 16 bytes instead of 48.
        bool bGray = true;
        for (int32_t i = 0; i < nEntries && bGray; ++i)
            bGray = pPalette[3 * i] == pPalette[3 * i + 1] && pPalette[3 * i] == pPalette[3 * i + 2];
        CObjectPtr const pLookup = NewObject(*this);
        if (!RUV::IsObjectAddress(pLookup.get()))
            return false;
        std::vector<unsigned char> bytes;
        for (int32_t i = 0; i < nEntries; ++i)
            for (int c = 0; c < (bGray ? 1 : 3); ++c)
                bytes.push_back(pPalette[3 * i + c]);
        {
            // The encoder lives only in this block, so it is released before the colour space
            // array refers to the lookup stream.
            CByteStreamPtr const pEncoder = pLookup->GetEncodeFilter("FlateDecode", CObjectPtr());
            if (!pEncoder.IsValid() || pEncoder->Write(bytes.data(), bytes.size()) != bytes.size())
                return false;
        }
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(Name("Indexed"));
        pArray->Add(Name(bGray ? "DeviceGray" : "DeviceRGB"));
        // Indexed takes the highest index and not the count: 16 entries give 15.
        pArray->Add(Integer(nEntries - 1));
        pArray->Add(pLookup);
        SetColorSpace(pArray);
        ClearColorSpace();
        break;
    }
    default:
        return false;
    }
    SetXDPI(pCodec->GetXDPI());
    SetYDPI(pCodec->GetYDPI());

    // Group 4 data is used only if the caller wants it kept and the codec can supply it. Otherwise
    // the codec's own compressed stream is tried, and without one the samples are decoded below.
    TByteStream* const pKept = bKeepGroup4 ? pCodec->GetReproducibleGroup4() : nullptr;
    if (TByteStream* const pCompressed = pKept ? pKept : pCodec->GetCompressedStream()) {
        CByteStreamPtr const pData(pCompressed);
        pData->Reset();
        (*this)->SetStreamObject(CObjectPtr(new CStreamObject(pData.get())));
        // Data kept as Group 4 must be labelled as such, whatever compression the codec names for
        // the page.
        TPDFCompression const eCompression = pKept ? eCompressionG4 : pCodec->GetCompression();
        char const* szFilter = nullptr;
        switch (eCompression) {
        case eCompressionDCT:
        case eCompressionFlate:
        case eCompressionLZW:
        case eCompressionG4:
        case eCompressionJBIG2:
        case eCompressionJPX:
            szFilter = m_szFilterName[eCompression];
            break;
        default:
            break;
        }
        if (szFilter)
            (*this)->AddEntry("Filter", Name(szFilter));
        if (eCompression == eCompressionDCT) {
            int32_t const nTransform = pCodec->m_iColorTransform;
            int32_t const nComponents = pCodec->GetComponentsPerPixel();
            // Only a transform other than PDF's default for the component count is told.
            if ((nTransform <= 0) == (nComponents == 3)) {
                CObjectPtr const pParms(new CDictionaryObject());
                pParms->AddEntry("ColorTransform", Integer(nTransform > 0 ? 1 : 0));
                (*this)->AddEntry("DecodeParms", pParms);
            }
            // A Decode array of 1 0 for each of the four components makes a reader invert the
            // samples, so the JPEG data itself can stay unchanged.
            if (pCodec->m_bInvertCMYK && nComponents == 4) {
                CObjectPtr const pDecode(new CArrayObject());
                for (int i = 0; i < 4; ++i) {
                    pDecode->Add(Integer(1));
                    pDecode->Add(Integer(0));
                }
                (*this)->AddEntry("Decode", pDecode);
            }
        } else if (eCompression == eCompressionG4) {
            // The decoder needs the row width to find the end of each row, since the coded data
            // does not state it.
            CObjectPtr const pParms(new CDictionaryObject());
            pParms->AddEntry("K", Integer(-1));
            pParms->AddEntry("Columns", Integer(nWidth));
            (*this)->AddEntry("DecodeParms", pParms);
        }
        m_pSamples = nullptr;
        return true;
    }

    CByteStreamPtr const pSamples(pCodec->GetSamples());
    if (!pSamples.IsValid())
        return false;
    if (pCodec->m_bDecodeErrors && nHeight > 0) {
        // A damaged page keeps the rows that decoded; with none there is no image.
        int64_t const nRowBytes = GetImageSize() / nHeight;
        // Only whole rows count: with 300 bytes per row, 12450 bytes give 41 rows, and the image
        // is shortened to that height. The row size relies on the width, depth and colour space
        // written above.
        int64_t const nRows = nRowBytes > 0 ? pSamples->GetLength() / nRowBytes : 0;
        if (nRows <= 0)
            return false;
        if (nRows < nHeight) {
            nHeight = static_cast<int32_t>(nRows);
            SetHeight(nHeight);
        }
    }
    char const* const szName = pCodec->GetName();
    bool const bPNG = szName && std::strcmp(szName, "PNG") == 0;
    // The size is taken only now, because the height may just have been reduced.
    int64_t const nSize = GetImageSize();
    CByteStreamPtr const pSized(new CImageSizeFilter(pSamples.get(), static_cast<CObject*>(get()),
                                                     static_cast<uint64_t>(std::max<int64_t>(nSize, 0)), GetColorSpace()));
    // PNG pages take a separate path for storing Flate data. Samples of other codecs are stored
    // without a filter, which Compress can add later.
    if (bPNG)
        SetFlateSamples(pSized.get());
    else
        SetSamples(pSized.get(), nullptr, CObjectPtr());

    if (TByteStream* const pMaskData = pCodec->GetMask()) {
        CImage mask(NewObject(*this));
        if (RUV::IsObjectAddress(mask.get())) {
            mask.SetImage();
            mask.SetImageMask(true);
            mask.SetWidth(nWidth);
            // The possibly shortened height is used here as well, so that the mask covers the same
            // rows as the image.
            mask.SetHeight(nHeight);
            mask.SetBitsPerComponent(1);
            mask.SetSamples(pMaskData, nullptr, CObjectPtr());
            SetMask(mask);
        }
    }
    if (TByteStream* const pAlpha = pCodec->GetSMask()) {
        CImage soft(NewObject(*this));
        if (RUV::IsObjectAddress(soft.get())) {
            soft.SetImage();
            soft.SetWidth(nWidth);
            soft.SetHeight(nHeight);
            // The alpha samples are described with the same depth as the colour samples.
            soft.SetBitsPerComponent(nBits);
            soft.SetColorSpace(Name("DeviceGray"));
            soft.SetSamples(pAlpha, nullptr, CObjectPtr());
            if (pCodec->GetIsPremultipliedAlpha()) {
                CObjectPtr const pMatte(new CArrayObject());
                // The codec's component count includes alpha, hence the minus one: RGB with alpha
                // has 4 and gives three zeros. A matte of zeros tells a reader that the colours
                // were multiplied against black.
                for (int32_t i = 0; i < pCodec->GetComponentsPerPixel() - 1; ++i)
                    pMatte->Add(Integer(0));
                soft.SetMatte(pMatte);
            }
            SetSMask(soft);
        }
    }
    return true;
}

bool CImage::Read(TByteStream* pStream)
{
    if (!RUV::IsValidObject(pStream) || !RUV::IsObjectAddress(get()))
        return false;
    // Declared before the codec, so it is destroyed after it and outlives every use the codec
    // makes of it.
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(new RUV::CBufferedInputStream(pStream, false, 8192));
    CFile* const pFile = (*this)->GetFile();
    std::unique_ptr<CCodec> const pCodec(CCodec::CreateCodec(pFile, pInput.get()));
    if (!pCodec)
        return false;
    // Each step runs only if the one before succeeded, and only the first page is read. The codec
    // is closed in either case.
    bool bOk = pCodec->Open(pInput.get()) && pCodec->SetPage(1) && Read(pCodec.get());
    pCodec->Close();
    return bOk;
}

// --- Writing through a codec ------------------------------------------------------------

namespace {

// One raw row to one byte per component: colour samples scaled to 8 bits, palette
// indices kept, 16-bit samples by their high byte.
void Unpack(unsigned char const* pRaw, unsigned char* pOut, int64_t nSamples, int32_t nBits, bool bIndex)
{
    if (nBits == 8) {
        std::memcpy(pOut, pRaw, static_cast<size_t>(nSamples));
        return;
    }
    if (nBits == 16) {
        // The high byte comes first in the data, so 0x12 0x34 becomes 0x12.
        for (int64_t i = 0; i < nSamples; ++i)
            pOut[i] = pRaw[2 * i];
        return;
    }
    uint32_t const nMax = (1u << nBits) - 1;
    for (int64_t i = 0; i < nSamples; ++i) {
        int64_t const nBit = i * nBits;
        // Samples of 1, 2 or 4 bits never cross a byte, so one byte is enough. With 2 bits, sample
        // 3 starts at bit 6 and is shifted by 0. A colour value of 1 becomes 1 x 255 / 3 = 85,
        // while an index stays 1.
        uint32_t const v = (pRaw[nBit >> 3] >> (8 - nBits - (nBit & 7))) & nMax;
        pOut[i] = static_cast<unsigned char>(bIndex ? v : v * 255 / nMax);
    }
}

// Reads exactly n bytes unless the stream ends.
bool ReadRow(TByteStream* pStream, unsigned char* pBuffer, uint64_t n)
{
    uint64_t nGot = 0;
    // A stream may return less than asked for, so reading goes on until the row is full.
    while (nGot < n) {
        uint64_t const nRead = pStream->Read(pBuffer + nGot, n - nGot);
        // A count above the request is treated as a failure too, otherwise n - nGot would wrap
        // around to a huge value.
        if (nRead == 0 || nRead > n - nGot)
            return false;
        nGot += nRead;
    }
    return true;
}

unsigned char Byte(double d)
{
    // The value is cut off and held within 0..255, so 0.5 gives 127. A NaN fails both comparisons
    // and gives 0.
    double const v = d * 255.0;
    return static_cast<unsigned char>(v >= 255.0 ? 255 : v > 0.0 ? static_cast<int>(v) : 0);
}

} // namespace

// Describes the page to the codec, then encodes it row by row. Rows go out as stored where the
// codec can hold them. Otherwise each pixel is decoded through the colour space and written as
// RGB, gray with alpha or RGB with alpha.
bool CImage::Write(CCodec* pCodec)
{
    if (!RUV::IsObjectAddress(get()) || !RUV::IsObjectAddress(pCodec))
        return false;
    CColorSpace* const pSpace = GetColorSpace();
    if (!pSpace)
        return false;
    DOC::CColorSpace::TType eType = pSpace->GetType();
    // An ICC based space is judged by its alternate, which tells whether it is gray, RGB, CMYK or
    // Lab in kind.
    if (eType == DOC::CColorSpace::eICCBased) {
        DOC::CColorSpace* const pAlternate = pSpace->GetAlternate();
        if (!pAlternate)
            return false;
        eType = pAlternate->GetType();
    }
    char const* const szCodec = pCodec->GetName();
    // Only these three codecs are given CMYK rows. For the others such an image is converted to
    // RGB.
    bool const bHoldsCMYK = szCodec && (std::strcmp(szCodec, "TIFF") == 0 || std::strcmp(szCodec, "JPEG") == 0 ||
                                        std::strcmp(szCodec, "JPEG2000") == 0);
    bool bToRGB = eType == DOC::CColorSpace::eSeparation || eType == DOC::CColorSpace::eDeviceN ||
                  eType == DOC::CColorSpace::eLab || (eType == DOC::CColorSpace::eDeviceCMYK && !bHoldsCMYK);

    int32_t const nWidth = GetWidth();
    int32_t const nHeight = GetHeight();
    int32_t const nBits = GetBitsPerComponent();
    int32_t const nComponents = pSpace->GetComponentsPerPixel();
    // The component count must fit into a CColor, and the depths are those that Unpack can take
    // apart.
    if (nWidth <= 0 || nHeight <= 0 || nComponents <= 0 || nComponents > CColor::c_nMaxComponents ||
        (nBits != 1 && nBits != 2 && nBits != 4 && nBits != 8 && nBits != 16))
        return false;
    bool const bIndexed = pSpace->GetType() == DOC::CColorSpace::eIndexed;

    CImage soft = GetSMask();
    // The alpha is combined pixel by pixel and nothing is scaled here, so a soft mask of another
    // size is not used.
    bool bSoft = RUV::IsObjectAddress(soft.get()) && soft.GetWidth() == nWidth && soft.GetHeight() == nHeight;
    // An indexed image with a soft mask keeps its colours: RGB with alpha, unless every
    // palette entry is gray.
    bool bSoftGray = nComponents == 1;
    if (bSoft && bIndexed) {
        bSoftGray = true;
        // All 256 index values are tried. One that cannot be decoded does not speak against gray.
        for (int i = 0; i < 256 && bSoftGray; ++i) {
            unsigned char const index = static_cast<unsigned char>(i);
            DOC::CColor color;
            double rgb[3] = {};
            if (pSpace->Decode(&index, color) && pSpace->ColorToRGB(color, rgb))
                bSoftGray = Byte(rgb[0]) == Byte(rgb[1]) && Byte(rgb[1]) == Byte(rgb[2]);
        }
    }

    pCodec->SetWidth(nWidth);
    pCodec->SetHeight(nHeight);
    pCodec->SetBitsPerComponent(nBits);
    pCodec->SetComponentsPerPixel(nComponents);
    // Gray is the starting value and stays for an image of one component. The branches below
    // replace it for the other cases.
    pCodec->SetColorSpace(eColorSpaceGray);
    // Alpha comes first among the cases because it changes depth and component count for indexed
    // and converted images alike.
    if (bSoft) {
        pCodec->SetBitsPerComponent(8);
        pCodec->SetColorSpace(bSoftGray ? eColorSpaceGrayAlpha : eColorSpaceRGBAlpha);
        pCodec->SetComponentsPerPixel(bSoftGray ? 2 : 4);
    } else if (bIndexed) {
        RUV::CSlice<unsigned char const> const lookup = pSpace->GetLookup();
        CColorSpace* const pBase = pSpace->GetBase();
        int const nBase = pBase ? std::max(pBase->GetComponentsPerPixel(), 1) : 3;
        // Entries are counted in the components of the base space: a lookup of 48 bytes over an
        // RGB base has 16. The limits keep at least one entry and no more than an 8-bit index can
        // reach.
        int32_t const nEntries = std::clamp<int32_t>(static_cast<int32_t>(lookup.size() / static_cast<size_t>(nBase)), 1, 256);
        // The array is handed to the codec by SetPalette and is not deleted in this method.
        auto* const pPalette = new unsigned char[3 * static_cast<size_t>(nEntries)];
        for (int32_t i = 0; i < nEntries; ++i) {
            unsigned char const index = static_cast<unsigned char>(i);
            DOC::CColor color;
            double rgb[3] = {};
            // An entry that cannot be decoded becomes black, so the indices behind it keep their
            // places.
            if (!pSpace->Decode(&index, color) || !pSpace->ColorToRGB(color, rgb))
                rgb[0] = rgb[1] = rgb[2] = 0.0;
            for (int c = 0; c < 3; ++c)
                pPalette[3 * i + c] = static_cast<unsigned char>(std::clamp(rgb[c] * 255.0, 0.0, 255.0));
        }
        pCodec->SetColorSpace(eColorSpaceIndexed);
        pCodec->SetPaletteSize(nEntries);
        pCodec->SetPalette(pPalette);
        bToRGB = false;
    } else if (bToRGB) {
        pCodec->SetColorSpace(eColorSpaceRGB);
        pCodec->SetBitsPerComponent(8);
        pCodec->SetComponentsPerPixel(3);
    } else if (nComponents == 3) {
        pCodec->SetColorSpace(eColorSpaceRGB);
    } else if (nComponents == 4) {
        pCodec->SetColorSpace(eColorSpaceCMYK);
    }
    // Colour samples of 2 or 4 bits have no place in most formats: they go at 8 bits.
    bool const bExpand = !bSoft && !bToRGB && !bIndexed && nComponents > 1 && nBits != 8 && nBits != 16;
    if (bExpand)
        pCodec->SetBitsPerComponent(8);

    // All page properties have to be set before this call. Once it succeeds, the code below runs
    // through to EndPage without returning early.
    if (!pCodec->BeginPage())
        return false;
    bool bOk = true;
    int64_t nRawRow = GetRowSize();
    int64_t const nSamplesPerRow = static_cast<int64_t>(nWidth) * nComponents;
    // Rows to convert, and soft-masked rows, are read one byte per component: colour
    // samples of other depths through the 8-bit filter, palette indices unpacked here
    // (an index is not scaled).
    bool const bPerComponent = bToRGB || bSoft;
    CByteStreamPtr pSamples(GetSamples());
    int32_t nRowBits = nBits;
    if ((bPerComponent || bExpand) && !bIndexed && nBits != 8 && RUV::IsValidObject(pSamples.get()) &&
        pSamples->Reset()) {
        CColorConversionParameters parameters;
        parameters.m_pColorSpace = pSpace;
        parameters.m_nBitsPerComponent = nBits;
        parameters.m_nWidth = nWidth;
        parameters.m_nHeight = nHeight;
        // The filter reads from the stream it replaces in pSamples. From here a row has one byte
        // per sample, so the row depth and the row size must change along with it.
        pSamples = new CConvertTo8BPCFilter(pSamples.get(), &parameters);
        nRowBits = 8;
        nRawRow = nSamplesPerRow;
    }
    if (!RUV::IsValidObject(pSamples.get()) || !pSamples->Reset()) {
        bOk = false;
    } else {
        // raw takes a row as the stream delivers it, and row takes the same row with one byte per
        // component. The second is needed only when pixels are decoded one by one.
        std::vector<unsigned char> raw(static_cast<size_t>(nRawRow));
        std::vector<unsigned char> row(bPerComponent ? static_cast<size_t>(nSamplesPerRow) : 0);
        std::vector<unsigned char> out;
        std::vector<unsigned char> alpha;
        std::vector<unsigned char> alphaRaw;
        CByteStreamPtr pAlpha;
        int32_t nAlphaBits = 8;
        if (bSoft) {
            pAlpha = soft.GetSamples();
            nAlphaBits = soft.GetBitsPerComponent();
            CColorSpace* const pAlphaSpace = soft.GetColorSpace();
            // A mask without a colour space is not sent through the filter. Its samples are scaled
            // by Unpack in the row loop instead.
            if (nAlphaBits != 8 && pAlphaSpace && RUV::IsValidObject(pAlpha.get()) && pAlpha->Reset()) {
                CColorConversionParameters parameters;
                parameters.m_pColorSpace = pAlphaSpace;
                parameters.m_nBitsPerComponent = nAlphaBits;
                parameters.m_nWidth = nWidth;
                parameters.m_nHeight = nHeight;
                pAlpha = new CConvertTo8BPCFilter(pAlpha.get(), &parameters);
                nAlphaBits = 8;
            }
            if (!RUV::IsValidObject(pAlpha.get()) || !pAlpha->Reset() ||
                (nAlphaBits != 1 && nAlphaBits != 2 && nAlphaBits != 4 && nAlphaBits != 8 && nAlphaBits != 16))
                bOk = false;
            alpha.resize(static_cast<size_t>(nWidth));
            // A packed row is rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes. After
            // the conversion above it is one byte per pixel.
            alphaRaw.resize(static_cast<size_t>((int64_t{nWidth} * nAlphaBits + 7) / 8));
            out.resize(static_cast<size_t>(nWidth) * (bSoftGray ? 2 : 4));
        } else if (bToRGB) {
            out.resize(static_cast<size_t>(nWidth) * 3);
        }
        for (int32_t y = 0; y < nHeight && bOk; ++y) {
            // The samples must cover the full height. A missing row stops the loop and makes the
            // result false.
            if (!ReadRow(pSamples.get(), raw.data(), raw.size())) {
                bOk = false;
                break;
            }
            // Rows that need no colour conversion go to the codec as read, in the stored depth or
            // widened to 8 bits by the filter.
            if (!bPerComponent) {
                bOk = pCodec->Encode(y, raw.data());
                continue;
            }
            Unpack(raw.data(), row.data(), nSamplesPerRow, nRowBits, bIndexed);
            if (bSoft) {
                // Exactly one alpha row is read for each colour row, which keeps the two streams
                // in step.
                if (!ReadRow(pAlpha.get(), alphaRaw.data(), alphaRaw.size())) {
                    bOk = false;
                    break;
                }
                Unpack(alphaRaw.data(), alpha.data(), nWidth, nAlphaBits, false);
            }
            for (int32_t x = 0; x < nWidth; ++x) {
                DOC::CColor color;
                pSpace->Decode(row.data() + static_cast<size_t>(x) * nComponents, color);
                // Gray with alpha takes two bytes per pixel, the gray value and then the alpha.
                if (bSoft && bSoftGray) {
                    double dGray = 0.0;
                    pSpace->ColorToGray(color, dGray);
                    out[2 * x] = Byte(dGray);
                    out[2 * x + 1] = alpha[x];
                    continue;
                }
                double rgb[3] = {};
                pSpace->ColorToRGB(color, rgb);
                // The pixel step is 4 with alpha and 3 without, matching the component count given
                // to the codec above.
                size_t const nStep = bSoft ? 4 : 3;
                for (int c = 0; c < 3; ++c)
                    out[nStep * x + c] = Byte(rgb[c]);
                if (bSoft)
                    out[4 * x + 3] = alpha[x];
            }
            bOk = pCodec->Encode(y, out.data());
        }
    }
    // The page is ended in any case; the answer is whether every step succeeded.
    bool const bEnded = pCodec->EndPage();
    return bOk && bEnded;
}

// Writes the image as a file in one of two ways: JPEG data is copied out as it is when the file
// would show the same picture, and anything else is encoded anew by a codec chosen from the file
// name.
bool CImage::Write(TByteStream* pStream, char const* szFileName, TPDFCompression eCompression)
{
    if (!RUV::IsObjectAddress(get()) || !szFileName || !RUV::IsValidObject(pStream))
        return false;
    if (eCompression == eCompressionDefault) {
        char const* const szDot = std::strrchr(szFileName, '.');
        // A name without a dot gives an empty extension, as a std::string must not be built from
        // null. The comparison respects case, so .JPG leaves the compression at its default.
        std::string const extension = szDot ? szDot : "";
        if (extension == ".jpg" || extension == ".jpeg")
            eCompression = eCompressionDCT;
        else if (extension == ".tif" || extension == ".tiff")
            eCompression = eCompressionLZW;
    }
    CObjectPtr pLast = (*this)->GetEntry("Filter");
    // Filters are listed in the order of decoding, so the last one is the one that applies to the
    // image data itself.
    if (pLast->IsArray())
        pLast = pLast->GetAt(pLast->GetSize() - 1);

    // Copying suits only an image that the JPEG data describes completely. Masks would be lost,
    // and a resolution other than 72 dpi has to be written by the codec.
    bool bCopyOut = eCompression == eCompressionDCT && !(*this)->GetEntry("IsMask")->GetBooleanValue() &&
                    !RUV::IsObjectAddress(GetMask().get()) && !RUV::IsObjectAddress((*this)->GetEntry("SMask").get()) &&
                    pLast->NameIs("DCTDecode") && m_dXDPI == 72.0 && m_dYDPI == 72.0;
    if (bCopyOut) {
        // The JPEG data shows what the image shows only without a Decode array: an
        // inverting one is applied by every reader of the PDF but by no reader of the file.
        CObjectPtr const pDecode = GetDecode();
        if (pDecode->IsArray()) {
            // Every pair must be exactly 0 and 1, the range that changes nothing. One differing
            // pair sends the image through the codec.
            for (int i = 0; i + 1 < pDecode->GetSize() && bCopyOut; i += 2)
                bCopyOut = pDecode->GetAt(i)->GetRealValue() == 0.0 && pDecode->GetAt(i + 1)->GetRealValue() == 1.0;
        }
    }
    if (bCopyOut) {
        CColorSpace* const pSpace = GetColorSpace();
        DOC::CColorSpace* pKind = pSpace;
        if (pSpace && pSpace->GetType() == DOC::CColorSpace::eICCBased)
            pKind = pSpace->GetAlternate();
        // Other kinds, such as CMYK or indexed, are encoded anew, and so is an image without a
        // usable colour space.
        bCopyOut = pKind && (pKind->GetType() == DOC::CColorSpace::eDeviceGray ||
                             pKind->GetType() == DOC::CColorSpace::eDeviceRGB);
    }
    if (bCopyOut) {
        CByteStreamPtr pData((*this)->GetStream());
        if (!pData.IsValid() || !pData->Reset())
            return false;
        CObjectPtr const pFilters = (*this)->GetEntry("Filter");
        CObjectPtr const pParms = (*this)->GetEntry("DecodeParms");
        if (pFilters->IsArray()) {
            // Only the filters in front of the last are undone. For ASCII85Decode followed by
            // DCTDecode the loop runs once and leaves the JPEG data still encoded.
            for (int i = 0; i + 1 < pFilters->GetSize(); ++i) {
                CObjectPtr const pName = pFilters->GetAt(i);
                pData = CFilter::CreateDecodeFilter(pData.get(), pName->GetName(), *this, pParms->GetAt(i));
                if (!pData.IsValid())
                    return false;
            }
        }
        return pStream->Copy(pData.get(), INT64_MAX, false);
    }

    std::unique_ptr<CCodec> const pCodec(CCodec::CreateCodec((*this)->GetFile(), szFileName));
    if (!pCodec || !pCodec->Create(pStream))
        return false;
    // These settings must be in place before Write, which begins the page.
    pCodec->SetCompression(eCompression);
    pCodec->SetXDPI(m_dXDPI);
    pCodec->SetYDPI(m_dYDPI);
    bool const bWritten = Write(pCodec.get());
    // The codec is closed even if writing failed. Both results are kept in variables because a
    // direct && would skip Close after a failure.
    bool const bClosed = pCodec->Close();
    return bWritten && bClosed;
}

} // namespace PDF
