// Library initialisation and the library-wide settings: version and producer getters,
// the proxy with its checks, HTTP client handlers on the default TLS context, the usage
// telemetry switch and service, and font directories.
#include "capi_testutil.h"
#include "frame/capi_usage.h"

#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>

#include <duzuru/system/ruvlibrary.h>
#include <duzuru/net/ruvssl.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using capitest::LastMessage;
using capitest::U;
using capitest::W;

// Runs a getter with a null buffer, a buffer of the exact size and one unit less, in a
// buffer filled with a marker, and checks the convention: exact (too small writes
// nothing and gives 0) or cut (too small writes what fits, unterminated, count <= size).
template <class C, class F>
void CheckGetter(F getter, std::basic_string<C> const& expected, bool bExact)
{
    size_t const n = expected.size() + 1;
    EXPECT_EQ(getter(nullptr, 0), n);
    std::vector<C> buffer(n + 4, C('#'));
    EXPECT_EQ(getter(buffer.data(), n), n);
    EXPECT_EQ(std::basic_string<C>(buffer.data()), expected);
    std::fill(buffer.begin(), buffer.end(), C('#'));
    size_t const nSmall = getter(buffer.data(), n - 1);
    if (bExact) {
        EXPECT_EQ(nSmall, 0u);
        EXPECT_EQ(buffer[0], C('#'));
    } else {
        EXPECT_LE(nSmall, n - 1);
        EXPECT_EQ(std::basic_string<C>(buffer.data(), nSmall), expected.substr(0, nSmall));
        EXPECT_EQ(buffer[n - 1], C('#')) << "no terminator after the cut text";
    }
}

size_t VersionA(char* p, size_t n)
{
    return Vorlex_Sdk_GetVersionA(p, n);
}
size_t VersionW(char16_t* p, size_t n)
{
    return Vorlex_Sdk_GetVersionW(reinterpret_cast<unsigned short*>(p), n);
}
size_t ProducerA(char* p, size_t n)
{
    return Vorlex_Sdk_GetProducerFullNameA(p, n);
}
size_t ProducerW(char16_t* p, size_t n)
{
    return Vorlex_Sdk_GetProducerFullNameW(reinterpret_cast<unsigned short*>(p), n);
}
size_t ProxyA(char* p, size_t n)
{
    return Vorlex_Sdk_GetProxyA(p, n);
}
size_t ProxyW(char16_t* p, size_t n)
{
    return Vorlex_Sdk_GetProxyW(reinterpret_cast<unsigned short*>(p), n);
}

// The library initialised for one test. A guard rather than a fixture: the suite CApiSdk
// also holds a plain test of capi_containers_test.cpp, and one program holds both.
class CSdkSession {
public:
    CSdkSession() { Vorlex_Initialize(); }
    ~CSdkSession()
    {
        Vorlex_Sdk_SetProxyA(nullptr);
        Vorlex_Uninitialize();
    }
    CSdkSession(CSdkSession const&) = delete;
    CSdkSession& operator=(CSdkSession const&) = delete;
};

TEST(CApiSdk, VersionAndProducerGetters)
{
    CSdkSession session;
    // These getters leave the last error alone.
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, "kept");
    CheckGetter<char>(VersionA, "1.14.0.0", true);
    CheckGetter<char16_t>(VersionW, u"1.14.0.0", true);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Retry);

    ASSERT_EQ(Vorlex_Sdk_SetProducerSuffixW(W(U("Suffix 7"))), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, "kept");
    CheckGetter<char16_t>(ProducerW, u"Vorlex SDK Suffix 7", true);
    CheckGetter<char>(ProducerA, "Vorlex SDK Suffix 7", false);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Retry);
    ASSERT_EQ(Vorlex_Sdk_SetProducerSuffixA(nullptr), 1);
    CheckGetter<char16_t>(ProducerW, u"Vorlex SDK", true);
}

