// Helpers of the schema, validation and repair tests: the built-in pools as the XMP
// environment layers them, a capture of the "libxmp" log, the text form of value types
// and a terse builder of value trees; UTF-16 literals, the error recorder and scratch
// files come from the shared test support.
#pragma once

#include <libxmp/xmpschema.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace schematest {

using vorlex_test::A;
using vorlex_test::CRecordingHandler;
using vorlex_test::HaveTool;
using vorlex_test::ReadFile;
using vorlex_test::RunCommand;
using vorlex_test::ScratchPath;
using vorlex_test::SRecord;
using vorlex_test::U;
using vorlex_test::U16;
using vorlex_test::U8;
using vorlex_test::Utf8;
using vorlex_test::WriteFile;

// The literal as a pointer for calls (valid for the full expression).
#define SU(literal) (::schematest::U(literal).c_str())

inline std::string FullName(XMP::CAdHocType const* pType)
{
    if (!pType)
        return "(none)";
    XMP::TSchemaString name;
    pType->GetFullName(name);
    return A(name);
}

// Collects what is logged at level info and above on "libxmp".
class CLogCapture : public vorlex_test::CLogCapture {
public:
    CLogCapture() : vorlex_test::CLogCapture({"libxmp"}) {}
};

// The built-in pools as the XMP environment layers them, over one URI pool.
struct CSchemaPools {
    RUV::CObjectPtr<XML::CUriPool> pUris = new XML::CUriPool();
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> p2004{XMP::CreateSchemas_XMP_2004_01(pUris, nullptr, false)};
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> p2005{XMP::CreateSchemas_XMP_2005_06(pUris, nullptr, false)};
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pPdfa1{XMP::CreateSchemas_PDFA_1(pUris, p2004, true)};
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pPdfa2{XMP::CreateSchemas_PDFA_2(pUris, p2005, true)};
};

// Readable, stable names of the cases in test listings.
inline std::string CaseText(std::string const& text)
{
    std::string out;
    for (unsigned char c : text)
        out += std::isalnum(c) ? static_cast<char>(c) : '_';
    return out;
}

// Builds value trees tersely. Nodes belong to the builder's root; a node made here
// and never attached is freed when the builder is destroyed.
class CTreeBuilder {
public:
    using TField = std::pair<std::string, XMP::CNode*>;

    explicit CTreeBuilder(XML::CUriPool* pUris = nullptr, RUV::IErrorContext* pContext = nullptr)
        : m_pUris(pUris ? pUris : new XML::CUriPool()),
          m_pMeta(new XMP::CMeta(nullptr, m_pUris, pContext ? pContext : &m_handler))
    {
    }

    XMP::CMeta* Meta() const { return m_pMeta; }
    XML::CUriPool* Uris() const { return m_pUris; }
    CRecordingHandler& Handler() { return m_handler; }

    XML::CUri* Ns(std::string const& text) { return m_pUris->UriFromString(U8(text).c_str()); }
    // A namespace with its prefix bound on the root.
    XML::CUri* Ns(std::string const& text, std::string const& prefix)
    {
        XML::CUri* pNs = Ns(text);
        m_pMeta->SetPrefix(pNs, U8(prefix).c_str());
        return pNs;
    }

    XMP::CLiteral* L(std::string const& text, std::string const& lang = "")
    {
        return Keep(m_pMeta->CreateLiteral(U8(text).c_str(), lang.empty() ? nullptr : U8(lang).c_str()));
    }
    XMP::CSeq* Seq(std::initializer_list<XMP::CNode*> items) { return Fill(m_pMeta->CreateSeq(), items); }
    XMP::CBag* Bag(std::initializer_list<XMP::CNode*> items) { return Fill(m_pMeta->CreateBag(), items); }
    XMP::CAlt* Alt(std::initializer_list<XMP::CNode*> items) { return Fill(m_pMeta->CreateAlt(), items); }
    // A structure whose fields all lie in one namespace.
    XMP::CStructure* S(XML::CUri* pNs, std::initializer_list<TField> fields)
    {
        XMP::CStructure* pStructure = Keep(m_pMeta->CreateStructure());
        for (auto const& f : fields)
            pStructure->_SetProperty(pNs, U8(f.first).c_str(), f.second);
        return pStructure;
    }
    // Sets a top-level property.
    XMP::CNode* Set(XML::CUri* pNs, std::string const& name, XMP::CNode* pValue)
    {
        return m_pMeta->_SetProperty(pNs, U8(name).c_str(), pValue);
    }
    template <class T>
    T* Qualify(T* pNode, XML::CUri* pNs, std::string const& name, XMP::CNode* pValue)
    {
        pNode->SetQualifier(pNs, U8(name).c_str(), pValue);
        return pNode;
    }

private:
    template <class T>
    T* Keep(T* p)
    {
        m_kept.emplace_back(p);
        return p;
    }
    template <class T>
    T* Fill(T* pArray, std::initializer_list<XMP::CNode*> items)
    {
        Keep(pArray);
        for (XMP::CNode* p : items)
            pArray->Add(p);
        return pArray;
    }

    CRecordingHandler m_handler;
    RUV::CObjectPtr<XML::CUriPool> m_pUris;
    RUV::CObjectPtr<XMP::CMeta> m_pMeta;
    std::vector<RUV::CObjectPtr<XMP::CNode>> m_kept;
};

// The literal text of a node, "(none)" for a node that is no literal.
inline std::string Text(XMP::CNode const* pNode)
{
    auto const* pLiteral = dynamic_cast<XMP::CLiteral const*>(pNode);
    return pLiteral ? A(pLiteral->GetText()) : "(none)";
}

} // namespace schematest
