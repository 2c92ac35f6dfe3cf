// A validation profile loaded from arbitrary bytes (an INI file in any encoding), then
// every list looked up once and the page sizes compared: nothing may crash or leak, and
// a failed load leaves a message.
#include <rudadu/pdfa/pdfvalprofile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pInput(
        size > 0 ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size)) : new RUV::CMemoryStream());
    RUV::CObjectPtr<PDF::CValProfile> const pProfile(new PDF::CValProfile());
    RUV::CBasicString<unsigned short> message;
    if (!pProfile->Load(pInput, message)) {
        if (message.empty())
            std::abort();
        return 0;
    }
    static unsigned short const c_szName[] = {'A', 'r', 'i', 'a', 'l', 'M', 'T', 0};
    for (PDF::CStrList* pList :
         {&pProfile->m_nonFilters, &pProfile->m_nonCreators, &pProfile->m_nonProducers, &pProfile->m_embeddedFiles,
          &pProfile->m_fonts, &pProfile->m_nonFonts, &pProfile->m_embeddingExcFonts, &pProfile->m_annotations,
          &pProfile->m_nonActions}) {
        pList->Find(c_szName);
        for (int i = 0; i < pList->GetCount(); ++i)
            pList->Find(pList->GetItem(i));
    }
    RUV::CSize const a4(595.0, 842.0);
    for (RUV::CSize const& size : pProfile->m_pageSizes)
        PDF::compare(a4, size, pProfile->m_dSizeTolerance);
    PDF::compare(a4, pProfile->m_maxPageSize, pProfile->m_dSizeTolerance);
    return 0;
}
