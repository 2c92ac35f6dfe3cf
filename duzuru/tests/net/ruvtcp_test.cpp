#include <duzuru/net/ruvtcp.h>

#include "core/ruverror_testutil.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using RUV::CObjectPtr;
using RUV::CTcpAddress;
using RUV::CTcpAddressResolver;
using RUV::CTcpBase;
using RUV::CTcpEvent;
using RUV::CTcpListener;
using RUV::CTcpSelect;
using RUV::CTCPInputStream;
using RUV::CTCPStream;
using errtest::CLogCapture;

namespace {

RUV::IError* LastError()
{
    return RUV::IError::s_lastError;
}

uint32_t LastCode()
{
    return LastError()->GetCode();
}

std::string LastMessage()
{
    return errtest::Message(*LastError());
}

// Lines logged at level error.
std::vector<std::string> Errors(CLogCapture const& log)
{
    std::vector<std::string> lines;
    for (auto const& e : log.Entries())
        if (e.level == RUV::Logging::error)
            lines.push_back(e.message);
    return lines;
}

CTcpAddress Address(char const* szHost, int nPort)
{
    CTcpAddressResolver resolver(szHost, nPort, CTcpAddress::eFamilyUnspecified);
    EXPECT_TRUE(resolver.IsValid()) << szHost;
    return resolver.GetAddress();
}

// A listener on the host at a free port, and that port.
CObjectPtr<CTcpListener> Listen(char const* szHost, int& nPort)
{
    CObjectPtr<CTcpListener> listener = new CTcpListener(Address(szHost, 0), 5);
    CTcpAddress bound;
    nPort = listener->IsValid() && listener->GetAddress(bound) ? bound.GetPort() : 0;
    return listener;
}

bool HasIPv6Loopback()
{
    int nPort;
    return Listen("::1", nPort)->IsValid();
}

// The python peer of ruvtcp_peer.py, serving one connection; pclose waits for it to end.
class CPeer {
public:
    CPeer(std::string const& host, std::string const& mode, std::string const& text = "")
    {
        std::string const command = "python3 '" + vorlex_test::SourceDir() + "/ruvtcp_peer.py' " + host + " " +
                                    mode + " '" + text + "'";
        m_pPipe = popen(command.c_str(), "r");
        char line[32] = {};
        if (m_pPipe && std::fgets(line, sizeof line, m_pPipe))
            m_nPort = std::atoi(line);
    }
    ~CPeer()
    {
        if (m_pPipe)
            pclose(m_pPipe);
    }
    CPeer(CPeer const&) = delete;
    CPeer& operator=(CPeer const&) = delete;

    int Port() const { return m_nPort; }

private:
    FILE* m_pPipe = nullptr;
    int m_nPort = 0;
};

std::string ReadAllText(RUV::IBasicStream<unsigned char>* pStream, size_t nCount)
{
    std::string text(nCount, '\0');
    uint64_t const n = pStream->ReadAll(reinterpret_cast<unsigned char*>(text.data()), nCount);
    text.resize(n);
    return text;
}

bool WriteText(RUV::IBasicStream<unsigned char>* pStream, std::string const& text)
{
    return pStream->WriteAll(reinterpret_cast<unsigned char const*>(text.data()), text.size());
}

// ---------------------------------------------------------------------------
// Addresses and resolution

TEST(TcpAddress, DefaultAddressIsInvalid)
{
    CLogCapture log;
    CTcpAddress address;
    EXPECT_FALSE(address.IsValid());
    EXPECT_EQ(address.GetFamily(), 0);
    EXPECT_EQ(address.GetPort(), 0);
    EXPECT_EQ(address.GetSize(), 0);
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_EQ(Errors(log)[0], "Invalid address family, cannot determine size of address.");
    char text[64] = "x";
    EXPECT_EQ(address.GetAddressString(text, sizeof text), 0);
    EXPECT_EQ(CTcpAddress::GetCapacity(), 128);
}

TEST(TcpAddress, FamiliesAndPorts)
{
    CTcpAddress v4(CTcpAddress::eFamilyIPv4, 443);
    EXPECT_TRUE(v4.IsValid());
    EXPECT_EQ(v4.GetPort(), 443);
    EXPECT_EQ(v4.GetSize(), 16);
    v4.SetPort(65535);
    EXPECT_EQ(v4.GetPort(), 65535);
    // Network byte order in the system's layout.
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in const*>(v4.GetSockAddr())->sin_port), 65535);

    CTcpAddress v6(CTcpAddress::eFamilyIPv6, 8080);
    EXPECT_TRUE(v6.IsValid());
    EXPECT_EQ(v6.GetFamily(), AF_INET6);
    EXPECT_EQ(v6.GetPort(), 8080);
    EXPECT_EQ(v6.GetSize(), 28);
    char text[64];
    EXPECT_EQ(v6.GetAddressString(text, sizeof text), 3);
    EXPECT_STREQ(text, "::");

    CTcpAddress other(static_cast<CTcpAddress::TFamily>(1), 80);
    EXPECT_FALSE(other.IsValid());
    other.SetPort(80);
    EXPECT_EQ(other.GetPort(), 0);

    CTcpAddress copy = v4;
    EXPECT_EQ(copy.GetPort(), 65535);
}

