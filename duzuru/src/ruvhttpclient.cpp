#include <duzuru/ruvhttpclient.h>

#include <duzuru/ruvcrtl.h>
#include <duzuru/ruverror.h>
#include <duzuru/ruvfilestream.h>
#include <duzuru/ruvfilter.h>
#include <duzuru/ruvlog.h>
#include <duzuru/ruvtcp.h>
#include <duzuru/ruvtcpstream.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace RUV {

namespace {

constexpr char kUserAgent[] = "Orvanta(TM) Library";
constexpr int kLineSize = 4096;
constexpr uint64_t kPiece = 4096;
constexpr uint64_t kUploadPiece = 8192;
constexpr uint64_t kMemoryBodyLimit = 0x9fffff;
constexpr uint64_t kHostLimit = 255;
// A peer that keeps sending header lines or interim answers gets no further.
constexpr int kMaxHeaderLines = 500;
constexpr int kMaxInterimResponses = 16;

char* CopyText(char const* szText, size_t nLength)
{
    char* p = static_cast<char*>(std::malloc(nLength + 1));
    if (!p)
        ThrowMemoryAllocateError();
    std::memcpy(p, szText, nLength);
    p[nLength] = 0;
    return p;
}

char* CopyText(char const* szText)
{
    return CopyText(szText, std::strlen(szText));
}

bool HasLineBreak(char const* sz)
{
    return sz && std::strpbrk(sz, "\r\n") != nullptr;
}

// The name with any user information between "//" and "@" left out: the form that
// error properties may carry.
std::string WithoutUserInfo(char const* szName)
{
    std::string name(szName ? szName : "");
    size_t const nSchemeEnd = name.find("://");
    if (nSchemeEnd == std::string::npos)
        return name;
    size_t const nAuthority = nSchemeEnd + 3;
    size_t const nSlash = name.find('/', nAuthority);
    size_t const nAt = name.rfind('@', nSlash == std::string::npos ? std::string::npos : nSlash);
    if (nAt != std::string::npos && nAt >= nAuthority && (nSlash == std::string::npos || nAt < nSlash))
        name.erase(nAuthority, nAt + 1 - nAuthority);
    return name;
}

std::vector<unsigned short> Wide(std::string const& text)
{
    std::vector<unsigned short> wide(text.size() + 1, 0);
    ruv_a2w(wide.data(), wide.size(), text.c_str());
    return wide;
}

// A stream made here and handed out at count 0: deleted when an exception leaves before
// the hand-over.
template <class T>
class CNewStream {
public:
    explicit CNewStream(T* p) noexcept : m_p(p) {}
    CNewStream(CNewStream const&) = delete;
    CNewStream& operator=(CNewStream const&) = delete;
    ~CNewStream() { delete m_p; }
    T* operator->() const noexcept { return m_p; }
    T* get() const noexcept { return m_p; }
    void Reset(T* p) noexcept
    {
        delete m_p;
        m_p = p;
    }
    T* Detach() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p;
};

// Appends the piece; false when it could not be stored.
bool Store(CMemoryStream* pMemory, CTempFileStream* pFile, unsigned char const* p, uint64_t n)
{
    return pMemory ? pMemory->WriteAll(p, n) : pFile->WriteAll(p, n);
}

} // namespace

void base64encode(char const* szText, char* szOut)
{
    static char const s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!szOut)
        return;
    unsigned char const* p = reinterpret_cast<unsigned char const*>(szText ? szText : "");
    size_t n = std::strlen(reinterpret_cast<char const*>(p));
    char* q = szOut;
    for (; n >= 3; n -= 3, p += 3) {
        *q++ = s_alphabet[p[0] >> 2];
        *q++ = s_alphabet[((p[0] & 3) << 4) | (p[1] >> 4)];
        *q++ = s_alphabet[((p[1] & 15) << 2) | (p[2] >> 6)];
        *q++ = s_alphabet[p[2] & 63];
    }
    if (n == 1) {
        *q++ = s_alphabet[p[0] >> 2];
        *q++ = s_alphabet[(p[0] & 3) << 4];
        *q++ = '=';
        *q++ = '=';
    } else if (n == 2) {
        *q++ = s_alphabet[p[0] >> 2];
        *q++ = s_alphabet[((p[0] & 3) << 4) | (p[1] >> 4)];
        *q++ = s_alphabet[(p[1] & 15) << 2];
        *q++ = '=';
    }
    *q = 0;
}

