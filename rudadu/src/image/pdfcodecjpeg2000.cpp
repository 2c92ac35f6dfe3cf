// The JPEG 2000 image-file codec: reading takes the header at page selection through the
// decompressor and the samples, row by row as the caller reads them, through the JPX
// decode filter (which replicates sub-sampled components, converts sYCC, and decodes a
// strip at a time, each going on from the last); writing collects the rows and compresses
// them at the end of the page.
#include <rudadu/image/pdfcodecformats.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/filters/ruvfilterjpx.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/filters/ruvcodecerrors.h>

#include <libdoc/doccms.h>

#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/api/jp2_compress.h"
#include "jpeg2000/api/jp2_decompress.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace PDF {

namespace {

// The filter's handler while rows are read: keeps the codes, so that a budget refusal is
// passed on to the caller (the other failures make the hook return false, as they did).
class CRowContext : public RUV::IErrorContext {
public:
    std::vector<TPDFErrorCode> m_codes;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        try {
            m_codes.push_back(pError->GetCode());
        } catch (...) {
        }
        delete pError;
    }
    void OnReport(TPDFErrorCode code, va_list) override
    {
        try {
            m_codes.push_back(code);
        } catch (...) {
        }
    }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

TPDFErrorCode BudgetCode()
{
    return RUV::CJPXError::GetErrorCode(static_cast<long>(JP2_Error_Memory_Budget_Exceeded));
}

} // namespace

struct CCodecJPEG2000::TState {
    JP2_Compress_Handle hCompressor = nullptr;
    int32_t nComponents = 0;
    uint64_t nRowBytes = 0;
    // Writing: the whole image.
    std::vector<unsigned char> image;
    // Reading: the filter's handler (outliving it), the filter, the next row it delivers,
    // its row as delivered, and the last row handed out (converted), kept for a caller
    // that asks for it again.
    CRowContext context;
    RUV::CObjectPtr<RUV::CJPXDecodeFilter> pFilter;
    uint64_t nNextRow = 0;
    uint64_t nHeight = 0;
    std::vector<unsigned char> raw;
    std::vector<unsigned char> last;
    uint64_t nLastRow = UINT64_MAX;
    // The first row the filter could not deliver: its data ends there, so that row and
    // the later ones fail at once instead of decoding every row above them again.
    uint64_t nFailedRow = UINT64_MAX;
    // How a delivered row becomes a row of the page.
    uint64_t nWidth = 0;
    uint64_t nInComponents = 0;
    uint64_t nInBits = 0;
    bool bExpand = false;
    bool bIndexed = false;
    std::vector<unsigned char> palette;
    uint64_t nEntries = 0;
    uint64_t nColumns = 0;
    uint64_t nBudget = 0;  // the image budget, passed down to the decoder
    bool bWriting = false;
    bool bDecoded = false;
    bool bPageBegun = false;
    bool bPageWritten = false;
    // The rows differ from what the file's data decodes to under the page description
    // (expanded palette, rescaled depth): the file cannot be passed on.
    bool bConverted = false;
    uint64_t nBits = 0;
};