TEST(TcpAddress, AddressStringOfLoopback)
{
    char text[64];
    EXPECT_EQ(Address("127.0.0.1", 1).GetAddressString(text, sizeof text), 10);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(Address("::1", 1).GetAddressString(text, sizeof text), 4);
    EXPECT_STREQ(text, "::1");
    EXPECT_EQ(LastCode(), 0u);
    // Too small a buffer gives no text.
    char tiny[4];
    EXPECT_EQ(Address("127.0.0.1", 1).GetAddressString(tiny, sizeof tiny), 0);
}

TEST(TcpAddressResolver, UnknownHost)
{
    CLogCapture log;
    // A name that is no host name at all, so no name server is asked.
    CTcpAddressResolver resolver("no such host.invalid", 80, CTcpAddress::eFamilyUnspecified);
    EXPECT_FALSE(resolver.IsValid());
    EXPECT_FALSE(resolver.Reset());
    EXPECT_FALSE(resolver.FindNext());
    EXPECT_FALSE(resolver.GetAddress().IsValid());

    CTcpAddressResolver again("no such host.invalid", 80, CTcpAddress::eFamilyUnspecified);
    int const nCode = static_cast<int>(LastCode());
    EXPECT_LT(nCode, 0);
    EXPECT_EQ(LastError()->GetLevel(), 2);
    EXPECT_EQ(LastMessage(), gai_strerror(nCode));
    std::vector<std::string> const lines = Errors(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Resolving host 'no such host.invalid' failed with error " + std::to_string(nCode) + ": " +
                            gai_strerror(nCode));

    std::unique_ptr<RUV::IError> clone(LastError()->Clone());
    EXPECT_EQ(clone->GetCode(), LastCode());
    EXPECT_EQ(errtest::Message(*clone), gai_strerror(nCode));
}

TEST(TcpAddressResolver, PortSurvivesEveryStep)
{
    for (char const* host : {"127.0.0.1", "::1", "localhost", "[::1]"}) {
        SCOPED_TRACE(host);
        CTcpAddressResolver resolver(host, 443, CTcpAddress::eFamilyUnspecified);
        ASSERT_TRUE(resolver.IsValid());
        EXPECT_EQ(LastCode(), 0u);
        int nCount = 0;
        for (bool b = resolver.Reset(); b; b = resolver.FindNext()) {
            EXPECT_EQ(resolver.GetAddress().GetPort(), 443);
            EXPECT_TRUE(resolver.GetAddress().IsValid());
            ++nCount;
        }
        EXPECT_GE(nCount, 1);
        // Past the end: false for good, the last address stays.
        EXPECT_FALSE(resolver.FindNext());
        EXPECT_FALSE(resolver.FindNext());
        EXPECT_EQ(resolver.GetAddress().GetPort(), 443);
        EXPECT_TRUE(resolver.Reset());
        EXPECT_EQ(resolver.m_address.GetPort(), 443);
    }
    CTcpAddressResolver v6("::1", 8443, CTcpAddress::eFamilyIPv6);
    ASSERT_TRUE(v6.IsValid());
    EXPECT_EQ(v6.GetAddress().GetFamily(), AF_INET6);
    EXPECT_EQ(v6.GetAddress().GetPort(), 8443);

    // A family the address does not have.
    CLogCapture log;
    CTcpAddressResolver wrong("::1", 1, CTcpAddress::eFamilyIPv4);
    EXPECT_FALSE(wrong.IsValid());
    EXPECT_NE(LastCode(), 0u);
}

