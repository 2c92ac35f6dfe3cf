// The TIFF codec over the system's TIFF library: pages read as decoded rows or as their
// JPEG data for pass-through, pages written one after another into a multi-page file.
// AFP and IOCA input is converted into a TIFF file in memory and read like any other.
#include <rudadu/image/pdfcodectiff.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <libtiff/tifdictionary.h>
#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>
#include <libtiff/tifstream.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace PDF {

namespace {

// Resolutions outside this range are taken as not given.
constexpr double kMinResolution = 12.0;
constexpr double kMaxResolution = 4800.0;
// The largest embedded ICC profile taken.
constexpr size_t kMaxProfileBytes = size_t{16} << 20;
// Samples of a kind the codec does not read.
constexpr uint32_t kUnreadableSamples = 0x8A170002u;

// Takes the first byte of the file. The byte-order letters of a TIFF header, I (0x49) and M
// (0x4D), are not among the three values, so a TIFF file is not mistaken for print data.
bool StartsPrintImage(int c)
{
    // The MO:DCA structured-field introducer, an IOCA self-defining field, or a field
    // length without carriage control.
    return c == 0x5A || c == 0x70 || c == 0x00;
}

// Works in place on whole bytes, so it suits packed bits as well as 8-bit and 16-bit samples: a
// complemented 8-bit sample v is 255 - v. Padding bits at the end of a packed row are turned too.
void Invert(unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(~p[i]);
}

// Composites over white: full alpha keeps the value, none gives white.
unsigned char OverWhite(unsigned v, unsigned a)
{
    // The formula below gives the same results at both ends of the alpha range; the two early
    // returns only spare the arithmetic for fully opaque and fully clear pixels.
    if (a == 255)
        return static_cast<unsigned char>(v);
    if (a == 0)
        return 255;
    // The weights a and 255 - a add up to 255, so the result stays within a byte. For v = 100 and
    // a = 128 the sum is 12800 + 32385 = 45185, and the division truncates to 177.
    return static_cast<unsigned char>((v * a + (255 - a) * 255) / 255);
}

} // namespace

// One state serves both directions; the document's write mode tells them apart. Members are
// destroyed in reverse order of declaration, so a plain reset of the state lets go of data and
// page before the document, and of the document before its file. Keep that order when adding
// members.
struct CCodecTIFF::TState {
    // The file the document works on: the stream's own source, the converted print image in
    // memory, or the output stream.
    RUV::CObjectPtr<CCodec::TStream> pFile;
    RUV::CObjectPtr<TIFF::CDocument> pDocument;
    RUV::CObjectPtr<TIFF::CPage> pPage;
    // When reading, the decoded rows or the compressed data of the page, with m_eCompression
    // telling which. When writing, the memory stream that collects the rows until OnEndPage.
    RUV::CObjectPtr<CCodec::TStream> pData;
    // Scratch row for writing, sized once per page in OnBeginPage for whichever row change
    // applies.
    std::vector<unsigned char> rowBuffer;
    // Used in both directions: OnDecode turns rows after reading them, OnEncode turns a copy
    // before writing.
    bool bInvert = false;
    // Reading: the page's photometric and compression as the library reports them.
    int32_t nPhotometric = 0;
    // The library's own compression code. m_eFileCompression is coarser, for instance PackBits is
    // reported there as Flate, so tests for an exact scheme use this field.
    int32_t nFileCompression = 0;
    // The file holds index and alpha pairs, which OnDecode widens to four bytes per pixel.
    bool bPaletteAlpha = false;
    // Reading: the row the data stream stands at, and the first row the data does not
    // reach (-1 while unknown), so that damaged data is not decoded again for every row.
    int64_t nNextRow = 0;
    int64_t nEndRow = -1;
    // Reading: the page's Group 4 data as encoding would write it again, once looked for.
    RUV::CObjectPtr<CCodec::TStream> pReproducible;
    // Remembers that the search was made, so that a page without such data is not searched again
    // on each call.
    bool bReproducibleSought = false;
    // Writing: rows changed on the way.
    bool bRemoveAlpha = false;
    bool bExpandIndices = false;
};

CCodecTIFF::CCodecTIFF(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecTIFF::~CCodecTIFF()
{
    m_pSamples = nullptr;
    m_pState.reset();
}

char const* CCodecTIFF::OnGetName() const
{
    return "TIFF";
}

// Rewinds first, because callers have already read leading bytes to recognise the format. The
// result stands at its start, ready for the library; null means the rewind or the conversion
// failed.
RUV::CObjectPtr<CCodec::TStream> CCodecTIFF::ConvertPrintImage(RUV::CBufferedInputStream* pStream,
                                                              RUV::IErrorContext* pErrorContext)
{
    if (!pStream->Reset())
        return nullptr;
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
    if (!convert_afp_modca_ioca_to_tiff(pStream, pMemory.get(), pErrorContext, false))
        return nullptr;
    pMemory->Reset();
    return RUV::CObjectPtr<CCodec::TStream>(pMemory.get());
}

// The first read has no rewind before it, so the stream must stand at its start on entry. TIFF is
// settled by four bytes; anything else goes through the costlier print image test.
bool CCodecTIFF::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return false;
    unsigned char head[10] = {};
    if (pStream->ReadAll(head, 2) != 2)
        return false;
    if ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M')) {
        if (pStream->ReadAll(head + 2, 2) != 2)
            return false;
        // The number 42 must follow in the byte order just named: 2A 00 after II, 00 2A after MM.
        // A file that starts with either letter pair but has another number there is refused
        // without trying the conversion.
        return head[0] == 'I' ? head[2] == 0x2A && head[3] == 0x00 : head[2] == 0x00 && head[3] == 0x2A;
    }
    if (!pStream->Reset())
        return false;
    // Clearing the buffer makes a short read harmless to the text test: bytes that were not read
    // stay zero and become blanks.
    std::memset(head, 0, sizeof(head));
    pStream->ReadAll(head, 10);
    char szText[10];
    // Control bytes become blanks because a zero would end the string before the search reaches
    // the mark. A file starting 00 00 00 18 f t y p gives four blanks and then ftyp. The test must
    // come before the one for print images, which also accepts a leading zero byte.
    for (int i = 0; i < 9; ++i)
        szText[i] = head[i] < 32 ? ' ' : static_cast<char>(head[i]);
    szText[9] = 0;
    // An ISO base media file: the HEIF codec's.
    if (std::strstr(szText, "ftyp"))
        return false;
    if (!pStream->Reset())
        return false;
    int const c = pStream->GetByte();
    if (!StartsPrintImage(c))
        return false;
    // One leading byte is weak evidence, so the whole conversion is tried and its result dropped;
    // OnOpen converts again. No error context is passed, since a failure here just means another
    // format.
    return ConvertPrintImage(pStream, nullptr) != nullptr;
}

