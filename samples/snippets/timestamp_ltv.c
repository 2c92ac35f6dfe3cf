/* Signs with a time-stamp and the revocation information of the signer's chain (long-term
 * validation), then adds a document time-stamp over the whole.
 *   timestamp_ltv IN OUT CERT.p12 PASSWORD TSA-URL */
#include "snippet.h"

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, out, p12, signedStream;
    TVorlexPdf_Document *pDoc, *pSigned, *pStamped;
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider;
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig;
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pStamp;
    TVorlexSign_OutputOptions* pOptions;
    TVorlexSign_Signer* pSigner;

    if (argc != 6)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");
    pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    check(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(pProvider, argv[5]), "time-stamp URL");
    p12 = open_file(argv[3], 1);
    pConfig = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &p12, argv[4]);
    check(pConfig != NULL, "certificate");
    VorlexSys_PathStreamDescriptor_Close(&p12);
    /* The OCSP answers or CRLs are fetched now and stored in the document (its DSS). */
    check(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(pConfig, 1) &&
              VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetValidationInformation(
                  pConfig, eVorlexCrypto_ValidationInformation_EmbedInDocument),
          "signature options");

    pSigner = VorlexSign_Signer_New();
    check(VorlexSys_MemoryStreamDescriptor_Create(&signedStream), "memory stream");
    pSigned = VorlexSign_Signer_Sign(pSigner, pDoc, (TVorlexSign_SignatureConfiguration*)pConfig, &signedStream, NULL);
    check(pSigned != NULL, "sign");

    /* The document time-stamp also adds the validation information of every signature. */
    pStamp = VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(pProvider);
    pOptions = VorlexSign_OutputOptions_New();
    check(VorlexSign_OutputOptions_SetAddValidationInformation(pOptions, eVorlexSign_AddValidationInformation_All),
          "output options");
    out = open_file(argv[2], 0);
    pStamped = VorlexSign_Signer_AddTimestamp(pSigner, pSigned, (TVorlexSign_TimestampConfiguration*)pStamp, &out,
                                              pOptions);
    check(pStamped != NULL, "time-stamp");

    VorlexPdf_Document_Close(pStamped);
    VorlexPdf_Document_Close(pSigned);
    Vorlex_Release(pOptions);
    Vorlex_Release(pStamp);
    Vorlex_Release(pSigner);
    Vorlex_Release(pConfig);
    VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pProvider);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_MemoryStreamDescriptor_Close(&signedStream);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
