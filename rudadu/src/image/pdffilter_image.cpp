// The image filters of the filter factory: CCITT fax, DCT, JBIG2 and JPEG 2000. They read
// the image's dimensions and colour space, which the image and colour layers model, so
// they live here; the byte filters and the dispatch by name are syntax.
#include "syntax/pdffilter_parts.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/filters/ruvfilterccitt.h>
#include <duzuru/filters/ruvfilterdct.h>
#include <duzuru/filters/ruvfilterjbig2.h>
#include <duzuru/filters/ruvfilterjpx.h>

#include <libtiff/tifjpeg.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace PDF::filters {

namespace {

// "The key %key% has a value %val% which is prohibited."
constexpr TPDFErrorCode kErrProhibitedValue = 0x80410609;
// The most of a JBIG2Globals stream taken into memory: far above any real dictionary set,
// and what the JBIG2 decoder may hold at once.
constexpr uint64_t kMaxGlobals = uint64_t(256) << 20;

} // namespace

// The fax parameters of the decode parameters; keys absent or of another type keep
// the defaults (K 0, 1728 columns, end of block expected). Numbers beyond 32 bits
// saturate, so the decoder refuses such widths rather than reading their low bits.
RUV::CCCITTParameters ReadFaxParameters(CObjectPtr const& pDecodeParms, CObjectPtr const& pDictionary, bool bEncode)
{
    RUV::CCCITTParameters parameters;
    auto number = [&](char const* szKey, int32_t& nTarget) {
        SParameter const parameter = ReadParameter(pDecodeParms, szKey);
        if (parameter.bNumber)
            nTarget = static_cast<int32_t>(std::clamp<long long>(parameter.nValue, INT32_MIN, INT32_MAX));
    };
    auto flag = [&](char const* szKey, bool& bTarget) {
        CObjectPtr const pValue = pDecodeParms->GetEntry(szKey);
        if (RUV::IsObjectAddress(pValue.get()) && pValue->IsBoolean())
            bTarget = pValue->GetBooleanValue();
    };
    number("K", parameters.m_nK);
    number("Columns", parameters.m_nColumns);
    number("Rows", parameters.m_nRows);
    number("DamagedRowsBeforeError", parameters.m_nDamagedRowsBeforeError);
    flag("BlackIs1", parameters.m_bBlackIs1);
    flag("EncodedByteAlign", parameters.m_bEncodedByteAlign);
    flag("EndOfLine", parameters.m_bEndOfLine);
    flag("EndOfBlock", parameters.m_bEndOfBlock);
    // Without an end marker the decoder stops after the image's rows (H in inline images);
    // the encoder always writes the image's rows unless told otherwise.
    if ((bEncode || !parameters.m_bEndOfBlock) && parameters.m_nRows <= 0 && RUV::IsObjectAddress(pDictionary.get())) {
        int32_t const nHeight = CImage(pDictionary).GetHeight();
        if (nHeight > 0)
            parameters.m_nRows = nHeight;
    }
    return parameters;
}

// --- DCT ---------------------------------------------------------------------------

// "The color space is invalid."
constexpr TPDFErrorCode kErrInvalidColorSpace = 0x83410617;
// "A required segment is missing from DCT encoded stream."
constexpr TPDFErrorCode kErrDCTSegmentMissing = 0x0041862C;
// "A DCT encoded stream contains invalid segments.", as an error and as a finding of the
// additional checks.
constexpr TPDFErrorCode kErrDCTInvalidSegments = 0x8041062D;
constexpr TPDFErrorCode kWarnDCTInvalidSegments = 0x0342862D;

// An entry of an image dictionary under its full key or, in inline images, its
// abbreviation.
CObjectPtr ImageEntry(CObjectPtr const& pDictionary, char const* szKey, char const* szAbbreviation)
{
    CObjectPtr p = pDictionary->GetEntry(szKey);
    if (!RUV::IsObjectAddress(p.get()))
        p = pDictionary->GetEntry(szAbbreviation);
    return p;
}