namespace {

// Codec colour specifications (property 20).
constexpr uint64_t kGray = 10, kRGB = 20, kYCC = 30, kICC = 40, kCMYK = 50, kLab = 60;

uint64_t GetBits(unsigned char const* pRow, uint64_t nBit, uint64_t nBits)
{
    if (nBits == 8 && (nBit & 7) == 0)
        return pRow[nBit >> 3];
    uint64_t v = 0;
    for (uint64_t i = 0; i < nBits; ++i) {
        uint64_t const bit = nBit + i;
        v = (v << 1) | ((pRow[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    return v;
}

void PutBits(unsigned char* pRow, uint64_t nBit, uint64_t nBits, uint64_t v)
{
    for (uint64_t i = 0; i < nBits; ++i) {
        uint64_t const bit = nBit + i;
        unsigned char const mask = static_cast<unsigned char>(0x80u >> (bit & 7));
        if ((v >> (nBits - 1 - i)) & 1)
            pRow[bit >> 3] |= mask;
        else
            pRow[bit >> 3] &= static_cast<unsigned char>(~mask);
    }
}

uint64_t RowBytes(uint64_t nWidth, uint64_t nComponents, uint64_t nBits)
{
    return (nWidth * nComponents * nBits + 7) / 8;
}

// Whether a JP2 or JPX file's image header box agrees with the SIZ marker of its
// codestream: size, number of components and, when the box gives one depth for all,
// each component's depth and sign. Readers that trust the box (most PDF viewers) cannot
// decode a file where the two differ, so such a file is never passed on as it is; our
// decoder takes the codestream's values and the image is written again from them. A
// file without an image header box, or whose header precedes no codestream it can be
// held against, does not agree either. The walk reads box headers only and ends at the
// data's end.
bool ImageHeaderAgreesWithCodestream(RUV::CBufferedInputStream& in)
{
    auto be = [](unsigned char const* p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    };
    // Reads the header of the box at nPos: its type, where its content starts and ends
    // (UINT64_MAX: to the end of the data).
    auto box = [&](uint64_t nPos, uint64_t nLimit, uint32_t& nType, uint64_t& nContent, uint64_t& nEnd) {
        unsigned char h[16];
        if (nPos > static_cast<uint64_t>(INT64_MAX) || nLimit - nPos < 8 || !in.Seek(static_cast<int64_t>(nPos)) ||
            in.ReadAll(h, 8) != 8)
            return false;
        uint64_t nLength = be(h, 4);
        nType = static_cast<uint32_t>(be(h + 4, 4));
        nContent = nPos + 8;
        if (nLength == 1) {
            if (nLimit - nPos < 16 || in.ReadAll(h + 8, 8) != 8)
                return false;
            nLength = be(h + 8, 8);
            nContent = nPos + 16;
            if (nLength < 16)
                return false;
        } else if (nLength == 0) {
            nEnd = nLimit;
            return true;
        } else if (nLength < 8) {
            return false;
        }
        if (nLength > nLimit - nPos)
            return false;
        nEnd = nPos + nLength;
        return true;
    };
    constexpr uint32_t kJp2h = 0x6A703268, kIhdr = 0x69686472, kJp2c = 0x6A703263;
    // A bare codestream has no box to disagree with it.
    unsigned char start[2];
    if (!in.Seek(0) || in.ReadAll(start, 2) != 2)
        return false;
    if (start[0] == 0xFF && start[1] == 0x4F)
        return true;
    unsigned char ihdr[14] = {};
    bool bHeader = false;
    uint64_t nPos = 12;
    uint64_t const nAll = UINT64_MAX;
    // Every box is at least 8 bytes, so the walk is bounded by the data; the count bounds
    // it further on a file of many empty boxes.
    for (int nBoxes = 0; nBoxes < 65536; ++nBoxes) {
        uint32_t nType = 0;
        uint64_t nContent = 0, nEnd = 0;
        if (!box(nPos, nAll, nType, nContent, nEnd))
            return false;
        if (nType == kJp2h && !bHeader) {
            uint64_t nSub = nContent;
            for (int nSubs = 0; nSubs < 65536 && !bHeader; ++nSubs) {
                uint32_t nSubType = 0;
                uint64_t nSubContent = 0, nSubEnd = 0;
                if (!box(nSub, nEnd, nSubType, nSubContent, nSubEnd))
                    break;
                if (nSubType == kIhdr) {
                    if (nSubEnd - nSubContent < 14 || !in.Seek(static_cast<int64_t>(nSubContent)) ||
                        in.ReadAll(ihdr, 14) != 14)
                        return false;
                    bHeader = true;
                }
                if (nSubEnd == nEnd)
                    break;
                nSub = nSubEnd;
            }
            if (!bHeader)
                return false;
        } else if (nType == kJp2c) {
            if (!bHeader)
                return false;
            // SOC, then SIZ: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, four tile fields, Csiz,
            // then Ssiz, XRsiz and YRsiz of each component.
            unsigned char siz[42];
            if (!in.Seek(static_cast<int64_t>(nContent)) || in.ReadAll(siz, 42) != 42 || be(siz, 2) != 0xFF4F ||
                be(siz + 2, 2) != 0xFF51)
                return false;
            uint64_t const nXsiz = be(siz + 8, 4), nYsiz = be(siz + 12, 4);
            uint64_t const nXOsiz = be(siz + 16, 4), nYOsiz = be(siz + 20, 4);
            uint64_t const nCsiz = be(siz + 40, 2);
            if (nXOsiz >= nXsiz || nYOsiz >= nYsiz || be(ihdr, 4) != nYsiz - nYOsiz ||
                be(ihdr + 4, 4) != nXsiz - nXOsiz || be(ihdr + 8, 2) != nCsiz || nCsiz == 0)
                return false;
            unsigned char const nBPC = ihdr[10];
            if (nBPC == 0xFF)
                return true;
            for (uint64_t c = 0; c < nCsiz; ++c) {
                unsigned char component[3];
                if (in.ReadAll(component, 3) != 3 || component[0] != nBPC)
                    return false;
            }
            return true;
        }
        if (nEnd == nAll)
            return false;
        nPos = nEnd;
    }
    return false;
}

// The colour space an embedded profile stands for (10 gray, 20 RGB); 0 for any other.
uint64_t ProfileSpace(JP2_Decompress_Handle h)
{
    unsigned char* pProfile = nullptr;
    uint64_t nLength = 0;
    if (JP2_Decompress_GetICC(h, &pProfile, &nLength) != 0 || !pProfile || nLength == 0) {
        RUV_LOG_ERROR("Invalid ICC profile embedded");
        return 0;
    }
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(0, 8192));
    pStream->Write(pProfile, nLength);
    pStream->Seek(0);
    DOC::ClcmsProfile profile(pStream.get());
    if (!profile.IsValid()) {
        RUV_LOG_ERROR("Invalid ICC profile embedded");
        return 0;
    }
    DOC::CCMS::TColorSpace const space = profile.GetColorSpace();
    if (space == DOC::CCMS::eCSGray)
        return kGray;
    if (space == DOC::CCMS::eCSRGB)
        return kRGB;
    RUV_LOG_ERROR("Unexpected ICC profile color space {:d}", static_cast<int>(space));
    return 0;
}

// Private handler of the trial decode: remembers whether anything was reported.
class CTrialContext : public RUV::IErrorContext {
public:
    bool m_bReported = false;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        m_bReported = true;
        delete pError;
    }
    void OnReport(TPDFErrorCode, va_list) override { m_bReported = true; }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

} // namespace

CCodecJPEG2000::CCodecJPEG2000(RUV::IErrorContext* pErrorContext, bool bFileFormat)
    : CCodec(pErrorContext), m_bFileFormat(bFileFormat)
{
}

CCodecJPEG2000::~CCodecJPEG2000()
{
    if (m_pState && m_pState->hCompressor)
        JP2_Compress_End(m_pState->hCompressor);
    m_pState.reset();
}

char const* CCodecJPEG2000::OnGetName() const
{
    return "JPEG2000";
}

int64_t CCodecJPEG2000::My_JP2_Read(unsigned char* pBuffer, uint64_t nOffset, uint64_t nSize, uint64_t nStream)
{
    auto* pInput = reinterpret_cast<RUV::CBufferedInputStream*>(nStream);
    if (!pInput || nOffset > static_cast<uint64_t>(INT64_MAX) || !pInput->Seek(static_cast<int64_t>(nOffset)))
        return 0;
    return static_cast<int64_t>(pInput->Read(pBuffer, nSize));
}

int64_t CCodecJPEG2000::My_JP2_Write(unsigned char const* pData, uint64_t nOffset, uint64_t nSize, uint64_t nStream)
{
    auto* pOutput = reinterpret_cast<RUV::CBufferedOutputStream*>(nStream);
    if (!pOutput)
        return nSize == 0 ? 0 : -3;
    if (nOffset > static_cast<uint64_t>(INT64_MAX) || !pOutput->Seek(static_cast<int64_t>(nOffset)))
        return -3;
    return pOutput->Write(pData, nSize) == nSize ? 0 : -3;
}

int64_t CCodecJPEG2000::My_JP2_Input(unsigned char* pBuffer, uint16_t nComponent, uint64_t nRow, uint64_t nColumn,
                                     uint64_t nCount, uint64_t nState)
{
    auto* s = reinterpret_cast<TState*>(nState);
    if (!s || s->nComponents <= 0 || nComponent >= static_cast<uint64_t>(s->nComponents) || s->nRowBytes == 0)
        return JP2_Error_Fatal;
    uint64_t const n = static_cast<uint64_t>(s->nComponents);
    uint64_t const b = s->nBits;
    uint64_t const nHeight = s->image.size() / s->nRowBytes;
    if (nRow >= nHeight)
        return JP2_Error_Fatal;
    unsigned char const* pRow = s->image.data() + nRow * s->nRowBytes;
    uint64_t const nWidth = b * n != 0 ? s->nRowBytes * 8 / (b * n) : 0;
    if (nColumn > nWidth)
        return JP2_Error_Fatal;
    nCount = std::min(nCount, nWidth - nColumn);
    // Samples are unpacked by depth; two-byte samples are big-endian (property 21).
    for (uint64_t i = 0; i < nCount; ++i) {
        uint64_t const v = GetBits(pRow, ((nColumn + i) * n + nComponent) * b, b);
        if (b <= 8) {
            pBuffer[i] = static_cast<unsigned char>(v);
        } else {
            pBuffer[2 * i] = static_cast<unsigned char>(v >> 8);
            pBuffer[2 * i + 1] = static_cast<unsigned char>(v);
        }
    }
    return 0;
}

bool CCodecJPEG2000::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    unsigned char b[12] = {};
    uint64_t const n = pStream->ReadAll(b, 12);
    if (n >= 2 && b[0] == 0xFF && b[1] == 0x4F) {
        m_bFileFormat = false;
        return true;
    }
    m_bFileFormat = true;
    static unsigned char const kSignature[12] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    return n == 12 && std::memcmp(b, kSignature, 12) == 0;
}

bool CCodecJPEG2000::OnOpen(RUV::CBufferedInputStream*)
{
    m_pState = std::make_unique<TState>();
    m_nPageCount = 1;
    return true;
}

bool CCodecJPEG2000::OnSetPage(int nPage)
{
    if (!m_pState || m_pState->bWriting)
        return false;
    if (nPage == m_iCurrentPage && m_pState->bDecoded)
        return true;
    return DecodeImage();
}

bool CCodecJPEG2000::DecodeImage()
{
    TState& s = *m_pState;
    ResetPageDescription();
    s.image.clear();
    s.pFilter = nullptr;
    s.nLastRow = UINT64_MAX;
    s.nFailedRow = UINT64_MAX;
    s.bDecoded = false;
    s.bConverted = false;
    m_bYCC = false;
    if (!m_pInput)
        return false;
    // The header: colour box, resolution, profile.
    JP2_Decompress_Handle h = nullptr;
    if (JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, &My_JP2_Read, reinterpret_cast<uint64_t>(m_pInput.get())) !=
            0 ||
        !h)
        return false;
    uint64_t nSpec = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Colour_Space, &nSpec, 0, 0);
    uint64_t nVertical = 0, nHorizontal = 0;
    JP2_Decompress_GetResolution(h, &nVertical, &nHorizontal, nullptr, 0, 0);
    if (nVertical == 0 || nHorizontal == 0)
        JP2_Decompress_GetResolution(h, &nVertical, &nHorizontal, nullptr, 0, 1);
    uint64_t nProfileSpace = 0;
    if (nSpec == kICC || nSpec == kICC + 1)
        nProfileSpace = ProfileSpace(h);
    // A profile the codec refused: the colours come from the colour box or the number of
    // components, and the caller hears of the profile.
    if (int64_t const nRefused = JP2_Decompress_GetRefusedICC(h); nRefused < 0)
        RUV::IErrorContext::ReportError(m_pErrorContext,
                                        new RUV::CJPXError(RUV::CJPXError::GetWarningCode(static_cast<long>(nRefused))));
    // The decoded image is held whole, as delivered and, for palette expansion or a depth
    // PDF does not have, once more converted: within the decompression budget, refused
    // before any sample is decoded.
    uint64_t nImageWidth = 0, nImageHeight = 0, nImageComponents = 0, nImageBits = 0, nImageColumns = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Component_Width, &nImageWidth, 0, 0);
    JP2_Decompress_GetProp(h, JP2_Prop_Component_Height, &nImageHeight, 0, 0);
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &nImageComponents, 0, 0);
    JP2_Decompress_GetProp(h, JP2_Prop_Bits_Per_Sample, &nImageBits, 0, 0);
    if (JP2_Palette* pImagePalette = nullptr; JP2_Decompress_GetPalette(h, &pImagePalette) == 0 && pImagePalette)
        nImageColumns = pImagePalette->columns;
    JP2_Decompress_End(h);
    // What the codec holds: a row as delivered and, for palette expansion or a depth PDF
    // does not have, once more converted; within both budgets, refused before any sample
    // is decoded. The filter holds its strip and the decoder its working rows to the
    // smaller of the two.
    {
        nImageWidth = std::min<uint64_t>(nImageWidth, INT32_MAX);
        nImageComponents = std::min<uint64_t>(nImageComponents, 255);
        nImageBits = std::min<uint64_t>(nImageBits, 64);
        bool const bPlainDepth = nImageBits == 1 || nImageBits == 2 || nImageBits == 4 || nImageBits == 8 || nImageBits == 16;
        uint64_t const nConvertedRow = nImageColumns ? nImageWidth * std::max<uint64_t>(nImageColumns, nImageComponents)
                                       : bPlainDepth ? 0
                                                     : RowBytes(nImageWidth, nImageComponents, 16);
        uint64_t const nNeed = RowBytes(nImageWidth, nImageComponents, nImageBits) + nConvertedRow;
        if (uint64_t const nBudget = JP2_Decompress_GetMemoryBudget(); nBudget != 0 && nNeed > nBudget) {
            RUV::IErrorContext::ReportError(m_pErrorContext, new RUV::CJPXError(BudgetCode()));
            return false;
        }
        if (!FitsImageMemoryBudget(nNeed))
            return false;
    }
    m_dYDPI = nVertical != 0 ? static_cast<double>(nVertical) : m_dDefaultResolution;
    m_dXDPI = nHorizontal != 0 ? static_cast<double>(nHorizontal) : m_dDefaultResolution;

    // The samples, through the decode filter from the file's start.
    s.nBudget = GetImageMemoryBudget();
    RUV::CJPXParameters parameters;
    if (!StartRows(parameters))
        return false;
    uint64_t const nWidth = static_cast<uint64_t>(std::max(parameters.m_nWidth, 0));
    uint64_t const nHeight = static_cast<uint64_t>(std::max(parameters.m_nHeight, 0));
    uint64_t const nComponents = static_cast<uint64_t>(std::max(parameters.m_nComponents, 0));
    uint64_t const nBits = static_cast<uint64_t>(std::max(parameters.m_nBitsPerComponent, 0));
    if (nWidth == 0 || nHeight == 0 || nComponents == 0 || nBits == 0 || nBits > 16 || nComponents > 255 ||
        nWidth > INT32_MAX || nHeight > INT32_MAX) {
        s.pFilter = nullptr;
        return false;
    }
    uint64_t const nRaw = RowBytes(nWidth, nComponents, nBits);

    // The colour space by the colour box.
    unsigned char const* pPalette = parameters.m_pPalette;
    uint64_t const nEntries = pPalette ? static_cast<uint64_t>(std::max(parameters.m_nPaletteEntries, 0)) : 0;
    uint64_t const nColumns = pPalette ? static_cast<uint64_t>(std::max(parameters.m_nPaletteColumns, 0)) : 0;
    bool const bPalette = nEntries > 0 && nColumns > 0;
    uint64_t nBase = nSpec;
    if (nBase == kICC || nBase == kICC + 1)
        nBase = nProfileSpace + (nBase == kICC + 1 ? 1 : 0);
    TPDFColorSpace eSpace = eColorSpaceUnknown;
    // Components a pixel has after palette expansion.
    uint64_t nOut = nComponents;
    bool bExpand = false;
    if (bPalette) {
        // A palette of three columns stays indexed; others are expanded into samples.
        if (nBase == kRGB + 1 && nColumns == 3) {
            eSpace = eColorSpaceIndexed;
        } else if (nComponents == 1 && (nColumns == 1 || nColumns == 3 || nColumns == 4)) {
            bExpand = true;
            nOut = nColumns;
            eSpace = nColumns == 1 ? eColorSpaceGray : nColumns == 3 ? eColorSpaceRGB : eColorSpaceCMYK;
        } else {
            RUV_LOG_ERROR("Unexpected color space {:d}", static_cast<int>(nSpec));
        }
    } else {
        switch (nBase) {
        case kGray:
            eSpace = nComponents == 2 ? eColorSpaceGrayAlpha : eColorSpaceGray;
            break;
        case kYCC:
            m_bYCC = true;
            m_bDecompress = true;
            [[fallthrough]];
        case kRGB:
            eSpace = nComponents == 4 ? eColorSpaceRGBAlpha : eColorSpaceRGB;
            break;
        case kCMYK:
            eSpace = eColorSpaceCMYK;
            break;
        case kLab:
            eSpace = eColorSpaceLab;
            break;
        case 0:
            break; // a profile already logged
        default:
            RUV_LOG_ERROR("Unexpected color space {:d}", static_cast<int>(nSpec));
            break;
        }
    }
    // Rows are laid out in 1, 2, 4, 8 or 16 bits; other depths are rescaled to the next.
    uint64_t nOutBits = bExpand ? 8 : nBits;
    if (!bExpand && nBits != 1 && nBits != 2 && nBits != 4 && nBits != 8 && nBits != 16)
        nOutBits = nBits < 8 ? (nBits < 4 ? 4 : 8) : 16;
    if (nBits == 3)
        nOutBits = 4;
    uint64_t const nRow = RowBytes(nWidth, nOut, nOutBits);
    try {
        s.raw.assign(nRaw, 0);
        s.last.assign(nRow, 0);
        if (bExpand)
            s.palette.assign(pPalette, pPalette + nEntries * nColumns);
    } catch (std::bad_alloc const&) {
        s.pFilter = nullptr;
        return false;
    }
    s.nWidth = nWidth;
    s.nHeight = nHeight;
    s.nInComponents = nComponents;
    s.nInBits = nBits;
    s.bExpand = bExpand;
    s.bIndexed = eSpace == eColorSpaceIndexed;
    s.nEntries = nEntries;
    s.nColumns = nColumns;
    s.bConverted = bExpand || nOutBits != nBits;
    if (eSpace == eColorSpaceIndexed) {
        auto* pTable = new unsigned char[nEntries * 3];
        std::memcpy(pTable, pPalette, nEntries * 3);
        SetPalette(pTable);
        m_nPaletteSize = static_cast<int32_t>(nEntries);
    }
    m_eColorSpace = eSpace;
    m_nWidth = static_cast<int32_t>(nWidth);
    m_nHeight = static_cast<int32_t>(nHeight);
    m_nComponentsPerPixel = static_cast<int32_t>(nOut);
    m_nBitsPerComponent = static_cast<int32_t>(nOutBits);
    m_nBytesPerRow = nRow;
    m_nRawBytesPerRow = nRow;
    s.nComponents = static_cast<int32_t>(nOut);
    s.nRowBytes = nRow;
    s.nBits = nOutBits;
    // The first row now: a fault in the first strip (for most images the whole of it)
    // fails the page selection, as when the image was decoded whole.
    if (!ReadRow(0)) {
        s.pFilter = nullptr;
        return false;
    }
    s.bDecoded = true;
    m_eFileCompression = eCompressionJPX;
    m_eCompression = m_bDecompress ? eCompressionNone : eCompressionJPX;
    return true;
}

