// The depth-first walker of the node model.
#include <libxml/xmlvisitor.h>

#include <libxml/xmldocument.h>

#include <climits>

namespace XML {

namespace {

// A nonzero result tells how many levels to give up, and a walk lowers it by one before passing it
// on. From a child's visit, 1 skips the remaining siblings, while 2 reaches the parent's own walk
// as 1 and ends that too. A negative value moves away from zero, so it ends every level, and
// INT_MIN stays put because subtracting from it would overflow.
int SaturatedDecrement(int r)
{
    return r == INT_MIN ? r : r - 1;
}

} // namespace

int CTraverser::Traverse(CNode& node)
{
    if (!RUV::IsValidObject(&node))
        return 0;
    return node.Accept(*this);
}

int CTraverser::WalkChildren(CNode& node)
{
    if (!RUV::IsValidObject(&node))
        return 0;
    // Each member is held during its visit, so a visitor may remove it.
    RUV::CObjectPtr<CNode> pMember(node._GetFirstChild());
    while (pMember && pMember->IsValid()) {
        int const r = pMember->Accept(*this);
        if (r != 0)
            return SaturatedDecrement(r);
        // The visit may have invalidated the member, which then has no sibling to ask for.
        if (!pMember->IsValid())
            break;
        pMember = pMember->_GetNextSibling();
    }
    return 0;
}

int CTraverser::WalkAttributes(CElement& element)
{
    if (!RUV::IsValidObject(&element))
        return 0;
    RUV::CObjectPtr<CAttr> pMember(element._GetFirstAttribute());
    while (pMember && pMember->IsValid()) {
        int const r = pMember->Accept(*this);
        if (r != 0)
            return SaturatedDecrement(r);
        if (!pMember->IsValid())
            break;
        pMember = pMember->_GetNextAttribute();
    }
    return 0;
}

int CTraverser::VisitNode(CNode& node)
{
    return WalkChildren(node);
}

int CTraverser::Visit(CNode& node)
{
    return WalkChildren(node);
}

int CTraverser::Visit(CAttr& attr)
{
    return WalkChildren(attr);
}

int CTraverser::Visit(CDocument& document)
{
    return WalkChildren(document);
}

int CTraverser::Visit(CDocumentFragment& fragment)
{
    return WalkChildren(fragment);
}

int CTraverser::Visit(CElement& element)
{
    // A 1 from an attribute comes back as 0, so the children are still walked; a 2 comes back as 1
    // and skips them.
    int const r = WalkAttributes(element);
    if (r != 0)
        return r;
    return WalkChildren(element);
}

int CTraverser::Visit(CProcessingInstruction& pi)
{
    return WalkChildren(pi);
}

int CTraverser::Visit(CText& text)
{
    return WalkChildren(text);
}

int CTraverser::Visit(CCData& cdata)
{
    return WalkChildren(cdata);
}

int CTraverser::Visit(CComment& comment)
{
    return WalkChildren(comment);
}

} // namespace XML
