// The frame that every conversion action of the C API runs in: the last-error scope, the
// usage event, the checks of the output descriptor and the handles, the adapter over the
// caller's output stream, engine failures read from an error handler, and the outcome of
// a nested C API call taken over. One frame per call, on the call's stack.
#pragma once

#include "frame/capi.h"
#include "frame/capi_usage.h"
#include "document/vorlex_c_impl.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruverrorhandlers.h>

// The texts of the checks every action shares.
extern char const g_szActionInputDocumentInvalid[];
extern char const g_szActionProfileInvalid[];
extern char const g_szActionOutputStreamNull[];
extern char const g_szActionOutputStreamNotReadable[];
extern char const g_szActionOutputStreamNotWritable[];
extern char const g_szActionOutputStreamNotSeekable[];
extern char const g_szActionOutputStreamInvalid[];
extern char const g_szActionOutputOptionsInvalid[];
extern char const g_szActionOutputOptionsType[];

class CActionFrame {
public:
    // Opens the scope and starts the event of the family and operation.
    CActionFrame(Analytics::TEventType eType, char const* szSubfeature);
    ~CActionFrame() = default;
    CActionFrame(CActionFrame const&) = delete;
    CActionFrame& operator=(CActionFrame const&) = delete;

    RUV::CLastErrorSetter& GetSetter() noexcept { return m_setter; }
    Analytics::CUsageEventBuilder& GetEvent() noexcept { return m_builder; }

    // The output descriptor's checks in their order: not null, then a read, a write and a
    // seek function. False with code 3 and the check's text recorded (no event).
    bool CheckOutputDescriptor(TVorlexSys_StreamDescriptor const* pDescriptor);
    // The adapter over a descriptor that passed its checks; empty with code 3 recorded
    // (no event) when it does not report itself valid.
    RUV::CObjectPtr<CCAPIStreamAdapter> WrapOutput(TVorlexSys_StreamDescriptor const* pDescriptor);
    // Null or valid plain output options pass. Invalid ones fail with iInvalidCode (no
    // event); options of another type fail with code 3 and send the event.
    bool CheckOutputOptions(TVorlexPdf_OutputOptions* pOptions, TVorlex_ErrorCode iInvalidCode);

    // A failed check: recorded, no event.
    void FailCheck(TVorlex_ErrorCode iCode, char const* szMessage = nullptr);
    // A failure after the checks: recorded and sent with the event.
    void Fail(TVorlex_ErrorCode iCode, char const* szMessage);
    void Fail(TVorlex_ErrorCode iCode, unsigned short const* szMessage);
    // An engine failure: the code and the handler's last message.
    // A library that cannot be loaded fails every action as "not found" (naming its
    // package), whatever step of the action needed it.
    void FailFromHandler(TVorlex_ErrorCode iCode, RUV::CAPIErrorHandler& handler)
    {
        Fail(handler.GetLastCode() == c_nLibraryMissing ? eVorlex_Error_NotFound : iCode, handler.GetLastErrorMessage());
    }
    // The base library's "not found" code, which a library that cannot be loaded throws.
    static constexpr TPDFErrorCode c_nLibraryMissing = 0x80300105u;
    // Sends the event of a successful call.
    void Succeed();
    // The outcome that a nested C API call left as the thread's last error becomes the
    // call's own (no event).
    void TakeOver() { m_setter.Propagate(); }

    // The generic mapping of the handler's last core code.
    static TVorlex_ErrorCode MapHandlerCode(RUV::CAPIErrorHandler const& handler, TVorlex_ErrorCode iDefault)
    {
        return MapGenericCode(handler.GetLastCode(), iDefault);
    }

private:
    void Submit();

    RUV::CLastErrorSetter m_setter;
    Analytics::CUsageEventBuilder m_builder;
    bool m_bSent = false;
};