bool CCodecJPEG2000::StartRows(RUV::CJPXParameters& parameters)
{
    TState& s = *m_pState;
    s.pFilter = nullptr;
    s.nNextRow = 0;
    s.nLastRow = UINT64_MAX;
    s.context.m_codes.clear();
    if (!m_pInput || !m_pInput->Seek(0))
        return false;
    parameters.m_nMemoryBudget = s.nBudget;
    RUV::CObjectPtr<RUV::CJPXDecodeFilter> pFilter(new RUV::CJPXDecodeFilter(m_pInput.get(), &parameters, &s.context));
    if (!pFilter->IsValid()) {
        ReportRowFailure();
        return false;
    }
    s.pFilter = pFilter;
    return true;
}

void CCodecJPEG2000::ReportRowFailure()
{
    // A budget refusal reaches the caller; other failures only fail the hook.
    TState& s = *m_pState;
    TPDFErrorCode const nBudget = BudgetCode();
    if (std::find(s.context.m_codes.begin(), s.context.m_codes.end(), nBudget) != s.context.m_codes.end())
        RUV::IErrorContext::ReportError(m_pErrorContext, new RUV::CJPXError(nBudget));
    s.context.m_codes.clear();
}

bool CCodecJPEG2000::ReadRow(uint64_t nRow)
{
    TState& s = *m_pState;
    if (nRow == s.nLastRow)
        return true;
    if (nRow >= s.nHeight || nRow >= s.nFailedRow)
        return false;
    // An earlier row: the rows are decoded again from the top.
    if (nRow < s.nNextRow || !s.pFilter) {
        RUV::CJPXParameters parameters;
        if (!StartRows(parameters))
            return false;
    }
    uint64_t const nRaw = s.raw.size();
    while (s.nNextRow <= nRow) {
        if (s.pFilter->ReadAll(s.raw.data(), nRaw) != nRaw) {
            ReportRowFailure();
            s.nFailedRow = s.nNextRow;
            s.pFilter = nullptr;
            s.nLastRow = UINT64_MAX;
            return false;
        }
        ++s.nNextRow;
    }
    // The decoder is let go with the last row.
    if (s.nNextRow >= s.nHeight)
        s.pFilter = nullptr;
    unsigned char const* pIn = s.raw.data();
    unsigned char* pOut = s.last.data();
    uint64_t const nWidth = s.nWidth, nComponents = s.nInComponents, nBits = s.nInBits, nOutBits = s.nBits;
    if (!s.bConverted) {
        std::memcpy(pOut, pIn, std::min<uint64_t>(nRaw, s.last.size()));
    } else if (s.bExpand) {
        uint64_t const nColumns = s.nColumns;
        for (uint64_t x = 0; x < nWidth; ++x) {
            uint64_t const i = std::min(GetBits(pIn, x * nBits, nBits), s.nEntries - 1);
            std::memcpy(pOut + x * nColumns, s.palette.data() + i * nColumns, nColumns);
        }
    } else if (s.bIndexed) {
        // Indices keep their values in the wider field.
        for (uint64_t k = 0; k < nWidth * nComponents; ++k)
            PutBits(pOut, k * nOutBits, nOutBits, GetBits(pIn, k * nBits, nBits));
    } else {
        uint64_t const nMaxIn = (uint64_t(1) << nBits) - 1, nMaxOut = (uint64_t(1) << nOutBits) - 1;
        for (uint64_t k = 0; k < nWidth * nComponents; ++k)
            PutBits(pOut, k * nOutBits, nOutBits, GetBits(pIn, k * nBits, nBits) * nMaxOut / nMaxIn);
    }
    s.nLastRow = nRow;
    return true;
}

