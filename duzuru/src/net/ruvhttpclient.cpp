#include <duzuru/net/ruvhttpclient.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvfilter.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/net/ruvtcp.h>
#include <duzuru/net/ruvtcpstream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <climits>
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
// A chunk-size line (with its extensions) longer than this many buffers is refused.
constexpr int kMaxSizeLinePieces = 16;

constexpr TPDFErrorCode kMessageFormat = 0x80300022;
constexpr TPDFErrorCode kUnexpectedEnd = 0x80300040;
constexpr TPDFErrorCode kChunkedError = 0x80300044;

std::atomic<int> g_nConnectTimeout{CURLStream::kDefaultConnectTimeout};
std::atomic<int> g_nReadTimeout{CURLStream::kDefaultReadTimeout};
std::atomic<int> g_nDeadline{CURLStream::kDefaultDeadline};

int64_t SteadyMilliseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetLastCode(TPDFErrorCode code)
{
    IError::s_lastError.Replace(code ? new CError(code) : nullptr);
}

TPDFErrorCode LastCode()
{
    return static_cast<IError*>(IError::s_lastError)->GetCode();
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

enum class TChunkSize { eNone, eRefused, eSize };

// The leading hexadecimal number of a size line, blanks before it allowed, as "%lx"
// reads it; chunk extensions after it are ignored. A size that is negative, does not
// fit a signed 64-bit count or runs into a cut line end (its real end is unknown) is
// refused rather than cut to some other number.
TChunkSize ParseChunkSize(char const* sz, bool bCut, uint64_t& nSize)
{
    char const* p = sz;
    while (IsSpace(*p))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && ruv_hexvalue(p[2]) >= 0)
        p += 2;
    if (ruv_hexvalue(*p) < 0)
        return TChunkSize::eNone;
    uint64_t nValue = 0;
    for (; ruv_hexvalue(*p) >= 0; ++p) {
        if (nValue > (static_cast<uint64_t>(INT64_MAX) >> 4))
            return TChunkSize::eRefused;
        nValue = nValue << 4 | static_cast<uint64_t>(ruv_hexvalue(*p));
    }
    if ((*p == 0 && bCut) || (bNegative && nValue != 0))
        return TChunkSize::eRefused;
    nSize = nValue;
    return TChunkSize::eSize;
}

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
        // Each attempt waits no longer than the deadline leaves, in whole seconds.
        int nConnectTimeout = m_nConnectTimeout;
        int64_t const nLeft = TimeLeft();
        if (nLeft == 0) {
            IError::s_lastError.Replace(new CErrnoError(ETIMEDOUT));
            return false;
        }
        if (nLeft > 0) {
            int64_t const nSeconds = std::min<int64_t>((nLeft + 999) / 1000, INT_MAX / 1000);
            if (nConnectTimeout < 0 || nSeconds < nConnectTimeout)
                nConnectTimeout = static_cast<int>(nSeconds);
        }
        CObjectPtr<CTCPStream> pTcp = new CTCPStream(resolver.GetAddress(), nTimeout, nConnectTimeout);
        if (m_nDeadline >= 0)
            pTcp->SetDeadline(TimeLeft());
        m_pConnection = pTcp.get();
        if (m_pConnection->IsValid())
            return true;
    } while (resolver.FindNext());
    return m_pConnection && m_pConnection->IsValid();
}

void CHTTP::SetConnection(IBasicStream<unsigned char>* pConnection)
{
    m_pConnection = pConnection;
    if (auto* pTcp = dynamic_cast<CTCPStream*>(m_pConnection.get()))
        pTcp->SetDeadline(TimeLeft());
}

void CHTTP::SetDeadline(int nSeconds) noexcept
{
    m_nDeadline = nSeconds < 0 ? -1 : SteadyMilliseconds() + static_cast<int64_t>(nSeconds) * 1000;
    if (auto* pTcp = dynamic_cast<CTCPStream*>(m_pConnection.get()))
        pTcp->SetDeadline(TimeLeft());
}

