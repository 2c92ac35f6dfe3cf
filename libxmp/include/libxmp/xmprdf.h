// The two translations between an RDF graph and an XMP value tree.
//
// CRdfParser builds the XMP tree of a packet from the graph its RDF/XML made, applying
// the XMP rules on top of RDF: one described resource, arrays as rdf:Bag, rdf:Seq and
// rdf:Alt with numbered items, qualifiers through rdf:value, no typed literals, no
// cycles, no repeated properties. What it has to drop or alter is reported through the
// graph's error context and raises the information-loss flag. CRdfGenerator turns a tree
// into a graph for writing.
#pragma once

#include <libxmp/rdfgraph.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruvobject.h>

#include <unordered_set>
#include <vector>

namespace XMP {

// The conformance level under which a packet is read: up to 3 acts as PDF/A-1 (and for
// documents that are not PDF/A), from 4 as PDF/A-2 and later.
enum TConformance : int {
    eConformancePDFA1 = 1,
    eConformancePDFA2 = 4,
};

class CRdfParser : public RDF::IVisitor {
public:
    CRdfParser() = default;
    ~CRdfParser() override;
    CRdfParser(CRdfParser const&) = delete;
    CRdfParser& operator=(CRdfParser const&) = delete;

    // The metadata of the graph (its parent context is pContext), or empty when the graph
    // is not valid.
    RUV::CObjectPtr<CMeta> ParseRdf(RDF::CGraph& graph, TConformance eConformance, RUV::IErrorContext* pContext,
                                    bool bStrict);

    bool GetInformationLoss() const noexcept { return m_bInformationLoss; }

    void Visit(RDF::CGraph& graph) override;
    void Visit(RDF::CPlainLiteral& literal) override;
    void Visit(RDF::CTypedLiteral& literal) override;
    void Visit(RDF::CProperty& property) override;
    void Visit(RDF::CResource& resource) override;

    // Nested resources are followed this deep at most.
    static constexpr int kMaxNesting = 256;

private:
    using TDeferred = std::vector<RUV::CObjectPtr<CNode>>;

    void Report(RUV::CError* pError);
    XML::CUri* RdfName(unsigned short const* szLocalName);
    // Stores an array item (the statement's predicate split into namespace and local name);
    // numbers far beyond the array's statements are appended later.
    void StoreItem(CArray& array, XML::CUri* pNamespace, unsigned short const* szLocalName, CNode* pValue,
                   int nItemLimit, TDeferred* pDeferred);

    RDF::CGraph* m_pGraph = nullptr;
    // rdf:type and rdf:value of the graph's pool, met at every statement.
    XML::CUri* m_pRdfType = nullptr;
    XML::CUri* m_pRdfValue = nullptr;
    TConformance m_eConformance = eConformancePDFA1;
    bool m_bStrict = false;
    RUV::CObjectPtr<CMeta> m_pMetadata;
    RUV::CObjectPtr<CNode> m_pCurrentValue;
    bool m_bQualifierMode = false;
    RUV::CObjectPtr<CNode> m_pParent;
    // The parent as a structure or an array (at most one is set).
    CStructure* m_pParentStructure = nullptr;
    CArray* m_pParentArray = nullptr;
    bool m_bTopLevel = false;
    bool m_bInformationLoss = false;
    // The named resources that are the object of a property: values, not the resource
    // the packet describes.
    std::unordered_set<RDF::CResource const*> m_referenced;

    // Bounds on the work a graph can cause (shared resources can multiply it).
    int m_nNesting = 0;
    long long m_nVisitBudget = 0;
    bool m_bBudgetReported = false;
    // Of the array being filled: the highest item number taken as a position, and the
    // items beyond it.
    int m_nItemLimit = 0;
    TDeferred* m_pDeferred = nullptr;
};

class CRdfGenerator : public IVisitor {
public:
    CRdfGenerator() = default;
    virtual ~CRdfGenerator();
    CRdfGenerator(CRdfGenerator const&) = delete;
    CRdfGenerator& operator=(CRdfGenerator const&) = delete;

    // A new graph over the metadata's namespace pool.
    RUV::CObjectPtr<RDF::CGraph> GenerateRdf(CMeta& meta);

    void Visit(CMeta& meta) override;
    void Visit(CStructure& structure) override;
    void Visit(CSeq& seq) override;
    void Visit(CBag& bag) override;
    void Visit(CAlt& alt) override;
    void Visit(CLiteral& literal) override;

    // The items as rdf:_1, rdf:_2, ...; positions left empty are skipped, so the numbers
    // stay consecutive.
    void AddArrayContent(RDF::CResource& resource, CArray& array);

private:
    void AddProperties(RDF::CResource& resource, CStructure& structure);
    void VisitArray(CArray& array, unsigned short const* szType);

    RUV::CObjectPtr<RDF::CNode> m_pCurrent;
    RUV::CObjectPtr<RDF::CGraph> m_pGraph;
};

} // namespace XMP