bool CCodecJPEG2000::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_pState || !m_pState->bDecoded || !IsRowInPage(nRow))
        return false;
    // sYCC arrives converted to RGB by the decode filter.
    if (!ReadRow(static_cast<uint64_t>(nRow)))
        return false;
    std::memcpy(pRow, m_pState->last.data(), m_nBytesPerRow);
    return true;
}

CCodec::TStream* CCodecJPEG2000::OnGetCompressedStream()
{
    if (m_bDecompress || !m_pState || !m_pState->bDecoded || !m_pInput)
        return nullptr;
    RUV::CBufferedInputStream* const pCandidate = m_pInput.get();
    if (!pCandidate->Seek(0))
        return pCandidate;
    if (m_pState->bConverted || !ImageHeaderAgreesWithCodestream(*pCandidate)) {
        m_eCompression = eCompressionNone;
        return nullptr;
    }
    if (!pCandidate->Seek(0))
        return nullptr;
    // The row decoder lets go of its strip and tile records while the trial decode holds
    // its own: a row read after a refusal decodes again from the top.
    m_pState->pFilter = nullptr;
    // The trial decode: PDF must be able to carry the data as it is.
    CTrialContext context;
    RUV::CJPXParameters parameters;
    parameters.m_nCheckFlags = 0x1B;
    parameters.m_nMemoryBudget = m_pState->nBudget;
    bool bCarried = true;
    {
        RUV::CObjectPtr<RUV::CJPXDecodeFilter> pFilter(new RUV::CJPXDecodeFilter(pCandidate, &parameters, &context));
        if (!pFilter->IsValid()) {
            pCandidate->Seek(0);
            return pCandidate;
        }
        if ((parameters.m_nCheckFlags & 0xDB) != 0x1B) {
            bCarried = false;
        } else {
            uint64_t const nExpected =
                RowBytes(static_cast<uint64_t>(parameters.m_nWidth), static_cast<uint64_t>(parameters.m_nComponents),
                         static_cast<uint64_t>(parameters.m_nBitsPerComponent)) *
                static_cast<uint64_t>(parameters.m_nHeight);
            uint64_t const nChunk = std::max<uint64_t>(pFilter->GetPreferredBufferSize(), 1);
            std::vector<unsigned char> chunk(nChunk);
            uint64_t nTotal = 0;
            for (;;) {
                uint64_t const n = pFilter->Read(chunk.data(), nChunk);
                if (n == 0)
                    break;
                nTotal += n;
            }
            bCarried = !context.m_bReported && nTotal >= nExpected;
        }
    }
    if (!bCarried) {
        m_eCompression = eCompressionNone;
        return nullptr;
    }
    pCandidate->Seek(0);
    return pCandidate;
}

