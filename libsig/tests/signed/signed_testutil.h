// Helpers of the SignedData and configuration tests: the certificates and keys the peer
// script makes once per test program run, certificate objects over their DER files, and
// running openssl in the fixture folder.
#pragma once

#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <libsig/cert/sigcertificate.h>

#include <string>

namespace sigtest {

inline std::string PeerScript()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/signed_peer.py");
}

// Runs the peer script; stderr goes with the output.
inline std::string SignedPeer(std::string const& args, int* pStatus = nullptr)
{
    return vorlex_test::RunCommand(vorlex_test::Python() + " " + PeerScript() + " " + args + " 2>&1", pStatus);
}

// The folder with the fixtures of signed_peer.py make, or empty with the reason.
inline std::string const& FixtureFolder(std::string* pWhy = nullptr)
{
    static std::string s_why;
    static std::string const s_folder = [] {
        int status = 0;
        vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import asn1crypto' 2>/dev/null", &status);
        if (status != 0) {
            s_why = "python3-asn1crypto is not installed";
            return std::string();
        }
        if (!vorlex_test::HaveTool("openssl")) {
            s_why = "openssl is not installed";
            return std::string();
        }
        std::string const folder = vorlex_test::NewScratchFolder("signed");
        std::string const out = SignedPeer("make " + vorlex_test::ShellQuote(folder), &status);
        if (status != 0) {
            s_why = "making the fixtures failed: " + out;
            return std::string();
        }
        return folder;
    }();
    if (pWhy)
        *pWhy = s_why;
    return s_folder;
}

inline std::string Fixture(std::string const& name)
{
    return FixtureFolder() + "/" + name;
}

// Runs a shell command in the fixture folder; its output with stderr.
inline std::string InFixtures(std::string const& command, int* pStatus = nullptr)
{
    return vorlex_test::RunCommand("cd " + vorlex_test::ShellQuote(FixtureFolder()) + " && " + command + " 2>&1",
                                   pStatus);
}

inline Bytes ReadBytes(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

inline void WriteBytes(std::string const& path, Bytes const& b)
{
    vorlex_test::WriteFile(path, std::string(b.begin(), b.end()));
}

// A certificate over the DER of a fixture ("leaf.der").
inline RUV::CObjectPtr<SIG::CEmbeddedCertificate> LoadCertificate(std::string const& name)
{
    Bytes const der = ReadBytes(Fixture(name));
    RUV::CObjectPtr<SIG::CDataValue> const pValue = new SIG::CEncodedValue(der.data(), der.size());
    return new SIG::CEmbeddedCertificate(pValue);
}

inline std::string LowerHex(unsigned char const* p, size_t n)
{
    static char const kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kDigits[p[i] >> 4]);
        out.push_back(kDigits[p[i] & 15]);
    }
    return out;
}

inline std::string LowerHex(SIG::CDataValue const* p)
{
    return p ? LowerHex(p->GetData(), p->GetData() ? p->GetSize() : 0) : "none";
}

// The SHA-1 fingerprint in lower-case hexadecimal; "none" for no certificate.
inline std::string Fingerprint(SIG::CCertificate const* p)
{
    if (!p)
        return "none";
    RUV::CObjectPtr<SIG::CDataValue> const pFP = p->GetSha1FP();
    return LowerHex(pFP);
}

} // namespace sigtest
