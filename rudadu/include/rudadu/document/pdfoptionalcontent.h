// Optional content: the document's list of optional-content groups and the answers
// built on it (which groups there are, how a usage event changes their states, whether
// content of a membership is visible).
//
// The list is made when a document opens: one entry per group of the catalog's
// "OCProperties" "OCGs", and one per label of the default configuration's "Order",
// placed in display order with their nesting levels; the default configuration's
// "BaseState", "ON", "OFF", "Locked" and "RBGroups" give the groups' states. Groups are
// matched by identity: the same loaded object, never an equal one.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PDF {

// One entry of a document's list: a group, or a label of the display order.
class COCG {
public:
    // Over a group dictionary (named by its "Name", off) or a label string (named by the
    // string, on); takes a reference.
    explicit COCG(PDF::CObject* pObject);
    COCG(COCG const&) = delete;
    COCG& operator=(COCG const&) = delete;
    // Members of its radio-button group forget the group, which is freed.
    virtual ~COCG();

    // Whether the entry is a label (its object is no dictionary).
    bool GetLabel() const;
    // The name, zero-terminated UTF-16 (empty, never null).
    unsigned short const* GetName() const;
    bool GetVisible() const noexcept { return m_bVisible; }
    // Changes the state in the list only, never in the file.
    void SetVisible(bool bVisible) noexcept { m_bVisible = bVisible; }
    int GetLevel() const noexcept { return m_nLevel; }
    void SetLevel(int nLevel) noexcept { m_nLevel = nLevel; }
    PDF::CObject* GetObject() const noexcept { return m_pObject.get(); }

    CObjectPtr m_pObject;
    CTextString m_name;
    // The nesting depth in the display order, -1 for a group the order does not name.
    int m_nLevel = -1;
    bool m_bVisible = false;
    bool m_bLocked = false;
    // Shared by every member of one radio-button group, not counted; null for none.
    RUV::CPtrArray<COCG*>* m_pRadioButtonGroup = nullptr;
};

// What decides whether content marked with a group or a membership dictionary is shown:
// the verdict, a text form of the condition over the groups' indices in the document's
// list ("!2 || !5", "(3) && (0 && 1)"), and the indices involved. The group or
// membership dictionary of each block it stands for, outermost first, is kept as well,
// so that content written back into the same document names the same objects.
class COptionalContentMembership {
public:
    // Stands for no block at all.
    bool IsEmpty() const noexcept { return m_aSources.empty() && m_aIndices.empty() && m_expression.empty(); }

    bool m_bVisible = true;
    std::string m_expression;
    std::vector<uint64_t> m_aIndices;
    // The properties of the blocks (as the resources name them), outermost first; empty
    // for a membership made by hand.
    std::vector<CObjectPtr> m_aSources;
};

// Places the list's entries in the display order of an "Order" array from the position
// on, at the level, moving the position past them: groups are swapped into place, labels
// inserted. Nested arrays are one level deeper; each array is walked once and no deeper
// than 64 levels. True.
bool TraverseOCGOrder(PDF::CObject* pOrder, RUV::CPtrArray<COCG*>& list, int& nPosition, int nLevel);

} // namespace PDF
