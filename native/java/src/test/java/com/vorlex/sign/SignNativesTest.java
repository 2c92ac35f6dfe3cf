package com.vorlex.sign;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.crypto.HashAlgorithm;
import com.vorlex.crypto.providers.builtin.Provider;
import com.vorlex.crypto.providers.builtin.SignatureConfiguration;
import com.vorlex.geometry.units.Rectangle;
import com.vorlex.internal.NativeBase;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.Encryption;
import com.vorlex.pdf.SignatureField;
import com.vorlex.testing.NativeTest;
import com.vorlex.testing.SignKit;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;

/** The natives of the sign package against their C functions, and signing judged by pdfsig. */
class SignNativesTest {
    static {
        NativeBase.load();
    }

    static Document plain() {
        return Document.open(new MemoryStream(SignKit.bytes("plain.pdf")), null);
    }

    static com.vorlex.crypto.providers.builtin.SignatureConfiguration softwareKey(Provider provider) {
        return provider.createSignatureFromCertificate(new MemoryStream(SignKit.bytes("signer.p12")), "secret");
    }

    @Test
    void customTextVariablesByPosition() {
        long box = Appearance.createFieldBoundingBoxNative(100, 40);
        long map = Appearance.getCustomTextVariablesNative(box);
        assertNotEquals(0, map);
        assertEquals(0, CustomTextVariableMap.size(map));
        assertTrue(CustomTextVariableMap.put(map, "company", "Vorlex"));
        String longValue = "\u00e9".repeat(300);  // beyond the 256 units of the frame
        assertTrue(CustomTextVariableMap.put(map, "motto", longValue));
        assertEquals(2, CustomTextVariableMap.size(map));
        int it = CustomTextVariableMap.getIt(map, "motto");
        assertTrue(it >= 0);
        assertEquals("motto", CustomTextVariableMap.getKey(map, it));
        assertEquals(longValue, CustomTextVariableMap.getValue(map, it));
        // A name not in the map: -1 with code 5; a null name: -1 with code 3.
        assertEquals(-1, CustomTextVariableMap.getIt(map, "absent"));
        assertEquals(5, NativeBase.getLastErrorCode());
        assertEquals(-1, CustomTextVariableMap.getIt(map, null));
        assertEquals(3, NativeBase.getLastErrorCode());
        assertFalse(CustomTextVariableMap.put(map, "x", null));
        assertEquals(3, NativeBase.getLastErrorCode());
        assertTrue(CustomTextVariableMap.setValue(map, it, "short"));
        List<String> seen = new ArrayList<>();
        for (int p = CustomTextVariableMap.getBegin(map); p != CustomTextVariableMap.getEnd(map);
                p = CustomTextVariableMap.getNext(map, p))
            seen.add(CustomTextVariableMap.getKey(map, p) + "=" + CustomTextVariableMap.getValue(map, p));
        assertEquals(List.of("company=Vorlex", "motto=short"), seen);
        assertTrue(CustomTextVariableMap.remove(map, it));
        assertEquals(1, CustomTextVariableMap.size(map));
        assertEquals(NativeTest.cInt("VorlexSign_CustomTextVariableMap_GetCount", map), CustomTextVariableMap.size(map));
        assertTrue(CustomTextVariableMap.clear(map));
        assertEquals(0, CustomTextVariableMap.size(map));
        NativeTest.release(map);
        NativeTest.release(box);
        // The wrapper reads the same map.
        try (Appearance a = Appearance.createFieldBoundingBox(new com.vorlex.geometry.units.Size(10, 10));
                CustomTextVariableMap m = a.getCustomTextVariables()) {
            m.put("b", "2");
            m.put("a", "1");
            assertEquals(Map.of("a", "1", "b", "2"), m.toMap());
            assertEquals("1", m.get("a"));
            assertNull(m.get("zz"));
            assertTrue(m.remove("a"));
            assertFalse(m.remove("a"));
        }
    }

