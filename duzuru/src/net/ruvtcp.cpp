/*
 * Wraps the system's IPv4 and IPv6 TCP sockets in objects for addresses, name lookup, connections,
 * listeners, readiness waits and a wake-up event. A host name resolves to a list of addresses; a
 * stream connects to one of them, or a listener bound to one hands out accepted streams. Outcomes
 * are reported through IError::s_lastError, which even simple getters such as GetPort reset, so a
 * caller reads it right after the failure. Connects, transfers, accepts and waits interrupted by a
 * signal are taken up again. The event is a connected pair of local streams, which lets it be
 * polled together with sockets.
 */
#include <duzuru/net/ruvtcp.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>

namespace RUV {

static_assert(sizeof(sockaddr_storage) == CTcpAddress::kCapacity, "the address storage is the system's");
static_assert(alignof(sockaddr_storage) <= 8, "the address storage is 8-byte aligned");
// Family values pass without conversion between the enum, the stored ss_family field and calls
// such as socket and getaddrinfo, so the numbers have to agree.
static_assert(CTcpAddress::eFamilyIPv4 == AF_INET && CTcpAddress::eFamilyIPv6 == AF_INET6,
              "the families are the system's numbers");

namespace {

// Upper bound of one recv or send. A larger request is cut, not refused: asked for 3 GiB, a read
// or write moves at most 2147483647 bytes and returns the count moved, so callers must go on from
// there.
constexpr int kMaxTransfer = INT_MAX;

// The message of an error as a log line quotes it: FormatMessage into 512 UTF-16 units,
// converted to 8-bit.
std::string ErrorText(IError* pError)
{
    // Zeroed so that an argument that is no object gives an empty text instead of stray memory.
    unsigned short message[512] = {};
    if (IsObjectAddress(pError))
        pError->FormatMessage(message, 512);
    message[511] = 0;
    char text[1024];
    std::size_t const nWritten = ruv_w2a(text, sizeof text, message);
    // Ends the text at the converted length, or at the last byte when the conversion filled the
    // buffer.
    text[nWritten < sizeof text ? nWritten : sizeof text - 1] = 0;
    return text;
}

void SetSuccess() noexcept
{
    // An empty slot reads as the empty error.
    IError::s_lastError.Replace(nullptr);
}

// Makes a system error the thread's last error and answers it (still owned by the slot).
IError* SetErrno(int nErrno)
{
    IError* pError = new CErrnoError(static_cast<TPDFErrorCode>(nErrno));
    IError::s_lastError.Replace(pError);
    // Use the pointer at once: the next replacement of the slot ends its validity.
    return pError;
}

int LastErrorCode()
{
    return static_cast<int>(static_cast<IError*>(IError::s_lastError)->GetCode());
}

int64_t SteadyMilliseconds() noexcept
{
    // The steady clock does not follow changes of the system time, so deadlines built on it
    // neither jump nor stall.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// poll for input on one socket for at most nWaitMs milliseconds (-1: no limit), going on
// after signals with the time left: poll's result.
int WaitReadable(int fd, int nWaitMs) noexcept
{
    // poll does not report how much of the wait was used, so the end is fixed once. A 5000 ms wait
    // interrupted after 1200 ms continues with 3800 ms; restarting with 5000 would let repeated
    // signals stretch it without limit.
    int64_t const nEnd = nWaitMs >= 0 ? SteadyMilliseconds() + nWaitMs : 0;
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        int const r = ::poll(&entry, 1, nWaitMs);
        if (r >= 0 || errno != EINTR)
            return r;
        if (nWaitMs >= 0) {
            int64_t const nLeft = nEnd - SteadyMilliseconds();
            nWaitMs = nLeft > 0 ? static_cast<int>(nLeft) : 0;
        }
    }
}

// Turns seconds into the milliseconds poll takes: 30 gives 30000, and every negative value gives
// -1, no limit. Above 2147483 seconds the product would overflow an int, so the wait is held at
// INT_MAX milliseconds, about 24.8 days.
int ClampTimeout(int nSeconds) noexcept
{
    if (nSeconds < 0)
        return -1;
    if (nSeconds > INT_MAX / 1000)
        return INT_MAX;
    return nSeconds * 1000;
}

// The address text for log lines: the numeric host, or "unknown".
void AddressText(CTcpAddress const& address, char (&text)[64])
{
    if (address.GetAddressString(text, sizeof text) == 0)
        std::strcpy(text, "unknown");
}

// The address family as the socket call wants it; the enum is the system's number.
CTcpAddress::TFamily FamilyOf(CTcpAddress const& address) noexcept
{
    return static_cast<CTcpAddress::TFamily>(address.GetFamily());
}

// connect, finishing a connection that a signal interrupted: the system goes on
// connecting in the background, and the outcome is read once the socket is writable.
// With a time-out (milliseconds, not negative) the socket connects without blocking and
// a connection not made in time fails with ETIMEDOUT; the socket blocks again afterwards.
int ConnectSocket(int fd, sockaddr const* pAddress, socklen_t nSize, int nTimeoutMs = -1)
{
    // Stays -1 when the mode is not touched, which tells finish that there is nothing to put back.
    int nFlags = -1;
    if (nTimeoutMs >= 0) {
        nFlags = ::fcntl(fd, F_GETFL, 0);
        if (nFlags < 0 || ::fcntl(fd, F_SETFL, nFlags | O_NONBLOCK) < 0)
            return -1;
    }
    // Puts the blocking mode back whatever the outcome, keeping errno.
    auto const finish = [fd, nFlags](int r) {
        if (nFlags >= 0) {
            int const nErrno = errno;
            ::fcntl(fd, F_SETFL, nFlags);
            errno = nErrno;
        }
        return r;
    };
    if (::connect(fd, pAddress, nSize) == 0)
        return finish(0);
    // EINTR and, in non-blocking mode, EINPROGRESS mean the attempt is still running. Any other
    // error is final.
    if (errno != EINTR && !(nTimeoutMs >= 0 && errno == EINPROGRESS))
        return finish(-1);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs < 0 ? 0 : nTimeoutMs);
    for (;;) {
        pollfd entry{fd, POLLOUT, 0};
        int nWait = -1;
        if (nTimeoutMs >= 0) {
            auto const nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            // Once the time is used up, poll still runs with 0, so a connection completed in the
            // meantime is accepted rather than reported as timed out.
            nWait = nLeft > 0 ? static_cast<int>(nLeft) : 0;
        }
        int const r = ::poll(&entry, 1, nWait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return finish(-1);
        if (r == 0) {
            errno = ETIMEDOUT;
            return finish(-1);
        }
        // Writable only means that the attempt has ended. Whether it succeeded is in SO_ERROR,
        // which holds for example ECONNREFUSED when the peer turned it down.
        int nError = 0;
        socklen_t nLength = sizeof nError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0)
            return finish(-1);
        if (nError != 0) {
            errno = nError;
            return finish(-1);
        }
        return finish(0);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CNeedSockets, CTcpAddress

CNeedSockets::~CNeedSockets() = default;

// All zero bytes read as family AF_UNSPEC, so a fresh address is not valid and its port is 0.
CTcpAddress::CTcpAddress() noexcept
{
    std::memset(m_storage, 0, sizeof m_storage);
}

// Leaves the host part zero, which is the wildcard address in both families: a listener given it
// accepts on all interfaces. A family other than the two leaves the address empty and ignores the
// port.
CTcpAddress::CTcpAddress(TFamily family, int nPort) noexcept : CTcpAddress()
{
    if (family == eFamilyIPv4 || family == eFamilyIPv6) {
        sa_family_t const nFamily = static_cast<sa_family_t>(family);
        // The fields are copied in and out of the byte storage, so it is never accessed as another
        // type. The family goes in before SetPort, which chooses the port's place by it.
        std::memcpy(m_storage + offsetof(sockaddr_storage, ss_family), &nFamily, sizeof nFamily);
        SetPort(nPort);
    }
}

CTcpAddress::~CTcpAddress() = default;

int CTcpAddress::GetFamily() const noexcept
{
    sa_family_t nFamily;
    std::memcpy(&nFamily, m_storage + offsetof(sockaddr_storage, ss_family), sizeof nFamily);
    return nFamily;
}

bool CTcpAddress::IsValid() const noexcept
{
    int const nFamily = GetFamily();
    return m_bSocketsAvailable && (nFamily == AF_INET || nFamily == AF_INET6);
}

// Resets the last error as a side effect. Code that reports a failure must therefore save errno
// first and set the error after asking for the port.
int CTcpAddress::GetPort() const
{
    SetSuccess();
    in_port_t nPort;
    switch (GetFamily()) {
    case AF_INET:
        std::memcpy(&nPort, m_storage + offsetof(sockaddr_in, sin_port), sizeof nPort);
        return ntohs(nPort);
    case AF_INET6:
        std::memcpy(&nPort, m_storage + offsetof(sockaddr_in6, sin6_port), sizeof nPort);
        return ntohs(nPort);
    default:
        return 0;
    }
}

void CTcpAddress::SetPort(int nPort) noexcept
{
    // Stored in network byte order and cut to 16 bits; valid ports are 0 to 65535. Without a
    // family there is no port field, and the call does nothing.
    in_port_t const nNetPort = htons(static_cast<uint16_t>(nPort));
    switch (GetFamily()) {
    case AF_INET:
        std::memcpy(m_storage + offsetof(sockaddr_in, sin_port), &nNetPort, sizeof nNetPort);
        break;
    case AF_INET6:
        std::memcpy(m_storage + offsetof(sockaddr_in6, sin6_port), &nNetPort, sizeof nNetPort);
        break;
    default:
        break;
    }
}

// The length connect and bind expect for this family, not the capacity of the storage. It is 0
// when no family is set.
int CTcpAddress::GetSize() const
{
    switch (GetFamily()) {
    case AF_INET:
        return sizeof(sockaddr_in);
    case AF_INET6:
        return sizeof(sockaddr_in6);
    default:
        RUV_LOG_ERROR("Invalid address family, cannot determine size of address.");
        return 0;
    }
}

int CTcpAddress::GetAddressString(char* pBuffer, int nSize) const
{
    SetSuccess();
    if (!pBuffer || nSize <= 0)
        return 0;
    int const nFamily = GetFamily();
    bool bDone = ::getnameinfo(GetSockAddr(), kCapacity, pBuffer, static_cast<socklen_t>(nSize), nullptr, 0,
                               NI_NUMERICHOST) == 0;
    // Second attempt with inet_ntop, which formats the bare address bytes and thus needs to know
    // where each family keeps them.
    if (!bDone && (nFamily == AF_INET || nFamily == AF_INET6)) {
        void const* pAddress = nFamily == AF_INET
                                   ? static_cast<void const*>(m_storage + offsetof(sockaddr_in, sin_addr))
                                   : static_cast<void const*>(m_storage + offsetof(sockaddr_in6, sin6_addr));
        bDone = ::inet_ntop(nFamily, pAddress, pBuffer, static_cast<socklen_t>(nSize)) != nullptr;
    }
    if (!bDone) {
        pBuffer[0] = 0;
        return 0;
    }
    return static_cast<int>(strnlen(pBuffer, static_cast<std::size_t>(nSize - 1))) + 1;
}

void CTcpAddress::Assign(sockaddr const* pAddress, unsigned nSize) noexcept
{
    // Cleared first so that a shorter address leaves nothing of a longer one behind: an IPv4
    // address takes 16 bytes, an IPv6 one 28. A null source leaves the address empty, and an
    // oversized one is cut at the capacity.
    std::memset(m_storage, 0, sizeof m_storage);
    if (pAddress)
        std::memcpy(m_storage, pAddress, nSize < sizeof m_storage ? nSize : sizeof m_storage);
}

// ---------------------------------------------------------------------------
// CTcpAddressResolver

CTcpAddressResolver::CError::CError(int nCode) noexcept : CContextError(static_cast<TPDFErrorCode>(nCode)) {}

// With a null buffer, returns the size needed including the terminator. Otherwise it converts,
// cuts to nSize units and returns the units used including the terminator, so a nonzero size
// always ends in a terminated text.
unsigned long CTcpAddressResolver::CError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    // The code is a getaddrinfo result, a number range separate from errno, hence gai_strerror.
    char const* szText = ::gai_strerror(static_cast<int>(m_code));
    if (!szText)
        szText = "";
    if (!pBuffer)
        return std::strlen(szText) + 1;
    if (nSize == 0)
        return 0;
    std::size_t const nWritten = ruv_a2w(pBuffer, nSize, szText);
    std::size_t const nEnd = nWritten < nSize ? nWritten : nSize - 1;
    pBuffer[nEnd] = 0;
    return nEnd + 1;
}

int CTcpAddressResolver::CError::GetLevel() const
{
    return 2;
}

CTcpAddressResolver::CError* CTcpAddressResolver::CError::Clone() const
{
    return new CError(*this);
}

CTcpAddressResolver::CTcpAddressResolver(char const* szHost, int nPort, CTcpAddress::TFamily family)
{
    if (!m_bSocketsAvailable)
        return;
    std::string host = szHost ? szHost : "";
    // getaddrinfo knows no brackets, so the form used in URLs is unwrapped: "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);

    addrinfo hints{};
    hints.ai_flags = 0;
    hints.ai_family = family;
    // Fixing type and protocol keeps getaddrinfo from listing the same address once per socket
    // type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* pResults = nullptr;
    int const nResult = ::getaddrinfo(szHost ? host.c_str() : nullptr, nullptr, &hints, &pResults);
    if (nResult == 0) {
        // m_pResults owns the whole list until the destructor frees it; m_pCurrent only points
        // into it. No service was passed to the lookup, so the results carry port 0 and nPort is
        // put in by hand.
        m_pResults = pResults;
        m_pCurrent = pResults;
        if (m_pCurrent) {
            m_address.Assign(m_pCurrent->ai_addr, m_pCurrent->ai_addrlen);
            m_address.SetPort(nPort);
        }
        SetSuccess();
        return;
    }

    // Saved before anything else runs, since allocating and logging may change errno.
    int const nErrno = errno;
    char const* szShown = szHost ? szHost : "";
    IError* pError = new CError(nResult);
    IError::s_lastError.Replace(pError);
    RUV_LOG_ERROR("Resolving host '{}' failed with error {:d}: {}", szShown, nResult, ErrorText(pError));
    // EAI_SYSTEM only says that the cause is in errno, so the system error takes the resolver
    // error's place as the last error.
    if (nResult == EAI_SYSTEM) {
        pError = SetErrno(nErrno);
        RUV_LOG_ERROR("Resolving host '{}' failed with error {:d}: {}", szShown, nErrno, ErrorText(pError));
    }
}

CTcpAddressResolver::~CTcpAddressResolver()
{
    if (m_pResults)
        ::freeaddrinfo(m_pResults);
}

bool CTcpAddressResolver::Step(addrinfo* pNext)
{
    // Assign overwrites the whole address, port included, so the port is taken out first and put
    // back after it.
    int const nPort = m_address.GetPort(); // also sets the last error to success
    if (!IsValid())
        return false;
    // At the end of the list the current entry becomes null while m_address keeps the last
    // address, and with it the port for a later step.
    m_pCurrent = pNext;
    if (!m_pCurrent)
        return false;
    m_address.Assign(m_pCurrent->ai_addr, m_pCurrent->ai_addrlen);
    m_address.SetPort(nPort);
    return true;
}

bool CTcpAddressResolver::Reset()
{
    return Step(m_pResults);
}

bool CTcpAddressResolver::FindNext()
{
    if (!m_pCurrent) {
        // Called only to reset the last error; the port itself is not used.
        m_address.GetPort();
        return false;
    }
    return Step(m_pCurrent->ai_next);
}

// ---------------------------------------------------------------------------
// CTcpBase

CTcpBase::CTcpBase(CTcpAddress::TFamily family) : m_nSocket(-1)
{
    // Leaves the descriptor at -1 and the last error as it was.
    if (!m_bSocketsAvailable)
        return;
    // Close-on-exec is set in the same call, so a program started from another thread cannot
    // inherit the descriptor in between.
    m_nSocket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_nSocket < 0) {
        m_nSocket = -1;
        SetErrno(errno);
    } else {
        SetSuccess();
    }
}

// Takes over the descriptor: the destructor closes it. With -1 the object owns nothing.
CTcpBase::CTcpBase(int nDescriptor) noexcept : m_nSocket(nDescriptor) {}

CTcpBase::~CTcpBase()
{
    if (m_nSocket == -1)
        return;
    int const fd = m_nSocket;
    m_nSocket = -1;
    if (::close(fd) != 0) {
        int const nErrno = errno;
        // Reported through a local error object, so destroying a socket does not replace an error
        // the thread has yet to read.
        CErrnoError error(static_cast<TPDFErrorCode>(nErrno));
        RUV_LOG_ERROR("[{:d}] Closing socket failed with error {:d}: {}", fd, nErrno, ErrorText(&error));
    }
}

bool CTcpBase::OnIsValid() const
{
    return m_bSocketsAvailable && m_nSocket != -1;
}

bool CTcpBase::SetBlocking(bool bBlocking)
{
    // FIONBIO switches non-blocking mode on, the opposite of the parameter.
    int nValue = bBlocking ? 0 : 1;
    if (::ioctl(m_nSocket, FIONBIO, &nValue) != 0) {
        SetErrno(errno);
        return false;
    }
    SetSuccess();
    return true;
}

// Gives the local end. For a socket bound to port 0 this is how the port chosen by the system is
// learned, which CreatePair relies on.
bool CTcpBase::GetAddress(CTcpAddress& address) const
{
    socklen_t nLength = CTcpAddress::kCapacity;
    if (::getsockname(m_nSocket, address.GetSockAddr(), &nLength) != 0) {
        SetErrno(errno);
        return false;
    }
    SetSuccess();
    return true;
}

bool CTcpBase::Close()
{
    int const fd = m_nSocket;
    // Linux gives the descriptor up even when close reports an error, so it is never
    // closed a second time: by then the number may belong to another file.
    m_nSocket = -1;
    if (::close(fd) == 0) {
        SetSuccess();
        return true;
    }
    IError* pError = SetErrno(errno);
    RUV_LOG_ERROR("[{:d}] Closing socket failed with error {:d}: {}", fd, LastErrorCode(), ErrorText(pError));
    return false;
}

// ---------------------------------------------------------------------------
// CTcpSelect

CTcpSelect::~CTcpSelect() = default;

long CTcpSelect::Add(CTcpBase const& socket, int nFlags)
{
    return Add(socket.GetDescriptor(), nFlags);
}

// Returns the entry's position, which HasEvent and GetReturnedEvents take as index. Entries are
// only appended, so it holds until Clear.
long CTcpSelect::Add(int nDescriptor, int nFlags)
{
    uint64_t const nIndex = m_entries.size();
    m_entries.resize(nIndex + 1);
    pollfd& entry = m_entries[nIndex];
    entry = pollfd{};
    entry.fd = nDescriptor;
    if (nFlags & eReadable)
        entry.events |= POLLRDNORM;
    if (nFlags & eWritable)
        entry.events |= POLLWRNORM;
    return static_cast<long>(nIndex);
}

// With both flags, both must have come: a socket that is only writable gives false. Error
// conditions are not looked at here; they are read from GetReturnedEvents.
bool CTcpSelect::HasEvent(long nIndex, int nFlags) const noexcept
{
    short const nEvents = GetReturnedEvents(nIndex);
    if ((nFlags & eReadable) && !(nEvents & POLLRDNORM))
        return false;
    if (nFlags & eWritable)
        return (nEvents & POLLWRNORM) != 0;
    return true;
}

short CTcpSelect::GetReturnedEvents(long nIndex) const noexcept
{
    // An index outside the set reads as no events.
    if (nIndex < 0 || static_cast<uint64_t>(nIndex) >= m_entries.size())
        return 0;
    return m_entries[static_cast<uint64_t>(nIndex)].revents;
}

void CTcpSelect::Clear()
{
    m_entries.Free();
}

// Returns the number of entries with events, 0 when the time ran out, or a negative value with the
// last error set.
int CTcpSelect::Select(int nSeconds)
{
    int const nTimeout = ClampTimeout(nSeconds);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeout < 0 ? 0 : nTimeout);
    int nWait = nTimeout;
    for (;;) {
        int const r = ::poll(m_entries.data(), static_cast<nfds_t>(m_entries.size()), nWait);
        if (r >= 0) {
            SetSuccess();
            return r;
        }
        if (errno != EINTR) {
            SetErrno(errno);
            return r;
        }
        // Only a positive limit shrinks after a signal; 0 and -1 mean the same on every round.
        if (nTimeout > 0) {
            auto const nLeft =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            nWait = nLeft > 0 ? static_cast<int>(nLeft) : 0;
        }
    }
}

