// Image conversions: colour spaces, palettes, bit depths, colour analysis and reduction,
// resampling, cropping, redaction and orientation. Each conversion stacks a sample filter
// over the image's samples and stores it uncompressed; nothing is decoded here except by
// the colour analysis and the crop.
#include <rudadu/image/pdfimage.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/image/pdfimagefilter.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfiltertransform.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace PDF {

namespace {

// Read size shared by the buffered readers of the colour analysis and the crop.
constexpr uint64_t kBuffer = 8192;

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

// A null space, or a space that reports no name, matches nothing, so callers may pass
// GetColorSpace() unchecked.
bool NameIs(CColorSpace const* pSpace, char const* szName)
{
    char const* const szOwn = pSpace ? static_cast<DOC::CColorSpace const*>(pSpace)->GetName() : nullptr;
    return szOwn && std::strcmp(szOwn, szName) == 0;
}

// Null counts as not a device space, which lets callers pass the base of a space without testing
// it first.
bool IsDevice(DOC::CColorSpace const* pSpace)
{
    if (!pSpace)
        return false;
    DOC::CColorSpace::TType const e = pSpace->GetType();
    return e == DOC::CColorSpace::eDeviceGray || e == DOC::CColorSpace::eDeviceRGB || e == DOC::CColorSpace::eDeviceCMYK;
}

// The samples from their first byte.
TByteStream* Rewound(TByteStream* pSamples)
{
    // A pointer that fails the address check is passed on unchanged, so whoever receives the
    // result still has to validate it or the filter built on it.
    if (RUV::IsObjectAddress(pSamples))
        pSamples->Reset();
    return pSamples;
}

// Palette entry i of an indexed space decoded through the base and converted to RGB.
bool EntryRGB(CColorSpace* pSpace, int nIndex, double* pRGB)
{
    // The index is handed to Decode as a single sample byte. If decoding fails, the conversion is
    // skipped and pRGB keeps what the caller put there.
    unsigned char const index = static_cast<unsigned char>(nIndex);
    DOC::CColor color;
    return pSpace->Decode(&index, color) && pSpace->ColorToRGB(color, pRGB);
}

// The tolerance absorbs small rounding: an 8-bit level of 2 (0.0078) still counts as black, a
// level of 3 (0.0118) does not.
bool IsBlack(double const* p)
{
    return p[0] < 0.01 && p[1] < 0.01 && p[2] < 0.01;
}

// Mirror of IsBlack: level 253 (0.992) passes, level 252 (0.988) does not.
bool IsWhite(double const* p)
{
    return p[0] > 0.99 && p[1] > 0.99 && p[2] > 0.99;
}

} // namespace

// --- Colour conversions ---------------------------------------------------------------

bool CImage::ConvertColor(char const* szTarget)
{
    // Common path of the three public conversions. It picks a filter from the current space to the
    // target and, once that filter is valid, rewrites the image entries to describe the filter's
    // 8-bit output.
    if (!RUV::IsObjectAddress(get()))
        return false;
    CColorSpace* const pSpace = GetColorSpace();
    int32_t const nBits = GetBitsPerComponent();
    // Both the depth and the name must match; a DeviceGray image of 4 bits still goes through a
    // filter to be widened.
    if (nBits == 8 && NameIs(pSpace, szTarget))
        return true;
    if (!pSpace)
        return false;
    // The parameters describe the samples as they are now, so they must be filled before the depth
    // and the colour space are rewritten below.
    CColorConversionParameters parameters;
    parameters.m_pColorSpace = pSpace;
    parameters.m_nBitsPerComponent = nBits;
    parameters.m_nWidth = GetWidth();
    parameters.m_nHeight = GetHeight();
    TByteStream* const pSamples = Rewound(GetSamples());
    CByteStreamPtr pFilter;
    if (std::strcmp(szTarget, "DeviceGray") == 0) {
        // Already gray at another depth: only the sample width changes, no colour conversion is
        // needed.
        if (pSpace->GetType() == DOC::CColorSpace::eDeviceGray)
            pFilter = new CConvertTo8BPCFilter(pSamples, &parameters);
        else
            pFilter = new CConvertToGrayFilter(pSamples, &parameters);
    } else if (std::strcmp(szTarget, "DeviceRGB") == 0) {
        pFilter = new CConvertToRGBFilter(pSamples, &parameters);
    } else {
        // Any target other than the two names tested above ends here, so szTarget must be one of
        // the three device names.
        pFilter = new CConvertToCMYKFilter(pSamples, &parameters);
    }
    // The image entries are still unchanged at this point, so a filter that cannot handle the
    // input leaves them as they were.
    if (!pFilter.IsValid())
        return false;
    SetBitsPerComponent(8);
    WriteColorSpaceName(szTarget);
    if (std::strcmp(szTarget, "DeviceRGB") == 0)
        (*this)->DeleteEntry("ImageMask");
    SetSamples(pFilter.get(), nullptr, CObjectPtr());
    return true;
}

bool CImage::ConvertToGray()
{
    return ConvertColor("DeviceGray");
}

