// The serializer of PDF syntax. CGenerator writes the values of the object model (null,
// Booleans, integers, reals, strings, names, arrays, dictionaries, references), whole
// indirect objects with their stream data, the frame of a revision (header, revision
// separator, cross-reference table or stream, trailer) and the signature placeholders,
// and it offers the formatting toolkit that the content writers use.
//
// Output form, byte for byte:
//   - reals in plain decimal notation, never an exponent, at most 12 significant digits
//     below 1e12; NaN and magnitudes below 1.175e-38 are "0", magnitudes beyond
//     3.403e38 and infinities are 2147483647 with their sign (the largest value qpdf,
//     poppler and mupdf all read back alike);
//   - names "/" with "#" and two upper-case hexadecimal digits for every byte that is
//     not a regular printable character;
//   - strings in literal form only when that is strictly shorter than the hexadecimal
//     form;
//   - dictionaries in their key order, either line-broken ("<<\n/Key value\n>>") or
//     compact ("<</Key value>>"); nested dictionaries always line-broken.
//
// One generator serves one output on one thread.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvmessages.h>
#include <duzuru/core/ruvobject.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace RUV {
class CBufferedOutputStream;
template <class T>
class IBasicStream;
} // namespace RUV

namespace PDF {

class CFile;
class CObject;
class CObjectPtr;
class CString;
class CXRefTable;
class CSecurityHandler;

class CGenerator {
public:
    // The scratch buffer every number and line is formatted in.
    using TScratchBuffer = RUV::CBuffer<char, false, 256>;

    // The generator of a file: writes to the file's output stream, little-endian, with
    // object frames. A null file gives a generator without output.
    explicit CGenerator(CFile* pFile);
    // A generator over a caller's buffered stream (referenced), without file. With
    // bNoObjectFrame, GenerateObject writes neither "n g obj" nor "endobj" and records
    // no offset (the objects of an object stream).
    CGenerator(RUV::CBufferedOutputStream* pOutput, bool bNoObjectFrame);
    CGenerator(CGenerator const&) = delete;
    CGenerator& operator=(CGenerator const&) = delete;
    virtual ~CGenerator();

    RUV::CBufferedOutputStream* GetOutput() const noexcept { return m_pOutput.get(); }
    CFile* GetFile() const noexcept { return m_pFile; }
    bool HasObjectFrame() const noexcept { return !m_bNoObjectFrame; }

    // --- Values ----------------------------------------------------------------------

    // Writes one indirect object when it is dirty and not locked, records its offset
    // (relative to the file's header) and replaces written stream data by a reference to
    // the file. True on success or when there was nothing to write; false when there is
    // no output, its stream data could not be read, encoded or encrypted, its value is
    // nested too deeply, or a signature placeholder would go into an object stream. On
    // failure the object stays dirty and keeps its data.
    bool GenerateObject(CObjectPtr const& object);
    // One value; bLineBreaks chooses the form of a top-level dictionary.
    template <bool bLineBreaks>
    void GenerateValue(CObjectPtr const& value);
    template <bool bLineBreaks>
    void GenerateDictionary(CObjectPtr const& dictionary);
    void GenerateArray(CObjectPtr const& array);
    void GenerateReference(CObjectPtr const& reference);

    void WriteName(char const* szName);
    void WriteString(CString const& string);
    void WriteInt(int64_t nValue);
    void WriteReal(double dValue);
    // Writes the bytes as they are.
    void WriteRaw(char const* szText);

    // The output's length minus the file's start offset (0 without output). The output
    // is asked for its length once; after that the generator knows it from what it wrote.
    int64_t GetLength() const;

    // --- The frame of a revision --------------------------------------------------------

    // "%PDF-M.m", LF, "%" and the bytes E2 E3 CF D3, LF (version 1.4 without file).
    void GenerateHeader();
    // One LF at the end of the output, before the first object of an update.
    void GenerateRevSep();
    // Incremental mode (nRevisionStart > 0): stores every unwritten, unlocked object of
    // the table through its file. True on success (always in full mode).
    bool StoreObjects(CXRefTable& table, int64_t nRevisionStart);
    // A classic cross-reference section at nOffset (relative to the file's start).
    bool GenerateXref(int64_t nOffset, CXRefTable& table, int64_t nRevisionStart);
    // A cross-reference stream made in the file, with the trailer's dictionary as its
    // own; returns the length of its encoded data, -1 when it could not be stored.
    int64_t GenerateXrefStm(int64_t nOffset, CXRefTable& table, int64_t nRevisionStart,
                            CObjectPtr const& trailer);
    // "trailer" and the dictionary (when given), "startxref" and the offset (when not
    // 0), and "%%EOF".
    void GenerateTrailer(CObjectPtr const& trailer, int64_t nStartXRef);

    // --- Signature placeholders (pdfsigplaceholder.h) ---------------------------------

    // Rewrites a written byte-range placeholder with the final ranges. False, with an
    // error reported to the file and the placeholder left as it was, when the ranges do
    // not fit or the placeholder was never written to this output.
    bool UpdateByteRange(CObjectPtr const& byteRange);
    // Writes the signature bytes of a contents placeholder into its written place.
    // False, with an error reported, when they do not fit or it was never written here.
    bool UpdateSignature(CObjectPtr const& contents);