TEST(CApiSdk, ProxyChecks)
{
    CSdkSession session;
    struct TCase {
        char const* proxy;
        char const* message; // null: accepted
    } const cases[] = {
        {"proxy.example.com:8080", "Invalid proxy URL: The scheme is missing."},
        {"//proxy.example.com:8080", "Invalid proxy URL: The scheme is missing."},
        {"127.0.0.1:3128", "Invalid proxy URL: The scheme is missing."},
        {"ftp://proxy.example.com", "Invalid proxy URL: The scheme must be http or https."},
        {"HTTP://proxy.example.com", "Invalid proxy URL: The scheme must be http or https."},
        {"http:proxy", "Invalid proxy URL: The host is missing."},
        {"http://", "Invalid proxy URL: The host is missing."},
        {"http://proxy.example.com:8080/a", "Invalid proxy URL: The URL must not have a path."},
        {"http://proxy.example.com?x=1", "Invalid proxy URL: The URL must not have a query."},
        {"http://proxy.example.com#top", "Invalid proxy URL: The URL must not have a fragment."},
        {"http://proxy.example.com:8080/", nullptr},
        {"http://proxy.example.com:8080", nullptr},
        {"https://user:secret@proxy.example.com", nullptr},
    };
    for (TCase const& c : cases) {
        for (bool bWide : {false, true}) {
            SCOPED_TRACE(std::string(c.proxy) + (bWide ? " (W)" : " (A)"));
            Vorlex_Sdk_SetProxyA(nullptr);
            int const r = bWide ? Vorlex_Sdk_SetProxyW(W(U(c.proxy))) : Vorlex_Sdk_SetProxyA(c.proxy);
            char stored[256] = {};
            size_t const n = Vorlex_Sdk_GetProxyA(stored, sizeof stored);
            if (c.message) {
                EXPECT_EQ(r, 0);
                Vorlex_Sdk_SetProxyA("http://other:1");
                Vorlex_Sdk_SetProxyA(c.proxy);
                EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
                EXPECT_EQ(LastMessage(), c.message);
                EXPECT_EQ(n, 0u);
                // A refused proxy leaves the one set before.
                stored[0] = 0;
                Vorlex_Sdk_GetProxyA(stored, sizeof stored);
                EXPECT_STREQ(stored, "http://other:1");
            } else {
                EXPECT_EQ(r, 1);
                EXPECT_STREQ(stored, c.proxy);
                RUV::CUri proxy;
                EXPECT_TRUE(RUV::CLibrary::GetInstance()->GetProxy(proxy));
                EXPECT_STREQ(proxy.GetText(), c.proxy);
            }
        }
    }
}

TEST(CApiSdk, ProxyGetters)
{
    CSdkSession session;
    ASSERT_EQ(Vorlex_Sdk_SetProxyA("http://user:pw@proxy.example.com:3128"), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    CheckGetter<char>(ProxyA, "http://user:pw@proxy.example.com:3128", true);
    CheckGetter<char16_t>(ProxyW, u"http://user:pw@proxy.example.com:3128", false);

    // Both clear the last error, with and without a proxy.
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, nullptr);
    Vorlex_Sdk_GetProxyW(nullptr, 0);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    ASSERT_EQ(Vorlex_Sdk_SetProxyA(nullptr), 1);
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, nullptr);
    char sz[8] = "x";
    EXPECT_EQ(Vorlex_Sdk_GetProxyA(sz, sizeof sz), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, nullptr);
    EXPECT_EQ(Vorlex_Sdk_GetProxyW(nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_EQ(Vorlex_Sdk_SetProxyW(nullptr), 1);
}

TEST(CApiSdk, LastErrorIsPerThread)
{
    CSdkSession session;
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, "main thread");
    TVorlex_ErrorCode codeThere = -1;
    std::string messageThere;
    std::thread([&] {
        Vorlex_Sdk_SetProxyA("ftp://x");
        codeThere = Vorlex_GetLastError();
        messageThere = LastMessage();
    }).join();
    EXPECT_EQ(codeThere, eVorlex_Error_IllegalArgument);
    EXPECT_EQ(messageThere, "Invalid proxy URL: The scheme must be http or https.");
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Retry);
    EXPECT_EQ(LastMessage(), "main thread");
}

