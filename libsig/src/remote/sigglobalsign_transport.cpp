// The exchanges of the GlobalSign session: one JSON request and answer per call on the
// session's kept-alive connection, the classification of answers, and PEM decoding.
#include <libsig/remote/sigglobalsign.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvtextstream.h>

#include <cstring>
#include <string>

namespace SIG::GlobalSign {

namespace {

// Turns one REST call into either a parsed JSON value or a recorded error.
// CSession::RequestResponse builds the URL, headers and body, sends them over m_connection, copies
// the answer into memory up to kMaxResponseSize, and hands the raw bytes to ClassifyResponse. That
// function decides by content type and status whether the body counts as a result, and uses
// MapStatus to choose the error code for refused requests. Failures are reported through Fail on a
// local error setter plus a false return. DecodePEM stands apart: it works on text alone and
// signals failure with a null pointer.
std::string Narrow(unsigned short const* szText)
{
    RUV::CStringAdapter<unsigned short, char> const text(szText);
    // Constructing a std::string from a null pointer is undefined, so a null result from the
    // adapter becomes an empty string.
    return text.data() ? std::string(text.data()) : std::string();
}

// The inner error is optional and is attached as the cause; without one the shorter constructor is
// used.
void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, std::string const& text, RUV::IError* pInner = nullptr)
{
    if (pInner)
        setter.Set(new RUV::CError(code, "error", {text.c_str()}, pInner));
    else
        setter.Set(new RUV::CError(code, "error", {text.c_str()}));
}

// Where the ASCII needle starts in the text at or after nFrom, or npos.
uint64_t Find(RUV::CBasicString<unsigned short> const& text, uint64_t nFrom, char const* szNeedle)
{
    uint64_t const nNeedle = std::strlen(szNeedle);
    uint64_t const nText = text.size();
    unsigned short const* const p = text.data();
    // A null data pointer or a needle longer than the remaining text ends the loop before any
    // character is read.
    for (uint64_t i = nFrom; p && i + nNeedle <= nText; ++i) {
        uint64_t j = 0;
        // The cast to unsigned char keeps a plain char from being sign-extended before it is
        // compared with a 16-bit unit.
        while (j < nNeedle && p[i + j] == static_cast<unsigned char>(szNeedle[j]))
            ++j;
        if (j == nNeedle)
            return i;
    }
    return UINT64_MAX;
}

// Whether the label and then "-----" stand at the position.
bool LabelAt(RUV::CBasicString<unsigned short> const& text, uint64_t nAt, unsigned short const* szLabel,
             uint64_t& nEnd)
{
    unsigned short const* const p = text.data();
    uint64_t i = nAt;
    for (unsigned short const* q = szLabel; *q; ++q, ++i) {
        if (i >= text.size() || p[i] != *q)
            return false;
    }
    // Demanding the dashes exactly at i rejects labels that merely start the same: "CERTIFICATE"
    // does not match "CERTIFICATE REQUEST", because a space follows the label there.
    if (Find(text, i, "-----") != i)
        return false;
    nEnd = i + 5;
    return true;
}

} // namespace

// Codes not listed fall to kErrHttp, so 404 and 500 both end there. So does 200, which arrives
// here when a successful status carries a problem document.
TPDFErrorCode MapStatus(uint32_t nStatus) noexcept
{
    switch (nStatus) {
    case 429:
    case 503:
        return kErrRetry;
    case 400:
    case 401:
    case 402:
    case 422:
        return kErrPermission;
    default:
        return kErrHttp;
    }
}