    @Test
    void optionalValuesOfTheAppearance() {
        long a = Appearance.createFieldBoundingBoxNative(200.0, 50.0);
        assertNull(Appearance.getPageNumberNative(a));
        assertEquals(0, NativeBase.getLastErrorCode());
        assertTrue(Appearance.setPageNumberNative(a, 3));
        assertEquals(3, Appearance.getPageNumberNative(a));
        assertTrue(Appearance.setPageNumberNative(a, null));
        assertNull(Appearance.getPageNumberNative(a));
        assertFalse(Appearance.setPageNumberNative(a, 0));
        assertEquals(3, NativeBase.getLastErrorCode());
        assertTrue(Appearance.setTopNative(a, 12.5));
        assertEquals(12.5, Appearance.getTopNative(a));
        assertFalse(Appearance.setTopNative(a, -1.0));
        assertEquals(3, NativeBase.getLastErrorCode());
        assertNotNull(NativeBase.getLastErrorMessage());
        assertEquals(12.5, Appearance.getTopNative(a));
        assertTrue(Appearance.setTopNative(a, null));
        assertNull(Appearance.getTopNative(a));
        for (String side : new String[] {"Right", "Bottom", "Left"}) {
            assertTrue((boolean) SignKit.call("com.vorlex.sign.Appearance", "set" + side + "Native", a, 7.0));
            assertEquals(7.0, SignKit.call("com.vorlex.sign.Appearance", "get" + side + "Native", a));
        }
        NativeTest.release(a);
        // Invalid handles: the C function's code 2.
        assertNull(Appearance.getLeftNative(0));
        assertEquals(2, NativeBase.getLastErrorCode());
    }

    @Test
    void fieldBoundingBoxIsWidthThenHeight() throws Exception {
        try (Signer signer = new Signer(); Document doc = plain();
                Appearance box = Appearance.createFieldBoundingBox(new com.vorlex.geometry.units.Size(200.0, 50.0));
                SignatureFieldOptions options = new SignatureFieldOptions(box)) {
            options.setFieldName("Empty1");
            assertEquals("Empty1", options.getFieldName());
            MemoryStream out = new MemoryStream();
            try (Document withField = signer.addSignatureField(doc, options, out, null)) {
                SignatureField field = withField.getSignatureFields().get(0);
                assertEquals("Empty1", field.getFieldName());
                Rectangle r = field.getBoundingBox();
                assertEquals(200.0, r.width(), 1e-6);
                assertEquals(50.0, r.height(), 1e-6);
                field.close();
            }
        }
    }