int NameComponents(char const* szName)
{
    if (!szName)
        return -1;
    static constexpr struct {
        char const* szName;
        int nComponents;
    } kSpaces[] = {
        {"DeviceGray", 1}, {"G", 1},   {"CalGray", 1},   {"DeviceRGB", 3},  {"RGB", 3},      {"CalRGB", 3},
        {"Lab", 3},        {"DeviceCMYK", 4}, {"CMYK", 4}, {"Indexed", 1},   {"I", 1},        {"Separation", 1},
    };
    for (auto const& space : kSpaces) {
        if (std::strcmp(space.szName, szName) == 0)
            return space.nComponents;
    }
    return -1;
}

// The component count of a colour space as far as its object tells it; -1 when it
// cannot be told (a resource name of an inline image, an unknown family).
int ObjectComponents(CObjectPtr const& pColorSpace)
{
    CObject* const p = pColorSpace.get();
    if (!RUV::IsObjectAddress(p))
        return -1;
    if (p->IsName())
        return NameComponents(p->GetName());
    if (!p->IsArray() || p->GetSize() < 1)
        return -1;
    CObjectPtr const pFamily = p->GetAt(0);
    char const* const szFamily = pFamily->IsName() ? pFamily->GetName() : nullptr;
    if (!szFamily)
        return -1;
    if (std::strcmp(szFamily, "ICCBased") == 0) {
        if (p->GetSize() < 2)
            return -1;
        CObjectPtr const pProfile = p->GetAt(1);
        CObjectPtr const pN = pProfile->GetEntry("N");
        if (!RUV::IsObjectAddress(pN.get()) || !pN->IsInteger())
            return -1;
        int const n = pN->GetIntegerValue();
        return n == 1 || n == 3 || n == 4 ? n : -1;
    }
    if (std::strcmp(szFamily, "DeviceN") == 0) {
        CObjectPtr const pNames = p->GetSize() >= 2 ? p->GetAt(1) : CObjectPtr();
        return RUV::IsObjectAddress(pNames.get()) && pNames->IsArray() ? pNames->GetSize() : -1;
    }
    return NameComponents(szFamily);
}

// The component count of an image's colour space: that of the space the image's document
// makes from it (-1 when it makes none); an image outside any document (a dictionary
// being encoded in memory) is told by the object alone.
int ColorSpaceComponents(CObjectPtr const& pImage, CObjectPtr const& pColorSpace)
{
    CFile* const pFile = pImage->GetFile();
    CDocument* const pDocument = pFile ? pFile->GetDocument() : nullptr;
    if (!pDocument)
        return ObjectComponents(pColorSpace);
    PDF::CColorSpace const* const pSpace = PDF::CColorSpace::Create(pDocument, pColorSpace);
    return pSpace ? pSpace->GetComponentsPerPixel() : -1;
}

// PDF's default ColorTransform: 1 for three-component images and for colour spaces that
// cannot be told, 0 otherwise. Only an indirect image can name itself as its colour
// space; inline images (object number 0) have no such self-reference to test for.
int32_t DefaultColorTransform(CObjectPtr const& pDictionary)
{
    CObject* const pImage = pDictionary.get();
    if (!RUV::IsObjectAddress(pImage))
        return 1;
    CObjectPtr const pColorSpace = ImageEntry(pDictionary, "ColorSpace", "CS");
    int const nImage = pImage->GetObjNumber();
    if (nImage != 0 && RUV::IsObjectAddress(pColorSpace.get()) && pColorSpace->GetObjNumber() == nImage) {
        CObjectPtr::CProxy(pDictionary).ReportError(new RUV::CError(kErrInvalidColorSpace));
        return 0;
    }
    int const nComponents = ColorSpaceComponents(pDictionary, pColorSpace);
    return nComponents == 3 || nComponents < 0 ? 1 : 0;
}

