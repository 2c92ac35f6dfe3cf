/* Signs a PDF with the key and certificate of a PKCS#12 file (invisible signature).
 *   sign_pkcs12 IN OUT CERT.p12 PASSWORD */
#include "snippet.h"

/* Opens a PDF, builds a signature configuration from a certificate file and its password, and
   writes a signed copy to a second file. The provider makes the configuration, and the signer
   combines it with the document. Documents are closed before the streams beneath them. */
int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, out, p12;
    TVorlexPdf_Document *pDoc, *pSigned;
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider;
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig;
    TVorlexSign_Signer* pSigner;

    if (argc != 5)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    pDoc = VorlexPdf_Document_OpenA(&in, NULL);
    check(pDoc != NULL, "open");

    /* The built-in provider signs with software keys. */
    pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    p12 = open_file(argv[3], 1);
    pConfig = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &p12, argv[4]);
    check(pConfig != NULL, "certificate");
    VorlexSys_PathStreamDescriptor_Close(&p12);
    /* The reason has to be on the configuration before Sign is called with it. */
    check(VorlexSign_SignatureConfiguration_SetReasonA((TVorlexSign_SignatureConfiguration*)pConfig, "Approved"),
          "reason");

    pSigner = VorlexSign_Signer_New();
    /* The output is created only once the configuration exists, so a refused certificate or
       password leaves an existing file as it was. */
    out = open_file(argv[2], 0);
    pSigned = VorlexSign_Signer_Sign(pSigner, pDoc, (TVorlexSign_SignatureConfiguration*)pConfig, &out, NULL);
    check(pSigned != NULL, "sign");

    VorlexPdf_Document_Close(pSigned);
    Vorlex_Release(pSigner);
    Vorlex_Release(pConfig);
    VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pProvider);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
