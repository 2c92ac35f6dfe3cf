// Error handlers that write into byte streams: the stream handler (text into any byte
// stream), the file log handler (a stream handler over a new file) and the API handler,
// which also keeps the last error for the C API.
//
// Each error is written as one line "0x%08X - L - message" (L the level letter E, W or
// I) followed by one line "    - name: text" per property the message did not use,
// everything indented by two blanks per indentation level, with LF line ends; every
// error reaches the stream at once. A handler without usable output still records the
// last code and the collected flags, so it serves as a pure collector.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvtextstream.h>

#include <cstdarg>

namespace RUV {

class CStreamErrorHandler : public CErrorHandler {
public:
    // Writes into pStream (a reference is held through the text stream) with the
    // encoding, a byte-order mark when the stream stands at its start, and LF line ends.
    // A null or invalid stream gives a silent handler.
    CStreamErrorHandler(IBasicStream<unsigned char>* pStream, CTextStream::TEncoding encoding);
    ~CStreamErrorHandler() override;

    // Two blanks per indentation level, without limit.
    void Indent();

    // The text stream written to, or null when there is no output.
    CTextOutputStream* GetTextStream() const noexcept { return m_pTextStream.get(); }

protected:
    void OnReport(TPDFErrorCode code, va_list args) override;
    void DoReportError(CContextError* pError, bool& bKeep) override;

    // Writes the error's lines and flushes them into the stream.
    void PrintError(CContextError* pError);
    bool HasOutput() const;

    CObjectPtr<CTextOutputStream> m_pTextStream;
};

class CFileLogErrorHandler : public CStreamErrorHandler {
public:
    // Creates the file, or empties it when it exists. A file that cannot be created
    // gives a silent handler. A null or empty path writes to standard error.
    CFileLogErrorHandler(char const* szPath, CTextStream::TEncoding encoding);
};

// The handler a C API call runs with: it keeps the last error that passed its filter
// (owned, replaced by the next one) and prints nothing unless given a stream by a
// derived class.
class CAPIErrorHandler : public CStreamErrorHandler {
public:
    CAPIErrorHandler();
    ~CAPIErrorHandler() override;

    // The message for the C API: the kept error's message when it carries the last
    // code; otherwise the table text of the last code, or null when there is none or
    // its placeholders stayed unfilled. Valid until the next call or report.
    unsigned short const* GetLastErrorMessage();

    // The kept error, or null.
    CContextError* GetKeptError() const noexcept { return m_pKeptError; }

    void SetPrint(bool bPrint) noexcept { m_bPrint = bPrint; }
    bool GetPrint() const noexcept { return m_bPrint; }

protected:
    void DoReportError(CContextError* pError, bool& bKeep) override;

    bool m_bPrint;
    CContextError* m_pKeptError;
    unsigned short m_szLastMessage[512];
};

} // namespace RUV
