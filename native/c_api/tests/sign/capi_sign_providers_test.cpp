// The PKCS#11 handles over the engine's sessions on the scripted module: the module's
// full-parallelisation setting as sessions copy it when they open, and the children of
// one module handle made, closed and released on several threads at once.
#include "capi_testutil.h"
#include "sign/vorlex_sign_c_handles.h"

#include <libsig/cryptoki/sigcryptoki.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using capitest::LastMessage;

// A copy of the scripted module of its own (a path loads once per process), loaded with
// the script.
TVorlexCryptoProvidersPkcs11_Module* LoadFake(std::string const& script)
{
    std::string const folder = vorlex_test::NewScratchFolder("capi-pkcs11");
    std::string const scriptPath = folder + "/script.txt";
    vorlex_test::WriteFile(scriptPath, script);
    setenv("FAKE_PKCS11_SCRIPT", scriptPath.c_str(), 1);
    std::string const copy = folder + "/fake.so";
    vorlex_test::WriteFile(copy, vorlex_test::ReadFile(FAKE_PKCS11_PATH));
    return VorlexCryptoProvidersPkcs11_Module_LoadA(copy.c_str());
}

SIG::CrypTokI::CSession* EngineOf(TVorlexCryptoProvidersPkcs11_Session* pSession)
{
    return pSession ? pSession->GetSession() : nullptr;
}

TEST(CapiPkcs11, SessionsCopyTheParallelisationWhenTheyOpen)
{
    TVorlexCryptoProvidersPkcs11_Module* const pModule = LoadFake("slot 1\n");
    ASSERT_TRUE(pModule) << LastMessage();
    TVorlexCryptoProvidersPkcs11_DeviceList* const pList = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
    TVorlexCryptoProvidersPkcs11_Device* const pDevice = VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(pList);
    ASSERT_TRUE(pDevice) << LastMessage();

    TVorlexCryptoProvidersPkcs11_Session* const pExclusive =
        VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, nullptr);
    ASSERT_TRUE(EngineOf(pExclusive)) << LastMessage();
    EXPECT_FALSE(EngineOf(pExclusive)->GetSharedLock());
    EXPECT_TRUE(VorlexCryptoProvidersPkcs11_Module_SetEnableFullParallelization(pModule, 1));
    // Sessions open already keep their locking.
    EXPECT_FALSE(EngineOf(pExclusive)->GetSharedLock());
    TVorlexCryptoProvidersPkcs11_Session* const pShared = VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, nullptr);
    ASSERT_TRUE(EngineOf(pShared)) << LastMessage();
    EXPECT_TRUE(EngineOf(pShared)->GetSharedLock());
    EXPECT_TRUE(VorlexCryptoProvidersPkcs11_Module_SetEnableFullParallelization(pModule, 0));
    EXPECT_TRUE(EngineOf(pShared)->GetSharedLock());
    // Read-only sessions: the engine opened them without CKF_RW_SESSION.
    EXPECT_EQ(EngineOf(pShared)->GetSlotId(), 1);
    EXPECT_EQ(EngineOf(pShared)->GetModule()->GetSessionCount(), 2);

    Vorlex_Release(pExclusive);
    Vorlex_Release(pShared);
    Vorlex_Release(pDevice);
    Vorlex_Release(pList);
    EXPECT_TRUE(VorlexCryptoProvidersPkcs11_Module_Close(pModule));
}

TEST(CapiPkcs11, ChildrenOfOneModuleOnSeveralThreads)
{
    TVorlexCryptoProvidersPkcs11_Module* const pModule = LoadFake("slot 1\nslot 2\n");
    ASSERT_TRUE(pModule) << LastMessage();
    SIG::CrypTokI::CModule* const pEngine = pModule->GetModule();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                TVorlexCryptoProvidersPkcs11_DeviceList* const pList = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule);
                TVorlexCryptoProvidersPkcs11_Device* const pDevice =
                    VorlexCryptoProvidersPkcs11_DeviceList_Get(pList, (t + i) % 2);
                TVorlexCryptoProvidersPkcs11_Session* const pSession =
                    VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, nullptr);
                TVorlexCryptoProviders_CertificateList* const pCertificates =
                    VorlexCryptoProvidersPkcs11_Session_GetCertificates(pSession);
                if (!pList || !pDevice || !pSession || !pCertificates)
                    ++failures;
                Vorlex_Release(pCertificates);
                // Half the sessions are closed, the others only released.
                if (i % 2)
                    VorlexCryptoProviders_Provider_Close(pSession);
                else
                    Vorlex_Release(pSession);
                Vorlex_Release(pDevice);
                Vorlex_Release(pList);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The released sessions are still children of the module; its close ends them.
    EXPECT_TRUE(VorlexCryptoProvidersPkcs11_Module_Close(pModule));
    EXPECT_EQ(pEngine->GetSessionCount(), 0);
}

} // namespace
