// Document information as format-neutral metadata entries.
#include <rudadu/pdfdoc/pdfdocmetadata.h>

#include <rudadu/document/pdfmetadata.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;

} // namespace

CMetadataExtractor::CMetadataExtractor(PDF::CMetadata* pMetadata, RUV::IErrorContext*) : m_pMetadata(pMetadata)
{
    CMetadataExtractor::OnReset();
}

CMetadataExtractor::~CMetadataExtractor() = default;

void CMetadataExtractor::OnReset()
{
    if (!RUV::IsObjectAddress(m_pMetadata.get()))
        return;
    PDF::CObjectPtr const pInfo = m_pMetadata->GetInfo(false);
    m_nPosition = RUV::IsObjectAddress(pInfo.get()) ? pInfo->GetBegin() : 0;
}

DOC::CTempMetadataEntry CMetadataExtractor::OnGetNext()
{
    if (!RUV::IsObjectAddress(m_pMetadata.get()))
        return DOC::CTempMetadataEntry();
    // Asked again at every call, so that the walk reads the dictionary as it is now.
    PDF::CObjectPtr const pInfo = m_pMetadata->GetInfo(false);
    int const nEnd = RUV::IsObjectAddress(pInfo.get()) ? pInfo->GetEnd() : 0;
    if (m_nPosition == nEnd || !RUV::IsObjectAddress(pInfo.get()))
        return DOC::CTempMetadataEntry();
    char const* szKey = pInfo->GetKey(m_nPosition);
    PDF::CObjectPtr const pValue = pInfo->GetValue(m_nPosition);
    // Names, numbers and anything else that is not a string come out as empty texts.
    PDF::CTextString const text(pValue->IsString() ? pValue->GetStringValue() : PDF::CString::Null);
    unsigned short const* szValue = text.GetUnicode();
    static unsigned short const s_empty = 0;
    DOC::CTempMetadataEntry entry(szKey ? szKey : "", szValue ? szValue : &s_empty);
    int const nNext = pInfo->GetNext(m_nPosition);
    // A position that does not move on would repeat the entry for ever.
    m_nPosition = nNext == m_nPosition ? nEnd : nNext;
    return entry;
}

CMetadataGenerator::CMetadataGenerator(PDF::CMetadata* pMetadata) : m_pMetadata(pMetadata) {}

CMetadataGenerator::~CMetadataGenerator() = default;

void CMetadataGenerator::OnAppend(DOC::CTempMetadataEntry entry)
{
    if (entry.m_iType != DOC::CMetadataEntryBase::eText) {
        PDFDOC_LOG_ERROR("invalid metadata entry type");
        throw RUV::CError(c_unexpected);
    }
    if (!RUV::IsObjectAddress(m_pMetadata.get())) {
        PDFDOC_LOG_ERROR("cannot add metadata");
        throw RUV::CError(c_unexpected);
    }
    if (!entry.m_szKey)
        return;
    PDF::CObjectPtr const pInfo = m_pMetadata->GetInfo(true);
    if (!pInfo->IsDictionary())
        return;
    PDF::CTextString const text(entry.m_pValue);
    pInfo->AddEntry(entry.m_szKey, PDF::CObjectPtr(new PDF::CStringObject(text)));
}

} // namespace PDFDOC
