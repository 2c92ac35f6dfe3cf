// The two interfaces shared by everything of the format-neutral layer that owns content:
// IContent, through which the content extractor reads and the content generator writes a
// page, form, tiling pattern or glyph procedure, and IContextDependentResource, through
// which the wrapper caches and the generator learn what a resource's content inherits
// from the place it is painted.
#pragma once

#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/docresource.h>

#include <cstdint>

namespace PDF {
class CResources;
}

namespace PDFDOC {

// A set of CGraphicsState::TParam bits.
using TParams = uint32_t;

class IContent : public virtual RUV::IObject {
public:
    // The resource dictionary the content uses; with bCreate the owner makes sure it has
    // a dictionary of its own that new resources can be added to. The reference stays
    // valid while the owner lives.
    virtual PDF::CResources& GetResources(bool bCreate) = 0;
    // The content decoded and readable from its start; empty when there is none.
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() = 0;
    // From the content's space into its user's space.
    virtual RUV::CTransformMatrix GetMatrix() const = 0;
    // Takes a finished stream of unencoded operators as the owner's content.
    virtual bool SetContent(RUV::IBasicStream<unsigned char>* pStream) = 0;
    // False when the content's colour comes from its user (an uncoloured tiling pattern,
    // a d1 glyph).
    virtual bool IsColored() const = 0;
    // The knockout flag of the content's transparency group.
    virtual bool IsKnockout() const = 0;
    // The parameters the content uses without setting them itself.
    virtual void SetContextDependency(TParams params) = 0;

protected:
    ~IContent() = default;
};

class IContextDependentResource : public virtual DOC::IResource {
public:
    // The parameters the content uses without setting them; a conservative superset
    // until that is known.
    virtual TParams GetContextDependency() const = 0;
    // The state the content starts in; valid while the wrapper lives.
    virtual CGraphicsState const& GetInitialGraphicsState() const = 0;
    // Whether what the content paints depends on the parent group being a knockout group.
    virtual bool GetKnockoutDependency() const = 0;
    // The parent's knockout flag the wrapper was made for.
    virtual bool GetParentKnockout() const = 0;

protected:
    ~IContextDependentResource() = default;
};

} // namespace PDFDOC
