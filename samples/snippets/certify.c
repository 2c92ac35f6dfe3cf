/* Certifies a PDF (a first signature after which only form filling is allowed) with a
 * visible appearance at the top left of page 1.
 *   certify IN OUT CERT.p12 PASSWORD */
#include "snippet.h"

/* Opens the input, builds a signature configuration from the PKCS#12 file, attaches the appearance
   described by this JSON and has the signer write the certified result to the output stream. The
   configuration carries the reason and the appearance, while the permission options go to the
   certify call separately. Everything is released at the end, documents before the streams they
   were opened on. */
static const char s_szAppearance[] = "{\"size\": \"180pt 40pt\", \"content\": [{\"font-size\": \"10\","
                                     " \"text\": [\"Certified: [signature:reason]\"]}]}";

int main(int argc, char** argv)
{
    TVorlexSys_StreamDescriptor in, out, p12, json;
    TVorlexPdf_Document *pDoc, *pCertified;
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider;
    TVorlexSign_SignatureConfiguration* pConfig;
    TVorlexSign_Appearance* pAppearance;
    TVorlexSign_MdpPermissionOptions* pPermissions;
    TVorlexSign_Signer* pSigner;
    int iPage = 1;
    double dMargin = 10.0;

    /* The program name and four operands make 5. This returns before the library is started, so
       there is nothing to undo. */
    if (argc != 5)
        return 2;
    Vorlex_Initialize();
    in = open_file(argv[1], 1);
    check((pDoc = VorlexPdf_Document_OpenA(&in, NULL)) != NULL, "open");
    pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    p12 = open_file(argv[3], 1);
    pConfig = (TVorlexSign_SignatureConfiguration*)
        VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &p12, argv[4]);
    check(pConfig != NULL, "certificate");
    VorlexSys_PathStreamDescriptor_Close(&p12);
    check(VorlexSign_SignatureConfiguration_SetReasonA(pConfig, "Final version"), "reason");
    /* The appearance is described in JSON (or XML), read from a stream. */
    check(VorlexSys_MemoryStreamDescriptor_Create(&json), "memory stream");
    /* The size less one leaves out the terminating zero byte, so the stream holds only the JSON
       text. */
    json.pfWrite(json.pHandle, s_szAppearance, sizeof(s_szAppearance) - 1);
    /* Writing leaves the position at the end; without going back to 0 the parser would start
       reading after the text. */
    json.pfSeek(json.pHandle, 0);
    check((pAppearance = VorlexSign_Appearance_CreateFromJson(&json)) != NULL, "appearance");
    VorlexSys_MemoryStreamDescriptor_Close(&json);
    /* The placement values are passed by address, so iPage and dMargin have to be variables. */
    check(VorlexSign_Appearance_SetPageNumber(pAppearance, &iPage) &&
              VorlexSign_Appearance_SetTop(pAppearance, &dMargin) && VorlexSign_Appearance_SetLeft(pAppearance, &dMargin),
          "placement");
    check(VorlexSign_SignatureConfiguration_SetAppearance(pConfig, pAppearance), "set appearance");
    pSigner = VorlexSign_Signer_New();
    pPermissions = VorlexSign_MdpPermissionOptions_New(eVorlexPdf_MdpPermissions_FormFilling);
    /* Opened only after the configuration and appearance are complete, just before the signer
       needs it. */
    out = open_file(argv[2], 0);
    pCertified = VorlexSign_Signer_Certify(pSigner, pDoc, pConfig, &out, pPermissions, NULL);
    check(pCertified != NULL, "certify");

    /* The certified document is closed while its output stream is still open; the stream itself
       follows further down. */
    VorlexPdf_Document_Close(pCertified);
    Vorlex_Release(pPermissions);
    Vorlex_Release(pSigner);
    Vorlex_Release(pAppearance);
    Vorlex_Release(pConfig);
    VorlexCryptoProviders_Provider_Close((TVorlexCryptoProviders_Provider*)pProvider);
    VorlexPdf_Document_Close(pDoc);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return 0;
}
