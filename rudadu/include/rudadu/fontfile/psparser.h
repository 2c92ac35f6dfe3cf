// The PostScript object parser: reads a PostScript program as data. Tokens become PDF
// objects on an operand stack; a current dictionary and a dictionary stack take what
// "def", "begin" and "end" do; the few operators that building a font dictionary or a
// CMap needs are carried out, nothing else is executed (a procedure is stored as the
// array of its tokens). Every other operator goes to OnOperator, which derived parsers
// (Type 1 fonts, CMaps) implement; they take their results from the stacks.
//
// For Type 1 programs the parser remembers the font dictionary and the Private
// dictionary by the keys defined in them (FontName, BlueValues), puts the Private
// dictionary back into the font dictionary when the charstrings are defined while the
// Private dictionary is still current, and skips the shared-dictionary and
// system-dictionary idioms some fonts use.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/fontfile/psscanner.h>

#include <cstdint>

namespace PS {

class CParser {
public:
    static constexpr int kMaxDictionaries = 20;
    static constexpr int kMaxOperands = 50;
    // Composites nest at most this deep; a deeper one is read past and left empty.
    static constexpr int kMaxDepth = 200;
    // The most elements "array" makes (PostScript's own limit).
    static constexpr int kMaxArray = 65535;

    // Builds the scanner over the stream (null reads as an empty program).
    explicit CParser(RUV::IBasicStream<unsigned char>* pStream);
    CParser(CParser const&) = delete;
    CParser& operator=(CParser const&) = delete;
    virtual ~CParser();

    // Runs the program from the start of the stream. False only when OnOperator refused an
    // executable name; the stacks are empty and the current dictionary null afterwards.
    bool Parse();

    // Releases the current dictionary, the operands and the dictionary stack (top down).
    // The font and Private dictionaries stay.
    virtual void Clear();

    // Operands: Push ignores a push beyond kMaxOperands; Pop gives null on an empty stack.
    void Push(PDF::CObjectPtr const& pObject);
    PDF::CObjectPtr Pop();
    void PushDictionary(PDF::CObjectPtr const& pDictionary);
    PDF::CObjectPtr PopDictionary();
    // Positions the scanner's input (its token is unchanged); false when it cannot seek.
    bool Seek(int64_t nPosition);

    // The object starting at the current token; the token after it becomes current. The
    // flag is handed to nested composites (procedures parse their contents with it set).
    PDF::CObjectPtr ParseObject(bool bFlag);
    PDF::CObjectPtr ParseArray(bool bFlag);
    PDF::CObjectPtr ParseProcedure(bool bFlag);
    PDF::CObjectPtr ParseDictionary(bool bFlag);

    CScanner& GetScanner() noexcept { return m_scanner; }
    int GetOperandCount() const noexcept { return m_nOperands; }
    int GetDictionaryCount() const noexcept { return m_nDictionaries; }
    PDF::CObjectPtr const& GetCurrentDictionary() const noexcept { return m_pCurrentDictionary; }
    // The dictionary current when FontName, respectively BlueValues, was first read.
    PDF::CObjectPtr const& GetFontDictionary() const noexcept { return m_pFontDictionary; }
    PDF::CObjectPtr const& GetPrivateDictionary() const noexcept { return m_pPrivateDictionary; }
    // The program ended at closefile rather than at the end of its data.
    bool IsClosed() const noexcept { return m_bClosed; }

protected:
    // Every executable name that is no keyword, and every keyword the parser does not carry
    // out, with the scanner's text. True when handled; false stops the parse. A hook that
    // reads tokens itself leaves the last one it handled current.
    virtual bool OnOperator(CScanner::TToken token, char const* szText) = 0;
    // Counted objects cannot hold themselves: true (and logged) when storing the value
    // into the container would close a loop of containers, so the store is dropped.
    static bool StoreWouldLoop(PDF::CObjectPtr const& pContainer, PDF::CObjectPtr const& pValue);

    CScanner m_scanner;
    int32_t m_nDictionaries = 0;
    int32_t m_nOperands = 0;
    PDF::CObjectPtr m_pCurrentDictionary;
    PDF::CObjectPtr m_dictionaries[kMaxDictionaries];
    PDF::CObjectPtr m_operands[kMaxOperands];
    PDF::CObjectPtr m_pFontDictionary;
    PDF::CObjectPtr m_pPrivateDictionary;
    bool m_bClosed = false;

private:
    // The Type 1 repairs keyed by a literal name about to be read.
    void RepairFontDictionaries(char const* szName);
    // The elements up to the closing token.
    PDF::CObjectPtr ParseSequence(CScanner::TToken closing, bool bFlag);
    // Reads past a composite nested too deeply; gives it empty.
    PDF::CObjectPtr SkipComposite();
    // "end": the current dictionary becomes the top of the dictionary stack.
    void EndDictionary();

    // Only the first "2 index" of a run of Parse is carried out.
    bool m_bIndex2Done = false;
    int m_nDepth = 0;
};

} // namespace PS
