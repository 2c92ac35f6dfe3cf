/*
 * Gives access to the ToUnicode CMap of a font as raw bytes, without parsing it. FromFont wraps
 * the stream it finds in the font dictionary, OnGetCMap hands out the decoded data, and OnGetBase
 * leads to the CMap this one builds on.
 */
#include <rudadu/pdfdoc/pdfdocencoding.h>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

CToUnicode::CToUnicode(PDF::CObjectPtr const& pStream) : m_pStream(pStream) {}

CToUnicode::~CToUnicode() = default;

bool CToUnicode::OnIsValid() const
{
    return RUV::CObject::OnIsValid();
}

RUV::CObjectPtr<CToUnicode> CToUnicode::FromFont(PDF::CObjectPtr const& pFontDictionary)
{
    if (!pFontDictionary || !pFontDictionary->IsDictionary())
        return RUV::CObjectPtr<CToUnicode>();
    PDF::CObjectPtr const pEntry = pFontDictionary->GetEntry("ToUnicode");
    if (pEntry->IsStream())
        return RUV::CObjectPtr<CToUnicode>(new CToUnicode(pEntry));
    if (pEntry->IsName())
        PDFDOC_LOG_ERROR("TODO: Predefined ToUnicode entry not yet supported.");
    return RUV::CObjectPtr<CToUnicode>();
}

// Follows one link per call and wraps it anew; the chain continues through the OnGetBase of the
// result. An empty result ends it.
RUV::CObjectPtr<DOC::IToUnicode> CToUnicode::OnGetBase()
{
    PDF::CObjectPtr const pUse = m_pStream->GetEntry("UseCMap");
    if (!pUse || pUse->GetType() == PDF::CObject::eNull)
        return RUV::CObjectPtr<DOC::IToUnicode>();
    return RUV::CObjectPtr<DOC::IToUnicode>(new CToUnicode(pUse));
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CToUnicode::OnGetCMap()
{
    if (!m_pStream)
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    PDF::CByteStreamPtr pData = m_pStream->GetDecodedStream();
    if (!pData || !pData->IsValid())
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return pData;
}

void CToUnicode::OnFinalize()
{
    // Only an indirect object can be stored by itself; a direct one is written as part of the
    // object that contains it.
    if (m_pStream && m_pStream->IsReference())
        m_pStream->Store(true);
}

} // namespace PDFDOC