// An integer entry clamped to 0..INT32_MAX; 0 when absent or no number.
int32_t ImageDimension(CObjectPtr const& pDictionary, char const* szKey, char const* szAbbreviation)
{
    if (!RUV::IsObjectAddress(pDictionary.get()))
        return 0;
    CObjectPtr const p = ImageEntry(pDictionary, szKey, szAbbreviation);
    if (!RUV::IsObjectAddress(p.get()) || !p->IsNumber())
        return 0;
    long long const n = p->Tell();
    return n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

CByteStreamPtr CreateDCTDecoder(TByteStream* pInput, CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms)
{
    RUV::CDCTParameters parameters;
    SParameter const transform = ReadParameter(pDecodeParms, "ColorTransform");
    if (transform.bNumber)
        parameters.m_nColorTransform = transform.nValue == 0 ? 0 : 1;
    else
        parameters.m_nColorTransform = DefaultColorTransform(pDictionary);
    parameters.m_nWidth = ImageDimension(pDictionary, "Width", "W");
    parameters.m_nHeight = ImageDimension(pDictionary, "Height", "H");
    CFile* const pFile = RUV::IsObjectAddress(pDictionary.get()) ? pDictionary->GetFile() : nullptr;
    if (!pFile || !pFile->GetValidateCompliance().IsPDFA())
        return Valid(new RUV::CDCTDecodeFilter(pInput, &parameters, ContextOf(pDictionary)));
    // PDF/A: the markers are judged as well, so the data is read twice; a source that
    // cannot seek is kept in memory as it is read. The scan goes first and reports after
    // the decoder, whose header problems come first.
    CByteStreamPtr pSource(pInput);
    if (!pInput->IsSeekable())
        pSource = new RUV::CCachedInputStream(pInput);
    int32_t nFlags = 0;
    {
        RUV::CObjectPtr<RUV::CBufferedInputStream> const pReader(new RUV::CBufferedInputStream(pSource.get(), false, 8192));
        TIFF::CJPEGExtractor::ScanJPEG(pReader.get(), 0, INT64_MAX, nFlags);
    }
    pSource->Reset();
    CByteStreamPtr pDecoder = Valid(new RUV::CDCTDecodeFilter(pSource.get(), &parameters, ContextOf(pDictionary)));
    using TFlags = TIFF::CJPEGExtractor;
    int32_t const nRequired = TFlags::eSOI | TFlags::eEOI | TFlags::eHuffmanFrame | TFlags::eDQT | TFlags::eDHT | TFlags::eSOS;
    if ((nFlags & nRequired) != nRequired)
        CObjectPtr::CProxy(pDictionary).ReportError(new RUV::CError(kErrDCTSegmentMissing));
    if (nFlags & TFlags::eArithmeticFrame)
        CObjectPtr::CProxy(pDictionary).ReportError(new RUV::CError(kErrDCTInvalidSegments));
    if ((nFlags & TFlags::eDamaged) && pFile->GetValidationChecks())
        CObjectPtr::CProxy(pDictionary).ReportError(new RUV::CError(kWarnDCTInvalidSegments));
    return pDecoder;
}

CByteStreamPtr CreateDCTEncoder(TByteStream* pOutput, CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms)
{
    RUV::CDCTParameters parameters;
    CImage image(pDictionary);
    parameters.m_nWidth = std::max(image.GetWidth(), 0);
    parameters.m_nHeight = std::max(image.GetHeight(), 0);
    int32_t const nBits = image.GetBitsPerComponent();
    if (nBits != 8) {
        RUV_LOG_ERROR("DCT filter does not support {:d} bits per component.", nBits);
        return CByteStreamPtr();
    }
    // The image's colour space where its document makes one (DeviceGray for images
    // without any); an image outside a document is told by its entry alone.
    PDF::CColorSpace* const pSpace = RUV::IsObjectAddress(pDictionary.get()) ? image.GetColorSpace() : nullptr;
    int const nComponents = pSpace ? pSpace->GetComponentsPerPixel()
                            : RUV::IsObjectAddress(pDictionary.get())
                                ? ColorSpaceComponents(pDictionary, ImageEntry(pDictionary, "ColorSpace", "CS"))
                                : -1;
    switch (nComponents) {
    case 1:
        parameters.m_nColorSpace = RUV::CDCTParameters::eGray;
        parameters.m_nColorTransform = 0;
        break;
    case 3:
        parameters.m_nColorSpace = RUV::CDCTParameters::eRGB;
        parameters.m_nColorTransform = 1;
        break;
    case 4:
        parameters.m_nColorSpace = RUV::CDCTParameters::eCMYK;
        parameters.m_nColorTransform = 0;
        break;
    default:
        RUV_LOG_ERROR("DCT filter does not support {:d} components.", nComponents < 0 ? 0 : nComponents);
        return CByteStreamPtr();
    }
    parameters.m_nComponents = nComponents;
    SParameter const quality = ReadParameter(pDecodeParms, "Quality");
    if (quality.bNumber)
        parameters.m_nQuality = static_cast<int32_t>(std::clamp<long long>(quality.nValue, 0, 100));
    return Valid(new RUV::CDCTEncodeFilter(pOutput, &parameters, ContextOf(pDictionary)));
}

// --- JPX ---------------------------------------------------------------------------

// "Error in JPEG2000 data." outside PDF/A-2 and later, and within.
constexpr TPDFErrorCode kErrJPXData = 0x8041061B;
constexpr TPDFErrorCode kErrJPXDataA2 = 0x0041861B;
// "The number of color channels in the JPEG2000 data must not be %n%."
constexpr TPDFErrorCode kErrJPXChannels = 0x00418613;
// "JPEG2000 data with multiple color space definitions and incorrect APPROX field."
constexpr TPDFErrorCode kErrJPXApprox = 0x00418614;
// "The value of the METH entry in the 'colr' box in the JPEG2000 data is invalid."
constexpr TPDFErrorCode kErrJPXMethod = 0x00418615;
// "JPEG2000 enumerated colour space 19 (CIEJab) shall not be used."
constexpr TPDFErrorCode kErrJPXJab = 0x00418617;
// "All channels in JPEG2000 data must have a bit depth in the range from 1 to 38."
constexpr TPDFErrorCode kErrJPXDepthRange = 0x00418618;
// "All color channels in JPEG2000 data must have the same bit depth."
constexpr TPDFErrorCode kErrJPXDepthEqual = 0x00418619;
// "JPEG2000 data contains invalid opacity channels."
constexpr TPDFErrorCode kErrJPXOpacity = 0x8041061A;

// The check flags of the JPX decoder (RUV::CJPXParameters::m_nCheckFlags).
constexpr int32_t kJPXApprox = 1 << 0;
constexpr int32_t kJPXMethod = 1 << 1;
constexpr int32_t kJPXEnumerated = 1 << 2;
constexpr int32_t kJPXEqualDepths = 1 << 3;
constexpr int32_t kJPXDepthRange = 1 << 4;
constexpr int32_t kJPXOpacity = 1 << 5;
constexpr int32_t kJPXDataError = 1 << 6;
constexpr int32_t kJPXAllChecks = 63;

void ReportTo(CObjectPtr const& pDictionary, RUV::CError* pError)
{
    CObjectPtr::CProxy(pDictionary).ReportError(pError);
}

// The device space named for the data's colour type; the channel count decides for the
// types that have no device space of their own.
char const* JPXDeviceSpace(int32_t nColorSpace, int32_t nChannels)
{
    switch (nColorSpace) {
    case 0:
        return "DeviceGray";
    case 1:
    case 3:
        return "DeviceRGB";
    case 2:
        return "DeviceCMYK";
    default:
        return nChannels == 4 ? "DeviceCMYK" : nChannels == 3 ? "DeviceRGB" : "DeviceGray";
    }
}

void CheckJPX(CObjectPtr const& pDictionary, RUV::CJPXParameters const& parameters)
{
    CObject* const pImage = pDictionary.get();
    if (!RUV::IsObjectAddress(pImage))
        return;
    CFile* const pFile = pImage->GetFile();
    bool const bA2 = pFile && pFile->GetValidateCompliance().IsPDFA() && pFile->GetValidateCompliance().GetPDFAPart() >= 2;
    int32_t const nFlags = parameters.m_nCheckFlags;
    CObjectPtr const pSMaskInData = pDictionary->GetEntry("SMaskInData");
    bool const bSMaskInData = RUV::IsObjectAddress(pSMaskInData.get()) &&
                              (!pSMaskInData->IsNumber() || pSMaskInData->Tell() != 0);
    if (!bA2) {
        bool const bDepths = (nFlags & kJPXEqualDepths) && (nFlags & kJPXDepthRange);
        if (!bDepths || (!(nFlags & kJPXOpacity) && bSMaskInData))
            ReportTo(pDictionary, new RUV::CError(kErrJPXData));
    } else {
        int32_t const nChannels =
            parameters.m_nPaletteEntries > 0 ? parameters.m_nPaletteColumns : parameters.m_nColorChannels;
        if (nChannels != 1 && nChannels != 3 && nChannels != 4)
            ReportTo(pDictionary, new RUV::CError(kErrJPXChannels, "n", nChannels));
        if (!(nFlags & kJPXApprox))
            ReportTo(pDictionary, new RUV::CError(kErrJPXApprox));
        if (!(nFlags & kJPXMethod))
            ReportTo(pDictionary, new RUV::CError(kErrJPXMethod));
        if (!(nFlags & kJPXEqualDepths))
            ReportTo(pDictionary, new RUV::CError(kErrJPXDepthEqual));
        if (!(nFlags & kJPXDepthRange))
            ReportTo(pDictionary, new RUV::CError(kErrJPXDepthRange));
        if (!(nFlags & kJPXEnumerated) && !RUV::IsObjectAddress(ImageEntry(pDictionary, "ColorSpace", "CS").get()))
            ReportTo(pDictionary, new RUV::CError(kErrJPXJab));
        if (bSMaskInData && !(nFlags & kJPXOpacity))
            ReportTo(pDictionary, new RUV::CError(kErrJPXOpacity));
    }
    if (nFlags & kJPXDataError)
        ReportTo(pDictionary, new RUV::CError(bA2 ? kErrJPXDataA2 : kErrJPXData));
}

// ColorSpace and BitsPerComponent from the data where the dictionary has none.
void CompleteJPX(CObjectPtr const& pDictionary, RUV::CJPXParameters const& parameters)
{
    if (!RUV::IsObjectAddress(pDictionary.get()) || !pDictionary->IsDictionary())
        return;
    if (!RUV::IsObjectAddress(ImageEntry(pDictionary, "ColorSpace", "CS").get())) {
        bool const bPalette = parameters.m_nPaletteEntries > 0 && parameters.m_nPaletteColumns > 0 &&
                              parameters.m_pPalette;
        int32_t const nChannels = bPalette ? parameters.m_nPaletteColumns : parameters.m_nColorChannels;
        int32_t nType = parameters.m_nColorSpace;
        // A palette whose entries, or samples whose channels, do not fit the colour type
        // are named by their channels: the space must agree with the samples delivered.
        int32_t const nTypeChannels = nType == 0 ? 1 : nType == 1 || nType == 3 ? 3 : nType == 2 ? 4 : 0;
        if ((bPalette || nChannels > 0) && nTypeChannels != nChannels)
            nType = -1;
        CObjectPtr const pBase(new CNameObject(JPXDeviceSpace(nType, nChannels)));
        if (bPalette) {
            long long const nBytes = static_cast<long long>(parameters.m_nPaletteEntries) * parameters.m_nPaletteColumns;
            CObjectPtr const pArray(new CArrayObject());
            pArray->Add(CObjectPtr(new CNameObject("Indexed")));
            pArray->Add(pBase);
            pArray->Add(CObjectPtr(new CIntegerObject(parameters.m_nPaletteEntries - 1)));
            pArray->Add(CObjectPtr(new CStringObject(parameters.m_pPalette, static_cast<int>(std::min<long long>(nBytes, INT_MAX)))));
            pDictionary->AddEntry("ColorSpace", pArray);
        } else {
            pDictionary->AddEntry("ColorSpace", pBase);
        }
    }
    if (parameters.m_nBitsPerComponent > 0 && !RUV::IsObjectAddress(ImageEntry(pDictionary, "BitsPerComponent", "BPC").get()))
        pDictionary->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(parameters.m_nBitsPerComponent)));
}