bool CCodecTIFF::OnOpen(RUV::CBufferedInputStream* pStream)
{
    // The old state goes first, so after a failed open there is none and the other methods refuse
    // to work.
    m_pState.reset();
    if (!RUV::IsObjectAddress(pStream) || !pStream->Reset())
        return false;
    RUV::CObjectPtr<CCodec::TStream> pSource;
    int const c = pStream->GetByte();
    // There is no header test here: whatever does not start like print data goes to the library,
    // and the document's validity decides.
    if (StartsPrintImage(c)) {
        pSource = ConvertPrintImage(pStream, m_pErrorContext);
        if (!pSource)
            return false;
    } else {
        // The library seeks freely: it reads the buffered stream's own source.
        pSource = pStream->GetSource();
    }
    if (!RUV::IsObjectAddress(pSource.get()) || !pSource->IsValid() || !pSource->Reset())
        return false;
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), m_pErrorContext, false));
    if (!pDocument->IsValid())
        return false;
    // A file without one readable page is no image: refused rather than opened empty.
    int32_t const nPages = pDocument->GetPageCount();
    if (nPages < 1)
        return false;
    // The state is filled locally and stored only once the document has proved readable.
    auto pState = std::make_unique<TState>();
    pState->pFile = pSource;
    pState->pDocument = pDocument;
    m_pState = std::move(pState);
    m_nPageCount = nPages;
    return true;
}

bool CCodecTIFF::OnClose()
{
    // The order matters: what refers to the document is let go first, and the file last, because
    // the document may still write to it while it is being released.
    m_pSamples = nullptr;
    if (m_pState) {
        m_pState->pData = nullptr;
        m_pState->pPage = nullptr;
        // Releasing the document writes out what it still buffers.
        m_pState->pDocument = nullptr;
        m_pState->pFile = nullptr;
    }
    m_pState.reset();
    return true;
}