// ---------------------------------------------------------------------------
// Sockets and readiness sets

TEST(TcpBase, SecondCloseFailsWithBadDescriptor)
{
    CObjectPtr<CTcpBase> socket = new CTcpBase(CTcpAddress::eFamilyIPv4);
    ASSERT_TRUE(socket->IsValid());
    EXPECT_EQ(LastCode(), 0u);
    int const fd = socket->GetDescriptor();
    EXPECT_TRUE(socket->SetBlocking(false));
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(socket->SetBlocking(true));
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    // Not handed to child processes.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

    CLogCapture log;
    EXPECT_TRUE(socket->Close());
    EXPECT_FALSE(socket->IsValid());
    EXPECT_EQ(Errors(log).size(), 0u);
    EXPECT_FALSE(socket->Close());
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(EBADF));
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_EQ(Errors(log)[0], "[-1] Closing socket failed with error 9: " + std::string(strerror(EBADF)));
    EXPECT_FALSE(socket->SetBlocking(true));
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(EBADF));
}

TEST(TcpBase, FailedCloseIsNeverRepeated)
{
    // A descriptor number that is not open: the close fails. Afterwards the number is
    // taken by another file, which the socket's destruction must leave alone.
    int const nFree = 900;
    ASSERT_EQ(fcntl(nFree, F_GETFD), -1);
    {
        CLogCapture log;
        CObjectPtr<CTcpBase> socket = new CTcpBase(nFree);
        EXPECT_TRUE(socket->IsValid());
        EXPECT_FALSE(socket->Close());
        EXPECT_EQ(LastCode(), static_cast<uint32_t>(EBADF));
        EXPECT_FALSE(socket->IsValid());
        int const other = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(dup2(other, nFree), nFree);
        close(other);
    }
    EXPECT_NE(fcntl(nFree, F_GETFD), -1);
    close(nFree);
}

TEST(TcpBase, DestructionKeepsTheLastError)
{
    {
        CObjectPtr<CTcpBase> socket = new CTcpBase(CTcpAddress::eFamilyIPv4);
        RUV::IError::s_lastError.Replace(new RUV::CErrnoError(ECONNREFUSED));
    }
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(ECONNREFUSED));
}

TEST(TcpSelect, FlagsAndWaiting)
{
    CObjectPtr<CTCPStream> a, b;
    ASSERT_TRUE(CTCPStream::CreatePair(a, b));

    CTcpSelect select;
    EXPECT_EQ(select.Add(*b, CTcpSelect::eReadable), 0);
    // Nothing to read yet: only looking answers 0.
    EXPECT_EQ(select.Select(0), 0);
    EXPECT_FALSE(select.HasEvent(0, CTcpSelect::eReadable));

    EXPECT_EQ(select.Add(*b, CTcpSelect::eReadable | CTcpSelect::eWritable), 1);
    EXPECT_EQ(select.GetCount(), 2);
    // Writable at once, so waiting without limit returns at once.
    EXPECT_EQ(select.Select(-1), 1);
    EXPECT_FALSE(select.HasEvent(1, CTcpSelect::eReadable | CTcpSelect::eWritable));
    EXPECT_TRUE(select.HasEvent(1, CTcpSelect::eWritable));
    EXPECT_TRUE(select.HasEvent(1, 0));

    ASSERT_TRUE(WriteText(a.get(), "x"));
    EXPECT_EQ(select.Select(5), 2);
    EXPECT_TRUE(select.HasEvent(0, CTcpSelect::eReadable));
    EXPECT_TRUE(select.HasEvent(1, CTcpSelect::eReadable | CTcpSelect::eWritable));
    EXPECT_FALSE(select.HasEvent(0, CTcpSelect::eWritable));
    EXPECT_EQ(LastCode(), 0u);

    select.Clear();
    EXPECT_EQ(select.GetCount(), 0);
    EXPECT_EQ(select.Select(0), 0);
}