bool CCodecJPEG2000::OnCreate(RUV::CBufferedOutputStream*)
{
    m_pState = std::make_unique<TState>();
    m_pState->bWriting = true;
    return true;
}

bool CCodecJPEG2000::OnBeginPage()
{
    if (!m_pState || !m_pState->bWriting || m_pState->bPageBegun || m_nPageCount > 0)
        return false;
    TState& s = *m_pState;
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nComponentsPerPixel <= 0 || m_nComponentsPerPixel > 255 ||
        m_nBitsPerComponent <= 0 || m_nBitsPerComponent > 16)
        return false;
    uint64_t const nRow = RowBytes(static_cast<uint64_t>(m_nWidth), static_cast<uint64_t>(m_nComponentsPerPixel),
                                   static_cast<uint64_t>(m_nBitsPerComponent));
    if (nRow > (uint64_t(1) << 36) / static_cast<uint64_t>(m_nHeight))
        return false;
    try {
        s.image.assign(nRow * static_cast<uint64_t>(m_nHeight), 0);
    } catch (std::bad_alloc const&) {
        return false;
    }
    m_nBytesPerRow = nRow;
    m_nRawBytesPerRow = nRow;
    s.nComponents = m_nComponentsPerPixel;
    s.nRowBytes = nRow;
    s.nBits = static_cast<uint64_t>(m_nBitsPerComponent);
    if (JP2_Compress_Start(&s.hCompressor, nullptr, 0, nullptr, 0, static_cast<uint16_t>(m_nComponentsPerPixel)) != 0 ||
        !s.hCompressor) {
        s.hCompressor = nullptr;
        return false;
    }
    JP2_Compress_Handle const h = s.hCompressor;
    auto set = [&](uint64_t nKey, uint64_t nValue) { JP2_Compress_SetProp(h, nKey, nValue, -1, -1); };
    uint64_t nSpec = 0;
    switch (m_eColorSpace) {
    case eColorSpaceGray:
    case eColorSpaceGrayAlpha:
        nSpec = kGray;
        break;
    case eColorSpaceRGB:
    case eColorSpaceRGBAlpha:
    case eColorSpaceIndexed:
        nSpec = kRGB;
        break;
    case eColorSpaceCMYK:
        nSpec = kCMYK;
        break;
    default:
        break;
    }
    set(JP2_Comp_Prop_Input_Callback, reinterpret_cast<uint64_t>(&My_JP2_Input));
    set(JP2_Comp_Prop_Input_Parameter, reinterpret_cast<uint64_t>(&s));
    set(JP2_Comp_Prop_Write_Callback, reinterpret_cast<uint64_t>(&My_JP2_Write));
    set(JP2_Comp_Prop_Write_Parameter, reinterpret_cast<uint64_t>(m_pOutput.get()));
    set(JP2_Comp_Prop_Component_Width, static_cast<uint64_t>(m_nWidth));
    set(JP2_Comp_Prop_Component_Height, static_cast<uint64_t>(m_nHeight));
    set(JP2_Comp_Prop_Colour_Space, nSpec);
    set(JP2_Comp_Prop_Bits_Per_Sample, static_cast<uint64_t>(m_nBitsPerComponent));
    set(JP2_Comp_Prop_Input_Byte_Order, 1);
    if (m_nQuality < 100) {
        set(JP2_Comp_Prop_Reversible, 0);
        set(JP2_Comp_Prop_Quality, static_cast<uint64_t>(std::max(m_nQuality, 1)));
    }
    set(JP2_Comp_Prop_File_Format, m_bFileFormat ? 2 : 1);
    if (m_eColorSpace == eColorSpaceIndexed && m_pPalette && m_nPaletteSize > 0) {
        uint64_t const nEntries = static_cast<uint64_t>(std::min(m_nPaletteSize, 1024));
        std::vector<std::vector<int64_t>> columns(3, std::vector<int64_t>(nEntries));
        std::vector<int64_t*> pointers(3);
        for (uint64_t c = 0; c < 3; ++c) {
            for (uint64_t e = 0; e < nEntries; ++e)
                columns[c][e] = m_pPalette[e * 3 + c];
            pointers[c] = columns[c].data();
        }
        unsigned char depth[3] = {8, 8, 8};
        unsigned char sign[3] = {};
        JP2_Palette palette{nEntries, 3, depth, sign, pointers.data()};
        JP2_Compress_SetPalette(h, &palette);
    }
    if (m_dXDPI > 0.0 && m_dYDPI > 0.0)
        JP2_Compress_SetResolution(h, static_cast<uint64_t>(m_dYDPI), static_cast<uint64_t>(m_dXDPI), nullptr, 0, 0);
    s.bPageBegun = true;
    return true;
}

