// Helpers of the visible-signature tests: the fixtures of pdfsign_widget_fixtures.py,
// the test key, signing a file with a set-up, pikepdf and mutool queries of the first
// field, pdfsig validity, the ink of pdftoppm renders and a python http.server.
#pragma once

#include <libsign/signer/pdfsign_signer.h>

#include "document/vorlex_c_impl.h"

#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <vorlex_test_env.h>
#include <vorlex_test_httpserver.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace widgettest {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;


// The lambda initialises a function-local static, so the Python script runs once per process and
// later calls return the same folder. A failed run gives the empty string, which WIDGET_NEED_PEERS
// turns into a skip.
inline std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("widget-fixtures");
        int status = 0;
        std::string const out = RunCommand("/usr/bin/python3 " +
                                               ShellQuote(vorlex_test::SourceDir() + "/pdfsign_widget_fixtures.py") +
                                               " " + ShellQuote(folder) + " 2>&1",
                                           &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

inline std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test go on. The tools are asked for first, so a missing one
// skips the test without generating the fixtures.
#define WIDGET_NEED_PEERS()                                                                                              \
    do {                                                                                                          \
        if (!vorlex_test::HaveTool("pdfsig") || !vorlex_test::HaveTool("mutool") ||                               \
            !vorlex_test::HaveTool("pdftoppm") || Fixtures().empty())                                             \
            GTEST_SKIP() << "needs pdfsig, certutil, mutool, pdftoppm, openssl and /usr/bin/python3 with pikepdf " \
                            "and PIL";                                                                           \
    } while (0)

// Widens byte by byte without decoding UTF-8. The step through unsigned char matters where char is
// signed: the byte 0xE9 becomes 0x00E9, while a direct conversion would sign-extend it to 0xFFE9.
inline PDFSIGN::TText T(char const* sz)
{
    PDFSIGN::TText text;
    for (; *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

// Holds the session next to the configuration made from it. Members are destroyed in reverse
// order, so pConfig lets go before pSession does.
struct SKey {
    RUV::CObjectPtr<SIG::CSession> pSession;
    RUV::CObjectPtr<SIG::CSignatureConfiguration> pConfig;

    SKey()
    {
        // Kept in its concrete type because CreateSignatureFromCertificate is called on it below;
        // pSession stores the same object under its base type.
        RUV::CObjectPtr<SIG::BuiltIn::CSession> const pBuiltIn(new SIG::BuiltIn::CSession());
        pSession = pBuiltIn.get();
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pP12(
            new RUV::CFileStream(Fixture("signer.p12").c_str(), RUV::CFileStream::eRead));
        pConfig = pBuiltIn->CreateSignatureFromCertificate(pP12, vorlex_test::U8("secret").data());
    }
};

// Results of one Sign call. It belongs to the test, since the signer reports to the handler by
// address and the test reads the records after the signer is gone. bSaved stays false when Sign
// stops before SaveAs.
struct SRun {
    bool bSaved = false;
    vorlex_test::CRecordingHandler handler;
};

using TSetUp = std::function<void(PDFSIGN::CSigner&)>;

// ASSERT_TRUE needs a function returning void, hence the result in run. A failed Open leaves this
// function only, so callers have to look at run.bSaved. The set-up runs before Open, on a signer
// without a document.
inline void Sign(std::string const& input, std::string const& output, SRun& run, TSetUp const& setUp)
{
    PDFSIGN::CSigner signer(&run.handler, {}, {});
    setUp(signer);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    PDF::CTextString password;
    ASSERT_TRUE(signer.Open(pIn.get(), password));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
        new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    run.bSaved = signer.SaveAs(pOut, RUV::CObjectPtr<TVorlexPdf_Encryption>(), password);
    signer.Close();
}

// A Python expression over the pikepdf document "pdf" with "w" the first field's widget.
inline std::string Inspect(std::string const& path, std::string const& expression)
{
    // The expression gets parentheses of its own inside print, so "1, 2" prints as the tuple (1,
    // 2). Expressions may use nums, which turns an array such as [0, 0, 100.50] into "0 0 100.5".
    std::string const script = "import pikepdf\npdf = pikepdf.open(" + ShellQuote(path) +
                               ")\nw = pdf.Root.AcroForm.Fields[0]\n"
                               "def nums(a):\n    return ' '.join('%g' % float(x) for x in a)\n"
                               "print((" + expression + "))\n";
    std::string const file = vorlex_test::ScratchPath("widget_query.py");
    vorlex_test::WriteFile(file, script);
    // With stderr joined in, a Python exception comes back as the result and shows up in the
    // test's failed comparison.
    return RunCommand("/usr/bin/python3 " + ShellQuote(file) + " 2>&1");
}

// mutool show of a path below the first field (mutool counts array elements from 1).
inline std::string Show(std::string const& path, std::string const& below, bool bStream = false)
{
    return RunCommand(std::string("mutool show ") + (bStream ? "-b " : "") + ShellQuote(path) +
                      " trailer/Root/AcroForm/Fields/1/" + below + " 2>&1");
}

// The numbers of what mutool show prints for a path below the first field, as "%g" words.
inline std::string ShowNumbers(std::string const& path, std::string const& below)
{
    std::istringstream in(Show(path, below));
    std::string word;
    std::string out;
    while (in >> word) {
        char* pEnd = nullptr;
        double const v = std::strtod(word.c_str(), &pEnd);
        // Skips words that are not wholly a number, such as brackets and names: "[ 0 0 100.50 40
        // ]" ends as "0 0 100.5 40". An indirect reference "5 0 R" still contributes "5 0".
        if (pEnd == word.c_str() || *pEnd)
            continue;
        char sz[32];
        std::snprintf(sz, sizeof sz, "%g", v);
        out += (out.empty() ? "" : " ") + std::string(sz);
    }
    return out;
}

inline int Count(std::string const& text, std::string const& what)
{
    int n = 0;
    // Moves on by one character after a hit, so overlapping hits count too: "aa" occurs twice in
    // "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The whole-document line is expected once whatever nSignatures is: with several signatures, each
// later one is appended behind the earlier, and just the last covers the file to its end.
inline void ExpectValid(std::string const& path, int nSignatures)
{
    std::string const report =
        RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + Fixture("nss")) + " " + ShellQuote(path) + " 2>&1");
    EXPECT_EQ(Count(report, "Signature Validation: Signature is Valid."), nSignatures) << report;
    EXPECT_EQ(Count(report, "Total document signed"), 1) << report;
}

// The ink of a 72 dpi render lies inside the widget's rectangle (in display pixels,
// one pixel of antialiasing allowed) and covers at least that part of it.
inline void ExpectInkInsideRect(std::string const& path, double dMinCover = 0.5)
{
    // The script's ink mode answers in one line, "ink" with four numbers and then "rect" with
    // four, each as left, top, right, bottom.
    std::string const out = RunCommand("/usr/bin/python3 " +
                                       ShellQuote(vorlex_test::SourceDir() + "/pdfsign_widget_fixtures.py") +
                                       " ink " + ShellQuote(path) + " 2>&1");
    std::istringstream in(out);
    std::string word;
    double ink[4] = {};
    double rect[4] = {};
    in >> word;
    ASSERT_EQ(word, "ink") << out;
    for (double& v : ink)
        in >> v;
    // One test covers the four reads above, because a stream that failed once stays failed.
    ASSERT_TRUE(in) << "no ink: " << out;
    in >> word;
    ASSERT_EQ(word, "rect") << out;
    for (double& v : rect)
        in >> v;
    // The bounds are rounded outwards before the extra pixel is added: a left edge at 10.4 allows
    // ink from 9, a right edge at 110.4 allows it up to 112.
    EXPECT_GE(ink[0], std::floor(rect[0]) - 1) << out;
    EXPECT_GE(ink[1], std::floor(rect[1]) - 1) << out;
    EXPECT_LE(ink[2], std::ceil(rect[2]) + 1) << out;
    EXPECT_LE(ink[3], std::ceil(rect[3]) + 1) << out;
    // Compares bounding boxes, not painted pixels. For a 100 by 40 rectangle and 0.5 the box of
    // the ink has to measure at least 2000 square pixels.
    EXPECT_GE((ink[2] - ink[0]) * (ink[3] - ink[1]), dMinCover * (rect[2] - rect[0]) * (rect[3] - rect[1])) << out;
}

inline std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath(name);
}

using vorlex_test::CDeadPort;

// python3 -m http.server over the folder on 127.0.0.1 for the scope; with bTls the
// fixture script serves it over https with the certificate of its tls/ folder. Either
// picks its port itself.
class CHttpServer {
public:
    // Command is static, so it can be called here while the members are still being initialised.
    explicit CHttpServer(std::string const& folder, bool bTls = false)
        : m_server(folder, Command(bTls)), m_bTls(bTls)
    {
    }

    bool IsUp() const { return m_server.IsUp(); }
    std::string Url(std::string const& name) const
    {
        return std::string(m_bTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_server.Port()) + "/" + name;
    }

private:
    static std::string Command(bool bTls)
    {
        // Port 0 lets the system choose a free port, and -u keeps Python from holding back the
        // start line in which http.server names it. The served folder is the process's working
        // directory, as is the "." of the TLS command below.
        if (!bTls)
            return "/usr/bin/python3 -u -m http.server --bind 127.0.0.1 0";
        return "/usr/bin/python3 -u " + ShellQuote(vorlex_test::SourceDir() + "/pdfsign_widget_fixtures.py") +
               " serve-tls . 0 " + ShellQuote(Fixture("tls/server.pem")) + " " + ShellQuote(Fixture("tls/server.key"));
    }

    vorlex_test::CFolderHttpServer m_server;
    bool m_bTls;
};

} // namespace widgettest
