// Small helpers the optimizer's font stages share: objects made and copied in the input
// file.
#pragma once

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <string>

namespace PDF::optfonts {

inline bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// An entry that is there and not null.
inline bool Present(CObjectPtr const& p)
{
    return IsObject(p) && p->GetType() != CObject::eNull;
}

inline CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

inline CObjectPtr Int(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

inline CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// A new indirect object of the file (object-stream category 9), an empty dictionary.
inline CObjectPtr NewDictionary(CFile* pFile)
{
    if (!pFile)
        return CObjectPtr();
    CObjectPtr const pObject = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!IsObject(pObject))
        return CObjectPtr();
    pObject->SetValueObject(CObjectPtr(new CDictionaryObject()));
    return pObject;
}

// A new indirect dictionary with every entry of the source (values shared).
inline CObjectPtr CopyDictionary(CFile* pFile, CObjectPtr const& pSource)
{
    if (!IsObject(pSource) || !pSource->IsDictionary())
        return CObjectPtr();
    CObjectPtr const pCopy = NewDictionary(pFile);
    if (!IsObject(pCopy))
        return CObjectPtr();
    int const nEnd = pSource->GetEnd();
    for (int i = pSource->GetBegin(); i != nEnd;) {
        if (char const* szKey = pSource->GetKey(i))
            pCopy->AddEntry(std::string(szKey).c_str(), pSource->GetValue(i));
        int const nNext = pSource->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
    return pCopy;
}

// Bytes of a stream into a writable stream; false when a write fell short.
inline bool CopyBytes(RUV::IBasicStream<unsigned char>* pFrom, RUV::IBasicStream<unsigned char>* pTo)
{
    unsigned char buffer[8192];
    for (;;) {
        uint64_t const n = pFrom->Read(buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (pTo->Write(buffer, n) != n)
            return false;
    }
}

// A new indirect stream with the source's entries and its decoded data, encoded anew
// with Flate.
inline CObjectPtr CopyStream(CFile* pFile, CObjectPtr const& pSource)
{
    if (!IsObject(pSource) || !pSource->IsStream())
        return CObjectPtr();
    CByteStreamPtr const pData = pSource->GetDecodedStream();
    if (!RUV::IsObjectAddress(pData.get()))
        return CObjectPtr();
    CObjectPtr const pCopy = NewDictionary(pFile);
    if (!IsObject(pCopy))
        return CObjectPtr();
    int const nEnd = pSource->GetEnd();
    for (int i = pSource->GetBegin(); i != nEnd;) {
        if (char const* szKey = pSource->GetKey(i)) {
            std::string const key(szKey);
            if (key != "Filter" && key != "DecodeParms" && key != "Length" && key != "DL" && key != "F" &&
                key != "DP")
                pCopy->AddEntry(key.c_str(), pSource->GetValue(i));
        }
        int const nNext = pSource->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
    CByteStreamPtr pSink = pCopy->GetEncodeFilter("FlateDecode", CObjectPtr());
    if (!RUV::IsObjectAddress(pSink.get()))
        return CObjectPtr();
    CopyBytes(pData.get(), pSink.get());
    // Releasing the filter ends the encoding.
    pSink = nullptr;
    return pCopy;
}

} // namespace PDF::optfonts
