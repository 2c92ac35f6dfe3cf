package com.vorlex.crypto;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.vorlex.HttpClientHandler;
import com.vorlex.MemoryStream;
import com.vorlex.crypto.providers.CertificateList;
import com.vorlex.crypto.providers.pkcs11.Device;
import com.vorlex.crypto.providers.pkcs11.DeviceList;
import com.vorlex.crypto.providers.pkcs11.Module;
import com.vorlex.crypto.providers.pkcs11.Session;
import com.vorlex.crypto.providers.swisscomsigsrv.StepUp;
import com.vorlex.internal.NativeBase;
import com.vorlex.pdf.Document;
import com.vorlex.sign.Signer;
import com.vorlex.testing.NativeTest;
import com.vorlex.testing.SignKit;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import org.junit.jupiter.api.Test;

/** The crypto provider natives: software keys, a SoftHSM 2 token, the scripted module and the remote services. */
class ProvidersTest {
    static {
        NativeBase.load();
    }

    static final String CP = "com.vorlex.crypto.providers.";

    static Document plain() {
        return Document.open(new MemoryStream(SignKit.bytes("plain.pdf")), null);
    }

    static byte[] signWith(com.vorlex.sign.SignatureConfiguration config) {
        MemoryStream out = new MemoryStream();
        try (Signer signer = new Signer(); Document doc = plain(); Document signed = signer.sign(doc, config, out, null)) {
            assertNotNull(signed);
        }
        return out.toByteArray();
    }

    @Test
    void listInsertionsThrowWithoutMessage() {
        for (String cls : new String[] {CP + "CertificateList", CP + "pkcs11.DeviceList",
                "com.vorlex.signaturevalidation.CertificateChain", "com.vorlex.signaturevalidation.ValidationResults"}) {
            UnsupportedOperationException e = assertThrows(UnsupportedOperationException.class,
                    () -> SignKit.call(cls, "insertNative", 0L, 0, 0L), cls);
            assertNull(e.getMessage(), cls);
        }
    }

