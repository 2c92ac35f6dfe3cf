// Helpers of the RDF tests: parsing RDF/XML from text into a graph, writing a graph as
// N-Triples, and asking the rapper/rdflib peer whether it reads the same graph.
#pragma once

#include <libxmp/rdfgraph.h>
#include <libxmp/rdfxmlparser.h>

#include <libxml/xmldocument.h>

#include "xmptree_testutil.h"

#include <map>
#include <string>

namespace xmptest {

// Use a fresh writer for each graph, as SParsed::Triples does: the text and the blank node labels
// gather in members that Write doesn't clear.
class CNTriplesWriter {
public:
    // Only the pointer is kept, so the base string must outlive the writer.
    explicit CNTriplesWriter(char const* szBase = "http://example.org/base") : m_szBase(szBase) {}

    std::string Write(RDF::CGraph& graph)
    {
        // A resource with no properties adds no line of its own; it shows up only where another
        // resource has it as an object.
        for (int i = graph.GetResourceBegin(); i != graph.GetResourceEnd(); i = graph.GetResourceNext(i))
            WriteResource(*graph.GetResourceValue(i));
        for (int i = graph.GetAnonResourceBegin(); i != graph.GetAnonResourceEnd(); i = graph.GetAnonResourceNext(i))
            WriteResource(*graph.GetAnonResourceValue(i));
        return m_out;
    }

private:
    std::string Node(RDF::CNode* pNode)
    {
        if (auto* pResource = dynamic_cast<RDF::CResource*>(pNode)) {
            if (XML::CUri* pUri = pResource->_GetUriRef()) {
                // The empty reference stands for the document, as a parser given the
                // base URI reads it.
                std::string const text = Utf8(pUri->_GetString());
                return "<" + (text.empty() ? std::string(m_szBase) : text) + ">";
            }
            // A resource without a URI is labelled when first met, as subject or object: the first
            // gets _:b0, the next _:b1. The map, keyed by the node's address, gives it the same
            // label in every later triple. Labels follow visiting order, so two outputs of equal
            // graphs can differ as text.
            auto it = m_blank.find(pResource);
            if (it == m_blank.end())
                it = m_blank.emplace(pResource, "_:b" + std::to_string(m_blank.size())).first;
            return it->second;
        }
        auto* pLiteral = dynamic_cast<RDF::CLiteral*>(pNode);
        std::string text = "\"" + Escape(Utf8(pLiteral ? pLiteral->_GetContent() : nullptr)) + "\"";
        if (auto* pPlain = dynamic_cast<RDF::CPlainLiteral*>(pNode)) {
            // A null or empty language adds no tag, since a bare @ would not be valid N-Triples.
            if (pPlain->_GetLang() && *pPlain->_GetLang())
                text += "@" + Utf8(pPlain->_GetLang());
        } else if (auto* pTyped = dynamic_cast<RDF::CTypedLiteral*>(pNode)) {
            text += "^^<" + Utf8(pTyped->_GetType()->_GetString()) + ">";
        }
        return text;
    }
    static std::string Escape(std::string const& s)
    {
        std::string out;
        // Going byte by byte is fine for UTF-8, as the bytes of a multi-byte character are never
        // equal to these ASCII ones. A quote, backslash or line break left raw would end the
        // literal or the line early: a"b becomes a\"b.
        for (char c : s) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
            }
        }
        return out;
    }
    void WriteResource(RDF::CResource& resource)
    {
        for (int i = resource.GetPropertyBegin(); i != resource.GetPropertyEnd(); i = resource.GetPropertyNext(i)) {
            RDF::CProperty* pProperty = resource.GetPropertyValue(i);
            m_out += Node(&resource) + " <" + Utf8(pProperty->_GetPredicate()->_GetString()) + "> " +
                     Node(pProperty->_GetObject()) + " .\n";
        }
    }

    char const* m_szBase;
    std::map<RDF::CResource*, std::string> m_blank;
    std::string m_out;
};

