// Node-by-node comparison of two XMP value trees or subtrees.
//
// Every difference is reported as a warning through the error context of one of the two
// nodes (left: the first argument, right: the second), so each report carries that
// node's "XmpPath"; the walk never stops early. Compare answers whether nothing differed.
#pragma once

#include <libxmp/xmptree.h>

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>

namespace XMP {

class CCompare {
public:
    // The pool interns the names of excluded properties (a new one when none is given).
    explicit CCompare(XML::CUriPool* pPool = nullptr);
    virtual ~CCompare();
    CCompare(CCompare const&) = delete;
    CCompare& operator=(CCompare const&) = delete;

    // Properties of that name are skipped where both sides have them.
    void AddExcludedProperty(XML::CUri& namespaceUri, unsigned short const* szLocalName);
    // Whether two roots must have the same URI (on by default).
    void SetCompareMetaUri(bool bCompare) noexcept { m_bCompareMetaUri = bCompare; }

    bool Compare(CNode& left, CNode& right);

    // The qualifiers only.
    virtual void Visit(CNode& left, CNode& right);
    virtual void Visit(CLiteral& left, CLiteral& right);
    virtual void Visit(CArray& left, CArray& right);
    virtual void Visit(CSeq& left, CSeq& right);
    virtual void Visit(CBag& left, CBag& right);
    virtual void Visit(CAlt& left, CAlt& right);
    virtual void Visit(CStructure& left, CStructure& right);
    virtual void Visit(CMeta& left, CMeta& right);

protected:
    // Reports through the node and records the difference.
    void Report(CNode& node, RUV::CError* pError);
    bool IsExcluded(XML::CUri const* pFullName) const;

private:
    RUV::CObjectPtr<XML::CUriPool> m_pPool;
    RUV::CPtrSet<XML::CUri*> m_excluded;
    bool m_bCompareMetaUri = true;
    bool m_bEqual = true;
};

} // namespace XMP