// ---------------------------------------------------------------------------
// CHTTP

CHTTP::CHTTP()
{
    SetField("User-Agent", kUserAgent);
}

CHTTP::~CHTTP()
{
    for (int i = m_fields.GetBegin(); i != m_fields.GetEnd(); i = m_fields.GetNext(i))
        std::free(m_fields.GetValue(i));
    m_fields.Clear();
}

bool CHTTP::SetField(char const* szName, char const* szValue)
{
    if (!szName || !szValue || HasLineBreak(szName) || HasLineBreak(szValue))
        return false;
    unsigned long const nLength = static_cast<unsigned long>(std::strlen(szName));
    char* szCopy = CopyText(szValue);
    int const i = m_fields.GetIndex(szName, nLength);
    if (i >= 0) {
        std::free(m_fields.GetValue(i));
        m_fields.SetValue(i, szCopy);
        return true;
    }
    try {
        m_fields.AddEntry(szName, nLength, szCopy);
    } catch (...) {
        std::free(szCopy);
        throw;
    }
    return true;
}

bool CHTTP::RemoveField(char const* szName)
{
    if (szName)
        std::free(m_fields.Delete(szName, static_cast<unsigned long>(std::strlen(szName))));
    return true;
}

char const* CHTTP::GetField(char const* szName) const
{
    if (!szName)
        return nullptr;
    return static_cast<char const*>(m_fields.GetEntry(szName, static_cast<unsigned long>(std::strlen(szName))));
}

bool CHTTP::SetAuthorization(char const* szField, char const* szCredentials)
{
    if (!szCredentials || std::strlen(szCredentials) > kMaxCredentials)
        return false;
    char szValue[264] = "Basic ";
    base64encode(szCredentials, szValue + 6);
    return SetField(szField, szValue);
}

bool CHTTP::SetBasicAuthorization(char const* szCredentials)
{
    return SetAuthorization("Authorization", szCredentials);
}

bool CHTTP::SetProxyAuthorization(char const* szCredentials)
{
    return SetAuthorization("Proxy-Authorization", szCredentials);
}

bool CHTTP::Connect(char const* szHost, int nPort, char const* szProxyHost, int nProxyPort, int nTimeout)
{
    if (!szHost || !*szHost || std::strlen(szHost) > kHostLimit || HasLineBreak(szHost))
        return false;
    char szHostField[kHostLimit + 16];
    if (nPort == 80)
        std::snprintf(szHostField, sizeof szHostField, "%s", szHost);
    else
        std::snprintf(szHostField, sizeof szHostField, "%s:%d", szHost, nPort);
    SetField("Host", szHostField);

    bool const bProxy = szProxyHost && *szProxyHost;
    CTcpAddressResolver resolver(bProxy ? szProxyHost : szHost, bProxy ? nProxyPort : nPort,
                                 CTcpAddress::eFamilyUnspecified);
    if (!resolver.IsValid())
        return false;
    do {
        m_pConnection = new CTCPStream(resolver.GetAddress(), nTimeout);
        if (m_pConnection->IsValid())
            return true;
    } while (resolver.FindNext());
    return m_pConnection && m_pConnection->IsValid();
}

bool CHTTP::GetRequestHeader(char const* szResource, TMethod method, uint64_t nContentLength, char* szBuffer,
                             uint64_t nSize)
{
    char const* szMethod = nullptr;
    switch (method) {
    case eGet:
        szMethod = "GET ";
        RemoveField("Content-Length");
        break;
    case ePost:
    case ePut: {
        szMethod = method == ePost ? "POST " : "PUT ";
        char sz[32];
        std::snprintf(sz, sizeof sz, "%llu", static_cast<unsigned long long>(nContentLength));
        SetField("Content-Length", sz);
        break;
    }
    default:
        return false;
    }
    if (!szResource)
        szResource = "/";
    if (HasLineBreak(szResource) || !szBuffer)
        return false;
    std::string text(szMethod);
    text += szResource;
    text += " HTTP/1.1\r\n";
    for (int i = m_fields.GetBegin(); i != m_fields.GetEnd(); i = m_fields.GetNext(i)) {
        text.append(static_cast<char const*>(m_fields.GetKey(i)), m_fields.GetKeyLength(i));
        text += ": ";
        text += static_cast<char const*>(m_fields.GetValue(i));
        text += "\r\n";
    }
    text += "\r\n";
    if (text.size() + 1 > nSize)
        return false;
    std::memcpy(szBuffer, text.c_str(), text.size() + 1);
    return true;
}

