// JSON documents: the value tree, its visitor, and the reader and writer of JSON text.
//
// A value is a plain object (not counted): created on the stack or inside its parent,
// moved, never copied. Objects and arrays own their members; an object keeps its
// entries in the order of their first insertion. All text is UTF-16 (unsigned short).
//
// The reader throws a JSON::CError* (the catcher deletes it) and frees whatever it had
// built; nesting deeper than kMaxDepth is refused with an error, so hostile input
// cannot exhaust the stack. The writer never fails.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvstring.h>

#include <concepts>
#include <cstdint>

namespace RUV {
class CTextInputStream;
class CTextOutputStream;
} // namespace RUV

namespace RUV::JSON {

enum TValueType : int32_t {
    eNull = 0,
    eObject = 1,
    eArray = 2,
    eString = 3,
    eNumber = 4,
    eTrue = 5,
    eFalse = 6,
};

enum TToken : int32_t {
    eTokenNull = 0,
    eTokenString = 1,
    eTokenNumber = 2,
    eTokenTrue = 3,
    eTokenFalse = 4,
    eTokenComma = 5,
    eTokenColon = 6,
    eTokenBeginArray = 7,
    eTokenEndArray = 8,
    eTokenBeginObject = 9,
    eTokenEndObject = 10,
    eTokenEOF = 11,
};

// Display names of the tokens, used in error messages ("null", "string", ..., "EOF").
extern unsigned short const* const g_szTokens[12];

// Arrays and objects nested deeper than this are refused by the reader.
constexpr int kMaxDepth = 512;

class CValue;

// Walks a tree. The defaults visit every member of objects and arrays in order; a
// visitor that needs the keys overrides OnObject and walks the entries itself.
class IVisitor {
public:
    virtual void OnNull() {}
    virtual void OnObject(CValue const& value);
    virtual void OnArray(CValue const& value);
    virtual void OnString(unsigned short const* szText) { (void)szText; }
    virtual void OnNumber(double dValue) { (void)dValue; }
    virtual void OnBoolean(bool bValue) { (void)bValue; }

protected:
    ~IVisitor() = default;
};

// Where the reader takes its text from, one UTF-16 unit per call (besides the texts
// and text input streams the reader takes directly).
class IUnitSource {
public:
    // The next unit (0 to 65535), or -1 at the end of the text.
    virtual int32_t ReadUnit() = 0;

protected:
    ~IUnitSource() = default;
};

// Where the writer puts its text (besides buffers and text output streams): one call
// per unit. A line feed stands for the line ending of the target.
class IUnitSink {
public:
    virtual void PutUnit(unsigned short unit) = 0;
    // True for 8-bit targets: units from U+0080 up are then written as \uXXXX.
    virtual bool EscapesNonAscii() const { return false; }

protected:
    ~IUnitSink() = default;
};

class CValue {
public:
    using TString = CBasicString<unsigned short>;
    using TArray = CBuffer<CValue*, false, 1>;

    // The value that lookups give when they find nothing; never changed.
    static CValue const g_null;

    constexpr CValue() noexcept : m_type(eNull), m_nPayload(0) {}
    explicit CValue(double dValue) noexcept;
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    explicit CValue(I nValue) noexcept : CValue(static_cast<double>(nValue))
    {
    }
    // Kind eTrue or eFalse.
    explicit CValue(bool bValue) noexcept;
    // UTF-8 text (not null); a malformed sequence becomes U+FFFD.
    explicit CValue(char const* szText);
    // A copy of the text; null gives the empty string.
    explicit CValue(unsigned short const* szText);
    explicit CValue(TString&& text);
    // The empty value of that kind: {}, [], "", 0, true, false or null.
    explicit CValue(TValueType type);
    // Takes over the other value's subtree; the other becomes null.
    CValue(CValue&& other) noexcept;
    CValue& operator=(CValue&& other) noexcept;
    CValue(CValue const&) = delete;
    CValue& operator=(CValue const&) = delete;
    ~CValue() { Clear(); }

    // Frees the subtree; the value becomes null.
    void Clear() noexcept;