bool CCodecTIFF::OnSetPage(int nPage)
{
    TState* const s = m_pState.get();
    if (!s || !s->pDocument || s->pDocument->IsWriteMode())
        return false;
    // Asking for the current page again keeps the position in its data. The test of pPage matters:
    // it is null after a failed attempt, so such a page is tried afresh instead of being reported
    // as set.
    if (nPage == m_iCurrentPage && s->pPage)
        return true;
    // Everything belonging to the previous page is cleared before the new one is fetched. If the
    // new page then fails, no stream of the old page is left for OnDecode to read.
    ResetPageDescription();
    m_pSamples = nullptr;
    s->pData = nullptr;
    s->pPage = nullptr;
    s->bInvert = false;
    s->bPaletteAlpha = false;
    s->nNextRow = 0;
    s->nEndRow = -1;
    RUV::CObjectPtr<TIFF::CPage> pPage(s->pDocument->GetPage(nPage));
    if (!pPage || !pPage->IsValid())
        return false;
    // The embedded profile, at most what a profile can sensibly be.
    if (TIFF::TStreamPtr const pProfile = pPage->GetICCProfile()) {
        std::vector<unsigned char> profile;
        unsigned char buffer[8192];
        if (pProfile->Reset()) {
            for (uint64_t n; profile.size() < kMaxProfileBytes && (n = pProfile->Read(buffer, sizeof buffer)) > 0;)
                profile.insert(profile.end(), buffer, buffer + n);
        }
        // A profile shorter than 132 bytes is dropped; the page is still read, only without an
        // embedded profile.
        if (profile.size() >= 132 && profile.size() <= kMaxProfileBytes)
            m_iccProfile = std::move(profile);
    }

    int32_t const nWidth = pPage->GetWidth();
    int32_t const nHeight = pPage->GetHeight();
    int32_t nComponents = pPage->GetSamplesPerPixel();
    int32_t const nPageBits = pPage->GetBitsPerSample();
    // Zero must be ruled out here, because the overflow check further down divides by the width
    // and the component count.
    if (nWidth <= 0 || nHeight <= 0 || nComponents <= 0 || nPageBits <= 0)
        return false;
    // Signed, complex and floating-point samples other than 32- and 64-bit IEEE numbers
    // (and those behind the floating-point predictor) would read as garbage.
    int32_t const nFormat = pPage->GetSampleFormat();
    char const* szKind = nullptr;
    if (nFormat == 2)
        szKind = "signed integer";
    else if (nFormat == 5 || nFormat == 6)
        szKind = "complex";
    else if (nFormat == 3 && ((nPageBits != 32 && nPageBits != 64) || pPage->GetPredictor() == 3))
        szKind = "floating-point";
    else if (nFormat != 1 && nFormat != 3)
        szKind = "unknown";
    if (szKind) {
        // Building or reporting the error may throw, and the exception must not replace the plain
        // false that callers expect.
        try {
            RUV::IErrorContext::ReportError(m_pErrorContext,
                                            new RUV::CError(kUnreadableSamples, "format", "TIFF", "kind", szKind));
        } catch (...) {
            // The refusal stands without its report.
        }
        return false;
    }
    // Depths of 1 to 8 bits are kept, and everything deeper is delivered as 16 bits: a 12-bit or a
    // 32-bit floating-point page both come out with 16-bit samples.
    int32_t nBits = nPageBits < 9 ? nPageBits : 16;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    int32_t const nOrientation = pPage->GetOrientation();
    m_eOrientation = nOrientation >= 1 && nOrientation <= 8 ? nOrientation : 1;
    double dX = pPage->GetXResolution();
    double dY = pPage->GetYResolution();
    // Written as a negated range test so that a NaN, which fails every comparison, also falls back
    // to the default. The two axes are judged separately.
    if (!(dX >= kMinResolution && dX <= kMaxResolution))
        dX = m_dDefaultResolution;
    if (!(dY >= kMinResolution && dY <= kMaxResolution))
        dY = m_dDefaultResolution;
    m_dXDPI = dX;
    m_dYDPI = dY;

    m_eCompression = eCompressionNone;
    s->pReproducible = nullptr;
    s->bReproducibleSought = false;
    uint64_t const nRowBits = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nBits) * static_cast<uint64_t>(nComponents);
    // Dividing the product back shows whether the multiplication overflowed. The second test
    // compares in bits, hence the library's byte limit times eight.
    if (nRowBits / static_cast<uint64_t>(nWidth) / static_cast<uint64_t>(nComponents) != static_cast<uint64_t>(nBits) ||
        nRowBits > (TIFF::kMaxBufferBytes << 3))
        return false;
    // The raw size is what one row takes in the data stream, the other what OnDecode delivers.
    // They differ only for palette pages with alpha. Ten pixels of three 1-bit samples are 30
    // bits, rounded up to 4 bytes.
    m_nBytesPerRow = m_nRawBytesPerRow = static_cast<size_t>((nRowBits + 7) / 8);
    // Single-component bilevel rows stay packed even when expansion is asked for. Otherwise each
    // sample gets its own byte: five pixels of three 4-bit samples take 15 bytes instead of 8.
    bool const bUnpack = m_bExpandToBytes && nBits <= 7 && !(nBits == 1 && nComponents == 1);
    if (bUnpack)
        m_nBytesPerRow = m_nRawBytesPerRow = static_cast<size_t>(nWidth) * static_cast<size_t>(nComponents);
    // Pages are decoded a row at a time from the file's strips or tiles, so it is a row
    // that must fit the budget.
    if (!FitsImageMemoryBudget(m_nBytesPerRow))
        return false;

    m_iColorTransform = 0;
    SetPalette(nullptr);
    m_nPaletteSize = 0;
    m_eColorSpace = eColorSpaceUnknown;
    m_bInvertCMYK = false;
    // Exactly one extra sample of a declared kind counts as alpha; an unspecified one does not.
    bool const bAlpha =
        pPage->GetExtraSampleCount() == 1 && pPage->GetExtraSamples()[0] != TIFF::eExtraUnspecified;
    m_bPremultipliedAlpha = bAlpha && pPage->GetExtraSamples()[0] == TIFF::eExtraAssociatedAlpha;

    int32_t const nCompression = pPage->GetCompression();
    bool const bCCITT = nCompression == TIFF::eCCITTRLE || nCompression == TIFF::eCCITTFax3 ||
                        nCompression == TIFF::eCCITTFax4;
    bool const bJPEG = nCompression == TIFF::eOJPEG || nCompression == TIFF::eJPEG;
    int32_t const nPhotometric = pPage->GetPhotometric();
    bool bIndexDecode = false;
    switch (nPhotometric) {
    case TIFF::eWhiteIsZero:
    case TIFF::eMask:
    case TIFF::eBlackIsZero:
        m_eColorSpace = bAlpha ? eColorSpaceGrayAlpha : eColorSpaceGray;
        // Delivered gray is black at zero, so the other two kinds are turned row by row. JPEG
        // pages are left as they are.
        if (nPhotometric != TIFF::eBlackIsZero && !bJPEG)
            s->bInvert = true;
        // Fax data is never handed on: its parameters would have to travel with it.
        if (bCCITT)
            m_bDecompress = true;
        break;
    case TIFF::eRGB:
        // Four components are taken as alpha even when the file declares no extra sample.
        m_eColorSpace = bAlpha || nComponents == 4 ? eColorSpaceRGBAlpha : eColorSpaceRGB;
        break;
    case TIFF::ePalette: {
        int32_t const* pMap = pPage->GetColorMap();
        if (!pMap)
            return false;
        // Indices deeper than 8 bits get no palette: the rows are run through the colour map
        // further down and delivered as 16-bit RGB. Leaving the switch here skips the palette
        // code.
        if (nPageBits > 8) {
            if (bAlpha)
                return false;
            m_eColorSpace = eColorSpaceRGB;
            m_bDecompress = true;
            bIndexDecode = true;
            break;
        }
        // OnDecode expands byte pairs, so only 8-bit indices can carry alpha. The component count
        // and row size now describe the delivered RGBA row, while the raw size keeps the value
        // computed from the file's own layout.
        if (bAlpha) {
            if (nPageBits != 8)
                return false;
            m_eColorSpace = eColorSpaceRGBAlpha;
            nComponents = 4;
            m_nBytesPerRow = 4 * static_cast<size_t>(nWidth);
            s->bPaletteAlpha = true;
        } else {
            m_eColorSpace = eColorSpaceIndexed;
        }
        // The palette of every page is 2^bits entries: indices beyond the colour map's
        // entries read as black.
        int32_t const nEntries = 1 << nPageBits;
        auto* pPalette = new unsigned char[3 * static_cast<size_t>(nEntries)];
        // The colour map holds all reds, then all greens, then all blues, as 16-bit values of
        // which the high byte is kept. With 256 entries, index 5 takes its colours from positions
        // 5, 261 and 517 and stores them at 15, 16 and 17.
        for (int32_t i = 0; i < nEntries; ++i) {
            pPalette[3 * i] = static_cast<unsigned char>(pMap[i] >> 8);
            pPalette[3 * i + 1] = static_cast<unsigned char>(pMap[nEntries + i] >> 8);
            pPalette[3 * i + 2] = static_cast<unsigned char>(pMap[2 * nEntries + i] >> 8);
        }
        SetPalette(pPalette);
        // With alpha the palette only serves the expansion of the rows.
        m_nPaletteSize = s->bPaletteAlpha ? 0 : nEntries;
        break;
    }
    case TIFF::eSeparated:
        m_eColorSpace = bAlpha ? eColorSpaceCMYKAlpha : eColorSpaceCMYK;
        break;
    case TIFF::eYCbCr:
        // These pages are announced as RGB. If the JPEG data is passed through instead,
        // m_iColorTransform is set to 1 below to say that it holds YCbCr.
        m_eColorSpace = bAlpha ? eColorSpaceRGBAlpha : eColorSpaceRGB;
        break;
    case TIFF::eCIELab:
        m_eColorSpace = eColorSpaceLab;
        break;
    default:
        return false;
    }
    // Provisional values: the index and unpacking branches near the end replace them once their
    // filters are in place.
    m_nBitsPerComponent = nBits;
    m_nComponentsPerPixel = nComponents;
    s->nPhotometric = nPhotometric;
    s->nFileCompression = nCompression;

    // This records what the file uses. m_eCompression, by contrast, says what the caller is given,
    // and stays at none unless data is passed through.
    switch (nCompression) {
    case TIFF::eCCITTRLE:
        m_eFileCompression = eCompressionG31D;
        break;
    case TIFF::eCCITTFax3:
        m_eFileCompression = eCompressionG32D;
        break;
    case TIFF::eCCITTFax4:
        m_eFileCompression = eCompressionG4;
        break;
    case TIFF::eLZW:
        m_eFileCompression = eCompressionLZW;
        break;
    case TIFF::eOJPEG:
    case TIFF::eJPEG:
        m_eFileCompression = eCompressionDCT;
        break;
    case TIFF::eDeflate:
    case TIFF::eDeflateOld:
    case TIFF::ePackBits:
        m_eFileCompression = eCompressionFlate;
        break;
    case TIFF::eJPEG2000:
        m_eFileCompression = eCompressionJPX;
        break;
    case TIFF::eJBIG2:
        m_eFileCompression = eCompressionJBIG2;
        break;
    default:
        m_eFileCompression = eCompressionNone;
        break;
    }
    s->pPage = pPage;

    // Only JPEG and Group 4 data can be passed through. The gray cases above have already forced
    // decoding for fax pages, so Group 4 gets here only with another photometric value. When the
    // page offers no compressed stream, control simply falls through to decoding.
    if (!m_bDecompress) {
        TIFF::TStreamPtr pCompressed = pPage->GetCompressedStream();
        if (pCompressed) {
            if (bJPEG || nCompression == TIFF::eCCITTFax4) {
                s->pData = pCompressed.get();
                if (bJPEG) {
                    m_eCompression = eCompressionDCT;
                    if (nPhotometric == TIFF::eYCbCr)
                        m_iColorTransform = 1;
                } else {
                    m_eCompression = eCompressionG4;
                }
                // From here on OnDecode refuses the page, because m_eCompression is no longer
                // none; the data is fetched with OnGetCompressedStream.
                return true;
            }
            // The data exists but is of another compression, so the page is decoded, and
            // OnGetCompressedStream must answer null.
            m_bDecompress = true;
        }
    }

    m_nSamplesSize = static_cast<size_t>(nHeight) * m_nBytesPerRow;
    TIFF::TStreamPtr pData = pPage->GetSamples();
    if (!pData) {
        // Clearing the page on failure keeps the shortcut at the top from reporting it as set on
        // the next call.
        s->pPage = nullptr;
        return false;
    }
    // Each filter wraps the plain sample stream, and the description must follow the filter's
    // output. Here a pixel is three 16-bit samples, 48 bits, so ten pixels take 60 bytes and the
    // sizes computed earlier are replaced.
    if (bIndexDecode) {
        pData = new TIFF::CIndexDecodeFilter(pData.get(), pPage.get());
        m_nBitsPerComponent = 16;
        m_nComponentsPerPixel = 3;
        m_nBytesPerRow = m_nRawBytesPerRow = (static_cast<size_t>(nWidth) * 48 + 7) / 8;
        m_nSamplesSize = static_cast<size_t>(nHeight) * m_nBytesPerRow;
    } else if (nPageBits > 8) {
        // Brings samples deeper than 8 bits to the 16 bits that the row sizes above were computed
        // for.
        pData = pPage->GetIntegerSamples(pData.get());
    } else if (bUnpack) {
        pData = new TIFF::CUnpackStream(pData.get(), pPage.get());
        m_nBitsPerComponent = 8;
    }
    if (!pData || !pData->IsValid()) {
        s->pPage = nullptr;
        return false;
    }
    s->pData = pData.get();
    return true;
}

