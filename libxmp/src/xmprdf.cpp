// The translations between RDF graphs and XMP value trees.
#include <libxmp/xmprdf.h>

#include <libxmp/xmpcompare.h>

#include "xmpinternal.h"

namespace XMP {

using Internal::CText;
using Internal::ItemName;
using Internal::ParseItemName;
using Internal::W;

namespace {

// Maps an RDF graph to a tree of XMP values and back, with a visitor for each direction.
// CRdfParser::ParseRdf starts at the graph, which leads to resources, their statements and the
// objects of these; a visit leaves its value in m_pCurrentValue, and a resource hands its
// container to its statements through m_pParent and the members set beside it. Nested visits
// overwrite these members, so they are copied into locals before going deeper. CRdfGenerator walks
// the value tree in the same manner and leaves its result in m_pCurrent.
constexpr TPDFErrorCode kNamespaceInfo = 0x0A09440Bu;
constexpr TPDFErrorCode kNamespaceWarning = 0x0A09C40Bu;
constexpr TPDFErrorCode kOneResource = 0x0A09C403u;
constexpr TPDFErrorCode kTopLevelTyped = 0x0A09C404u;
constexpr TPDFErrorCode kNodeType = 0x0A09C407u;
constexpr TPDFErrorCode kTypedLiteral = 0x0A09C408u;
constexpr TPDFErrorCode kAnonymous = 0x0A09C40Cu;
constexpr TPDFErrorCode kRepeated = 0x0A09C40Eu;
constexpr TPDFErrorCode kNotAnItem = 0x8A094405u;
constexpr TPDFErrorCode kCircular = 0x8A09440Du;

// The visits one graph may cause: each statement is normally met once or twice, so a
// multiple of the graph's size leaves room for every ordinary packet while stopping
// graphs whose shared resources would be expanded over and over.
constexpr long long kVisitsPerStatement = 8;
constexpr long long kVisitAllowance = 1024;

// Item numbers are taken as positions up to twice the statements of the array plus
// this slack; larger numbers would only stand for empty positions.
constexpr int kItemSlack = 16;

// Counts a visit of a resource for the duration of the visit.
class CVisitDepth {
public:
    CVisitDepth(int& nDepth, int& nNesting) noexcept : m_nDepth(nDepth), m_nNesting(nNesting)
    {
        ++m_nDepth;
        ++m_nNesting;
    }
    // Counts down on every way out of a visit, including the early return of a refused one. A copy
    // would count down twice, hence the deleted copy operations.
    ~CVisitDepth()
    {
        --m_nDepth;
        --m_nNesting;
    }
    CVisitDepth(CVisitDepth const&) = delete;
    CVisitDepth& operator=(CVisitDepth const&) = delete;

private:
    int& m_nDepth;
    int& m_nNesting;
};

// A type given by rdf:type is a whole reference that the graph does not split: it is
// named by the longest prefixed namespace it begins with, else by itself with no prefix.
void NameOfType(RDF::CGraph const& graph, XML::CUri const* pType, CText& prefix, CText& name)
{
    unsigned short const* szType = pType->_GetString();
    if (!szType)
        return;
    XML::CUri const* pBest = nullptr;
    size_t nBest = 0;
    if (XML::CUri const* pNamespace = graph.GetNamespace(pType)) {
        pBest = pNamespace;
        nBest = ruv_wcslen(pNamespace->_GetString());
    } else {
        for (int i = graph.GetNamespaceBegin(); i != graph.GetNamespaceEnd(); i = graph.GetNamespaceNext(i)) {
            XML::CUri const* pNamespace = graph.GetNamespaceValue(i);
            unsigned short const* szNamespace = pNamespace ? pNamespace->_GetString() : nullptr;
            size_t const n = szNamespace ? ruv_wcslen(szNamespace) : 0;
            // A namespace must be longer than the best so far and leave at least one character for
            // the name. For x:a/b/T, the namespace x:a/ matches with 4 characters, x:a/b/ then
            // wins with 6, and the name is T.
            if (n > nBest && ruv_wcsncmp(szType, szNamespace, n) == 0 && szType[n]) {
                pBest = pNamespace;
                nBest = n;
            }
        }
    }
    unsigned short const* szPrefix = pBest ? graph.GetPrefix(pBest) : nullptr;
    if (!szPrefix)
        nBest = 0;
    prefix = CText(szPrefix ? szPrefix : W(u""));
    name = CText(szType + nBest);
}

// No URI, a URI without text and an empty text all count as empty.
bool IsEmptyUri(XML::CUri const* pUri)
{
    unsigned short const* sz = pUri ? pUri->_GetString() : nullptr;
    return !sz || *sz == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

CRdfParser::~CRdfParser()
{
    m_pParent = nullptr;
    m_pCurrentValue = nullptr;
    m_pMetadata = nullptr;
}

// Sets up the state of one run, lets the graph call the Visit methods and clears the state again,
// so the object can be used for another graph. Only the loss flag outlives the run, for the caller
// to query. An invalid graph gives null and leaves that flag as it was.
RUV::CObjectPtr<CMeta> CRdfParser::ParseRdf(RDF::CGraph& graph, TConformance eConformance,
                                            RUV::IErrorContext* pContext, bool bStrict)
{
    RUV::CObjectPtr<CMeta> pResult;
    if (!RUV::IsValidObject(&graph))
        return pResult;
    m_eConformance = eConformance;
    m_bStrict = bStrict;
    m_bInformationLoss = false;
    m_pGraph = &graph;
    // Looked up once, so that the test made for each statement is a comparison of addresses.
    m_pRdfType = RdfName(RDF::sz_type);
    m_pRdfValue = RdfName(RDF::sz_value);
    m_nNesting = 0;
    // A graph with a property count of 100 may cause 8 * 100 + 1024 = 1824 visits of resources.
    // Visits of literals are not charged.
    m_nVisitBudget = kVisitsPerStatement * graph.GetPropertyCount() + kVisitAllowance;
    m_bBudgetReported = false;
    m_pMetadata = new CMeta(nullptr, graph.GetUriNamespacePool()->GetUriPool(), pContext);
    graph.Accept(*this);
    pResult = m_pMetadata;
    m_pMetadata = nullptr;
    m_pCurrentValue = nullptr;
    m_pParent = nullptr;
    m_pGraph = nullptr;
    m_pRdfType = nullptr;
    m_pRdfValue = nullptr;
    m_referenced.clear();
    return pResult;
}

// Reports go to the graph, so this works only while ParseRdf has m_pGraph set.
void CRdfParser::Report(RUV::CError* pError)
{
    RUV::IErrorContext::ReportError(m_pGraph, pError);
}

XML::CUri* CRdfParser::RdfName(unsigned short const* szLocalName)
{
    return m_pGraph->UriRefFromNsLocalName(m_pGraph->GetRdfNamespace(), szLocalName);
}

void CRdfParser::Visit(RDF::CGraph& graph)
{
    if (m_bStrict) {
        for (int i = graph.GetNamespaceBegin(); i != graph.GetNamespaceEnd(); i = graph.GetNamespaceNext(i)) {
            XML::CUri* pNamespace = graph.GetNamespaceValue(i);
            CText const uri(RUV::IsValidObject(pNamespace) ? pNamespace->_GetString() : nullptr);
            // An empty namespace gives 0 here and is reported like one that ends in neither a
            // slash nor a hash sign.
            unsigned short const last = uri.empty() ? 0 : uri[uri.size() - 1];
            if (last != '/' && last != '#')
                Report(new RUV::CError(m_eConformance <= 3 ? kNamespaceInfo : kNamespaceWarning, "uri", uri));
        }
    }
    // Collects the named resources that are the object of some statement. Visit for a resource
    // uses the set to tell a second description of the packet from a value that merely has a name,
    // so the set must be complete before the first resource is visited.
    auto const noteReferences = [this](RDF::CResource const* pResource) {
        if (!pResource)
            return;
        for (int j = pResource->GetPropertyBegin(); j != pResource->GetPropertyEnd();
             j = pResource->GetPropertyNext(j))
            if (RDF::CProperty const* pProperty = pResource->GetPropertyValue(j))
                if (auto const* pObject = dynamic_cast<RDF::CResource const*>(pProperty->_GetObject()))
                    if (pObject->_GetUriRef())
                        m_referenced.insert(pObject);
    };
    m_referenced.clear();
    for (int i = graph.GetResourceBegin(); i != graph.GetResourceEnd(); i = graph.GetResourceNext(i))
        noteReferences(graph.GetResourceValue(i));
    for (int i = graph.GetAnonResourceBegin(); i != graph.GetAnonResourceEnd(); i = graph.GetAnonResourceNext(i))
        noteReferences(graph.GetAnonResourceValue(i));
    for (int i = graph.GetResourceBegin(); i != graph.GetResourceEnd(); i = graph.GetResourceNext(i)) {
        if (RDF::CResource* pResource = graph.GetResourceValue(i)) {
            // Set again for each resource, because visiting a statement turns it off.
            m_bTopLevel = true;
            pResource->Accept(*this);
        }
    }
    for (int i = graph.GetLostResourceBegin(); i != graph.GetLostResourceEnd(); i = graph.GetLostResourceNext(i)) {
        if (RDF::CResource* pResource = graph.GetLostResourceValue(i)) {
            m_bTopLevel = true;
            pResource->Accept(*this);
        }
    }
}

void CRdfParser::Visit(RDF::CResource& resource)
{
    CVisitDepth depth(resource.m_nVisitDepth, m_nNesting);
    // A resource may be open twice on the current path, and a third visit is refused, which ends
    // cycles. If the only statement of a description points back to the description, depth 1
    // becomes the metadata, depth 2 an empty structure as the property's value, and depth 3 gives
    // null, so the inner statement is dropped.
    if (resource.m_nVisitDepth > 2 || m_nNesting > kMaxNesting || m_nVisitBudget <= 0) {
        m_pCurrentValue = nullptr;
        m_bInformationLoss = true;
        // An exhausted budget is reported once; everything after it is dropped.
        if (m_nVisitBudget > 0 || !m_bBudgetReported) {
            m_bBudgetReported = m_bBudgetReported || m_nVisitBudget <= 0;
            Report(new RUV::CError(kCircular));
        }
        return;
    }
    --m_nVisitBudget;

    bool const bTopLevel = m_bTopLevel;
    int const nValuePosition = resource.GetPropertyBeginByPredicate(m_pRdfValue);
    RUV::CObjectPtr<CNode> pContainer;
    // The container as what it is, known where it is made (casts across the virtual base
    // of the nodes are dear at one per statement).
    CStructure* pStructure = nullptr;
    CArray* pArray = nullptr;
    bool bQualifierMode = false;

    if (bTopLevel) {
        // A resource without statements neither names the packet nor causes a report.
        if (resource.GetPropertyNumber() > 0) {
            if (XML::CUri* pUri = resource._GetUriRef()) {
                if (m_pMetadata->GetCount() == 0) {
                    m_pMetadata->SetUri(pUri);
                } else if (!m_referenced.count(&resource) &&
                           (IsEmptyUri(pUri) || IsEmptyUri(m_pMetadata->GetUri()))) {
                    // An empty rdf:about names the packet's own resource, whatever other
                    // name it is also given: the descriptions are of one resource, and
                    // the name that is not empty is kept.
                    if (!IsEmptyUri(pUri))
                        m_pMetadata->SetUri(pUri);
                } else {
                    // The description has another name than the packet. That is reported as a
                    // loss, but its statements still go into the same metadata.
                    m_bInformationLoss = true;
                    Report(new RUV::CError(kOneResource));
                }
            } else if (m_bStrict) {
                Report(new RUV::CError(kAnonymous));
            }
        }
        pContainer = m_pMetadata.get();
        pStructure = m_pMetadata.get();
    } else {
        // A resource with rdf:value stands for that value, and its other statements are the
        // qualifiers. The object is visited first because it decides what kind of container this
        // is.
        RDF::CProperty* pValueProperty = resource.GetPropertyValue(nValuePosition);
        RDF::CNode* pValueObject = pValueProperty ? pValueProperty->_GetObject() : nullptr;
        if (pValueObject) {
            m_pCurrentValue = nullptr;
            pValueObject->Accept(*this);
            pContainer = m_pCurrentValue;
            pStructure = dynamic_cast<CStructure*>(pContainer.get());
            pArray = dynamic_cast<CArray*>(pContainer.get());
            bQualifierMode = true;
        } else {
            XML::CUri* pType = nullptr;
            int const nTypePosition = resource.GetPropertyBeginByPredicate(m_pRdfType);
            if (RDF::CProperty* pTypeProperty = resource.GetPropertyValue(nTypePosition))
                if (auto* pTypeResource = dynamic_cast<RDF::CResource*>(pTypeProperty->_GetObject()))
                    pType = pTypeResource->_GetUriRef();
            if (pType && pType == RdfName(RDF::sz_Bag)) {
                pContainer = pArray = m_pMetadata->CreateBag();
            } else if (pType && pType == RdfName(RDF::sz_Seq)) {
                pContainer = pArray = m_pMetadata->CreateSeq();
            } else if (pType && pType == RdfName(RDF::sz_Alt)) {
                pContainer = pArray = m_pMetadata->CreateAlt();
            } else {
                // A resource without a type becomes a structure silently. One with an unfamiliar
                // type does so too, but losing the type is reported.
                if (pType) {
                    m_bInformationLoss = true;
                    CText prefix, name;
                    NameOfType(*m_pGraph, pType, prefix, name);
                    Report(new RUV::CError(kNodeType, "prefix", prefix.data(), "name", name.data()));
                }
                pContainer = pStructure = m_pMetadata->CreateStructure();
            }
        }
    }

    // The statements go into the container; array items beyond the bound come last.
    TDeferred deferred;
    // With 3 statements the limit is 2 * 3 + 16 = 22: an item numbered 20 goes to index 19, while
    // one numbered 500 is put into deferred and appended after the loop.
    int const nItemLimit = 2 * resource.GetPropertyNumber() + kItemSlack;
    for (int i = resource.GetPropertyBegin(); i != resource.GetPropertyEnd(); i = resource.GetPropertyNext(i)) {
        RDF::CProperty* pProperty = resource.GetPropertyValue(i);
        if (!pProperty)
            continue;
        // Given afresh for each statement, since the nested visits of the previous one have
        // overwritten these members.
        m_pParent = pContainer;
        m_pParentStructure = pStructure;
        m_pParentArray = pArray;
        m_bQualifierMode = bQualifierMode;
        m_nItemLimit = nItemLimit;
        m_pDeferred = &deferred;
        // In qualifier mode the rdf:value statement comes round again here. Its object is visited
        // a second time and the result is discarded, which is one reason why the visit budget is a
        // multiple of the statements.
        pProperty->Accept(*this);
    }
    // The list is a local, so no pointer to it may remain after the loop.
    m_pDeferred = nullptr;
    m_pParentStructure = nullptr;
    m_pParentArray = nullptr;
    if (pArray)
        for (auto const& pItem : deferred)
            pArray->Add(pItem);
    m_pCurrentValue = pContainer;
}

void CRdfParser::StoreItem(CArray& array, XML::CUri* pNamespace, unsigned short const* szLocalName, CNode* pValue,
                           int nItemLimit, TDeferred* pDeferred)
{
    unsigned long nNumber = 0;
    bool const bItem =
        pNamespace == m_pGraph->GetRdfNamespace() && ParseItemName(szLocalName, nNumber) && nNumber >= 1;
    // Names such as rdf:_1 give a position; any other name, and the number 0, is reported and its
    // value dropped. A number above the limit is dropped only if there is no list to defer it to.
    if (!bItem || (nNumber > static_cast<unsigned long>(nItemLimit) && !pDeferred)) {
        m_bInformationLoss = true;
        Report(new RUV::CError(kNotAnItem, "prefix", m_pGraph->GetPrefix(pNamespace), "name", szLocalName));
        return;
    }
    if (nNumber > static_cast<unsigned long>(nItemLimit)) {
        // The value is kept at the end of the array; only its position is lost.
        m_bInformationLoss = true;
        Report(new RUV::CError(kNotAnItem, "prefix", m_pGraph->GetPrefix(pNamespace), "name", szLocalName));
        pDeferred->emplace_back(pValue);
        return;
    }
    int const nIndex = static_cast<int>(nNumber) - 1;
    // Items mostly come in order: the next one is appended (the array grows by its own
    // rule instead of by one at a time).
    if (nIndex == array.size() && RUV::IsObjectAddress(pValue)) {
        array.Add(pValue);
        return;
    }
    // Handles items that arrive out of order. Number 4 in an array of one item has index 3, so the
    // array grows to 4 and positions 1 and 2 stay empty until items 2 and 3 arrive.
    if (array.size() <= nIndex)
        array.SetSize(nIndex + 1);
    array.SetAt(nIndex, pValue);
}

void CRdfParser::Visit(RDF::CProperty& property)
{
    RUV::CObjectPtr<CNode> pParent = m_pParent;
    CStructure* const pStructure = m_pParentStructure;
    CArray* const pArray = m_pParentArray;
    bool const bQualifierMode = m_bQualifierMode;
    int const nItemLimit = m_nItemLimit;
    TDeferred* pDeferred = m_pDeferred;
    m_bTopLevel = false;

    // Cleared first, so that an object that yields nothing cannot pass on the value of an earlier
    // statement; the statement is then dropped.
    m_pCurrentValue = nullptr;
    if (RDF::CNode* pObject = property._GetObject())
        pObject->Accept(*this);
    RUV::CObjectPtr<CNode> pValue = m_pCurrentValue;
    if (!pValue)
        return;

    XML::CUri* pPredicate = property._GetPredicate();
    XML::CUri* pNamespace = m_pGraph->GetNamespace(pPredicate);
    unsigned short const* szLocalName = m_pGraph->GetLocalName(pPredicate);

    // The type has already been used to choose the container, so it is not stored as a property or
    // qualifier. On the metadata itself it has no such use, and strict reading reports it there.
    if (pPredicate == m_pRdfType) {
        if (m_bStrict && dynamic_cast<CMeta*>(pParent.get())) {
            XML::CUri* pType = nullptr;
            if (auto* pTypeResource = dynamic_cast<RDF::CResource*>(property._GetObject()))
                pType = pTypeResource->_GetUriRef();
            Report(new RUV::CError(kTopLevelTyped, "prefix", m_pGraph->GetPrefix(m_pGraph->GetNamespace(pType)),
                                   "name", m_pGraph->GetLocalName(pType)));
        }
        return;
    }
    if (!pParent)
        return;
    if (pArray && !bQualifierMode) {
        StoreItem(*pArray, pNamespace, szLocalName, pValue, nItemLimit, pDeferred);
        return;
    }
    unsigned short const* szPrefix = m_pGraph->GetPrefix(pNamespace);
    if (bQualifierMode) {
        // The rdf:value statement is skipped because its object already is the parent that
        // receives the qualifiers.
        if (pPredicate != m_pRdfValue) {
            pParent->SetQualifier(pNamespace, szLocalName, pValue);
            m_pMetadata->SetPrefix(pNamespace, szPrefix);
        }
        return;
    }
    if (pStructure) {
        // A repeated property takes the later value. If the two differ, this is a loss and is
        // reported in any case; equal values are reported only under strict reading.
        if (CNode* pExisting = pStructure->_GetProperty(pNamespace, szLocalName)) {
            bool bEqual = false;
            {
                // Keeps back what the comparison reports on the value; the repetition itself is
                // reported on the graph after this block.
                RUV::CErrorSuppressor suppressor(pValue.get());
                CCompare compare(m_pMetadata->GetUriPool());
                bEqual = compare.Compare(*pValue, *pExisting);
            }
            if (!bEqual) {
                m_bInformationLoss = true;
                Report(new RUV::CError(kRepeated, "prefix", szPrefix, "name", szLocalName));
            } else if (m_bStrict) {
                Report(new RUV::CError(kRepeated, "prefix", szPrefix, "name", szLocalName));
            }
        }
        pStructure->_SetProperty(pNamespace, szLocalName, pValue);
        m_pMetadata->SetPrefix(pNamespace, szPrefix);
    }
}

void CRdfParser::Visit(RDF::CPlainLiteral& literal)
{
    m_pCurrentValue = m_pMetadata->CreateLiteral(literal._GetContent(), literal._GetLang());
}

void CRdfParser::Visit(RDF::CTypedLiteral& literal)
{
    // The text is kept as a plain literal and the datatype is lost, whatever it was.
    m_pCurrentValue = m_pMetadata->CreateLiteral(literal._GetContent(), nullptr);
    m_bInformationLoss = true;
    Report(new RUV::CError(kTypedLiteral));
}

// ---------------------------------------------------------------------------
// Writing

CRdfGenerator::~CRdfGenerator()
{
    m_pCurrent = nullptr;
    m_pGraph = nullptr;
}

RUV::CObjectPtr<RDF::CGraph> CRdfGenerator::GenerateRdf(CMeta& meta)
{
    // The graph is built on the namespace pool of the metadata, so the keys of its structures can
    // serve as predicates unchanged.
    m_pGraph = new RDF::CGraph(meta.GetNamespacePool(), nullptr);
    Visit(meta);
    m_pCurrent = nullptr;
    RUV::CObjectPtr<RDF::CGraph> pGraph = m_pGraph;
    m_pGraph = nullptr;
    return pGraph;
}

void CRdfGenerator::AddProperties(RDF::CResource& resource, CStructure& structure)
{
    for (int i = structure.GetBegin(); i != structure.GetEnd(); i = structure.GetNext(i)) {
        CNode* pValue = structure.GetValue(i);
        if (!pValue)
            continue;
        m_pCurrent = nullptr;
        pValue->Accept(*this);
        RUV::CObjectPtr<RDF::CNode> pObject = m_pCurrent;
        resource.AddProperty(structure.GetKey(i), pObject);
    }
}

void CRdfGenerator::Visit(CMeta& meta)
{
    RDF::CResource* pResource = m_pGraph->GetResource(meta.GetUri(), true);
    AddProperties(*pResource, meta);
    m_pCurrent = pResource;
}

void CRdfGenerator::Visit(CStructure& structure)
{
    RDF::CResource* pResource = m_pGraph->GetResource(nullptr, true);
    AddProperties(*pResource, structure);
    m_pCurrent = pResource;
}

void CRdfGenerator::Visit(CLiteral& literal)
{
    RUV::CObjectPtr<RDF::CNode> pLiteral(
        m_pGraph->CreatePlainLiteral(literal.GetText(), literal.HasLanguage() ? literal.GetLanguage() : nullptr));
    // A literal without qualifiers stays a plain literal. A qualified one becomes a nameless
    // resource with the text under rdf:value and the qualifiers beside it, the form that
    // CRdfParser reads back in qualifier mode.
    if (!literal.IsQualified()) {
        m_pCurrent = pLiteral;
        return;
    }
    RDF::CResource* pResource = m_pGraph->GetResource(nullptr, true);
    RDF::CUriNamespacePool* pPool = m_pGraph->GetUriNamespacePool();
    pResource->AddProperty(pPool->UriRefFromNsLocalName(m_pGraph->GetRdfNamespace(), RDF::sz_value), pLiteral);
    for (int i = literal.GetQualifierBegin(); i != literal.GetQualifierEnd(); i = literal.GetQualifierNext(i)) {
        CNode* pQualifier = literal.GetQualifierValue(i);
        if (!pQualifier)
            continue;
        m_pCurrent = nullptr;
        pQualifier->Accept(*this);
        RUV::CObjectPtr<RDF::CNode> pObject = m_pCurrent;
        pResource->AddProperty(
            pPool->UriRefFromNsLocalName(literal.GetQualifierSchema(i), literal.GetQualifierName(i)), pObject);
    }
    m_pCurrent = pResource;
}

// Writes an array as a nameless resource with an rdf:type statement and numbered items. The type
// is what lets the reader choose between bag, sequence and alternative instead of a plain
// structure.
void CRdfGenerator::VisitArray(CArray& array, unsigned short const* szType)
{
    RDF::CResource* pResource = m_pGraph->GetResource(nullptr, true);
    XML::CUri* pRdf = m_pGraph->GetRdfNamespace();
    pResource->AddProperty(m_pGraph->UriRefFromNsLocalName(pRdf, RDF::sz_type),
                           m_pGraph->GetResource(m_pGraph->UriRefFromNsLocalName(pRdf, szType), true));
    AddArrayContent(*pResource, array);
    m_pCurrent = pResource;
}

void CRdfGenerator::Visit(CSeq& seq)
{
    VisitArray(seq, RDF::sz_Seq);
}

void CRdfGenerator::Visit(CBag& bag)
{
    VisitArray(bag, RDF::sz_Bag);
}

void CRdfGenerator::Visit(CAlt& alt)
{
    VisitArray(alt, RDF::sz_Alt);
}

void CRdfGenerator::AddArrayContent(RDF::CResource& resource, CArray& array)
{
    XML::CUri* pRdf = m_pGraph->GetRdfNamespace();
    unsigned long nNumber = 0;
    int const n = array.size();
    // Empty positions are skipped without using up a number, so an array of a, null and b is
    // written as rdf:_1 for a and rdf:_2 for b.
    for (int i = 0; i < n; ++i) {
        CNode* pItem = array.GetAt(i);
        if (!pItem)
            continue;
        m_pCurrent = nullptr;
        pItem->Accept(*this);
        RUV::CObjectPtr<RDF::CNode> pObject = m_pCurrent;
        resource.AddProperty(m_pGraph->UriRefFromNsLocalName(pRdf, ItemName(++nNumber).data()), pObject);
    }
}

} // namespace XMP
