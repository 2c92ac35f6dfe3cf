// The OCSP request: its DER beside "openssl ocsp -reqin -req_text" and openssl's own CertID,
// the nonce, the refusals, and the signed form checked in python.
#include "revoke/ocsp_testutil.h"

#include <libsig/revoke/sigocsp.h>

#include <gtest/gtest.h>

#include <string>

using namespace ocsptest;
using sigtest::Bytes;
using RUV::CObjectPtr;

namespace {

using TValue = CObjectPtr<SIG::CDataValue>;

// Gives a null pointer for a null parent or an index past the end, so nested calls can walk down a
// tree and a missing level passes through to the outermost result. The index must not be negative.
TValue At(SIG::CDataValue* p, int n)
{
    return p && n < p->GetCount() ? TValue(p->GetAt(n)) : TValue();
}

CObjectPtr<SIG::COCSPRequest> Request(SIG::BuiltIn::CSession* pSession, TCert const& pCert, TCert const& pIssuer)
{
    return new SIG::COCSPRequest(pSession, pCert, pIssuer);
}

// Numbers its files, so requests printed by one process do not overwrite one another.
std::string ReqText(Bytes const& der)
{
    static int s_nCounter = 0;
    std::string const path = vorlex_test::TempDir() + "/request" + std::to_string(++s_nCounter) + ".der";
    WriteBytes(path, der);
    return CResponder::Get().Run("openssl ocsp -reqin " + vorlex_test::ShellQuote(path) + " -req_text");
}

// The CertID openssl puts into its own request for the certificate.
Bytes OpensslCertID(std::string const& cert)
{
    std::string const path = vorlex_test::TempDir() + "/openssl-request.der";
    CResponder::Get().Run("openssl ocsp -issuer ca.pem -cert " + cert + ".pem -no_nonce -reqout " +
                          vorlex_test::ShellQuote(path));
    // The request was made with -no_nonce, but the comparison needs only its CertID. The four
    // steps down lead from the request to tbsRequest, requestList, the first Request and its
    // CertID.
    TValue const p = sigtest::Decode(ReadBytes(path));
    return sigtest::Encode(At(At(At(At(p, 0), 0), 0), 0));
}

// Decodes the encoded request afresh and checks that tree, so the bytes that would be sent are
// what is judged. OpenSSL serves as a second opinion, for the CertID alone and for the request as
// a whole.
TEST(OCSPRequest, LayoutMatchesOpensslsCertIDAndReadsBack)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pCert = Certificate("good");
    TCert const pIssuer = Certificate("ca");
    ASSERT_TRUE(pCert && pIssuer);
    sigtest::SetStaleError();
    CObjectPtr<SIG::COCSPRequest> const pRequest = Request(pSession, pCert, pIssuer);
    ASSERT_TRUE(pRequest.IsValid());
    EXPECT_EQ(sigtest::LastCode(), 0u);

    Bytes const der = sigtest::Encode(pRequest.get());
    TValue const pDecoded = sigtest::Decode(der);
    TValue const pTbs = At(pDecoded, 0);
    // A single child means that there is no optionalSignature.
    ASSERT_EQ(pDecoded->GetCount(), 1);
    ASSERT_EQ(pTbs->GetCount(), 2); // requestList and [2]; no version, no requestorName
    TValue const pCertID = At(At(At(pTbs, 0), 0), 0);
    ASSERT_EQ(At(At(pTbs, 0), 0)->GetCount(), 1); // reqCert only
    // Compares the complete encoding, so hash algorithm, both issuer hashes and the serial number
    // must agree at once.
    EXPECT_EQ(sigtest::Encode(pCertID), OpensslCertID("good"));
    TValue const pAlgorithm = At(pCertID, 0);
    // The identifier of SHA-1, which is why the issuer's name hash and key hash below have 20
    // bytes each.
    EXPECT_TRUE(At(pAlgorithm, 0)->EqualsOID("1.3.14.3.2.26"));
    // The parameters are an explicit NULL and are not left out; omitting them would change the
    // encoding that is compared with openssl's.
    EXPECT_EQ(At(pAlgorithm, 1)->GetTag(), SIG::eTagNull);
    EXPECT_EQ(At(pCertID, 1)->GetSize(), 20u);
    EXPECT_EQ(At(pCertID, 2)->GetSize(), 20u);

