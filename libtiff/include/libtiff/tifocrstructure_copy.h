// Copies the page elements of one recognition result into another, rebuilding the tree
// from the leaves upward: the leaf hooks copy nothing, so a copier that is meant to copy
// text or barcodes derives from this one and overrides them; containers that end up
// empty are dropped, pictures and table cells are always kept.
#pragma once

#include <libtiff/tifocrstructure.h>

namespace TIFF {

class COcrCopier : public IOcrVisitor {
public:
    COcrCopier() = default;
    // Deletes a copy nobody took. Not virtual: a copier is not deleted through its base.
    ~COcrCopier();
    COcrCopier(COcrCopier const&) = delete;
    COcrCopier& operator=(COcrCopier const&) = delete;

    void Visit(COCRResult& element) override;
    void Visit(COcrHeader& element) override;
    void Visit(COcrFooter& element) override;
    void Visit(COcrPageSection& element) override;
    void Visit(COcrArtifact& element) override;
    void Visit(COcrIncutGroup& element) override;
    void Visit(COcrIncut& element) override;
    void Visit(COcrFootnote& element) override;
    void Visit(COcrPicture& element) override;
    void Visit(COcrBarcode& element) override;
    void Visit(COcrTable& element) override;
    void Visit(COcrTableRow& element) override;
    void Visit(COcrTableCell& element) override;
    void Visit(COcrCaption& element) override;
    void Visit(COcrText& element) override;
    void Visit(COcrList& element) override;
    void Visit(COcrListItem& element) override;
    void Visit(COcrHeading& element) override;
    void Visit(COcrParagraph& element) override;
    void Visit(COcrWord& element) override;
    void Visit(COcrTextFragment& element) override;

    // Appends copies of the source's page elements after the destination's; nothing
    // else of either result changes.
    virtual void Copy(COCRResult& source, COCRResult& destination);

    // A new element of the same class, or null to leave it out.
    virtual COcrHeader* OnCopy(COcrHeader& element);
    virtual COcrFooter* OnCopy(COcrFooter& element);
    virtual COcrPageSection* OnCopy(COcrPageSection& element);
    virtual COcrArtifact* OnCopy(COcrArtifact& element);
    virtual COcrIncutGroup* OnCopy(COcrIncutGroup& element);
    virtual COcrIncut* OnCopy(COcrIncut& element);
    virtual COcrFootnote* OnCopy(COcrFootnote& element);
    virtual COcrPicture* OnCopy(COcrPicture& element);
    virtual COcrBarcode* OnCopy(COcrBarcode& element);
    virtual COcrTable* OnCopy(COcrTable& element);
    virtual COcrTableRow* OnCopy(COcrTableRow& element);
    virtual COcrTableCell* OnCopy(COcrTableCell& element);
    virtual COcrCaption* OnCopy(COcrCaption& element);
    virtual COcrText* OnCopy(COcrText& element);
    virtual COcrList* OnCopy(COcrList& element);
    virtual COcrListItem* OnCopy(COcrListItem& element);
    virtual COcrHeading* OnCopy(COcrHeading& element);
    virtual COcrParagraph* OnCopy(COcrParagraph& element);
    virtual COcrWord* OnCopy(COcrWord& element);
    virtual COcrTextFragment* OnCopy(COcrTextFragment& element);

protected:
    // The children of the source, each accepting the copier, appended to the copy as
    // TChild when they give one.
    template <class TChild, class TSource, class TCopy>
    void CopyChildren(TSource& source, TCopy& copy);
    // Takes the last copy as a TChild (deleted when it is not one); null when none.
    template <class TChild>
    TChild* TakeLast();

private:
    IOcrElement* m_pLast = nullptr;
    bool m_bTable = false;
};

} // namespace TIFF
