// HTTP/1.1 messages: requests and responses with case-insensitive header fields and an
// optional body stream, written to a connection with Generate and read from its input
// with Parse. Incoming bodies are never buffered: the installed body stream reads the
// connection input as the consumer reads it, so a body must be consumed before the next
// message is parsed from the same connection.
//
// The reading operations leave their outcome in the thread's last error: an empty error
// on success, 0x80300022 for a malformed message, 0x80300040 when the data ends early,
// or the connection's own error. Log lines go to "duzuru".
#pragma once

#include <duzuru/core/ruvfilter.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvuri.h>

#include <cstdint>

namespace RUV {

template <class T>
class CBasicString;
class CTCPInputStream;

class CHttpMessage {
public:
    // Bounds on what a peer may send before the body: a header that grows past them is
    // refused as malformed instead of filling memory.
    static constexpr int kMaxHeaderLines = 500;
    static constexpr uint64_t kMaxHeaderBytes = 65536;

    CHttpMessage();
    CHttpMessage(CHttpMessage const&) = delete;
    CHttpMessage& operator=(CHttpMessage const&) = delete;
    virtual ~CHttpMessage();

    // The value of a field (any letter case), or null.
    char const* GetHeaderField(char const* szName) const;
    // Replaces the field by a copy of the value (null counts as empty); it moves to the end.
    void SetHeaderField(char const* szName, char const* szValue);
    void RemoveHeaderField(char const* szName);
    // Joins the value after (Append) or before (Prepend) an existing value with ", ", or
    // adds the field; either way the field moves to the end.
    void AppendToHeaderField(char const* szName, char const* szValue);
    void PrependToHeaderField(char const* szName, char const* szValue);
    void ClearHeader();
    // The header and the body; version, flags and start-line parts stay.
    void Clear();

    CCIPtrMap<char*, char*> const& GetHeader() const noexcept { return m_header; }

    // Reads one whole message. readBody false: no body follows whatever the header says
    // (responses to HEAD and CONNECT).
    bool Parse(CTCPInputStream* pInput, bool bReadBody);
    bool ParseStartLine(CTCPInputStream* pInput);
    bool ParseHeader(CTCPInputStream* pInput);
    // Installs the body stream of an incoming message from its framing fields.
    bool CreateBody(CTCPInputStream* pInput, bool bReadBody);

    // Writes start line, header and, with writeBody, the body. Fields that would carry a
    // line break are refused before anything is written.
    bool Generate(IBasicStream<unsigned char>* pOutput, bool bWriteBody);

    // 0 no body, 1 a body, 2 a body exactly when Content-Length or Transfer-Encoding says so.
    virtual int IsBodySpecified() const = 0;

    uint32_t GetVersion() const noexcept { return m_nVersion; }
    void SetVersion(uint32_t nVersion) noexcept { m_nVersion = nVersion; }
    bool GetCloseConnection() const noexcept { return m_bCloseConnection; }
    void SetCloseConnection(bool b) noexcept { m_bCloseConnection = b; }
    bool GetDeflatedBody() const noexcept { return m_bDeflatedBody; }
    void SetDeflatedBody(bool b) noexcept { m_bDeflatedBody = b; }
    bool GetAcceptsDeflate() const noexcept { return m_bAcceptsDeflate; }
    void SetAcceptsDeflate(bool b) noexcept { m_bAcceptsDeflate = b; }
    IBasicStream<unsigned char>* GetBody() const noexcept { return m_pBody.get(); }
    void SetBody(IBasicStream<unsigned char>* pBody) { m_pBody = pBody; }

protected:
    virtual bool OnParseStartLine(char const* szLine) = 0;
    virtual bool OnGenerateStartLine(CBasicString<char>& line) = 0;

    // major * 1000 + minor * 100.
    uint32_t m_nVersion = 1100;
    CCIPtrMap<char*, char*> m_header;
    bool m_bCloseConnection = false;
    bool m_bDeflatedBody = false;
    bool m_bAcceptsDeflate = false;
    CObjectPtr<IBasicStream<unsigned char>> m_pBody;
};

class CHttpRequest : public CHttpMessage {
public:
    enum TMethod : int32_t {
        eNone = 0,
        eOptions = 1,
        eGet = 2,
        eHead = 3,
        ePost = 4,
        ePut = 5,
        eDelete = 6,
        eTrace = 7,
        eConnect = 8,
    };

    CHttpRequest();
    CHttpRequest(TMethod method, CUri const& target);
    ~CHttpRequest() override;

    // The method's name, or null for a value outside the table.
    static char const* GetMethodName(TMethod method) noexcept;
    char const* GetMethodName() const noexcept { return GetMethodName(m_method); }

    TMethod GetMethod() const noexcept { return m_method; }
    void SetMethod(TMethod method) noexcept { m_method = method; }
    CUri const& GetTarget() const noexcept { return m_target; }
    CUri& GetTarget() noexcept { return m_target; }
    void SetTarget(CUri const& target) { m_target = target; }

    // 2: a request has a body when its header announces one.
    int IsBodySpecified() const override;

protected:
    bool OnParseStartLine(char const* szLine) override;
    bool OnGenerateStartLine(CBasicString<char>& line) override;

    TMethod m_method = eNone;
    CUri m_target;
};

class CHttpResponse : public CHttpMessage {
public:
    using TStatus = uint32_t;

    CHttpResponse();
    ~CHttpResponse() override;

    // A null reason takes the status's default reason; false, changing nothing, when
    // there is none.
    bool SetStatus(TStatus status, char const* szReason);
    static char const* GetDefaultReason(TStatus status) noexcept;

    TStatus GetStatus() const noexcept { return m_status; }
    char const* GetReason() const noexcept;

    // 0 for 1xx, 204 and 304, else 1.
    int IsBodySpecified() const override;

protected:
    bool OnParseStartLine(char const* szLine) override;
    bool OnGenerateStartLine(CBasicString<char>& line) override;

    TStatus m_status = 0;
    char* m_szReason = nullptr;
};

// A window of a source stream: from start, length bytes (-1: up to the source's end).
// Reading it short of a known length fails with 0x80300040.
class CHttpBodyFilter : public CFilter {
public:
    // A negative start with a known source length counts from the end (-1 is the end),
    // a negative length counts back from the end (-1 is up to the end). A window that
    // does not fit drops its source and fails every read.
    CHttpBodyFilter(IBasicStream<unsigned char>* pSource, int64_t nStart, int64_t nLength);
    ~CHttpBodyFilter() override;

    int64_t GetStart() const noexcept { return m_nStart; }

protected:
    bool OnIsSeekable() const override;
    // OnRead2 with -1 turned into 0.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // The count read, 0 at the end of the window, -1 on failure.
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

    int64_t m_nStart = 0;
};

} // namespace RUV
