// The error objects of the image codec filters (JPEG, JBIG2, JPEG 2000). Each is a
// template-based error whose code has a row in the message table; the codec filters
// report them through their error contexts.
#pragma once

#include <duzuru/core/ruverror.h>

#include <cstddef>

namespace RUV {

// An error or warning of libjpeg, carrying the library's own formatted message, which
// is its text. No named properties.
class CDCTError : public CError {
public:
    // libjpeg's longest formatted message, with its terminator.
    static constexpr std::size_t kMessageSize = 200;

    // The message (null: none) is cut to kMessageSize - 1 bytes.
    CDCTError(TPDFErrorCode code, char const* szMessage) noexcept;
    CDCTError(CDCTError const& other) noexcept;

    // The code of a libjpeg message number: four corrupt-data messages (0x76, 0x77,
    // 0x79, 0x7D) have warning codes 0x034289xx, every other number is an error code
    // 0x8A040000 plus the number's low 15 bits.
    static TPDFErrorCode GetErrorCode(int nMessageCode) noexcept;
    // The error for a libjpeg message number and the text libjpeg formatted for it.
    static CDCTError* Create(int nMessageCode, char const* szMessage);

    char const* GetMessageText() const noexcept { return m_szMessage; }

    // The message in UTF-16, converted with the process locale; without a message, the
    // code's template.
    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
    CDCTError* Clone() const override;

private:
    char m_szMessage[kMessageSize];
};

// An error or warning of the JBIG2 codecs; the codec's message is the property "msg".
class CJBIG2Error : public CError {
public:
    // "The JB2 stream caused an error: '%msg%'."
    static constexpr TPDFErrorCode kError = 0x8A030015u;
    // "The JB2 stream caused a warning: '%msg%'."
    static constexpr TPDFErrorCode kWarning = 0x0A038014u;

    // A null message adds no property.
    CJBIG2Error(TPDFErrorCode code, char const* szMessage);
    CJBIG2Error(CJBIG2Error const& other) : CError(other) {}

    CJBIG2Error* Clone() const override;
};

// A failure of the JPEG 2000 codec: a code and no properties.
class CJPXError : public CError {
public:
    explicit CJPXError(TPDFErrorCode code) noexcept : CError(code) {}
    CJPXError(CJPXError const& other) : CError(other) {}

    // The code of a negative codec result: 0x8A050000 with the low 15 bits of the
    // sign-extended low byte of the result (-1 gives 0x8A057FFF, -100 0x8A057F9C).
    static TPDFErrorCode GetErrorCode(long nResult) noexcept;
    // The warning of a codec result the decoding went on without (a refused embedded
    // profile): the same code with the warning level instead of the error level.
    static TPDFErrorCode GetWarningCode(long nResult) noexcept;

    CJPXError* Clone() const override;
};

} // namespace RUV
