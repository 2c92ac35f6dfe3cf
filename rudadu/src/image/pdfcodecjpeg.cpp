// The JPEG codec over the DCT filters: decoded rows, the pass-through scanner that
// cleans a file for embedding as DCT data, and writing.
#include <rudadu/image/pdfcodecformats.h>

#include "pdfcodecsamples.h"

#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfilterdct.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PDF {

// Reading and writing share this state but never at once: OnOpen fills it with a decoder, OnCreate
// and OnBeginPage with an encoder, and each hook checks for the filter it needs. A reader opens,
// selects the page, then takes either rows from OnDecode or the rebuilt file from
// BuildPassThrough. A writer begins its one page, passes rows to OnEncode and must close, since
// the JPEG data is complete only once the encoder is released.
struct CCodecJPEG::TState {
    RUV::CObjectPtr<TStream> pFile;
    RUV::CObjectPtr<RUV::CDCTDecodeFilter> pDecoder;
    RUV::CObjectPtr<RUV::CDCTEncodeFilter> pEncoder;
    // Scratch for one row: when reading it takes the rows skipped on the way to the one asked for,
    // when writing the row after inversion, palette lookup or alpha blending.
    std::vector<unsigned char> row;
    // The row being written as one byte per sample; used only when the page's depth is not 8 bits.
    std::vector<unsigned char> samples;
    // The row the decoder delivers next.
    int32_t nNextRow = 0;
    // Set once OnBeginPage succeeds, so that a second page is refused: the codec writes one image
    // per file.
    bool bPageWritten = false;
};

namespace {

// Codes 2 and 3 both give RGB, and 4 and 5 both give CMYK, because the luminance-chrominance forms
// are only ways of storing those spaces. Which form the file uses is kept apart, in
// m_iColorTransform.
TPDFColorSpace ColorSpaceOf(int32_t nLibjpeg)
{
    switch (nLibjpeg) {
    case 1:
        return eColorSpaceGray;
    case 2:
    case 3:
        return eColorSpaceRGB;
    case 4:
    case 5:
        return eColorSpaceCMYK;
    default:
        return eColorSpaceUnknown;
    }
}

// Densities under 12, infinite ones and NaN (which fails the comparison) all give the default. A
// file that states only a 1 to 1 aspect ratio is thus not taken for an image of 1 dot per inch.
double Resolution(double d, double dDefault)
{
    return d >= 12.0 && std::isfinite(d) ? d : dDefault;
}

// The ICC profile of the APP2 "ICC_PROFILE" segments before the first scan, joined in
// their sequence numbers' order; empty when there is none or the chunks do not add up.
std::vector<unsigned char> ReadICCProfile(RUV::CBufferedInputStream* pStream)
{
    std::vector<unsigned char> profile;
    if (!pStream->Reset() || pStream->GetByte() != 0xFF || pStream->GetByte() != 0xD8)
        return profile;
    static unsigned char const kTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    std::vector<std::vector<unsigned char>> chunks;
    int nCount = 0;
    size_t nTotal = 0;
    for (;;) {
        int c = pStream->GetByte();
        if (c != 0xFF)
            break;
        // A marker may be preceded by any number of 0xFF fill bytes, so the marker code is the
        // first byte that differs.
        while (c == 0xFF)
            c = pStream->GetByte();
        if (c < 0 || c == 0xDA || c == 0xD9)
            break;
        // These markers stand alone, with no length after them; reading one would take the next
        // marker's bytes for a length.
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue;
        int const hi = pStream->GetByte();
        int const lo = pStream->GetByte();
        if (hi < 0 || lo < 0)
            break;
        // The stored length counts its own two bytes, so a value below 2 is malformed and ends the
        // search.
        int const nLength = (hi << 8 | lo) - 2;
        if (nLength < 0)
            break;
        // 14 bytes precede the profile data: the 12-byte tag, the sequence number from 1, and the
        // number of chunks. Requiring more than 14 means that a stored chunk is never empty, which
        // the joining loop below relies on.
        if (c == 0xE2 && nLength > 14) {
            unsigned char head[14];
            if (pStream->ReadAll(head, 14) != 14)
                break;
            // The first segment accepted fixes the number of chunks; one naming another number, or
            // taking the total past 16 MiB, is skipped and not joined. Its 14 header bytes are
            // already read, so only the rest is skipped.
            if (std::memcmp(head, kTag, 12) == 0 && head[12] >= 1 && head[13] >= 1 &&
                (nCount == 0 || nCount == head[13]) && nTotal + nLength <= (size_t{16} << 20)) {
                nCount = head[13];
                chunks.resize(static_cast<size_t>(nCount));
                // Chunk 1 of 3 goes to slot 0. The remainder keeps a sequence number above the
                // count inside the vector: chunk 4 of 3 also lands in slot 0, and a repeated
                // number replaces the earlier chunk.
                std::vector<unsigned char>& chunk = chunks[static_cast<size_t>(head[12] - 1) % chunks.size()];
                chunk.resize(static_cast<size_t>(nLength - 14));
                if (pStream->ReadAll(chunk.data(), chunk.size()) != chunk.size())
                    break;
                nTotal += chunk.size();
            } else if (!pStream->Skip(static_cast<uint64_t>(nLength - 14))) {
                break;
            }
        } else if (!pStream->Skip(static_cast<uint64_t>(nLength))) {
            break;
        }
    }
    // An empty slot is a chunk that never came. A profile with a gap is useless, so the whole of
    // it is given up.
    for (auto const& chunk : chunks) {
        if (chunk.empty())
            return {};
        profile.insert(profile.end(), chunk.begin(), chunk.end());
    }
    // An ICC profile has a 128-byte header and a 4-byte tag count, so anything under 132 bytes
    // cannot be one.
    return profile.size() >= 132 ? profile : std::vector<unsigned char>();
}

} // namespace

