// The typed test walker of the schema tests: opens a PDF file (from a path or from bytes),
// walks it depth-first from the catalog with the schema, and records for every indirect
// object the nodes it was reached with; the same walk without the schema (untyped) gives
// the set of objects a walk reaches at all.
//
// The walk starts at the catalog with CCatalog's instance. For every entry of a dictionary
// (or stream dictionary) and every element of an array it asks the parent's node, reached
// by a dynamic downcast to CTX::CDict or CTX::CArray, for the child's node, passing the
// value as it stands (a reference unresolved), and downcasts every answer. A null answer
// leaves the subtree untyped; the walk goes on below it with no node. Loops end through a
// visited set by object number: an object is entered once, by the first node that reached
// it (or, when that was no node, once more by the first node that reaches it later), and
// every node that reaches it is recorded; a depth bound cuts deep nesting.
// The walk runs on an explicit stack, so hostile nesting cannot exhaust the call stack.
//
// Standard library, the schema and the syntax area only (no GoogleTest), so that the
// schema tests, the schema walk fuzz target and the benchmark share it.
#pragma once

#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace schemawalk {

// One entry or element the walk met.
struct CStep {
    CTX::IContext const* m_pParent = nullptr; // the container's node (null when untyped)
    PDF::CObject* m_pContainer = nullptr;     // the dictionary, stream or array itself
    char const* m_szKey = nullptr;            // the dictionary key; null for an array element
    int m_nIndex = -1;                        // the array index; -1 for a dictionary entry
    PDF::CObject* m_pValue = nullptr;         // the value as it stands (a reference unresolved)
    CTX::IContext const* m_pNode = nullptr;   // the node the parent answered (null: untyped)
    int m_nObjNumber = 0;                     // the value's object number, 0 for a direct value
    int m_nDepth = 0;                         // the container's depth (the catalog's entries: 0)
    std::string const* m_pPath = nullptr;     // the container's path, when paths are kept
};

struct CWalkOptions {
    // Ask the schema; false walks the same objects without a single lookup.
    bool m_bTyped = true;
    // Enter objects reached through a weak reference (Parent, Prev, Last ...). Either way
    // the weak node is recorded for the object.
    bool m_bFollowWeak = true;
    // Enter an object once per distinct node that reached it instead of once in all. Still
    // ends: the nodes are finitely many.
    bool m_bVisitPerNode = false;
    // Containers deeper than this are recorded but not entered.
    int m_nMaxDepth = 200;
    // A runaway guard on the entries and elements looked at.
    long m_nMaxSteps = 20'000'000;
    // Keep a path such as "/Pages/Kids[0]" for the steps (costs a string per container).
    bool m_bPaths = false;
    // Told of every step, after the lookup.
    std::function<void(CStep const&)> m_onStep;
};

struct CWalkResult {
    // Every indirect object reached: the distinct nodes it was reached with, in the order
    // first met (a null node for an untyped reach).
    std::map<int, std::vector<CTX::IContext const*>> m_objects;
    long m_nSteps = 0;   // entries and elements looked at
    long m_nTyped = 0;   // of which the parent answered a node
    long m_nEntered = 0; // containers whose entries or elements were walked
    bool m_bDepthCut = false;
    bool m_bStepsCut = false;

    bool Reached(int nObj) const { return m_objects.count(nObj) != 0; }

    std::vector<CTX::IContext const*> const& NodesOf(int nObj) const
    {
        static std::vector<CTX::IContext const*> const s_none;
        auto const it = m_objects.find(nObj);
        return it == m_objects.end() ? s_none : it->second;
    }

    // Whether the object was reached with a node of type T (a dynamic cast, so derived
    // nodes, weak and volatile forms count).
    template <class T>
    bool Has(int nObj) const
    {
        for (auto const* pNode : NodesOf(nObj))
            if (dynamic_cast<T const*>(pNode))
                return true;
        return false;
    }

    // Whether the object was reached with exactly T's instance.
    template <class T>
    bool HasExactly(int nObj) const
    {
        auto const& nodes = NodesOf(nObj);
        return std::find(nodes.begin(), nodes.end(), CTX::Instance<T>()) != nodes.end();
    }

    // The objects reached with a node of type T.
    template <class T>
    std::set<int> ObjectsOf() const
    {
        std::set<int> out;
        for (auto const& [nObj, nodes] : m_objects)
            for (auto const* pNode : nodes)
                if (dynamic_cast<T const*>(pNode)) {
                    out.insert(nObj);
                    break;
                }
        return out;
    }

    // The objects reached with exactly T's instance.
    template <class T>
    std::set<int> ObjectsExactly() const
    {
        std::set<int> out;
        for (auto const& [nObj, nodes] : m_objects)
            if (std::find(nodes.begin(), nodes.end(), CTX::Instance<T>()) != nodes.end())
                out.insert(nObj);
        return out;
    }

