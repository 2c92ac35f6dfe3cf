// A signing session for tests that only make hashes: the signing and time-stamp operations
// of the contract are never reached (they abort), validation information is never added.
#pragma once

#include <libsig/session/sigsession.h>

#include <cstdlib>

namespace sigtest {

// Gives the abstract session just enough of a body to be created, so that hash tests can run
// without keys or a signing service. CreateHash is not overridden, so a call through this class
// runs the library's own implementation, which is what the tests examine. The object holds no
// state of its own, and a fresh one can be made for each hash.
class CHashOnlySession : public SIG::CSession {
public:
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                              RUV::CObjectPtr<SIG::CDSS> const&) override
    {
        // Ending the process makes a stray call obvious; a null result could pass for an ordinary
        // failure.
        std::abort();
    }
    RUV::CObjectPtr<SIG::CSignature> CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                     RUV::CObjectPtr<SIG::CHash> const&) override
    {
        std::abort();
    }
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&,
                                                              RUV::CObjectPtr<SIG::CDSS> const&) override
    {
        std::abort();
    }
    RUV::CObjectPtr<SIG::CSignature> CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                     RUV::CObjectPtr<SIG::CHash> const&) override
    {
        std::abort();
    }
    bool CanAddValidationInformation() const override { return false; }
    bool AddValidationInformation(RUV::CObjectPtr<SIG::CCMS> const&, RUV::CTime const&,
                                  RUV::CObjectPtr<SIG::CDSS> const&) override
    {
        // Agrees with CanAddValidationInformation, which also answers false.
        return false;
    }
};

} // namespace sigtest
