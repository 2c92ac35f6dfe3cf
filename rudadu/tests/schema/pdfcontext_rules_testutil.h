// Helpers of the rule and hand-written node tests: PDF values built in memory in a few
// words (dictionaries from key and value lists, arrays, indirect objects and streams of a
// scratch file, a small PDF parsed from bytes), lookups through the walker's downcasts,
// probe objects that count reads or fail them, and a count of heap allocations.
#pragma once

#include <rudadu/schema/pdfcontext.h>

#include "schema/pdfcontext_objects_testutil.h"

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvstream.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VORLEX_SCHEMA_COUNTS_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLEX_SCHEMA_COUNTS_ALLOCATIONS 1
#endif
#endif
#ifdef VORLEX_SCHEMA_COUNTS_ALLOCATIONS
#include <cstddef>
// The sanitizer runtime's allocation hooks (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(void const volatile*, std::size_t),
                                                         void (*)(void const volatile*));
#endif

namespace schematest {

using PDF::CObjectPtr;

// Values in a few letters.
inline CObjectPtr N(char const* sz)
{
    return Name(sz);
}

inline CObjectPtr I(int n)
{
    return Int(n);
}

inline CObjectPtr R(double d)
{
    return Real(d);
}

inline CObjectPtr B(bool b)
{
    return Bool(b);
}

inline CObjectPtr S(std::string const& bytes)
{
    return Str(bytes);
}

inline CObjectPtr A(std::initializer_list<CObjectPtr> elements = {})
{
    return Array(elements);
}

inline CObjectPtr D(TEntries entries = {})
{
    return Dict(entries);
}

// A scratch file that owns indirect objects made in memory: an indirect object answers
// for its value, and a stream is an indirect object with a stream object attached (so it
// passes both the stream and the dictionary test, as a parsed stream does).
class CScratch {
public:
    CScratch() : m_file(nullptr) {}

    CObjectPtr Ref(CObjectPtr const& pValue)
    {
        CObjectPtr p = m_file.CreateObject(0, 0, 9);
        p->SetValueObject(pValue);
        return p;
    }

    CObjectPtr Stream(CObjectPtr const& pDict = D())
    {
        CObjectPtr p = Ref(pDict);
        p->SetStreamObject(CObjectPtr(new PDF::CStreamObject(nullptr)));
        return p;
    }

    PDF::CFile& File() { return m_file; }

private:
    PDF::CFile m_file;
};

// A node's registered name for messages, or a mark for composed and missing nodes.
inline std::string NameOf(CTX::IContext const* pNode)
{
    return NodeText(pNode);
}

// An array that counts the elements asked for.
class CCountingArray : public PDF::CObject {
public:
    explicit CCountingArray(CObjectPtr pArray) : m_pArray(std::move(pArray)) {}
    int m_nReads = 0;

protected:
    int OnGetType() const override { return eArray; }
    bool OnIsArray() override { return true; }
    int OnGetSize() override { return m_pArray->GetSize(); }
    CObjectPtr OnGetAt(int nIndex) override
    {
        ++m_nReads;
        return m_pArray->GetAt(nIndex);
    }

private:
    CObjectPtr m_pArray;
};

// A dictionary whose every read fails, as a damaged indirect object may while loading.
class CFailingDict : public PDF::CObject {
protected:
    int OnGetType() const override { return eDictionary; }
    bool OnIsDictionary() override { return true; }
    CObjectPtr OnGetEntry(char const*) override { throw std::runtime_error("read failed"); }
};

// Heap allocations made on this thread while a counter is alive (sanitizer builds only).
class CAllocationCounter {
public:
    static bool Available()
    {
#ifdef VORLEX_SCHEMA_COUNTS_ALLOCATIONS
        return true;
#else
        return false;
#endif
    }

    CAllocationCounter()
    {
#ifdef VORLEX_SCHEMA_COUNTS_ALLOCATIONS
        static bool const s_bInstalled = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
        (void)s_bInstalled;
#endif
        Counting() = true;
        Count() = 0;
    }
    ~CAllocationCounter() { Counting() = false; }
    long Allocations() const { return Count(); }

private:
    static bool& Counting()
    {
        static thread_local bool s_bCounting = false;
        return s_bCounting;
    }
    static long& Count()
    {
        static thread_local long s_nCount = 0;
        return s_nCount;
    }
    static void OnMalloc(void const volatile*, size_t)
    {
        if (Counting())
            ++Count();
    }
    static void OnFree(void const volatile*) {}
};

} // namespace schematest
