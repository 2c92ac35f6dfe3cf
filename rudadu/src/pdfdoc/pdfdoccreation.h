// The pieces every factory of new resources writes with: the new indirect object, number
// objects, pair lists, and the checks that keep a factory from reading a slice past its
// end or a stream it cannot copy.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstream.h>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC::Creation {

// The Flate level of the content the document's generators write (pages, forms, glyph
// procedures): content streams come out about as small at a fast level, while zlib's
// default level spent most of the time of writing them.
constexpr int c_iContentLevel = 3;

// Makes the object a content stream of the data, compressed at that level when written.
inline void EncodeContent(PDF::CObjectPtr const& pObject, RUV::IBasicStream<unsigned char>* pData)
{
    if (pObject->Encode(pData, "FlateDecode", PDF::CObjectPtr::Null))
        PDF::SetEncodeLevel(pObject, c_iContentLevel);
}

// A new indirect object of the document's file (the next free number, generation 0),
// kept out of object streams; empty without a file.
inline PDF::CObjectPtr NewObject(PDF::CDocument& document)
{
    PDF::CFile* const pFile = document.GetFile();
    return pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
}

inline PDF::CObjectPtr Integer(int n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

inline PDF::CObjectPtr Real(double d)
{
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

inline PDF::CObjectPtr Boolean(bool b)
{
    return PDF::CObjectPtr(new PDF::CBooleanObject(b));
}

// Whether every element the slice counts can be read.
template <class T>
bool Readable(RUV::CSlice<T> values) noexcept
{
    return values.empty() || values.data();
}

// A pair list of minima and maxima is read as far as the minima go: the maxima must
// reach as far. False (logged) otherwise.
inline bool CheckPairs(RUV::CSlice<double> lower, RUV::CSlice<double> upper, char const* szWhat)
{
    if (!Readable(lower) || !Readable(upper) || upper.size() < lower.size()) {
        PDFDOC_LOG_ERROR("{} has {} minima and {} maxima", szWhat, lower.size(), upper.size());
        return false;
    }
    return true;
}

inline PDF::CObjectPtr Reals(RUV::CSlice<double> values)
{
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    for (double d : values)
        pArray->Add(Real(d));
    return pArray;
}

// min0 max0 min1 max1 ...: one pair per minimum (CheckPairs passed).
inline PDF::CObjectPtr Pairs(RUV::CSlice<double> lower, RUV::CSlice<double> upper)
{
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    for (uint64_t i = 0; i < lower.size(); ++i) {
        pArray->Add(Real(lower[i]));
        pArray->Add(Real(upper[i]));
    }
    return pArray;
}

// A copy of the whole stream in memory, so that the new object holds the data as they
// were given however the caller's stream is moved or whatever holds it goes away before
// the file is written; empty (logged) without a stream or when it cannot be read.
inline RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Snapshot(RUV::IBasicStream<unsigned char>* pStream,
                                                                  char const* szWhat)
{
    if (!RUV::IsValidObject(pStream)) {
        PDFDOC_LOG_ERROR("No {} stream", szWhat);
        return {};
    }
    RUV::CObjectPtr<RUV::CMemoryStream> const pCopy(new RUV::CMemoryStream());
    // From the start: a stream that cannot go back is read from where it stands.
    pStream->Reset();
    if (!pCopy->Copy(pStream, INT64_MAX, false) || !pCopy->Reset()) {
        PDFDOC_LOG_ERROR("The {} stream cannot be read", szWhat);
        return {};
    }
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pCopy.get());
}

} // namespace PDFDOC::Creation