CCodecJPEG::CCodecJPEG(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecJPEG::~CCodecJPEG()
{
    m_pState.reset();
}

char const* CCodecJPEG::OnGetName() const
{
    return "JPEG";
}

bool CCodecJPEG::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    return pStream->GetByte() == 0xFF && pStream->GetByte() == 0xD8;
}

// The profile scan comes first because it moves the stream; the Reset after it gives the decoder
// the file from its first byte. The decoder's constructor fills in the parameters that the page
// description is taken from, and a file without a usable size or component count leaves no state
// behind.
bool CCodecJPEG::OnOpen(RUV::CBufferedInputStream* pStream)
{
    std::vector<unsigned char> profile = ReadICCProfile(pStream);
    if (!pStream->Reset())
        return false;
    m_pState = std::make_unique<TState>();
    m_pState->pFile = pStream;
    RUV::CDCTParameters parameters;
    m_pState->pDecoder = new RUV::CDCTDecodeFilter(pStream, &parameters, m_pErrorContext);
    if (!m_pState->pDecoder->IsValid() || parameters.m_nWidth <= 0 || parameters.m_nHeight <= 0 ||
        parameters.m_nComponents <= 0) {
        m_pState.reset();
        return false;
    }
    m_nBitsPerComponent = 8;
    m_nWidth = parameters.m_nWidth;
    m_nHeight = parameters.m_nHeight;
    m_nComponentsPerPixel = parameters.m_nComponents;
    m_eColorSpace = ColorSpaceOf(parameters.m_nColorSpace);
    m_iColorTransform = parameters.m_nColorTransform;
    // Orientations run from 1 to 8; any other value becomes 1, the upright image.
    m_eOrientation = parameters.m_nOrientation >= 1 && parameters.m_nOrientation <= 8 ? parameters.m_nOrientation : 1;
    m_dXDPI = Resolution(parameters.m_dXResolution, m_dDefaultResolution);
    m_dYDPI = Resolution(parameters.m_dYResolution, m_dDefaultResolution);
    m_nQuality = 75;
    m_nPageCount = 1;
    m_iccProfile = std::move(profile);
    // Samples are delivered as 8 bits, so a row has no padding: 640 pixels of 3 components take
    // 1920 bytes.
    m_nBytesPerRow = static_cast<size_t>(m_nComponentsPerPixel) * static_cast<size_t>(m_nWidth);
    m_nRawBytesPerRow = m_nBytesPerRow;
    m_pState->nNextRow = 0;
    return true;
}