bool CImage::ConvertToRGB()
{
    return ConvertColor("DeviceRGB");
}

bool CImage::ConvertToCMYK()
{
    return ConvertColor("DeviceCMYK");
}

// Recolours an indexed image through its palette alone. The samples are indices and stay valid
// because the number and order of the entries are kept. nTargetComponents must agree with
// szTarget, since it sizes the new table and selects the converter.
bool CImage::ConvertPalette(char const* szTarget, int nTargetComponents)
{
    CColorSpace* const pSpace = GetColorSpace();
    if (!pSpace || pSpace->GetType() != DOC::CColorSpace::eIndexed)
        return false;
    CColorSpace* const pBase = pSpace->GetBase();
    if (!pBase)
        return false;
    // The palette is already in the target space; success is reported with nothing rewritten.
    if (NameIs(pBase, szTarget))
        return true;
    RUV::CSlice<unsigned char const> const lookup = pSpace->GetLookup();
    int const nBase = std::max(pBase->GetComponentsPerPixel(), 1);
    // Whole entries only, at most 256: a 100-byte table over a three-component base gives 33
    // entries and its last byte is ignored. A table shorter than one entry gives 0 and is refused
    // below.
    int const nEntries = static_cast<int>(std::min<size_t>(lookup.size() / static_cast<size_t>(nBase), 256));
    if (nEntries <= 0)
        return false;
    std::string converted(static_cast<size_t>(nEntries) * static_cast<size_t>(nTargetComponents), '\0');
    // The string serves as a byte buffer of exactly nEntries times nTargetComponents, the amount
    // the converters below fill.
    auto* const pOut = reinterpret_cast<unsigned char*>(converted.data());
    bool bOk = false;
    if (nTargetComponents == 1)
        bOk = pBase->ColorToGray(lookup.data(), pOut, nEntries);
    else if (nTargetComponents == 3)
        bOk = pBase->ColorToRGB(lookup.data(), pOut, nEntries, DOC::CCMS::eFmtRGB8);
    else
        bOk = pBase->ColorToCMYK(lookup.data(), pOut, nEntries);
    if (!bOk)
        return false;
    // An indexed space is the array of Indexed, base, highest index and table. The third element
    // is the highest index, not the count, so 256 entries are written as 255.
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(Name("Indexed"));
    pArray->Add(Name(szTarget));
    pArray->Add(CObjectPtr(new CIntegerObject(nEntries - 1)));
    pArray->Add(CObjectPtr(new CStringObject(pOut, static_cast<int>(converted.size()))));
    SetColorSpace(pArray);
    // The parsed space is dropped only now: pBase and lookup belong to it and were needed to build
    // the new table.
    ClearColorSpace();
    return true;
}

bool CImage::ConvertToGrayIndexed()
{
    return ConvertPalette("DeviceGray", 1);
}

bool CImage::ConvertToRGBIndexed()
{
    return ConvertPalette("DeviceRGB", 3);
}

bool CImage::ConvertToCMYKIndexed()
{
    return ConvertPalette("DeviceCMYK", 4);
}

// Replaces indices by the colours they stand for. Black and white one-bit palettes keep their
// depth and become DeviceGray; other palettes over a device base are expanded to 8 bits per
// component. An image that is not indexed counts as done.
bool CImage::ConvertToBaseColorSpace()
{
    if (!RUV::IsObjectAddress(get()))
        return false;
    CColorSpace* const pSpace = GetColorSpace();
    if (!pSpace || pSpace->GetType() != DOC::CColorSpace::eIndexed)
        return true;
    CColorSpace* const pBase = pSpace->GetBase();
    int32_t const nBits = GetBitsPerComponent();
    if (nBits == 1) {
        if (!pBase)
            return false;
        double first[3] = {};
        double second[3] = {};
        if (EntryRGB(pSpace, 0, first) && EntryRGB(pSpace, 1, second)) {
            // Index 0 black and index 1 white is exactly how one-bit DeviceGray reads its samples,
            // so only the name of the space has to change.
            if (IsBlack(first) && IsWhite(second)) {
                WriteColorSpaceName("DeviceGray");
                return true;
            }
            // The reverse palette needs every bit flipped before the samples mean the same in
            // DeviceGray. One-bit palettes with other colours fall through to the general
            // expansion.
            if (IsWhite(first) && IsBlack(second)) {
                CByteStreamPtr const pInverted(new RUV::CInvertDecodeFilter(Rewound(GetSamples())));
                SetSamples(pInverted.get(), nullptr, CObjectPtr());
                WriteColorSpaceName("DeviceGray");
                return true;
            }
        }
    }
    // This also catches a missing base at depths above one bit, before pBase is used.
    if (!IsDevice(pBase))
        return false;
    RUV::CSlice<unsigned char const> const lookup = pSpace->GetLookup();
    int const nBase = pBase->GetComponentsPerPixel();
    // Looks for a palette in which all components of each entry are equal; one gray component then
    // carries everything. A base with a single component is left out, as it has nothing to
    // collapse.
    bool bGray = nBase >= 2 && !lookup.empty();
    // The scan stops at the first coloured entry and ignores an incomplete one at the end. With an
    // RGB base, the entry 80 80 80 keeps bGray set and 80 80 81 clears it.
    for (size_t i = 0; bGray && i + static_cast<size_t>(nBase) <= lookup.size(); i += static_cast<size_t>(nBase))
        for (int c = 1; c < nBase && bGray; ++c)
            bGray = lookup.data()[i + c] == lookup.data()[i];
    CConvertToBaseCSParameters parameters;
    parameters.m_pColorSpace = pSpace;
    parameters.m_nBitsPerComponent = nBits;
    parameters.m_nWidth = GetWidth();
    parameters.m_nHeight = GetHeight();
    // One component per pixel is asked for exactly when the image is going to be labelled
    // DeviceGray below.
    parameters.m_bSingleComponent = bGray;
    CByteStreamPtr pFilter(new CConvertToBaseCSFilter(Rewound(GetSamples()), &parameters));
    if (!pFilter.IsValid())
        return false;
    // Equal C, M, Y and K are ink: the gray level is their complement.
    if (bGray && pBase->GetType() == DOC::CColorSpace::eDeviceCMYK)
        pFilter = new RUV::CInvertDecodeFilter(pFilter.get());
    // Element 1 of the Indexed array is the base space. It is taken before SetColorSpace replaces
    // the array, and the counted pointer keeps it alive across that.
    CObjectPtr const pBaseEntry = (*this)->GetEntry("ColorSpace")->GetAt(1);
    if (bGray)
        SetColorSpace(Name("DeviceGray"));
    else
        SetColorSpace(pBaseEntry);
    ClearColorSpace();
    // The expanded samples are palette bytes, whatever the width of the indices was.
    SetBitsPerComponent(8);
    SetSamples(pFilter.get(), nullptr, CObjectPtr());
    return true;
}

