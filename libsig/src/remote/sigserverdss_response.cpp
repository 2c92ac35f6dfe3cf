// The answers of OASIS DSS signing servers: the content-type and status rules, the
// "SignResponse" and its "Result", and the signature object.
#include <libsig/remote/sigserverdss.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <string>

namespace SIG::SRVDSS {

namespace {

// Reads the XML answers of a DSS signing server in separate steps that share only the
// namespace-aware lookup of child elements. JudgeResponse turns the raw body into a document and
// extracts the result texts; ParseSignature and ParseRequestID then take what they need from
// elements the caller passes in. Failures of the first two are recorded through Fail and returned
// as false, while ParseRequestID has no failure result.
constexpr char16_t kDssNamespace[] = u"urn:oasis:names:tc:dss:1.0:core:schema";

std::string Narrow(unsigned short const* szText)
{
    RUV::CStringAdapter<unsigned short, char> const text(szText);
    // The null test is needed because std::string cannot be built from a null pointer.
    return text.data() ? std::string(text.data()) : std::string();
}

void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, std::string const& text)
{
    setter.Set(new RUV::CError(code, "error", {text.c_str()}));
}

// An element without a namespace, or whose namespace has no text, counts as foreign.
bool InDssNamespace(XML::CElement const* pElement)
{
    XML::CUri const* const pUri = pElement->_GetNamespace();
    unsigned short const* const sz = pUri ? pUri->_GetString() : nullptr;
    if (!sz)
        return false;
    unsigned short const* const szDss = GetDssNamespace();
    size_t i = 0;
    // Stops at the first difference or at the end of the DSS name. Both strings must end there, so
    // a namespace that continues after "schema" is rejected, as is a shorter one.
    for (; szDss[i] && sz[i] == szDss[i]; ++i) {
    }
    return szDss[i] == 0 && sz[i] == 0;
}

bool HasLocalName(XML::CElement const* pElement, char const* szName)
{
    char const* const szLocal = pElement->_GetLocalNameUtf8();
    return szLocal && std::strcmp(szLocal, szName) == 0;
}

// The first child element in the DSS namespace with that local name, or null.
XML::CElement* Child(XML::CElement const* pParent, char const* szName)
{
    if (!pParent)
        return nullptr;
    for (XML::CElement* p = pParent->_GetFirstChildElement(); p; p = p->_GetNextSiblingElement()) {
        if (InDssNamespace(p) && HasLocalName(p, szName))
            return p;
    }
    return nullptr;
}

// The element's text into out when it is there and not empty.
void CopyText(XML::CElement const* pParent, char const* szName, RUV::CBasicString<unsigned short>& out)
{
    XML::CElement const* const pChild = Child(pParent, szName);
    if (!pChild)
        return;
    RUV::CBasicString<unsigned short> text;
    if (pChild->GetTextContent(text) && !text.empty())
        out = std::move(text);
}

} // namespace

unsigned short const* GetDssNamespace() noexcept
{
    // The literal is char16_t while the library's strings use unsigned short, hence the cast. The
    // array is static, so the pointer stays valid and must not be freed.
    return reinterpret_cast<unsigned short const*>(kDssNamespace);
}