    // --- Formatting toolkit ---------------------------------------------------------------

    // The formatter: "%%"; "%[flag][width][.precision][l|L|h]conv" with d i (int, 64-bit
    // with l), x X (upper-case hexadecimal), e f g E G (the real-number form, the width as
    // minimum significant digits and the precision as maximum decimals), s (8-bit text),
    // S (UTF-16 text mapped to WinAnsiEncoding), c C (one byte); the flag "0" pads
    // integers with zeros to the width. Backslash escapes of the format are interpreted
    // (\n \r \t \b \f \\ and octal \ddd). Writes at most nSize - 1 characters and a zero;
    // returns the characters written.
    static size_t snprintf(char* pBuffer, size_t nSize, char const* szFormat, ...);
    static size_t vsnprintf(char* pBuffer, size_t nSize, char const* szFormat, va_list args);
    // The UTF-16 form: reals always in the 12-digit form, s a UTF-16 text, S an 8-bit
    // text mapped from WinAnsiEncoding.
    static size_t snprintf(unsigned short* pBuffer, size_t nSize, unsigned short const* szFormat, ...);
    static size_t vsnprintf(unsigned short* pBuffer, size_t nSize, unsigned short const* szFormat,
                            va_list args);
    // The same into a character array, bounded by its size.
    template <size_t N, class... A>
    static size_t sprintf(char (&buffer)[N], char const* szFormat, A... args)
    {
        return snprintf(buffer, N, szFormat, args...);
    }
    template <size_t N, class... A>
    static size_t sprintf(unsigned short (&buffer)[N], unsigned short const* szFormat, A... args)
    {
        return snprintf(buffer, N, szFormat, args...);
    }

    // The real-number form of WriteReal: ruv_ftoa with no width and no precision, except
    // that a magnitude beyond 3.403e38 (an infinity too) is written as 2147483647.
    static char* ftoa(double dValue, char* pBuffer, int nSize);
    // Decimal (hexadecimal for ltoh) text right-aligned in the buffer: the zero at
    // position nSize - 1, digits leftwards; returns the first character. With zero-fill
    // the front is filled with "0" (after a leading "-") and the buffer start returned.
    static char* ltoa(long nValue, char* pBuffer, int nSize, bool bZeroFill);
    static char* i64toa(int64_t nValue, char* pBuffer, int nSize, bool bZeroFill);
    static char* ltoh(long nValue, char* pBuffer, int nSize, bool bZeroFill);
    // The string form of WriteString into a buffer of nSize characters; returns the
    // characters written, or 0 (an empty text, "stoa: buffer overflow" logged) when the
    // shorter form does not fit with its terminating zero.
    static int64_t stoa(unsigned char const* pBytes, int64_t nLength, char* pBuffer, int64_t nSize);
    // The same into a scratch buffer that is first grown to 2 x length + 3 characters
    // (in steps of 64 KiB).
    static int64_t stoa(unsigned char const* pBytes, int64_t nLength, TScratchBuffer& buffer);
    // Lenient readers: digits accumulate, "." starts the fraction (atof), a "-" anywhere
    // makes the result negative, spaces are skipped, any other character ends the
    // number. atol saturates at the limits of long. Null logs and gives 0.
    static long atol(char const* sz);
    static double atof(char const* sz);

    // Whether a value holds a signature placeholder, directly or in a direct array or
    // dictionary inside it. An indirect object holding such a value must be written as
    // an ordinary object, never into an object stream, or its placeholder could not be
    // patched.
    static bool ContainsPlaceholder(CObjectPtr const& value);

private:
    static void EnsureScratch(TScratchBuffer& buffer, uint64_t nNeeded);
    void WriteScratch();
    void WriteChars(char const* p, size_t n);
    void SeekToEnd();
    // The absolute end of the output: the largest of its length when first asked and
    // every position this generator has written up to.
    int64_t GetEnd() const;
    // Takes the present position into the end, before the output is moved elsewhere.
    void NoteEnd() const;
    int64_t GetStartOffset() const;
    CSecurityHandler* GetHandler() const;
    void WritePlaceholder(CObject* pObject);
    void ReportPlaceholderError(TPDFErrorCode code, int64_t nNeeded, int64_t nRoom);
    // Writes null in place of a value nested too deep (and fails the object); false when
    // the value is not too deep.
    bool WriteNullWhenTooDeep(bool bTooDeep);

    CFile* m_pFile = nullptr;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pOutput;
    // The output's absolute end as far as this generator knows it; -1 until asked.
    mutable int64_t m_nEnd = -1;
    TScratchBuffer m_scratch;
    // Tells the placeholders written by this generator from those of any other.
    uint64_t m_nId;
    // Nesting of the value being written; deeper values are refused.
    int m_nDepth = 0;
    // Set when a value could not be written completely (too deep).
    bool m_bValueFailed = false;
    // Set while the cross-reference section and the trailer are written.
    bool m_bSuppressEncryption = false;
    bool m_bNoObjectFrame = false;
};

} // namespace PDF
