// The conversion run: opening the input through the validator, the conversion proper,
// the error observer, the file-name guard and the input file's events.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <duzuru/system/ruverrorhandlers.h>

namespace PDF {

CValidator* CConverter::DoOpen(TByteStream*, CTextString const&)
{
    return nullptr;
}

int CConverter::DoConvert(CValidator*, CByteStreamPtr const&)
{
    return eResultAborted;
}

void CConverter::CFileEvent_RecoveredXRefTable(CFile*) {}

CErrorObserver::CErrorObserver(CConverter* pConverter) : m_pConverter(pConverter) {}

CErrorObserver::~CErrorObserver() = default;

void CErrorObserver::ErrorCallback(RUV::CContextError* pError)
{
    delete pError;
}

RUV::CErrorHandler::TReportingLevel CErrorObserver::GetReportingLevel(RUV::CErrorHandler const*)
{
    return RUV::CErrorHandler::eReportErrors;
}

CFileNameGuard::CFileNameGuard(RUV::CBasicString<unsigned short>& name, TByteStream*, unsigned short const*,
                               CFile* pFile)
    : m_name(name), m_saved(name), m_pFile(pFile)
{
}

CFileNameGuard::~CFileNameGuard() = default;

CAFRefObjGuard::CAFRefObjGuard(CConverter* pConverter, CObjectPtr const& pOwner)
    : m_pConverter(pConverter), m_pSaved(pConverter->m_pAFRef)
{
    pConverter->m_pAFRef = pOwner;
}

CAFRefObjGuard::~CAFRefObjGuard()
{
    m_pConverter->m_pAFRef = m_pSaved;
}

} // namespace PDF
