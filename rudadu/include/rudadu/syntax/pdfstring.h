// Byte strings, names and text strings of PDF.
//
// CString is a counted run of raw bytes (string objects, passwords, keys, file bytes);
// the bytes are not zero-terminated and may contain zeros. CName holds the decoded bytes
// of a name (no slash, no "#" escapes) with a terminating zero. CTextString keeps the
// bytes of a PDF text string exactly as they stand in a file (PDFDocEncoding, UTF-16
// with byte-order mark, or UTF-8 with byte-order mark) and converts them to UTF-16 or
// to the process locale's 8-bit text on demand, caching both forms until the next change.
#pragma once

#include <duzuru/core/ruvbuffer.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace PDF {

// EF BB BF: the byte-order mark of a UTF-8 text string.
extern unsigned char const g_aUtf8BOM[3];

class CString {
public:
    // The shared empty string. Every modifying operation applied to it does nothing, so
    // it stays empty; non-string objects hand it out as their string value.
    static CString Null;

    CString() noexcept = default;
    // The bytes up to the terminating zero; null gives an empty string.
    CString(char const* sz);
    CString(CString const& other);
    // Takes the buffer over and leaves the source empty.
    CString(CString&& other) noexcept;
    virtual ~CString();

    // Replace the bytes; null or a source without buffer empties the string and frees
    // the buffer.
    CString& operator=(char const* sz);
    CString& operator=(CString const& other);
    CString& operator=(CString&& other) noexcept;

    // Append; a null text appends nothing.
    CString& operator+=(char const* sz);
    CString& operator+=(CString const& other);
    CString& operator+=(char c);

    // Replaces the content by nCount bytes.
    void Copy(unsigned char const* pBytes, unsigned long nCount);
    // Appends nCount bytes.
    void Add(unsigned char const* pBytes, unsigned long nCount);
    // Sets the length, keeping the leading bytes and zero-filling new ones; the caller
    // may then fill the bytes through GetData(). A negative length counts as 0.
    void Alloc(int nLength);
    // Frees the buffer; length and capacity 0.
    void Clear() noexcept;

    int GetLength() const noexcept { return m_nLength; }
    bool IsEmpty() const noexcept { return m_nLength == 0; }
    int GetCapacity() const noexcept { return m_nCapacity; }
    // The bytes, or null when the string has no buffer.
    unsigned char* GetData() noexcept { return m_pData; }
    unsigned char const* GetData() const noexcept { return m_pData; }
    std::string_view ToStringView() const noexcept
    {
        return m_pData ? std::string_view(reinterpret_cast<char const*>(m_pData), static_cast<size_t>(m_nLength))
                       : std::string_view();
    }

    // The byte at the index; outside 0 to length - 1 a zero byte (the mutable form then
    // refers to a scratch byte, so a stray write changes nothing of the string).
    unsigned char const& operator[](int i) const noexcept;
    unsigned char& operator[](int i) noexcept;

    // Equal when the lengths and bytes are equal; when either has no buffer, equal only
    // when neither has one.
    virtual bool operator==(CString const& other) const;
    // The negation of the virtual operator==, so a text string compared through a
    // CString reference uses the text-string rules.
    bool operator!=(CString const& other) const { return !(*this == other); }
    // Bytes as unsigned values over the shorter length, then the shorter first; a string
    // without buffer orders before one with a buffer.
    bool operator<(CString const& other) const noexcept { return Compare(other) < 0; }
    bool operator>(CString const& other) const noexcept { return Compare(other) > 0; }
    bool operator<=(CString const& other) const noexcept { return Compare(other) <= 0; }
    bool operator>=(CString const& other) const noexcept { return Compare(other) >= 0; }
    int Compare(CString const& other) const noexcept;

protected:
    bool IsNullInstance() const noexcept { return this == &Null; }
    // Sets the length under the capacity rule (0 frees; up to 4095 the power of two at
    // least the length and at least 2; from 4096 whole pages of 4096 bytes). Growth is
    // zero-filled. Throws the shared out-of-memory error, keeping the old buffer.
    void SetLength(int64_t nLength);
    // Called after every change of the bytes (text strings drop their caches).
    virtual void OnBytesChanged() {}

    unsigned char* m_pData = nullptr;
    int m_nLength = 0;
    int m_nCapacity = 0;

private:
    // Takes the other string's buffer over (this one holds none) and leaves it empty.
    void Adopt(CString& other) noexcept;
};

// The decoded bytes of a PDF name.
class CName {
public:
    CName() noexcept { m_buffer.push_back('\0'); }
    // Null or "" give the empty name.
    CName(char const* sz);
    CName(CName const& other) = default;
    CName(CName&& other) noexcept;
    virtual ~CName();

    CName& operator=(CName const& other) = default;
    CName& operator=(CName&& other) noexcept;
    CName& operator=(char const* sz);
    void Clear() noexcept
    {
        m_buffer.clear();
        m_buffer.push_back('\0');
    }

    operator char const*() const noexcept { return m_buffer.data(); }
    char const* c_str() const noexcept { return m_buffer.data(); }
    std::string_view ToStringView() const noexcept
    {
        return std::string_view(m_buffer.data(), static_cast<size_t>(m_buffer.size() - 1));
    }
    bool IsEmpty() const noexcept { return m_buffer.size() <= 1; }

