// The frame of the conversion actions.
#include "vorlex_actions_c.h"

#include "frame/capi_export_helpers.h"

#include <duzuru/core/ruvlog.h>

// Holds the checks and the reporting that a conversion call shares. A check that fails records an
// error in the frame's setter and answers false or an empty pointer, so the caller stops there.
// Work that fails after the checks goes through Fail, which records the error, copies it into the
// usage event and sends that event, while Succeed sends the event as the constructor began it. The
// setter, the event builder and the sent flag are the state these methods share, and the flag
// limits a frame to one event.
char const g_szActionInputDocumentInvalid[] = "The input document object must be valid.";
char const g_szActionProfileInvalid[] = "The profile object must be valid.";
char const g_szActionOutputStreamNull[] = "Argument output stream must not be null.";
char const g_szActionOutputStreamNotReadable[] = "Argument output stream must be a readable stream.";
char const g_szActionOutputStreamNotWritable[] = "Argument output stream must be a writeable stream.";
char const g_szActionOutputStreamNotSeekable[] = "Argument output stream must be a seekable stream.";
char const g_szActionOutputStreamInvalid[] = "The output stream object must be valid.";
char const g_szActionOutputOptionsInvalid[] = "The output options object must be valid.";
char const g_szActionOutputOptionsType[] = "The type of the output options object is not supported.";

CActionFrame::CActionFrame(Analytics::TEventType eType, char const* szSubfeature)
{
    m_builder.WithEventType(eType).WithSubfeature(szSubfeature);
}

bool CActionFrame::CheckOutputDescriptor(TVorlexSys_StreamDescriptor const* pDescriptor)
{
    // The null test has to come first, because the three tests after it are handed the descriptor.
    // A descriptor lacking both write and seek is reported as not writable.
    char const* const szError = !RUV::IsObjectAddress(pDescriptor)                ? g_szActionOutputStreamNull
                                : !CCAPIStreamAdapter::HasRead(pDescriptor)  ? g_szActionOutputStreamNotReadable
                                : !CCAPIStreamAdapter::HasWrite(pDescriptor) ? g_szActionOutputStreamNotWritable
                                : !CCAPIStreamAdapter::HasSeek(pDescriptor)  ? g_szActionOutputStreamNotSeekable
                                                                             : nullptr;
    if (!szError)
        return true;
    FailCheck(eVorlex_Error_IllegalArgument, szError);
    return false;
}

RUV::CObjectPtr<CCAPIStreamAdapter> CActionFrame::WrapOutput(TVorlexSys_StreamDescriptor const* pDescriptor)
{
    RUV::CObjectPtr<CCAPIStreamAdapter> pOutput(new CCAPIStreamAdapter(pDescriptor));
    if (!pOutput->IsValid()) {
        FailCheck(eVorlex_Error_IllegalArgument, g_szActionOutputStreamInvalid);
        // Dropping the adapter here makes the empty pointer the one sign of failure callers need
        // to test.
        pOutput = nullptr;
    }
    return pOutput;
}

bool CActionFrame::CheckOutputOptions(TVorlexPdf_OutputOptions* pOptions, TVorlex_ErrorCode iInvalidCode)
{
    if (!pOptions)
        return true;
    // A valid handle of another family is not output options: its type is never asked.
    if (!TypedHandle<TVorlexPdf_OutputOptions>(pOptions)) {
        FailCheck(iInvalidCode, g_szActionOutputOptionsInvalid);
        return false;
    }
    // Only type 0 passes. The handle was checked above, so GetType is called on a live options
    // object.
    if (pOptions->GetType() != 0) {
        Fail(eVorlex_Error_IllegalArgument, g_szActionOutputOptionsType);
        return false;
    }
    return true;
}

void CActionFrame::FailCheck(TVorlex_ErrorCode iCode, char const* szMessage)
{
    SetApiError(m_setter, iCode, szMessage);
}

void CActionFrame::Fail(TVorlex_ErrorCode iCode, char const* szMessage)
{
    CAPIError* const pError = new CAPIError(iCode, szMessage);
    // The event takes its message from the error object, so the last error and the event carry the
    // same text.
    m_setter.Set(pError);
    m_builder.WithErrorCode(iCode).WithErrorMessage(pError->GetMessage());
    RUV_LOG_INFO("Action failed with code {:d}.", iCode);
    Submit();
}

void CActionFrame::Fail(TVorlex_ErrorCode iCode, unsigned short const* szMessage)
{
    CAPIError* const pError = new CAPIError(iCode, szMessage);
    m_setter.Set(pError);
    m_builder.WithErrorCode(iCode).WithErrorMessage(pError->GetMessage());
    RUV_LOG_INFO("Action failed with code {:d}.", iCode);
    Submit();
}

void CActionFrame::Succeed()
{
    Submit();
}

void CActionFrame::Submit()
{
    // One event per call, whatever path ends it.
    if (m_bSent)
        return;
    // Raised before sending. If Fail runs twice, the second error still replaces the last error,
    // but no second event goes out.
    m_bSent = true;
    Analytics::CUsageTracker::Instance().Submit(m_builder.Build());
}
