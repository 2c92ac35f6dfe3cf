/* Signs a PDF with a key on a PKCS#11 token (a smart card, an HSM, SoftHSM), on the first
 * device the PIN opens, by the name of the key's certificate.
 *   sign_pkcs11 IN OUT MODULE.so PIN CERTIFICATE-NAME */
#include "snippet.h"

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, out;
    TVorlexPdf_Document *pDoc, *pSigned;
    TVorlexCryptoProvidersPkcs11_Module* pModule;
    TVorlexCryptoProvidersPkcs11_DeviceList* pDevices;
    TVorlexCryptoProvidersPkcs11_Session* pSession = NULL;
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfig;
    TVorlexSign_Signer* pSigner;
    int i, nDevices;

    if (argc != 6)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");

    /* A module is loaded once per process; each slot with a token is a device. */
    check((pModule = VorlexCryptoProvidersPkcs11_Module_LoadA(argv[3])) != NULL, "load module");
    check((pDevices = VorlexCryptoProvidersPkcs11_Module_GetDevices(pModule)) != NULL, "devices");
    nDevices = VorlexCryptoProvidersPkcs11_DeviceList_GetCount(pDevices);
    for (i = 0; !pSession && i < nDevices; ++i) {
        TVorlexCryptoProvidersPkcs11_Device* pDevice = VorlexCryptoProvidersPkcs11_DeviceList_Get(pDevices, i);
        pSession = VorlexCryptoProvidersPkcs11_Device_CreateSessionA(pDevice, argv[4]);
        Vorlex_Release(pDevice);
    }
    check(pSession != NULL, "session");
    pConfig = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(pSession, argv[5]);
    check(pConfig != NULL, "certificate");

    pSigner = VorlexSign_Signer_New();
    out = open_file(argv[2], 0);
    pSigned = VorlexSign_Signer_Sign(pSigner, pDoc, (TVorlexSign_SignatureConfiguration*)pConfig, &out, NULL);
    check(pSigned != NULL, "sign");

    VorlexPdf_Document_Close(pSigned);
    Vorlex_Release(pSigner);
    Vorlex_Release(pConfig);
    VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pSession);
    Vorlex_Release(pDevices);
    VorlexCryptoProvidersPkcs11_Module_Close(pModule);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