// ---------------------------------------------------------------------------
// CTCPStream

CTCPStream::CTCPStream(CTcpAddress const& address, int nReadTimeout) : CTCPStream(address, nReadTimeout, -1) {}

// The connect time-out is in seconds, negative for none. After a failed connection the object
// still holds its descriptor until destroyed, but m_bConnected stays false and so it is not valid.
CTCPStream::CTCPStream(CTcpAddress const& address, int nReadTimeout, int nConnectTimeout)
    : CTcpBase(FamilyOf(address)), m_nReadTimeout(nReadTimeout)
{
    if (m_nSocket == -1)
        return; // the last error says why the socket was refused
    char text[64];
    // Formatted before connecting, because it resets the last error and makes calls that could
    // change errno.
    AddressText(address, text);
    if (ConnectSocket(m_nSocket, address.GetSockAddr(), static_cast<socklen_t>(address.GetSize()),
                      ClampTimeout(nConnectTimeout)) == 0) {
        m_bConnected = true;
        SetSuccess();
        return;
    }
    // The order matters: errno is saved first, GetPort then resets the last error, and only after
    // that is the failure recorded.
    int const nErrno = errno;
    int const nPort = address.GetPort();
    IError* pError = SetErrno(nErrno);
    RUV_LOG_ERROR("[{:d}] Connection to [{}]:{:d} failed with error {:d}: {}", m_nSocket, text, nPort, nErrno,
                      ErrorText(pError));
}