// The caller's buffer must hold m_nBytesPerRow bytes, which is twice the amount read for palette
// pages with alpha. Returns false for passed-through pages and for rows the data does not reach.
bool CCodecTIFF::OnDecode(int nRow, unsigned char* pRow)
{
    TState* const s = m_pState.get();
    if (!s || !s->pData || !s->pPage || m_eCompression != eCompressionNone || !IsRowInPage(nRow))
        return false;
    CCodec::TStream* const pData = s->pData.get();
    size_t const nRaw = m_nRawBytesPerRow;
    // Suppose a page has 100 rows and its data ends within row 40. The first failure sets nEndRow
    // to 40, and later requests for row 40 or beyond end here without decoding anything.
    if (s->nEndRow >= 0 && nRow >= s->nEndRow)
        return false;
    // Rows come in order; another row is reached by rewinding or skipping.
    if (nRow == 0 || nRow < s->nNextRow) {
        if (!pData->Reset())
            return false;
        s->nNextRow = 0;
    }
    std::vector<unsigned char> scratch;
    while (s->nNextRow < nRow) {
        scratch.resize(nRaw);
        // Skipped rows still have to be read, since the stream is only read forward here. On a
        // short read the position is no longer at a row boundary; setting nNextRow to the page
        // height makes a request for any earlier row rewind first.
        if (pData->ReadAll(scratch.data(), nRaw) != nRaw) {
            s->nEndRow = s->nNextRow;
            s->nNextRow = m_nHeight;
            return false;
        }
        ++s->nNextRow;
    }
    uint64_t const nGot = pData->ReadAll(pRow, nRaw);
    if (nGot != nRaw) {
        s->nEndRow = nRow;
        s->nNextRow = m_nHeight;
        return false;
    }
    // Counted before the row is changed, as it describes the stream and not the buffer.
    s->nNextRow = nRow + 1;
    if (s->bInvert)
        Invert(pRow, m_nBytesPerRow);
    if (s->bPaletteAlpha && m_pPalette) {
        // (index, alpha) pairs to red, green, blue, alpha, from the last pixel back.
        for (int32_t x = m_nWidth - 1; x >= 0; --x) {
            // Both bytes are copied before anything is written, as pixel 0 overwrites its own
            // pair. Going backwards protects the unread pairs: pixel 3 reads bytes 6 and 7 and
            // writes 12 to 15, while pixels 0 to 2 still wait in bytes 0 to 5. The palette has 256
            // entries here, so every index is in range.
            unsigned const nIndex = pRow[2 * x];
            unsigned char const a = pRow[2 * x + 1];
            unsigned char* const p = pRow + 4 * static_cast<size_t>(x);
            p[0] = m_pPalette[3 * nIndex];
            p[1] = m_pPalette[3 * nIndex + 1];
            p[2] = m_pPalette[3 * nIndex + 2];
            p[3] = a;
        }
    }
    return true;
}