// ---------------------------------------------------------------------------
// Streams

class TcpStreamOverLoopback : public ::testing::TestWithParam<char const*> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "::1" && !HasIPv6Loopback())
            GTEST_SKIP() << "no IPv6 loopback";
    }
};

TEST_P(TcpStreamOverLoopback, EchoesThroughPythonPeer)
{
    CPeer peer(GetParam(), "echo");
    ASSERT_GT(peer.Port(), 0);
    CObjectPtr<CTCPStream> stream = new CTCPStream(Address(GetParam(), peer.Port()), 10);
    ASSERT_TRUE(stream->IsValid());
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(stream->GetConnectionId(), stream->GetDescriptor());
    EXPECT_EQ(stream->GetReadTimeout(), 10);

    CTcpAddress remote;
    ASSERT_TRUE(stream->GetRemoteAddress(remote));
    EXPECT_EQ(remote.GetPort(), peer.Port());
    CTcpAddress local;
    ASSERT_TRUE(stream->GetAddress(local));
    EXPECT_EQ(local.GetFamily(), remote.GetFamily());

    EXPECT_TRUE(stream->IsCleanForWriteWithFollowingRead());
    std::string const message = "GET / HTTP/1.1\r\n\r\n\x01\xff";
    ASSERT_TRUE(WriteText(stream.get(), message));
    EXPECT_EQ(ReadAllText(stream.get(), message.size()), message);
    EXPECT_FALSE(stream->IsEOS());
    // Asking for nothing is no end of the stream.
    unsigned char none;
    EXPECT_EQ(stream->Read2(&none, 0), 0);
    EXPECT_FALSE(stream->IsEOS());

    // A large transfer in both directions at once.
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 251);
    bool bWritten = false;
    std::thread writer([&] { bWritten = WriteText(stream.get(), big); });
    std::string const echoed = ReadAllText(stream.get(), big.size());
    writer.join();
    EXPECT_TRUE(bWritten);
    EXPECT_TRUE(echoed == big);
    EXPECT_TRUE(stream->IsCleanForWriteWithFollowingRead());

    EXPECT_TRUE(stream->Close());
}

TEST_P(TcpStreamOverLoopback, UnreadBytesAndPeerCloseAreNotClean)
{
    {
        CPeer peer(GetParam(), "send", "pending");
        CObjectPtr<CTCPStream> stream = new CTCPStream(Address(GetParam(), peer.Port()), -1);
        ASSERT_TRUE(stream->IsValid());
        // Blocks until the byte is there, and leaves it unread.
        EXPECT_FALSE(stream->PeekEOS());
        EXPECT_FALSE(stream->IsCleanForWriteWithFollowingRead());
        EXPECT_EQ(ReadAllText(stream.get(), 7), "pending");
        EXPECT_TRUE(stream->IsCleanForWriteWithFollowingRead());
    }
    {
        CPeer peer(GetParam(), "sendclose", "hello");
        CObjectPtr<CTCPStream> stream = new CTCPStream(Address(GetParam(), peer.Port()), 10);
        ASSERT_TRUE(stream->IsValid());
        unsigned char buffer[64];
        uint64_t nGot = 0;
        while (nGot < 5) {
            int64_t const n = stream->Read2(buffer + nGot, sizeof buffer - nGot);
            ASSERT_GT(n, 0);
            nGot += static_cast<uint64_t>(n);
        }
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), nGot), "hello");
        EXPECT_FALSE(stream->IsEOS());
        EXPECT_EQ(stream->Read2(buffer, sizeof buffer), 0);
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_TRUE(stream->IsEOS());
        EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0u);
        EXPECT_TRUE(stream->PeekEOS());
        EXPECT_FALSE(stream->IsCleanForWriteWithFollowingRead());
        // Still a valid stream until it is closed.
        EXPECT_TRUE(stream->IsValid());
    }
}