// True means that a SignResponse with a Result was found, not that signing succeeded: the caller
// still has to judge major and minor. For XML answers nStatus is not consulted, so a 500 with a
// well-formed SignResponse also returns true and keeps the server's own explanation.
bool JudgeResponse(uint32_t nStatus, char const* szReason, char const* szContentType, unsigned char const* pBody,
                   uint64_t nBody, unsigned short const* szRequestName, RUV::CObjectPtr<XML::CDocument>& response,
                   RUV::CBasicString<unsigned short>& major, RUV::CBasicString<unsigned short>& minor,
                   RUV::CBasicString<unsigned short>& message)
{
    RUV::CLastErrorSetter setter;
    std::string const contentType = szContentType ? szContentType : "";
    std::string const requestName = Narrow(szRequestName);
    // Checked before the XML parser sees the body; a body of exactly kMaxResponseSize is accepted.
    if (nBody > kMaxResponseSize) {
        Fail(setter, kErrHttp, "Failed to read " + requestName + " response: response too large.");
        return false;
    }
    if (contentType.find("application/xml") != std::string::npos) {
        RUV::CObjectPtr<RUV::CMemoryStream> const pMemory =
            nBody ? new RUV::CMemoryStream(pBody, static_cast<unsigned long>(nBody)) : new RUV::CMemoryStream();
        RUV::CObjectPtr<XML::CDocument> const pDocument =
            new XML::CDocument(pMemory.get(), nullptr, false, nullptr, nullptr);
        // Handed out before the root is examined, so the caller's pointer is replaced even when
        // the function then returns false.
        response = pDocument;
        // An invalid document leaves the root null and ends in the unknown-response error below,
        // with empty prefix and name: "<:>".
        XML::CElement const* const pRoot = pDocument->IsValid() ? pDocument->_GetDocumentElement() : nullptr;
        if (pRoot && InDssNamespace(pRoot) && HasLocalName(pRoot, "SignResponse")) {
            XML::CElement const* const pResult = Child(pRoot, "Result");
            if (!pResult) {
                Fail(setter, kErrHttp, "Invalid response returned by server. Missing <Result>.");
                return false;
            }
            CopyText(pResult, "ResultMajor", major);
            CopyText(pResult, "ResultMinor", minor);
            CopyText(pResult, "ResultMessage", message);
            return true;
        }
        char const* const szPrefix = pRoot ? pRoot->_GetPrefixUtf8() : nullptr;
        char const* const szLocal = pRoot ? pRoot->_GetLocalNameUtf8() : nullptr;
        Fail(setter, kErrHttp,
             std::string("Server returned unknown response <") + (szPrefix ? szPrefix : "") + ":" +
                 (szLocal ? szLocal : "") + "> for " + requestName + " request.");
        return false;
    }
    // Without XML, a 2xx status means the content type is at fault; other statuses are reported
    // with their number and reason.
    if (nStatus >= 200 && nStatus <= 299) {
        Fail(setter, kErrHttp, "Invalid content type '" + contentType + "' returned by server.");
        return false;
    }
    Fail(setter, kErrHttp,
         "Server returned HTTP error " + std::to_string(nStatus) + " for " + requestName +
             " request: " + (szReason ? szReason : ""));
    return false;
}

// pElement is the parent of SignatureObject. If the signature element is missing or its text
// cannot be read, bytes keeps its old content; after a failed decode it is empty.
bool ParseSignature(RUV::CBuffer<unsigned char>& bytes, XML::CElement const* pElement)
{
    RUV::CLastErrorSetter setter;
    XML::CElement const* const pObject = Child(pElement, "SignatureObject");
    XML::CElement const* pValue = Child(pObject, "Base64Signature");
    // The timestamp token is tried only when there is no Base64Signature, so a plain signature
    // wins if both are present. A missing SignatureObject makes both lookups null.
    if (!pValue)
        pValue = Child(Child(pObject, "Timestamp"), "RFC3161TimeStampToken");
    if (!pValue) {
        Fail(setter, kErrHttp, "Signature object missing in server response.");
        return false;
    }
    RUV::CBasicString<unsigned short> text;
    if (!pValue->GetTextContent(text)) {
        Fail(setter, kErrHttp, "Unable to read signature object from server response.");
        return false;
    }
    bytes.clear();
    if (!RUV::CStringTraits<unsigned short>::FromBase64(bytes, text.data(), text.size())) {
        // Clears whatever the decoder may have written before it failed, so no partial signature
        // is left behind.
        bytes.clear();
        Fail(setter, kErrHttp, "Unable to read base64 encoded signature object from server response.");
        return false;
    }
    return true;
}

// Unlike CopyText, this overwrites id in every case: a null element or a null attribute text
// resets it to an empty string, so an earlier request's ID cannot linger.
void ParseRequestID(RUV::CBasicString<unsigned short>& id, XML::CElement const* pElement)
{
    RUV::CLastErrorSetter setter;
    unsigned short const* const sz = pElement ? pElement->_GetAttributeText(reinterpret_cast<unsigned short const*>(u"RequestID")) : nullptr;
    if (sz)
        id = sz;
    else
        id = RUV::CBasicString<unsigned short>();
}

} // namespace SIG::SRVDSS
