/*
 * Copies a range of pages from one document into another, keeping the image data as it is encoded
 * where the two files allow it. CopyPages numbers the pages and hands each to OnCopyPage, which
 * copies the image and then links its directory into the target. OnCopyImage calls itself for
 * sub-images first, because a parent's directory stores the offset of its first sub-image. It then
 * takes one of three routes: old-style JPEG data is rebuilt, samples of the other byte order are
 * encoded again, and the rest is copied entry by entry. The page counter and the path of images
 * being copied are shared by these steps.
 */
#include <libtiff/tifcopy.h>
#include <libtiff/tifjpeg.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <algorithm>

namespace TIFF {

using RUV::CBufferedOutputStream;
using RUV::CObjectPtr;

namespace {

// Sub-image chains longer than this are damage.
constexpr size_t kMaxChain = 256;

} // namespace

CDocumentCopier::CDocumentCopier(CDocument* pTarget) : m_pTarget(pTarget) {}

CDocumentCopier::~CDocumentCopier() = default;

bool CDocumentCopier::OnIsValid() const
{
    return m_pTarget.IsValid();
}

// Page numbers count from 1, and 0 is refused. Any other number outside the document stands for
// its last page, so with 5 pages (2, -1) copies pages 2 to 5 and (9, 9) copies page 5. The order
// is checked after this adjustment: (9, 3) becomes (5, 3) and fails.
bool CDocumentCopier::CopyPages(CDocument* pSource, int32_t nFirst, int32_t nLast)
{
    if (nFirst == 0 || nLast == 0 || !pSource || !m_pTarget)
        return false;
    int32_t const n = pSource->GetPageCount();
    if (n <= 0)
        return false;
    if (nFirst < 1 || nFirst > n)
        nFirst = n;
    if (nLast < 1 || nLast > n)
        nLast = n;
    if (nLast < nFirst)
        return false;
    for (int32_t i = nFirst; i <= nLast; ++i) {
        // A page that can't be read is skipped without using up a number, so the copied pages stay
        // numbered without gaps. The result can therefore be true although fewer pages were copied
        // than asked for.
        CObjectPtr<CPage> pSourcePage(pSource->GetPage(i));
        if (!pSourcePage || !pSourcePage->IsValid())
            continue;
        CObjectPtr<CPage> pTargetPage(m_pTarget->CreatePage());
        if (!pTargetPage)
            return false;
        pTargetPage->SetPageNumber(m_nPageCounter, 0);
        // Raised before the copy starts, so throughout OnCopyPage the number of the current page
        // is m_nPageCounter - 1. Sub-images rely on this too. As a member, the counter runs on
        // when CopyPages is called again.
        ++m_nPageCounter;
        if (!OnCopyPage(pTargetPage.get(), pSourcePage.get()))
            return false;
    }
    return true;
}

bool CDocumentCopier::OnCopyPage(CPage* pTarget, CPage* pSource)
{
    if (!OnCopyImage(pTarget, pSource))
        return false;
    // The offset is asked for after OnCopyImage, which has written the directory by then; before
    // that there is no final position to link to.
    return m_pTarget->UpdateIFDOffset(pTarget->GetDirectory().GetOffset());
}

bool CDocumentCopier::OnCopyImage(CImage* pTarget, CImage* pSource)
{
    if (!pTarget || !pSource || !m_pTarget)
        return false;
    // A sub-image pointing back at an image being copied, or nesting without end, is
    // refused instead of followed.
    int64_t const nOffset = pSource->GetDirectory().GetOffset();
    if (m_path.size() >= static_cast<size_t>(kMaxDepth) ||
        std::find(m_path.begin(), m_path.end(), nOffset) != m_path.end())
        return false;
    // The path holds the images from the page down to the current one, not all those visited. Two
    // parents may thus share a sub-image, which is then copied twice, while an image nested inside
    // itself is refused.
    m_path.push_back(nOffset);
    // Popping in a destructor covers each return below, so a failed copy leaves no stale offset
    // that would make a later page look like a loop.
    struct SPop {
        std::vector<int64_t>& path;
        ~SPop() { path.pop_back(); }
    } pop{m_path};

    if (CObjectPtr<CImage> pFirst = pSource->GetSubImage(0)) {
        std::vector<CObjectPtr<CImage>> chain;
        std::vector<int64_t> seen;
        for (CObjectPtr<CImage> p = pFirst; p; p = p->GetNextImage()) {
            int64_t const nSub = p->GetDirectory().GetOffset();
            // Unlike a loop in the nesting, a loop along the chain is no failure: the images
            // gathered so far are still copied. A chain A, B, A gives A and B.
            if (std::find(seen.begin(), seen.end(), nSub) != seen.end() || chain.size() >= kMaxChain)
                break;
            seen.push_back(nSub);
            chain.push_back(p);
        }
        CObjectPtr<CImage> pLater;
        // Back to front, since an image's directory holds the offset of its successor, which must
        // be written already. For A, B, C the order is C, B, A, and pLater ends as A, whose offset
        // goes into the parent's entry. The chain holds at least pFirst here, so pLater is not
        // null after the loop.
        for (size_t i = chain.size(); i-- > 0;) {
            CObjectPtr<CImage> pNew(new CImage(m_pTarget.get()));
            if (pLater)
                pNew->SetNextImage(pLater.get());
            if (!OnCopyImage(pNew.get(), chain[i].get()))
                return false;
            pLater = pNew;
        }
        CEntry* pEntry = pTarget->GetDirectory().AddEntry(eSubIFDs, eLong);
        pEntry->m_nValue = static_cast<uint32_t>(pLater->GetDirectory().GetOffset());
    }
    if (pSource->GetCompression() == eOJPEG)
        return CopyOldStyleJPEG(pTarget, pSource);
    // Compressed 16- and 32-bit samples hold the byte order of their file: between
    // files of different orders they are decoded, turned and encoded again.
    int32_t const nBits = pSource->GetBitsPerSample();
    RUV::CBufferedInputStream const* pInput = pSource->GetInput();
    if ((nBits == 16 || nBits == 32) && pSource->GetCompression() > eCompressionNone && pInput &&
        pInput->IsBigEndian() != m_pTarget->GetOutputStream()->IsBigEndian()) {
        int32_t const nPredictor = pSource->GetPredictor();
        if (!pTarget->Copy(pSource, true))
            return false;
        pTarget->SetPredictor(nPredictor);
        pTarget->SetPageNumber(pSource->GetPageNumber() >= 0 ? m_nPageCounter - 1 : -1, 0);
        // The qualified call runs CImage's own Write even when the target is a page; linking the
        // page is left to OnCopyPage.
        return pTarget->CImage::Write();
    }
    return pTarget->GetDirectory().Copy(&pSource->GetDirectory(), m_pTarget->GetOutputStream(), pSource->GetInput(),
                                        m_nPageCounter - 1);
}

bool CDocumentCopier::CopyOldStyleJPEG(CImage* pTarget, CImage* pSource)
{
    CBufferedOutputStream* pOut = m_pTarget->GetOutputStream();
    CJPEGExtractor extractor(pSource);
    TStreamPtr pJPEG = extractor.GetStream();
    if (!pJPEG || !pJPEG->IsValid())
        return false;
    CJPEGCopier copier(pTarget);
    AlignOutput(pOut);
    // The copier fills its offsets, sizes and tables while it writes the stream, so everything
    // read from it below depends on this call having run. Whether the data was usable is judged
    // from these fields.
    copier.Copy(pOut, pJPEG.get());
    int32_t const nSegments = static_cast<int32_t>(copier.m_segmentOffsets.size());
    // Data without an entropy-coded segment, or without a frame, describes no image.
    if (nSegments == 0 || copier.m_nComponents <= 0 || copier.m_nHeight <= 0 || copier.m_nWidth <= 0)
        return false;

    CDictionary& d = pTarget->GetDirectory();
    auto addShort = [&](uint16_t nTag, int32_t v) { d.AddEntry(nTag, eShort)->m_nValue = static_cast<uint32_t>(v); };
    auto addLong = [&](uint16_t nTag, int32_t v) { d.AddEntry(nTag, eLong)->m_nValue = static_cast<uint32_t>(v); };
    auto addArray = [&](uint16_t nTag, uint16_t nType, int32_t n, int32_t const* p) {
        d.AddEntry(nTag, nType)->SetIntArray(pOut, n, p);
    };
    auto addRational = [&](uint16_t nTag, double v) { d.AddEntry(nTag, eRational)->SetFloat(pOut, v); };

    int32_t const pages[2] = {m_nPageCounter - 1, 0};
    addArray(ePageNumber, eShort, 2, pages);
    if (int32_t const nType = pSource->GetNewSubfileType()) {
        addLong(eNewSubfileType, nType);
        if ((nType & 16) && pSource->GetImageLayer()[0] != 0)
            addArray(eImageLayer, eShort, 2, pSource->GetImageLayer());
    }
    addShort(eResolutionUnit, 2);
    double dX = pSource->GetXResolution();
    double dY = pSource->GetYResolution();
    // The two resolutions are replaced together, so a value of the source is never paired with one
    // from the JPEG data. With 300 by 0 in the source and a density of 200 by 200, both become
    // 200; without a density both become 0 and no resolution is written.
    if (dX == 0.0 || dY == 0.0) {
        dX = copier.m_bHasDensity ? copier.m_dXResolution : 0.0;
        dY = copier.m_bHasDensity ? copier.m_dYResolution : 0.0;
    }
    if (dX != 0.0 && dY != 0.0) {
        addRational(eXResolution, dX);
        addRational(eYResolution, dY);
    }
    if (pSource->GetXPosition() != 0.0)
        addRational(eXPosition, pSource->GetXPosition());
    if (pSource->GetYPosition() != 0.0)
        addRational(eYPosition, pSource->GetYPosition());
    int32_t const nPhotometric = pSource->GetPhotometric();
    addShort(ePhotometricInterpretation, nPhotometric);
    if (nPhotometric == eSeparated)
        addShort(eInkSet, 1);
    addShort(eCompressionTag, m_bNewStyleJPEG ? eJPEG : eOJPEG);
    // Size, component count and precision come from the JPEG frame rather than from the source's
    // tags, so that the directory agrees with the data just written. Three components of 8 bits
    // give the bit depths 8, 8, 8.
    addLong(eImageWidth, copier.m_nWidth);
    addLong(eImageLength, copier.m_nHeight);
    int32_t const nComponents = copier.m_nComponents;
    addShort(eSamplesPerPixel, nComponents);
    std::vector<int32_t> bits(static_cast<size_t>(nComponents), copier.m_nPrecision);
    addArray(eBitsPerSample, eShort, nComponents, bits.data());
    if (int32_t const nExtra = pSource->GetExtraSampleCount(); nExtra > 0) {
        std::vector<int32_t> extra(pSource->GetExtraSamples(), pSource->GetExtraSamples() + nExtra);
        addArray(eExtraSamples, eShort, nExtra, extra.data());
    }
    // The new style stores the whole JPEG stream as a single strip as high as the image. The old
    // style makes each entropy-coded segment a strip of its own and points to the stream and its
    // tables separately.
    if (m_bNewStyleJPEG) {
        addLong(eRowsPerStrip, copier.m_nHeight);
        addLong(eStripOffsets, copier.m_nJPEGStart);
        addLong(eStripByteCounts, copier.m_nJPEGLength);
    } else {
        addShort(eJPEGProc, 1);
        addLong(eJPEGInterchangeFormat, copier.m_nJPEGStart);
        addLong(eJPEGInterchangeFormatLength, copier.m_nJPEGLength);
        addShort(eJPEGRestartInterval, std::max(copier.m_nRestartInterval, 0));
        int32_t const nTables = std::min(nComponents, 8);
        std::vector<int32_t> q(static_cast<size_t>(nTables)), dc(static_cast<size_t>(nTables)),
            ac(static_cast<size_t>(nTables));
        for (int32_t c = 0; c < nTables; ++c) {
            CJPEGCopier::SComponent const& comp = copier.m_aComponents[c];
            // The lists have one table offset per component, so components sharing a table repeat
            // its offset. The mask keeps a selector from a damaged frame within the four slots.
            q[static_cast<size_t>(c)] = copier.m_anQuantTables[comp.m_nQuantTable & 3];
            dc[static_cast<size_t>(c)] = copier.m_anDCTables[comp.m_nDCTable & 3];
            ac[static_cast<size_t>(c)] = copier.m_anACTables[comp.m_nACTable & 3];
        }
        addArray(eJPEGQTables, eLong, nTables, q.data());
        addArray(eJPEGDCTables, eLong, nTables, dc.data());
        addArray(eJPEGACTables, eLong, nTables, ac.data());
        addLong(eRowsPerStrip, copier.GetRowsPerSegment());
        addArray(eStripOffsets, eLong, nSegments, copier.m_segmentOffsets.data());
        addArray(eStripByteCounts, eLong, nSegments, copier.m_segmentByteCounts.data());
    }
    if (nPhotometric == eYCbCr) {
        double coefficients[3] = {0.299, 0.587, 0.114};
        if (CEntry const* p = pSource->GetDirectory().GetEntry(eYCbCrCoefficients); p && p->m_nCount >= 3) {
            // Read into a separate array, so that a read failing halfway leaves the default
            // coefficients whole.
            double v[3] = {0, 0, 0};
            if (p->GetFloatArray(pSource->GetInput(), 3, v))
                std::copy(v, v + 3, coefficients);
        }
        d.AddEntry(eYCbCrCoefficients, eRational)->SetFloatArray(pOut, 3, coefficients);
        // The sampling factors of the first component, the luma, serve as the subsampling: 2 by 2
        // luma over 1 by 1 chroma is stored as 2, 2.
        int32_t const sampling[2] = {copier.m_aComponents[0].m_nHorizontal, copier.m_aComponents[0].m_nVertical};
        addArray(eYCbCrSubSampling, eShort, 2, sampling);
        CEntry const* pPositioning = pSource->GetDirectory().GetEntry(eYCbCrPositioning);
        addShort(eYCbCrPositioning, pPositioning ? static_cast<int32_t>(pPositioning->m_nValue) : 2);
    }
    // Comes last, as an entry added after the directory is written would not reach the file.
    return d.Write(pOut);
}

} // namespace TIFF
