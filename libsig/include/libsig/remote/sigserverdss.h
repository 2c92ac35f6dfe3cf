// OASIS DSS 1.0 signing servers: the judgement of a server's answer to a posted request
// document and the reading of the signature object from a "SignResponse". The session
// that posts the requests builds on these.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <libxml/xmldocument.h>

#include <cstdint>

namespace SIG::SRVDSS {

// Transport failures, HTTP errors, malformed or unexpected answers.
constexpr TPDFErrorCode kErrHttp = 0x80301018;
constexpr TPDFErrorCode kErrRetry = 0x80301019;
constexpr TPDFErrorCode kErrPermission = 0x80300117;
constexpr TPDFErrorCode kErrPassword = 0x80300111;
constexpr TPDFErrorCode kErrUnsupportedFeature = 0x80300113;
constexpr TPDFErrorCode kErrIllegalArgument = 0x80300103;
constexpr TPDFErrorCode kErrUnsupportedOperation = 0x80300101;

// An answer body larger than this is refused: real answers carry one signature.
constexpr uint64_t kMaxResponseSize = 4u << 20;

// "urn:oasis:names:tc:dss:1.0:core:schema".
unsigned short const* GetDssNamespace() noexcept;

// The judgement of one answer (status, reason phrase, content type or null, body bytes)
// to the request named szRequestName. An XML body replaces response whatever follows;
// a "SignResponse" with a "Result" copies the non-empty texts of its result into major,
// minor and message (the others keep their values) and gives true. Otherwise false with
// the error as the thread's last error.
bool JudgeResponse(uint32_t nStatus, char const* szReason, char const* szContentType, unsigned char const* pBody,
                   uint64_t nBody, unsigned short const* szRequestName, RUV::CObjectPtr<XML::CDocument>& response,
                   RUV::CBasicString<unsigned short>& major, RUV::CBasicString<unsigned short>& minor,
                   RUV::CBasicString<unsigned short>& message);

// The decoded signature object below the response element: "Base64Signature" first,
// else "Timestamp" / "RFC3161TimeStampToken". False with the error set when missing or
// not Base64.
bool ParseSignature(RUV::CBuffer<unsigned char>& bytes, XML::CElement const* pElement);

// The element's attribute "RequestID", empty when missing.
void ParseRequestID(RUV::CBasicString<unsigned short>& id, XML::CElement const* pElement);

} // namespace SIG::SRVDSS