TEST_P(TcpStreamOverLoopback, ConnectingToAClosedPortFails)
{
    int nPort;
    {
        CObjectPtr<CTcpListener> listener = Listen(GetParam(), nPort);
        ASSERT_TRUE(listener->IsValid());
    }
    CLogCapture log;
    CObjectPtr<CTCPStream> stream = new CTCPStream(Address(GetParam(), nPort), 5);
    EXPECT_FALSE(stream->IsValid());
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(ECONNREFUSED));
    EXPECT_EQ(LastMessage(), strerror(ECONNREFUSED));
    std::vector<std::string> const lines = Errors(log);
    ASSERT_EQ(lines.size(), 1u);
    std::string const expected = "] Connection to [" + std::string(GetParam()) + "]:" + std::to_string(nPort) +
                                 " failed with error 111: " + strerror(ECONNREFUSED);
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].rfind("[" + std::to_string(stream->GetDescriptor()) + "]", 0), 0u) << lines[0];

    // Reads and writes on the invalid stream fail with an empty last error.
    unsigned char byte = 0;
    RUV::IError::s_lastError.Replace(new RUV::CErrnoError(EIO));
    EXPECT_EQ(stream->Read2(&byte, 1), -1);
    EXPECT_EQ(LastCode(), 0u);
    RUV::IError::s_lastError.Replace(new RUV::CErrnoError(EIO));
    EXPECT_EQ(stream->Write(&byte, 1), 0u);
    EXPECT_EQ(LastCode(), 0u);
}

TEST_P(TcpStreamOverLoopback, ReadTimeOutKeepsTheConnection)
{
    int nPort;
    CObjectPtr<CTcpListener> listener = Listen(GetParam(), nPort);
    ASSERT_TRUE(listener->IsValid());
    CObjectPtr<CTCPStream> client = new CTCPStream(Address(GetParam(), nPort), 0);
    ASSERT_TRUE(client->IsValid());
    CTcpAddress peer;
    CObjectPtr<CTCPStream> server = listener->Accept(peer);
    ASSERT_TRUE(IsValidObject(server.get()));
    EXPECT_EQ(server->GetReadTimeout(), -1);
    CTcpAddress clientAddress;
    ASSERT_TRUE(client->GetAddress(clientAddress));
    EXPECT_EQ(peer.GetPort(), clientAddress.GetPort());

    CLogCapture log;
    unsigned char buffer[16];
    EXPECT_EQ(client->Read2(buffer, sizeof buffer), -1);
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(ETIMEDOUT));
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_EQ(Errors(log)[0], "[" + std::to_string(client->GetConnectionId()) + "] Timeout during read.");
    EXPECT_EQ(client->Read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(client->IsValid());
    EXPECT_FALSE(client->IsEOS());

    // Data already waiting is read even with a time-out of 0.
    ASSERT_TRUE(WriteText(server.get(), "late"));
    client->SetReadTimeout(10);
    ASSERT_EQ(client->SelectRead(10), 1);
    client->SetReadTimeout(0);
    EXPECT_EQ(ReadAllText(client.get(), 4), "late");

    // After Close reads fail with an empty last error.
    EXPECT_TRUE(client->Close());
    EXPECT_FALSE(client->IsValid());
    RUV::IError::s_lastError.Replace(new RUV::CErrnoError(EIO));
    EXPECT_EQ(client->Read2(buffer, sizeof buffer), -1);
    EXPECT_EQ(LastCode(), 0u);
}