// Brings the image to one bit per pixel. An 8-bit DeviceGray image goes straight to the bitonal
// filter; other images pass through ConvertToGray first, which already rewrites the image's depth,
// colour space and samples.
bool CImage::ConvertToBitonal(TPDFDithering eDithering)
{
    if (!RUV::IsObjectAddress(get()))
        return false;
    // One-bit images are accepted as they stand. Only a palette running from black to white is
    // simplified to DeviceGray; any other palette is kept, and the result is still true.
    if (GetBitsPerComponent() == 1) {
        CColorSpace* const pSpace = GetColorSpace();
        if (pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed && pSpace->GetBase()) {
            double first[3] = {};
            double second[3] = {};
            if (EntryRGB(pSpace, 0, first) && EntryRGB(pSpace, 1, second) && IsBlack(first) && IsWhite(second))
                WriteColorSpaceName("DeviceGray");
        }
        return true;
    }
    bool const bGray8 = GetBitsPerComponent() == 8 && NameIs(GetColorSpace(), "DeviceGray");
    if (!bGray8 && !ConvertToGray())
        return false;
    CColorConversionParameters parameters;
    // The space is read again here because ConvertToGray may have replaced it. At this point the
    // samples are 8-bit gray in either case, which is why the depth below is a constant.
    parameters.m_pColorSpace = GetColorSpace();
    parameters.m_nBitsPerComponent = 8;
    parameters.m_nWidth = GetWidth();
    parameters.m_nHeight = GetHeight();
    CByteStreamPtr const pFilter(new CConvertToBitonalFilter(Rewound(GetSamples()), &parameters, eDithering));
    if (!pFilter.IsValid())
        return false;
    SetBitsPerComponent(1);
    WriteColorSpaceName("DeviceGray");
    SetSamples(pFilter.get(), nullptr, CObjectPtr());
    return true;
}

// Only the samples are complemented; the size, depth and colour space entries stay as they are.
bool CImage::Invert()
{
    if (!RUV::IsObjectAddress(get()))
        return false;
    CByteStreamPtr const pInverted(new RUV::CInvertDecodeFilter(Rewound(GetSamples())));
    SetSamples(pInverted.get(), nullptr, CObjectPtr());
    return true;
}

// --- Colour analysis --------------------------------------------------------------------

