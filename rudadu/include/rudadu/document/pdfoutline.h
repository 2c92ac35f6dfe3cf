// The outline (bookmark tree) of a document: COutline for a node with children (the root
// of the catalog's "Outlines"), COutlineItem for an item, itself a node.
//
// Children are loaded on first use from the node's "First"/"Next" chain and written back
// by Store with their sibling links, "Count", "First" and "Last" rebuilt; a node whose
// children are not loaded stands for them by its first and last child objects and its
// stored count. Counts are signed: a closed node's is negative.
//
// Hostile chains end: a "Next" loop or a link back to an ancestor ends the chain (logged
// "Loop detected for object n"), an item shared by several chains loads its children
// under one of them only, and children are not loaded below c_nMaxDepth levels.
// Nodes register with their document by object number and forget it when it closes.
#pragma once

#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvstring.h>

namespace PDF {

class CDestination;
class CDocument;
class COutlineItem;

class COutline : public CSemanticObject {
public:
    // Children are not loaded deeper than this below the root.
    static constexpr int c_nMaxDepth = 64;

    // An empty open root with its children loaded (it has none).
    COutline() noexcept = default;
    COutline(PDF::CObject* pObject, CDocument* pDocument);
    ~COutline() override;

    // Binds the node object (null is allowed), registers the node with the document and
    // reads its count and first and last child objects.
    virtual bool Load(PDF::CObject* pObject, CDocument* pDocument);
    using CSemanticObject::Load;
    // Writes the node (and its loaded children) and returns its object, or null when it
    // can get none. Unmodified bound nodes are returned at once.
    PDF::CObject* Store(CDocument* pDocument) override;

    RUV::CObjectArray<COutlineItem*> const& GetChildren();
    COutlineItem* GetFirst();
    COutlineItem* GetLast();
    bool HasChildren() const;
    bool IsOpen() const noexcept { return m_bOpen; }
    virtual void SetOpen(bool bOpen);

    // Index 0 to the number of children; the item must not be null.
    virtual void InsertChild(int nIndex, COutlineItem* pItem);
    virtual void AddChild(COutlineItem* pItem);
    // Index below the number of children.
    virtual void DeleteChild(int nIndex);

    // The child of that title (the one added last of equal titles), or null.
    COutlineItem* FindChild(CTextString& title);
    // The child whose object that is, or null.
    COutlineItem* FindChild(RUV::CObject* pObject);
    // The child's index, or the number of children.
    int FindChildIndex(COutlineItem const* pItem);

    // The signed open count: the stored count while the children are not loaded.
    int GetOpenCount();
    // The node's object, made in the document's file when missing (null without one).
    virtual PDF::CObject* GetObject(CDocument* pDocument);
    using CSemanticObject::GetObject;
    // Stores the children and their links and drops them from memory; false, with the
    // children kept, when one cannot be stored.
    bool UnloadChildren();

    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // How many levels below the node that loaded it (0 for a root).
    int GetDepth() const noexcept { return m_nDepth; }
    // Forgets the document (it closes) down through the loaded children; the node's
    // registration goes first when bUnregister is set.
    void Detach(bool bUnregister = false);

protected:
    friend class COutlineItem;

    void LoadChildren();
    // Stores the loaded children in order with their sibling links; false when one gets
    // no object.
    bool StoreChildren(CDocument* pDocument);
    // Marks the node and the ancestors up to the first closed one modified.
    void MarkAncestors();
    int ComputeOpenCount(int nDepth);
    // Adopts the item as a child at its place.
    void AttachChild(COutlineItem* pItem);
    void SetCount(int nCount) noexcept { m_nCount = nCount; }
    void Unregister();
    COutline* GetTop();
    void ForgetExpansion();
    void AddDependent(COutline* pItem);
    void RemoveDependent(COutline* pItem);

    CDocument* m_pDocument = nullptr;
    RUV::CObjectArray<COutlineItem*> m_aChildren;
    // UTF-16 title bytes with the terminating zero to a child (not counted).
    RUV::CBasicMap m_mapTitles;
    COutline* m_pParent = nullptr;
    bool m_bOpen = true;
    bool m_bChildrenLoaded = true;
    int m_nCount = 0;
    CObjectPtr m_pFirst;
    CObjectPtr m_pLast;
    // The node whose children this item is (not counted, cleared when it goes), and the
    // levels below the root of that tree: the ancestors a chain must not lead back to.
    COutline* m_pContainer = nullptr;
    int m_nDepth = 0;
    // The items whose parent this node is, so that they forget it when it goes.
    RUV::CBasicMap m_mapDependents;
    // On the top node of a tree: object to the node of the tree whose children were
    // loaded from it. An object shared by several items has its children loaded under
    // one of them only, so that walking a whole tree stays within the file's size.
    RUV::CBasicMap m_mapExpanded;
    // The top node whose map holds this node, or null.
    COutline* m_pExpandedIn = nullptr;
    bool m_bCounting = false;
};

class COutlineItem : public COutline {
public:
    COutlineItem() noexcept = default;
    COutlineItem(PDF::CObject* pObject, CDocument* pDocument);
    ~COutlineItem() override;

    bool Load(PDF::CObject* pObject, CDocument* pDocument) override;
    using COutline::Load;
    PDF::CObject* Store(CDocument* pDocument) override;
    void SetOpen(bool bOpen) override;
    void InsertChild(int nIndex, COutlineItem* pItem) override;
    void AddChild(COutlineItem* pItem) override;
    void DeleteChild(int nIndex) override;

    RUV::CBasicString<unsigned short> const& GetTitle() const noexcept { return m_title; }
    // Decodes the PDF text string into the title.
    void SetTitle(CString const& title);
    COutline* GetParent() const noexcept { return m_pParent; }
    void SetParent(COutline* pParent);
    COutlineItem* GetNext() const noexcept { return m_pNext; }

    // The action's destination when it has one, else the item's own.
    CObjectPtr GetDestination() const;
    // That destination resolved by the document.
    CDestination GetDestination(CDocument const* pDocument) const;
    void SetDestination(CObjectPtr const& pDestination);
    CAction const& GetAction() const noexcept { return m_action; }
    void SetAction(CAction action);
    CColor const& GetTextColor() const noexcept { return m_textColor; }
    void SetTextColor(CColor const& color);
    int GetTextStyle() const noexcept { return m_nTextStyle; }
    void SetTextStyle(int nStyle);

    // The children changed: the ancestors whose open count follows are marked modified.
    void OpenCountModified();

private:
    friend class COutline;

    RUV::CBasicString<unsigned short> m_title;
    CObjectPtr m_pDestination;
    CAction m_action;
    CColor m_textColor;
    int m_nTextStyle = 0;
    COutlineItem* m_pNext = nullptr;
};

} // namespace PDF