CCodec::TStream* CCodecTIFF::OnGetReproducibleGroup4()
{
    TState* const s = m_pState.get();
    // Only a plain white-is-zero bilevel page, whose decoded rows (inverted to white as 1)
    // carry the colours its codes name.
    if (!s || !s->pPage || m_eCompression != eCompressionNone || s->nFileCompression != TIFF::eCCITTFax4 ||
        s->nPhotometric != TIFF::eWhiteIsZero || m_eColorSpace != eColorSpaceGray || m_nBitsPerComponent != 1 ||
        m_nComponentsPerPixel != 1 || m_nMaskIndex != -1 || !s->bInvert)
        return nullptr;
    // The flag is set before the search, so a null result is remembered as well. OnSetPage clears
    // both for a new page.
    if (!s->bReproducibleSought) {
        s->bReproducibleSought = true;
        TIFF::TStreamPtr const pData = s->pPage->GetReproducibleGroup4();
        s->pReproducible = pData.get();
    }
    return s->pReproducible.get();
}

// The stream remains part of the page state, which OnSetPage and OnClose let go, so the caller
// should finish with it before either. Null means the page has to be read through OnDecode.
CCodec::TStream* CCodecTIFF::OnGetCompressedStream()
{
    TState* const s = m_pState.get();
    if (!s || m_bDecompress || m_eCompression == eCompressionNone || !s->pData || !s->pData->IsValid())
        return nullptr;
    m_pSamples = s->pData.get();
    return m_pSamples;
}