    // Every object reached.
    std::set<int> Objects() const
    {
        std::set<int> out;
        for (auto const& entry : m_objects)
            out.insert(entry.first);
        return out;
    }

    // The objects reached only untyped.
    std::set<int> Untyped() const
    {
        std::set<int> out;
        for (auto const& [nObj, nodes] : m_objects)
            if (std::all_of(nodes.begin(), nodes.end(), [](CTX::IContext const* p) { return p == nullptr; }))
                out.insert(nObj);
        return out;
    }
};

// A readable name of a node: the registry's name, else the demangled C++ type (for
// composed types such as CTX::CWeakRef<CTX::CPages>), "-" for no node.
inline std::string NodeName(CTX::IContext const* pNode)
{
    if (!pNode)
        return "-";
    char const* szName = CTX::GetNodeName(pNode);
    if (szName && *szName)
        return szName;
    char const* szMangled = typeid(*pNode).name();
    int nStatus = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(szMangled, nullptr, nullptr, &nStatus),
                                                      std::free);
    return nStatus == 0 && demangled ? demangled.get() : szMangled;
}

// The node of a dictionary entry or array element under a parent node: the parent is
// downcast to CTX::CDict or CTX::CArray, whichever the lookup needs; null when it is
// neither (a scalar node, or a dictionary node asked for an element).
inline CTX::IContext const* LookupKey(CTX::IContext const* pParent, char const* szKey, PDF::CObject* pValue)
{
    auto const* pDict = CTX::AsDict(pParent);
    return pDict ? pDict->Get(szKey, pValue) : nullptr;
}

inline CTX::IContext const* LookupIndex(CTX::IContext const* pParent, int nIndex, PDF::CObject* pElement)
{
    auto const* pArray = CTX::AsArray(pParent);
    return pArray ? pArray->Get(nIndex, pElement) : nullptr;
}

inline bool IsWeak(CTX::IContext const* pNode)
{
    auto const* pObject = dynamic_cast<CTX::CObject const*>(pNode);
    return pObject && pObject->IsWeakReference();
}

// The volatile classes (mask bits 1, 2, 4) a node carries.
inline unsigned VolatileClasses(CTX::IContext const* pNode)
{
    auto const* pObject = dynamic_cast<CTX::CObject const*>(pNode);
    if (!pObject)
        return 0;
    unsigned n = 0;
    for (unsigned bit : {1u, 2u, 4u})
        if (pObject->IsVolatile(bit))
            n |= bit;
    return n;
}

