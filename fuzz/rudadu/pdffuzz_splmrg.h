// What the split-and-merge fuzz targets share: inputs opened from bytes, an output written
// to memory, and the page counts the written output must have.
#pragma once

#include <rudadu/splmrg/pdfsplmrg.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <string>

namespace pdffuzz {

using TInputPtr = RUV::CObjectPtr<PDF::CSplMrgInputDocument>;
using TOutputPtr = RUV::CObjectPtr<PDF::CSplMrgOutputDocument>;

// An input over the stream (read again from its start); empty when it does not open.
inline TInputPtr OpenSplMrgInput(PDF::CByteStreamPtr const& pStream, RUV::IErrorContext* pContext,
                                 bool bAllowXFA = true)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pContext));
    TInputPtr const pInput(new PDF::CSplMrgInputDocument(pPlug.get()));
    pStream->Reset();
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, bAllowXFA))
        return TInputPtr();
    return pInput;
}

// An input over a memory copy of the bytes, which stays with the caller in pStream for as
// long as the document may read it; empty when it does not open or has more than nMaxPages.
inline TInputPtr OpenSplMrgInput(std::string const& bytes, RUV::IErrorContext* pContext, PDF::CByteStreamPtr& pStream,
                                 int nMaxPages)
{
    pStream = new RUV::CMemoryStream(reinterpret_cast<uint8_t const*>(bytes.data()),
                                     static_cast<unsigned long>(bytes.size()));
    TInputPtr const pInput = OpenSplMrgInput(pStream, pContext);
    if (pInput && pInput->GetPageCount() > nMaxPages) {
        pInput->Close();
        return TInputPtr();
    }
    return pInput;
}

// An output created on a new memory stream (pWritten), or empty.
inline TOutputPtr CreateSplMrgOutput(RUV::IErrorContext* pContext, PDF::CByteStreamPtr& pWritten, bool bLinearize = false)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pContext));
    TOutputPtr const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
    pWritten = new RUV::CMemoryStream();
    if (!pOutput->PDF::CDocument::Create(pWritten, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr, nullptr,
                                         PDF::CString::Null, bLinearize))
        return TOutputPtr();
    return pOutput;
}

// The pages of the written file, or -1 when it does not open.
inline int WrittenPageCount(PDF::CByteStreamPtr const& pStream, RUV::IErrorContext* pContext)
{
    PDF::CDocument document(pContext);
    pStream->Reset();
    int const nPages = document.Open(pStream.get(), PDF::CTextString(), false) ? document.GetPageCount() : -1;
    (void)document.Close();
    return nPages;
}

// The pages CopyPages(nFirst, nLast) copies of the input (a last page below 1 or past the
// end means the end).
inline int RangePageCount(PDF::CSplMrgInputDocument* pInput, int nFirst, int nLast)
{
    int const nCount = pInput->GetPageCount();
    return ((nLast < 1 || nLast > nCount) ? nCount : nLast) - nFirst + 1;
}

} // namespace pdffuzz