TEST_P(TcpStreamOverLoopback, SendToAResetPeerFailsWithoutSignal)
{
    // The default action of SIGPIPE ends the process: a send that raised it would end
    // the test.
    struct sigaction old = {};
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);

    int nPort;
    CObjectPtr<CTcpListener> listener = Listen(GetParam(), nPort);
    CObjectPtr<CTCPStream> client = new CTCPStream(Address(GetParam(), nPort), 10);
    ASSERT_TRUE(client->IsValid());
    CTcpAddress peer;
    CObjectPtr<CTCPStream> server = listener->Accept(peer);
    ASSERT_TRUE(IsValidObject(server.get()));
    struct linger reset = {1, 0};
    ASSERT_EQ(setsockopt(server->GetDescriptor(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    EXPECT_TRUE(server->Close());
    // The reset has arrived once the client sees its end.
    EXPECT_TRUE(client->PeekEOS());

    CLogCapture log;
    std::string const chunk(4096, 'x');
    uint64_t nLast = 1;
    for (int i = 0; i < 100 && nLast != 0; ++i)
        nLast = client->Write(reinterpret_cast<unsigned char const*>(chunk.data()), chunk.size());
    EXPECT_EQ(nLast, 0u);
    uint32_t const nCode = LastCode();
    EXPECT_TRUE(nCode == EPIPE || nCode == ECONNRESET) << nCode;
    ASSERT_FALSE(Errors(log).empty());
    EXPECT_NE(Errors(log).back().find("] Send failed with error " + std::to_string(nCode) + ": "), std::string::npos);
    sigaction(SIGPIPE, &old, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Loopback, TcpStreamOverLoopback, ::testing::Values("127.0.0.1", "::1"));

TEST(TcpStream, StreamAnswersAndAdoption)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    RUV::IError::s_lastError.Replace(new RUV::CErrnoError(EIO));
    CObjectPtr<CTCPStream> stream = new CTCPStream(sv[0], 3);
    // Adoption makes no system call and leaves the last error.
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(EIO));
    EXPECT_TRUE(stream->IsValid());
    EXPECT_EQ(stream->GetDescriptor(), sv[0]);
    EXPECT_EQ(stream->GetLength(), -1);
    EXPECT_EQ(stream->Tell(), -1);
    EXPECT_FALSE(stream->IsSeekable());
    EXPECT_FALSE(stream->Reset());
    EXPECT_FALSE(stream->Skip(1));
    EXPECT_FALSE(stream->Seek(0));
    EXPECT_EQ(stream->GetPreferredBufferSize(), 8192u);
    EXPECT_FALSE(stream->IsFile());
    EXPECT_EQ(stream->GetFileName(), nullptr);
    EXPECT_EQ(stream->Duplicate(), nullptr);

    // Through the connection interface.
    RUV::INetworkStream* pNet = stream.get();
    pNet->SetReadTimeout(-1);
    EXPECT_EQ(pNet->GetConnectionId(), sv[0]);
    EXPECT_FALSE(pNet->IsEOS());
    ASSERT_EQ(write(sv[1], "ab", 2), 2);
    unsigned char buffer[8];
    EXPECT_EQ(pNet->Read2(buffer, sizeof buffer), 2);
    close(sv[1]);
    EXPECT_EQ(pNet->Read2(buffer, sizeof buffer), 0);
    EXPECT_TRUE(pNet->IsEOS());
    EXPECT_TRUE(pNet->Close());
    EXPECT_FALSE(pNet->IsValid());
}

// ---------------------------------------------------------------------------
// Listener, pair and event

TEST(TcpListener, PortInUse)
{
    int nPort;
    CObjectPtr<CTcpListener> first = Listen("127.0.0.1", nPort);
    ASSERT_TRUE(first->IsValid());
    CLogCapture log;
    CObjectPtr<CTcpListener> second = new CTcpListener(Address("127.0.0.1", nPort), 5);
    EXPECT_FALSE(second->IsValid());
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(EADDRINUSE));
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_NE(Errors(log)[0].find("] Listening on [127.0.0.1]:" + std::to_string(nPort) + " failed with error 98: " +
                                  strerror(EADDRINUSE)),
              std::string::npos)
        << Errors(log)[0];
}

TEST(TcpListener, IPv6ListenerAcceptsIPv4)
{
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "no IPv6";
    CObjectPtr<CTcpListener> listener = new CTcpListener(CTcpAddress(CTcpAddress::eFamilyIPv6, 0), 5);
    ASSERT_TRUE(listener->IsValid());
    CTcpAddress bound;
    ASSERT_TRUE(listener->GetAddress(bound));
    CObjectPtr<CTCPStream> client = new CTCPStream(Address("127.0.0.1", bound.GetPort()), 10);
    ASSERT_TRUE(client->IsValid());
    CTcpAddress peer;
    CObjectPtr<CTCPStream> server = listener->Accept(peer);
    ASSERT_TRUE(IsValidObject(server.get()));
    char text[64];
    ASSERT_GT(peer.GetAddressString(text, sizeof text), 0);
    EXPECT_STREQ(text, "::ffff:127.0.0.1");
    ASSERT_TRUE(WriteText(client.get(), "v4"));
    EXPECT_EQ(ReadAllText(server.get(), 2), "v4");
}