bool CHTTP::WriteToConnection(void const* pData, uint64_t nLength)
{
    return m_pConnection && m_pConnection->WriteAll(static_cast<unsigned char const*>(pData), nLength);
}

bool CHTTP::SendRequest(char const* szResource, TMethod method, IBasicStream<unsigned char>* pBody)
{
    if (!IsValidObject(pBody) || !pBody->IsValid())
        return false;
    int64_t const nLength = pBody->GetLength();
    if (nLength < 0)
        return false;
    std::vector<char> header(kUploadPiece);
    if (!GetRequestHeader(szResource, method, static_cast<uint64_t>(nLength), header.data(), header.size()))
        return false;
    if (!WriteToConnection(header.data(), std::strlen(header.data())))
        return false;
    pBody->Reset();
    std::vector<unsigned char> piece(kUploadPiece);
    for (;;) {
        uint64_t const nGot = pBody->Read(piece.data(), piece.size());
        if (nGot == 0)
            return true;
        if (!WriteToConnection(piece.data(), nGot))
            return false;
    }
}

bool CHTTP::SendRequest(char const* szResource, TMethod method, void const* pData, uint64_t nLength)
{
    if (method != eGet && !pData)
        return false;
    if (!pData)
        nLength = 0;
    constexpr uint64_t kHeaderRoom = 1024;
    if (nLength > UINT64_MAX - kHeaderRoom - 1)
        return false;
    char szHeader[kHeaderRoom + 1];
    if (!GetRequestHeader(szResource, method, nLength, szHeader, sizeof szHeader))
        return false;
    size_t const nHeader = std::strlen(szHeader);
    std::vector<unsigned char> request;
    try {
        request.resize(nHeader + nLength);
    } catch (std::bad_alloc const&) {
        ThrowMemoryAllocateError();
    }
    std::memcpy(request.data(), szHeader, nHeader);
    if (nLength)
        std::memcpy(request.data() + nHeader, pData, nLength);
    return WriteToConnection(request.data(), request.size());
}