CTCPStream::CTCPStream(int nDescriptor, int nReadTimeout) noexcept
    : CTcpBase(nDescriptor), m_bConnected(true), m_nReadTimeout(nReadTimeout)
{
}

CTCPStream::~CTCPStream() = default;

// Sets one end time shared by all following reads, whereas the read time-out starts anew with
// each. Negative removes it. Comparing with the room left below kNoDeadline keeps the sum from
// overflowing.
void CTCPStream::SetDeadline(int64_t nMilliseconds) noexcept
{
    int64_t const nNow = SteadyMilliseconds();
    m_nDeadline = nMilliseconds < 0 || nMilliseconds >= kNoDeadline - nNow ? kNoDeadline : nNow + nMilliseconds;
}

// The shorter of read time-out and time to the deadline, in milliseconds: 30 seconds with 12000 ms
// left gives 12000. -1 means no limit and -2 a deadline already passed, so the two cannot be
// confused.
int CTCPStream::ReadWait() const noexcept
{
    int nWait = ClampTimeout(m_nReadTimeout);
    if (m_nDeadline == kNoDeadline)
        return nWait;
    int64_t const nLeft = m_nDeadline - SteadyMilliseconds();
    if (nLeft <= 0)
        return -2;
    if (nWait < 0 || nLeft < nWait)
        nWait = nLeft > INT_MAX ? INT_MAX : static_cast<int>(nLeft);
    return nWait;
}