TEST(TcpListener, AcceptOnAClosedListenerFails)
{
    int nPort;
    CObjectPtr<CTcpListener> listener = Listen("127.0.0.1", nPort);
    ASSERT_TRUE(listener->IsValid());
    EXPECT_TRUE(listener->Close());
    EXPECT_FALSE(listener->IsValid());
    CLogCapture log;
    CTcpAddress peer;
    EXPECT_EQ(listener->Accept(peer), nullptr);
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(EBADF));
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_EQ(Errors(log)[0].rfind("[-1] Accepting connection failed with error 9: ", 0), 0u);
}

TEST(TcpStream, CreatePairConnectsBothWays)
{
    CObjectPtr<CTCPStream> first, second;
    ASSERT_TRUE(CTCPStream::CreatePair(first, second));
    ASSERT_TRUE(first->IsValid());
    ASSERT_TRUE(second->IsValid());
    EXPECT_EQ(first->GetReadTimeout(), -1);
    ASSERT_TRUE(WriteText(first.get(), "to second"));
    EXPECT_EQ(ReadAllText(second.get(), 9), "to second");
    ASSERT_TRUE(WriteText(second.get(), "to first"));
    EXPECT_EQ(ReadAllText(first.get(), 8), "to first");
    CTcpAddress a, b;
    ASSERT_TRUE(first->GetRemoteAddress(a));
    ASSERT_TRUE(second->GetAddress(b));
    EXPECT_EQ(a.GetPort(), b.GetPort());
}

TEST(TcpEvent, SignalWaitReset)
{
    CTcpEvent event;
    ASSERT_NE(event.GetID(), -1);
    CTcpSelect select;
    select.Add(event, CTcpSelect::eReadable);
    EXPECT_EQ(select.Select(0), 0);

    EXPECT_TRUE(event.Signal());
    EXPECT_TRUE(event.Wait());
    EXPECT_EQ(select.Select(0), 1);
    CLogCapture log;
    EXPECT_TRUE(event.Reset());
    // Nothing waiting on the non-blocking end is no failure worth a log line.
    EXPECT_EQ(Errors(log).size(), 0u);
    EXPECT_EQ(select.Select(0), 0);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(event.Signal());
    EXPECT_TRUE(event.Reset());
    EXPECT_EQ(select.Select(0), 0);

    // Signalled from another thread while this one waits.
    std::thread signaller([&] { event.Signal(); });
    EXPECT_TRUE(event.Wait());
    signaller.join();
    EXPECT_TRUE(event.Reset());

    // Many signals (more than one drain read) are drained together.
    for (int i = 0; i < 100; ++i)
        event.Signal();
    EXPECT_TRUE(event.Reset());
    EXPECT_EQ(select.Select(0), 0);

    ASSERT_TRUE(event.GetWritingEnd()->Close());
    EXPECT_FALSE(event.Reset());
    EXPECT_FALSE(event.Signal());
}

// ---------------------------------------------------------------------------
// The read-ahead input over a connection

