// Appearance handles from XML and JSON descriptions read from a caller's stream: the
// stream checks, the parser of the form, and the parser's outcome as a handle or an error.
#include "vorlex_sign_c_handles.h"

#include "frame/capi_guard.h"
#include "vorlex_sign_c_actions.h"
#include "vorlex_sign_c_appparse.h"
#include "vorlex_sign_c_impl.h"

#include <duzuru/core/ruverror.h>

#include <memory>

namespace {

char const g_szNullStream[] = "Argument stream must not be null.";
char const g_szUnreadableStream[] = "Argument stream must be a readable stream.";
char const g_szUnseekableStream[] = "Argument stream must be a seekable stream.";

// The description is only read: a descriptor without write function is fine.
bool CheckStream(RUV::CLastErrorSetter& setter, TVorlexSys_StreamDescriptor const* pStreamDesc)
{
    if (!RUV::IsObjectAddress(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szNullStream);
        return false;
    }
    if (!CCAPIStreamAdapter::HasRead(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szUnreadableStream);
        return false;
    }
    if (!CCAPIStreamAdapter::HasSeek(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szUnseekableStream);
        return false;
    }
    return true;
}

template <class TParser>
TVorlexSign_Appearance* Create(TVorlexSys_StreamDescriptor const* pStreamDesc)
{
    RUV::CLastErrorSetter setter;
    if (!CheckStream(setter, pStreamDesc))
        return nullptr;
    return GuardedAnyCall(
        setter, static_cast<TVorlexSign_Appearance*>(nullptr), [&]() -> TVorlexSign_Appearance* {
            // The adapter is the only holder of the descriptor: it is released when the parser
            // has let go of the stream, at the end of the call.
            RUV::CObjectPtr<CCAPIStreamAdapter> const pStream(new CCAPIStreamAdapter(pStreamDesc));
            auto const pParser = std::make_unique<TParser>(pStream.get());
            if (!pParser->Parse()) {
                APPPARSE::TText const& message = pParser->GetMessage();
                setter.Set(
                    new CAPIError(CAPISIGN::MapAppearanceParseFailure(pParser->GetCode()),
                                  message.empty() ? static_cast<unsigned short const*>(nullptr) : message.data()));
                return nullptr;
            }
            auto* const pHandle = new TVorlexSign_Appearance(pParser->GetAppearance().get());
            pHandle->AddRef();
            return pHandle;
        });
}

} // namespace

TVorlex_ErrorCode CAPISIGN::MapAppearanceParseFailure(int32_t nParserCode)
{
    switch (nParserCode) {
    case APPPARSE::eCodeStructure:
    case APPPARSE::eCodeUnreadable:
    case APPPARSE::eCodeMalformed:
        return static_cast<TVorlex_ErrorCode>(nParserCode);
    default:
        // A failure without a code of the description format (0 included) is a generic one.
        return eVorlex_Error_Generic;
    }
}

extern "C" {

VORLEX_API TVorlexSign_Appearance* VorlexSign_Appearance_CreateFromXml(const TVorlexSys_StreamDescriptor* pStreamDesc)
{
    return Create<APPPARSE::CXmlAppearanceParser>(pStreamDesc);
}

VORLEX_API TVorlexSign_Appearance* VorlexSign_Appearance_CreateFromJson(const TVorlexSys_StreamDescriptor* pStreamDesc)
{
    return Create<APPPARSE::CJsonAppearanceParser>(pStreamDesc);
}

} // extern "C"