    // The steps lead from the [2] wrapper to the list of extensions and then to the first of them.
    TValue const pExtension = At(At(At(pTbs, 1), 0), 0);
    EXPECT_EQ(At(pTbs, 1)->GetTag(), 2);
    ASSERT_EQ(pExtension->GetCount(), 2); // no critical flag
    EXPECT_TRUE(At(pExtension, 0)->EqualsOID("1.3.6.1.5.5.7.48.1.2"));
    EXPECT_EQ(At(pExtension, 1)->GetSize(), SIG::COCSPRequest::kNonceSize);
    ASSERT_NE(pRequest->GetNonce(), nullptr);
    // GetNonce has to give the bytes that were really sent, because the answer's nonce is compared
    // with that value.
    EXPECT_EQ(sigtest::ToHex(pRequest->GetNonce()->GetData(), pRequest->GetNonce()->GetSize()),
              sigtest::ToHex(At(pExtension, 1)->GetData(), At(pExtension, 1)->GetSize()));

    std::string const text = ReqText(der);
    EXPECT_NE(text.find("Hash Algorithm: sha1"), std::string::npos) << text;
    EXPECT_NE(text.find("Serial Number: 1001"), std::string::npos) << text;
    EXPECT_NE(text.find("OCSP Nonce"), std::string::npos) << text;
    EXPECT_EQ(text.find("Requestor Name"), std::string::npos) << text;
}

TEST(OCSPRequest, NonceDiffersBetweenRequests)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pCert = Certificate("good");
    TCert const pIssuer = Certificate("ca");
    CObjectPtr<SIG::COCSPRequest> const pA = Request(pSession, pCert, pIssuer);
    CObjectPtr<SIG::COCSPRequest> const pB = Request(pSession, pCert, pIssuer);
    ASSERT_TRUE(pA.IsValid() && pB.IsValid());
    // Certificate and issuer are the same for both, so only the nonce can tell the requests apart.
    // Reading 18 bytes requires kNonceSize to be no smaller than that.
    EXPECT_NE(sigtest::ToHex(pA->GetNonce()->GetData(), 18), sigtest::ToHex(pB->GetNonce()->GetData(), 18));
}

// The constructor cannot return a failure. It leaves an object that exists but is not valid, and
// puts the reason into the last error.
TEST(OCSPRequest, NullArgumentsLeaveAnInvalidRequest)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pCert = Certificate("good");
    struct SCase {
        SIG::CCertificate* pCert;
        SIG::CCertificate* pIssuer;
    } const cases[] = {{pCert, nullptr}, {nullptr, pCert}, {nullptr, nullptr}};
    for (auto const& c : cases) {
        CObjectPtr<SIG::COCSPRequest> const pRequest = new SIG::COCSPRequest(pSession, c.pCert, c.pIssuer);
        // The pointer itself is not null here, so IsValid has to ask the object as well.
        EXPECT_FALSE(pRequest.IsValid());
        EXPECT_EQ(sigtest::LastCode(), 0x80300103u);
        EXPECT_EQ(sigtest::LastMessage(), "Certificate and issuer must not be null.");
        // Without a nonce the getter gives null, so the request has to be checked for validity
        // before its nonce is used.
        EXPECT_EQ(pRequest->GetNonce(), nullptr);
    }
}