// Decodes the first PEM block only. Text before it is skipped, but if that block has a different
// label the result is null and later blocks are not tried. No error is recorded here, so the
// caller has to test the pointer.
RUV::CObjectPtr<CDataValue> DecodePEM(RUV::CBasicString<unsigned short> const& text, unsigned short const* szLabel)
{
    if (!szLabel || !text.data())
        return {};
    uint64_t const nBegin = Find(text, 0, "-----BEGIN ");
    if (nBegin == UINT64_MAX)
        return {};
    uint64_t nBody = 0;
    // "-----BEGIN " is 11 characters long. With the label "CERTIFICATE" and nBegin 0, the label
    // starts at 11, the dashes at 22, and nBody becomes 27.
    if (!LabelAt(text, nBegin + 11, szLabel, nBody))
        return {};
    uint64_t const nEndLine = Find(text, nBody, "-----END ");
    if (nEndLine == UINT64_MAX)
        return {};
    uint64_t nAfter = 0;
    // "-----END " is 9 characters long. The closing label must equal the opening one; nAfter is
    // needed only for the call.
    if (!LabelAt(text, nEndLine + 9, szLabel, nAfter))
        return {};
    RUV::CBuffer<unsigned char> bytes;
    // The slice runs from behind the opening dashes up to the closing line, so it includes the
    // line breaks between them.
    if (!RUV::CStringTraits<unsigned short>::FromBase64(bytes, text.data() + nBody, nEndLine - nBody))
        return {};
    return new CEncodedValue(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

// Returns true only for a 2xx answer of type application/json with a utf-8 charset and a body that
// parses. A problem document gives false whatever its status, with the server's description in the
// error text.
bool ClassifyResponse(uint32_t nStatus, char const* szReason, char const* szContentType, unsigned char const* pBody,
                      uint64_t nBody, unsigned short const* szDescription, char const* szUrl,
                      RUV::JSON::CValue& response)
{
    RUV::CLastErrorSetter setter;
    std::string const description = Narrow(szDescription);
    bool const bSuccess = nStatus >= 200 && nStatus <= 299;
    std::string const contentType = szContentType ? szContentType : "";
    bool const bJson = contentType.find("application/json") != std::string::npos;
    bool const bProblem = contentType.find("application/problem+json") != std::string::npos;
    auto const httpError = [&] {
        Fail(setter, MapStatus(nStatus),
             "Server returned HTTP error " + std::to_string(nStatus) + " for " + description + " request '" +
                 (szUrl ? szUrl : "") + "': " + (szReason ? szReason : ""));
        return false;
    };
    // Tested on the pointer, so a missing header is told apart from an unsuitable one; a failed
    // status still reports as an HTTP error.
    if (!szContentType) {
        if (bSuccess) {
            Fail(setter, kErrHttp, "Invalid content type '' returned by server.");
            return false;
        }
        return httpError();
    }
    if (bSuccess && !bJson && !bProblem) {
        Fail(setter, kErrHttp, "Invalid content type '" + contentType + "' returned by server.");
        return false;
    }
    // An error answer is parsed only if it is a problem document. A 500 with text/html, or even
    // application/json, is reported from its status and reason alone.
    if (!bSuccess && !bProblem)
        return httpError();
    // Problem documents must pass this check too, before their status is mapped.
    if (contentType.find("charset=utf-8") == std::string::npos) {
        Fail(setter, kErrHttp,
             "Invalid charset returned by server in content type '" + contentType + "' of " + description +
                 " response.");
        return false;
    }

    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory =
        nBody ? new RUV::CMemoryStream(pBody, static_cast<unsigned long>(nBody)) : new RUV::CMemoryStream();
    RUV::CObjectPtr<RUV::CTextInputStream> const pText =
        new RUV::CTextInputStream(pMemory.get(), RUV::CTextStream::eEncodingUTF8, false, 0, 8192);
    try {
        // Parsing goes into a local first, so a body that does not parse leaves the caller's value
        // as it was.
        RUV::JSON::CValue parsed = RUV::JSON::CValue::Read(pText);
        response = std::move(parsed);
    } catch (RUV::JSON::CError* pError) {
        Fail(setter, kErrHttp, "Invalid JSON returned in " + description + " response.", pError);
        delete pError;
        return false;
    }

    if (bProblem) {
        RUV::JSON::CValue const& reason = response["description"];
        // A description that is not a JSON string is reported as empty text.
        std::string const text = reason.GetType() == RUV::JSON::eString ? Narrow(reason.GetString()) : std::string();
        Fail(setter, MapStatus(nStatus), "Error returned for " + description + " request: " + text);
        return false;
    }
    return true;
}

// Without pRequest no body and no Content-Type are sent. szDescription serves only the error
// texts.
bool CSession::RequestResponse(RUV::CHttpRequest::TMethod method, RUV::CSingleRootPath<char, '/'> const& path,
                               unsigned short const* szDescription, RUV::JSON::CValue const* pRequest,
                               RUV::JSON::CValue& response)
{
    RUV::CLastErrorSetter setter;
    RUV::CUri url(m_baseUrl);
    // The path is appended to the base URL's own path, or to "/" if it has none. The edit is made
    // on the local url, and Generate follows because m_path was changed directly.
    if (path.GetLength() != 0) {
        RUV::CUri::TPath full(url.m_path.GetLength() ? url.m_path.GetText() : "/");
        full.AppendSubpath(path);
        url.m_path = full;
        url.Generate();
    }

    RUV::CHttpRequest request(method, url);
    request.SetVersion(1100);
    request.SetHeaderField("Cache-Control", "no-cache");
    request.SetHeaderField("Pragma", "no-cache");
    // The value is sent exactly as stored, so m_bearer has to hold the complete header value,
    // scheme included.
    if (!m_bearer.empty())
        request.SetHeaderField("Authorization", m_bearer.data());
    if (pRequest) {
        RUV::CObjectPtr<RUV::CMemoryStream> const pBody = new RUV::CMemoryStream(0, 8192);
        {
            RUV::CObjectPtr<RUV::CTextOutputStream> const pText = new RUV::CTextOutputStream(
                pBody.get(), RUV::CTextStream::eEncodingUTF8, false, RUV::CTextStream::eLineEndingLF);
            pRequest->Write(pText);
            pText->Flush();
        }
        pBody->Reset();
        request.SetBody(pBody.get());
        request.SetHeaderField("Content-Type", "application/json;charset=utf-8");
    }

    RUV::CHttpResponse answer;
    if (!m_connection.Request(request, answer)) {
        setter.Propagate();
        // The generic message is a fallback for when the setter holds no error with a nonzero
        // code; a more specific one is kept.
        if (!setter.m_pError || setter.m_pError->GetCode() == 0)
            Fail(setter, kErrHttp, "Failed to get response for " + Narrow(szDescription) + " request.");
        return false;
    }

    // The whole body, bounded: an endless or huge answer must not fill memory.
    RUV::CObjectPtr<RUV::CMemoryStream> const pCopy = new RUV::CMemoryStream();
    RUV::IBasicStream<unsigned char>* const pSource = answer.GetBody();
    if (RUV::IsObjectAddress(pSource) && pSource->IsValid()) {
        // Asking for one byte more than the limit separates the cases: a body of exactly
        // kMaxResponseSize passes, while a longer one yields kMaxResponseSize + 1 and is refused.
        bool const bCopied = pCopy->Copy(pSource, static_cast<int64_t>(kMaxResponseSize + 1), false);
        if (!bCopied || static_cast<uint64_t>(pCopy->GetLength()) > kMaxResponseSize) {
            RUV::IError* const pInner = bCopied ? nullptr : static_cast<RUV::IError*>(RUV::IError::s_lastError);
            std::string const text = "Failed to read " + Narrow(szDescription) + " response" +
                                     (bCopied ? std::string(": response too large.") : std::string("."));
            Fail(setter, kErrHttp, text, pInner && pInner->GetCode() ? pInner : nullptr);
            // The rest of the body may still be unread, and on a kept-alive connection it would be
            // taken for the start of the next answer.
            m_connection.DropConnection(false);
            return false;
        }
    }
    std::string bytes(static_cast<size_t>(pCopy->GetLength()), '\0');
    pCopy->Reset();
    if (!bytes.empty())
        pCopy->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());

    // Error texts reach logs and users: a password in the caller's URL must not.
    RUV::CBasicString<char> const shown = url.GetTextWithoutUserInfo();
    if (!ClassifyResponse(answer.GetStatus(), answer.GetReason(), answer.GetHeaderField("Content-Type"),
                          reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), szDescription,
                          shown.data() ? shown.data() : "", response)) {
        setter.Propagate();
        return false;
    }
    return true;
}

} // namespace SIG::GlobalSign
