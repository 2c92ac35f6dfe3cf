// Page images for recognition engines (their TIFF load and save), image descriptions,
// the samples stream, jobs and the engine guard.
#include <libtiff/tifocrengine.h>

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruverror.h>

#include <cstring>

namespace TIFF {

namespace {

// "OCR error: '%msg%'."
constexpr TPDFErrorCode kOcrError = static_cast<TPDFErrorCode>(0x8A0E0002u);

unsigned short const s_szEmpty[] = {0};

// Turns the engine's own last message into the library-wide last error. A null engine or a null
// description becomes an empty message, so callers may pass whatever they hold, as COcrJob::Post
// does with a null engine.
void SetEngineError(COCREngine* pEngine)
{
    unsigned short const* szMessage = pEngine != nullptr ? pEngine->GetLastErrorDescription() : nullptr;
    RUV::IError::s_lastError.Replace(new RUV::CError(kOcrError, "msg", szMessage != nullptr ? szMessage : s_szEmpty));
}

void ClearLastError()
{
    // Success is recorded as an error object with code 0, which replaces whatever an earlier call
    // left behind.
    RUV::IError::s_lastError.Replace(new RUV::CError(0));
}

} // namespace

// ---------------------------------------------------------------------------
// Images.

COCRImage::~COCRImage()
{
    FreeSamples();
}

void COCRImage::FreeSamples() noexcept
{
    delete[] m_pSamples;
    // The pointer is reset so that a second call, for instance from the destructor, deletes
    // nothing.
    m_pSamples = nullptr;
}

// Computed from the row size and height alone. It doesn't tell whether samples are allocated, so
// users of m_pSamples test the pointer as well.
uint64_t COCRImage::GetSampleSize() const noexcept
{
    if (m_nBytesPerRow <= 0 || m_nHeight <= 0)
        return 0;
    return static_cast<uint64_t>(m_nBytesPerRow) * static_cast<uint64_t>(m_nHeight);
}

bool COCRImage::Allocate(int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel)
{
    if (nWidth <= 0 || nHeight <= 0 || nBitsPerPixel <= 0 || nBitsPerPixel > 32)
        return false;
    // Rows are rounded up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes, 10
    // pixels of 24 bits give 30. The product is taken in 64 bits because 32 * nWidth may not fit
    // in 32.
    int64_t const nBytesPerRow = (static_cast<int64_t>(nBitsPerPixel) * nWidth + 7) / 8;
    if (nBytesPerRow > INT32_MAX)
        return false;
    uint64_t const nSize = static_cast<uint64_t>(nBytesPerRow) * static_cast<uint64_t>(nHeight);
    if (nSize > kMaxSampleBytes)
        return false;
    // The new buffer is obtained, zero-filled, before the old one is released. If the allocation
    // throws, the image keeps its former samples and dimensions.
    unsigned char* pSamples = new unsigned char[nSize]();
    FreeSamples();
    m_pSamples = pSamples;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nBitsPerPixel = nBitsPerPixel;
    m_nBytesPerRow = static_cast<int32_t>(nBytesPerRow);
    m_bModified = true;
    return true;
}

// Writes the image as a document of one page. The tags have to describe the layout of m_pSamples
// exactly, because the rows are handed over without conversion.
bool COCRImage::SaveToTiff(RUV::IBasicStream<unsigned char>* pStream, bool bCompress)
{
    if (pStream == nullptr || !pStream->IsValid())
        return false;
    RUV::CObjectPtr<CDocument> pDocument(new CDocument(pStream, nullptr, true));
    if (!pDocument->IsValid())
        return false;
    RUV::CObjectPtr<CPage> pPage(pDocument->CreatePage());
    if (!pPage)
        return false;
    // In TIFF, subfile type 2 marks a single page of a multi-page document, which is why a page
    // number goes with it.
    pPage->SetNewSubfileType(2);
    pPage->SetPageNumber(0, pPage->GetPageTotal());
    pPage->SetSize(m_nWidth, m_nHeight);
    pPage->SetResolution(m_dXResolution, m_dYResolution);
    // A depth of 24 is split into three samples of 8 bits, while 1 and 8 bits stay one gray sample
    // where zero is black. LoadFromTiff accepts these same three layouts.
    if (m_nBitsPerPixel == 24) {
        pPage->SetBitsPerSample(8);
        pPage->SetSamplesPerPixel(3);
        pPage->SetPhotometric(eRGB);
    } else if (m_nBitsPerPixel == 1) {
        pPage->SetBitsPerSample(1);
        pPage->SetSamplesPerPixel(1);
        pPage->SetPhotometric(eBlackIsZero);
    } else {
        pPage->SetBitsPerSample(8);
        pPage->SetSamplesPerPixel(1);
        pPage->SetPhotometric(eBlackIsZero);
    }
    if (bCompress) {
        pPage->SetCompression(eDeflate);
        pPage->SetQuality(50);
    } else {
        pPage->SetCompression(eCompressionNone);
    }
    // The stream reads straight from this image's buffer and holds no copy, so the samples must
    // not be freed or reallocated before Write has returned.
    RUV::CObjectPtr<COcrImageSamplesStream> pSamples(new COcrImageSamplesStream(*this));
    pPage->SetData(pSamples.get(), true);
    return pPage->Write();
}

// Accepts only a narrow set of pages and checks all of it before touching a member, so a refused
// page leaves the image as it was.
bool COCRImage::LoadFromTiff(RUV::IBasicStream<unsigned char>* pStream)
{
    if (pStream == nullptr || !pStream->IsValid())
        return false;
    RUV::CObjectPtr<CDocument> pDocument(new CDocument(pStream, nullptr, false));
    // Exactly one page is required, and pages are counted from 1 here.
    if (!pDocument->IsValid() || pDocument->GetPageCount() != 1)
        return false;
    RUV::CObjectPtr<CPage> pPage(pDocument->GetPage(1));
    if (!pPage || !pPage->IsValid())
        return false;
    int32_t const nPhotometric = pPage->GetPhotometric();
    int32_t const nBits = pPage->GetBitsPerSample();
    int32_t const nSamples = pPage->GetSamplesPerPixel();
    // The directory reader takes a bilevel gray page as one sample whatever the file
    // says; a page that declares more is refused as the file states it.
    CEntry const* pSamplesEntry = pPage->GetDirectory().GetEntry(eSamplesPerPixel);
    if (nBits == 1 && pSamplesEntry != nullptr && pSamplesEntry->m_nValue != 1)
        return false;
    // The sample count of 8-bit pages is left open at this point; the depth test further down
    // narrows it. Three samples of 8 bits give 24 and pass, two give 16 and are refused.
    bool const bAccepted = (nPhotometric == eBlackIsZero && nBits == 1 && nSamples == 1) ||
                           (nPhotometric == eBlackIsZero && nBits == 8) || (nPhotometric == eRGB && nBits == 8);
    if (!bAccepted || pPage->GetExtraSampleCount() != 0)
        return false;
    int32_t const nOrientation = pPage->GetOrientation();
    // Samples are copied in stored order without turning them. Orientation 1 is TIFF's normal one,
    // top row first and left to right, and 0 is let through the same way.
    if (nOrientation != 0 && nOrientation != 1)
        return false;
    int64_t const nBitsPerPixel = static_cast<int64_t>(nBits) * nSamples;
    // Engines know only these depths; 8-bit pages of 2 or 4 samples without extra
    // samples would hand them rows they cannot read.
    if (nBitsPerPixel != 1 && nBitsPerPixel != 8 && nBitsPerPixel != 24)
        return false;
    int32_t const nWidth = pPage->GetWidth();
    int32_t const nHeight = pPage->GetHeight();
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    int64_t const nBytesPerRow = (nBitsPerPixel * nWidth + 7) / 8;
    // The row size is tested first, then the total. Both factors fit in 32 bits by then, so the
    // 64-bit product can't wrap around before it is compared with the limit.
    if (nBytesPerRow > INT32_MAX ||
        static_cast<uint64_t>(nBytesPerRow) * static_cast<uint64_t>(nHeight) > kMaxSampleBytes)
        return false;
    uint64_t const nSize = static_cast<uint64_t>(nBytesPerRow) * static_cast<uint64_t>(nHeight);

    // From here on the previous content is given up. If reading fails below, the image keeps the
    // new dimensions, with samples that are zero or only partly filled, so a caller must not use
    // it after a false result.
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nBitsPerPixel = static_cast<int32_t>(nBitsPerPixel);
    m_nBytesPerRow = static_cast<int32_t>(nBytesPerRow);
    m_dXResolution = pPage->GetXResolution();
    m_dYResolution = pPage->GetYResolution();
    m_bModified = true;
    FreeSamples();
    m_pSamples = new unsigned char[nSize]();

    TStreamPtr pData = pPage->GetSamples();
    if (!pData || !pData->IsValid())
        return false;
    uint64_t nRead = 0;
    // A read may deliver less than asked for, so it is repeated until the buffer is full. A count
    // of 0 ends the loop, and so does one larger than the space left, which would otherwise push
    // nRead past the end.
    while (nRead < nSize) {
        uint64_t const n = pData->Read(m_pSamples + nRead, nSize - nRead);
        if (n == 0 || n > nSize - nRead)
            break;
        nRead += n;
    }
    // A short page counts as a failure; the missing tail stays zero.
    return nRead == nSize;
}

// ---------------------------------------------------------------------------
// Image descriptions.

COCRImageDescr::COCRImageDescr(COCRImage const& image, unsigned short const* szName)
    : m_nWidth(image.m_nWidth),
      m_nHeight(image.m_nHeight),
      m_dXResolution(image.m_dXResolution),
      m_dYResolution(image.m_dYResolution),
      m_nOrientation(image.m_nOrientation),
      m_dSkew(image.m_dSkew)
{
    SetName(szName);
}

// Copies up to the terminator, nCount units or kNameSize - 1 units, whichever comes first. A
// negative nCount means no limit besides the array, and a null name gives an empty one.
void COCRImageDescr::SetName(unsigned short const* szName, int64_t nCount)
{
    int64_t n = 0;
    if (szName != nullptr) {
        int64_t const nLimit = nCount >= 0 && nCount < kNameSize - 1 ? nCount : kNameSize - 1;
        while (n < nLimit && szName[n] != 0) {
            m_szName[n] = szName[n];
            ++n;
        }
    }
    // The whole rest of the array is cleared, not just one terminator, so nothing of a longer
    // earlier name remains. Since n is at most kNameSize - 1, at least one zero is written.
    std::memset(m_szName + n, 0, static_cast<std::size_t>(kNameSize - n) * sizeof(unsigned short));
}

// ---------------------------------------------------------------------------
// The samples stream.

COcrImageSamplesStream::COcrImageSamplesStream(COCRImage const& image)
    : COcrImageSamplesStream(image.m_pSamples, image.m_pSamples != nullptr ? image.GetSampleSize() : 0)
{
}

// Borrows the range and never frees it, so the memory must outlive the stream. With a null start
// the end is null too, which makes the length 0 and every read empty.
COcrImageSamplesStream::COcrImageSamplesStream(unsigned char const* pStart, uint64_t nSize)
    : m_pStart(pStart), m_pPosition(pStart), m_pEnd(pStart != nullptr ? pStart + nSize : nullptr)
{
}

COcrImageSamplesStream::~COcrImageSamplesStream() = default;

bool COcrImageSamplesStream::OnIsValid() const
{
    return m_pStart != nullptr;
}

int64_t COcrImageSamplesStream::OnGetLength() const
{
    return m_pEnd - m_pStart;
}

bool COcrImageSamplesStream::OnIsSeekable() const
{
    return true;
}

bool COcrImageSamplesStream::OnReset()
{
    m_pPosition = m_pStart;
    return true;
}

bool COcrImageSamplesStream::OnSkip(uint64_t nCount)
{
    // Moves are kept inside the range, so that reads never leave it.
    uint64_t const nLeft = static_cast<uint64_t>(m_pEnd - m_pPosition);
    // The count is compared with what is left before it is added, so a huge value can't carry the
    // pointer past the end. With 10 bytes left, skipping 25 stops at the end and still reports
    // success.
    m_pPosition = nCount >= nLeft ? m_pEnd : m_pPosition + nCount;
    return true;
}

int64_t COcrImageSamplesStream::OnTell() const
{
    return m_pPosition - m_pStart;
}

bool COcrImageSamplesStream::OnSeek(int64_t nPosition)
{
    int64_t const nLength = m_pEnd - m_pStart;
    // Negative positions count from the end, and the result is clamped to the range. For a length
    // of 100, -10 goes to 90, -150 to 0 and 250 to 100.
    int64_t const nTarget = nPosition >= 0 ? nPosition : nLength + nPosition;
    m_pPosition = m_pStart + (nTarget < 0 ? 0 : nTarget > nLength ? nLength : nTarget);
    return true;
}

uint64_t COcrImageSamplesStream::OnGetPreferredBufferSize() const
{
    return 8192;
}

uint64_t COcrImageSamplesStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (pBuffer == nullptr || m_pPosition >= m_pEnd)
        return 0;
    uint64_t const nLeft = static_cast<uint64_t>(m_pEnd - m_pPosition);
    uint64_t const n = nCount < nLeft ? nCount : nLeft;
    std::memcpy(pBuffer, m_pPosition, n);
    m_pPosition += n;
    return n;
}

