#include <duzuru/net/ruvhttp.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvfilterchunked.h>
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/net/ruvtcpstream.h>
#include <duzuru/core/ruvtextstream.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace RUV {

namespace {

constexpr TPDFErrorCode kMessageFormat = 0x80300022;
constexpr TPDFErrorCode kUnexpectedEnd = 0x80300040;
constexpr int kLineSize = 4096;
constexpr uint64_t kChunkSize = 8192;

void SetLastCode(TPDFErrorCode code)
{
    IError::s_lastError.Replace(code ? new CError(code) : nullptr);
}

void ClearLastError()
{
    IError::s_lastError.Replace(nullptr);
}

char* CopyText(char const* szText)
{
    char* p = strdup(szText ? szText : "");
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(char const* pBegin, char const* pEnd)
{
    while (pBegin < pEnd && IsSpace(*pBegin))
        ++pBegin;
    while (pEnd > pBegin && IsSpace(pEnd[-1]))
        --pEnd;
    return std::string(pBegin, pEnd);
}

std::string Lower(char const* sz)
{
    std::string s(sz ? sz : "");
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool HasLineBreak(char const* sz)
{
    return sz && std::strpbrk(sz, "\r\n") != nullptr;
}

// A line of the header: a read failure keeps the reader's error.
bool ReadHeaderLine(CTCPInputStream* pInput, char* szLine)
{
    return pInput && pInput->ReadLine(szLine, kLineSize);
}

struct CMethodName {
    CHttpRequest::TMethod method;
    char const* szName;
};

constexpr CMethodName s_methods[] = {
    {CHttpRequest::eOptions, "OPTIONS"}, {CHttpRequest::eGet, "GET"},       {CHttpRequest::eHead, "HEAD"},
    {CHttpRequest::ePost, "POST"},       {CHttpRequest::ePut, "PUT"},       {CHttpRequest::eDelete, "DELETE"},
    {CHttpRequest::eTrace, "TRACE"},     {CHttpRequest::eConnect, "CONNECT"},
};

struct CReason {
    uint32_t status;
    char const* szReason;
};

constexpr CReason s_reasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Time-out"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range not Satisfiable"},
    {417, "Expectation Failed"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "HTTP Version not supported"},
};

void AppendVersion(std::string& text, uint32_t nVersion)
{
    char sz[48];
    std::snprintf(sz, sizeof sz, "HTTP/%u.%u", nVersion / 1000, (nVersion % 1000) / 100);
    text += sz;
}

} // namespace

// ---------------------------------------------------------------------------
// CHttpMessage

CHttpMessage::CHttpMessage() = default;

CHttpMessage::~CHttpMessage()
{
    ClearHeader();
}

char const* CHttpMessage::GetHeaderField(char const* szName) const
{
    return m_header.GetEntry(szName);
}

void CHttpMessage::SetHeaderField(char const* szName, char const* szValue)
{
    char* szCopy = CopyText(szValue);
    std::free(m_header.Delete(szName));
    try {
        m_header.AddEntry(szName, szCopy);
    } catch (...) {
        std::free(szCopy);
        throw;
    }
}

void CHttpMessage::RemoveHeaderField(char const* szName)
{
    std::free(m_header.Delete(szName));
}

void CHttpMessage::AppendToHeaderField(char const* szName, char const* szValue)
{
    char const* szOld = m_header.GetEntry(szName);
    if (!szOld) {
        SetHeaderField(szName, szValue);
        return;
    }
    std::string joined(szOld);
    joined += ", ";
    joined += szValue ? szValue : "";
    SetHeaderField(szName, joined.c_str());
}

void CHttpMessage::PrependToHeaderField(char const* szName, char const* szValue)
{
    char const* szOld = m_header.GetEntry(szName);
    if (!szOld) {
        SetHeaderField(szName, szValue);
        return;
    }
    std::string joined(szValue ? szValue : "");
    joined += ", ";
    joined += szOld;
    SetHeaderField(szName, joined.c_str());
}

void CHttpMessage::ClearHeader()
{
    for (int i = m_header.GetBegin(); i != m_header.GetEnd(); i = m_header.GetNext(i))
        std::free(m_header.GetValue(i));
    m_header.Clear();
}

void CHttpMessage::Clear()
{
    ClearHeader();
    m_pBody = nullptr;
}