bool CCodecJPEG2000::OnEncode(int nRow, unsigned char const* pRow)
{
    if (!m_pState || !m_pState->bPageBegun || m_pState->bPageWritten || !IsRowInPage(nRow) ||
        m_pState->image.empty())
        return false;
    std::memcpy(m_pState->image.data() + static_cast<uint64_t>(nRow) * m_pState->nRowBytes, pRow, m_nBytesPerRow);
    return true;
}

bool CCodecJPEG2000::OnEndPage()
{
    if (!m_pState || !m_pState->bPageBegun || m_pState->bPageWritten || !m_pState->hCompressor)
        return false;
    TState& s = *m_pState;
    s.bPageWritten = true;
    int64_t const nImage = JP2_Compress_Image(s.hCompressor);
    int64_t const nEnd = JP2_Compress_End(s.hCompressor);
    s.hCompressor = nullptr;
    if (nImage != 0 || nEnd != 0)
        return false;
    return true;
}

bool CCodecJPEG2000::OnClose()
{
    bool const bHad = m_pState != nullptr;
    if (m_pState && m_pState->hCompressor)
        JP2_Compress_End(m_pState->hCompressor);
    m_pState.reset();
    return bHad;
}

bool CCodecJPEG2000::OnIsXRay()
{
    return false;
}

} // namespace PDF