IBasicStream<unsigned char>* CHTTP::ReceiveResponse(int* pStatus)
{
    int nDummy = 0;
    int& nStatus = pStatus ? *pStatus : nDummy;
    nStatus = 0;
    if (!m_pConnection)
        return nullptr;
    CObjectPtr<CTCPInputStream> pInput = new CTCPInputStream(m_pConnection.get());
    std::vector<char> line(kLineSize);
    char* szLine = line.data();

    bool bLengthKnown = false;
    unsigned long nLength = 0;
    bool bChunked = false;
    // Interim answers (100 Continue and the like) precede the real one; 101 switches
    // protocols and is final here.
    for (int nInterim = 0;; ++nInterim) {
        szLine[0] = 0;
        pInput->ReadLine(szLine, kLineSize);
        if (szLine[0] == 0) {
            nStatus = 503;
            return nullptr;
        }
        int nMajor = 0;
        int nMinor = 0;
        int nCode = 0;
        char szReason[101] = {};
        if (std::sscanf(szLine, "HTTP/%d.%d %d %100s", &nMajor, &nMinor, &nCode, szReason) != 4)
            return nullptr;
        nStatus = nCode;

        bLengthKnown = false;
        nLength = 0;
        bChunked = false;
        for (int nLines = 0;; ++nLines) {
            if (nLines >= kMaxHeaderLines)
                return nullptr;
            if (!pInput->ReadLine(szLine, kLineSize))
                return nullptr;
            if (szLine[0] == 0)
                break;
            for (char* p = szLine; *p; ++p)
                *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            if (!bLengthKnown && std::sscanf(szLine, "content-length: %lu", &nLength) == 1)
                bLengthKnown = true;
            if (!bChunked && std::strstr(szLine, "transfer-encoding") && std::strstr(szLine, "chunked"))
                bChunked = true;
        }
        if (nCode < 100 || nCode > 199 || nCode == 101)
            break;
        if (nInterim + 1 >= kMaxInterimResponses)
            return nullptr;
    }

    std::vector<unsigned char> piece(kPiece);
    if (bChunked) {
        CNewStream<CMemoryStream> pBody(new CMemoryStream());
        CNewStream<CTempFileStream> pLarge(nullptr);
        uint64_t nCollected = 0;
        for (;;) {
            if (!pInput->ReadLine(szLine, kLineSize)) {
                RUV_LOG_ERROR("Error while reading chunked transfer coding.");
                break;
            }
            unsigned long nSize = 0;
            if (std::sscanf(szLine, "%lx", &nSize) != 1) {
                RUV_LOG_ERROR("Invalid chunk.");
                RUV_LOG_ERROR("Error while reading chunked transfer coding.");
                break;
            }
            if (nSize == 0) {
                for (int nLines = 0; nLines < kMaxHeaderLines; ++nLines)
                    if (!pInput->ReadLine(szLine, kLineSize) || szLine[0] == 0)
                        break;
                break;
            }
            bool bOk = true;
            while (nSize > 0) {
                uint64_t const nGot = pInput->Read(piece.data(), std::min<uint64_t>(nSize, kPiece));
                // A large body moves to a temporary file, as one announced by its length does.
                if (nGot > 0 && !pLarge.get() && nCollected + nGot > kMemoryBodyLimit) {
                    CNewStream<CTempFileStream> pFile(new CTempFileStream());
                    pBody->Reset();
                    if (!pFile->IsValid() || !pFile->Copy(pBody.get(), static_cast<int64_t>(nCollected), false)) {
                        bOk = false;
                        break;
                    }
                    pLarge.Reset(pFile.Detach());
                }
                if (nGot == 0 || !Store(pLarge.get() ? nullptr : pBody.get(), pLarge.get(),
                                        piece.data(), nGot)) {
                    bOk = false;
                    break;
                }
                nCollected += nGot;
                nSize -= nGot;
            }
            if (!bOk) {
                RUV_LOG_ERROR("Error while reading chunked transfer coding.");
                break;
            }
            pInput->ReadLine(szLine, kLineSize);
        }
        if (pLarge.get()) {
            pLarge->Reset();
            return pLarge.Detach();
        }
        pBody->Reset();
        return pBody.Detach();
    }

    if (!bLengthKnown || nLength == 0)
        return nullptr;
    CNewStream<CMemoryStream> pMemory(nLength > kMemoryBodyLimit ? nullptr : new CMemoryStream());
    CNewStream<CTempFileStream> pFile(nLength > kMemoryBodyLimit ? new CTempFileStream() : nullptr);
    uint64_t nLeft = nLength;
    while (nLeft > 0) {
        uint64_t const nWant = std::min<uint64_t>(nLeft, kPiece);
        uint64_t const nGot = pInput->Read(piece.data(), nWant);
        if (nGot > 0 && !Store(pMemory.get(), pFile.get(), piece.data(), nGot))
            break;
        nLeft -= nGot;
        if (nGot < nWant)
            break;
    }
    if (pFile.get()) {
        pFile->Reset();
        return pFile.Detach();
    }
    pMemory->Reset();
    return pMemory.Detach();
}

// ---------------------------------------------------------------------------
// CURL

CURL::CURL(char const* szUrl)
{
    if (!szUrl) {
        m_szPath = CopyText("/");
        return;
    }
    char const* p = szUrl;
    if (std::strncmp(p, "http://", 7) == 0)
        p += 7;
    char const* pSlash = std::strchr(p, '/');
    char const* pAt = std::strchr(p, '@');
    if (pAt && (!pSlash || pAt < pSlash)) {
        size_t const n = static_cast<size_t>(pAt - p);
        m_szUserInfo = static_cast<char*>(std::malloc(n + 1));
        if (!m_szUserInfo)
            ThrowMemoryAllocateError();
        m_szUserInfo[URLDecode(m_szUserInfo, p, n)] = 0;
        p = pAt + 1;
        pSlash = std::strchr(p, '/');
    }
    char const* pHostEnd = pSlash ? pSlash : p + std::strlen(p);
    // An IPv6 literal keeps the colons inside its brackets.
    char const* pSearch = p;
    if (*p == '[') {
        char const* pClose = std::strchr(p, ']');
        if (pClose && pClose < pHostEnd)
            pSearch = pClose;
    }
    char const* pColon = std::strchr(pSearch, ':');
    if (pColon && pColon < pHostEnd) {
        m_szHost = CopyText(p, static_cast<size_t>(pColon - p));
        m_nPort = std::atoi(pColon + 1);
    } else {
        m_szHost = CopyText(p, static_cast<size_t>(pHostEnd - p));
        m_nPort = 80;
    }
    m_szPath = CopyText(pSlash ? pSlash : "/");
}

