// Tagging of generated content: marked-content identifiers (MCIDs) and artifacts written
// into a content stream, and the parent tree that maps each page's MCIDs back to their
// structure elements.
//
// The tagger writes through the content writer of a generator; the toolbox's content
// generator is one, so it is passed as it is. Creating the structure elements and the
// structure tree root is the producer's business.
#pragma once

#include <rudadu/splmrg/pdfsplmrg.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvobject.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace PDF {
class CContentGenerator;
} // namespace PDF

namespace PDFDOC {
class CDocument;
} // namespace PDFDOC

namespace PDF {
namespace TBX {

// Opens one marked-content sequence at a time: every opening closes the open one first,
// so the sequences of one tagger never nest. MCIDs count up from 0 over its lifetime.
// The last sequence stays open until StopTagging. A null generator writes nothing (MCIDs
// are still counted).
class CMCIDTagger : public RUV::CObject {
public:
    CMCIDTagger() = default;
    ~CMCIDTagger() override;

    // "/tag << /MCID n >> BDC" (with "/Lang (language)" when the language is neither null
    // nor empty) for the next MCID n, which is appended to the kids (may be null).
    void TagAs(PDF::CContentGenerator* pGenerator, PDF::CArrayObject* pKids, char const* szTag,
               char const* szLanguage);
    // "/Artifact << /Type /type >> BDC", or "/Artifact BMC" for a null or empty type.
    void TagAsArtifact(PDF::CContentGenerator* pGenerator, char const* szType);
    void TagAsPaginationArtifact(PDF::CContentGenerator* pGenerator) { TagAsArtifact(pGenerator, "Pagination"); }
    void TagAsLayoutArtifact(PDF::CContentGenerator* pGenerator) { TagAsArtifact(pGenerator, "Layout"); }
    void TagAsPageArtifact(PDF::CContentGenerator* pGenerator) { TagAsArtifact(pGenerator, "Page"); }
    void TagAsBackgroundArtifact(PDF::CContentGenerator* pGenerator) { TagAsArtifact(pGenerator, "Background"); }
    // "EMC" when a sequence is open; then nothing is open.
    void StopTagging(PDF::CContentGenerator* pGenerator);
    // "EMC" when a sequence is open; then one counts as open, so that the next opening
    // or StopTagging writes "EMC" first (for a sequence the caller opened itself).
    void RestartTagging(PDF::CContentGenerator* pGenerator);

    int32_t GetNextMCID() const noexcept { return m_nNextMCID; }
    bool IsOpen() const noexcept { return m_bOpen; }

private:
    // Closes an open sequence and marks one open.
    void Close(PDF::CContentGenerator* pGenerator);

    int32_t m_nNextMCID = 0;
    bool m_bOpen = false;
};

// Collects per page the structure elements in the order their content was tagged, and
// builds the parent tree from them once the last page is final.
class CParentTreeTracker {
public:
    CParentTreeTracker() = default;
    ~CParentTreeTracker();
    CParentTreeTracker(CParentTreeTracker const&) = delete;
    CParentTreeTracker& operator=(CParentTreeTracker const&) = delete;

    // Appends the element to the array of the page (made on first use). Empty pointers
    // are ignored.
    void TrackStructureElement(PDF::CObjectPtr pPage, PDF::CObjectPtr pElement);
    bool HasTrackedElements() const noexcept { return !m_pages.empty(); }
    // The page's array, empty when nothing was tracked for it.
    PDF::CObjectPtr GetTrackedElements(PDF::CObject const* pPage) const;
    // A parent tree (objects in category 7) with one key per tracked page of the
    // document, in page order, each page's StructParents set to its key; pages without
    // tracked elements use no key, tracked objects that are no page are ignored.
    PDF::COutParentTree CreateParentTreeFromTrackedElements(PDFDOC::CDocument* pDocument) const;

private:
    struct SEntry {
        // Held, so that the address keying the map stays the page's.
        PDF::CObjectPtr m_pPage;
        PDF::CObjectPtr m_pElements;
    };
    std::unordered_map<PDF::CObject const*, SEntry> m_pages;
};

} // namespace TBX
} // namespace PDF