CByteStreamPtr CreateJPXDecoder(TByteStream* pInput, CObjectPtr const& pDictionary)
{
    RUV::CJPXParameters parameters;
    parameters.m_nCheckFlags = kJPXAllChecks;
    CByteStreamPtr pDecoder = Valid(new RUV::CJPXDecodeFilter(pInput, &parameters, ContextOf(pDictionary)));
    if (!pDecoder.IsValid())
        return pDecoder;
    CheckJPX(pDictionary, parameters);
    CompleteJPX(pDictionary, parameters);
    return pDecoder;
}

// The colour model of the image's colour space, with the Lab ranges and the palette.
// The entry is read here rather than through the image object, whose colour space of a
// JPEG 2000 image without one would decode the very data being encoded.
bool DescribeJPXColorSpace(CObjectPtr const& pDictionary, RUV::CJPXParameters& parameters)
{
    CObjectPtr const pColorSpace = ImageEntry(pDictionary, "ColorSpace", "CS");
    CFile* const pFile = pDictionary->GetFile();
    CDocument* pDocument = pFile ? pFile->GetDocument() : nullptr;
    std::unique_ptr<CDocument> pTemporary;
    if (!pDocument) {
        pTemporary = std::make_unique<CDocument>(static_cast<RUV::IErrorContext*>(nullptr));
        pDocument = pTemporary.get();
    }
    PDF::CColorSpace* const pSpace = RUV::IsObjectAddress(pColorSpace.get())
                                         ? PDF::CColorSpace::Create(pDocument, pColorSpace)
                                         : nullptr;
    int32_t const nType = pSpace ? static_cast<int32_t>(pSpace->GetType()) : -1;
    int const nComponents = pSpace ? pSpace->GetComponentsPerPixel() : 0;
    parameters.m_nComponents = nComponents;
    auto model = [](int n) { return n == 1 ? 0 : n == 3 ? 1 : n == 4 ? 2 : -1; };
    bool bOk = true;
    if (nType == DOC::CColorSpace::eLab) {
        parameters.m_nColorSpace = 4;
        RUV::CSlice<double const> const range = pSpace->GetRange();
        int32_t aRange[6] = {0, 100, -100, 100, -100, 100};
        if (range.size() >= 6)
            for (int i = 2; i < 6; ++i)
                aRange[i] = static_cast<int32_t>(std::clamp(range.data()[i], -1.0e9, 1.0e9));
        std::copy(aRange, aRange + 6, parameters.m_aLabRange);
    } else if (nType == DOC::CColorSpace::eIndexed) {
        auto* const pIndexed = dynamic_cast<CIndexedColorSpace*>(pSpace);
        PDF::CColorSpace* const pBase = pSpace->GetBase();
        int const nColumns = pBase ? pBase->GetComponentsPerPixel() : 0;
        if (pIndexed && pIndexed->m_pLookup && pIndexed->m_iHival >= 0 && nColumns > 0 &&
            model(nColumns) >= 0) {
            int32_t const nEntries = pIndexed->m_iHival + 1;
            std::size_t const nBytes = static_cast<std::size_t>(nEntries) * static_cast<std::size_t>(nColumns);
            parameters.m_pPalette = new unsigned char[nBytes];
            std::memcpy(parameters.m_pPalette, pIndexed->m_pLookup, nBytes);
            parameters.m_nPaletteEntries = nEntries;
            parameters.m_nPaletteColumns = nColumns;
            parameters.m_nColorSpace = model(nColumns);
        } else {
            bOk = false;
        }
    } else if (model(nComponents) >= 0) {
        parameters.m_nColorSpace = model(nComponents);
    } else {
        bOk = false;
    }
    if (!bOk) {
        RUV_LOG_ERROR("Unsupported color space for JXP filter: Type={:d}, nComponents={:d}.", nType, nComponents);
        parameters.m_nColorSpace = 0;
    }
    return bOk;
}

