// Comparison of XMP value trees.
#include <libxmp/xmpcompare.h>

#include "xmpinternal.h"

namespace XMP {

using Internal::CText;
using Internal::SameText;
using Internal::W;

namespace {

// Walks two XMP value trees in step and reports the differences it finds, carrying on after a
// mismatch so that one run can yield several errors. Compare looks at the runtime types of both
// nodes and picks a Visit overload; the Visit overloads in turn call Compare for the child values,
// which makes the recursion. The shared state is m_bEqual: Report clears it, while Compare saves,
// sets and restores it, so a caller must pass a false result on by itself. Exclusions have to be
// added before the Compare call they are meant to affect.
constexpr TPDFErrorCode kDifferentTypes = 0x0A09CC01u;
constexpr TPDFErrorCode kDifferentContent = 0x0A09CC02u;
constexpr TPDFErrorCode kDifferentLanguage = 0x0A09CC03u;
constexpr TPDFErrorCode kDifferentSize = 0x0A09CC04u;
constexpr TPDFErrorCode kMissingQualifier = 0x0A09CC05u;
constexpr TPDFErrorCode kMissingProperty = 0x0A09CC06u;
constexpr TPDFErrorCode kDifferentPrefix = 0x0A09CC07u;
constexpr TPDFErrorCode kDifferentUris = 0x0A09CC08u;
// Used for fields of a nested structure; an absent entry of a meta object is reported with
// kMissingProperty instead.
constexpr TPDFErrorCode kMissingField = 0x0A09CC09u;
constexpr TPDFErrorCode kDifferentNamespaces = 0x0A09CC0Au;

// The array kinds are tested before CArray because they derive from it and would otherwise all be
// named "array". A meta object ends up as "structure" here, which is why Compare spells out "meta"
// itself.
unsigned short const* KindName(CNode const* pNode)
{
    if (!pNode)
        return W(u"none");
    if (dynamic_cast<CLiteral const*>(pNode))
        return W(u"literal");
    if (dynamic_cast<CSeq const*>(pNode))
        return W(u"seq");
    if (dynamic_cast<CBag const*>(pNode))
        return W(u"bag");
    if (dynamic_cast<CAlt const*>(pNode))
        return W(u"alt");
    if (dynamic_cast<CArray const*>(pNode))
        return W(u"array");
    return W(u"structure");
}

// Each side resolves the prefix through its own root, so the same namespace can give two different
// prefixes. A node without a root gives null, and two null prefixes count as equal.
unsigned short const* PrefixIn(CNode const& node, XML::CUri const* pNamespace)
{
    CMeta const* pRoot = node.GetMetaObject();
    return pRoot ? pRoot->GetPrefix(pNamespace) : nullptr;
}

// Exactly one missing, or both present and different.
bool PrefixesDiffer(unsigned short const* a, unsigned short const* b)
{
    return !SameText(a, b);
}

unsigned short const* UriText(XML::CUri const* pUri)
{
    return RUV::IsValidObject(pUri) ? pUri->_GetString() : nullptr;
}

// nSide tells which tree lacks the entry: 1 for the left one, 2 for the right one.
RUV::CError* Missing(TPDFErrorCode code, unsigned short const* szPrefix, unsigned short const* szName, int nSide)
{
    return new RUV::CError(code, "prefix", szPrefix, "name", szName, "lr", nSide);
}

} // namespace

CCompare::CCompare(XML::CUriPool* pPool)
{
    // Without a usable pool from the caller the comparer makes its own; the exclusion list needs
    // one in either case.
    if (RUV::IsObjectAddress(pPool))
        m_pPool = pPool;
    else
        m_pPool = new XML::CUriPool;
}

CCompare::~CCompare() = default;

// The key is the namespace text followed directly by the local name, so "ns/" and "Title" give
// "ns/Title". It is stored as a URI object of m_pPool, and nothing is added if the pool returns
// none.
void CCompare::AddExcludedProperty(XML::CUri& namespaceUri, unsigned short const* szLocalName)
{
    CText name(RUV::IsValidObject(&namespaceUri) ? namespaceUri._GetString() : nullptr);
    name += szLocalName;
    if (XML::CUri* pName = m_pPool->UriFromString(name.data()))
        m_excluded.Add(pName);
}

bool CCompare::IsExcluded(XML::CUri const* pFullName) const
{
    // With no exclusions the pool lookup is skipped altogether.
    if (m_excluded.GetCount() == 0 || !RUV::IsValidObject(pFullName))
        return false;
    // The key may come from another pool, so it is first mapped to the URI object of m_pPool, the
    // pool the excluded entries were taken from. A key with no counterpart there is not excluded.
    XML::CUri* pMine = m_pPool->Get(pFullName);
    return pMine && m_excluded.Contains(pMine);
}

void CCompare::Report(CNode& node, RUV::CError* pError)
{
    m_bEqual = false;
    RUV::IErrorContext::ReportError(&node, pError);
}

bool CCompare::Compare(CNode& left, CNode& right)
{
    // Compare is re-entered for every child value. Starting from true gives a result for this pair
    // alone, and the earlier value is put back at the end so that a matching child cannot wipe out
    // a difference already found in its parent.
    bool const bSaved = m_bEqual;
    m_bEqual = true;

    auto* pLeftLiteral = dynamic_cast<CLiteral*>(&left);
    auto* pRightLiteral = dynamic_cast<CLiteral*>(&right);
    auto* pLeftArray = dynamic_cast<CArray*>(&left);
    auto* pRightArray = dynamic_cast<CArray*>(&right);
    auto* pLeftMeta = dynamic_cast<CMeta*>(&left);
    auto* pRightMeta = dynamic_cast<CMeta*>(&right);
    auto* pLeftStructure = dynamic_cast<CStructure*>(&left);
    auto* pRightStructure = dynamic_cast<CStructure*>(&right);

    if (pLeftLiteral && pRightLiteral) {
        Visit(*pLeftLiteral, *pRightLiteral);
    } else if (pLeftArray && pRightArray) {
        auto* pLeftSeq = dynamic_cast<CSeq*>(&left);
        auto* pRightSeq = dynamic_cast<CSeq*>(&right);
        auto* pLeftBag = dynamic_cast<CBag*>(&left);
        auto* pRightBag = dynamic_cast<CBag*>(&right);
        auto* pLeftAlt = dynamic_cast<CAlt*>(&left);
        auto* pRightAlt = dynamic_cast<CAlt*>(&right);
        if (pLeftSeq && pRightSeq) {
            Visit(*pLeftSeq, *pRightSeq);
        } else if (pLeftBag && pRightBag) {
            Visit(*pLeftBag, *pRightBag);
        } else if (pLeftAlt && pRightAlt) {
            Visit(*pLeftAlt, *pRightAlt);
        } else {
            // Arrays of different kinds are still compared item by item after the type report: a
            // seq of 3 against a bag of 2 gives a type error, a size error and then a comparison
            // of the first 2 items.
            Report(left, new RUV::CError(kDifferentTypes, "type1", KindName(&left), "type2", KindName(&right)));
            Visit(*pLeftArray, *pRightArray);
        }
    } else if (pLeftMeta && pRightMeta) {
        Visit(*pLeftMeta, *pRightMeta);
    } else if (pLeftStructure && pRightStructure) {
        // Reached with at most one meta object, since a pair of them was taken by the branch
        // before. The fields are then compared as those of plain structures.
        if (pLeftMeta || pRightMeta)
            Report(left, new RUV::CError(kDifferentTypes, "type1", W(pLeftMeta ? u"meta" : u"structure"), "type2",
                                         W(pRightMeta ? u"meta" : u"structure")));
        Visit(*pLeftStructure, *pRightStructure);
    } else {
        Report(left, new RUV::CError(kDifferentTypes, "type1", KindName(&left), "type2", KindName(&right)));
        // Unrelated kinds have no content to match up, so only their qualifiers are compared.
        Visit(left, right);
    }

    bool const bResult = m_bEqual;
    m_bEqual = bSaved;
    return bResult;
}

void CCompare::Visit(CNode& left, CNode& right)
{
    // This pass compares the qualifiers found on both sides and reports those the right node
    // lacks. Missing qualifiers are reported on the node that has them, unlike missing fields and
    // properties, which are reported on the node that lacks them.
    for (int i = left.GetQualifierBegin(); i != left.GetQualifierEnd(); i = left.GetQualifierNext(i)) {
        XML::CUri* pNamespace = left.GetQualifierSchema(i);
        unsigned short const* szName = left.GetQualifierName(i);
        unsigned short const* szPrefix1 = PrefixIn(left, pNamespace);
        CNode* pLeftValue = left.GetQualifierValue(i);
        CNode* pRightValue = right.GetQualifier(pNamespace, szName);
        if (pRightValue) {
            unsigned short const* szPrefix2 = PrefixIn(right, pNamespace);
            if (PrefixesDiffer(szPrefix1, szPrefix2))
                Report(left, new RUV::CError(kDifferentPrefix, "prefix1", szPrefix1, "prefix2", szPrefix2));
            if (pLeftValue && !Compare(*pLeftValue, *pRightValue))
                m_bEqual = false;
        } else {
            Report(left, Missing(kMissingQualifier, szPrefix1, szName, 2));
        }
    }
    // The reverse pass only looks for absences; shared qualifiers were compared above and would
    // otherwise be reported twice.
    for (int i = right.GetQualifierBegin(); i != right.GetQualifierEnd(); i = right.GetQualifierNext(i)) {
        XML::CUri* pNamespace = right.GetQualifierSchema(i);
        unsigned short const* szName = right.GetQualifierName(i);
        if (!left.GetQualifier(pNamespace, szName))
            Report(right, Missing(kMissingQualifier, PrefixIn(right, pNamespace), szName, 1));
    }
}

void CCompare::Visit(CLiteral& left, CLiteral& right)
{
    // The casts select the CNode overload, which handles the qualifiers. Without them the call
    // would resolve to this same overload and recurse without end.
    Visit(static_cast<CNode&>(left), static_cast<CNode&>(right));
    if (!SameText(left.GetText(), right.GetText()))
        Report(left, new RUV::CError(kDifferentContent, "content1", left.GetText(), "content2", right.GetText()));
    if (!SameText(left.GetLanguage(), right.GetLanguage()))
        Report(left,
               new RUV::CError(kDifferentLanguage, "language1", left.GetLanguage(), "language2", right.GetLanguage()));
}

void CCompare::Visit(CArray& left, CArray& right)
{
    Visit(static_cast<CNode&>(left), static_cast<CNode&>(right));
    int const nLeft = left.size();
    int const nRight = right.size();
    if (nLeft != nRight)
        Report(left, new RUV::CError(kDifferentSize, "size1", nLeft, "size2", nRight));
    // Items are paired by index whatever the array kind, and only as far as the shorter array
    // goes: sizes 3 and 5 give one size error and comparisons at 0, 1 and 2.
    int const n = nLeft < nRight ? nLeft : nRight;
    for (int i = 0; i < n; ++i) {
        CNode* pLeftItem = left.GetAt(i);
        CNode* pRightItem = right.GetAt(i);
        // Two empty positions match without a report.
        if (pLeftItem && pRightItem) {
            if (!Compare(*pLeftItem, *pRightItem))
                m_bEqual = false;
        } else if (pLeftItem || pRightItem) {
            // A position the reader left empty against an item.
            Report(left, new RUV::CError(kDifferentTypes, "type1", KindName(pLeftItem), "type2", KindName(pRightItem)));
        }
    }
}

void CCompare::Visit(CSeq& left, CSeq& right)
{
    Visit(static_cast<CArray&>(left), static_cast<CArray&>(right));
}

void CCompare::Visit(CBag& left, CBag& right)
{
    Visit(static_cast<CArray&>(left), static_cast<CArray&>(right));
}

void CCompare::Visit(CAlt& left, CAlt& right)
{
    Visit(static_cast<CArray&>(left), static_cast<CArray&>(right));
}

void CCompare::Visit(CStructure& left, CStructure& right)
{
    Visit(static_cast<CNode&>(left), static_cast<CNode&>(right));
    XML::CUri* pNs1 = left.GetNamespace();
    XML::CUri* pNs2 = right.GetNamespace();
    // When both structures have a namespace of their own, fields are looked up under the other
    // side's namespace. With A on the left and B on the right, a field "w" of A is sought as "w"
    // of B, so differing namespaces are reported once for the structure and do not make every
    // field look missing. Otherwise each field's own schema is used.
    bool const bShared = pNs1 && pNs2;
    if (bShared && pNs1 != pNs2)
        Report(left, new RUV::CError(kDifferentNamespaces, "ns1", UriText(pNs1), "ns2", UriText(pNs2)));

    for (int i = left.GetBegin(); i != left.GetEnd(); i = left.GetNext(i)) {
        CText const name(left.GetName(i));
        XML::CUri* pNamespace = bShared ? pNs2 : left.GetSchema(i);
        unsigned short const* szPrefix1 = PrefixIn(left, bShared ? pNs1 : pNamespace);
        unsigned short const* szPrefix2 = PrefixIn(right, pNamespace);
        CNode* pLeftValue = left.GetValue(i);
        CNode* pRightValue = right._GetProperty(pNamespace, name.data());
        if (pRightValue) {
            // Exclusion is checked only once the counterpart is found: it skips the prefix and
            // value comparison, while a field absent on one side is still reported.
            if (IsExcluded(left.GetKey(i)))
                continue;
            // The error is attached to the left value, so it can only be reported when there is
            // one.
            if (PrefixesDiffer(szPrefix1, szPrefix2) && pLeftValue)
                Report(*pLeftValue, new RUV::CError(kDifferentPrefix, "prefix1", szPrefix1, "prefix2", szPrefix2));
            if (pLeftValue && !Compare(*pLeftValue, *pRightValue))
                m_bEqual = false;
        } else {
            // The prefix known to the right tree is preferred, with the left one as fallback when
            // the right tree has none.
            Report(right, Missing(kMissingField, szPrefix2 ? szPrefix2 : szPrefix1, name.data(), 2));
        }
    }
    // Mirrors the first pass with the sides swapped, including the namespace substitution, and
    // reports absences only.
    for (int i = right.GetBegin(); i != right.GetEnd(); i = right.GetNext(i)) {
        CText const name(right.GetName(i));
        XML::CUri* pNamespace = bShared ? pNs1 : right.GetSchema(i);
        unsigned short const* szPrefix1 = PrefixIn(left, pNamespace);
        unsigned short const* szPrefix2 = PrefixIn(right, bShared ? pNs2 : pNamespace);
        if (!left._GetProperty(pNamespace, name.data()))
            Report(left, Missing(kMissingField, szPrefix1 ? szPrefix1 : szPrefix2, name.data(), 1));
    }
}

void CCompare::Visit(CMeta& left, CMeta& right)
{
    // The URIs are compared by address, not by text, and only when m_bCompareMetaUri is set.
    if (m_bCompareMetaUri && left.GetUri() != right.GetUri())
        Report(left, new RUV::CError(kDifferentUris, "uri1", UriText(left.GetUri()), "uri2", UriText(right.GetUri())));

    // Unlike structure fields, properties are looked up under their own schema on both sides, with
    // no namespace substitution.
    for (int i = left.GetBegin(); i != left.GetEnd(); i = left.GetNext(i)) {
        XML::CUri* pNamespace = left.GetSchema(i);
        CText const name(left.GetName(i));
        unsigned short const* szPrefix1 = left.GetPrefix(pNamespace);
        CNode* pLeftValue = left.GetValue(i);
        CNode* pRightValue = right._GetProperty(pNamespace, name.data());
        if (pRightValue) {
            if (IsExcluded(left.GetKey(i)))
                continue;
            unsigned short const* szPrefix2 = right.GetPrefix(pNamespace);
            if (PrefixesDiffer(szPrefix1, szPrefix2) && pLeftValue)
                Report(*pLeftValue, new RUV::CError(kDifferentPrefix, "prefix1", szPrefix1, "prefix2", szPrefix2));
            if (pLeftValue && !Compare(*pLeftValue, *pRightValue))
                m_bEqual = false;
        } else {
            // The left prefix is used because the property was found there; the reverse pass takes
            // the right one for the same reason.
            Report(right, Missing(kMissingProperty, szPrefix1, name.data(), 2));
        }
    }
    for (int i = right.GetBegin(); i != right.GetEnd(); i = right.GetNext(i)) {
        XML::CUri* pNamespace = right.GetSchema(i);
        CText const name(right.GetName(i));
        if (!left._GetProperty(pNamespace, name.data()))
            Report(left, Missing(kMissingProperty, right.GetPrefix(pNamespace), name.data(), 1));
    }
}

} // namespace XMP