uint64_t COcrImageSamplesStream::OnWrite(unsigned char const*, uint64_t)
{
    // The stream is read-only: nothing is taken, and the returned count says so.
    return 0;
}

bool COcrImageSamplesStream::OnIsFile() const
{
    return false;
}

char const* COcrImageSamplesStream::OnGetFileName() const
{
    return nullptr;
}

RUV::IBasicStream<unsigned char>* COcrImageSamplesStream::OnDuplicate()
{
    return nullptr;
}

// ---------------------------------------------------------------------------
// Jobs.

COcrJob::~COcrJob()
{
    // Token 0 means that no job is held. Otherwise the engine is called here, so it has to outlive
    // the job.
    if (m_pEngine != nullptr && m_token != 0)
        m_pEngine->Clear(m_token);
}

bool COcrJob::Post(COCREngine* pEngine, COCRImage* pImage, bool bFlag)
{
    m_pEngine = pEngine;
    m_token = pEngine != nullptr ? pEngine->Post(pImage, bFlag) : 0;
    // A null engine and a refused post both end up as token 0 and share this path.
    if (m_token == 0) {
        SetEngineError(pEngine);
        return false;
    }
    ClearLastError();
    return true;
}

int32_t COcrJob::Poll(bool bFlag)
{
    // State 2 stands for failure, so a job without an engine reports the same state as a failed
    // recognition.
    if (m_pEngine == nullptr) {
        SetEngineError(nullptr);
        return 2;
    }
    int32_t const nState = m_pEngine->Poll(m_token, bFlag);
    if (nState == 2)
        SetEngineError(m_pEngine);
    else
        ClearLastError();
    return nState;
}