    @Test
    void actionWithoutOutputStreamFailsWithCode3() {
        try (Signer signer = new Signer(); Document doc = plain(); Provider provider = new Provider();
                SignatureConfiguration config = softwareKey(provider)) {
            assertEquals(0, Signer.signNative(signer.getHandle(), doc.getHandle(), doc, config.getHandle(), config, null, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertTrue(NativeBase.getLastErrorMessage().contains("must not be null"), NativeBase.getLastErrorMessage());
            // A stream object without the five methods cannot be bound: the same.
            assertEquals(0, Signer.signNative(signer.getHandle(), doc.getHandle(), doc, config.getHandle(), config,
                    new Object(), 0));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
    }

    @Test
    void preparedDocumentHash() {
        try (Signer signer = new Signer(); Document doc = plain(); Provider provider = new Provider()) {
            com.vorlex.sign.SignatureConfiguration prepared = provider.createPreparedSignature(8192, "adbe.pkcs7.detached", "Prepared");
            assertEquals(0, com.vorlex.sign.SignatureConfiguration.getType(prepared.getHandle()));
            try (PreparedDocument pd = signer.addPreparedSignature(doc, prepared, new MemoryStream(), null)) {
                for (int algorithm : new int[] {4, 5, 6, 7, 8, 9}) {
                    byte[] hash = PreparedDocument.getHashNative(pd.getHandle(), algorithm);
                    assertNotNull(hash);
                    assertArrayEquals(NativeTest.cPreparedHash(pd.getHandle(), algorithm), hash);
                }
                assertEquals(32, pd.getHash(HashAlgorithm.SHA256).length);
                // Unsupported: null with the C function's error.
                assertNull(PreparedDocument.getHashNative(pd.getHandle(), 3));
                assertEquals(19, NativeBase.getLastErrorCode());
                assertEquals("The hash algorithm is not supported.", NativeBase.getLastErrorMessage());
            }
            assertNull(PreparedDocument.getHashNative(0, 4));
            assertEquals(2, NativeBase.getLastErrorCode());
            prepared.close();
        }
    }

    @Test
    void signCertifyAndTimestampArePdfsigValid() throws Exception {
        try (Signer signer = new Signer(); Document doc = plain(); Provider provider = new Provider();
                SignatureConfiguration config = softwareKey(provider)) {
            config.setReason("Java test");
            config.setLocation("Zurich");
            // A field name names a field to sign; none was set, so a new field is made.
            assertNull(config.getFieldName());
            assertEquals("Vorlex Signer", config.getName());
            MemoryStream out = new MemoryStream();
            try (Document signed = signer.sign(doc, config, out, null)) {
                assertTrue(signed.getPageCount() == 1);
            }
            Path signedPath = SignKit.write("java-signed.pdf", out.toByteArray());
            assertArrayEquals(new int[] {1, 1, 1}, SignKit.pdfsig(signedPath));

            MemoryStream certified = new MemoryStream();
            try (MdpPermissionOptions permissions = new MdpPermissionOptions(com.vorlex.pdf.MdpPermissions.FORM_FILLING);
                    Document c = signer.certify(doc, config, certified, permissions, null)) {
                assertEquals(com.vorlex.pdf.MdpPermissions.FORM_FILLING, permissions.getPermissions());
                assertEquals(1, c.getSignatureFields().size());
            }
            assertArrayEquals(new int[] {1, 1, 1}, SignKit.pdfsig(SignKit.write("java-certified.pdf", certified.toByteArray())));

            // A document time-stamp from the loopback time-stamp authority, then a second signature.
            try (SignKit.Peer tsa = new SignKit.Peer(SignKit.source("libsig/tests/tsp/tsp_peer.py"), true)) {
                provider.setTimestampUrl(tsa.url("/tsa"));
                assertEquals(tsa.url("/tsa"), provider.getTimestampUrl());
                try (TimestampConfiguration ts = provider.createTimestamp();
                        Document signedDoc = Document.open(new MemoryStream(out.toByteArray()), null)) {
                    MemoryStream stamped = new MemoryStream();
                    try (Document d = signer.addTimestamp(signedDoc, ts, stamped, null)) {
                        assertEquals(2, d.getSignatureFields().size());
                    }
                    // pdfsig does not judge document time-stamps: the signature before it stays
                    // valid, and the validator reads the time-stamp token.
                    Path stampedPath = SignKit.write("java-stamped.pdf", stamped.toByteArray());
                    int[] verdict = SignKit.pdfsig(stampedPath);
                    assertEquals(2, verdict[0]);
                    assertEquals(1, verdict[1]);
                    try (Document d = Document.open(new MemoryStream(stamped.toByteArray()), null);
                            com.vorlex.signaturevalidation.Validator v = new com.vorlex.signaturevalidation.Validator();
                            com.vorlex.signaturevalidation.profiles.Default profile =
                                    new com.vorlex.signaturevalidation.profiles.Default();
                            com.vorlex.signaturevalidation.ValidationResults results = v.validate(d, profile,
                                    com.vorlex.signaturevalidation.SignatureSelector.LATEST)) {
                        assertEquals(1, results.size());
                        try (com.vorlex.signaturevalidation.ValidationResult r = results.get(0);
                                com.vorlex.signaturevalidation.SignatureContent content = r.getSignatureContent()) {
                            assertTrue(content instanceof com.vorlex.signaturevalidation.TimeStampContent);
                            assertNotNull(((com.vorlex.signaturevalidation.TimeStampContent) content).getDate());
                        }
                    }
                }
                // A signature with an embedded time-stamp token: pdfsig judges it.
                config.setAddTimestamp(true);
                assertTrue(config.getAddTimestamp());
                MemoryStream withToken = new MemoryStream();
                try (Document d = signer.sign(doc, config, withToken, null)) {
                    assertNotNull(d);
                }
                assertArrayEquals(new int[] {1, 1, 1}, SignKit.pdfsig(SignKit.write("java-ts.pdf", withToken.toByteArray())));
            }
        }
    }

    static final class Warnings implements WarningHandler {
        final List<String> seen = new ArrayList<>();
        final boolean fail;

        Warnings(boolean fail) {
            this.fail = fail;
        }

        @Override
        public void warningHandler(String message, WarningCategory category, String context) {
            seen.add(category + ": " + message);
            if (fail)
                throw new IllegalStateException("warning refused");
        }
    }

    @Test
    void handlerThatThrowsDuringSigningReachesTheCaller() throws Exception {
        try (Signer signer = new Signer(); Provider provider = new Provider();
                SignatureConfiguration config = softwareKey(provider)) {
            MemoryStream first = new MemoryStream();
            try (Document doc = plain(); Document signed = signer.sign(doc, config, first, null)) {
                assertNotNull(signed);
            }
            Warnings throwing = new Warnings(true);
            Warnings counting = new Warnings(false);
            signer.addWarningHandler(throwing);
            signer.addWarningHandler(counting);
            try (Document signed = Document.open(new MemoryStream(first.toByteArray()), null);
                    OutputOptions options = new OutputOptions();
                    Encryption encryption = new Encryption("user", "owner", -1)) {
                options.setEncryption(encryption);
                options.setRemoveSignatures(SignatureRemoval.NONE);
                assertEquals(SignatureRemoval.NONE, options.getRemoveSignatures());
                // The native returns 0 and the handler's exception is pending; its output is released.
                IllegalStateException e = assertThrows(IllegalStateException.class,
                        () -> signer.sign(signed, config, new MemoryStream(), options));
                assertEquals("warning refused", e.getMessage());
                assertEquals(1, throwing.seen.size());
                assertEquals(throwing.seen, counting.seen, "the other handler was still called");
                assertTrue(counting.seen.get(0).startsWith("SIGNED_DOC_ENCRYPTION_UNCHANGED"));
                // Without the throwing handler the same call succeeds.
                assertTrue(signer.removeWarningHandler(throwing));
                try (Document again = signer.sign(signed, config, new MemoryStream(), options)) {
                    assertNotNull(again);
                }
                assertEquals(2, counting.seen.size());
            }
        }
    }

    /** A native getter and setter pair and the C getter of the same value. */
    record Row(String cls, String property, String cGetter, Object[] values) {
    }

    static Object[] ints(int... v) {
        Object[] o = new Object[v.length];
        for (int i = 0; i < v.length; i++)
            o[i] = v[i];
        return o;
    }

    @Test
    void everyGetterAndSetterAgainstItsCFunction() throws Exception {
        String sc = "com.vorlex.sign.SignatureConfiguration";
        String b = "com.vorlex.crypto.providers.builtin.";
        String w = "com.vorlex.crypto.providers.swisscomsigsrv.";
        Object[] texts = {"Field A", "\u00fcml\u00e4ut \u20ac", "x".repeat(300), null, ""};
        try (SignKit.Peer peer = new SignKit.Peer(SignKit.source("libsig/tests/remote/swisscom_peer.py"));
                Provider provider = new Provider(); SignatureConfiguration config = softwareKey(provider);
                TimestampConfiguration ts = provider.createTimestamp(); OutputOptions output = new OutputOptions();
                MdpPermissionOptions mdp = new MdpPermissionOptions(com.vorlex.pdf.MdpPermissions.NO_CHANGES);
                Appearance box = Appearance.createFieldBoundingBox(new com.vorlex.geometry.units.Size(10, 10));
                SignatureFieldOptions field = new SignatureFieldOptions(box);
                com.vorlex.HttpClientHandler http = new com.vorlex.HttpClientHandler();
                com.vorlex.crypto.providers.swisscomsigsrv.Session session =
                        new com.vorlex.crypto.providers.swisscomsigsrv.Session(peer.url("/ais"), http);
                com.vorlex.crypto.providers.swisscomsigsrv.SignatureConfiguration remote =
                        session.createSignatureForStaticIdentity("cust:static", "Static Signer");
                com.vorlex.crypto.providers.swisscomsigsrv.StepUp stepUp =
                        new com.vorlex.crypto.providers.swisscomsigsrv.StepUp("1", "m", "en")) {
            Object[][] rows = {
                {config, sc, "FieldName", "VorlexSign_SignatureConfiguration_GetFieldNameW", texts},
                {config, sc, "Location", "VorlexSign_SignatureConfiguration_GetLocationW", texts},
                {config, sc, "Reason", "VorlexSign_SignatureConfiguration_GetReasonW", texts},
                {config, sc, "ContactInfo", "VorlexSign_SignatureConfiguration_GetContactInfoW", texts},
                {ts, "com.vorlex.sign.TimestampConfiguration", "FieldName", "VorlexSign_TimestampConfiguration_GetFieldNameW", texts},
                {field, "com.vorlex.sign.SignatureFieldOptions", "FieldName", "VorlexSign_SignatureFieldOptions_GetFieldNameW", texts},
                {provider, b + "Provider", "TimestampUrl", "VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW",
                    new Object[] {"http://127.0.0.1:1/tsa", null}},
                {stepUp, w + "StepUp", "MSISDN", "VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNW", texts},
                {stepUp, w + "StepUp", "Message", "VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMessageW", texts},
                {stepUp, w + "StepUp", "Language", "VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageW", texts},
                {output, "com.vorlex.sign.OutputOptions", "RemoveSignatures", "VorlexSign_OutputOptions_GetRemoveSignatures", ints(1, 2, 3, 42)},
                {output, "com.vorlex.sign.OutputOptions", "AddValidationInformation",
                    "VorlexSign_OutputOptions_GetAddValidationInformation", ints(1, 2, 3, -5)},
                {mdp, "com.vorlex.sign.MdpPermissionOptions", "Permissions", "VorlexSign_MdpPermissionOptions_GetPermissions", ints(1, 2, 3, 9)},
                {config, b + "SignatureConfiguration", "HashAlgorithm", "VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm", ints(3, 4, 9, 42)},
                {config, b + "SignatureConfiguration", "SignaturePaddingType",
                    "VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType", ints(0, 1, 2)},
                {config, b + "SignatureConfiguration", "SignatureFormat", "VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat", ints(1, 2)},
                {config, b + "SignatureConfiguration", "AddTimestamp", "VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp",
                    new Object[] {true, false}},
                {config, b + "SignatureConfiguration", "ValidationInformation",
                    "VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation", ints(0, 1, 2)},
                {ts, b + "TimestampConfiguration", "HashAlgorithm", "VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm", ints(4, 6)},
                {remote, w + "SignatureConfiguration", "HashAlgorithm", "VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetHashAlgorithm", ints(4, 5, 6)},
                {remote, w + "SignatureConfiguration", "SignatureFormat", "VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetSignatureFormat", ints(1, 2)},
                {remote, w + "SignatureConfiguration", "AddTimestamp", "VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetAddTimestamp",
                    new Object[] {true, false}},
                {remote, w + "SignatureConfiguration", "EmbedValidationInformation",
                    "VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetEmbedValidationInformation", new Object[] {true, false}},
            };
            for (Object[] row : rows) {
                long h = ((com.vorlex.internal.NativeObject) row[0]).getHandle();
                String cls = (String) row[1], property = (String) row[2], cGetter = (String) row[3];
                for (Object value : (Object[]) row[4]) {
                    String what = cls + "." + property + " = " + value;
                    assertEquals(true, SignKit.call(cls, "set" + property + "Native", h, value), what);
                    Object got = SignKit.call(cls, "get" + property + "Native", h);
                    if (cGetter.endsWith("W")) {
                        assertEquals(NativeTest.cText(cGetter, h), got, what);
                    } else if (value instanceof Boolean) {
                        assertEquals(NativeTest.cInt(cGetter, h) != 0, got, what);
                        assertEquals(value, got, what);
                    } else {
                        assertEquals(NativeTest.cInt(cGetter, h), got, what);
                        assertEquals(value, got, what);
                    }
                }
                // Handle 0: the C function's failure and code 2, passed on unchanged.
                assertEquals(false, SignKit.call(cls, "set" + property + "Native", 0L, ((Object[]) row[4])[0]), cls + property);
                assertEquals(2, NativeBase.getLastErrorCode(), cls + property);
            }
            assertEquals("Vorlex Signer", config.getName());
            assertEquals(NativeTest.cText("VorlexSign_SignatureConfiguration_GetNameW", config.getHandle()),
                    com.vorlex.sign.SignatureConfiguration.getNameNative(config.getHandle()));
            assertEquals(4, com.vorlex.sign.SignatureConfiguration.getType(config.getHandle()));
            assertEquals(2, com.vorlex.sign.SignatureConfiguration.getType(remote.getHandle()));
            assertEquals(4, TimestampConfiguration.getType(ts.getHandle()));
            // Appearances held by configurations: the same object comes back.
            assertTrue(com.vorlex.sign.SignatureConfiguration.setAppearanceNative(config.getHandle(), box.getHandle()));
            long held = com.vorlex.sign.SignatureConfiguration.getAppearanceNative(config.getHandle());
            assertTrue((boolean) SignKit.call("com.vorlex.internal.NativeObject", "equalsNative", held, box.getHandle()));
            NativeTest.release(held);
            assertTrue(com.vorlex.sign.SignatureConfiguration.setAppearanceNative(config.getHandle(), 0));
            assertEquals(0, com.vorlex.sign.SignatureConfiguration.getAppearanceNative(config.getHandle()));
            long bb = SignatureFieldOptions.getBoundingBoxNative(field.getHandle());
            assertNotEquals(0, bb);
            NativeTest.release(bb);
        }
    }
}