bool CTCPStream::OnIsValid() const
{
    return m_bConnected && m_bSocketsAvailable && m_nSocket != -1;
}

int CTCPStream::SelectRead(int nSeconds)
{
    CTcpSelect select;
    select.Add(*this, CTcpSelect::eReadable);
    int const r = select.Select(nSeconds);
    if (r < 0)
        RUV_LOG_ERROR("[{:d}] Select for read failed with error {:d}.", m_nSocket, LastErrorCode());
    return r;
}

// Returns the bytes received, 0 at the end of the stream or for an empty request, and -1 on
// failure. An invalid stream also gives -1, but with the last error at success.
int64_t CTCPStream::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    if (!OnIsValid()) {
        SetSuccess();
        return -1;
    }
    if (nCount == 0) {
        // recv would answer 0 as if the peer had closed.
        SetSuccess();
        return 0;
    }
    std::size_t const nAsk = nCount > static_cast<uint64_t>(kMaxTransfer) ? kMaxTransfer : nCount;
    bool const bLimited = m_nReadTimeout >= 0 || m_nDeadline != kNoDeadline;
    ssize_t n;
    // Under a time-out, what has arrived already is taken without waiting first: a bulk
    // transfer then costs one system call per receive, not a poll and a receive.
    for (bool bWaited = !bLimited;;) {
        // Worked out again on each round, so the deadline is also checked after the wait and
        // before the second receive.
        int nWait = bLimited ? ReadWait() : -1;
        if (nWait == -2) {
            RUV_LOG_ERROR("[{:d}] Deadline passed during read.", GetConnectionId());
            SetErrno(ETIMEDOUT);
            return -1;
        }
        do {
            n = ::recv(m_nSocket, pBuffer, nAsk, bWaited ? 0 : MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        // Only a first receive that found nothing goes on to wait; data, end of stream, a real
        // error or a second round ends the loop.
        if (n >= 0 || bWaited || (errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        int const r = WaitReadable(m_nSocket, nWait);
        if (r < 0) {
            int const nErrno = errno;
            SetErrno(nErrno);
            RUV_LOG_ERROR("[{:d}] Select for read failed with error {:d}.", m_nSocket, nErrno);
            return -1;
        }
        if (r == 0) {
            RUV_LOG_ERROR("[{:d}] Timeout during read.", GetConnectionId());
            SetErrno(ETIMEDOUT);
            return -1;
        }
        bWaited = true;
    }
    if (n > 0) {
        SetSuccess();
        return n;
    }
    if (n == 0) {
        // Set only when the peer has closed its side, which is why the empty request above returns
        // before reaching this.
        m_bEOS = true;
        SetSuccess();
        return 0;
    }
    int const nErrno = errno;
    IError* pError = SetErrno(nErrno);
    // EAGAIN is the normal answer of a non-blocking socket with nothing to read, as when an event
    // is drained, so it is recorded but not logged.
    if (nErrno != EAGAIN)
        RUV_LOG_ERROR("[{:d}] Receive failed with error {:d}: {}", GetConnectionId(), nErrno, ErrorText(pError));
    return -1;
}

// Folds failure into 0, the same as end of stream. The last error tells the two apart.
uint64_t CTCPStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    int64_t const n = OnRead2(pBuffer, nCount);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

// May send less than asked; the caller continues after the returned count. 0 stands for failure
// too.
uint64_t CTCPStream::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!OnIsValid()) {
        SetSuccess();
        return 0;
    }
    std::size_t const nAsk = nCount > static_cast<uint64_t>(kMaxTransfer) ? kMaxTransfer : nCount;
    ssize_t n;
    do {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and by default end the process; now it fails with EPIPE.
        n = ::send(m_nSocket, pBuffer, nAsk, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
        SetSuccess();
        return static_cast<uint64_t>(n);
    }
    int const nErrno = errno;
    IError* pError = SetErrno(nErrno);
    RUV_LOG_ERROR("[{:d}] Send failed with error {:d}: {}", GetConnectionId(), nErrno, ErrorText(pError));
    return 0;
}

// On a blocking socket this waits until a byte or the end arrives. The byte stays in the queue for
// the next read. An error counts as the end and is left in the last error.
bool CTCPStream::PeekEOS()
{
    unsigned char byte;
    ssize_t n;
    do {
        n = ::recv(m_nSocket, &byte, 1, MSG_PEEK);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        return false;
    if (n < 0)
        SetErrno(errno);
    return true;
}

bool CTCPStream::GetRemoteAddress(CTcpAddress& address) const
{
    socklen_t nLength = CTcpAddress::kCapacity;
    if (::getpeername(m_nSocket, address.GetSockAddr(), &nLength) != 0) {
        SetErrno(errno);
        return false;
    }
    SetSuccess();
    return true;
}

// Tells whether an idle connection can carry another request. Readable is a bad sign here: either
// unread data is left over or the peer has closed, and the next answer could not be matched to its
// request.
bool CTCPStream::IsCleanForWriteWithFollowingRead()
{
    CTcpSelect select;
    select.Add(*this, CTcpSelect::eReadable | CTcpSelect::eWritable);
    // Only looks: a healthy idle connection is writable at once, and a connection
    // whose send buffer is full cannot take a request now either.
    if (select.Select(0) <= 0)
        return false;
    short const nEvents = select.GetReturnedEvents(0);
    if (nEvents & (POLLERR | POLLHUP | POLLNVAL))
        return false;
    return !select.HasEvent(0, CTcpSelect::eReadable) && select.HasEvent(0, CTcpSelect::eWritable);
}

// Makes two connected streams over the loopback: listen, connect to the listener, accept. The
// listener is only needed until then and goes away with its local pointer.
bool CTCPStream::CreatePair(CObjectPtr<CTCPStream>& first, CObjectPtr<CTCPStream>& second)
{
    CTcpAddressResolver resolver("localhost", 0, CTcpAddress::eFamilyUnspecified);
    if (!resolver.IsValid())
        return false;
    // The first address of "localhost" may be one the host has no interface for (::1
    // without IPv6): the next one is tried then.
    CObjectPtr<CTcpListener> pListener;
    CTcpAddress bound;
    for (bool bMore = resolver.Reset(); bMore; bMore = resolver.FindNext()) {
        // The resolver was given port 0, so the system picks a free one and GetAddress reads it
        // back for the connect.
        pListener = new CTcpListener(resolver.GetAddress(), 5);
        if (pListener->IsValid() && pListener->GetAddress(bound))
            break;
        pListener = nullptr;
    }
    if (!pListener)
        return false;

    // The system completes the connection from the listen queue before Accept is called, so one
    // thread can do both without blocking itself.
    first = new CTCPStream(bound, -1);
    if (!first->IsValid()) {
        first = nullptr;
        return false;
    }
    CTcpAddress peer;
    second = pListener->Accept(peer);
    if (!IsValidObject(second.get())) {
        second = nullptr;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CTcpListener

CTcpListener::CTcpListener(CTcpAddress const& address, int nBacklog) : CTcpBase(FamilyOf(address))
{
    if (m_nSocket == -1)
        return;
    char text[64];
    AddressText(address, text);
    if (address.GetFamily() == AF_INET6) {
        int nOff = 0;
        // Lets an IPv6 listener take IPv4 clients as well. A refusal is logged only, and listening
        // goes on.
        if (::setsockopt(m_nSocket, IPPROTO_IPV6, IPV6_V6ONLY, &nOff, sizeof nOff) != 0) {
            int const nErrno = errno;
            CErrnoError error(static_cast<TPDFErrorCode>(nErrno));
            RUV_LOG_ERROR("[{:d}] Setting dual stack socket failed with error {:d}: {}", m_nSocket, nErrno,
                          ErrorText(&error));
        }
    }
    bool const bOk = ::bind(m_nSocket, address.GetSockAddr(), static_cast<socklen_t>(address.GetSize())) == 0 &&
                     ::listen(m_nSocket, nBacklog) == 0;
    if (bOk) {
        m_bListening = true;
        SetSuccess();
        return;
    }
    int const nErrno = errno;
    int const nPort = address.GetPort();
    IError* pError = SetErrno(nErrno);
    RUV_LOG_ERROR("[{:d}] Listening on [{}]:{:d} failed with error {:d}: {}", m_nSocket, text, nPort, nErrno,
                      ErrorText(pError));
}

CTcpListener::~CTcpListener() = default;

bool CTcpListener::OnIsValid() const
{
    return m_bListening && m_nSocket != -1;
}

// The caller owns the returned stream, which has no read time-out. Null means failure, with the
// last error set; EAGAIN, nobody waiting on a non-blocking listener, is not logged.
CTCPStream* CTcpListener::Accept(CTcpAddress& peer)
{
    socklen_t nLength = CTcpAddress::kCapacity;
    int fd;
    do {
        fd = ::accept4(m_nSocket, peer.GetSockAddr(), &nLength, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int const nErrno = errno;
        IError* pError = SetErrno(nErrno);
        if (nErrno != EAGAIN)
            RUV_LOG_ERROR("[{:d}] Accepting connection failed with error {:d}: {}", m_nSocket, nErrno,
                          ErrorText(pError));
        return nullptr;
    }
    CTCPStream* pStream;
    try {
        pStream = new CTCPStream(fd, -1);
    } catch (...) {
        ::close(fd);
        throw;
    }
    SetSuccess();
    return pStream;
}

// ---------------------------------------------------------------------------
// CTcpEvent

CTcpEvent::CTcpEvent()
{
    // Only the reading end stops blocking, since Reset reads until nothing is left and would
    // otherwise hang on the empty socket.
    if (CTCPStream::CreatePair(m_pWriter, m_pReader))
        m_pReader->SetBlocking(false);
}

CTcpEvent::~CTcpEvent() = default;

// Each call adds one byte, so the reader stays readable, and the event signalled, until Reset
// takes the bytes out.
bool CTcpEvent::Signal()
{
    if (!m_pWriter)
        return false;
    unsigned char const byte = 1;
    return m_pWriter->Write(&byte, 1) == 1;
}

// Waits without limit and takes nothing out: further waits return at once until Reset.
bool CTcpEvent::Wait()
{
    if (!m_pReader)
        return false;
    return m_pReader->SelectRead(-1) > 0;
}

// Drains all pending signals: 40 waiting bytes can come as 32 and 8, then the empty socket gives a
// negative count and the result is true. 0 means the writing end is closed, so no signal can
// follow, and gives false.
bool CTcpEvent::Reset()
{
    if (!m_pReader)
        return false;
    unsigned char buffer[32];
    for (;;) {
        int64_t const n = m_pReader->Read2(buffer, sizeof buffer);
        if (n < 0)
            return true;
        if (n == 0)
            return false;
    }
}

int CTcpEvent::GetID() const noexcept
{
    return m_pReader ? m_pReader->GetDescriptor() : -1;
}

// Lets an event be added to a CTcpSelect like a socket; it shows as readable while signalled.
CTcpEvent::operator CTcpBase const&() const noexcept
{
    if (m_pReader)
        return *m_pReader;
    // Never released: a socket without descriptor that readiness sets skip.
    static CTcpBase* const s_pNone = new CTcpBase(-1);
    // poll ignores entries with a negative descriptor and returns no events for them.
    return *s_pNone;
}

} // namespace RUV