TEST(TcpInputStream, LinesAndBytesOverAConnection)
{
    CObjectPtr<CTCPStream> writer, reader;
    ASSERT_TRUE(CTCPStream::CreatePair(writer, reader));
    reader->SetReadTimeout(10);
    CObjectPtr<CTCPInputStream> input = new CTCPInputStream(reader.get());
    ASSERT_TRUE(input->IsValid());

    std::string body(100000, 'b');
    ASSERT_TRUE(WriteText(writer.get(), "HTTP/1.1 200 OK\r\nA: x\ry\n\r\n\r\n" + body));
    char line[4096];
    ASSERT_TRUE(input->ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "HTTP/1.1 200 OK");
    ASSERT_TRUE(input->ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "A: x\ry\n");
    ASSERT_TRUE(input->ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "");

    // What is buffered comes first, never more than the buffer holds.
    std::vector<unsigned char> buffer(100000);
    int64_t const n = input->Read2(buffer.data(), buffer.size());
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 4096);
    // Then a large read receives straight into the caller's buffer, more than one
    // buffer's worth at once.
    int64_t const nDirect = input->Read2(buffer.data(), buffer.size());
    EXPECT_GT(nDirect, 4096);
    EXPECT_EQ(input->Tell(), 28 + n + nDirect);
    // Read gathers the rest.
    uint64_t const nRest = 100000 - static_cast<uint64_t>(n + nDirect);
    EXPECT_EQ(input->Read(buffer.data(), nRest), nRest);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + static_cast<long>(nRest),
                            [](unsigned char c) { return c == 'b'; }));

    // Writing goes nowhere and leaves the last error.
    CLogCapture log;
    RUV::IError::s_lastError.Replace(new RUV::CErrnoError(EIO));
    unsigned char const byte = 'x';
    EXPECT_EQ(input->Write(&byte, 1), 0u);
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(EIO));
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_EQ(Errors(log)[0], "ERROR: Writing to input stream not allowed.");
    reader->SetReadTimeout(0);
    EXPECT_EQ(input->Read2(buffer.data(), 1), -1);
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(ETIMEDOUT));

    // The connection's end cuts a line with 0x80300040.
    ASSERT_TRUE(WriteText(writer.get(), "cut"));
    writer->Close();
    reader->SetReadTimeout(10);
    EXPECT_FALSE(input->ReadLine(line, sizeof line));
    EXPECT_EQ(LastCode(), 0x80300040u);
}

TEST(TcpStream, DeadlineEndsReadsThatKeepWaiting)
{
    using std::chrono::steady_clock;
    for (int nReadTimeout : {10, -1}) {
        CObjectPtr<CTCPStream> writer, reader;
        ASSERT_TRUE(CTCPStream::CreatePair(writer, reader));
        reader->SetReadTimeout(nReadTimeout);
        EXPECT_FALSE(reader->HasDeadline());
        reader->SetDeadline(300);
        EXPECT_TRUE(reader->HasDeadline());
        ASSERT_TRUE(WriteText(writer.get(), "a"));
        EXPECT_EQ(ReadAllText(reader.get(), 1), "a");

        CLogCapture log;
        unsigned char buffer[16];
        auto const start = steady_clock::now();
        EXPECT_EQ(reader->Read2(buffer, sizeof buffer), -1);
        double const dSeconds = std::chrono::duration<double>(steady_clock::now() - start).count();
        EXPECT_EQ(LastCode(), static_cast<uint32_t>(ETIMEDOUT));
        EXPECT_GT(dSeconds, 0.1);
        EXPECT_LT(dSeconds, 5.0);
        // Past the deadline even waiting data is not read any more.
        ASSERT_TRUE(WriteText(writer.get(), "b"));
        EXPECT_EQ(reader->Read2(buffer, sizeof buffer), -1);
        EXPECT_EQ(LastCode(), static_cast<uint32_t>(ETIMEDOUT));
        std::string const id = "[" + std::to_string(reader->GetConnectionId()) + "] ";
        EXPECT_EQ(Errors(log), (std::vector<std::string>{id + "Timeout during read.", id + "Deadline passed during read."}));
        EXPECT_TRUE(reader->IsValid());

        reader->SetDeadline(-1);
        EXPECT_FALSE(reader->HasDeadline());
        EXPECT_EQ(ReadAllText(reader.get(), 1), "b");
    }
}

TEST(TcpInputStream, TellCountsWhatWasDelivered)
{
    unsigned char data[100];
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<unsigned char>(i);
    CObjectPtr<RUV::CMemoryStream> source = new RUV::CMemoryStream(data, sizeof data);
    CObjectPtr<CTCPInputStream> input = new CTCPInputStream(source.get());
    unsigned char buffer[10];
    ASSERT_EQ(input->Read2(buffer, sizeof buffer), 10);
    EXPECT_EQ(source->Tell(), 100);
    EXPECT_EQ(input->Tell(), 10);
}

} // namespace