// Walks the graph below a start object whose node is given (null for an untyped walk).
inline CWalkResult Walk(PDF::CObjectPtr const& pStart, CTX::IContext const* pStartNode, CWalkOptions const& options)
{
    CWalkResult result;
    if (!RUV::IsObjectAddress(pStart.get()))
        return result;

    struct CFrame {
        PDF::CObjectPtr m_p;
        CTX::IContext const* m_pNode;
        int m_nDepth;
        std::string m_path;
    };
    std::set<std::pair<int, CTX::IContext const*>> visited;
    std::map<int, char> entered;
    std::vector<CFrame> stack;
    std::vector<CFrame> children;

    auto record = [&](int nObj, CTX::IContext const* pNode) {
        if (nObj <= 0)
            return;
        auto& nodes = result.m_objects[nObj];
        if (std::find(nodes.begin(), nodes.end(), pNode) == nodes.end())
            nodes.push_back(pNode);
    };
    // Every answer is downcast as a walker would, to the bases and the marks.
    auto touch = [](CTX::IContext const* pNode) {
        if (!pNode)
            return;
        (void)dynamic_cast<CTX::CDict const*>(pNode);
        (void)dynamic_cast<CTX::CArray const*>(pNode);
        if (auto const* pObject = dynamic_cast<CTX::CObject const*>(pNode)) {
            (void)pObject->IsWeakReference();
            (void)pObject->IsVolatile(7);
        }
    };

    CTX::IContext const* pRootNode = options.m_bTyped ? pStartNode : nullptr;
    record(pStart->GetObjNumber(), pRootNode);
    stack.push_back(CFrame{pStart, pRootNode, 0, std::string()});

    while (!stack.empty()) {
        CFrame frame = std::move(stack.back());
        stack.pop_back();
        PDF::CObject* p = frame.m_p.get();
        int const nObj = p->GetObjNumber();
        if (nObj > 0) {
            if (options.m_bVisitPerNode) {
                if (!visited.insert({nObj, frame.m_pNode}).second)
                    continue;
            } else {
                // Entered once; an object entered untyped is entered again when a node
                // reaches it later, so that the order of the entries decides nothing.
                char& state = entered[nObj];
                char const want = frame.m_pNode ? 2 : 1;
                if (state >= want)
                    continue;
                state = want;
            }
        }
        bool const bDict = p->IsDictionary() || p->IsStream();
        bool const bArray = !bDict && p->IsArray();
        if (!bDict && !bArray)
            continue;
        ++result.m_nEntered;

        children.clear();
        auto step = [&](char const* szKey, int nIndex, PDF::CObjectPtr const& pValue) {
            if (result.m_nSteps >= options.m_nMaxSteps) {
                result.m_bStepsCut = true;
                return false;
            }
            ++result.m_nSteps;
            CTX::IContext const* pNode = nullptr;
            if (options.m_bTyped && frame.m_pNode) {
                pNode = szKey ? LookupKey(frame.m_pNode, szKey, pValue.get())
                              : LookupIndex(frame.m_pNode, nIndex, pValue.get());
                touch(pNode);
                if (pNode)
                    ++result.m_nTyped;
            }
            int const nChild = pValue->GetObjNumber();
            if (options.m_onStep) {
                CStep s;
                s.m_pParent = frame.m_pNode;
                s.m_pContainer = p;
                s.m_szKey = szKey;
                s.m_nIndex = nIndex;
                s.m_pValue = pValue.get();
                s.m_pNode = pNode;
                s.m_nObjNumber = nChild;
                s.m_nDepth = frame.m_nDepth;
                s.m_pPath = options.m_bPaths ? &frame.m_path : nullptr;
                options.m_onStep(s);
            }
            record(nChild, pNode);
            if (!RUV::IsObjectAddress(pValue.get()))
                return true;
            if (!options.m_bFollowWeak && IsWeak(pNode))
                return true;
            // Scalars are not entered; only containers go on the stack.
            int const nType = pValue->GetType();
            if (nType != PDF::CObject::eIndirect && nType != PDF::CObject::eArray && nType != PDF::CObject::eDictionary &&
                nType != PDF::CObject::eStream)
                return true;
            if (frame.m_nDepth + 1 > options.m_nMaxDepth) {
                result.m_bDepthCut = true;
                return true;
            }
            std::string path;
            if (options.m_bPaths)
                path = frame.m_path + (szKey ? "/" + std::string(szKey) : "[" + std::to_string(nIndex) + "]");
            children.push_back(CFrame{pValue, pNode, frame.m_nDepth + 1, std::move(path)});
            return true;
        };

        if (bDict) {
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
                char const* szKey = p->GetKey(i);
                if (!szKey)
                    continue;
                if (!step(szKey, -1, p->GetValue(i)))
                    break;
            }
        } else {
            int const n = p->GetSize();
            for (int i = 0; i < n; ++i)
                if (!step(nullptr, i, p->GetAt(i)))
                    break;
        }
        if (result.m_bStepsCut)
            break;
        // Depth-first in the order of the entries: the first child is walked next.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    return result;
}

// An open file for the walker.
class CWalkFile {
public:
    explicit CWalkFile(RUV::IErrorContext* pParent = nullptr) : m_file(pParent) {}

    // Opens the file at the path; an encrypted file is authenticated with the password.
    bool Open(std::string const& path, char const* szPassword = "")
    {
        m_pInput = PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        return Finish(szPassword);
    }

    // Opens a file held in memory (the bytes are copied).
    bool OpenBytes(void const* pData, size_t nSize, char const* szPassword = "")
    {
        m_pInput = nSize ? PDF::CByteStreamPtr(new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)))
                         : PDF::CByteStreamPtr(new RUV::CMemoryStream());
        return Finish(szPassword);
    }

    PDF::CFile& File() noexcept { return m_file; }
    PDF::CObjectPtr const& Catalog() const noexcept { return m_file.GetRootObject(); }
    bool Authenticated() const noexcept { return m_bAuthenticated; }

    // The typed walk from the catalog.
    CWalkResult WalkTyped(CWalkOptions options = {})
    {
        options.m_bTyped = true;
        return Walk(Catalog(), CTX::Instance<CTX::CCatalog>(), options);
    }

    // The same walk with no lookups.
    CWalkResult WalkUntyped(CWalkOptions options = {})
    {
        options.m_bTyped = false;
        return Walk(Catalog(), nullptr, options);
    }

    // The node of the trailer's encryption dictionary (through CEncrypt's rule), null for
    // a file that is not encrypted.
    CTX::IContext const* EncryptNode() const
    {
        PDF::CObjectPtr const& pEncrypt = m_file.GetEncryptDictionary();
        if (!RUV::IsObjectAddress(pEncrypt.get()))
            return nullptr;
        return CTX::Resolve<CTX::CEncrypt>(pEncrypt.get());
    }

private:
    bool Finish(char const* szPassword)
    {
        if (!m_file.Open(m_pInput.get(), false))
            return false;
        m_bAuthenticated = !m_file.IsEncrypted() || m_file.Authenticate(PDF::CTextString(szPassword ? szPassword : ""));
        return RUV::IsObjectAddress(m_file.GetRootObject().get());
    }

    // The input outlives the file that reads it.
    PDF::CByteStreamPtr m_pInput;
    PDF::CFile m_file;
    bool m_bAuthenticated = false;
};

} // namespace schemawalk