bool CCodecTIFF::OnCreate(RUV::CBufferedOutputStream* pStream)
{
    m_pState.reset();
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid())
        return false;
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pStream, m_pErrorContext, true));
    if (!pDocument->IsValid())
        return false;
    // As in OnOpen, the state is stored only for a valid document; its write mode makes OnSetPage
    // refuse and lets OnBeginPage go ahead.
    auto pState = std::make_unique<TState>();
    pState->pFile = pStream;
    pState->pDocument = pDocument;
    m_pState = std::move(pState);
    return true;
}

// Turns the page description set by the caller into TIFF fields and chooses how OnEncode must
// change the rows. The caller's colour space and compression are wishes: combinations TIFF pages
// are not written with are replaced below.
bool CCodecTIFF::OnBeginPage()
{
    TState* const s = m_pState.get();
    if (!s || !s->pDocument || !s->pDocument->IsWriteMode())
        return false;
    s->pData = nullptr;
    s->pPage = nullptr;
    int32_t const nWidth = m_nWidth;
    int32_t const nHeight = m_nHeight;
    if (nWidth <= 0 || nHeight <= 0 || m_nBitsPerComponent <= 0 || m_nBitsPerComponent > 16 ||
        m_nComponentsPerPixel <= 0 || m_nComponentsPerPixel > TIFF::CImage::kMaxExtraSamples)
        return false;
    RUV::CObjectPtr<TIFF::CPage> pPage(s->pDocument->CreatePage());
    if (!pPage)
        return false;
    // In TIFF, 2 marks a single page of a multi-page file. The page total is given as 0, the
    // format's value for a total that is not known, since pages are added one by one.
    pPage->SetNewSubfileType(2);
    pPage->SetPageNumber(m_nPageCount, 0);
    pPage->SetSize(nWidth, nHeight);
    pPage->SetOrientation(1);
    pPage->SetPlanarConfiguration(1);
    if (m_dXDPI > 0 && m_dYDPI > 0)
        pPage->SetResolution(m_dXDPI, m_dYDPI);

    uint64_t const nRowBits = static_cast<uint64_t>(m_nBitsPerComponent) * static_cast<uint64_t>(m_nComponentsPerPixel) *
                              static_cast<uint64_t>(nWidth);
    // Computed from the caller's layout, before depth and component count are adapted to the file:
    // this is the size of the rows OnEncode receives.
    m_nBytesPerRow = static_cast<size_t>((nRowBits + 7) / 8);
    m_nRawBytesPerRow = 0;
    s->bInvert = false;
    s->bRemoveAlpha = false;
    s->bExpandIndices = false;
    s->rowBuffer.clear();

    int32_t nBits = m_nBitsPerComponent;
    int32_t nComponents = m_nComponentsPerPixel;
    int32_t nPhotometric = TIFF::eBlackIsZero;
    bool bAlpha = false;
    bool bColorMap = false;
    bool bWhiteIsZero = false;
    bool const bDCT = m_eCompression == eCompressionDCT;
    // 6 and 9 are accepted here only: 6 is written as gray, 9 as CMYK.
    switch (static_cast<int32_t>(m_eColorSpace)) {
    case eColorSpaceGrayAlpha:
        // Alpha is composited away only where JPEG can follow: 8-bit samples.
        if (bDCT && nBits == 8) {
            nComponents = 1;
            s->bRemoveAlpha = true;
        } else {
            bAlpha = true;
        }
        break;
    case eColorSpaceRGB:
        nPhotometric = TIFF::eRGB;
        break;
    case eColorSpaceRGBAlpha:
        nPhotometric = TIFF::eRGB;
        if (bDCT && nBits == 8) {
            nComponents = 3;
            s->bRemoveAlpha = true;
        } else {
            bAlpha = true;
        }
        break;
    case eColorSpaceCMYK:
    case 9:
        nPhotometric = TIFF::eSeparated;
        break;
    case eColorSpaceYCbCr:
        nPhotometric = TIFF::eYCbCr;
        break;
    case eColorSpaceLab:
        nPhotometric = TIFF::eCIELab;
        break;
    case eColorSpaceCMYKAlpha:
        nPhotometric = TIFF::eSeparated;
        bAlpha = true;
        break;
    case eColorSpaceIndexed:
        // A masked index becomes transparency, which a palette page is not given here. The page is
        // therefore written as 8-bit RGBA, with alpha 0 for the masked index and 255 for the
        // others.
        if (m_nMaskIndex != -1) {
            nPhotometric = TIFF::eRGB;
            nBits = 8;
            nComponents = 4;
            bAlpha = true;
            s->bExpandIndices = true;
            // The caller supplies one 8-bit index per pixel.
            m_nBytesPerRow = static_cast<size_t>(nWidth);
            break;
        }
        if (!m_pPalette || m_nPaletteSize <= 0)
            break;
        // A black and white palette needs no colour map: the page is written as plain bilevel,
        // which also leaves the fax compressions open to it. Black first matches the default
        // photometric value, white first needs the opposite one.
        if (nBits == 1) {
            unsigned char const* p = m_pPalette;
            size_t const nPaletteBytes = 3 * static_cast<size_t>(m_nPaletteSize);
            if (nPaletteBytes >= 6 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255 && p[4] == 255 && p[5] == 255)
                break;
            if (nPaletteBytes >= 6 && p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 0 && p[4] == 0 && p[5] == 0) {
                nPhotometric = TIFF::eWhiteIsZero;
                bWhiteIsZero = true;
                break;
            }
        }
        if (nBits <= 16) {
            nPhotometric = TIFF::ePalette;
            bColorMap = true;
        }
        break;
    default:
        break;
    }

    // Must follow the colour switch, which may have changed depth, component count and photometric
    // value.
    bool const bBilevel = nBits == 1 && nComponents == 1 &&
                          (nPhotometric == TIFF::eWhiteIsZero || nPhotometric == TIFF::eBlackIsZero);
    int32_t nCompression = TIFF::eCompressionNone;
    switch (m_eCompression) {
    case eCompressionDCT:
    case eCompressionJPX:
        // JPEG is used for 8-bit samples without a colour map, because lossy coding would alter
        // indices and so pick wrong colours. Everything else falls back to lossless LZW. JPEG 2000
        // requests are written the same way.
        nCompression = nBits == 8 && !bColorMap ? TIFF::eJPEG : TIFF::eLZW;
        break;
    case eCompressionFlate:
        nCompression = TIFF::eDeflate;
        break;
    case eCompressionLZW:
    case eCompressionDefault:
        nCompression = TIFF::eLZW;
        break;
    case eCompressionG31D:
        nCompression = bBilevel ? TIFF::eCCITTRLE : TIFF::eLZW;
        break;
    case eCompressionG32D:
        nCompression = bBilevel ? TIFF::eCCITTFax3 : TIFF::eLZW;
        // Selects two-dimensional coding, which Group 3 data does not use unless this option bit
        // is set.
        if (bBilevel)
            pPage->SetT4Options(1);
        break;
    case eCompressionG4:
    case eCompressionJBIG2:
        // JBIG2 is not written; Group 4 takes its place for bilevel pages.
        nCompression = bBilevel ? TIFF::eCCITTFax4 : TIFF::eLZW;
        break;
    case eCompressionOJPEG:
        nCompression = nBits == 8 && !bColorMap ? TIFF::eOJPEG : TIFF::eLZW;
        break;
    default:
        nCompression = TIFF::eCompressionNone;
        break;
    }
    bool const bFax =
        nCompression == TIFF::eCCITTRLE || nCompression == TIFF::eCCITTFax3 || nCompression == TIFF::eCCITTFax4;
    if (bBilevel && bFax) {
        // Fax pages are WhiteIsZero: black-is-zero samples are turned on the way.
        if (!bWhiteIsZero)
            s->bInvert = true;
        // Samples and photometric value change together, so the picture stays the same: a byte F0
        // is written as 0F and now read with white as zero.
        nPhotometric = TIFF::eWhiteIsZero;
    }

    if (bColorMap) {
        // The map always has 2^bits entries per colour, all reds first: 48 values for 4 bits, with
        // green starting at 16 and blue at 32. Entries beyond the palette stay black, and surplus
        // palette entries are ignored. Bytes are shifted to the high half, which OnSetPage takes
        // back: 255 becomes 65280 and returns as 255.
        int32_t const nEntries = 1 << nBits;
        std::vector<int32_t> map(3 * static_cast<size_t>(nEntries), 0);
        int32_t const nFilled = std::min(m_nPaletteSize, nEntries);
        for (int32_t i = 0; i < nFilled; ++i) {
            map[static_cast<size_t>(i)] = m_pPalette[3 * i] << 8;
            map[static_cast<size_t>(nEntries + i)] = m_pPalette[3 * i + 1] << 8;
            map[static_cast<size_t>(2 * nEntries + i)] = m_pPalette[3 * i + 2] << 8;
        }
        pPage->SetColorMap(map.data(), static_cast<int32_t>(map.size()));
    }
    if (bAlpha) {
        // Expanded palette colours are not multiplied by their alpha, whatever the caller's flag
        // says.
        TIFF::TExtraSamples const eExtra = s->bExpandIndices || !m_bPremultipliedAlpha
                                               ? TIFF::eExtraUnassociatedAlpha
                                               : TIFF::eExtraAssociatedAlpha;
        pPage->SetExtraSamples(&eExtra, 1);
    }
    pPage->SetBitsPerSample(nBits);
    pPage->SetSamplesPerPixel(nComponents);
    pPage->SetPhotometric(nPhotometric);
    pPage->SetCompression(nCompression);
    pPage->SetFillOrder(m_bFillOrder ? 2 : 1);
    pPage->SetQuality(m_nQuality);
    // From here the members describe the file's samples, while m_nBytesPerRow still describes the
    // caller's rows. OnEncode relies on both.
    m_nBitsPerComponent = nBits;
    m_nComponentsPerPixel = nComponents;

    // At most one of the three applies: turning needs one 1-bit component, removing alpha needs
    // 8-bit samples, and index expansion writes four components.
    if (s->bInvert)
        s->rowBuffer.resize(m_nBytesPerRow);
    else if (s->bRemoveAlpha)
        s->rowBuffer.resize(static_cast<size_t>(nWidth) * static_cast<size_t>(nComponents));
    else if (s->bExpandIndices)
        s->rowBuffer.resize(4 * static_cast<size_t>(nWidth));

    // Room for the whole page at once, as far as the caller's size hint goes.
    uint64_t const nPageBytes = static_cast<uint64_t>(m_nBytesPerRow) * static_cast<uint64_t>(nHeight);
    RUV::CObjectPtr<RUV::CMemoryStream> pData(
        new RUV::CMemoryStream(std::min<uint64_t>(m_nSamplesSize, nPageBytes), 8192));
    if (!pData->IsValid())
        return false;
    // The page is given the stream while it is still empty; OnEncode fills it afterwards through
    // s->pData.
    pPage->SetData(pData.get(), true);
    s->pData = pData.get();
    s->pPage = pPage;
    return true;
}