bool CCodecJPEG::OnSetPage(int /*nPage*/)
{
    if (!m_pState || !m_pState->pDecoder)
        return false;
    m_eCompression = m_bDecompress ? eCompressionNone : eCompressionDCT;
    m_eFileCompression = eCompressionDCT;
    return true;
}

// The decoder only runs forwards. After row 5, asking for row 2 resets it, reads rows 0 and 1 into
// the scratch row and delivers row 2; asking for row 9 instead reads 6 to 8 away first. Reading
// from the top down is therefore far cheaper than any other order.
bool CCodecJPEG::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_pState || !m_pState->pDecoder || !IsRowInPage(nRow))
        return false;
    RUV::CDCTDecodeFilter* const pDecoder = m_pState->pDecoder;
    size_t const nBytes = m_nBytesPerRow;
    // Rows come in order: an earlier row starts a new pass, a later one skips ahead.
    if (nRow < m_pState->nNextRow || (nRow == 0 && pDecoder->Tell() != 0)) {
        if (!pDecoder->Reset())
            return false;
        m_pState->nNextRow = 0;
    }
    if (m_pState->row.size() < nBytes)
        m_pState->row.resize(nBytes);
    // nNextRow moves only after a complete read, so it counts the rows really taken from the
    // decoder.
    while (m_pState->nNextRow < nRow) {
        if (pDecoder->ReadAll(m_pState->row.data(), nBytes) != nBytes)
            return false;
        ++m_pState->nNextRow;
    }
    bool const bInvert = m_bInvertCMYK && m_eColorSpace == eColorSpaceCMYK;
    if (pDecoder->ReadAll(pRow, nBytes) != nBytes)
        return false;
    ++m_pState->nNextRow;
    if (bInvert)
        for (size_t i = 0; i < nBytes; ++i)
            pRow[i] = static_cast<unsigned char>(~pRow[i]);
    return true;
}

CCodec::TStream* CCodecJPEG::OnGetCompressedStream()
{
    if (m_bDecompress || !m_pState || !m_pState->pDecoder || !m_pInput)
        return nullptr;
    return BuildPassThrough();
}

