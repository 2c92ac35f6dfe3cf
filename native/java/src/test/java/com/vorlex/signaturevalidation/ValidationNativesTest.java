package com.vorlex.signaturevalidation;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.crypto.providers.builtin.Provider;
import com.vorlex.internal.NativeBase;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.SignedSignatureField;
import com.vorlex.signaturevalidation.profiles.Default;
import com.vorlex.signaturevalidation.profiles.RevocationCheckPolicy;
import com.vorlex.signaturevalidation.profiles.TrustConstraints;
import com.vorlex.signaturevalidation.profiles.ValidationOptions;
import com.vorlex.sign.Signer;
import com.vorlex.testing.NativeTest;
import com.vorlex.testing.SignKit;
import java.nio.file.Path;
import java.time.OffsetDateTime;
import java.util.ArrayList;
import java.util.EnumSet;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The signature validation natives against their C functions on the same handles. */
class ValidationNativesTest {
    static {
        NativeBase.load();
    }

    static Path signed;

    static synchronized Path signedDocument() {
        if (signed == null) {
            MemoryStream out = new MemoryStream();
            try (Signer signer = new Signer(); Provider provider = new Provider();
                    com.vorlex.crypto.providers.builtin.SignatureConfiguration config = provider
                            .createSignatureFromCertificate(new MemoryStream(SignKit.bytes("signer.p12")), "secret");
                    Document doc = Document.open(new MemoryStream(SignKit.bytes("plain.pdf")), null);
                    Document d = signer.sign(doc, config, out, null)) {
                assertNotNull(d);
            }
            signed = SignKit.write("validation-input.pdf", out.toByteArray());
        }
        return signed;
    }

    static String date(OffsetDateTime d) {
        if (d == null)
            return "<null>";
        int total = d.getOffset().getTotalSeconds();
        int abs = Math.abs(total) / 60;
        return d.getYear() + "-" + d.getMonthValue() + "-" + d.getDayOfMonth() + " " + d.getHour() + ":" + d.getMinute()
                + ":" + d.getSecond() + " " + (total < 0 ? -1 : 1) + " " + abs / 60 + " " + abs % 60;
    }

    static final class Recorder implements ConstraintHandler {
        final List<String> seen = new ArrayList<>();
        final List<SignedSignatureField> fields = new ArrayList<>();
        int throwAt = -1;

        @Override
        public void constraintHandler(String message, Indication indication, SubIndication subIndication,
                SignedSignatureField signature, String dataPart) {
            seen.add(message + "|" + indication + "|" + subIndication + "|" + dataPart);
            if (signature != null)
                fields.add(signature);
            if (seen.size() == throwAt)
                throw new IllegalArgumentException("constraint refused");
        }

        void close() {
            for (SignedSignatureField f : fields)
                f.close();
        }
    }