// The row number is checked only against the page range and rows are simply appended, so the
// caller must supply them once each, from top to bottom.
bool CCodecTIFF::OnEncode(int nRow, unsigned char const* pRow)
{
    TState* const s = m_pState.get();
    if (!s || !s->pData || !s->pPage || !pRow || !IsRowInPage(nRow))
        return false;
    CCodec::TStream* const pData = s->pData.get();
    size_t const nWidth = static_cast<size_t>(m_nWidth);
    unsigned char* const b = s->rowBuffer.data();
    size_t nOut = m_nBytesPerRow;
    unsigned char const* pOut = pRow;
    if (s->bInvert) {
        // The caller's row is read-only, so the turning is done on a copy.
        std::memcpy(b, pRow, m_nBytesPerRow);
        Invert(b, m_nBytesPerRow);
        pOut = b;
    } else if (s->bRemoveAlpha) {
        size_t const nColor = static_cast<size_t>(m_nComponentsPerPixel);
        for (size_t x = 0; x < nWidth; ++x) {
            // The input still has its alpha sample after the colours, hence a step of one more
            // than the components written: 4 bytes in and 3 out for RGB.
            unsigned char const* p = pRow + (nColor + 1) * x;
            for (size_t c = 0; c < nColor; ++c)
                b[nColor * x + c] = OverWhite(p[c], p[nColor]);
        }
        pOut = b;
        nOut = nColor * nWidth;
    } else if (s->bExpandIndices) {
        size_t const nEntries = static_cast<size_t>(std::max(m_nPaletteSize, 0));
        for (size_t x = 0; x < nWidth; ++x) {
            unsigned const nIndex = pRow[x];
            unsigned char* p = b + 4 * x;
            // Indices without a palette entry are written as black rather than read past the
            // palette.
            if (m_pPalette && nIndex < nEntries) {
                p[0] = m_pPalette[3 * nIndex];
                p[1] = m_pPalette[3 * nIndex + 1];
                p[2] = m_pPalette[3 * nIndex + 2];
            } else {
                p[0] = p[1] = p[2] = 0;
            }
            // Compared separately from the palette lookup, so the masked index is transparent even
            // when it lies beyond the palette.
            p[3] = static_cast<int32_t>(nIndex) == m_nMaskIndex ? 0 : 255;
        }
        pOut = b;
        nOut = 4 * nWidth;
    }
    return pData->Write(pOut, nOut) == nOut;
}