// Copies the file marker by marker into memory, without application data and comments except the
// Adobe segment, then decodes the copy as a trial. It returns null when the copy cannot stand for
// the page, and the caller then has the decoded rows to fall back on. The scan writes straight
// into the page description, so each refusal after it begins has to go through Refuse.
CCodec::TStream* CCodecJPEG::BuildPassThrough()
{
    RUV::CBufferedInputStream* const pIn = m_pInput;
    RUV::CObjectPtr<RUV::CMemoryStream> pCopy(new RUV::CMemoryStream(0, 8192));
    int64_t const nPosition = pIn->Tell();
    if (!pIn->Seek(0))
        return nullptr;
    // The scan below reads the geometry from the frame headers it meets. A refused copy
    // leaves the page as opening found it: the rows are then decoded by that geometry,
    // and one from a later frame header (a damaged file may hold several) would make the
    // rows delivered disagree with the size the image was given.
    struct {
        int32_t nBits, nWidth, nHeight, nComponents, iColorTransform;
        TPDFColorSpace eColorSpace;
        double dXDPI, dYDPI;
        bool bInvertCMYK;
    } const opened = {m_nBitsPerComponent, m_nWidth, m_nHeight, m_nComponentsPerPixel, m_iColorTransform,
                      m_eColorSpace,       m_dXDPI,  m_dYDPI,   m_bInvertCMYK};
    auto Refuse = [&]() -> TStream* {
        m_nBitsPerComponent = opened.nBits;
        m_nWidth = opened.nWidth;
        m_nHeight = opened.nHeight;
        m_nComponentsPerPixel = opened.nComponents;
        m_iColorTransform = opened.iColorTransform;
        m_eColorSpace = opened.eColorSpace;
        m_dXDPI = opened.dXDPI;
        m_dYDPI = opened.dYDPI;
        m_bInvertCMYK = opened.bInvertCMYK;
        return nullptr;
    };
    // Cleared before the scan so that only an Adobe segment found in this file can set it.
    m_bInvertCMYK = false;
    int nFrames = 0;
    bool bJFIF = false;
    bool bAdobe = false;
    int nScans = 0;
    bool bRefused = false;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pCopy, true));
        std::vector<unsigned char> segment;
        auto Copy = [&](int nMarker) {
            // The length field counts itself. A segment read below holds at most 65533 bytes, so
            // the sum still fits in 16 bits.
            size_t const nLength = segment.size() + 2;
            pOut->WriteChar(0xFF);
            pOut->WriteChar(nMarker);
            pOut->WriteChar(static_cast<int>(nLength >> 8));
            pOut->WriteChar(static_cast<int>(nLength & 0xFF));
            pOut->Write(segment.data(), segment.size());
        };
        for (;;) {
            int c = pIn->GetByte();
            if (c < 0)
                break;
            if (c != 0xFF) {
                // Entropy-coded data goes over a run at a time, up to the next 0xFF.
                unsigned char const* const pStart = pIn->GetReadPointer() - 1;
                unsigned char const* const pEnd = pIn->GetWindowEnd();
                void const* const pMark = std::memchr(pStart + 1, 0xFF, static_cast<size_t>(pEnd - pStart - 1));
                unsigned char const* const pStop = pMark ? static_cast<unsigned char const*>(pMark) : pEnd;
                pOut->Write(pStart, static_cast<uint64_t>(pStop - pStart));
                pIn->SetReadPointer(pStop);
                continue;
            }
            int nMarker = pIn->GetByte();
            while (nMarker == 0xFF) // fill bytes
                nMarker = pIn->GetByte();
            if (nMarker < 0)
                break;
            // None of these has a length: 0x00 marks a 0xFF that is image data, and the others are
            // the start of image and the restart markers. Both bytes must be kept, or the
            // entropy-coded data would no longer decode.
            if (nMarker == 0x00 || nMarker == 0xD8 || (nMarker >= 0xD0 && nMarker <= 0xD7)) {
                pOut->WriteChar(0xFF);
                pOut->WriteChar(nMarker);
                continue;
            }
            // Whatever follows the end marker is left out. The marker itself is written after the
            // loop, so a file that stops without one gets it too.
            if (nMarker == 0xD9)
                break;
            int const nHigh = pIn->GetByte();
            int const nLow = pIn->GetByte();
            if (nHigh < 0 || nLow < 0)
                break;
            int const nLength = (nHigh << 8) | nLow;
            if (nLength < 2) {
                // Marker and length are dropped.
                if (nMarker == 0xDA || (nMarker >= 0xC0 && nMarker <= 0xCF && nMarker != 0xC4 && nMarker != 0xC8 &&
                                        nMarker != 0xCC)) {
                    bRefused = true;
                    break;
                }
                continue;
            }
            segment.resize(static_cast<size_t>(nLength - 2));
            if (pIn->ReadAll(segment.data(), segment.size()) != segment.size()) {
                bRefused = true;
                break;
            }
            unsigned char const* const p = segment.data();
            bool const bFrame = (nMarker >= 0xC0 && nMarker <= 0xC3) || (nMarker >= 0xC5 && nMarker <= 0xC7);
            bool const bArithmetic = (nMarker >= 0xC9 && nMarker <= 0xCB) || (nMarker >= 0xCD && nMarker <= 0xCF);
            // Arithmetic-coded frames are refused, since DCT data in a PDF is expected to be
            // Huffman-coded.
            if (bArithmetic) {
                bRefused = true;
                break;
            }
            if (bFrame) {
                // A length of 8 leaves the six bytes read here: depth, two bytes each of height
                // and width, and the component count. A height stored as 0x02 0x58 is 600.
                if (nLength < 8) {
                    bRefused = true;
                    break;
                }
                ++nFrames;
                m_nBitsPerComponent = p[0];
                m_nHeight = (p[1] << 8) | p[2];
                m_nWidth = (p[3] << 8) | p[4];
                m_nComponentsPerPixel = p[5];
                // An Adobe segment states the colour transform itself and takes precedence; the
                // JFIF defaults apply only without one. Both are looked for before the frame
                // header, so segments that come after it do not change this choice.
                bool const bJFIFOnly = bJFIF && !bAdobe;
                switch (p[5]) {
                case 1:
                    m_eColorSpace = eColorSpaceGray;
                    if (bJFIFOnly)
                        m_iColorTransform = 0;
                    break;
                case 3:
                    m_eColorSpace = eColorSpaceRGB;
                    if (bJFIFOnly)
                        m_iColorTransform = 1;
                    break;
                case 4:
                    m_eColorSpace = eColorSpaceCMYK;
                    // Adobe files store CMYK inverted, which is passed on as a flag because the
                    // samples in the copy stay as they are.
                    if (bAdobe)
                        m_bInvertCMYK = true;
                    else if (bJFIF)
                        m_iColorTransform = 2;
                    break;
                default:
                    if (bJFIFOnly)
                        m_iColorTransform = 0;
                    break;
                }
                Copy(nMarker);
            } else if (nMarker == 0xDA) {
                if (nLength < 3) {
                    bRefused = true;
                    break;
                }
                // Scans are only counted here; more than one, as in progressive files, refuses the
                // copy after the loop.
                ++nScans;
                Copy(nMarker);
            } else if (nMarker == 0xE0 && nLength > 13 && std::memcmp(p, "JFIF", 4) == 0) {
                int const nUnits = p[7];
                double const dX = (p[8] << 8) | p[9];
                double const dY = (p[10] << 8) | p[11];
                double const dDefault = m_dDefaultResolution;
                if (nUnits == 1 || nUnits == 2) {
                    // Unit 2 is dots per centimetre: 118 becomes 118 * 2.54 = 299.72 dots per
                    // inch.
                    double const dScale = nUnits == 2 ? 2.54 : 1.0;
                    // A density of 0 says nothing: the resolution from opening stays.
                    if (dX > 0.0)
                        m_dXDPI = dX * dScale;
                    if (dY > 0.0)
                        m_dYDPI = dY * dScale;
                } else if (nUnits == 0) {
                    // An aspect ratio only; without one both axes take the default.
                    m_dXDPI = dX > 0.0 && dY > 0.0 ? dX * dDefault / dY : dDefault;
                    // The vertical axis is the reference: with a ratio of 2 to 1 and a default of
                    // 72, the horizontal resolution is 144 and the vertical 72.
                    m_dYDPI = dDefault;
                }
                bJFIF = true;
            } else if (nMarker == 0xEE && nLength > 13) {
                if (std::memcmp(p, "Adobe", 5) == 0) {
                    // The transform is the last of the 12 bytes that the length check guarantees.
                    // This segment is copied because a decoder needs it to interpret the colours.
                    m_iColorTransform = p[11];
                    bAdobe = true;
                }
                Copy(nMarker);
            } else if ((nMarker >= 0xE0 && nMarker <= 0xEF) || nMarker == 0xFE) {
                // Application data and comments are dropped.
            } else if (nLength >= 3) {
                // Quantization and Huffman tables and the restart interval come through here
                // unchanged; a segment with no content is dropped.
                Copy(nMarker);
            }
        }
        pOut->WriteChar(0xFF);
        pOut->WriteChar(0xD9);
        // The trial decode reads pCopy, so buffered bytes have to reach it first, and a failed
        // write means that the copy is incomplete.
        if (!pOut->Flush())
            bRefused = true;
    }
    pIn->Seek(nPosition);
    // The copy must describe the image that opening reported: a single frame of the same size and
    // component count, in a single scan.
    if (bRefused || nScans > 1 || nFrames != 1 || m_nWidth != opened.nWidth || m_nHeight != opened.nHeight ||
        m_nComponentsPerPixel != opened.nComponents || m_nBitsPerComponent <= 0)
        return Refuse();

    // Passed on only when it decodes completely without a single warning.
    pCopy->Reset();
    RUV::CStreamErrorHandler handler(nullptr, RUV::CTextStream::eEncodingLocale);
    handler.SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
    RUV::CDCTParameters parameters;
    parameters.m_bReportAllWarnings = true;
    // Entropy decoding finds what the full decode would; the samples are not needed here.
    uint64_t const nDecoded = RUV::CDCTDecodeFilter::Check(pCopy, &parameters, &handler);
    // Bits are rounded up to whole bytes per row: 3 samples of 12 bits are 36 bits, and (36 + 7) /
    // 8 gives 5 bytes. The casts keep the product from overflowing 32 bits.
    uint64_t const nRow = (static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(m_nComponentsPerPixel) *
                               static_cast<uint64_t>(m_nBitsPerComponent) +
                           7) /
                          8;
    if (handler.HasErrors() || handler.HasWarnings() || nDecoded < nRow * static_cast<uint64_t>(m_nHeight))
        return Refuse();
    pCopy->Reset();
    m_pSamples = pCopy.get();
    m_nSamplesSize = 0;
    m_eCompression = eCompressionDCT;
    return m_pSamples;
}

