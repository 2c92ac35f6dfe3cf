// The recognition result copier.
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifocrstructure_copy.h>

#include <memory>

namespace TIFF {

// Rebuilds a recognition result as a second tree, pruning containers into which nothing was
// copied. CopyChildren calls Accept on a child, the matching Visit calls OnCopy for its type, and
// the new element travels back through m_pLast, which TakeLast empties before the next child. The
// copier owns whatever sits in m_pLast, so it is deleted here and before being replaced. A second
// shared member, m_bTable, lets a cell tell its enclosing table that it holds content. The walk
// moves the cursors of the source tree, so another cursor walk of the source must not overlap with
// it.
COcrCopier::~COcrCopier()
{
    delete m_pLast;
}

// Clears the member before the cast, so the copy has one owner from here on: the caller on
// success, or this method, which deletes a copy of a type the target container cannot hold. Such a
// child is dropped without an error.
template <class TChild>
TChild* COcrCopier::TakeLast()
{
    IOcrElement* pLast = m_pLast;
    m_pLast = nullptr;
    if (!pLast)
        return nullptr;
    TChild* pChild = dynamic_cast<TChild*>(pLast);
    if (!pChild)
        delete pLast;
    return pChild;
}

template <class TChild, class TSource, class TCopy>
void COcrCopier::CopyChildren(TSource& source, TCopy& copy)
{
    // The walk of a container: cursor from 0, the count read again after every child,
    // ending at the first null child.
    source.SetCursor(0);
    for (int32_t i = 0; i < source.GetCount(); i = source.GetCursor()) {
        auto* pChild = source.GetAt(i);
        // The cursor moves on before the child is visited, because the loop takes its next index
        // from GetCursor; left at i, it would offer the same child again.
        source.SetCursor(i + 1);
        if (!pChild)
            break;
        pChild->Accept(*this);
        if (TChild* pCopy = TakeLast<TChild>())
            copy.Append(pCopy);
    }
}

// Appends to what the destination already holds; it is not emptied first.
void COcrCopier::Copy(COCRResult& source, COCRResult& destination)
{
    delete m_pLast;
    m_pLast = nullptr;
    CopyChildren<IOcrPageElement>(source, destination);
}

// Leaves m_pLast alone. CopyChildren finds it null after this call, so a result met as a child
// would add nothing.
void COcrCopier::Visit(COCRResult&) {}

// The pointer is nulled between delete and OnCopy because OnCopy re-enters Visit for nested
// children and may throw; a stale pointer would then be deleted twice.
#define TIFF_OCR_COPY_VISIT(Class)                                                                                     \
    void COcrCopier::Visit(Class& element)                                                                             \
    {                                                                                                                  \
        delete m_pLast;                                                                                                \
        m_pLast = nullptr;                                                                                             \
        m_pLast = OnCopy(element);                                                                                     \
    }

TIFF_OCR_COPY_VISIT(COcrHeader)
TIFF_OCR_COPY_VISIT(COcrFooter)
TIFF_OCR_COPY_VISIT(COcrPageSection)
TIFF_OCR_COPY_VISIT(COcrArtifact)
TIFF_OCR_COPY_VISIT(COcrIncutGroup)
TIFF_OCR_COPY_VISIT(COcrIncut)
TIFF_OCR_COPY_VISIT(COcrFootnote)
TIFF_OCR_COPY_VISIT(COcrPicture)
TIFF_OCR_COPY_VISIT(COcrBarcode)
TIFF_OCR_COPY_VISIT(COcrTable)
TIFF_OCR_COPY_VISIT(COcrTableRow)
TIFF_OCR_COPY_VISIT(COcrTableCell)
TIFF_OCR_COPY_VISIT(COcrCaption)
TIFF_OCR_COPY_VISIT(COcrText)
TIFF_OCR_COPY_VISIT(COcrList)
TIFF_OCR_COPY_VISIT(COcrListItem)
TIFF_OCR_COPY_VISIT(COcrHeading)
TIFF_OCR_COPY_VISIT(COcrParagraph)
TIFF_OCR_COPY_VISIT(COcrWord)
TIFF_OCR_COPY_VISIT(COcrTextFragment)

#undef TIFF_OCR_COPY_VISIT

// Containers kept only when some child was copied into them.
#define TIFF_OCR_COPY_CONTAINER(Class, Child)                                                                          \
    Class* COcrCopier::OnCopy(Class& element)                                                                          \
    {                                                                                                                  \
        std::unique_ptr<Class> pCopy(new Class());                                                                     \
        CopyChildren<Child>(element, *pCopy);                                                                          \
        return pCopy->GetCount() > 0 ? pCopy.release() : nullptr;                                                      \
    }

TIFF_OCR_COPY_CONTAINER(COcrHeader, IOcrContentElement)
TIFF_OCR_COPY_CONTAINER(COcrFooter, IOcrContentElement)
TIFF_OCR_COPY_CONTAINER(COcrPageSection, IOcrPageSectionElement)
TIFF_OCR_COPY_CONTAINER(COcrArtifact, IOcrContentElement)
TIFF_OCR_COPY_CONTAINER(COcrIncut, IOcrContentElement)
TIFF_OCR_COPY_CONTAINER(COcrFootnote, IOcrContentElement)
TIFF_OCR_COPY_CONTAINER(COcrCaption, IOcrContentElement)
TIFF_OCR_COPY_CONTAINER(COcrText, IOcrTextElement)
TIFF_OCR_COPY_CONTAINER(COcrList, COcrListItem)
TIFF_OCR_COPY_CONTAINER(COcrListItem, IOcrTextElement)
TIFF_OCR_COPY_CONTAINER(COcrHeading, IOcrParagraphElement)
TIFF_OCR_COPY_CONTAINER(COcrParagraph, IOcrParagraphElement)
TIFF_OCR_COPY_CONTAINER(COcrWord, COcrTextFragment)

#undef TIFF_OCR_COPY_CONTAINER

namespace {

// The walk of a container whose children are copied through a hook of the copier.
template <class TSource, class TCopy, class THook>
void CopyThroughHook(TSource& source, TCopy& copy, THook hook)
{
    source.SetCursor(0);
    for (int32_t i = 0; i < source.GetCount(); i = source.GetCursor()) {
        auto* pChild = source.GetAt(i);
        source.SetCursor(i + 1);
        if (!pChild)
            break;
        // The hook returns the copy directly, so m_pLast plays no part at this level. A null from
        // the hook skips the child.
        if (auto* pCopy = hook(*pChild))
            copy.Append(pCopy);
    }
}

} // namespace

COcrIncutGroup* COcrCopier::OnCopy(COcrIncutGroup& element)
{
    std::unique_ptr<COcrIncutGroup> pCopy(new COcrIncutGroup());
    CopyThroughHook(element, *pCopy, [this](COcrIncut& incut) { return OnCopy(incut); });
    return pCopy->GetCount() > 0 ? pCopy.release() : nullptr;
}

// The cell hook returns a cell even when nothing was copied into it, so the cells of a row keep
// their positions.
COcrTableRow* COcrCopier::OnCopy(COcrTableRow& element)
{
    std::unique_ptr<COcrTableRow> pCopy(new COcrTableRow());
    CopyThroughHook(element, *pCopy, [this](COcrTableCell& cell) { return OnCopy(cell); });
    return pCopy->GetCount() > 0 ? pCopy.release() : nullptr;
}

// Kept with or without captions, since the box and the kind are content themselves.
COcrPicture* COcrCopier::OnCopy(COcrPicture& element)
{
    std::unique_ptr<COcrPicture> pCopy(new COcrPicture());
    CopyChildren<COcrCaption>(element, *pCopy);
    pCopy->m_nLeft = element.m_nLeft;
    pCopy->m_nTop = element.m_nTop;
    pCopy->m_nRight = element.m_nRight;
    pCopy->m_nBottom = element.m_nBottom;
    pCopy->m_nKind = element.m_nKind;
    return pCopy.release();
}

// The flag starts true for this table and a cell with copied content sets it to false. A 2 by 2
// table with a picture in one cell is kept with its four cells; with four empty cells it is
// dropped, even if a caption was copied.
COcrTable* COcrCopier::OnCopy(COcrTable& element)
{
    bool const bSaved = m_bTable;
    m_bTable = true;
    std::unique_ptr<COcrTable> pCopy;
    try {
        pCopy.reset(new COcrTable());
        CopyChildren<IOcrTableElement>(element, *pCopy);
    } catch (...) {
        m_bTable = bSaved;
        throw;
    }
    // Kept only when one of its cells received a copied element; its grid stays whole.
    bool const bKeep = pCopy->GetCount() > 0 && !m_bTable;
    // The answer has to be read before this line overwrites it. An outer table learns of a kept
    // inner one from the cell that received it.
    m_bTable = bSaved;
    return bKeep ? pCopy.release() : nullptr;
}

COcrTableCell* COcrCopier::OnCopy(COcrTableCell& element)
{
    std::unique_ptr<COcrTableCell> pCopy(new COcrTableCell());
    CopyChildren<IOcrContentElement>(element, *pCopy);
    if (pCopy->GetCount() > 0)
        m_bTable = false;
    pCopy->m_nKind = element.m_nKind;
    pCopy->m_nRowSpan = element.m_nRowSpan;
    pCopy->m_nColumnSpan = element.m_nColumnSpan;
    return pCopy.release();
}

COcrBarcode* COcrCopier::OnCopy(COcrBarcode&)
{
    return nullptr;
}

// With null returned here, a word made of fragments gets no child and is dropped, and so in turn
// are the paragraph and text that hold nothing else.
COcrTextFragment* COcrCopier::OnCopy(COcrTextFragment&)
{
    return nullptr;
}

} // namespace TIFF