    @Test
    void byteArraysAndArgumentErrors() {
        try (com.vorlex.crypto.providers.builtin.Provider provider = new com.vorlex.crypto.providers.builtin.Provider()) {
            long h = provider.getHandle();
            assertEquals(0L, SignKit.call(CP + "builtin.Provider", "readExternalSignatureNative", h, null));
            assertEquals("The signature parameter must not be null or empty.", NativeBase.getLastErrorMessage());
            assertEquals(0L, SignKit.call(CP + "builtin.Provider", "readExternalSignatureNative", h, new byte[0]));
            assertEquals("The signature parameter must not be null or empty.", NativeBase.getLastErrorMessage());
            // Some bytes make a configuration without provider session, the array left as it was.
            byte[] cms = {0x30, 0x03, 0x02, 0x01, 0x05};
            long config = (long) SignKit.call(CP + "builtin.Provider", "readExternalSignatureNative", h, cms);
            assertNotEquals(0, config);
            assertArrayEquals(new byte[] {0x30, 0x03, 0x02, 0x01, 0x05}, cms);
            assertEquals(0, NativeTest.cInt("VorlexSign_SignatureConfiguration_GetType", config));
            NativeTest.release(config);
            // A prepared signature of size 0: the C function's code 3.
            assertEquals(0L, SignKit.call(CP + "builtin.Provider", "createPreparedSignatureNative", h, 0, "adbe.pkcs7.detached", "n"));
            assertEquals(3, NativeBase.getLastErrorCode());
            // A PKCS#12 archive with a wrong password and a null stream.
            assertEquals(0L, SignKit.call(CP + "builtin.Provider", "createSignatureFromCertificateNative", h,
                    new MemoryStream(SignKit.bytes("signer.p12")), "wrong"));
            assertEquals(17, NativeBase.getLastErrorCode());
            assertEquals(0L, SignKit.call(CP + "builtin.Provider", "createSignatureFromCertificateNative", h, null, "secret"));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
        assertEquals(0L, SignKit.call(CP + "pkcs11.Module", "loadNative", (Object) null));
        assertEquals("The library parameter must not be null or empty.", NativeBase.getLastErrorMessage());
        assertEquals(0L, SignKit.call(CP + "pkcs11.Module", "loadNative", ""));
        assertEquals("The library parameter must not be null or empty.", NativeBase.getLastErrorMessage());
    }

    @Test
    void certificateGettersOfABuiltInSession() {
        try (com.vorlex.crypto.providers.builtin.Provider provider = new com.vorlex.crypto.providers.builtin.Provider();
                com.vorlex.crypto.providers.builtin.SignatureConfiguration config = provider
                        .createSignatureFromCertificate(new MemoryStream(SignKit.bytes("signer.p12")), "secret")) {
            assertEquals(4, NativeTest.cInt("VorlexCryptoProviders_Provider_GetType", provider.getHandle()));
            assertEquals(4, (int) SignKit.call(CP + "Provider", "getType", provider.getHandle()));
            assertEquals(HashAlgorithm.SHA256, config.getHashAlgorithm());
            config.setHashAlgorithm(HashAlgorithm.SHA512);
            assertEquals(6, NativeTest.cInt("VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm",
                    config.getHandle()));
            config.setSignaturePaddingType(SignaturePaddingType.RSA_SSA_PKCS1V15);
            config.setSignatureFormat(SignatureFormat.ADBE_PKCS7_DETACHED);
            config.setValidationInformation(ValidationInformation.NONE);
            assertEquals(SignaturePaddingType.RSA_SSA_PKCS1V15, config.getSignaturePaddingType());
            assertEquals(SignatureFormat.ADBE_PKCS7_DETACHED, config.getSignatureFormat());
            assertEquals(ValidationInformation.NONE, config.getValidationInformation());
            assertArrayEquals(new int[] {1, 1, 1}, SignKit.pdfsig(SignKit.write("java-pkcs1.pdf", signWith(config))));
        }
    }

    @Test
    void softHsmTokenSignsWithEveryWayOfNamingTheKey() throws Exception {
        Path module = Path.of("/usr/lib/softhsm/libsofthsm2.so");
        assumeTrue(Files.exists(module), "needs SoftHSM 2");
        NativeTest.setEnv("SOFTHSM2_CONF", SignKit.path("softhsm2.conf"));
        try (Module m = Module.load(module.toString())) {
            // One load per library and process.
            assertEquals(0L, SignKit.call(CP + "pkcs11.Module", "loadNative", module.toString()));
            assertEquals(22, NativeBase.getLastErrorCode());
            assertFalse(m.getEnableFullParallelization());
            m.setEnableFullParallelization(true);
            assertEquals(1, NativeTest.cInt("VorlexCryptoProvidersPkcs11_Module_GetEnableFullParallelization", m.getHandle()));
            m.setEnableFullParallelization(false);
            try (DeviceList devices = m.getDevices()) {
                assertTrue(devices.size() >= 1);
                try (Device device = devices.get(0); Session session = device.createSession("1234")) {
                    assertEquals(NativeTest.cText("VorlexCryptoProvidersPkcs11_Device_GetDescriptionW", device.getHandle()),
                            device.getDescription());
                    assertEquals(NativeTest.cText("VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDW", device.getHandle()),
                            device.getManufacturerID());
                    assertEquals(3, (int) SignKit.call(CP + "Provider", "getType", session.getHandle()));
                    try (CertificateList certificates = session.getCertificates()) {
                        assertEquals(3, certificates.size());
                        boolean key = false;
                        for (int i = 0; i < certificates.size(); i++) {
                            try (com.vorlex.crypto.providers.Certificate c = certificates.get(i)) {
                                long h = c.getHandle();
                                for (String getter : new String[] {"Name", "Subject", "Issuer", "Fingerprint"})
                                    assertEquals(NativeTest.cText("VorlexCryptoProviders_Certificate_Get" + getter + "W", h),
                                            SignKit.call(CP + "Certificate", "get" + getter + "Native", h), getter);
                                assertEquals(NativeTest.cInt("VorlexCryptoProviders_Certificate_GetHasPrivateKey", h) != 0,
                                        c.getHasPrivateKey());
                                if (c.getHasPrivateKey()) {
                                    key = true;
                                    assertEquals("Vorlex Signer", c.getName());
                                    assertEquals(new String(SignKit.bytes("signer.fp")).trim(), c.getFingerprint());
                                    try (com.vorlex.crypto.providers.pkcs11.SignatureConfiguration config =
                                            session.createSignature(c)) {
                                        assertArrayEquals(new int[] {1, 1, 1},
                                                SignKit.pdfsig(SignKit.write("hsm-cert.pdf", signWith(config))));
                                    }
                                }
                            }
                        }
                        assertTrue(key);
                    }
                    try (com.vorlex.crypto.providers.pkcs11.SignatureConfiguration byName =
                            session.createSignatureFromName("Vorlex Signer")) {
                        byName.setHashAlgorithm(HashAlgorithm.SHA384);
                        assertEquals(5, NativeTest.cInt("VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm",
                                byName.getHandle()));
                        assertArrayEquals(new int[] {1, 1, 1}, SignKit.pdfsig(SignKit.write("hsm-name.pdf", signWith(byName))));
                        // The other setters through the natives, read back by the C getters.
                        String cfg = CP + "pkcs11.SignatureConfiguration";
                        String c = "VorlexCryptoProvidersPkcs11_SignatureConfiguration_Get";
                        long h = byName.getHandle();
                        for (String property : new String[] {"SignaturePaddingType", "SignatureFormat", "ValidationInformation"}) {
                            for (int v : new int[] {1, 2, 0}) {
                                assertEquals(true, SignKit.call(cfg, "set" + property + "Native", h, v), property);
                                assertEquals(v, NativeTest.cInt(c + property, h), property);
                                assertEquals(v, SignKit.call(cfg, "get" + property + "Native", h), property);
                            }
                        }
                        assertEquals(true, SignKit.call(cfg, "setAddTimestampNative", h, true));
                        assertEquals(1, NativeTest.cInt(c + "AddTimestamp", h));
                        assertEquals(true, SignKit.call(cfg, "getAddTimestampNative", h));
                    }
                    try (com.vorlex.crypto.providers.pkcs11.TimestampConfiguration ts = session.createTimestamp()) {
                        ts.setHashAlgorithm(HashAlgorithm.SHA384);
                        assertEquals(5, NativeTest.cInt("VorlexCryptoProvidersPkcs11_TimestampConfiguration_GetHashAlgorithm",
                                ts.getHandle()));
                    }
                    try (com.vorlex.crypto.providers.pkcs11.SignatureConfiguration byId = session.createSignatureFromKeyId(
                            new byte[] {1}, new MemoryStream(SignKit.bytes("signer.der")))) {
                        byId.addCertificate(new MemoryStream(SignKit.bytes("ca.der")));
                        assertArrayEquals(new int[] {1, 1, 1}, SignKit.pdfsig(SignKit.write("hsm-id.pdf", signWith(byId))));
                    }
                    try (com.vorlex.crypto.providers.pkcs11.SignatureConfiguration byLabel = session
                            .createSignatureFromKeyLabel("signer", new MemoryStream(SignKit.bytes("signer.der")))) {
                        assertArrayEquals(new int[] {1, 1, 1}, SignKit.pdfsig(SignKit.write("hsm-label.pdf", signWith(byLabel))));
                    }
                    // An empty key identifier passes the count 0: the C function's own refusal.
                    long s = session.getHandle();
                    assertEquals(0L, SignKit.call(CP + "pkcs11.Session", "createSignatureFromKeyIdNative", s, new byte[0],
                            new MemoryStream(SignKit.bytes("signer.der"))));
                    int emptyCode = NativeBase.getLastErrorCode();
                    String emptyMessage = NativeBase.getLastErrorMessage();
                    assertNotEquals(0, emptyCode);
                    assertEquals(0L, SignKit.call(CP + "pkcs11.Session", "createSignatureFromKeyIdNative", s, null,
                            new MemoryStream(SignKit.bytes("signer.der"))));
                    assertEquals(emptyCode, NativeBase.getLastErrorCode());
                    assertEquals(emptyMessage, NativeBase.getLastErrorMessage());
                    assertEquals(0L, SignKit.call(CP + "pkcs11.Session", "createSignatureFromNameNative", s, "Nobody"));
                    assertEquals(5, NativeBase.getLastErrorCode());
                    session.setTimestampUrl("http://127.0.0.1:9/tsa");
                    assertEquals("http://127.0.0.1:9/tsa", session.getTimestampUrl());
                    assertEquals(session.getTimestampUrl(),
                            NativeTest.cText("VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW", s));
                }
            }
        }
    }

    @Test
    void scriptedModuleWithTwoDevicesHasNoSingleOne() throws Exception {
        String fake = System.getenv("VORLEX_FAKE_PKCS11");
        assumeTrue(fake != null && Files.exists(Path.of(fake)), "needs the scripted PKCS#11 module");
        Path copy = SignKit.folder().resolve("java-fake-two.so");
        Files.copy(Path.of(fake), copy, StandardCopyOption.REPLACE_EXISTING);
        NativeTest.setEnv("FAKE_PKCS11_SCRIPT", SignKit.path("fake-two.txt"));
        try (Module m = Module.load(copy.toString()); DeviceList devices = m.getDevices()) {
            assertEquals(2, devices.size());
            assertEquals(0L, SignKit.call(CP + "pkcs11.DeviceList", "getSingleNative", devices.getHandle()));
            assertEquals("More than one device available.", NativeBase.getLastErrorMessage());
            assertEquals(1, NativeBase.getLastErrorCode());
        }
    }

    @Test
    void swisscomServiceAsksTheJavaHandlerForConsent() throws Exception {
        try (SignKit.Peer peer = new SignKit.Peer(SignKit.source("libsig/tests/remote/swisscom_peer.py"));
                HttpClientHandler handler = new HttpClientHandler();
                com.vorlex.crypto.providers.swisscomsigsrv.Session session =
                        new com.vorlex.crypto.providers.swisscomsigsrv.Session(peer.url("/ais"), handler);
                StepUp stepUp = new StepUp("+41790000000", "Sign?", "en")) {
            assertEquals("+41790000000", stepUp.getMSISDN());
            stepUp.setLanguage("de");
            assertEquals("de", NativeTest.cText("VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageW", stepUp.getHandle()));
            List<String> urls = new CopyOnWriteArrayList<>();
            List<String> second = new CopyOnWriteArrayList<>();
            stepUp.addConsentRequiredHandler(urls::add);
            stepUp.addConsentRequiredHandler(second::add);
            try (com.vorlex.crypto.providers.swisscomsigsrv.SignatureConfiguration config =
                    session.createSignatureForOnDemandIdentity("cust:ondemand", "cn=Alice Example,c=CH", stepUp)) {
                assertEquals("Alice Example", config.getName());
                peer.script("[{\"pending\": \"resp-1\", \"consent\": \"https://consent.example/abc\"}, {\"sign\": \"ondemand\"}]");
                byte[] signed = signWith(config);
                assertEquals(List.of("https://consent.example/abc"), urls);
                assertEquals(urls, second);
                int[] verdict = SignKit.pdfsig(SignKit.write("swisscom.pdf", signed));
                assertEquals(1, verdict[0]);
                assertEquals(1, verdict[1]);
            }
            // A consent handler that throws: the signing reports it, the other handler still ran.
            ConsentRefused refuse = new ConsentRefused();
            stepUp.addConsentRequiredHandler(refuse);
            try (com.vorlex.crypto.providers.swisscomsigsrv.SignatureConfiguration config =
                    session.createSignatureForOnDemandIdentity("cust:ondemand", "cn=Alice Example,c=CH", stepUp);
                    Signer signer = new Signer(); Document doc = plain()) {
                peer.script("[{\"times\": 2, \"sign\": \"ondemand\"}, {\"pending\": \"resp-2\", \"consent\": "
                        + "\"https://consent.example/2\"}, {\"sign\": \"ondemand\"}]");
                IllegalStateException e = assertThrows(IllegalStateException.class,
                        () -> signer.sign(doc, config, new MemoryStream(), null));
                assertEquals("no consent", e.getMessage());
                assertEquals(1, refuse.calls);
                assertEquals("https://consent.example/2", second.get(second.size() - 1));
            }
            try (com.vorlex.crypto.providers.swisscomsigsrv.TimestampConfiguration ts = session.createTimestamp("cust:ts")) {
                ts.setHashAlgorithm(HashAlgorithm.SHA512);
                assertEquals(HashAlgorithm.SHA512, ts.getHashAlgorithm());
            }
        }
    }

    static final class ConsentRefused implements com.vorlex.crypto.providers.swisscomsigsrv.ConsentRequiredHandler {
        int calls;

        @Override
        public void consentRequiredHandler(String url) {
            calls++;
            throw new IllegalStateException("no consent");
        }
    }

    @Test
    void globalSignServiceSignsWithAStaticIdentity() throws Exception {
        try (SignKit.Peer peer = new SignKit.Peer(SignKit.source("libsig/tests/remote/gs_peer.py"), "plain");
                HttpClientHandler handler = new HttpClientHandler();
                com.vorlex.crypto.providers.globalsigndss.Session session =
                        new com.vorlex.crypto.providers.globalsigndss.Session(peer.url(""), "apikey", "secret", handler)) {
            assertEquals(1, (int) SignKit.call(CP + "Provider", "getType", session.getHandle()));
            try (com.vorlex.crypto.providers.globalsigndss.SignatureConfiguration config =
                    session.createSignatureForStaticIdentity()) {
                assertEquals(HashAlgorithm.SHA256, config.getHashAlgorithm());
                assertEquals(SignaturePaddingType.RSA_SSA_PKCS1V15, config.getSignaturePaddingType());
                config.setAddTimestamp(false);
                assertEquals(0, NativeTest.cInt("VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetAddTimestamp",
                        config.getHandle()));
                config.setValidationInformation(ValidationInformation.NONE);
                int[] verdict = SignKit.pdfsig(SignKit.write("globalsign.pdf", signWith(config)));
                assertEquals(1, verdict[0]);
                assertEquals(1, verdict[1]);
            }
        }
    }
}