TEST(CApiSdk, FontDirectories)
{
    CSdkSession session;
    std::string const tmp = std::getenv("PDFTMPDIR");
    std::string const dir = tmp + "/fonts-here";
    std::string const file = tmp + "/not-a-dir.ttf";
    std::filesystem::create_directories(dir);
    std::ofstream(file) << "x";

    struct TCase {
        char const* name;
        std::string path;
        bool bNull;
        int expected;
    } const cases[] = {
        {"directory", dir, false, 1},
        {"regular file", file, false, 0},
        {"missing", tmp + "/missing", false, 0},
        {"empty", "", false, 0},
        {"null", "", true, 0},
    };
    for (TCase const& c : cases) {
        for (bool bWide : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bWide ? " (W)" : " (A)"));
            std::u16string const wide = U(c.path.c_str());
            int const r = bWide ? Vorlex_Sdk_AddFontDirectoryW(c.bNull ? nullptr : W(wide))
                                : Vorlex_Sdk_AddFontDirectoryA(c.bNull ? nullptr : c.path.c_str());
            EXPECT_EQ(r, c.expected);
            if (c.expected) {
                EXPECT_EQ(Vorlex_GetLastError(), 0);
            } else {
                EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_NotFound);
                EXPECT_EQ(LastMessage(), "Directory does not exist.");
            }
        }
    }
    std::vector<std::string> const custom =
        PDF::CLibrary::GetInstance()->GetInstalledFontCollection()->GetCustomFontDirectories();
    EXPECT_EQ(custom, std::vector<std::string>{dir});
}

TEST(CApiSdk, HttpClientHandlersOnTheDefaultContext)
{
    CSdkSession session;
    TVorlex_HttpClientHandler* pFirst = Vorlex_Sdk_GetHttpClientHandler();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    TVorlex_HttpClientHandler* pSecond = Vorlex_Sdk_GetHttpClientHandler();
    TVorlex_HttpClientHandler* pOwn = Vorlex_HttpClientHandler_New();
    ASSERT_NE(pOwn, nullptr);
    EXPECT_EQ(Vorlex_Equals(pFirst, pSecond), 1);
    EXPECT_EQ(Vorlex_GetHashCode(pFirst), Vorlex_GetHashCode(pSecond));
    EXPECT_EQ(Vorlex_Equals(pFirst, pOwn), 0);
    EXPECT_EQ(Vorlex_Equals(pOwn, pSecond), 0);
    EXPECT_EQ(Vorlex_Equals(pOwn, pOwn), 1);
    TVorlex_StringList* pList = Vorlex_StringList_New();
    EXPECT_EQ(Vorlex_Equals(pFirst, pList), 0);
    EXPECT_EQ(Vorlex_Equals(pList, pFirst), 0);
    Vorlex_Release(pList);

    // A setting made through one default handler is seen through another.
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pSecond), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(pFirst, 0), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pSecond), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_EQ(RUV::CSslContext::GetDefaultContext()->GetSslVerifyServerCertificate(), false);
    // ... but not through a handler of its own.
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pOwn), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(pSecond, 7), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pFirst), 1);

    Vorlex_Release(pFirst);
    Vorlex_Release(pSecond);
    Vorlex_Release(pOwn);
}