CURL::~CURL()
{
    std::free(m_szHost);
    std::free(m_szPath);
    std::free(m_szUserInfo);
}

char const* CURL::GetUrl()
{
    if (!m_szHost)
        m_szUrl[0] = 0;
    else
        std::snprintf(m_szUrl, sizeof m_szUrl, "%s://%s%s", "http", m_szHost, m_szPath ? m_szPath : "");
    return m_szUrl;
}

bool CURL::IsURL(unsigned short const* szText) noexcept
{
    if (!szText)
        return false;
    auto startsWith = [szText](char const* szPrefix) {
        for (size_t i = 0; szPrefix[i]; ++i)
            if (szText[i] != static_cast<unsigned short>(szPrefix[i]))
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

uint64_t CURL::URLDecode(char* szOut, char const* szIn, uint64_t nLength)
{
    if (!szOut || !szIn)
        return 0;
    uint64_t n = 0;
    for (uint64_t i = 0; i < nLength; ++i) {
        if (szIn[i] == '%' && i + 2 < nLength + 0 && ruv_hexvalue(szIn[i + 1]) >= 0 && ruv_hexvalue(szIn[i + 2]) >= 0) {
            szOut[n++] = static_cast<char>(ruv_hexvalue(szIn[i + 1]) * 16 + ruv_hexvalue(szIn[i + 2]));
            i += 2;
        } else {
            szOut[n++] = szIn[i];
        }
    }
    return n;
}

// ---------------------------------------------------------------------------
// CURLStream

IBasicStream<unsigned char>* CURLStream::Create(char const* szName, IErrorContext* pErrorContext)
{
    // A missing name must not fall through to the file layer, which reads standard
    // input for it.
    if (!szName || !*szName)
        return new CDelegateFilter(nullptr);
    if (std::strncmp(szName, "http:", 5) != 0)
        return new CFileStream(szName, CFileStream::eRead, pErrorContext);

    CURL url(szName);
    char const* szHost = url.GetHost() ? url.GetHost() : "";
    CObjectPtr<IBasicStream<unsigned char>> pBody;
    {
        CHTTP client;
        if (!client.Connect(szHost, url.GetPort(), nullptr, 0, -1)) {
            IErrorContext::ReportError(pErrorContext,
                                       new CError(0x8030001Du, "host", szHost, "port", url.GetPort()));
        } else {
            if (url.GetUserInfo())
                client.SetBasicAuthorization(url.GetUserInfo());
            if (!client.SendRequest(url.GetPath(), CHTTP::eGet, nullptr, 0)) {
                IErrorContext::ReportError(pErrorContext, new CError(0x8030001Fu, "verb", "GET", "host", szHost,
                                                                     "resource", url.GetPath()));
            } else {
                int nStatus = 0;
                pBody = client.ReceiveResponse(&nStatus);
                std::vector<unsigned short> const wideUrl = Wide(WithoutUserInfo(szName));
                if (nStatus >= 200 && nStatus <= 299 && pBody && pBody->IsValid()) {
                    // Fetched.
                } else if (nStatus == 0) {
                    long long const nCode = IError::s_lastError->GetCode();
                    IErrorContext::ReportError(pErrorContext, new CError(0x8030001Eu, "url", wideUrl.data(), "code",
                                                                         nCode));
                    pBody = nullptr;
                } else {
                    IErrorContext::ReportError(pErrorContext, new CError(0x80300020u, "url", wideUrl.data(), "code",
                                                                         static_cast<long long>(nStatus)));
                    pBody = nullptr;
                }
            }
        }
    }
    std::string fileName = "http://";
    fileName += szHost;
    fileName += url.GetPath();
    return new CDelegateFilter(pBody.get(), fileName.c_str());
}

} // namespace RUV