    bool operator==(CName const& other) const noexcept;
    bool operator!=(CName const& other) const noexcept { return !(*this == other); }
    // Byte comparison of the zero-terminated texts; against null operator!= is true and
    // the other five are false.
    // Inline: content rewriting compares a tracked name with the operand's at every
    // colour operator.
    bool operator==(char const* sz) const noexcept { return sz && std::strcmp(m_buffer.data(), sz) == 0; }
    bool operator!=(char const* sz) const noexcept { return !sz || std::strcmp(m_buffer.data(), sz) != 0; }
    bool operator<(char const* sz) const noexcept;
    bool operator>(char const* sz) const noexcept;
    bool operator<=(char const* sz) const noexcept;
    bool operator>=(char const* sz) const noexcept;

    // Writes the name in PDF syntax ("/" and "#xx" escapes in upper-case hexadecimal)
    // into a buffer of nSize bytes; returns the bytes written including the terminating
    // zero, or with a null buffer the bytes needed.
    static unsigned long WritePSName(char* pBuffer, unsigned long nSize, char const* szName);
    // Decode a name's bytes to UTF-16 or UTF-8 (sizes in units or bytes including the
    // terminator). True when the name was not UTF-8 and was decoded from another
    // encoding; false when it was taken as UTF-8 or an argument was null.
    static bool Name2UTF16(unsigned short* pBuffer, unsigned long nSize, char const* szName);
    static bool Name2UTF8(char* pBuffer, unsigned long nSize, char const* szName);

private:
    RUV::CBuffer<char, false, 20> m_buffer;
};

// A PDF text string. The bytes (the base) are kept as read or written; their first bytes
// tell their form: FE FF UTF-16BE, FF FE UTF-16LE, EF BB BF (length 3 or more) UTF-8,
// anything else PDFDocEncoding.
class CTextString : public CString {
public:
    CTextString() noexcept = default;
    CTextString(CTextString const& other);
    // The bytes are copied and the caches taken over, so the source keeps its bytes.
    CTextString(CTextString&& other);
    // The bytes as they stand; caches empty.
    CTextString(CString const& other);
    CTextString(CString&& other);
    CTextString(unsigned short const* szText);
    CTextString(char const* szText);
    ~CTextString() override;

    CTextString& operator=(CString const& other);
    CTextString& operator=(CString&& other);
    CTextString& operator=(CTextString const& other);
    CTextString& operator=(CTextString&& other);
    // Encode a text: PDFDocEncoding when every character has a code there, else UTF-16BE
    // with byte-order mark. 8-bit text is taken in the process locale's encoding, or as
    // UTF-8 when it starts with EF BB BF. Null empties the text.
    CTextString& operator=(unsigned short const* szText);
    CTextString& operator=(char const* szText);
    // Append a text in the string's present form (a PDFDocEncoded string becomes
    // UTF-16BE at the first character without a code).
    CTextString& operator+=(unsigned short const* szText);
    CTextString& operator+=(char const* szText);

    bool IsUnicode() const noexcept;

    // The UTF-16 form, zero-terminated, owned by the text string and valid until its next
    // change; null for an empty text.
    operator unsigned short const*() const;
    unsigned short const* GetUnicode() const { return *this; }
    // The process locale's 8-bit form, owned like the UTF-16 form; null for an empty text
    // or when the conversion yields nothing.
    operator char const*() const;
    char const* GetLocal() const { return *this; }

    // The text in PDFDocEncoding ("?" for a character without a code).
    CString GetPDFDocEncodedString() const;

    bool operator==(unsigned short const* szText) const;
    bool operator!=(unsigned short const* szText) const { return !(*this == szText); }
    bool operator==(char const* szText) const;
    bool operator!=(char const* szText) const { return !(*this == szText); }
    bool operator==(CTextString const& other) const;
    bool operator!=(CTextString const& other) const { return !(*this == other); }
    // Same form: bytes equal; different forms: the UTF-16 forms, the argument decoded as
    // a text string.
    bool operator==(CString const& other) const override;
    bool operator!=(CString const& other) const { return !(*this == other); }

protected:
    void OnBytesChanged() override;

private:
    enum TForm : int { eFormPDFDoc, eFormUTF16BE, eFormUTF16LE, eFormUTF8 };
    TForm GetForm() const noexcept;
    static TForm FormOf(CString const& bytes) noexcept;
    void ResetCaches() noexcept;
    void TakeCaches(CTextString& other) noexcept;
    void CopyCaches(CTextString const& other);
    // Stores the text as FE FF and the units high byte first.
    void SetUTF16BE(unsigned short const* pUnits, uint64_t nUnits);

    mutable RUV::CBuffer<char, false, 8> m_local;
    mutable int64_t m_nLocalLength = 0;
    mutable RUV::CBuffer<unsigned short, false, 4> m_unicode;
    mutable int64_t m_nUnicodeLength = 0;
};

// The character a character decomposes to canonically when that decomposition is a
// single character (Unicode's singleton decompositions), else 0.
wchar_t GetCanonicalDecomposition(wchar_t ch);

// PDFDocEncoding and WinAnsiEncoding, as the text strings and names need them.
namespace PDFDocEncoding {
// The Unicode value of a byte; 0 for the bytes without a character (0x00 to 0x17, 0x7F,
// 0x9F, 0xAD).
unsigned short ToUnicode(unsigned char b) noexcept;
// The byte of a character by exact lookup; -1 when it has none (nothing below U+0020).
int FromUnicodeExact(unsigned short u) noexcept;
// As the exact lookup, and else U+00A0 as the space, U+00AD as the hyphen-minus, and
// U+0020 to U+00FF tried as U+F020 to U+F0FF; -1 when nothing matches.
int FromUnicode(unsigned short u) noexcept;
} // namespace PDFDocEncoding

namespace WinAnsiEncoding {
// The Unicode value of a byte; 0 for a byte without a character.
unsigned short ToUnicode(unsigned char b) noexcept;
} // namespace WinAnsiEncoding

} // namespace PDF