TEST(CApiSdk, UsageTrackingSwitchAndService)
{
    CSdkSession session;
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, nullptr);
    EXPECT_EQ(Vorlex_Sdk_GetUsageTracking(), 0) << "off unless switched on";
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, nullptr);
    EXPECT_EQ(Vorlex_Sdk_SetUsageTracking(5), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_EQ(Vorlex_Sdk_GetUsageTracking(), 1);
    EXPECT_EQ(Vorlex_Sdk_SetUsageTracking(0), 1);
    EXPECT_EQ(Vorlex_Sdk_GetUsageTracking(), 0);

    // No service and no key until the caller sets them.
    Analytics::COnlineApi& api = Analytics::CUsageTracker::Instance().GetOnlineApi();
    EXPECT_FALSE(api.GetService().IsComplete());

    char const* szKey = "0123456789abcdef0123456789ABCDEF";
    char const* szIV = "fedcba9876543210";
    struct TCase {
        char const* address;
        char const* key;
        char const* iv;
        char const* message; // null: accepted
    } const cases[] = {
        {"https://events.example.com", szKey, szIV, nullptr},
        {"http://127.0.0.1:8080/", szKey, szIV, nullptr},
        {"events.example.com:443", szKey, szIV, "Invalid service URL: The scheme is missing."},
        {"ftp://events.example.com", szKey, szIV, "Invalid service URL: The scheme must be http or https."},
        {"https://", szKey, szIV, "Invalid service URL: The host is missing."},
        {"https://e.example/ingest", szKey, szIV, "Invalid service URL: The URL must not have a path."},
        {"https://e.example?a", szKey, szIV, "Invalid service URL: The URL must not have a query."},
        {"https://e.example#a", szKey, szIV, "Invalid service URL: The URL must not have a fragment."},
        {"https://joe:pw@e.example", szKey, szIV, "Invalid service URL: The URL must not have user information."},
        {"https://e.example", nullptr, szIV, "Argument key must be 32 hexadecimal digits."},
        {"https://e.example", "0123456789abcdef", szIV, "Argument key must be 32 hexadecimal digits."},
        {"https://e.example", "0123456789abcdef0123456789ABCDEG", szIV, "Argument key must be 32 hexadecimal digits."},
        {"https://e.example", szKey, "", "Argument iv must be 16 hexadecimal digits."},
        {"https://e.example", szKey, "fedcba98765432100", "Argument iv must be 16 hexadecimal digits."},
    };
    for (TCase const& c : cases) {
        for (bool bWide : {false, true}) {
            SCOPED_TRACE(std::string(c.address) + (bWide ? " (W)" : " (A)"));
            ASSERT_EQ(Vorlex_Sdk_SetUsageTrackingServiceA(nullptr, nullptr, nullptr), 1);
            std::u16string const a = U(c.address), k = U(c.key ? c.key : ""), v = U(c.iv ? c.iv : "");
            int const r = bWide ? Vorlex_Sdk_SetUsageTrackingServiceW(W(a), c.key ? W(k) : nullptr, c.iv ? W(v) : nullptr)
                                : Vorlex_Sdk_SetUsageTrackingServiceA(c.address, c.key, c.iv);
            if (c.message) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
                EXPECT_EQ(LastMessage(), c.message);
                EXPECT_FALSE(api.GetService().IsComplete());
            } else {
                EXPECT_EQ(r, 1);
                EXPECT_EQ(Vorlex_GetLastError(), 0);
                Analytics::TServiceSettings const settings = api.GetService();
                ASSERT_TRUE(settings.IsComplete());
                EXPECT_STREQ(settings.baseAddress->GetText(), c.address);
                EXPECT_EQ(settings.key, szKey);
                EXPECT_EQ(settings.iv, szIV);
            }
        }
    }
    // An empty address removes the service.
    ASSERT_EQ(Vorlex_Sdk_SetUsageTrackingServiceA("https://e.example", szKey, szIV), 1);
    ASSERT_EQ(Vorlex_Sdk_SetUsageTrackingServiceA("", nullptr, nullptr), 1);
    EXPECT_FALSE(api.GetService().IsComplete());
}

TEST(CApiInit, StartUpRunsOnceForNestedPairs)
{
    // The sender stops once per process; an earlier test of this program may have done it.
    bool const bSenderRunning = !Analytics::CUsageTracker::Instance().GetSender().IsStopped();
    Vorlex_Initialize();
    EXPECT_EQ(Vorlex_Sdk_GetVersionA(nullptr, 0), 9u);
    unsigned short const szOther[] = {'9', 0};
    RUV::CLibrary::GetInstance()->SetVersion(szOther);
    Vorlex_Initialize();
    EXPECT_EQ(Vorlex_Sdk_GetVersionA(nullptr, 0), 2u) << "the nested initialisation runs nothing";
    Vorlex_Uninitialize();
    EXPECT_EQ(Analytics::CUsageTracker::Instance().GetSender().IsStopped(), !bSenderRunning);
    Vorlex_Uninitialize();
    EXPECT_TRUE(Analytics::CUsageTracker::Instance().GetSender().IsStopped());
    // The settings outlive the uninitialisation; a new start-up sets the version again.
    EXPECT_EQ(Vorlex_Sdk_GetVersionA(nullptr, 0), 2u);
    Vorlex_Initialize();
    EXPECT_EQ(Vorlex_Sdk_GetVersionA(nullptr, 0), 9u);
    Vorlex_Uninitialize();
}

} // namespace
