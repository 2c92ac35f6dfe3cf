// Visitors of the XML node model and the depth-first walker they are built on.
//
// Each node's Accept calls the Visit overload of its own class. A traverser walks the
// attributes of an element, then its children; each Visit result steers the walk:
// 0 continues, a positive n ends the list that holds the visited node and the lists of
// its n - 1 nearest enclosing levels, a negative result ends the whole walk.
#pragma once

namespace XML {

class CNode;
class CAttr;
class CDocument;
class CDocumentFragment;
class CElement;
class CProcessingInstruction;
class CText;
class CCData;
class CComment;

class IVisitor {
public:
    virtual ~IVisitor() = default;
    virtual int Visit(CNode& node) = 0;
    virtual int Visit(CAttr& attr) = 0;
    virtual int Visit(CDocument& document) = 0;
    virtual int Visit(CDocumentFragment& fragment) = 0;
    virtual int Visit(CElement& element) = 0;
    virtual int Visit(CProcessingInstruction& pi) = 0;
    virtual int Visit(CText& text) = 0;
    virtual int Visit(CCData& cdata) = 0;
    virtual int Visit(CComment& comment) = 0;
};

// Walks whole subtrees. A derived visitor overrides the overloads it handles and calls
// the traverser's own overload (or VisitNode) where the walk should descend.
class CTraverser : public IVisitor {
public:
    // The node's Accept with this traverser.
    int Traverse(CNode& node);
    // Walks the node's children.
    int VisitNode(CNode& node);

    int Visit(CNode& node) override;
    // Walks the nodes of the attribute's value.
    int Visit(CAttr& attr) override;
    int Visit(CDocument& document) override;
    int Visit(CDocumentFragment& fragment) override;
    // Walks the attributes, then the children.
    int Visit(CElement& element) override;
    int Visit(CProcessingInstruction& pi) override;
    int Visit(CText& text) override;
    int Visit(CCData& cdata) override;
    int Visit(CComment& comment) override;

private:
    int WalkChildren(CNode& node);
    int WalkAttributes(CElement& element);
};

} // namespace XML
