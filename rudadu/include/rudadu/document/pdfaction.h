// Actions: the view of an action dictionary that outlines, links and annotations hold.
// Only what the document model needs lives here so far: the action's object and the
// destination of a go-to action. The kinds of actions, their setters and their
// execution order belong to the annotation and action layer, which derives them from
// this class.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>

namespace PDF {

class CAction : public CPtrSemanticObject {
public:
    CAction() noexcept = default;
    // Over an action dictionary (an empty pointer is allowed); reads nothing.
    CAction(CObjectPtr const& pAction) : CPtrSemanticObject(pAction) {}
    CAction(CAction const& other) = default;
    CAction& operator=(CAction const& other) = default;
    ~CAction() override;

    // The action's "D" entry, or empty when there is no action or no "D".
    CObjectPtr GetDestination() const;
};

} // namespace PDF