// Members are destroyed in reverse order, so the graph goes first, then the document, and last the
// handler, whose address the document was given. Keep the handler declared first.
struct SParsed {
    CRecordingHandler handler;
    RUV::CObjectPtr<XML::CDocument> document;
    RUV::CObjectPtr<RDF::CGraph> graph;

    RDF::CResource* Named(char16_t const* szUri)
    {
        return graph->GetResource(graph->UriRefFromString(XU(szUri)), false);
    }
    XML::CUri* Name(char16_t const* szNamespace, char16_t const* szLocal)
    {
        return graph->UriRefFromNsLocalName(graph->UriRefFromString(XU(szNamespace)), XU(szLocal));
    }
    std::string Triples() { return CNTriplesWriter().Write(*graph); }
};

constexpr char16_t kRdf[] = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Must stay equal to the default base of CNTriplesWriter: Triples writes an empty reference with
// that default, while OracleCompare hands this one to the peer.
constexpr char kBase[] = "http://example.org/base";

// Parses RDF/XML text (the rdf:RDF element or a bare node element) into a graph.
inline void ParseRdfXml(SParsed& parsed, std::string const& xml, unsigned int nOptions = 0xFFFFFFFFu,
                        char const* szBase = kBase)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pStream = MemoryStream(xml);
    RUV::CObjectPtr<XML::CUriPool> pPool(new XML::CUriPool);
    U16 base = U8(szBase ? szBase : "");
    // A null szBase gives the document no base URI at all, which differs from passing an empty
    // string.
    XML::CUri* pBase = szBase ? pPool->UriFromString(base.c_str()) : nullptr;
    parsed.document = new XML::CDocument(pStream, pBase, true, pPool, &parsed.handler);
    // A failed assertion returns from this function only, so the caller runs on with a null graph
    // if parsed was new. The check comes before the document element is dereferenced below.
    ASSERT_TRUE(parsed.document->IsValid()) << parsed.handler.Dump();
    RDF::CXmlParser parser;
    parsed.graph = parser.ParseXml(*parsed.document->_GetDocumentElement(), nOptions, nullptr);
    ASSERT_TRUE(parsed.graph);
}

// The peer's verdict on the N-Triples file against its own reading of the RDF/XML file
// (by rapper, or rdflib when named): "ISOMORPHIC n" when they agree.
inline std::string OracleCompare(std::string const& xmlPath, std::string const& ntPath,
                                 char const* szReference = "rapper")
{
    // The single quotes keep paths with spaces whole, so a path must not contain one itself. Error
    // output is merged into the result, so a script failure shows up in the returned text.
    return RunCommand(vorlex_test::Python() + " '" + vorlex_test::SourceDir() + "/rdf_oracle.py' compare '" + xmlPath +
                      "' '" + ntPath + "' '" + kBase + "' " + szReference + " 2>&1");
}

// The peer's verdict on our graph of the RDF/XML text: "ISOMORPHIC n" when it agrees.
inline std::string CompareWithRapper(SParsed& parsed, std::string const& xml, std::string const& name,
                                     char const* szReference = "rapper")
{
    // The name picks both scratch files, so comparisons that may run at the same time need
    // different names.
    std::string const xmlPath = ScratchPath(name + ".rdf");
    std::string const ntPath = ScratchPath(name + ".nt");
    WriteFile(xmlPath, xml);
    WriteFile(ntPath, parsed.Triples());
    return OracleCompare(xmlPath, ntPath, szReference);
}

inline bool HaveRdfPeer()
{
    int status = 0;
    // The status is zero only if rapper is on the path and rdflib can be imported; one of the two
    // is not enough.
    RunCommand("command -v rapper >/dev/null && /usr/bin/python3 -c 'import rdflib' >/dev/null 2>&1", &status);
    return status == 0;
}

} // namespace xmptest
