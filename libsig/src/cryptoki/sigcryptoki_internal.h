// What the PKCS#11 provider's sources share: error codes, error and text helpers, and the
// log line of a failed Cryptoki call.
#pragma once

#include <libsig/cryptoki/sigcryptoki.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <initializer_list>
#include <string>

namespace SIG::CrypTokI {

constexpr TPDFErrorCode kErrUnsupportedOperation = 0x80300101u;
constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrNotFound = 0x80300105u;
constexpr TPDFErrorCode kErrCorrupt = 0x80300110u;
constexpr TPDFErrorCode kErrPassword = 0x80300111u;
constexpr TPDFErrorCode kErrUnsupported = 0x80300113u;
constexpr TPDFErrorCode kErrLoaded = 0x80300116u;
constexpr TPDFErrorCode kErrPermission = 0x80300117u;

// Lengths a token reports are bounded before anything is sized by them: a module that
// answers nonsense gets an error, not a huge allocation.
constexpr unsigned long kMaxAttributeLength = 16ul << 20;
constexpr unsigned long kMaxSignatureLength = 1ul << 16;
constexpr unsigned long kMaxSlotCount = 1ul << 16;

// The return value's name as 8-bit text, for log lines.
std::string RVName(CK_RV rv);

// Error objects whose one property "error" is the joined text.
RUV::IError* Error(TPDFErrorCode code, std::initializer_list<char const*> parts);
RUV::IError* ErrorW(TPDFErrorCode code, std::initializer_list<unsigned short const*> parts);

// ASCII or UTF-8 text to UTF-16 (the first n bytes; npos: up to the zero), and back.
RUV::CBasicString<unsigned short> Utf16(char const* sz, size_t n = std::string::npos);
std::string Utf8(unsigned short const* sz);

} // namespace SIG::CrypTokI

// Every failed Cryptoki call: "CrypTokI::<call>: rv = <name>", in the calling operation.
#define CRYPTOKI_LOG_RV(call, rv) RUV_LOG_ERROR("CrypTokI::{}: rv = {}", call, ::SIG::CrypTokI::RVName(rv))

namespace SIG::CrypTokI {

// Slot sections are reentrant per thread: a thread that holds the section already (a
// token hash, a search) passes through in the mode it holds, so it never waits for itself.
// The last leave releases the section in the mode it was taken.
void EnterSlot(RUV::CReadWriteSection* pSection, bool bShared);
void LeaveSlot(RUV::CReadWriteSection* pSection);

// Holds a slot section for a scope: shared or exclusive.
class CSlotLock {
public:
    CSlotLock(RUV::CReadWriteSection* pSection, bool bShared) : m_pSection(pSection) { EnterSlot(pSection, bShared); }
    ~CSlotLock() { LeaveSlot(m_pSection); }
    CSlotLock(CSlotLock const&) = delete;
    CSlotLock& operator=(CSlotLock const&) = delete;

private:
    RUV::CReadWriteSection* m_pSection;
};

} // namespace SIG::CrypTokI
