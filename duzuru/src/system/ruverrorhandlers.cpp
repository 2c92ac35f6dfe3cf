// Error handlers that write into byte streams.
#include <duzuru/system/ruverrorhandlers.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstring>

namespace RUV {

namespace {

// A null or invalid stream yields null instead of an error. HasOutput tests for exactly this, so a
// handler built without a usable stream stays callable and prints nothing.
CTextOutputStream* MakeTextStream(IBasicStream<unsigned char>* pStream, CTextStream::TEncoding encoding)
{
    if (!IsObjectAddress(pStream) || !pStream->IsValid())
        return nullptr;
    return new CTextOutputStream(pStream, encoding, true, CTextStream::eLineEndingLF);
}

} // namespace

// ---------------------------------------------------------------------------
// Stream handler

CStreamErrorHandler::CStreamErrorHandler(IBasicStream<unsigned char>* pStream, CTextStream::TEncoding encoding)
    : m_pTextStream(MakeTextStream(pStream, encoding))
{
}

CStreamErrorHandler::~CStreamErrorHandler() = default;

bool CStreamErrorHandler::HasOutput() const
{
    return m_pTextStream.IsValid();
}

void CStreamErrorHandler::Indent()
{
    if (!HasOutput())
        return;
    // Two blanks go out per level, so m_nIndent 3 gives six.
    for (int i = 0; i < m_nIndent; ++i) {
        m_pTextStream->WriteChar(' ');
        m_pTextStream->WriteChar(' ');
    }
}

void CStreamErrorHandler::PrintError(CContextError* pError)
{
    if (!HasOutput())
        return;
    // The zeroed buffer is already an empty text, which is what gets printed if FormatMessage
    // writes nothing into it.
    unsigned short szMessage[512] = {};
    pError->FormatMessage(szMessage, 512);
    int const nLevel = pError->GetLevel();
    // An earlier OnReport whose template had no final newline leaves its line open; the error then
    // continues that line without a new indent.
    if (m_bLineStart)
        Indent();
    m_pTextStream->Print("0x%08X - %c - %S\n", static_cast<unsigned>(pError->GetCode()), GetLevelLetter(nLevel),
                         szMessage);
    CErrorProperties const& properties = pError->GetProperties();
    // Properties already marked as used are passed over. The others get one line each, with
    // g_szNull standing in where there is no usable property object.
    for (int i = properties.GetBegin(); i != properties.GetEnd(); i = properties.GetNext(i)) {
        CErrorProperty* pProperty = properties.GetProperty(i);
        bool const bUsable = IsObjectAddress(pProperty);
        if (bUsable && pProperty->IsUsed())
            continue;
        Indent();
        m_pTextStream->Print("    - %s: %S\n", properties.GetName(i),
                             bUsable ? pProperty->GetString() : CErrorProperty::g_szNull);
    }
    m_bLineStart = true;
    m_pTextStream->Flush();
}

void CStreamErrorHandler::DoReportError(CContextError* pError, bool& bKeep)
{
    // The error is printed at once and no pointer to it stays here, unlike in CAPIErrorHandler,
    // which answers true and deletes the error itself later.
    bKeep = false;
    PrintError(pError);
}

void CStreamErrorHandler::OnReport(TPDFErrorCode code, va_list args)
{
    if (!HasOutput())
        return;
    unsigned short const* const szTemplate = CError::GetTemplate(code);
    if (!szTemplate)
        return;
    if (m_bLineStart)
        Indent();
    // Printing consumes a va_list, so it works on a copy and the caller's list stays usable.
    va_list copy;
    va_copy(copy, args);
    m_pTextStream->OnPrintV(szTemplate, copy);
    va_end(copy);
    std::size_t const nLength = ruv_wcslen(szTemplate);
    // A template ending in "\n" makes the next report start with an indent. The length test keeps
    // an empty template from reading index -1.
    m_bLineStart = nLength > 0 && szTemplate[nLength - 1] == '\n';
    m_pTextStream->Flush();
}

// ---------------------------------------------------------------------------
// File log handler

CFileLogErrorHandler::CFileLogErrorHandler(char const* szPath, CTextStream::TEncoding encoding)
    // The temporary holds the file while the base takes its own reference through the
    // text stream; a file that did not open goes with the temporary.
    : CStreamErrorHandler(CObjectPtr<CFileStream>(new CFileStream(szPath, CFileStream::eWriteStdErr)).get(), encoding)
{
}

// ---------------------------------------------------------------------------
// API handler

CAPIErrorHandler::CAPIErrorHandler()
    : CStreamErrorHandler(nullptr, CTextStream::eEncodingLocale),
      m_bPrint(true),
      m_pKeptError(nullptr),
      m_szLastMessage{}
{
}

CAPIErrorHandler::~CAPIErrorHandler()
{
    delete m_pKeptError;
}

void CAPIErrorHandler::DoReportError(CContextError* pError, bool& bKeep)
{
    if (m_bPrint && HasOutput())
        PrintError(pError);
    // One error is held at a time: the previous one is freed here, the last one in the destructor.
    delete m_pKeptError;
    m_pKeptError = pError;
    bKeep = true;
}

// The result points into m_szLastMessage, so the next call overwrites it.
unsigned short const* CAPIErrorHandler::GetLastErrorMessage()
{
    std::memset(m_szLastMessage, 0, sizeof(m_szLastMessage));
    // Nothing reported is no message: the text of code 0 is the text of success, and a
    // failure must never be told with it (the caller's default text stands instead).
    if (m_lastCode == 0)
        return nullptr;
    // The kept error can belong to an earlier code than m_lastCode; its message, with the details
    // filled in, counts only when both agree.
    if (m_pKeptError && m_pKeptError->GetCode() == m_lastCode) {
        m_pKeptError->FormatMessage(m_szLastMessage, 512);
        m_szLastMessage[511] = 0;
        return m_szLastMessage;
    }
    if (!GetMessage(m_lastCode, m_szLastMessage, 512) || m_szLastMessage[0] == 0)
        return nullptr;
    m_szLastMessage[511] = 0;
    // This is the bare template without arguments. A text such as "Cannot open %s" would show its
    // placeholder, so it is refused.
    for (unsigned short const* p = m_szLastMessage; *p; ++p)
        if (*p == '%')
            return nullptr;
    return m_szLastMessage;
}

} // namespace RUV