CImage::TColorComplexity CImage::ComputeColorComplexity(CColor* pFirst, CColor* pSecond)
{
    // Reads pixels only until the verdict is settled. Images it does not judge, and data that ends
    // early, give eComplexityUnknown. pFirst and pSecond may be null; they are filled for one
    // colour, or two colours in 8-bit images.
    CColorSpace* const pSpace = GetColorSpace();
    int32_t const nBits = GetBitsPerComponent();
    bool const bIndexed = pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed;
    int const nSpaceComponents = pSpace ? pSpace->GetComponentsPerPixel() : 1;
    // A missing colour space counts as one component, so a one-bit image mask is analysed too.
    bool const b1Bit = nBits == 1 && nSpaceComponents == 1;
    if (b1Bit && bIndexed)
        return eComplexityUnknown;
    // An index says nothing about colour, so for a palette the base must be the device space. A
    // null base is turned away by IsDevice.
    CColorSpace* const pJudged = bIndexed ? pSpace->GetBase() : pSpace;
    if (!b1Bit && (nBits != 8 || !IsDevice(pJudged)))
        return eComplexityUnknown;
    int64_t const nWidth = GetWidth();
    int64_t const nHeight = GetHeight();
    TByteStream* const pSource = Rewound(GetSamples());
    if (!RUV::IsValidObject(pSource) || nWidth <= 0 || nHeight <= 0)
        return eComplexityUnknown;
    // The buffered reader becomes the image's sample stream: whoever reads next does not
    // decode the data again.
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pReader(new RUV::CBufferedInputStream(pSource, false, kBuffer));
    m_pSamples = CByteStreamPtr(pReader.get());
    // Rewinds the shared reader on every way out, including the early returns, so the next user
    // starts at the first byte. It is declared after pReader and is therefore destroyed before it,
    // while the pointer is still good.
    struct SRewind {
        RUV::CBufferedInputStream* p;
        ~SRewind() { p->Reset(); }
    } const rewind{pReader.get()};

    if (b1Bit) {
        // Rows are padded to whole bytes: a width of 10 takes 2 bytes.
        int64_t const nRow = (nWidth + 7) / 8;
        int nFirst = -1;
        for (int64_t y = 0; y < nHeight; ++y)
            for (int64_t i = 0; i < nRow; ++i) {
                int const b = pReader->GetByte();
                if (b < 0)
                    return eComplexityUnknown;
                // Padding bits must not count as a second colour. At width 10 the second byte
                // contributes 10 - 8 = 2 bits.
                int64_t const nBitsHere = std::min<int64_t>(8, nWidth - 8 * i);
                for (int64_t k = 0; k < nBitsHere; ++k) {
                    int const bit = (b >> (7 - k)) & 1;
                    // The first bit of the image is the reference; the first one that differs
                    // settles the answer, and neither output colour is filled in that case.
                    if (nFirst < 0)
                        nFirst = bit;
                    else if (bit != nFirst)
                        return eComplexityTwoColors;
                }
            }
        // The single bit value is reported directly as a one-component colour, without decoding it
        // through the colour space.
        if (pFirst) {
            pFirst->m_nCount = 1;
            pFirst->m_aComponents[0] = nFirst == 1 ? 1.0 : 0.0;
        }
        return eComplexitySingleColor;
    }

    // Bytes per pixel in the stream: one index for a palette, otherwise one byte per component.
    int const n = bIndexed ? 1 : std::min(nSpaceComponents, 4);
    auto neutral = [n](unsigned char const* p) {
        if (n == 2)
            return p[0] == p[1];
        if (n >= 3)
            return p[0] == p[1] && p[1] == p[2];
        return true;
    };
    unsigned char a[4] = {};
    unsigned char b[4] = {};
    unsigned char p[4] = {};
    // The state is the verdict so far: 0 for one value, 1 for two, 2 for more than two that are
    // all gray, 3 for colour. The cast at the end relies on the enumerators having these numbers.
    // Pixels of black, white and mid gray in RGB lead through 0 and 1 to 2, and a following red
    // one leads to 3.
    int nState = 0;
    int64_t const nPixels = nWidth * nHeight;
    for (int64_t i = 0; i < nPixels; ++i) {
        for (int c = 0; c < n; ++c) {
            int const v = pReader->GetByte();
            if (v < 0)
                return eComplexityUnknown;
            p[c] = static_cast<unsigned char>(v);
        }
        // The first pixel only sets the reference. Copying all 4 bytes is fine for smaller pixels
        // because the unused ones stay zero.
        if (i == 0) {
            std::memcpy(a, p, 4);
            continue;
        }
        if (nState == 0) {
            if (std::memcmp(p, a, static_cast<size_t>(n)) != 0) {
                std::memcpy(b, p, 4);
                nState = 1;
            }
        } else if (nState == 1) {
            if (std::memcmp(p, a, static_cast<size_t>(n)) == 0 || std::memcmp(p, b, static_cast<size_t>(n)) == 0)
                continue;
            // A third value has turned up. Palette indices cannot be tested for neutrality, so
            // they go straight to 3; otherwise the two remembered values must be neutral as well
            // as the new one.
            if (bIndexed || (n >= 2 && !(neutral(p) && neutral(a) && neutral(b)))) {
                nState = 3;
                break;
            }
            nState = 2;
        } else if (nState == 2) {
            // With one component no later pixel can introduce colour, so the rest need not be
            // read.
            if (n == 1)
                break;
            bool bAllEqual = true;
            for (int c = 1; c < n; ++c)
                bAllEqual = bAllEqual && p[c] == p[0];
            // One pixel with unequal components is enough to overturn the gray verdict and end the
            // scan.
            if (!bAllEqual) {
                nState = 3;
                break;
            }
        }
    }
    auto fill = [&](CColor* pColor, unsigned char const* pPixel) {
        if (!pColor)
            return;
        DOC::CColor color;
        pSpace->Decode(pPixel, color);
        *pColor = color;
    };
    // Only these two states have colours that represent the whole image; for the others the
    // caller's colours are left alone.
    if (nState == 0 || nState == 1) {
        fill(pFirst, a);
        if (nState == 1)
            fill(pSecond, b);
    }
    return static_cast<TColorComplexity>(nState);
}