// Nothing reaches the page's output before this call: the rows collected in memory are handed over
// by the page's Write.
bool CCodecTIFF::OnEndPage()
{
    TState* const s = m_pState.get();
    if (!s || !s->pData || !s->pPage)
        return false;
    return s->pPage->Write();
}

// Goes from sure signs to guesses: texts in the tags first, then the sample layout, and last the
// examination of the image itself.
bool CCodecTIFF::OnIsXRay()
{
    TState* const s = m_pState.get();
    if (!s || !s->pPage)
        return false;
    if (ContainsTagValue(TIFF::eImageDescription, "DENTAL,DUERR"))
        return true;
    if (ContainsTagValue(TIFF::eArtist, "Ajat Image"))
        return true;
    // OnSetPage reports every depth above 8 as 16, so 10-bit and 12-bit gray pages are accepted
    // here too.
    if (m_nBitsPerComponent == 16 && m_nComponentsPerPixel == 1)
        return true;
    int32_t const nCompression = s->nFileCompression;
    // Lossy or JPEG 2000 pages are not put through the image tests below; the tag and depth tests
    // above still apply to them.
    if (nCompression == TIFF::eOJPEG || nCompression == TIFF::eJPEG || nCompression == TIFF::eJPEG2000)
        return false;
    if (m_nComponentsPerPixel == 3)
        return m_nBitsPerComponent == 8 && IsGrayLookingXRay();
    if (m_nComponentsPerPixel == 1 && m_nBitsPerComponent == 8)
        return IsXRayAccordingToHistogram();
    return false;
}

// Looks for the pattern anywhere in the text, with case respected. A missing tag, one that is not
// text or one that cannot be read counts as no match.
bool CCodecTIFF::ContainsTagValue(uint16_t nTag, char const* szPattern)
{
    if (!RUV::IsObjectAddress(this) || !m_pState || !m_pState->pPage || !szPattern)
        return false;
    TIFF::CPage* const pPage = m_pState->pPage.get();
    TIFF::CEntry const* pEntry = pPage->GetDirectory().GetEntry(nTag);
    RUV::CBufferedInputStream* const pInput = pPage->GetInput();
    if (!pEntry || pEntry->m_nType != TIFF::eAscii || !pInput || pEntry->m_nCount <= 0)
        return false;
    // Text entries of damaged files may claim any count: what the file holds is read.
    int64_t const nLength = pInput->GetLength();
    // A negative length is taken as unknown, and then the claimed count is not limited here.
    if (nLength >= 0 && pEntry->m_nCount > nLength)
        return false;
    // The extra byte leaves room for a terminator when the stored text has none, and setting the
    // last byte to zero after the read keeps the search inside the buffer.
    std::vector<char> text(static_cast<size_t>(pEntry->m_nCount) + 1, 0);
    if (pEntry->GetAsciiString(pInput, text.data(), static_cast<int32_t>(text.size())) == 0)
        return false;
    text.back() = 0;
    return std::strstr(text.data(), szPattern) != nullptr;
}

} // namespace PDF