bool CCodecJPEG::OnCreate(RUV::CBufferedOutputStream* pStream)
{
    m_pState = std::make_unique<TState>();
    m_pState->pFile = pStream;
    return true;
}

// Sets up the encoder from the page description, which must be complete by now. Alpha and palettes
// do not exist in JPEG, so those pages are declared with the components OnEncode will produce: one
// for gray with alpha, three for RGB with alpha or a palette.
bool CCodecJPEG::OnBeginPage()
{
    if (!m_pState || !m_pState->pFile || m_pState->pDecoder || m_pState->pEncoder || m_pState->bPageWritten ||
        m_nPageCount > 0)
        return false;
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nBitsPerComponent <= 0 || m_nBitsPerComponent > 16)
        return false;
    RUV::CDCTParameters parameters;
    parameters.m_nWidth = m_nWidth;
    parameters.m_nHeight = m_nHeight;
    parameters.m_nQuality = m_nQuality;
    parameters.m_dXResolution = m_dXDPI;
    parameters.m_dYResolution = m_dYDPI;
    switch (m_eColorSpace) {
    case eColorSpaceGray:
    case eColorSpaceGrayAlpha:
        parameters.m_nComponents = 1;
        parameters.m_nColorSpace = RUV::CDCTParameters::eGray;
        break;
    case eColorSpaceRGB:
    case eColorSpaceRGBAlpha:
    case eColorSpaceIndexed:
        parameters.m_nComponents = 3;
        parameters.m_nColorSpace = RUV::CDCTParameters::eRGB;
        parameters.m_nColorTransform = 1;
        break;
    case eColorSpaceCMYK:
        parameters.m_nComponents = 4;
        parameters.m_nColorSpace = RUV::CDCTParameters::eCMYK;
        // The rows are written inverted (below), the Adobe convention the marker names.
        parameters.m_bAdobeMarker = true;
        break;
    default:
        parameters.m_nComponents = m_nComponentsPerPixel;
        parameters.m_nColorSpace = RUV::CDCTParameters::eUnknown;
        break;
    }
    if (parameters.m_nComponents <= 0)
        return false;
    m_pState->pEncoder = new RUV::CDCTEncodeFilter(m_pState->pFile, &parameters, m_pErrorContext);
    if (!m_pState->pEncoder->IsValid()) {
        m_pState.reset();
        return false;
    }
    size_t nRowBytes = 0;
    if (!codec::RowBytes(m_nWidth, m_nComponentsPerPixel, m_nBitsPerComponent, nRowBytes))
        return false;
    m_nBytesPerRow = nRowBytes;
    // The two row sizes differ when OnEncode changes the layout: 100 pixels of 8-bit RGB with
    // alpha arrive as 400 bytes and go to the encoder as 300.
    m_nRawBytesPerRow = static_cast<size_t>(parameters.m_nComponents) * static_cast<size_t>(m_nWidth);
    m_pState->bPageWritten = true;
    return true;
}