int64_t CHTTP::TimeLeft() const noexcept
{
    if (m_nDeadline < 0)
        return -1;
    int64_t const nLeft = m_nDeadline - SteadyMilliseconds();
    return nLeft > 0 ? nLeft : 0;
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

namespace {

// A line of the chunked framing taken whole: a line longer than the buffer is read on
// and dropped piece by piece (bCut set), so that its rest is never taken for chunk data;
// one longer than kMaxSizeLinePieces buffers is refused with 0x80300044.
bool ReadWholeLine(CTCPInputStream* pInput, char* szLine, bool& bCut)
{
    bCut = false;
    if (!pInput->ReadLine(szLine, kLineSize))
        return false;
    char rest[kLineSize];
    size_t nPiece = std::strlen(szLine);
    for (int nPieces = 1; nPiece == kLineSize - 1; ++nPieces) {
        if (nPieces >= kMaxSizeLinePieces) {
            SetLastCode(kChunkedError);
            return false;
        }
        if (!pInput->ReadLine(rest, kLineSize))
            return false;
        nPiece = std::strlen(rest);
        bCut = bCut || nPiece > 0;
    }
    return true;
}

void LogChunkedError()
{
    RUV_LOG_ERROR("Error while reading chunked transfer coding.");
}

} // namespace

IBasicStream<unsigned char>* CHTTP::ReceiveResponse(int* pStatus)
{
    int nDummy = 0;
    int& nStatus = pStatus ? *pStatus : nDummy;
    nStatus = 0;
    if (!m_pConnection) {
        SetLastCode(kUnexpectedEnd);
        return nullptr;
    }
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
        bool const bRead = pInput->ReadLine(szLine, kLineSize);
        if (szLine[0] == 0) {
            // A connection that failed or timed out gave no status at all; one that
            // simply ended counts as unavailable.
            if (!bRead && LastCode() != kUnexpectedEnd)
                return nullptr;
            SetLastCode(0);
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
            if (nLines >= kMaxHeaderLines) {
                RUV_LOG_ERROR("HTTP header too large.");
                SetLastCode(kMessageFormat);
                return nullptr;
            }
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
        if (nInterim + 1 >= kMaxInterimResponses) {
            RUV_LOG_ERROR("Too many interim HTTP responses.");
            SetLastCode(kMessageFormat);
            return nullptr;
        }
    }

    std::vector<unsigned char> piece(kPiece);
    if (bChunked) {
        CNewStream<CMemoryStream> pBody(new CMemoryStream());
        CNewStream<CTempFileStream> pLarge(nullptr);
        uint64_t nCollected = 0;
        for (;;) {
            bool bCut = false;
            if (!ReadWholeLine(pInput.get(), szLine, bCut)) {
                LogChunkedError();
                if (LastCode() == kUnexpectedEnd)
                    break; // cut short: the body as far as it came
                return nullptr;
            }
            uint64_t nSize = 0;
            TChunkSize const size = ParseChunkSize(szLine, bCut, nSize);
            if (size != TChunkSize::eSize) {
                RUV_LOG_ERROR("Invalid chunk.");
                LogChunkedError();
                if (size == TChunkSize::eNone)
                    break;
                SetLastCode(kChunkedError);
                return nullptr;
            }
            if (nSize == 0) {
                for (int nLines = 0; nLines < kMaxHeaderLines; ++nLines)
                    if (!pInput->ReadLine(szLine, kLineSize) || szLine[0] == 0)
                        break;
                break;
            }
            bool bOk = true;
            while (nSize > 0) {
                int64_t const nGot = pInput->Read2(piece.data(), std::min<uint64_t>(nSize, kPiece));
                if (nGot < 0) {
                    LogChunkedError();
                    return nullptr;
                }
                uint64_t const nPiece = static_cast<uint64_t>(nGot);
                // A large body moves to a temporary file, as one announced by its length does.
                if (nPiece > 0 && !pLarge.get() && nCollected + nPiece > kMemoryBodyLimit) {
                    CNewStream<CTempFileStream> pFile(new CTempFileStream());
                    pBody->Reset();
                    if (!pFile->IsValid() || !pFile->Copy(pBody.get(), static_cast<int64_t>(nCollected), false)) {
                        bOk = false;
                        break;
                    }
                    pLarge.Reset(pFile.Detach());
                }
                if (nPiece == 0 || !Store(pLarge.get() ? nullptr : pBody.get(), pLarge.get(),
                                          piece.data(), nPiece)) {
                    bOk = false;
                    break;
                }
                nCollected += nPiece;
                nSize -= nPiece;
            }
            if (!bOk) {
                LogChunkedError();
                break;
            }
            if (!ReadWholeLine(pInput.get(), szLine, bCut) && LastCode() != kUnexpectedEnd) {
                LogChunkedError();
                return nullptr;
            }
        }
        SetLastCode(0);
        if (pLarge.get()) {
            pLarge->Reset();
            return pLarge.Detach();
        }
        pBody->Reset();
        return pBody.Detach();
    }

    SetLastCode(0);
    if (!bLengthKnown || nLength == 0)
        return nullptr;
    CNewStream<CMemoryStream> pMemory(nLength > kMemoryBodyLimit ? nullptr : new CMemoryStream());
    CNewStream<CTempFileStream> pFile(nLength > kMemoryBodyLimit ? new CTempFileStream() : nullptr);
    uint64_t nLeft = nLength;
    while (nLeft > 0) {
        uint64_t const nWant = std::min<uint64_t>(nLeft, kPiece);
        int64_t const nGot = pInput->Read2(piece.data(), nWant);
        // A failed or timed-out read refuses the body; one that simply ended keeps it.
        if (nGot < 0)
            return nullptr;
        if (nGot == 0 || !Store(pMemory.get(), pFile.get(), piece.data(), static_cast<uint64_t>(nGot)))
            break;
        nLeft -= static_cast<uint64_t>(nGot);
    }
    SetLastCode(0);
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

void CURLStream::SetTimeouts(int nConnectSeconds, int nReadSeconds, int nDeadlineSeconds) noexcept
{
    g_nConnectTimeout.store(nConnectSeconds < 0 ? -1 : nConnectSeconds, std::memory_order_relaxed);
    g_nReadTimeout.store(nReadSeconds < 0 ? -1 : nReadSeconds, std::memory_order_relaxed);
    g_nDeadline.store(nDeadlineSeconds < 0 ? -1 : nDeadlineSeconds, std::memory_order_relaxed);
}

void CURLStream::GetTimeouts(int& nConnectSeconds, int& nReadSeconds, int& nDeadlineSeconds) noexcept
{
    nConnectSeconds = g_nConnectTimeout.load(std::memory_order_relaxed);
    nReadSeconds = g_nReadTimeout.load(std::memory_order_relaxed);
    nDeadlineSeconds = g_nDeadline.load(std::memory_order_relaxed);
}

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
        int nConnectTimeout = 0;
        int nReadTimeout = 0;
        int nDeadline = 0;
        GetTimeouts(nConnectTimeout, nReadTimeout, nDeadline);
        client.SetConnectTimeout(nConnectTimeout);
        client.SetDeadline(nDeadline);
        if (!client.Connect(szHost, url.GetPort(), nullptr, 0, nReadTimeout)) {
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
                IError* pCause = IError::s_lastError;
                bool const bSystemCause = pCause->GetCode() != 0 && dynamic_cast<CErrnoError*>(pCause);
                CError* pRefusal = pCause->GetCode() != 0 ? dynamic_cast<CError*>(pCause) : nullptr;
                if (nStatus >= 200 && nStatus <= 299 && pBody && pBody->IsValid()) {
                    // Fetched.
                } else if (nStatus == 0 || bSystemCause) {
                    // No usable answer: the connection failed, timed out or hit the deadline.
                    long long const nCode = pCause->GetCode();
                    IErrorContext::ReportError(pErrorContext, new CError(0x8030001Eu, "url", wideUrl.data(), "code",
                                                                         nCode));
                    pBody = nullptr;
                } else if (pRefusal) {
                    // The answer was refused (framing, size limits): that is the failure,
                    // not the status it carried.
                    CError* pReport = pRefusal->Clone();
                    pReport->GetProperties().Add("url", wideUrl.data());
                    pReport->GetProperties().Add("status", static_cast<long long>(nStatus));
                    IErrorContext::ReportError(pErrorContext, pReport);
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