    TValueType GetType() const noexcept { return m_type; }
    bool IsNull() const noexcept { return m_type == eNull; }
    // The text of a string (empty for any other kind).
    unsigned short const* GetString() const noexcept;
    // Its length in units (a \u0000 escape can put a zero unit inside).
    uint64_t GetStringLength() const noexcept { return m_type == eString ? m_pString->size() : 0; }
    // The number (0 for any other kind).
    double GetNumber() const noexcept { return m_type == eNumber ? m_dNumber : 0.0; }
    bool GetBoolean() const noexcept { return m_type == eTrue; }

    // Array elements (0 and g_null for any other kind or an index out of range).
    uint64_t GetCount() const noexcept;
    CValue const& GetAt(uint64_t nIndex) const noexcept;
    // Only for an array: appends a heap value moved from the argument. For any other
    // kind nothing happens and the argument keeps its value.
    void Append(CValue&& value);
    void Append(CValue& value) { Append(std::move(value)); }

    // Only for an object: stores a heap value moved from the argument under the key
    // (UTF-8, not null), replacing and freeing the value of an existing entry in its
    // place. For any other kind nothing happens and the argument keeps its value.
    void AddEntry(char const* szKey, CValue&& value);
    void AddEntry(char const* szKey, CValue& value) { AddEntry(szKey, std::move(value)); }
    void AddEntry(unsigned short const* szKey, CValue&& value);
    void AddEntry(unsigned short const* szKey, CValue& value) { AddEntry(szKey, std::move(value)); }
    // The value of the entry with that key (UTF-8 or UTF-16; case matters), or g_null.
    CValue const& operator[](char const* szKey) const;
    CValue const& operator[](unsigned short const* szKey) const;

    // Object entries in order: for (int i = v.GetBegin(); i != v.GetEnd(); i = v.GetNext(i)).
    // Keys are UTF-16 texts; the map is null for any other kind.
    CBasicMap const* GetMap() const noexcept { return m_type == eObject ? m_pMap : nullptr; }
    int GetBegin() const noexcept { return m_type == eObject ? m_pMap->GetBegin() : 0; }
    int GetNext(int i) const noexcept { return m_type == eObject ? m_pMap->GetNext(i) : 0; }
    int GetEnd() const noexcept { return m_type == eObject ? m_pMap->GetEnd() : 0; }
    unsigned short const* GetKey(int i) const noexcept;
    CValue const& GetValue(int i) const noexcept;

    // Calls the one visitor operation of this kind.
    void Visit(IVisitor& visitor) const;

    // Parses one value from the text (not null); what follows it is not examined.
    static CValue Read(unsigned short const* szText);
    // The same from the stream's current character on; a null stream reads as an
    // empty text.
    static CValue Read(CObjectPtr<CTextInputStream> const& pStream);
    static CValue Read(IUnitSource& source);

    // Writes the indented text; no line feed follows the value. Every line feed takes
    // the stream's line ending; for 8-bit encodings (the locale's, eEncodingLocaleRaw
    // excepted) units from U+0080 up are written as \uXXXX.
    void Write(CObjectPtr<CTextOutputStream> const& pStream) const;
    void Write(IUnitSink& sink) const;
    // Writes into a buffer of nCapacity units (null only counts) and returns the units
    // the whole text needs including its terminator. Output stops at the first piece
    // that does not fit; the terminator is written only when everything fits.
    uint64_t Write(unsigned short* pBuffer, uint64_t nCapacity) const;

private:
    TValueType m_type;
    union {
        uint64_t m_nPayload;
        double m_dNumber;
        bool m_bValue;
        CBasicMap* m_pMap;
        TArray* m_pArray;
        TString* m_pString;
    };
};

// A reader error: code 1 for a malformed text, 2 for a token in the wrong place. The
// code is the error's code (GetCode); the level is always 2.
class CError : public IError {
public:
    enum TCode : int32_t {
        eMalformed = 1,
        eUnexpectedToken = 2,
    };

    // The message is the format (ruv_swprintf) with the arguments, at most 511 units.
    CError(TCode code, unsigned short const* szFormat, ...);
    CError(CError const& other);
    ~CError() override;

    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
    int GetLevel() const override;
    CError* Clone() const override;

    TCode GetErrorCode() const noexcept { return static_cast<TCode>(m_code); }
    unsigned short const* GetMessage() const noexcept { return m_message.data(); }

private:
    CBasicString<unsigned short> m_message;
};

} // namespace RUV::JSON
