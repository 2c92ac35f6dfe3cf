// Helpers of the case tables of the annotation and action schema tests: one small PDF file
// in memory whose numbered objects (streams above all, which only a file can hold) stand
// as values, direct values read from PDF syntax, and the lookup of one case.
//
// A case names its parent node, a key (or an index), the value and the node expected. The
// value is PDF syntax read as a direct object ("<< /S /URI >>", "(text)", "[1 2]"), or
// "@n" for indirect object n of the fixture file (passed as a walker passes it: the
// indirect object itself), or "" for no object.
#pragma once

#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include "syntax/filters/pdfstream_testutil.h"
#include "vorlex_test_pdf.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace schemacases {

using PDF::CObjectPtr;

// The text of a PDF file with the objects 1 to n (object i + 1 is objects[i]) and a
// correct cross-reference table; object 1 is the catalog.
inline std::string MakePdf(std::vector<std::string> const& objects)
{
    return vorlex_test::PdfOfObjects(objects);
}

// A stream object with that dictionary (without /Length) and data.
inline std::string Stream(std::string const& dictionary, std::string const& data = "")
{
    std::string const inner = dictionary.substr(2, dictionary.size() - 4);
    return "<<" + inner + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// An opened in-memory file.
class CMemoryFile {
public:
    explicit CMemoryFile(std::string text) : m_text(std::move(text)), m_file(nullptr)
    {
        m_pInput = PDF::CByteStreamPtr(new RUV::CMemoryStream(m_text.data(), static_cast<unsigned long>(m_text.size())));
        m_bOpen = m_file.Open(m_pInput.get(), false);
    }

    bool IsOpen() const noexcept { return m_bOpen; }
    CObjectPtr Object(int nObj) { return m_file.GetObject(nObj, 0); }

    // The value of a case: "@n" an object of the file, "" none, else direct syntax.
    CObjectPtr Value(std::string const& text)
    {
        if (text.empty())
            return CObjectPtr();
        if (text[0] == '@')
            return Object(std::stoi(text.substr(1)));
        return streamtest::ParseObject(text);
    }

private:
    std::string m_text;
    PDF::CByteStreamPtr m_pInput; // outlives the file that reads it
    PDF::CFile m_file;
    bool m_bOpen = false;
};

// A node of a type, and none.
using TNode = CTX::IContext const* (*)();
template <class T>
CTX::IContext const* Node()
{
    return CTX::Instance<T>();
}
inline CTX::IContext const* None()
{
    return nullptr;
}

struct SCase {
    char const* m_szName;
    TNode m_parent;
    char const* m_szKey; // null: the element at m_nIndex
    int m_nIndex;
    char const* m_szValue;
    TNode m_expected;
};

// A dictionary case and an array case.
inline SCase Key(char const* szName, TNode parent, char const* szKey, char const* szValue, TNode expected)
{
    return SCase{szName, parent, szKey, -1, szValue, expected};
}
inline SCase At(char const* szName, TNode parent, int nIndex, char const* szValue, TNode expected)
{
    return SCase{szName, parent, nullptr, nIndex, szValue, expected};
}

inline CTX::IContext const* Lookup(CTX::IContext const* pParent, char const* szKey, int nIndex, PDF::CObject* pValue)
{
    if (szKey) {
        auto const* pDict = dynamic_cast<CTX::CDict const*>(pParent);
        return pDict ? pDict->Get(szKey, pValue) : nullptr;
    }
    auto const* pArray = dynamic_cast<CTX::CArray const*>(pParent);
    return pArray ? pArray->Get(nIndex, pValue) : nullptr;
}

// The node a case's lookup answers.
inline CTX::IContext const* Run(CMemoryFile& file, SCase const& c)
{
    CObjectPtr const pValue = file.Value(c.m_szValue);
    return Lookup(c.m_parent(), c.m_szKey, c.m_nIndex, pValue.get());
}

// The marks of a node: weak, and the volatile classes (bits 1, 2, 4).
inline bool IsWeak(CTX::IContext const* pNode)
{
    auto const* p = dynamic_cast<CTX::CObject const*>(pNode);
    return p && p->IsWeakReference();
}
inline unsigned VolatileClasses(CTX::IContext const* pNode)
{
    auto const* p = dynamic_cast<CTX::CObject const*>(pNode);
    unsigned n = 0;
    for (unsigned bit : {1u, 2u, 4u})
        if (p && p->IsVolatile(bit))
            n |= bit;
    return n;
}

} // namespace schemacases