    @Test
    void resultsContentsAndCertificatesAnswerWhatTheCFunctionsAnswer() {
        Path path = signedDocument();
        try (Validator validator = new Validator(); Default profile = new Default();
                Document doc = Document.open(new MemoryStream(java.nio.file.Files.readAllBytes(path)), null)) {
            Recorder recorder = new Recorder();
            validator.addConstraintHandler(recorder);
            long results = Validator.validateNative(validator.getHandle(), doc.getHandle(), doc, profile.getHandle(), profile, 2);
            assertNotEquals(0, results);
            // Once per constraint result, as a C handler on the same file.
            assertEquals(NativeTest.cConstraintCount(path.toString()), recorder.seen.size());
            assertTrue(recorder.seen.size() > 0);
            recorder.close();
            assertEquals(1, ValidationResults.sizeNative(results));
            assertEquals(NativeTest.cInt("VorlexSignatureValidation_ValidationResults_GetCount", results),
                    ValidationResults.sizeNative(results));
            long result = ValidationResults.getNative(results, 0);
            long content = ValidationResult.getSignatureContentNative(result);
            assertEquals(2, SignatureContent.getType(content));
            long validity = SignatureContent.getValidityNative(content);
            assertEquals(NativeTest.cText("VorlexSignatureValidation_ConstraintResult_GetMessageW", validity),
                    ConstraintResult.getMessageNative(validity));
            assertEquals(NativeTest.cInt("VorlexSignatureValidation_ConstraintResult_GetIndication", validity),
                    ConstraintResult.getIndicationNative(validity));
            assertEquals(NativeTest.cInt("VorlexSignatureValidation_ConstraintResult_GetSubIndication", validity),
                    ConstraintResult.getSubIndicationNative(validity));
            assertEquals(NativeTest.cDate("VorlexSignatureValidation_CmsSignatureContent_GetValidationTime", content),
                    date(CmsSignatureContent.getValidationTimeNative(content)));
            assertEquals(NativeTest.cInt("VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm", content),
                    CmsSignatureContent.getHashAlgorithmNative(content));
            assertEquals(NativeTest.cInt("VorlexSignatureValidation_CmsSignatureContent_GetValidationTimeSource", content),
                    CmsSignatureContent.getValidationTimeSourceNative(content));
            assertEquals(0, CmsSignatureContent.getTimeStampNative(content));
            assertEquals(0, NativeBase.getLastErrorCode());
            long certificate = CmsSignatureContent.getSigningCertificateNative(content);
            for (String getter : new String[] {"SubjectName", "Subject", "IssuerName", "Fingerprint"})
                assertEquals(NativeTest.cText("VorlexSignatureValidation_Certificate_Get" + getter + "W", certificate),
                        SignKit.call("com.vorlex.signaturevalidation.Certificate", "get" + getter + "Native", certificate), getter);
            assertEquals("Vorlex Signer", Certificate.getSubjectNameNative(certificate));
            for (String getter : new String[] {"NotAfter", "NotBefore"})
                assertEquals(NativeTest.cDate("VorlexSignatureValidation_Certificate_Get" + getter, certificate),
                        date((OffsetDateTime) SignKit.call("com.vorlex.signaturevalidation.Certificate",
                                "get" + getter + "Native", certificate)), getter);
            assertEquals(NativeTest.cInt("VorlexSignatureValidation_Certificate_GetSource", certificate),
                    Certificate.getSourceNative(certificate));
            byte[] raw = Certificate.getRawDataNative(certificate);
            assertArrayEquals(SignKit.bytes("signer.der"), raw);
            assertArrayEquals(NativeTest.cCertificateRawData(certificate), raw);
            // An invalid handle: -1 from the C function, null here, its last error kept.
            assertNull(Certificate.getRawDataNative(0));
            assertEquals(2, NativeBase.getLastErrorCode());
            assertNull(Certificate.getNotAfterNative(0));
            assertEquals(2, NativeBase.getLastErrorCode());
            long chain = CmsSignatureContent.getCertificateChainNative(content);
            assertEquals(NativeTest.cInt("VorlexSignatureValidation_CertificateChain_IsComplete", chain) != 0,
                    CertificateChain.getIsCompleteNative(chain));
            assertEquals(NativeTest.cInt("VorlexSignatureValidation_CertificateChain_GetCount", chain),
                    CertificateChain.sizeNative(chain));
            List<String> prints = new ArrayList<>();
            for (int i = 0; i < CertificateChain.sizeNative(chain); i++) {
                long member = CertificateChain.getNative(chain, i);
                prints.add(Certificate.getFingerprintNative(member));
                NativeTest.release(member);
            }
            // The issuers of the signing certificate: the test CA.
            assertTrue(prints.contains(new String(SignKit.bytes("ca.fp")).trim()), prints.toString());
            assertEquals(0, CertificateChain.getNative(chain, prints.size()));
            assertEquals(3, NativeBase.getLastErrorCode());
            long field = ValidationResult.getSignatureFieldNative(result);
            assertEquals(NativeTest.cInt("VorlexPdf_SignatureField_GetType", field),
                    (int) SignKit.call("com.vorlex.pdf.SignatureField", "getType", field));
            assertEquals(NativeTest.cText("VorlexPdf_SignatureField_GetFieldNameW", field),
                    SignKit.call("com.vorlex.pdf.SignatureField", "getFieldNameNative", field));
            for (long h : new long[] {field, chain, certificate, validity, content, result, results})
                NativeTest.release(h);
            // The wrappers on the same document.
            try (ValidationResults r = validator.validate(doc, profile, SignatureSelector.LATEST);
                    ValidationResult one = r.get(0);
                    SignatureContent c = one.getSignatureContent();
                    Certificate cert = ((CmsSignatureContent) c).getSigningCertificate()) {
                assertEquals(com.vorlex.crypto.HashAlgorithm.SHA256, ((CmsSignatureContent) c).getHashAlgorithm());
                assertArrayEquals(SignKit.bytes("signer.der"), cert.getRawData());
                assertTrue(cert.getNotAfter().isAfter(cert.getNotBefore()));
            }
            recorder.close();
        } catch (java.io.IOException e) {
            throw new RuntimeException(e);
        }
    }