bool CImage::ReduceColorComplexity(TColorComplexity& eComplexity)
{
    // The verdict goes back through eComplexity even when nothing is reduced; the return value
    // tells whether the conversion chosen for it succeeded.
    CColor first;
    CColor second;
    eComplexity = ComputeColorComplexity(&first, &second);
    int32_t const nBits = GetBitsPerComponent();
    CColorSpace* const pSpace = GetColorSpace();
    switch (eComplexity) {
    case eComplexityTwoColors: {
        // Already one bit and one component, so there is nothing left to gain. The analysis also
        // leaves both colours unset in this case.
        if (nBits == 1 && (!pSpace || pSpace->GetComponentsPerPixel() == 1))
            return false;
        // The comparison is exact, and a colour without components does not match, so an unfilled
        // colour cannot pass as black or white.
        auto all = [](CColor const& color, double d) {
            for (int i = 0; i < color.m_nCount; ++i)
                if (color.m_aComponents[i] != d)
                    return false;
            return color.m_nCount > 0;
        };
        bool const bBlackWhite = (all(first, 0.0) && all(second, 1.0)) || (all(first, 1.0) && all(second, 0.0));
        // Each pixel is already at one end of the scale, so there is no error for dithering to
        // spread. A pair such as red and white is not reduced.
        return bBlackWhite && ConvertToBitonal(eDitheringNone);
    }
    case eComplexityGray:
        // A monochrome image deeper than one bit is already in the form this case aims for.
        if (nBits > 1 && pSpace && pSpace->IsMonochrome())
            return false;
        return ConvertToGray();
    // One colour everywhere is stored as a single pixel, with the image size reduced to 1 by 1.
    case eComplexitySingleColor: {
        // The pixel is written below as colour components rather than as an index, so the palette
        // has to give way to its base space.
        if (pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed && pSpace->GetBase()) {
            char const* const szBase = static_cast<DOC::CColorSpace*>(pSpace->GetBase())->GetName();
            if (szBase)
                SetColorSpace(Name(szBase));
            ClearColorSpace();
        }
        unsigned char pixel[CColor::c_nMaxComponents] = {};
        // At least one byte is written even when the colour reports no components, and no more
        // than the array holds.
        int const nCount = std::clamp(first.m_nCount, 1, CColor::c_nMaxComponents);
        // Scaling truncates: 0.5 becomes 127. In a one-bit image 1.0 becomes 255, whose leading
        // bit is 1, so the same byte also serves as its only pixel.
        for (int i = 0; i < nCount; ++i)
            pixel[i] = static_cast<unsigned char>(std::clamp(static_cast<int>(255.0 * first.m_aComponents[i]), 0, 255));
        CByteStreamPtr const pOne(new RUV::CMemoryStream(pixel, static_cast<unsigned long>(nCount)));
        SetSamples(pOne.get(), nullptr, CObjectPtr());
        SetWidth(1);
        SetHeight(1);
        return true;
    }
    default:
        return false;
    }
}

// --- Geometry -------------------------------------------------------------------------

bool CImage::Resample(double dXScale, double dYScale, TPDFDithering eDithering)
{
    CColorSpace* const pSpace = GetColorSpace();
    // Mixing neighbouring palette indices would give unrelated colours, so indexed images have to
    // be converted before they come here. DeviceN images are turned away as well.
    if (pSpace && (pSpace->GetType() == DOC::CColorSpace::eIndexed || NameIs(pSpace, "DeviceN"))) {
        RUV_LOG_INFO("Unable to resample {} image.",
                     pSpace->GetType() == DOC::CColorSpace::eIndexed ? "indexed" : "DeviceN");
        return false;
    }
    // Meant for shrinking: the request is refused unless at least one axis gets smaller.
    if (dXScale >= 1.0 && dYScale >= 1.0)
        return false;
    int32_t nBits = GetBitsPerComponent();
    CByteStreamPtr pSource(Rewound(GetSamples()));
    bool bBitonal = false;
    // One-bit samples are widened to 8 bits first so that the resampler can produce levels between
    // black and white; bBitonal records that the result must be brought back to one bit. If the
    // widening filter is not valid, the original samples are resampled directly.
    if (nBits == 1 && (!pSpace || pSpace->GetComponentsPerPixel() == 1)) {
        CColorConversionParameters parameters;
        parameters.m_pColorSpace = pSpace;
        parameters.m_nBitsPerComponent = 1;
        parameters.m_nWidth = GetWidth();
        parameters.m_nHeight = GetHeight();
        CByteStreamPtr const pExpanded(new CConvertTo8BPCFilter(pSource.get(), &parameters));
        if (pExpanded.IsValid()) {
            pSource = pExpanded;
            nBits = 8;
            bBitonal = true;
        }
    }
    // These parameters work both ways: after the filter is constructed, the size and scales
    // actually used are read back from them, not from the arguments.
    CResampleParameters parameters;
    parameters.m_pColorSpace = pSpace;
    parameters.m_nBitsPerComponent = nBits;
    parameters.m_nWidth = GetWidth();
    parameters.m_nHeight = GetHeight();
    parameters.m_dXScale = dXScale;
    parameters.m_dYScale = dYScale;
    CByteStreamPtr pFilter(new CResampleFilter(pSource.get(), &parameters));
    if (!pFilter.IsValid())
        return false;
    // The filter settled on no scaling at all, so the image is left untouched and the call still
    // succeeds.
    if (parameters.m_dXScale == 1.0 && parameters.m_dYScale == 1.0)
        return true;
    if (bBitonal) {
        CColorConversionParameters gray;
        gray.m_pColorSpace = pSpace;
        gray.m_nBitsPerComponent = 8;
        // The bitonal filter reads the resampler's output, so it needs the new size, not the
        // image's own.
        gray.m_nWidth = parameters.m_nWidth;
        gray.m_nHeight = parameters.m_nHeight;
        pFilter = new CConvertToBitonalFilter(pFilter.get(), &gray, eDithering);
        if (!pFilter.IsValid())
            return false;
    }
    SetWidth(parameters.m_nWidth);
    SetHeight(parameters.m_nHeight);
    // The resolution shrinks with the pixel count, which keeps the physical size: 600 pixels at
    // 300 dpi scaled by 0.5 become 300 pixels at 150 dpi, still 2 inches.
    m_dXDPI *= parameters.m_dXScale;
    m_dYDPI *= parameters.m_dYScale;
    SetSamples(pFilter.get(), nullptr, CObjectPtr());
    return true;
}

