// Helpers of the writer tests: a generator over memory, a file that writes what it
// stores through its generator (referenced objects first), and running the peers on
// written files; the shared tools and recording handler besides.
#pragma once

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdfwritetest {

inline std::string StreamBytes(RUV::IBasicStream<unsigned char>* pStream)
{
    std::string s(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->Seek(0);
    if (!s.empty())
        pStream->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// A generator over a memory stream; Text() flushes and returns everything written.
class CCapture {
public:
    explicit CCapture(bool bNoObjectFrame = false) : m_pMemory(new RUV::CMemoryStream())
    {
        m_pBuffered = new RUV::CBufferedOutputStream(m_pMemory.get());
        m_pGenerator = new PDF::CGenerator(m_pBuffered.get(), bNoObjectFrame);
    }
    ~CCapture() { delete m_pGenerator; }
    CCapture(CCapture const&) = delete;
    CCapture& operator=(CCapture const&) = delete;

    PDF::CGenerator& Gen() { return *m_pGenerator; }

    std::string Text()
    {
        m_pBuffered->Flush();
        return StreamBytes(m_pMemory.get());
    }

private:
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pBuffered;
    PDF::CGenerator* m_pGenerator;
};

using vorlex_test::CRecordingHandler;

// A file over a memory stream that writes every stored object at once through its own
// generator, the objects a value refers to first (as the file's store does).
class CTestFile : public PDF::CFile {
public:
    explicit CTestFile(RUV::IErrorContext* pParent = nullptr) : PDF::CFile(pParent), m_pMemory(new RUV::CMemoryStream())
    {
    }
    ~CTestFile() override { delete m_pGen; }

    // A new file; bUpdate starts as the continuation of what the memory already holds.
    bool Begin(RUV::CMajorMinorVersion version = {1, 4}, std::string const& existing = std::string())
    {
        if (!existing.empty())
            m_pMemory->Write(reinterpret_cast<unsigned char const*>(existing.data()), existing.size());
        if (!Create(PDF::CByteStreamPtr(m_pMemory.get()), PDF::CString(), false))
            return false;
        SetVersion(version);
        if (!existing.empty()) {
            // An update: the header exists, the revision starts with a separator.
            m_bHeaderPresent = true;
            m_bSeparatorWritten = false;
        }
        return true;
    }

    PDF::CGenerator& Gen()
    {
        if (!m_pGen)
            m_pGen = new PDF::CGenerator(this);
        return *m_pGen;
    }

    // What has been written so far.
    std::string Bytes()
    {
        SyncInput();
        Gen().GetOutput()->Flush();
        return StreamBytes(m_pMemory.get());
    }

    RUV::CMemoryStream* Memory() const { return m_pMemory.get(); }

    // Writes the header or the revision separator when it is due, as the file's first
    // store does.
    void StartRevision()
    {
        if (!m_bHeaderPresent) {
            Gen().GenerateHeader();
            m_bHeaderPresent = true;
        } else if (!m_bSeparatorWritten) {
            Gen().GenerateRevSep();
            m_bSeparatorWritten = true;
        }
    }

    // Writes header or separator when due, then the object (and, with recurse, what it
    // refers to). Fails on request, to test how callers handle that.
    bool m_bFailStore = false;
    int m_nStored = 0;

protected:
    bool OnStoreObject(PDF::CObjectPtr const& pObject, bool bRecurse) override
    {
        if (m_bFailStore)
            return false;
        PDF::CGenerator& gen = Gen();
        StartRevision();
        bool bOk = Store(pObject, bRecurse, 0);
        gen.GetOutput()->Flush();
        return bOk;
    }

private:
    bool Store(PDF::CObjectPtr const& p, bool bRecurse, int nDepth)
    {
        if (!RUV::IsObjectAddress(p.get()) || nDepth > 200)
            return true;
        int nType = p->GetType();
        if (nType == PDF::CObject::eArray) {
            for (int i = 0; i < p->GetSize(); ++i)
                if (!Store(p->GetAt(i), bRecurse, nDepth + 1))
                    return false;
            return true;
        }
        if (nType == PDF::CObject::eDictionary) {
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
                if (!Store(p->GetValue(i), bRecurse, nDepth + 1))
                    return false;
            return true;
        }
        if (nType != PDF::CObject::eIndirect || !p->IsDirty() || p->IsLocked())
            return true;
        if (bRecurse) {
            PDF::CObjectLockGuard lock(p, false);
            if (!Store(p->GetValueObject(), true, nDepth + 1))
                return false;
        }
        ++m_nStored;
        return Gen().GenerateObject(p);
    }

    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
    PDF::CGenerator* m_pGen = nullptr;
};

inline PDF::CObjectPtr Int(long long n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

inline PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

inline PDF::CObjectPtr Str(std::string const& bytes)
{
    PDF::CString s;
    s.Copy(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    return PDF::CObjectPtr(new PDF::CStringObject(s));
}

inline PDF::CObjectPtr MemoryData(std::string const& bytes)
{
    return PDF::CObjectPtr(new PDF::CStreamObject(new RUV::CMemoryStream(bytes.data(), bytes.size())));
}

using vorlex_test::HaveTool;
using vorlex_test::RunCommand;

// A file below PDFTMPDIR (the test main gives every program its own) with these bytes.
inline std::string WriteTempFile(std::string const& name, std::string const& bytes)
{
    std::string const path = vorlex_test::ScratchPath(name);
    vorlex_test::WriteFile(path, bytes);
    return path;
}

} // namespace pdfwritetest