CByteStreamPtr CreateJPXEncoder(TByteStream* pOutput, CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms)
{
    RUV::CJPXParameters parameters;
    if (RUV::IsObjectAddress(pDictionary.get())) {
        parameters.m_nWidth = ImageDimension(pDictionary, "Width", "W");
        parameters.m_nHeight = ImageDimension(pDictionary, "Height", "H");
        parameters.m_nBitsPerComponent = ImageDimension(pDictionary, "BitsPerComponent", "BPC");
        DescribeJPXColorSpace(pDictionary, parameters);
    }
    SParameter const quality = ReadParameter(pDecodeParms, "Quality");
    parameters.m_nQuality = quality.bNumber ? static_cast<int32_t>(std::clamp<long long>(quality.nValue, 1, 100)) : 100;
    return Valid(new RUV::CJPXEncodeFilter(pOutput, &parameters, ContextOf(pDictionary)));
}

bool IsImageFilterName(CObject* pName)
{
    return RUV::IsObjectAddress(pName) && pName->IsName() &&
           (pName->NameIs("JBIG2Decode") || pName->NameIs("JPXDecode") || pName->NameIs("DCTDecode"));
}

// Globals coded with an image filter are not used (a JBIG2Globals stream coded with
// JBIG2Decode would need itself to decode); the others are decoded whole into memory.
void ReadJBIG2Globals(CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms, RUV::CJBIG2Parameters& parameters)
{
    CObjectPtr const pGlobals = pDecodeParms->GetEntry("JBIG2Globals");
    if (!RUV::IsObjectAddress(pGlobals.get()) || !pGlobals->IsStream())
        return;
    CObjectPtr const pFilter = pGlobals->GetEntry("Filter");
    bool bProhibited = IsImageFilterName(pFilter.get());
    if (!bProhibited && RUV::IsObjectAddress(pFilter.get()) && pFilter->IsArray()) {
        for (int i = 0; i < pFilter->GetSize() && !bProhibited; ++i)
            bProhibited = IsImageFilterName(pFilter->GetAt(i).get());
    }
    if (bProhibited) {
        RUV::CErrorHandler* const pHandler = RUV::IErrorContext::GetErrorHandler(ContextOf(pDictionary));
        if (RUV::IsObjectAddress(pHandler) && pHandler->GetReportingThreshold() <= 0x80000000u)
            CObjectPtr::CProxy(pDictionary)
                .ReportError(new RUV::CError(kErrProhibitedValue, "key", "Filter", "val",
                                             "/JBIG2Decode, /JPXDecode, or /DCTDecode"));
        return;
    }
    CByteStreamPtr const pDecoded = pGlobals->GetDecodedStream();
    if (!pDecoded.IsValid())
        return;
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
    unsigned char buffer[8192];
    uint64_t nTotal = 0;
    for (;;) {
        uint64_t const n = pDecoded->Read(buffer, sizeof(buffer));
        if (n == 0)
            break;
        nTotal += n;
        if (nTotal > kMaxGlobals) {
            RUV_LOG_ERROR("JBIG2Globals stream larger than {:d} bytes not used.", kMaxGlobals);
            return;
        }
        if (pMemory->Write(buffer, n) != n)
            return;
    }
    pMemory->Seek(0);
    parameters.m_nGlobalsLength = pMemory->GetLength();
    parameters.m_pGlobals = pMemory.get();
}

CByteStreamPtr CreateJBIG2Decoder(TByteStream* pInput, CObjectPtr const& pDictionary, CObjectPtr const& pDecodeParms)
{
    RUV::CJBIG2Parameters parameters;
    ReadJBIG2Globals(pDictionary, pDecodeParms, parameters);
    return Valid(new RUV::CJBIG2DecodeFilter(pInput, &parameters, ContextOf(pDictionary)));
}

// The page size comes from the image dictionary; the resolution stays at the filter's
// 300 dpi: the image's own lives in its image object, not in the dictionary.
CByteStreamPtr CreateJBIG2Encoder(TByteStream* pOutput, CObjectPtr const& pDictionary)
{
    RUV::CJBIG2Parameters parameters;
    parameters.m_nWidth = ImageDimension(pDictionary, "Width", "W");
    parameters.m_nHeight = ImageDimension(pDictionary, "Height", "H");
    return Valid(new RUV::CJBIG2EncodeFilter(pOutput, &parameters, ContextOf(pDictionary)));
}

} // namespace PDF::filters