// Turns a one-bit image into a smaller 8-bit gray one, reduced by nFactor along each axis. An
// image without a colour space is accepted as a single component.
bool CImage::Antialias(int32_t nFactor)
{
    CColorSpace* const pSpace = GetColorSpace();
    if (GetBitsPerComponent() != 1 || (pSpace && pSpace->GetComponentsPerPixel() != 1) || nFactor <= 0)
        return false;
    CAntialiasParameters parameters;
    parameters.m_nWidth = GetWidth();
    parameters.m_nHeight = GetHeight();
    parameters.m_nFactor = nFactor;
    CByteStreamPtr const pFilter(new CAntialiasFilter(Rewound(GetSamples()), &parameters));
    if (!pFilter.IsValid())
        return false;
    int64_t const nWidth = parameters.m_nWidth;
    int64_t const nHeight = parameters.m_nHeight;
    // Sizes round up so that a partial block at the edge keeps its pixel: width 10 with factor 4
    // gives (10 + 3) / 4 = 3. The sum is formed in 64 bits so that it cannot overflow.
    SetWidth(static_cast<int32_t>((nWidth + nFactor - 1) / nFactor));
    SetHeight(static_cast<int32_t>((nHeight + nFactor - 1) / nFactor));
    SetBitsPerComponent(8);
    WriteColorSpaceName("DeviceGray");
    SetSamples(pFilter.get(), nullptr, CObjectPtr());
    return true;
}

