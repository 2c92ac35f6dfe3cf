// The parser of PDF syntax: direct values (null, Booleans, numbers, strings, names,
// arrays, dictionaries, references), whole indirect objects with their stream data, and
// the frame of a PDF file (the %PDF-m.n header, startxref and %%EOF, classic
// cross-reference sections and their trailers, cross-reference streams, and the objects
// packed in object streams).
//
// A file owns one parser over its input; object streams and content streams get parsers
// of their own over their decoded data. Every report of the parser and of its scanner
// passes the parser, which adds the number of the object being read ("Object No."), and
// then the file. Strings of encrypted files are decrypted as they are parsed once the
// file's security handler is authenticated.
//
// Positions given to Seek and answered by Tell are relative to the file's header (the
// position of "%PDF-"), as cross-reference data is; the raw forms are input positions.
//
// Hostile input is bounded: arrays and dictionaries nest at most c_nMaxDepth deep (a
// deeper value is skipped and reported), references to missing objects make placeholder
// entries only within a small budget, and a stream's declared Length never decides an
// allocation.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfscanner.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruverror.h>

#include <vector>

namespace RUV {
class CBufferedInputStream;
}

namespace PDF {

class CFile;
class CXRefTable;

class CParser : public RUV::CBasicErrorContext {
public:
    // Arrays and dictionaries nested deeper than this are skipped, not parsed.
    static constexpr int c_nMaxDepth = 512;
    // The highest object number a reference to a missing object gets a placeholder for.
    static constexpr int c_nMaxPlaceholderNumber = 0x7FFFFE;

    // A parser over the file's input stream (an 8192-byte buffer), reporting to the file,
    // validating against the file's validation compliance.
    explicit CParser(CFile* pFile);
    // A parser over a given buffered stream (the decoded data of an object stream, a
    // content stream); the file (may be null) receives the reports and resolves
    // references.
    CParser(CFile* pFile, RUV::CBufferedInputStream* pStream);
    ~CParser() override;
    CParser(CParser const&) = delete;
    CParser& operator=(CParser const&) = delete;

    CScanner* GetScanner() const noexcept { return m_pScanner; }
    CFile* GetFile() const noexcept { return m_pFile; }
    // The number of the indirect object being parsed (0 when none).
    int GetObjNumber() const noexcept { return m_nObjNumber; }
    void SetObjNumber(int n) noexcept { m_nObjNumber = n; }

    // Moves the input to a position relative to the header; reports 0x80410103 on failure.
    bool Seek(long long nPosition);
    // The input position relative to the header.
    long long Tell() const;
    // Input positions without the header offset.
    bool SeekRaw(long long nPosition);
    long long TellRaw() const;
    // Reads the next token (the scanner's GetToken).
    bool GetToken();
    // Makes the buffered view of the input forget what it holds, so that bytes written to
    // the input's stream since are read.
    void InvalidateBuffer();

    // Values. ParseValue parses the value that starts at the current token and leaves the
    // token after it current; an unexpected token gives an empty pointer and stays.
    virtual CObjectPtr ParseValue();
    // Called with "[" or "<<" current.
    virtual CObjectPtr ParseArray();
    virtual CObjectPtr ParseDictionary();
    // Called with the integer n current and "n g R" ahead; the file's indirect object.
    virtual CObjectPtr ParseReference();
    // The current integer is followed by an integer and R (nothing is consumed).
    virtual bool IsReference();

    // Reads the indirect object at its file position (number, generation, obj, value,
    // optional stream, endobj) and stores its value and stream data object into it
    // without marking it dirty. Returns the object, or empty when its head is malformed.
    // An empty pointer parses a standalone object at the current position.
    CObjectPtr ParseObject(CObjectPtr const& pObject);

    // The file frame.
    // Finds "%PDF-" (or "%FDF-"), sets the file's header offset, version and binary-marker
    // flag. False (0x80410104) when there is no valid header.
    bool ParseHeader(bool bFDF);
    // The position after the last "startxref" (-1 until found); true when found.
    bool ParseTrailer(long long& nOffset);
    // The trailer of the section at the position (0: the current one): the dictionary
    // after "trailer" of a classic section, or the cross-reference stream object. Empty
    // when neither is there, or when the revision it ends was read already.
    CObjectPtr GetTrailerDictionary(long long nOffset);
    // Reads a classic section into the table; the flag (may be null) tells whether it has
    // more than one subsection. False when there is no classic section or it is malformed.
    bool ParseXRef(long long nOffset, CXRefTable& table, bool* pbSubsections);
    // Reads a cross-reference stream object into the table; pListed (may be null) receives
    // the runs of object numbers whose entries it wrote.
    bool ParseXRefStm(CObjectPtr& pStream, CXRefTable& table, std::vector<CXRefStream::SRun>* pListed = nullptr);
    // Skips "trailer" when it is next and parses the dictionary that follows.
    CObjectPtr ParseTrailerDictionary();
    // Reads the value of an object stored in an object stream from a position of this
    // parser's input (the stream's decoded data); strings are not decrypted, as the
    // object stream was decrypted as a whole. Returns the object, or empty.
    CObjectPtr ParseCompressedObject(CObjectPtr const& pObject, long long nPosition);

protected:
    void OnAddContextInfo(RUV::CContextError* pError) override;

    // Reports a code with the current object number.
    void Report(TPDFErrorCode code);
    bool IsValidating() const;
    // Reads the stream data of the indirect object whose dictionary was just parsed, with
    // "stream" current. False when the data ends without "endstream" (reported).
    bool ParseStream(CIndirectObject* pObject, CObjectPtr const& pDictionary);
    bool ParseXRefEntriesFast(CXRefTable& table, bool* pbSubsections);
    bool ParseXRefEntriesTolerant(CXRefTable& table);
    // Consumes one nested array or dictionary (with "[" or "<<" current) token by token,
    // without building it.
    void SkipNested();
    CObjectPtr MakeString();

    CScanner* m_pScanner = nullptr;
    CFile* m_pFile = nullptr;
    int m_nObjNumber = 0;
    int m_nDepth = 0;
    // The object being read keeps its strings as they stand (the encryption dictionary).
    bool m_bPlainStrings = false;
    // Set when a dictionary or array met the end of the input before its end.
    bool m_bCutShort = false;
    // What IsReference found ahead of "n": the input position after n (-1: nothing), the
    // generation and the position after R, where ParseReference goes on.
    long long m_nLookaheadFrom = -1;
    long long m_nLookaheadGen = 0;
    long long m_nLookaheadTo = 0;
};

} // namespace PDF
