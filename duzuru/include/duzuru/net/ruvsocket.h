// The socket layer under the network client: socket addresses, host-name resolution,
// the owner of a socket descriptor and a readiness set over poll. TCP stream sockets
// over IPv4 and IPv6 only.
//
// Every operation that talks to the system leaves its outcome in the calling thread's
// last error: an empty error on success, otherwise a CErrnoError with the system error
// number (resolution failures: a CTcpAddressResolver::CError). Operations said to leave
// the last error untouched do not change it. Log lines go to "duzuru" at level error.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>

#include <poll.h>

#include <cstdint>

struct addrinfo;
struct sockaddr;

namespace RUV {

// Base of every object that needs the socket layer. On this platform it is always
// there; objects whose flag is clear behave as invalid.
class CNeedSockets {
public:
    CNeedSockets() noexcept : m_bSocketsAvailable(true) {}
    CNeedSockets(CNeedSockets const&) noexcept = default;
    CNeedSockets& operator=(CNeedSockets const&) noexcept = default;
    virtual ~CNeedSockets();

    bool AreSocketsAvailable() const noexcept { return m_bSocketsAvailable; }

protected:
    bool m_bSocketsAvailable;
};

// One socket address, laid out as the system's socket-address storage (family first,
// port and address in network byte order). Copied by value.
class CTcpAddress : public CNeedSockets {
public:
    // The system's family numbers.
    enum TFamily : int {
        eFamilyUnspecified = 0, // AF_UNSPEC: any family
        eFamilyIPv4 = 2,        // AF_INET
        eFamilyIPv6 = 10,       // AF_INET6
    };

    static constexpr int kCapacity = 128;

    // All zeros, family 0: invalid.
    CTcpAddress() noexcept;
    // The wildcard address of an IPv4 or IPv6 family with the port; any other family
    // leaves the address all zeros.
    CTcpAddress(TFamily family, int nPort) noexcept;
    CTcpAddress(CTcpAddress const&) noexcept = default;
    CTcpAddress& operator=(CTcpAddress const&) noexcept = default;
    ~CTcpAddress() override;

    // Socket layer available and family IPv4 or IPv6.
    bool IsValid() const noexcept;
    int GetFamily() const noexcept;
    // The port in host byte order for IPv4 and IPv6, else 0. Sets the last error to
    // success.
    int GetPort() const;
    // Only for IPv4 and IPv6. Last error untouched.
    void SetPort(int nPort) noexcept;
    // 16 for IPv4, 28 for IPv6; any other family logs and answers 0.
    int GetSize() const;
    static constexpr int GetCapacity() noexcept { return kCapacity; }
    // The numeric host text into the buffer (getnameinfo, else inet_ntop); answers its
    // length plus one, or 0 when no text could be made. Sets the last error to success.
    int GetAddressString(char* pBuffer, int nSize) const;

    sockaddr* GetSockAddr() noexcept { return reinterpret_cast<sockaddr*>(m_storage); }
    sockaddr const* GetSockAddr() const noexcept { return reinterpret_cast<sockaddr const*>(m_storage); }
    operator sockaddr*() noexcept { return GetSockAddr(); }
    operator sockaddr const*() const noexcept { return GetSockAddr(); }

    // Copies nSize bytes of a system address (at most the capacity) over an all-zero
    // storage.
    void Assign(sockaddr const* pAddress, unsigned nSize) noexcept;

private:
    alignas(8) unsigned char m_storage[kCapacity];
};

// Resolves a host name into the list of its addresses at construction and walks them
// in the order the system resolver gives. The port is applied to every address.
class CTcpAddressResolver : public CNeedSockets {
public:
    // A resolution failure: the code is the system resolver's (negative) result code and
    // the message its text (gai_strerror).
    class CError : public CContextError {
    public:
        explicit CError(int nCode) noexcept;
        CError(CError const& other) : CContextError(other) {}

        unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
        // Always 2.
        int GetLevel() const override;
        CError* Clone() const override;
    };

    // Resolves at once. A host in brackets ("[::1]", the form of an IPv6 literal in a
    // URI) is resolved without them. On failure the resolver is invalid, the last error
    // holds the cause and the failure is logged.
    CTcpAddressResolver(char const* szHost, int nPort, CTcpAddress::TFamily family);
    CTcpAddressResolver(CTcpAddressResolver const&) = delete;
    CTcpAddressResolver& operator=(CTcpAddressResolver const&) = delete;
    ~CTcpAddressResolver() override;

    // Socket layer available and results present.
    bool IsValid() const noexcept { return m_bSocketsAvailable && m_pResults != nullptr; }
    // Back to the first result; false when there is none.
    bool Reset();
    // On to the next result; false once past the last one (and on every later call).
    bool FindNext();

    CTcpAddress const& GetAddress() const noexcept { return m_address; }

    // The current address, with the port given to the constructor.
    CTcpAddress m_address;

private:
    bool Step(addrinfo* pNext);

    addrinfo* m_pResults = nullptr;
    addrinfo* m_pCurrent = nullptr;
};

// Owns one socket descriptor (-1 for none) and closes it when destroyed. Counted.
class CTcpBase : public CNeedSockets, public CObject {
public:
    // A new TCP socket of the family; descriptor -1 and the last error set when the
    // system refuses. The descriptor is not inherited by child processes.
    explicit CTcpBase(CTcpAddress::TFamily family);
    // Adopts a descriptor; no system call, last error untouched.
    explicit CTcpBase(int nDescriptor) noexcept;
    CTcpBase(CTcpBase const&) = delete;
    CTcpBase& operator=(CTcpBase const&) = delete;
    // Closes a descriptor that is still open, without touching the last error.
    ~CTcpBase() override;

    using CObject::IsValid;

    bool SetBlocking(bool bBlocking);
    // The local address of the socket.
    bool GetAddress(CTcpAddress& address) const;
    // Closes the descriptor. The descriptor is given up whatever close answers, so a
    // failed close is never repeated on a number the system may have handed out again;
    // a failure is logged and left as the last error. Closing without a descriptor
    // fails with the system's bad-descriptor error.
    bool Close();

    int GetDescriptor() const noexcept { return m_nSocket; }

protected:
    bool OnIsValid() const override;

    int m_nSocket;
};

// The entries to wait on with poll. Flags: 1 readable (POLLRDNORM), 2 writable
// (POLLWRNORM).
class CTcpSelect : public CNeedSockets {
public:
    enum : int {
        eReadable = 1,
        eWritable = 2,
    };

    CTcpSelect() noexcept = default;
    CTcpSelect(CTcpSelect const&) = delete;
    CTcpSelect& operator=(CTcpSelect const&) = delete;
    ~CTcpSelect() override;

    // Adds an entry for the socket's descriptor; answers its index. The same descriptor
    // may be added more than once.
    long Add(CTcpBase const& socket, int nFlags);
    long Add(int nDescriptor, int nFlags);
    // Readable asked and not returned: false; else writable asked: whether it was
    // returned; else true. Hang-up and error events are not looked at.
    bool HasEvent(long nIndex, int nFlags) const noexcept;
    // The events poll returned for the entry (0 for an index out of range).
    short GetReturnedEvents(long nIndex) const noexcept;
    long GetCount() const noexcept { return static_cast<long>(m_entries.size()); }
    // Removes every entry and gives back the heap storage.
    void Clear();
    // poll over every entry, seconds * 1000 milliseconds (negative: no limit, 0: only
    // look). Answers poll's result: entries with events, 0 when the time ran out,
    // negative on failure (last error set). An interrupted wait goes on for the rest
    // of the time.
    int Select(int nSeconds);

private:
    CBuffer<pollfd, true, 1> m_entries;
};

} // namespace RUV