// Crops to a rectangle measured from the bottom left corner, so nTop is the larger vertical edge.
// The samples are decoded and the kept part is stored in memory; the size entries change only
// after all rows have been read.
bool CImage::Clip(int32_t nLeft, int32_t nTop, int32_t nBottom, int32_t nRight)
{
    int32_t const nWidth = GetWidth();
    int32_t const nHeight = GetHeight();
    // The rectangle is the whole image: false here means there was nothing to crop.
    if (nLeft == 0 && nBottom == 0 && nRight == nWidth && nTop == nHeight)
        return false;
    // Pixels are cut at byte boundaries, which needs 8 bits per component.
    if (GetBitsPerComponent() != 8 || nWidth <= 0 || nHeight <= 0)
        return false;
    // An inverted rectangle, or one that misses the image, holds nothing: refused. The
    // rest is clamped to the image; equal edges keep one column or row.
    if (nRight < nLeft || nTop < nBottom)
        return false;
    // Rectangles that only touch an edge from outside are refused too, as clamping would make them
    // look like equal edges. At width 100, left 100 with right 120 is refused, while left 100 with
    // right 100 keeps column 99.
    if (nLeft > nWidth || nRight < 0 || nBottom > nHeight || nTop < 0 || (nLeft == nWidth && nRight > nLeft) ||
        (nBottom == nHeight && nTop > nBottom) || (nRight == 0 && nLeft < 0) || (nTop == 0 && nBottom < 0))
        return false;
    int64_t const left = std::clamp(nLeft, 0, nWidth);
    int64_t const right = std::clamp(nRight, 0, nWidth);
    int64_t const bottom = std::clamp(nBottom, 0, nHeight);
    int64_t const top = std::clamp(nTop, 0, nHeight);
    // Equal edges are widened to one column, pulled back inside when they lie on the right border.
    // From here x1 is always greater than x0.
    int64_t const x0 = left == right ? std::min<int64_t>(left, nWidth - 1) : left;
    int64_t const x1 = left == right ? x0 + 1 : right;
    int64_t const y0 = bottom == top ? 0 : bottom;
    int64_t const y1 = bottom == top ? 1 : top;
    CColorSpace* const pSpace = GetColorSpace();
    int64_t const nComponents = IsImageMask() || !pSpace ? 1 : std::max(pSpace->GetComponentsPerPixel(), 1);
    TByteStream* const pSamples = Rewound(GetSamples());
    if (!RUV::IsValidObject(pSamples))
        return false;
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(
        static_cast<unsigned long>(nComponents * (x1 - x0) * (y1 - y0)), 8192UL));
    {
        RUV::CObjectPtr<RUV::CBufferedInputStream> const pReader(new RUV::CBufferedInputStream(pSamples, false, kBuffer));
        RUV::CObjectPtr<RUV::CBufferedOutputStream> const pWriter(new RUV::CBufferedOutputStream(pMemory.get()));
        // Holds a full source row: the stream is read in sequence, so the columns outside the
        // rectangle have to be read as well.
        std::vector<unsigned char> row(static_cast<size_t>(nComponents * nWidth));
        // The first row in the stream is the top one, hence y counts down. At height 100 with
        // bottom 20 and top 50, the first 50 rows are skipped and the next 30 are written.
        for (int64_t y = nHeight - 1; y >= 0; --y) {
            // Rows outside the rectangle must be complete as well; a short read anywhere gives up
            // before the image entries are changed.
            if (pReader->Read(row.data(), row.size()) != row.size())
                return false;
            if (y < y0 || y >= y1)
                continue;
            pWriter->Write(row.data() + x0 * nComponents, static_cast<uint64_t>((x1 - x0) * nComponents));
        }
        // Buffered bytes must reach pMemory before it is rewound and handed to the image.
        pWriter->Flush();
    }
    pMemory->Reset();
    SetWidth(static_cast<int32_t>(x1 - x0));
    SetHeight(static_cast<int32_t>(y1 - y0));
    SetSamples(pMemory.get(), nullptr, CObjectPtr());
    return true;
}

// Clears a rectangle in unpacked samples, counted from the top left with the first row on top. The
// rectangle is cut to the image, and an empty result changes nothing.
void ZeroOut(CImage& image, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight, std::vector<unsigned char>& samples)
{
    CColorSpace* const pSpace = image.GetColorSpace();
    int64_t const nPixelBits =
        static_cast<int64_t>(image.GetBitsPerComponent()) * (pSpace ? std::max(pSpace->GetComponentsPerPixel(), 1) : 1);
    int64_t const nImageWidth = image.GetWidth();
    int64_t const nImageHeight = image.GetHeight();
    int64_t const nRow = (nImageWidth * nPixelBits + 7) / 8;
    int64_t const c0 = std::max<int64_t>(nX, 0);
    // The sum is taken in 64 bits, so a large offset plus a large width cannot wrap around.
    int64_t const c1 = std::min<int64_t>(int64_t{nX} + nWidth, nImageWidth);
    int64_t const r0 = std::max<int64_t>(nY, 0);
    int64_t const r1 = std::min<int64_t>(int64_t{nY} + nHeight, nImageHeight);
    if (c0 >= c1 || r0 >= r1 || nPixelBits <= 0)
        return;
    for (int64_t r = r0; r < r1; ++r) {
        // Stops at the first row that the buffer does not hold completely, which keeps the writes
        // below within bounds.
        if ((r + 1) * nRow > static_cast<int64_t>(samples.size()))
            return;
        unsigned char* const p = samples.data() + r * nRow;
        // Whole bytes are cleared where possible and single bits at ragged edges. For one-bit
        // columns 3 to 16, bits 3 to 7 go one by one, bits 8 to 15 as a byte and bit 16 on its
        // own, leaving the neighbours intact.
        for (int64_t bit = c0 * nPixelBits; bit < c1 * nPixelBits;) {
            if ((bit & 7) == 0 && bit + 8 <= c1 * nPixelBits) {
                p[bit >> 3] = 0;
                bit += 8;
            } else {
                p[bit >> 3] = static_cast<unsigned char>(p[bit >> 3] & ~(0x80u >> (bit & 7)));
                ++bit;
            }
        }
    }
}

