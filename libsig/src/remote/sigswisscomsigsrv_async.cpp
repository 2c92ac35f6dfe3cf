// The Swisscom session's step-up: the pending answer with its consent URL, the polls until
// the signature is ready, and the translation of a failed result into an error.
#include <libsig/remote/sigswisscomsigsrv.h>

#include "remote/sigswisscomsigsrv_xml.h"

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvthread.h>

#include <atomic>
#include <string>

namespace SIG::SwisscomSigSrv {

using Detail::Child;
using Detail::Fail;
using Detail::TextOf;
using Detail::U;
using Detail::Wide;

namespace {

// The session source defines the same URI to decide whether CompleteAsync is called at all. The
// two must stay equal, or the polls would end at once with an answer that is still pending.
constexpr char16_t kPending[] = u"urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:resultmajor:Pending";
constexpr char16_t kInvalidPassword[] = u"urn:swisscom:names:sas:1.0:status:InvalidPassword";
constexpr char16_t kInvalidOtp[] = u"urn:swisscom:names:sas:1.0:status:InvalidOtp";
// The two prefixes hold only the path; Minor puts the service's base URI in front of them before
// they are compared.
constexpr char16_t kStepUpPrefix[] = u"/1.1/resultminor/subsystem/StepUp/";
constexpr char16_t kMobileIdPrefix[] = u"/1.0/resultminor/subsystem/MobileID/";

// At most this many polls, with one second between two of them: about ten minutes.
constexpr int kPolls = 602;
constexpr uint32_t kPollWait = 1000;

// Shared by all sessions of the process. It is atomic because SetSleep may run on one thread while
// another one is polling.
std::atomic<CSession::TSleep> g_pfnSleep{&RUV::CThread::Sleep};

std::u16string Minor(char16_t const* szPath)
{
    return Wide(GetServiceBaseUri()) + szPath;
}

// Returns a new object that the caller has to take over; Complete passes it straight to its error
// setter.
RUV::IError* NewError(TPDFErrorCode code, std::u16string const& text)
{
    return new RUV::CError(code, "error", {U(text.c_str())});
}

// The text of "Detail" / "detail" of the Mobile ID fault when its "Subcode" is the
// message, else false.
bool MobileIdDetail(XML::CElement const* pFault, std::u16string const& message, std::u16string& detail)
{
    unsigned short const* const szSchema = GetSchemaNamespace();
    RUV::CBasicString<unsigned short> subcode;
    // A fault whose subcode differs from the message of the result does not describe this failure
    // and is not used. The output text is written only when everything was found.
    if (!pFault || !TextOf(Child(pFault, szSchema, "Subcode"), subcode) || Wide(subcode.data()) != message)
        return false;
    RUV::CBasicString<unsigned short> text;
    // Two elements that differ only in case: the outer Detail is in the service's schema
    // namespace, the inner detail in the Mobile ID namespace.
    if (!TextOf(Child(Child(pFault, szSchema, "Detail"), GetMobileIdNamespace(), "detail"), text))
        return false;
    detail = Wide(text.data());
    return true;
}

} // namespace

CStepUp::CStepUp() = default;
CStepUp::~CStepUp() = default;

RUV::CBasicString<unsigned short> CStepUp::Text(unsigned short const* sz)
{
    return sz ? RUV::CBasicString<unsigned short>(sz) : RUV::CBasicString<unsigned short>();
}

// Returns the previous function, so that a caller can put it back afterwards. Null selects the
// real thread sleep again, so the stored pointer is never null and the poll loop can call it
// without a check.
CSession::TSleep CSession::SetSleep(TSleep pfnSleep) noexcept
{
    return g_pfnSleep.exchange(pfnSleep ? pfnSleep : &RUV::CThread::Sleep);
}

// Expects the pending answer of a sign request in the response argument. It takes the response ID
// from it, lets the step-up show a consent URL if there is one, and then polls. Each poll
// overwrites the response and the three result strings. True only means that the answer is no
// longer pending; whether it is a signature or a failure is decided by Complete.
bool CSession::CompleteAsync(CSignatureConfiguration const& config, RUV::CObjectPtr<XML::CDocument>& response,
                             RUV::CBasicString<unsigned short>& major, RUV::CBasicString<unsigned short>& minor,
                             RUV::CBasicString<unsigned short>& message)
{
    RUV::CLastErrorSetter setter;
    unsigned short const* const szDss = GetDssNamespace();
    unsigned short const* const szSchema = GetSchemaNamespace();
    XML::CElement const* const pRoot = response && response->IsValid() ? response->_GetDocumentElement() : nullptr;
    XML::CElement const* const pOutputs = Child(pRoot, szDss, "OptionalOutputs");
    // Copied out of the answer, because the first poll replaces the document it comes from. The
    // consent URL is likewise used up before the loop starts.
    RUV::CBasicString<unsigned short> responseId;
    if (!TextOf(Child(pOutputs, GetAsyncNamespace(), "ResponseID"), responseId)) {
        Fail(setter, SRVDSS::kErrHttp, "ResponseID object missing in async server response.");
        return false;
    }
    XML::CElement const* const pConsent = Child(
        Child(Child(pOutputs, szSchema, "StepUpAuthorisationInfo"), szSchema, "Result"), szSchema, "ConsentURL");
    if (pConsent) {
        RUV::CBasicString<unsigned short> url;
        TextOf(pConsent, url);
        CStepUp* const pStepUp = config.GetStepUp().get();
        // The redirect profile is requested only with the consent flag set. A consent URL that
        // arrives without it has nobody to show it to, and polling would just run into the
        // timeout.
        if (!pStepUp || !pStepUp->GetConsentFlag()) {
            Fail(setter, SRVDSS::kErrUnsupportedFeature, "Asynchroneous mode with consent URL is not supported.");
            return false;
        }
        RUV_LOG_INFO("Begin consent URL redirect event");
        // Runs on the calling thread, and the first poll is sent only after it returns. A handler
        // that waits for the user holds up the polls for that long.
        pStepUp->OnConsentRequired(url.data());
        RUV_LOG_INFO("End consent URL redirect event");
    }

    // The polling request claims the identity up to its first colon.
    RUV::CBasicString<unsigned short> const& identity = config.GetIdentity();
    uint64_t nClaimed = 0;
    // Example: for the identity customer:key the loop stops at index 8 and customer is claimed.
    // Without a colon the whole identity is claimed. The sign request, in contrast, sends the full
    // identity.
    while (nClaimed < identity.size() && identity[nClaimed] != ':')
        ++nClaimed;
    RUV::CBasicString<unsigned short> const claimed(identity.data(), nClaimed);

    RUV::CObjectPtr<XML::CDocument> const pRequest = new XML::CDocument(nullptr, nullptr);
    XML::CElement* const pPending =
        pRequest->CreateElementDeclareNS(pRequest->UriFromString(GetAsyncNamespace()), U(u"async"), U(u"PendingRequest"));
    if (!pPending) {
        Fail(setter, SRVDSS::kErrHttp, "Unable to create the pending request.");
        return false;
    }
    pRequest->AppendChild(pPending);
    XML::CNamespaceDecl* const pAsync = pPending->_GetNamespaceDecl();
    // The root element is in the async namespace with a prefix; DSS is declared without one, since
    // the shared setters need its declaration for OptionalInputs and the claimed identity.
    XML::CNamespaceDecl* const pDss = pPending->_DeclareNamespace(pRequest->UriFromString(szDss), nullptr);
    SetProfile(pPending, reinterpret_cast<unsigned short const*>((Wide(GetServiceBaseUri()) + u"/1.1").c_str()));
    SetClaimedIdentity(pPending, claimed.data(), pDss);
    // Finds the OptionalInputs that SetClaimedIdentity has just created, so the response ID is
    // placed beside the identity.
    if (XML::CElement* const pInputs = GetOrCreateOptionalInputs(pPending, pDss)) {
        if (XML::CElement* const pId = pInputs->_AppendNewChildElementNS(pAsync, U(u"ResponseID")))
            pId->SetValue(responseId.data());
    }

    // The first poll is sent without waiting. If the service stays pending, the counter reaches
    // zero after the answer to poll 602, by which time 601 waits of one second have passed. The
    // same request document is sent each time.
    for (int nLeft = kPolls;;) {
        if (!RequestResponse(RUV::CSingleRootPath<char, '/'>("pending"), U(u"pending"), pPending, response, major,
                             minor, message)) {
            setter.Propagate();
            return false;
        }
        if (major != U(kPending))
            return true;
        if (--nLeft == 0) {
            Fail(setter, SRVDSS::kErrRetry, "A timeout ocurred waiting for signature result.");
            return false;
        }
        // The pointer is loaded anew for each wait, so a call of SetSleep takes effect even on
        // polls already under way.
        g_pfnSleep.load()(kPollWait);
    }
}

// Goes from the specific to the general: exact minor codes first, then the two families that can
// carry a Mobile ID fault, then a plain HTTP error. The order matters, since the exact step-up
// codes also start with the step-up prefix. The result is never null, and the major code is not
// used.
RUV::IError* CSession::MapError(RUV::CBasicString<unsigned short> const&, RUV::CBasicString<unsigned short> const& minor,
                                RUV::CBasicString<unsigned short> const& message, XML::CElement const* pResponse)
{
    std::u16string const minorText = Wide(minor.data());
    std::u16string const messageText = Wide(message.data());
    // The minor code stands in when the service sent no message, so that the error text is not
    // empty.
    std::u16string const text = messageText.empty() ? minorText : messageText;

    if (minorText == Minor(u"/1.1/resultminor/subsystem/StepUp/SerialNumberMismatch"))
        return NewError(SRVDSS::kErrIllegalArgument, text);
    if (minorText == Minor(u"/1.0/resultminor/AuthenticationFailed"))
        return NewError(SRVDSS::kErrPermission, text);
    if (minorText == Minor(u"/1.1/resultminor/subsystem/StepUp/timeout"))
        return NewError(SRVDSS::kErrRetry, text);
    if (minorText == Minor(u"/1.1/resultminor/subsystem/StepUp/cancel"))
        return NewError(SRVDSS::kErrPermission, text);
    if (minorText == Minor(u"/1.0/resultminor/InsufficientData") || minorText == Minor(u"/1.0/resultminor/UnexpectedData") ||
        minorText == Minor(u"/1.0/resultminor/UnknownServiceEntity"))
        return NewError(SRVDSS::kErrIllegalArgument, text);
    bool const bService = minorText == Minor(u"/1.1/resultminor/subsystem/StepUp/service");
    // This minor code covers several causes, and only the message tells a wrong password or
    // one-time code apart. With another message the code falls through to the step-up prefix
    // below, where a Mobile ID fault is looked for.
    if (bService && (messageText == kInvalidPassword || messageText == kInvalidOtp))
        return NewError(SRVDSS::kErrPassword, text);
    if (minorText == Minor(u"/1.0/resultminor/CantServeTimely"))
        return NewError(SRVDSS::kErrRetry, text);

    unsigned short const* const szSchema = GetSchemaNamespace();
    XML::CElement const* const pOutputs = Child(pResponse, GetDssNamespace(), "OptionalOutputs");
    XML::CElement const* pFault = nullptr;
    bool bFaultKind = false;
    // A search from the end that may only start at position 0 is a test for a beginning: it yields
    // 0 if the text starts with the prefix and npos otherwise.
    if (minorText.rfind(Minor(kStepUpPrefix), 0) == 0) {
        bFaultKind = true;
        pFault = Child(Child(Child(pOutputs, szSchema, "StepUpAuthorisationInfo"), szSchema, "Result"), szSchema,
                       "MobileIDFault");
    } else if (minorText.rfind(Minor(kMobileIdPrefix), 0) == 0) {
        bFaultKind = true;
        // For this family the fault is a direct child of OptionalOutputs, not part of the step-up
        // result.
        pFault = Child(pOutputs, szSchema, "MobileIDFault");
    }
    std::u16string detail;
    // A missing or unrelated fault is not an error in itself; the failure is then reported with
    // the general text below.
    if (bFaultKind && MobileIdDetail(pFault, messageText, detail))
        return NewError(SRVDSS::kErrPermission, u"The Swisscom All-in Signing Service returned a Mobile ID fault. " + detail);
    return NewError(SRVDSS::kErrHttp, u"The Swisscom All-in Signing Service returned an error. " + text);
}

} // namespace SIG::SwisscomSigSrv