COCRResult* COcrJob::GetResult()
{
    return m_pEngine != nullptr ? m_pEngine->GetResult(m_token) : nullptr;
}

COCRImage* COcrJob::GetImage()
{
    return m_pEngine != nullptr ? m_pEngine->GetImage(m_token) : nullptr;
}

COCRImage* COcrJob::GetMask()
{
    return m_pEngine != nullptr ? m_pEngine->GetMask(m_token) : nullptr;
}

void COcrJob::Clear()
{
    // Engine and token are reset together, so the destructor doesn't clear the job twice and the
    // getters return null afterwards.
    if (m_pEngine != nullptr && m_token != 0) {
        m_pEngine->Clear(m_token);
        m_pEngine = nullptr;
        m_token = 0;
    }
}

// ---------------------------------------------------------------------------
// The engine guard.

COCREngineGuard::COCREngineGuard(IOCRPlugin* pPlugin, unsigned short const* szParams) : m_pPlugin(pPlugin)
{
    if (m_pPlugin != nullptr)
        m_pEngine = m_pPlugin->CreateEngine(szParams);
}

COCREngineGuard::~COCREngineGuard()
{
    ReleaseEngine();
}

COCREngineGuard& COCREngineGuard::operator=(COCREngine* pEngine)
{
    // Assigning the engine already held must do nothing, or the guard would destroy it and keep
    // the dead pointer. Any other engine is owned from here on and is later destroyed through
    // m_pPlugin if there is one.
    if (pEngine != m_pEngine) {
        ReleaseEngine();
        m_pEngine = pEngine;
    }
    return *this;
}

void COCREngineGuard::ReleaseEngine() noexcept
{
    // The member is emptied before the engine is destroyed, so the guard never holds a pointer to
    // a dying engine.
    COCREngine* pEngine = m_pEngine;
    m_pEngine = nullptr;
    if (pEngine == nullptr)
        return;
    // An engine made by a plug-in goes back to that plug-in, whose library allocated it. Only
    // without a plug-in is it deleted directly.
    if (m_pPlugin != nullptr)
        m_pPlugin->DestroyEngine(pEngine);
    else
        delete pEngine;
}

} // namespace TIFF
