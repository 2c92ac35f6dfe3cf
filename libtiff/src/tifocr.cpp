/*
 * Turns a TIFF page into a blank-page verdict, a list of picture regions and a one-bit mask
 * splitting light pixels from dark. Post does the whole work before it returns, in a fixed order
 * of optional steps: blank check, pictures, mask, because filling the mask reads the pictures
 * stored in the result. Poll, GetResult and GetMask report what Post left in the members. One page
 * is held at a time, and Clear has to follow before another is accepted, even after a Post that
 * failed midway. The mask uses one threshold per 8 x 8 block.
 */
#include <libtiff/tifocr.h>
#include <libtiff/tifocrhelper.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

namespace TIFF {

namespace {

char const kReadFailed[] = "Couldn't read from samples.";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string Trim(std::string const& s)
{
    // On a string of nothing but spaces nBegin runs up to nEnd, so the second loop does not start
    // and the result is empty.
    size_t nBegin = 0;
    size_t nEnd = s.size();
    while (nBegin < nEnd && IsSpace(s[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsSpace(s[nEnd - 1]))
        --nEnd;
    return s.substr(nBegin, nEnd - nBegin);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// The samples of a page the mask can be made of: 8 bits, RGB or YCbCr with 3 samples, or
// BlackIsZero gray with 1.
bool IsMaskable(CPage* pPage)
{
    if (pPage->GetBitsPerSample() != 8)
        return false;
    int32_t const nPhotometric = pPage->GetPhotometric();
    int32_t const nSpp = pPage->GetSamplesPerPixel();
    return ((nPhotometric == 2 || nPhotometric == 6) && nSpp == 3) || (nPhotometric == 1 && nSpp == 1);
}

// The gray value of pixel x of a row: the sample, or the luminance of three.
inline int32_t PixelValue(unsigned char const* pRow, int32_t x, int32_t nSpp)
{
    // Samples are interleaved, so with three per pixel, pixel 5 starts at byte 15 of the row.
    return nSpp == 3 ? COcrHelper::CalculateLuminance(pRow + 3 * x) : pRow[x];
}

// A buffer of nBytes, false when the size is beyond what a page's samples may hold.
bool Allocate(std::vector<unsigned char>& buffer, uint64_t nBytes)
{
    // The limit is tested on the 64-bit count, before the cast to size_t could narrow it.
    if (nBytes > COCRImage::kMaxSampleBytes)
        return false;
    try {
        buffer.assign(static_cast<size_t>(nBytes), 0);
    } catch (std::bad_alloc const&) {
        return false;
    }
    return true;
}

// A short read counts as failure. A count of 0 succeeds without touching the stream or the buffer.
bool ReadExactly(RUV::IBasicStream<unsigned char>* pStream, unsigned char* pBuffer, uint64_t nCount)
{
    return nCount == 0 || pStream->ReadAll(pBuffer, nCount) == nCount;
}

// A stream known to be shorter than the rows fails before buffers are sized from them.
bool LongEnough(RUV::IBasicStream<unsigned char>* pStream, uint64_t nNeeded)
{
    int64_t const nLength = pStream->GetLength();
    // A negative length means the stream cannot tell its size; it passes here and is caught later
    // by ReadExactly if it runs short.
    return nLength < 0 || static_cast<uint64_t>(nLength) >= nNeeded;
}

} // namespace

CInternalEngine::~CInternalEngine()
{
    ClearPage();
}

void CInternalEngine::ClearPage()
{
    // The page is borrowed and merely forgotten, while the mask is owned and deleted. Resetting
    // the pointer makes repeated calls harmless. The options from SetParams are kept, so they hold
    // for the following pages too.
    m_pPage = nullptr;
    m_result.Clear();
    delete m_pMask;
    m_pMask = nullptr;
    m_rectangles.clear();
}

// Parses "name=value" pairs separated by ';' or ','. Names are case-sensitive, values are not.
// Pairs take effect as they are met, so those ahead of an unknown name stay set even though the
// call returns false. An empty string changes nothing and succeeds.
bool CInternalEngine::SetParams(char const* szParams)
{
    if (!szParams)
        return false;
    std::string token;
    std::string name;
    for (char const* p = szParams;; ++p) {
        char const c = *p;
        bool const bEnd = c == '\0';
        if (c == '=') {
            std::string const t = Trim(token);
            token.clear();
            // An empty token before '=' keeps the name read earlier.
            if (!t.empty())
                name = t;
            continue;
        }
        // The comma is a separator even within numbers: "BlankPageMargin=1,5" sets the margin to
        // 1, then fails on "5", which has no name.
        if (bEnd || c == ';' || c == ',') {
            std::string const value = Lower(Trim(token));
            token.clear();
            // An empty value is skipped without an error, and the name stays pending for the next
            // value.
            if (!value.empty()) {
                if (name == "RecognizePictures") {
                    // Any value other than "true", such as "1" or "yes", switches the option off.
                    m_bRecognizePictures = value == "true";
                } else if (name == "RecognizeBlankPages") {
                    m_bRecognizeBlankPages = value == "true";
                } else if (name == "BlankPageMargin") {
                    m_dBlankPageMargin = std::strtod(value.c_str(), nullptr);
                } else if (name == "DisableMaskEmbedding") {
                    m_bDisableMaskEmbedding = value == "true";
                } else {
                    RUV_LOG_ERROR("No ocr parameter \"{}\" available.", name);
                    return false;
                }
                name.clear();
            }
            if (bEnd)
                return true;
            continue;
        }
        unsigned char const u = static_cast<unsigned char>(c);
        // A control character or a non-ASCII byte drops what the token has gathered so far, so
        // "x", a newline and "RecognizePictures" leave just the last word.
        if (u < 32 || u >= 0x80) {
            token.clear();
            continue;
        }
        token.push_back(c);
    }
}

// Plain images are refused with token 0; this engine works on TIFF pages through the other
// overload.
COCREngine::TToken CInternalEngine::Post(COCRImage*, bool)
{
    return 0;
}

// Returns 2 when the page was processed, 0 on failure, and 1 when another page is still held and
// bFlag is false. The page pointer is kept, not owned, so the page must outlive the work up to
// Clear. A failing step leaves the page held, which is why the caller clears after token 0 as
// well.
COCREngine::TToken CInternalEngine::Post(CPage* pPage, bool bFlag)
{
    if (m_pPage)
        return bFlag ? 0 : 1;
    if (!pPage)
        return 0;
    ClearPage();
    m_pPage = pPage;
    m_nWidth = pPage->GetWidth();
    m_nHeight = pPage->GetHeight();

    if (m_bRecognizeBlankPages) {
        bool bBlank = m_result.GetIsBlank();
        if (!COcrHelper::CheckPageIsBlank(pPage, bBlank, m_dBlankPageMargin)) {
            RUV_LOG_ERROR("Couldn't calculate if page is empty.");
            return 0;
        }
        m_result.SetIsBlank(bBlank);
        // A blank page counts as success but skips the picture and mask steps, so its result has
        // no pictures and GetMask returns null.
        if (bBlank)
            return 2;
    }
    // Must run before ComputeMask, which hands the pictures in m_result to the mask filler.
    if (m_bRecognizePictures) {
        if (!IdentifyPictureRegions()) {
            RUV_LOG_ERROR("Couldn't identify picture regions.");
            return 0;
        }
    }
    if (!m_bDisableMaskEmbedding) {
        if (!ComputeMask()) {
            RUV_LOG_INFO("Couldn't compute mask.");
            return 0;
        }
    }
    return 2;
}

int32_t CInternalEngine::Poll(TToken, bool)
{
    // There is nothing to wait for, since Post is synchronous: 0 says a page is held, 2 that none
    // is. It does not tell whether Post succeeded; the token does.
    return m_pPage ? 0 : 2;
}

COCRResult* CInternalEngine::GetResult(TToken)
{
    return &m_result;
}

COCRImage* CInternalEngine::GetImage(TToken)
{
    return nullptr;
}

COCRImage* CInternalEngine::GetMask(TToken)
{
    // The mask stays owned by the engine and is gone after Clear. It is also null for pages whose
    // sample layout ComputeMask does not handle.
    return m_bDisableMaskEmbedding ? nullptr : m_pMask;
}

void CInternalEngine::Clear(TToken)
{
    ClearPage();
}

// Reads the page three times: for the range of each component, for the block thresholds, and for
// the comparison that sets the mask bits.
bool CInternalEngine::ComputeMask()
{
    if (!m_pPage)
        return false;
    if (!IsMaskable(m_pPage)) {
        RUV_LOG_INFO("For given image, computing mask is not supported.");
        // An unsupported layout is no failure: m_pMask stays null and the page goes on without a
        // mask.
        return true;
    }
    int32_t const nWidth = m_pPage->GetWidth();
    int32_t const nHeight = m_pPage->GetHeight();
    int32_t const nSpp = m_pPage->GetSamplesPerPixel();
    TStreamPtr pSamples = m_pPage->GetSamples();
    std::vector<unsigned char> row;
    // Three bytes times two 31-bit sides stay below 2^64, so neither this product nor the one with
    // the height can wrap.
    uint64_t const nRowBytes = static_cast<uint64_t>(std::max(nWidth, 0)) * static_cast<uint64_t>(nSpp);
    // A page without columns or rows has no mask (and rows of no bytes would be read for
    // every row it claims).
    if (!pSamples || nWidth <= 0 || nHeight <= 0 ||
        !LongEnough(pSamples.get(), nRowBytes * static_cast<uint64_t>(nHeight)) || !Allocate(row, nRowBytes) ||
        !pSamples->Reset()) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }

    int32_t nMin[3] = {255, 255, 255};
    int32_t nMax[3] = {0, 0, 0};
    for (int32_t y = 0; y < nHeight; ++y) {
        if (!ReadExactly(pSamples.get(), row.data(), nRowBytes)) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
        for (uint64_t i = 0; i < nRowBytes; i += static_cast<uint64_t>(nSpp))
            for (int32_t c = 0; c < nSpp; ++c) {
                int32_t const v = row[i + static_cast<uint64_t>(c)];
                nMin[c] = std::min(nMin[c], v);
                nMax[c] = std::max(nMax[c], v);
            }
    }
    // The midpoint of the page's range serves blocks that no contrast reaches: gray samples from
    // 20 to 240 give 20 + 220 / 2 = 130. For colour it is taken per component before the luminance
    // is formed.
    int32_t nDefault;
    if (nSpp == 3) {
        unsigned char middle[3];
        for (int32_t c = 0; c < 3; ++c)
            middle[c] = static_cast<unsigned char>(nMin[c] + (nMax[c] - nMin[c]) / 2);
        nDefault = COcrHelper::CalculateLuminance(middle);
    } else {
        nDefault = nMin[0] + (nMax[0] - nMin[0]) / 2;
    }

    // One cell per 8 x 8 block, rounded up: a width of 20 gives 3 columns.
    CMatrix<unsigned char> map((nWidth + 7) / 8, (nHeight + 7) / 8);
    // The rewind belongs here because DetermineLocalThresholds starts reading without resetting
    // the samples itself.
    if (!pSamples->Reset() || !DetermineLocalThresholds(map, nDefault)) {
        RUV_LOG_ERROR("Couldn't calculate local thresholds.");
        return false;
    }

    pSamples = m_pPage->GetSamples();
    if (!pSamples || !pSamples->Reset()) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    delete m_pMask;
    m_pMask = new COCRImage();
    if (!m_pMask->Allocate(nWidth, nHeight, 1)) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }
    // The mask carries no resolution of its own; the document processor writes it with that of the
    // page image.
    m_pMask->m_dXResolution = 0;
    m_pMask->m_dYResolution = 0;
    for (int32_t y = 0; y < nHeight; ++y) {
        if (!ReadExactly(pSamples.get(), row.data(), nRowBytes)) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
        unsigned char* pOut = m_pMask->m_pSamples + static_cast<uint64_t>(y) * static_cast<uint64_t>(m_pMask->m_nBytesPerRow);
        for (int32_t x = 0; x < nWidth; ++x)
            if (PixelValue(row.data(), x, nSpp) >= map.At(x / 8, y / 8))
                pOut[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }

    if (m_bRecognizePictures) {
        CPictureMaskFiller filler;
        if (!filler.Fill(&m_result, m_pMask)) {
            RUV_LOG_ERROR("Couldn't fill mask behind picture region.");
            return false;
        }
    }
    return true;
}

// Fills the map with one threshold per block; 0 stands for "not known yet" until the default is
// put in. The map's columns must not exceed the page's blocks, or the block loop would read past
// the row.
bool CInternalEngine::DetermineLocalThresholds(CMatrix<unsigned char>& map, int32_t nDefault)
{
    if (!m_pPage)
        return false;
    int32_t const nWidth = m_pPage->GetWidth();
    int32_t const nSpp = m_pPage->GetSamplesPerPixel();
    int32_t const nCols = map.GetWidth();
    int32_t const nRows = map.GetHeight();
    TStreamPtr pSamples = m_pPage->GetSamples();
    uint64_t const nRowBytes = static_cast<uint64_t>(std::max(nWidth, 0)) * static_cast<uint64_t>(std::max(nSpp, 0));
    std::vector<unsigned char> band;
    if (!pSamples || (nSpp != 1 && nSpp != 3) || nCols > (nWidth + 7) / 8) {
        RUV_LOG_ERROR(kReadFailed);
        return false;
    }

    // 1. Block thresholds from the two-class split of every block with contrast; the last
    // block row and column (perhaps partial) are left to the spreading.
    if (nRows >= 2) {
        if (!Allocate(band, 8 * nRowBytes)) {
            RUV_LOG_ERROR(kReadFailed);
            return false;
        }
        for (int32_t by = 0; by < nRows - 1; ++by) {
            if (!ReadExactly(pSamples.get(), band.data(), 8 * nRowBytes)) {
                RUV_LOG_ERROR(kReadFailed);
                return false;
            }
            // Leaving out the last column keeps x inside the row: at width 20 the blocks 0 and 1
            // cover pixels 0 to 15.
            for (int32_t bx = 0; bx < nCols - 1; ++bx) {
                unsigned char values[64];
                for (int32_t y = 0; y < 8; ++y)
                    for (int32_t x = 0; x < 8; ++x)
                        values[8 * y + x] = static_cast<unsigned char>(
                            PixelValue(band.data() + static_cast<uint64_t>(y) * nRowBytes, 8 * bx + x, nSpp));
                unsigned char nThreshold = 0;
                if (COcrHelper::CalculateVariance(values, 64) > 200) {
                    int32_t nSplit = 31;
                    // The split index is meant for sorted order: values up to it form the dark
                    // class. With 60 at the split and 200 after it the threshold is 130.
                    COcrHelper::GetDoubleVariance(values, nSplit);
                    std::sort(values, values + 64);
                    nThreshold = static_cast<unsigned char>((values[nSplit] + values[nSplit + 1]) / 2);
                }
                map.At(bx, by) = nThreshold;
            }
        }
    }

    // 2. Spreading into blocks without contrast, from the map as it was before each pass.
    if (nRows >= 3 && nCols >= 3) {
        CMatrix<unsigned char> before(nCols, nRows);
        // Each pass carries thresholds one block further, so five passes bridge at most five
        // blocks. Reading from the copy keeps the outcome independent of scan order.
        for (int32_t nPass = 0; nPass < 5; ++nPass) {
            std::copy(map.GetData(), map.GetData() + map.GetSize(), before.GetData());
            for (int32_t y = 1; y < nRows - 1; ++y)
                for (int32_t x = 1; x < nCols - 1; ++x) {
                    if (before.At(x, y) != 0)
                        continue;
                    int32_t nSum = 0;
                    int32_t nCount = 0;
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx) {
                            int32_t const v = (dx || dy) ? before.At(x + dx, y + dy) : 0;
                            if (v != 0) {
                                nSum += v;
                                ++nCount;
                            }
                        }
                    // Unknown neighbours are left out of the mean: 120 and 131 alone give 251 / 2
                    // = 125.
                    if (nCount)
                        map.At(x, y) = static_cast<unsigned char>(nSum / nCount);
                }
        }
    }

    // 3. Border, then the default for what is still open.
    if (nRows >= 2)
        for (int32_t x = 0; x < nCols; ++x) {
            if (map.At(x, 0) == 0)
                map.At(x, 0) = map.At(x, 1);
            if (map.At(x, nRows - 1) == 0)
                map.At(x, nRows - 1) = map.At(x, nRows - 2);
        }
    // The corners were handled with the rows above, before these columns are filled, so a corner
    // with nothing to copy falls to the default.
    if (nCols >= 2)
        for (int32_t y = 1; y < nRows - 1; ++y) {
            if (map.At(0, y) == 0)
                map.At(0, y) = map.At(1, y);
            if (map.At(nCols - 1, y) == 0)
                map.At(nCols - 1, y) = map.At(nCols - 2, y);
        }
    unsigned char const nFill = static_cast<unsigned char>(std::clamp(nDefault, 0, 255));
    for (uint64_t i = 0; i < map.GetSize(); ++i)
        if (map.GetData()[i] == 0)
            map.GetData()[i] = nFill;

    // 4. Smoothing.
    int32_t const n = std::min(nCols, nRows);
    if (n <= 3) {
        RUV_LOG_INFO("Image too small in order to apply filtering on its mask.");
        return true;
    }
    CMatrix<unsigned char> kernel;
    // The argument is half the smaller side up to 11 blocks, then 5: a side of 8 gives 4. Maps of
    // up to 3 blocks have already returned unsmoothed.
    COcrHelper::GetFilterMatrix(kernel, n > 11 ? 5 : n / 2);
    COcrHelper::Filtering(map, kernel, -1);
    return true;
}

} // namespace TIFF