bool CHttpMessage::Parse(CTCPInputStream* pInput, bool bReadBody)
{
    Clear();
    return ParseStartLine(pInput) && ParseHeader(pInput) && CreateBody(pInput, bReadBody);
}

bool CHttpMessage::ParseStartLine(CTCPInputStream* pInput)
{
    char szLine[kLineSize];
    szLine[0] = 0;
    if (!ReadHeaderLine(pInput, szLine))
        return false;
    if (szLine[0] == 0) {
        RUV_LOG_ERROR("Empty line or EOF instead of message start line.");
        SetLastCode(kMessageFormat);
        return false;
    }
    return OnParseStartLine(szLine);
}

bool CHttpMessage::ParseHeader(CTCPInputStream* pInput)
{
    char szLine[kLineSize];
    szLine[0] = 0;
    if (!ReadHeaderLine(pInput, szLine))
        return false;
    int nLines = 1;
    uint64_t nBytes = std::strlen(szLine);
    auto tooLarge = [&]() {
        if (nLines <= kMaxHeaderLines && nBytes <= kMaxHeaderBytes)
            return false;
        RUV_LOG_ERROR("HTTP header too large.");
        SetLastCode(kMessageFormat);
        return true;
    };
    while (szLine[0] != 0) {
        char const* pColon = std::strchr(szLine, ':');
        if (!pColon) {
            RUV_LOG_ERROR("HTTP header line missing ':'.");
            SetLastCode(kMessageFormat);
            return false;
        }
        std::string const name = Trim(szLine, pColon);
        std::string value(pColon + 1);
        for (;;) {
            if (!ReadHeaderLine(pInput, szLine))
                return false;
            ++nLines;
            nBytes += std::strlen(szLine);
            if (tooLarge())
                return false;
            if (!IsBlank(szLine[0]))
                break;
            char const* p = szLine;
            while (IsBlank(*p))
                ++p;
            value += ' ';
            value += p;
        }
        std::string const trimmed = Trim(value.data(), value.data() + value.size());
        AppendToHeaderField(name.c_str(), trimmed.c_str());
    }

    std::string const connection = Lower(GetHeaderField("Connection"));
    if (m_nVersion >= 1100 || connection.find("keep-alive") != std::string::npos)
        m_bCloseConnection = connection.find("close") != std::string::npos;
    else
        m_bCloseConnection = true;
    m_bAcceptsDeflate = Lower(GetHeaderField("TE")).find("deflate") != std::string::npos;
    ClearLastError();
    return true;
}

bool CHttpMessage::CreateBody(CTCPInputStream* pInput, bool bReadBody)
{
    int nSpecified = IsBodySpecified();
    char const* szEncoding = GetHeaderField("Transfer-Encoding");
    char const* szLength = GetHeaderField("Content-Length");
    if (nSpecified == 2)
        nSpecified = (szEncoding || szLength) ? 1 : 0;
    if (nSpecified == 0 || !bReadBody) {
        ClearLastError();
        return true;
    }

    if (szEncoding) {
        m_pBody = pInput;
        std::vector<std::string> codings;
        char const* p = szEncoding;
        for (;;) {
            char const* pComma = std::strchr(p, ',');
            char const* pEnd = pComma ? pComma : p + std::strlen(p);
            codings.push_back(Trim(p, pEnd));
            if (!pComma)
                break;
            p = pComma + 1;
        }
        for (size_t i = codings.size(); i-- > 0;) {
            std::string const& coding = codings[i];
            if (coding.find("chunked") != std::string::npos) {
                if (i != codings.size() - 1) {
                    RUV_LOG_ERROR("Transfer-Encoding 'chunked' must be the last one in the filter chain.");
                    SetLastCode(kMessageFormat);
                    return false;
                }
                m_pBody = new CChunkedDecodeFilter(pInput);
            } else if (coding.find("deflate") != std::string::npos) {
                m_pBody = new CFlateDecodeFilter(m_pBody.get(), nullptr, false);
                m_bDeflatedBody = true;
            } else if (coding.find("identity") == std::string::npos) {
                RUV_LOG_ERROR("Unsupported Transfer-Encoding '{}'.", coding);
                SetLastCode(kMessageFormat);
                return false;
            }
        }
        ClearLastError();
        return true;
    }

    if (szLength) {
        char* pEnd = nullptr;
        errno = 0;
        long long const nLength = std::strtoll(szLength, &pEnd, 10);
        if (pEnd == szLength || errno == ERANGE) {
            RUV_LOG_ERROR("Invalid content length value '{}'.", szLength);
            SetLastCode(kMessageFormat);
            return false;
        }
        int64_t nStart = pInput ? pInput->Tell() : 0;
        if (nStart < 0)
            nStart = 0;
        m_pBody = new CHttpBodyFilter(pInput, nStart, nLength);
        ClearLastError();
        return true;
    }

    RUV_LOG_WARN("Deprecated: Message length defined by EOS.");
    m_pBody = pInput;
    ClearLastError();
    return true;
}