// Sign changes the request in place: it adds the requestor name to the part being signed and
// appends the signature with the signer's certificate.
TEST(OCSPRequest, SignedOnceWithRequestorNameAndOneCertificate)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pSigner = SignerCertificate();
    TCert const pIssuer = Certificate("ca");
    ASSERT_TRUE(pSigner && pIssuer);
    CObjectPtr<SIG::COCSPRequest> const pRequest = Request(pSession, pSigner, pIssuer);
    // Has to be encoded before Sign, since afterwards the unsigned form can no longer be had from
    // the object.
    Bytes const unsignedDer = sigtest::Encode(pRequest.get());
    ASSERT_TRUE(pRequest->Sign(pSession, pSigner));
    Bytes const der = sigtest::Encode(pRequest.get());
    EXPECT_FALSE(pRequest->Sign(pSession, pSigner)); // never twice
    // The refused second call must leave the bytes alone; a change inside the signed part would
    // break the existing signature.
    EXPECT_EQ(sigtest::Encode(pRequest.get()), der);

    TValue const pDecoded = sigtest::Decode(der);
    ASSERT_EQ(pDecoded->GetCount(), 2);
    TValue const pTbs = At(pDecoded, 0);
    // The requestor name now comes first, so requestList moves from index 0 to 1 and the
    // extensions to 2.
    ASSERT_EQ(pTbs->GetCount(), 3);
    EXPECT_EQ(At(pTbs, 0)->GetTag(), 1);
    // Tag 4 is the directoryName choice of a GeneralName; inside it stands the signer's subject.
    EXPECT_EQ(At(At(pTbs, 0), 0)->GetTag(), 4);
    EXPECT_EQ(sigtest::Encode(At(At(At(pTbs, 0), 0), 0)), sigtest::Encode(pSigner->GetSubject()));
    TValue const pSignature = At(At(pDecoded, 1), 0);
    EXPECT_EQ(At(pDecoded, 1)->GetTag(), 0);
    // Algorithm, signature bits and the [0] wrapper with the certificates.
    ASSERT_EQ(pSignature->GetCount(), 3);
    EXPECT_EQ(At(pSignature, 1)->GetTag(), SIG::eTagBitString);
    ASSERT_EQ(At(At(pSignature, 2), 0)->GetCount(), 1); // no chain
    EXPECT_EQ(sigtest::Encode(At(At(At(pSignature, 2), 0), 0)),
              Bytes(pSigner->GetDataValue()->GetData(), pSigner->GetDataValue()->GetData() + pSigner->GetDataValue()->GetSize()));
    // The nonce and CertID are those of the unsigned request.
    EXPECT_EQ(sigtest::Encode(At(pTbs, 1)), sigtest::Encode(At(At(sigtest::Decode(unsignedDer), 0), 0)));

    std::string const path = vorlex_test::TempDir() + "/signed-request.der";
    WriteBytes(path, der);
    // The signature is verified by the Python peer and not by the library that made it. The error
    // stream is merged in, so a failure there shows up in the test's message.
    std::string const checked = vorlex_test::RunCommand(vorlex_test::Python() + " " + Peer() + " checksig " +
                                                        vorlex_test::ShellQuote(path) + " 2>&1");
    EXPECT_NE(checked.find("signature ok"), std::string::npos) << checked;
    EXPECT_NE(checked.find("requestor Revoke Test good"), std::string::npos) << checked;
    std::string const text = ReqText(der);
    EXPECT_NE(text.find("Requestor Name: DirName:"), std::string::npos) << text;
    EXPECT_NE(text.find("sha256WithRSAEncryption"), std::string::npos) << text;
}

// A failed Sign must not leave a half-changed request, such as one with a requestor name but no
// signature.
TEST(OCSPRequest, SignWithoutKeyLeavesTheRequestUnsigned)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pCert = Certificate("good"); // no key
    TCert const pIssuer = Certificate("ca");
    CObjectPtr<SIG::COCSPRequest> const pRequest = Request(pSession, pCert, pIssuer);
    // The reference for the comparison at the end, which shows that none of the three failed calls
    // left a trace.
    Bytes const before = sigtest::Encode(pRequest.get());
    EXPECT_FALSE(pRequest->Sign(pSession, pCert));
    EXPECT_FALSE(pRequest->Sign(nullptr, pCert));
    EXPECT_FALSE(pRequest->Sign(pSession, nullptr));
    EXPECT_EQ(sigtest::Encode(pRequest.get()), before);
}

} // namespace