// Blacks out a rectangle in the caller's unpacked samples, in place; the image itself is not
// updated. Edges are measured from the bottom, as in Clip.
bool CImage::Redact(int32_t nTop, int32_t nBottom, int32_t nLeft, int32_t nRight, std::vector<unsigned char>& samples)
{
    // The buffer must match the image's size exactly, since the offsets below are computed from
    // the image's dimensions.
    if (static_cast<int64_t>(samples.size()) != GetImageSize())
        return false;
    CColorSpace* const pSpace = GetColorSpace();
    char const* const szName = pSpace ? static_cast<DOC::CColorSpace*>(pSpace)->GetName() : nullptr;
    if (!szName)
        return false;
    // For these spaces clearing the samples is the whole job. DeviceCMYK is treated separately
    // below, and any other name is refused with the samples unchanged.
    static char const* const kZeroed[] = {"DeviceGray", "DeviceRGB", "CalRGB",  "Lab",
                                          "CalGray",    "DeviceN",   "ICCBased", "Indexed"};
    int64_t const nHeight = GetHeight();
    // Converts to a distance from the top: at height 100, top 80 and bottom 60 give first row 20
    // and 20 rows. The differences are formed in 64 bits and clamped to fit ZeroOut's parameters.
    int32_t const nY = static_cast<int32_t>(std::clamp<int64_t>(nHeight - nTop, INT32_MIN, INT32_MAX));
    int32_t const nW = static_cast<int32_t>(std::clamp<int64_t>(int64_t{nRight} - nLeft, INT32_MIN, INT32_MAX));
    int32_t const nH = static_cast<int32_t>(std::clamp<int64_t>(int64_t{nTop} - nBottom, INT32_MIN, INT32_MAX));
    for (char const* szZeroed : kZeroed)
        if (std::strcmp(szName, szZeroed) == 0) {
            ZeroOut(*this, nLeft, nY, nW, nH, samples);
            return true;
        }
    if (std::strcmp(szName, "DeviceCMYK") != 0)
        return false;
    // Zero in CMYK means no ink, which is white, so clearing only removes the old colour and black
    // has to be added afterwards.
    ZeroOut(*this, nLeft, nY, nW, nH, samples);
    // Full black: the K bits of every pixel in the rectangle set.
    int64_t const nBits = GetBitsPerComponent();
    // K is the last of four components. At 8 bits, pixel c starts at bit 32c and its K occupies
    // bits 32c + 24 to 32c + 31, which is byte 4c + 3.
    int64_t const nPixelBits = nBits * 4;
    int64_t const nRow = GetRowSize();
    int64_t const c0 = std::max<int64_t>(nLeft, 0);
    int64_t const c1 = std::min<int64_t>(int64_t{nLeft} + nW, GetWidth());
    int64_t const r0 = std::max<int64_t>(nY, 0);
    int64_t const r1 = std::min<int64_t>(int64_t{nY} + nH, nHeight);
    for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c)
            for (int64_t bit = c * nPixelBits + 3 * nBits; bit < (c + 1) * nPixelBits; ++bit) {
                unsigned char& byte = samples[static_cast<size_t>(r * nRow + (bit >> 3))];
                byte = static_cast<unsigned char>(byte | (0x80u >> (bit & 7)));
            }
    return true;
}

// Builds a reoriented copy by walking the output pixel by pixel and looking up the source pixel
// for each position. nWidth and nHeight come in as the source size and leave as the output size;
// when the input is refused, the result is null and both are unchanged.
RUV::CMemoryStream* CImage::ChangeOrientation(unsigned char const* pSamples, int32_t& nWidth, int32_t& nHeight,
                                              int32_t nBits, int32_t nBytesPerPixel,
                                              RUV::CTransformMatrix::TOrientation eOrientation)
{
    if (nBits != 8 || !pSamples || nWidth <= 0 || nHeight <= 0 || nBytesPerPixel <= 0)
        return nullptr;
    int64_t const w = nWidth;
    int64_t const h = nHeight;
    int64_t const n = nBytesPerPixel;
    int const o = static_cast<int>(eOrientation);
    // Orientations 5 to 8 exchange rows and columns, so the output takes the source height as its
    // width.
    bool const bSwap = o >= 5 && o <= 8;
    int64_t const nOutWidth = bSwap ? h : w;
    int64_t const nOutHeight = bSwap ? w : h;
    auto* const pMemory = new RUV::CMemoryStream(static_cast<unsigned long>(w * h * n), 8192UL);
    std::vector<unsigned char> row(static_cast<size_t>(nOutWidth * n));
    for (int64_t i = 0; i < nOutHeight; ++i) {
        for (int64_t j = 0; j < nOutWidth; ++j) {
            int64_t x = j;
            int64_t y = i;
            // Here j and i are the output column and row, x and y the source ones. For orientation
            // 6 and an image 3 wide and 2 high, output position (0, 0) reads x = 0, y = 1: the
            // bottom left pixel moves to the top left, a quarter turn clockwise. Value 1 and
            // unlisted values copy straight through.
            switch (o) {
            case 2: x = w - 1 - j; y = i; break;
            case 3: x = w - 1 - j; y = h - 1 - i; break;
            case 4: x = j; y = h - 1 - i; break;
            case 5: x = i; y = j; break;
            case 6: x = i; y = h - 1 - j; break;
            case 7: x = w - 1 - i; y = h - 1 - j; break;
            case 8: x = w - 1 - i; y = j; break;
            default: break;
            }
            std::memcpy(row.data() + j * n, pSamples + (y * w + x) * n, static_cast<size_t>(n));
        }
        pMemory->Write(row.data(), row.size());
    }
    // Rewound so that the caller reads from the first output row.
    pMemory->Reset();
    nWidth = static_cast<int32_t>(nOutWidth);
    nHeight = static_cast<int32_t>(nOutHeight);
    // New, not yet counted: the caller takes the first reference.
    return pMemory;
}

} // namespace PDF
