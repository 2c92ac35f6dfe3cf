// Real messages made with openssl at test time (certificates, a CRL, CMS signatures in DER
// and streamed BER, an OCSP request and response): decoded and encoded again, compared
// with the input, with asn1crypto's DER, and node by node with openssl asn1parse and
// dumpasn1.
#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <libsig/asn1/sigasn1xml.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace sigtest;
using RUV::CObjectPtr;
using SIG::CDataValue;

namespace {

std::string Script()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/asn1_peer.py");
}

std::string Peer(std::string const& args, int* pStatus)
{
    return vorlex_test::RunCommand(vorlex_test::Python() + " " + Script() + " " + args + " 2>&1", pStatus);
}

bool HavePeers(std::string& why)
{
    int status = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import asn1crypto' 2>/dev/null", &status);
    if (status != 0)
        why = "python3-asn1crypto is not installed";
    else if (!vorlex_test::HaveTool("openssl"))
        why = "openssl is not installed";
    else if (!vorlex_test::HaveTool("dumpasn1"))
        why = "dumpasn1 is not installed";
    return why.empty();
}

// The files that the script made, one a line.
std::vector<std::string> MakeFixtures(std::string const& folder)
{
    int status = 0;
    std::string const out = Peer("make " + folder + " 30 3", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> files;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            files.push_back(line);
    return files;
}

// Our tree as asn1parse lists it: depth, cons or prim, class letter, tag number.
void Nodes(CDataValue* p, int depth, std::string& out)
{
    static char const letters[] = {'u', 'a', 'c', 'p'};
    if (auto* s = RUV::ObjectCast<SIG::CStructValue*>(p)) {
        out += std::to_string(depth) + " cons " + letters[(s->GetClass() >> 6) & 3] + " " +
               std::to_string(p->GetTag()) + "\n";
        for (int i = 0; i < p->GetCount(); ++i)
            Nodes(p->GetAt(i), depth + 1, out);
        return;
    }
    int cls = 0;
    if (auto* s = RUV::ObjectCast<SIG::CStringValue*>(p))
        cls = s->GetClass();
    out += std::to_string(depth) + " prim " + letters[(cls >> 6) & 3] + " " + std::to_string(p->GetTag()) + "\n";
}

int CountNodes(CDataValue* p)
{
    int n = 1;
    for (int i = 0; i < p->GetCount(); ++i)
        n += CountNodes(p->GetAt(i));
    return n;
}

} // namespace

TEST(Asn1Peers, RealMessagesRoundTrip)
{
    std::string why;
    if (!HavePeers(why))
        GTEST_SKIP() << why;
    std::string const folder = vorlex_test::NewScratchFolder("asn1");
    std::vector<std::string> const files = MakeFixtures(folder);
    ASSERT_GE(files.size(), 10u);
    for (std::string const& path : files) {
        std::string const data = vorlex_test::ReadFile(path);
        ASSERT_FALSE(data.empty()) << path;
        SIG::CMessage message(data.data(), data.size());
        CObjectPtr<CDataValue> p = message.Decode();
        ASSERT_NE(p, nullptr) << path;
        EXPECT_EQ(LastCode(), 0u) << path;
        EXPECT_EQ(message.GetReadPosition(), static_cast<int>(data.size())) << path;
        Bytes const der = Encode(p);
        bool const bBer = path.size() > 4 && path.substr(path.size() - 4) == ".ber";
        std::string compared = path;
        if (bBer) {
            // Indefinite lengths and constructed strings: asn1crypto's DER of the message.
            EXPECT_FALSE(message.IsDefiniteForm()) << path;
            int status = 0;
            std::string const out = Peer("forcedump " + path, &status);
            ASSERT_EQ(status, 0) << out;
            compared = path + ".peer";
            EXPECT_EQ(std::string(der.begin(), der.end()), vorlex_test::ReadFile(compared)) << path;
        } else {
            EXPECT_TRUE(message.IsDefiniteForm()) << path;
            EXPECT_EQ(std::string(der.begin(), der.end()), data) << path;
        }
        // The same nodes, in the same order, as openssl and dumpasn1 see them.
        std::string ours;
        Nodes(p, 0, ours);
        int status = 0;
        std::string const theirs = Peer("nodes " + compared, &status);
        EXPECT_EQ(status, 0) << theirs;
        EXPECT_EQ(ours, theirs) << path;
        std::string const count = Peer("dumpasn1 " + compared, &status);
        EXPECT_EQ(std::to_string(CountNodes(p)) + "\n", count) << path;

        // The scanner finds the same end, and the dump writes something for every node.
        SIG::CScanner scanner;
        EXPECT_EQ(scanner.SkipValue(data.data(), data.size()),
                  reinterpret_cast<unsigned char const*>(data.data()) + data.size())
            << path;
        CObjectPtr<RUV::CMemoryStream> pOut = new RUV::CMemoryStream();
        {
            SIG::CToXMLConverter converter(pOut.get());
            EXPECT_TRUE(p->Visit(&converter));
        }
        EXPECT_GT(pOut->GetLength(), static_cast<int64_t>(CountNodes(p)) * 8) << path;
    }
}