bool CHttpMessage::Generate(IBasicStream<unsigned char>* pOutput, bool bWriteBody)
{
    CBasicString<char> startLine;
    if (!OnGenerateStartLine(startLine))
        return false;
    // A line break in any header text would let its value start a line of its own, so
    // the whole message is refused before a byte goes out.
    if (HasLineBreak(startLine.data())) {
        RUV_LOG_ERROR("Line break in HTTP start line.");
        SetLastCode(kMessageFormat);
        return false;
    }
    for (int i = m_header.GetBegin(); i != m_header.GetEnd(); i = m_header.GetNext(i)) {
        if (HasLineBreak(m_header.GetKey(i)) || HasLineBreak(m_header.GetValue(i))) {
            RUV_LOG_ERROR("Line break in HTTP header field.");
            SetLastCode(kMessageFormat);
            return false;
        }
    }

    int nSpecified = IsBodySpecified();
    IBasicStream<unsigned char>* pBody = m_pBody.get();
    if (pBody && !pBody->IsValid())
        return false;
    if (nSpecified == 2)
        nSpecified = pBody ? 1 : 0;

    bool bChunked = false;
    bool bDeflate = false;
    if (nSpecified == 1) {
        int64_t const nLength = pBody ? pBody->GetLength() : 0;
        if (m_bDeflatedBody && (nLength > 64 || nLength == -1)) {
            bChunked = bDeflate = true;
        } else if (!m_bDeflatedBody && nLength == -1) {
            bChunked = true;
        } else {
            char sz[32];
            std::snprintf(sz, sizeof sz, "%lld", static_cast<long long>(nLength));
            SetHeaderField("Content-Length", sz);
            RemoveHeaderField("Transfer-Encoding");
        }
        if (bChunked) {
            SetHeaderField("Transfer-Encoding", "chunked");
            RemoveHeaderField("Content-Length");
            if (bDeflate)
                PrependToHeaderField("Transfer-Encoding", "deflate");
        }
    } else {
        RemoveHeaderField("Transfer-Encoding");
        RemoveHeaderField("Content-Length");
    }
    SetHeaderField("Connection", m_bCloseConnection ? "close" : "keep-alive");
    if (m_bAcceptsDeflate)
        SetHeaderField("TE", "deflate");

    CObjectPtr<CTextOutputStream> pText =
        new CTextOutputStream(pOutput, CTextStream::eEncodingUTF8, false, CTextStream::eLineEndingCRLF);

    std::string text(startLine.data(), startLine.size());
    text += "\r\n";
    // Buffered with the header so that both leave in one send.
    if (!pText->WriteAll(reinterpret_cast<unsigned char const*>(text.data()), text.size())) {
        RUV_LOG_ERROR("Error writing start line.");
        return false;
    }
    text.clear();
    for (int i = m_header.GetBegin(); i != m_header.GetEnd(); i = m_header.GetNext(i)) {
        text += m_header.GetKey(i);
        text += ": ";
        text += m_header.GetValue(i);
        text += "\r\n";
    }
    text += "\r\n";
    bool bOk = pText->WriteAll(reinterpret_cast<unsigned char const*>(text.data()), text.size());
    if (!bOk) {
        RUV_LOG_ERROR("Error writing message header.");
        return false;
    }

    if (nSpecified == 1 && bWriteBody && pBody) {
        CObjectPtr<IBasicStream<unsigned char>> pChunked;
        CObjectPtr<IBasicStream<unsigned char>> pFlate;
        IBasicStream<unsigned char>* pSink = pText.get();
        if (bChunked) {
            pChunked = new CChunkedEncodeFilter(pText.get(), kChunkSize);
            pSink = pChunked.get();
            if (bDeflate) {
                pFlate = new CFlateEncodeFilter(pChunked.get(), nullptr, false, true);
                pSink = pFlate.get();
            }
        }
        if (pBody->IsSeekable())
            pBody->Reset();
        std::vector<unsigned char> buffer(kChunkSize);
        for (;;) {
            int64_t const nGot = pBody->Read2(buffer.data(), buffer.size());
            if (nGot == 0)
                break;
            if (nGot < 0 || !pSink->WriteAll(buffer.data(), static_cast<uint64_t>(nGot))) {
                bOk = false;
                break;
            }
        }
        // The encoders finish their framing when released, before the writer flushes.
        pFlate = nullptr;
        pChunked = nullptr;
        if (!bOk) {
            RUV_LOG_ERROR("Error writing message body");
            return false;
        }
    }
    if (!pText->Flush()) {
        RUV_LOG_ERROR(nSpecified == 1 && bWriteBody && pBody ? "Error writing message body"
                                                              : "Error writing message header.");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CHttpRequest

CHttpRequest::CHttpRequest() = default;

CHttpRequest::CHttpRequest(TMethod method, CUri const& target) : m_method(method), m_target(target) {}

CHttpRequest::~CHttpRequest() = default;

char const* CHttpRequest::GetMethodName(TMethod method) noexcept
{
    for (auto const& m : s_methods)
        if (m.method == method)
            return m.szName;
    return nullptr;
}

int CHttpRequest::IsBodySpecified() const
{
    return 2;
}

bool CHttpRequest::OnParseStartLine(char const* szLine)
{
    auto fail = [] {
        RUV_LOG_ERROR("Invalid start line in request.");
        SetLastCode(kMessageFormat);
        return false;
    };
    std::vector<std::string> tokens;
    for (char const* p = szLine; *p;) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        char const* pEnd = std::strchr(p, ' ');
        if (!pEnd)
            pEnd = p + std::strlen(p);
        tokens.emplace_back(p, pEnd);
        p = pEnd;
        if (tokens.size() > 4)
            break;
    }
    if (tokens.empty())
        return fail();
    m_method = eNone;
    for (auto const& m : s_methods)
        if (tokens[0] == m.szName)
            m_method = m.method;
    if (tokens.size() < 2)
        return fail();
    if (m_method == eConnect) {
        CUriAuthority const authority(tokens[1].c_str());
        m_target = CUri();
        m_target.m_authority = authority;
        m_target.Generate();
    } else {
        m_target = tokens[1].c_str();
        m_target.Normalize(80, true);
    }
    if (tokens.size() < 3)
        return fail();
    int nMajor = 0;
    int nMinor = 0;
    char cExtra = 0;
    if (std::sscanf(tokens[2].c_str(), "HTTP/%d.%d%c", &nMajor, &nMinor, &cExtra) < 2 || nMajor < 0 ||
        nMinor < 0 || nMajor > 9 || nMinor > 9)
        return fail();
    m_nVersion = static_cast<uint32_t>(nMajor * 1000 + nMinor * 100);
    if (tokens.size() > 3)
        return fail();
    ClearLastError();
    return true;
}

bool CHttpRequest::OnGenerateStartLine(CBasicString<char>& line)
{
    char const* szMethod = GetMethodName(m_method);
    if (!szMethod)
        return false;
    std::string text(szMethod);
    text += ' ';
    if (m_method == eConnect) {
        if (m_target.m_authority)
            text += m_target.m_authority->m_text.data();
    } else {
        m_target.Normalize(80, true);
        text += m_target.GetText();
    }
    text += ' ';
    AppendVersion(text, m_nVersion);
    line = text.c_str();
    return true;
}

// ---------------------------------------------------------------------------
// CHttpResponse

CHttpResponse::CHttpResponse() = default;

CHttpResponse::~CHttpResponse()
{
    std::free(m_szReason);
}

char const* CHttpResponse::GetDefaultReason(TStatus status) noexcept
{
    for (auto const& r : s_reasons)
        if (r.status == status)
            return r.szReason;
    return nullptr;
}

char const* CHttpResponse::GetReason() const noexcept
{
    return m_szReason ? m_szReason : "";
}

bool CHttpResponse::SetStatus(TStatus status, char const* szReason)
{
    if (!szReason)
        szReason = GetDefaultReason(status);
    if (!szReason)
        return false;
    char* szCopy = CopyText(szReason);
    std::free(m_szReason);
    m_szReason = szCopy;
    m_status = status;
    return true;
}

int CHttpResponse::IsBodySpecified() const
{
    if ((m_status >= 100 && m_status <= 199) || m_status == 204 || m_status == 304)
        return 0;
    return 1;
}

bool CHttpResponse::OnParseStartLine(char const* szLine)
{
    auto fail = [] {
        RUV_LOG_ERROR("Invalid start line in response.");
        SetLastCode(kMessageFormat);
        return false;
    };
    unsigned nMajor = 0;
    unsigned nMinor = 0;
    unsigned nStatus = 0;
    // The trailing space of the pattern matches any white space, or none.
    if (std::sscanf(szLine, "HTTP/%u.%u %u ", &nMajor, &nMinor, &nStatus) != 3)
        return fail();
    m_nVersion = (nMajor > 9 ? 9 : nMajor) * 1000 + (nMinor > 9 ? 9 : nMinor) * 100;
    m_status = nStatus;
    char const* pFirst = std::strchr(szLine, ' ');
    char const* pSecond = pFirst ? std::strchr(pFirst + 1, ' ') : nullptr;
    if (!pSecond)
        return fail();
    char* szCopy = CopyText(pSecond + 1);
    std::free(m_szReason);
    m_szReason = szCopy;
    ClearLastError();
    return true;
}

bool CHttpResponse::OnGenerateStartLine(CBasicString<char>& line)
{
    std::string text;
    AppendVersion(text, m_nVersion);
    char sz[32];
    std::snprintf(sz, sizeof sz, " %u ", m_status);
    text += sz;
    text += GetReason();
    line = text.c_str();
    return true;
}

// ---------------------------------------------------------------------------
// CHttpBodyFilter

CHttpBodyFilter::CHttpBodyFilter(IBasicStream<unsigned char>* pSource, int64_t nStart, int64_t nLength)
    : CFilter(pSource, nullptr)
{
    m_nPosition = 0;
    if (!m_pSource || !m_pSource->IsValid())
        return;
    int64_t const nSourceLength = m_pSource->GetLength();
    if (nSourceLength >= 0) {
        if (nStart < 0) {
            nStart = nSourceLength + nStart + 1;
            if (nStart < 0) {
                m_pSource = nullptr;
                return;
            }
        }
        if (nStart > nSourceLength) {
            m_pSource = nullptr;
            return;
        }
        m_nStart = nStart;
        if (nLength >= 0) {
            m_nLength = nLength;
        } else {
            m_nLength = (nSourceLength - nStart) + nLength + 1;
            if (m_nLength < 0)
                m_nLength = 0;
        }
    } else {
        if (nStart < -1 || nLength < -1) {
            m_pSource = nullptr;
            return;
        }
        m_nStart = nStart < 0 ? 0 : nStart;
        m_nLength = nLength;
    }
}

CHttpBodyFilter::~CHttpBodyFilter() = default;

bool CHttpBodyFilter::OnIsSeekable() const
{
    return m_pSource && m_pSource->IsSeekable();
}

uint64_t CHttpBodyFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    int64_t const n = OnRead2(pBuffer, nCount);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

int64_t CHttpBodyFilter::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return -1;
    if (m_nLength >= 0) {
        int64_t const nRemaining = m_nLength - m_nPosition;
        if (nRemaining <= 0)
            return 0;
        if (nCount > static_cast<uint64_t>(nRemaining))
            nCount = static_cast<uint64_t>(nRemaining);
    }
    if (!m_pSource)
        return -1;
    m_pSource->Seek(m_nStart + m_nPosition);
    int64_t const nGot = m_pSource->Read2(pBuffer, nCount);
    if (nGot < 0)
        return -1;
    if (nGot == 0) {
        if (m_nLength < 0)
            return 0;
        SetLastCode(kUnexpectedEnd);
        return -1;
    }
    m_nPosition += nGot;
    ClearLastError();
    return nGot;
}

uint64_t CHttpBodyFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || !m_pSource)
        return 0;
    if (m_pSource->IsSeekable() && !m_pSource->Seek(m_nStart + m_nPosition))
        return 0;
    uint64_t const nWritten = m_pSource->Write(pBuffer, nCount);
    m_nPosition += static_cast<int64_t>(nWritten);
    if (m_nPosition > m_nLength)
        m_nLength = m_nPosition;
    return nWritten;
}

} // namespace RUV