    @Test
    void handlerThatThrowsDuringValidationReachesTheCaller() throws Exception {
        Path path = signedDocument();
        try (Validator validator = new Validator(); Default profile = new Default();
                Document doc = Document.open(new MemoryStream(java.nio.file.Files.readAllBytes(path)), null)) {
            Recorder throwing = new Recorder();
            throwing.throwAt = 1;
            Recorder counting = new Recorder();
            validator.addConstraintHandler(throwing);
            validator.addConstraintHandler(counting);
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> validator.validate(doc, profile, SignatureSelector.ALL));
            assertEquals("constraint refused", e.getMessage());
            // Every later result still reached both handlers; the results were released (ASan).
            assertEquals(NativeTest.cConstraintCount(path.toString()), counting.seen.size());
            assertEquals(counting.seen, throwing.seen);
            throwing.close();
            counting.close();
            // The next validation without the throwing handler succeeds.
            assertTrue(validator.removeConstraintHandler(throwing));
            try (ValidationResults r = validator.validate(doc, profile, SignatureSelector.ALL)) {
                assertEquals(1, r.size());
            }
            counting.close();
            // A selector the C function refuses: 0 with its code 3, no handler exception.
            assertEquals(0, Validator.validateNative(validator.getHandle(), doc.getHandle(), doc, profile.getHandle(),
                    profile, 7));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
    }

    @Test
    void profilesTrustListsAndInsertions() {
        try (Default profile = new Default(); ValidationOptions options = profile.getValidationOptions();
                TrustConstraints signing = profile.getSigningCertTrustConstraints();
                TrustConstraints stamps = profile.getTimeStampTrustConstraints()) {
            assertEquals(1, (int) SignKit.call("com.vorlex.signaturevalidation.profiles.Profile", "getType", profile.getHandle()));
            assertEquals(3, options.getTimeSource());
            assertEquals(EnumSet.of(TimeSource.PROOF_OF_EXISTENCE, TimeSource.EXPIRED_TIME_STAMP),
                    TimeSource.fromBits(options.getTimeSource()));
            assertEquals(1807, options.getCertificateSources());
            assertEquals(7, options.getRevocationInformationSources());
            String vo = "VorlexSignatureValidationProfiles_ValidationOptions_Get";
            for (int v : new int[] {0, 5, 1024, -1}) {
                options.setTimeSource(v);
                options.setCertificateSources(v);
                options.setRevocationInformationSources(v);
                assertEquals(v, NativeTest.cInt(vo + "TimeSource", options.getHandle()));
                assertEquals(v, NativeTest.cInt(vo + "CertificateSources", options.getHandle()));
                assertEquals(v, NativeTest.cInt(vo + "RevocationInformationSources", options.getHandle()));
            }
            assertEquals(1792, signing.getTrustSources());
            assertEquals(RevocationCheckPolicy.OPTIONAL, stamps.getRevocationCheckPolicy());
            signing.setTrustSources(DataSource.toBits(EnumSet.of(DataSource.CUSTOM_TRUST_LIST)));
            signing.setRevocationCheckPolicy(RevocationCheckPolicy.NO_CHECK);
            String tc = "VorlexSignatureValidationProfiles_TrustConstraints_Get";
            assertEquals(1024, NativeTest.cInt(tc + "TrustSources", signing.getHandle()));
            assertEquals(4, NativeTest.cInt(tc + "RevocationCheckPolicy", signing.getHandle()));
            assertNull(profile.getCustomTrustList());
            try (CustomTrustList list = new CustomTrustList()) {
                list.addCertificates(new MemoryStream(SignKit.bytes("ca.der")));
                list.addArchive(new MemoryStream(SignKit.bytes("signer.p12")), "secret");
                assertFalse(CustomTrustList.addCertificatesNative(list.getHandle(), null));
                assertEquals(3, NativeBase.getLastErrorCode());
                assertFalse(CustomTrustList.addArchiveNative(list.getHandle(), new MemoryStream(SignKit.bytes("signer.p12")),
                        "wrong"));
                assertEquals(17, NativeBase.getLastErrorCode());
                profile.setCustomTrustList(list);
                try (CustomTrustList held = profile.getCustomTrustList()) {
                    assertNotNull(held);
                }
                profile.setCustomTrustList(null);
                assertNull(profile.getCustomTrustList());
            }
        }
        UnsupportedOperationException e = assertThrows(UnsupportedOperationException.class,
                () -> ValidationResults.insertNative(0, 0, 0));
        assertNull(e.getMessage());
        assertThrows(UnsupportedOperationException.class, () -> CertificateChain.insertNative(0, 0, 0));
    }
}