// A row goes through up to two steps, first to one byte per sample, then to the encoder's
// components, each into its own buffer because the caller's row is read-only. Rows go to the
// encoder in the order of the calls; nRow is only checked against the page, so the caller must
// pass them from the top down.
bool CCodecJPEG::OnEncode(int nRow, unsigned char const* pRow)
{
    if (!m_pState || !m_pState->pEncoder || !IsRowInPage(nRow))
        return false;
    int32_t const nBits = m_nBitsPerComponent;
    int32_t const nComponents = m_nComponentsPerPixel;
    size_t const nPixels = static_cast<size_t>(m_nWidth);
    size_t const nSamples = nPixels * static_cast<size_t>(nComponents);
    TPDFColorSpace const eSpace = m_eColorSpace;

    // First every sample as one byte: 16 bits keep the high byte (the encoder takes 8),
    // fewer bits are scaled to 0 to 255, except palette indexes.
    unsigned char const* pSamples = pRow;
    if (nBits != 8) {
        m_pState->samples.resize(nSamples);
        uint32_t const nMax = (1u << nBits) - 1u;
        for (size_t i = 0; i < nSamples; ++i) {
            uint32_t const v = codec::GetSample(pRow, i, nBits);
            // A 4-bit sample of 7 becomes 7 * 255 / 15 = 119, and the maximum always becomes 255.
            // Indexes keep their value because scaling would make them point to other palette
            // entries.
            m_pState->samples[i] = nBits == 16               ? static_cast<unsigned char>(v >> 8)
                                   : eSpace == eColorSpaceIndexed ? static_cast<unsigned char>(v)
                                                                  : static_cast<unsigned char>(v * 255u / nMax);
        }
        pSamples = m_pState->samples.data();
    }
    unsigned char const* pOut = pSamples;
    size_t nOut = nSamples;
    std::vector<unsigned char>& row = m_pState->row;
    switch (eSpace) {
    case eColorSpaceCMYK:
        row.resize(nSamples);
        for (size_t i = 0; i < nSamples; ++i)
            row[i] = static_cast<unsigned char>(~pSamples[i]);
        pOut = row.data();
        break;
    case eColorSpaceIndexed: {
        row.resize(nPixels * 3);
        int32_t const nLast = std::max(m_nPaletteSize, 1) - 1;
        for (size_t x = 0; x < nPixels; ++x) {
            // An index past the palette takes the last entry: with 16 entries, 200 becomes 15.
            int32_t const nIndex = std::min<int32_t>(pSamples[x * static_cast<size_t>(nComponents)], nLast);
            std::memcpy(&row[3 * x], m_pPalette + 3 * nIndex, 3);
        }
        pOut = row.data();
        nOut = nPixels * 3;
        break;
    }
    case eColorSpaceRGBAlpha:
    case eColorSpaceGrayAlpha: {
        int const nColor = eSpace == eColorSpaceRGBAlpha ? 3 : 1;
        // Alpha is read right after the colour components, so the pixel must have exactly one
        // component more than the colour.
        if (nComponents != nColor + 1)
            return false;
        row.resize(nPixels * static_cast<size_t>(nColor));
        for (size_t x = 0; x < nPixels; ++x) {
            unsigned char const* p = pSamples + x * static_cast<size_t>(nComponents);
            unsigned const a = p[nColor];
            // Transparency is blended over white: a sample of 100 with alpha 128 gives (100 * 128
            // + 127 * 255) / 255 = 177. Fully transparent pixels become 255.
            for (int c = 0; c < nColor; ++c)
                row[x * nColor + c] = a == 255 ? p[c]
                                      : a == 0 ? 255
                                               : static_cast<unsigned char>((p[c] * a + (255u - a) * 255u) / 255u);
        }
        pOut = row.data();
        nOut = nPixels * static_cast<size_t>(nColor);
        break;
    }
    default:
        break;
    }
    // Catches a component count that does not match the colour space, such as RGB declared with
    // four components: at 100 pixels that is 400 bytes against the 300 the encoder expects per
    // row.
    if (nOut != m_nRawBytesPerRow)
        return false;
    return m_pState->pEncoder->Write(pOut, nOut) == nOut;
}

bool CCodecJPEG::OnEndPage()
{
    if (!m_pState || !m_pState->pEncoder)
        return false;
    m_pState->row.clear();
    // clear alone would keep the memory allocated until the file is closed.
    m_pState->row.shrink_to_fit();
    return true;
}

bool CCodecJPEG::OnClose()
{
    if (!m_pState)
        return false;
    // Releasing the encoder completes the JPEG data.
    m_pState.reset();
    return true;
}

bool CCodecJPEG::OnIsXRay()
{
    return false;
}

} // namespace PDF
