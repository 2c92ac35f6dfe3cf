/*
 * Opens a stream as a TIFF file for reading, or starts a new one for writing, and manages the
 * chain of directories that are its pages. In reading, m_nCursor and m_nCursorPage name the next
 * directory to visit, and the page calls share and advance them. The page map remembers which page
 * each offset belongs to, so a chain that loops back is cut there. A page count of 0 means that
 * the end has not been found yet. In writing, each finished directory is linked to the one before
 * it by UpdateIFDOffset.
 */
#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/filters/ruvfilterdct.h>

namespace TIFF {

namespace {

// More pages than the document takes.
constexpr uint32_t kTooManyPages = 0x8A0D0001u;

} // namespace

using RUV::CBufferedInputStream;
using RUV::CBufferedOutputStream;

// A constructor cannot return failure, so each early return while reading leaves m_nFirstOffset at
// 0, which OnIsValid reports as invalid.
CDocument::CDocument(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pErrorContext, bool bWrite)
    : m_bWrite(bWrite), m_pErrorContext(pErrorContext)
{
    if (!RUV::IsObjectAddress(pStream))
        return;
    if (bWrite) {
        m_pOutput = new CBufferedOutputStream(pStream, false);
        m_pOutput->WriteChar('I');
        m_pOutput->WriteChar('I');
        m_pOutput->WriteShort(42);
        m_pOutput->WriteLong(0);
        // The four zero bytes at position 4 are the link to the first directory; UpdateIFDOffset
        // fills them in later.
        m_nLinkPosition = 4;
        return;
    }
    if (!pStream->Reset())
        return;
    unsigned char mark[2] = {0, 0};
    // The byte order must be known before the buffered stream is built, so the mark is read from
    // the raw stream, which is then rewound.
    if (pStream->ReadAll(mark, 2) != 2 || !pStream->Reset())
        return;
    bool bBigEndian;
    if (mark[0] == 'I' && mark[1] == 'I')
        bBigEndian = false;
    else if (mark[0] == 'M' && mark[1] == 'M')
        bBigEndian = true;
    else
        return;
    m_pInput = new CBufferedInputStream(pStream, bBigEndian, 8192);
    if (!m_pInput->Seek(2) || m_pInput->ReadShort() != 42)
        return;
    uint32_t const nFirst = static_cast<uint32_t>(m_pInput->ReadLong());
    int64_t const nLength = m_pInput->GetLength();
    if (nFirst == 0 || (nLength >= 0 && static_cast<int64_t>(nFirst) >= nLength))
        return;
    m_nFirstOffset = nFirst;
    m_nCursor = nFirst;
    m_nCursorPage = 1;
    RecordOffset(m_nFirstOffset, 1);
}

CDocument::~CDocument() = default;

bool CDocument::OnIsValid() const
{
    if (m_bWrite)
        return m_pOutput.IsValid();
    return m_nFirstOffset != 0;
}

// The page number itself is stored as the pointer value, with null meaning unknown, so pages must
// count from 1. Meeting an offset again for the same page is fine. If page 3 links back to page 1,
// the stored 1 differs from 4 and the result is false.
bool CDocument::RecordOffset(int64_t nOffset, int32_t nPage)
{
    void* pValue = m_pageMap.GetEntry(&nOffset, sizeof(nOffset));
    if (pValue)
        return reinterpret_cast<intptr_t>(pValue) == nPage;
    m_pageMap.AddEntry(&nOffset, sizeof(nOffset), reinterpret_cast<void*>(static_cast<intptr_t>(nPage)));
    return true;
}

void CDocument::EndChain(int32_t nPages)
{
    m_nCursor = 0;
    m_nPageCount = nPages;
}

int64_t CDocument::ValidateOffset(int64_t nOffset) const
{
    if (!m_pInput || nOffset < 0)
        return 0;
    int64_t const nLength = m_pInput->GetLength();
    return nLength >= 0 && nOffset > nLength ? 0 : nOffset;
}

// Finds the next link without reading the entries. Returns -1 for a damaged directory, 0 at the
// end of the chain, and otherwise the next offset. With 10 entries at offset 8, the link is at 8 +
// 2 + 120 = 130.
int64_t CDocument::SkipDictionary(int64_t nOffset)
{
    if (nOffset == 0)
        return 0;
    if (!m_pInput || nOffset < 0 || !m_pInput->Seek(nOffset))
        return -1;
    int32_t const nCount = m_pInput->ReadShort();
    if (nCount <= 0 || nCount > CDictionary::kMaxEntries)
        return -1;
    if (!m_pInput->Seek(nOffset + 2 + 12 * static_cast<int64_t>(nCount)))
        return -1;
    uint32_t const nNext = static_cast<uint32_t>(m_pInput->ReadLong());
    int64_t const nLength = m_pInput->GetLength();
    if (nLength >= 0 && static_cast<int64_t>(nNext) > nLength)
        return 0;
    return nNext;
}

// Moves the cursor to the page without reading its entries. Links lead forward only, so an earlier
// page means walking again from the first. Running off the end fixes the page count as a side
// effect.
bool CDocument::SetPage(int32_t nPage)
{
    if (nPage <= 0 || nPage > kMaxPages || m_bTooManyPages || (m_nPageCount != 0 && nPage > m_nPageCount) ||
        m_nFirstOffset == 0)
        return false;
    // A cursor that left the chain starts again from the first page.
    if (m_nCursorPage > nPage || m_nCursor == 0) {
        m_nCursor = m_nFirstOffset;
        m_nCursorPage = 1;
    }
    while (m_nCursorPage < nPage) {
        if (m_nCursor == 0) {
            m_nPageCount = m_nCursorPage - 1;
            return false;
        }
        int64_t const nNext = SkipDictionary(m_nCursor);
        if (nNext < 0) {
            // The directory under the cursor is the damaged one, so it is not counted.
            EndChain(m_nCursorPage - 1);
            return false;
        }
        m_nCursor = nNext;
        ++m_nCursorPage;
        if (m_nCursor == 0) {
            m_nPageCount = m_nCursorPage - 1;
            return false;
        }
        if (!RecordOffset(m_nCursor, m_nCursorPage)) {
            EndChain(m_nCursorPage - 1);
            return false;
        }
    }
    if (m_nCursor != 0)
        return true;
    m_nPageCount = m_nCursorPage - 1;
    return false;
}

CPage* CDocument::GetPage(int32_t nPage)
{
    if (m_nFirstOffset == 0 || nPage <= 0 || m_bTooManyPages || (m_nPageCount != 0 && nPage > m_nPageCount))
        return nullptr;
    if (!SetPage(nPage))
        return nullptr;
    m_pCurrentPage = new CPage(this);
    if (!m_pCurrentPage->Read(m_nCursor)) {
        m_pCurrentPage = nullptr;
        return nullptr;
    }
    // The directory just read already knows its successor, so asking for the pages in order never
    // walks the chain twice. The page stays in m_pCurrentPage until a later call replaces it.
    m_nCursor = m_pCurrentPage->GetDirectory().GetNextOffset();
    m_nCursorPage = nPage + 1;
    if (m_nCursor == 0) {
        m_nPageCount = nPage;
    } else if (!RecordOffset(m_nCursor, nPage + 1)) {
        EndChain(nPage);
    }
    return m_pCurrentPage.get();
}

// Continues from the cursor rather than from the first page, and keeps the result for later calls.
int32_t CDocument::GetPageCount()
{
    if (m_bWrite || m_nPageCount != 0)
        return m_nPageCount;
    if (m_nFirstOffset == 0 || m_bTooManyPages)
        return 0;
    if (m_nCursor == 0 || m_nCursorPage == 0) {
        m_nCursor = m_nFirstOffset;
        m_nCursorPage = 1;
    }
    for (;;) {
        int64_t const nNext = SkipDictionary(m_nCursor);
        if (nNext < 0) {
            // The cursor's directory is damaged: the pages before it remain.
            EndChain(m_nCursorPage - 1);
            break;
        }
        if (nNext == 0) {
            EndChain(m_nCursorPage);
            break;
        }
        if (m_nCursorPage >= kMaxPages) {
            // Another page past the limit: the file is refused, not cut.
            m_bTooManyPages = true;
            m_nCursor = 0;
            m_nCursorPage = 0;
            m_pageMap.Clear();
            try {
                RUV::IErrorContext::ReportError(m_pErrorContext, new RUV::CError(kTooManyPages, "max", "65535"));
            } catch (...) {
                // The refusal stands without its report.
            }
            return 0;
        }
        if (!RecordOffset(nNext, m_nCursorPage + 1)) {
            // The next link loops back, so the current page, which is intact, is the last one
            // counted.
            EndChain(m_nCursorPage);
            break;
        }
        m_nCursor = nNext;
        ++m_nCursorPage;
    }
    return m_nPageCount;
}

CPage* CDocument::CreatePage()
{
    return new CPage(this);
}

// Call this right after a directory has been written, while the output stands just behind its next
// link. If that position is 200, the offset goes into the previous link and 196 becomes the place
// to fill in next time.
bool CDocument::UpdateIFDOffset(int64_t nOffset)
{
    if (!m_pOutput || nOffset < 0 || nOffset > 0xFFFFFFFFll)
        return false;
    int64_t const nPosition = m_pOutput->Tell();
    if (!m_pOutput->Seek(m_nLinkPosition))
        return false;
    m_pOutput->WriteLong(static_cast<uint32_t>(nOffset));
    m_nLinkPosition = nPosition - 4;
    if (!m_pOutput->Seek(nPosition))
        return false;
    if (m_nFirstOffset == 0)
        m_nFirstOffset = nOffset;
    m_nCursor = nOffset;
    m_nPageCount = m_nCursorPage + 1;
    m_nCursorPage = m_nPageCount;
    return true;
}

// Treats the block as a small TIFF file and reads its first page. The three results are assigned
// only on success. The page belongs to pDocument and must not be used after it.
bool ReadExifProperties(unsigned char const* pData, std::size_t nSize, RUV::IErrorContext* pErrorContext,
                        int32_t& nOrientation, double& dXResolution, double& dYResolution)
{
    if (!pData || nSize < 8)
        return false;
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)));
    RUV::CObjectPtr<CDocument> pDocument(new CDocument(pStream.get(), pErrorContext, false));
    if (!pDocument->IsValid())
        return false;
    CPage* pPage = pDocument->GetPage(1);
    if (!pPage)
        return false;
    nOrientation = pPage->GetOrientation();
    dXResolution = pPage->GetXResolution();
    dYResolution = pPage->GetYResolution();
    return true;
}

namespace {

// The base library's JPEG decoder reads Exif blocks through this library.
struct SExifReaderInstaller {
    // Runs while static objects are initialised, so no explicit setup call is needed.
    SExifReaderInstaller() { RUV::SetExifReader(&ReadExifProperties); }
} const s_exifReaderInstaller;

} // namespace

} // namespace TIFF
