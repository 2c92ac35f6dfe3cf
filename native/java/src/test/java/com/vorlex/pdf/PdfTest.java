package com.vorlex.pdf;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.FileStream;
import com.vorlex.MemoryStream;
import com.vorlex.geometry.units.Rectangle;
import com.vorlex.internal.NativeBase;
import com.vorlex.testing.Fixtures;
import java.time.OffsetDateTime;
import java.time.ZoneOffset;
import java.util.Arrays;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Documents, metadata, signature fields, revisions and the options objects. */
class PdfTest {
    static {
        NativeBase.load();
    }

    static long open(String name, String password) {
        long h = Document.openNative(new MemoryStream(Fixtures.bytes(name)), password);
        assertNotEquals(0, h, name + ": " + NativeBase.getLastErrorMessage());
        return h;
    }

    /** Close gives the handle's reference back. */
    static void release(long h) {
        Document.close(h);
    }

    @Test
    void documentGettersAgainstPdfinfo() {
        String info = Fixtures.run("pdfinfo", "-isodates", Fixtures.path("meta.pdf")).out;
        long h = open("meta.pdf", null);
        try {
            assertEquals(Integer.parseInt(Fixtures.field(info, "Pages")), Document.getPageCountNative(h));
            assertEquals(0x1300, Document.getConformanceNative(h));
            assertNull(Document.getPermissionsNative(h));
            assertFalse(Document.getIsLinearizedNative(h));
            assertFalse(Document.getIsSignedNative(h));
            assertEquals(0, Document.getXfaNative(h));
            assertEquals(0, Document.getType(h));
            long m = Document.getMetadataNative(h);
            try {
                assertEquals(Fixtures.field(info, "Title"), Metadata.getTitleNative(m));
                assertEquals(Fixtures.field(info, "Author"), Metadata.getAuthorNative(m));
                assertEquals(Fixtures.field(info, "Subject"), Metadata.getSubjectNative(m));
                assertEquals(Fixtures.field(info, "Keywords"), Metadata.getKeywordsNative(m));
                assertEquals(Fixtures.field(info, "Creator"), Metadata.getCreatorNative(m));
                assertEquals(Fixtures.field(info, "Producer"), Metadata.getProducerNative(m));
                OffsetDateTime created = Metadata.getCreationDateNative(m);
                assertEquals(OffsetDateTime.parse(Fixtures.field(info, "CreationDate")), created);
                assertEquals(ZoneOffset.ofHoursMinutes(5, 30), created.getOffset());
                assertEquals(0, created.getNano());
                // pdfinfo writes -02 for -02:00.
                OffsetDateTime modified = Metadata.getModificationDateNative(m);
                assertEquals(OffsetDateTime.parse(Fixtures.field(info, "ModDate") + ":00"), modified);
            } finally {
                MetadataSettingsTestAccess.release(m);
            }
        } finally {
            release(h);
        }
    }

    @Test
    void metadataAgainstExiftool() {
        String out = Fixtures.run("exiftool", "-s", "-s", "-PDF:all", Fixtures.path("utc.pdf")).out;
        long h = open("utc.pdf", null);
        long m = Document.getMetadataNative(h);
        try {
            assertEquals(Fixtures.field(out, "Title"), Metadata.getTitleNative(m));
            OffsetDateTime created = Metadata.getCreationDateNative(m);
            assertEquals(ZoneOffset.UTC, created.getOffset());
            // exiftool: 2020:01:01 00:00:00Z
            assertTrue(Fixtures.field(out, "CreateDate").startsWith("2020:01:01 00:00:00"));
            assertEquals(OffsetDateTime.of(2020, 1, 1, 0, 0, 0, 0, ZoneOffset.UTC), created);
            assertNull(Metadata.getModificationDateNative(m));
        } finally {
            MetadataSettingsTestAccess.release(m);
            release(h);
        }
        String bare = Fixtures.run("pdfinfo", Fixtures.path("bare.pdf")).out;
        long b = open("bare.pdf", null);
        long bm = Document.getMetadataNative(b);
        try {
            assertEquals(Fixtures.field(bare, "Title"), Metadata.getTitleNative(bm));
            assertNull(Fixtures.field(bare, "CreationDate"));
            assertNull(Metadata.getCreationDateNative(bm));
        } finally {
            MetadataSettingsTestAccess.release(bm);
            release(b);
        }
    }

    @Test
    void passwordsAndLinearization() {
        assertEquals(0, Document.openNative(new MemoryStream(Fixtures.bytes("enc.pdf")), null));
        assertEquals(17, NativeBase.getLastErrorCode());
        long h = open("enc.pdf", "user");
        try {
            assertEquals(3, Document.getPageCountNative(h));
            assertTrue(Document.getPermissionsNative(h) != null);
        } finally {
            release(h);
        }
        long l = open("lin.pdf", null);
        try {
            assertTrue(Document.getIsLinearizedNative(l));
        } finally {
            release(l);
        }
    }

    @Test
    void invalidHandlesAndNullStream() {
        assertNull(Document.getConformanceNative(0));
        assertEquals(2, NativeBase.getLastErrorCode());
        assertEquals(-1, Document.getPageCountNative(0));
        assertEquals(2, NativeBase.getLastErrorCode());
        assertEquals(0, Document.openNative(null, null));
        assertEquals(3, NativeBase.getLastErrorCode());
        assertEquals("Argument stream must not be null.", NativeBase.getLastErrorMessage());
        assertFalse(Revision.writeNative(0, null));
        assertNull(SignatureField.getBoundingBoxNative(0));
    }

    @Test
    void signatureFieldsAgainstTheFixture() throws Exception {
        String pdfsig = Fixtures.run("pdfsig", "-nocert", Fixtures.path("sig/approval.pdf")).out;
        long h = open("sig/approval.pdf", null);
        try {
            assertTrue(Document.getIsSignedNative(h));
            long list = Document.getSignatureFieldsNative(h);
            try {
                assertEquals(1, SignatureFieldList.sizeNative(list));
                long f = SignatureFieldList.getNative(list, 0);
                try {
                    assertEquals(4, SignatureField.getType(f));
                    assertEquals(2, SignedSignatureField.getType(f));
                    assertEquals(1, Signature.getType(f));
                    assertEquals("Sig1", SignatureField.getFieldNameNative(f));
                    assertTrue(pdfsig.contains("Sig1") || pdfsig.contains("Signature #1"), pdfsig);
                    assertEquals(1, SignatureField.getPageNumberNative(f));
                    assertEquals(new Rectangle(100, 500, 200, 60), SignatureField.getBoundingBoxNative(f));
                    assertEquals("Alice Example", SignedSignatureField.getNameNative(f));
                    assertTrue(pdfsig.contains("Alice Example"), pdfsig);
                    assertEquals("Approved", Signature.getReasonNative(f));
                    assertEquals("Zurich", Signature.getLocationNative(f));
                    assertEquals("alice@example.com", Signature.getContactInfoNative(f));
                    OffsetDateTime date = SignedSignatureField.getDateNative(f);
                    assertEquals(ZoneOffset.UTC, date.getOffset());
                    assertTrue(SignedSignatureField.getIsFullRevisionCoveredNative(f));
                    long r = SignedSignatureField.getRevisionNative(f);
                    try {
                        assertTrue(Revision.getIsLatestNative(r));
                        assertFalse(Revision.getHasNonSigningUpdatesNative(r));
                        MemoryStream out = new MemoryStream();
                        assertTrue(Revision.writeNative(r, out));
                        assertArrayEquals(Fixtures.bytes("sig/approval.pdf"), out.toByteArray());
                        assertFalse(Revision.writeNative(r, null));
                        assertEquals(3, NativeBase.getLastErrorCode());
                    } finally {
                        MetadataSettingsTestAccess.release(r);
                    }
                } finally {
                    MetadataSettingsTestAccess.release(f);
                }
                assertEquals(0, SignatureFieldList.getNative(list, 1));
                UnsupportedOperationException e = assertThrows(UnsupportedOperationException.class,
                        () -> SignatureFieldList.insertNative(list, 0, 0));
                assertNull(e.getMessage());
                assertEquals(1, SignatureFieldList.sizeNative(list));
            } finally {
                MetadataSettingsTestAccess.release(list);
            }
        } finally {
            release(h);
        }
    }

    @Test
    void revisionOfAnUpdatedDocumentIsItsPrefix() {
        byte[] file = Fixtures.bytes("sig/updated.pdf");
        long h = open("sig/updated.pdf", null);
        try (Document doc = Document.createDynamicObject(h)) {
            SignatureFieldList list = doc.getSignatureFields();
            SignatureField f = list.get(0);
            assertTrue(f instanceof DocumentSignature);
            Revision r = ((SignedSignatureField) f).getRevision();
            assertFalse(Revision.getIsLatestNative(r.getHandle()));
            assertTrue(Revision.getHasNonSigningUpdatesNative(r.getHandle()));
            MemoryStream out = new MemoryStream();
            r.write(out);
            byte[] prefix = out.toByteArray();
            assertTrue(prefix.length < file.length);
            assertArrayEquals(Arrays.copyOf(file, prefix.length), prefix);
            r.close();
            f.close();
            list.close();
        }
    }

    @Test
    void certificationPermissionsAndTimeStamps() {
        for (int p = 1; p <= 3; p++) {
            long h = open("sig/certified-p" + p + ".pdf", null);
            long list = Document.getSignatureFieldsNative(h);
            long f = SignatureFieldList.getNative(list, 0);
            assertEquals(5, SignatureField.getType(f));
            assertEquals(p, CertificationSignature.getPermissionsNative(f));
            MetadataSettingsTestAccess.release(f);
            MetadataSettingsTestAccess.release(list);
            release(h);
        }
        long h = open("sig/timestamp-only.pdf", null);
        long list = Document.getSignatureFieldsNative(h);
        long f = SignatureFieldList.getNative(list, 0);
        assertEquals(6, SignatureField.getType(f));
        assertEquals(4, SignedSignatureField.getType(f));
        // An invisible field has no bounding box, and that is no error.
        NativeBase.setLastError(0, null);
        assertNull(SignatureField.getBoundingBoxNative(f));
        MetadataSettingsTestAccess.release(f);
        MetadataSettingsTestAccess.release(list);
        release(h);
    }

    @Test
    void metadataSettingsTextsAndDates() {
        try (MetadataSettings s = new MetadataSettings()) {
            long h = s.getHandle();
            NativeBase.setLastError(0, null);
            assertNull(MetadataSettings.getCreationDateNative(h));
            assertEquals(0, NativeBase.getLastErrorCode());
            assertNull(MetadataSettings.getTitleNative(h));
            assertTrue(MetadataSettings.setTitleNative(h, "T"));
            assertTrue(MetadataSettings.setAuthorNative(h, ""));
            assertTrue(MetadataSettings.setSubjectNative(h, "S\0cut"));
            assertTrue(MetadataSettings.setKeywordsNative(h, "k"));
            assertTrue(MetadataSettings.setCreatorNative(h, "c"));
            assertTrue(MetadataSettings.setProducerNative(h, "p"));
            assertEquals("T", MetadataSettings.getTitleNative(h));
            assertEquals("", MetadataSettings.getAuthorNative(h));
            assertEquals("S", MetadataSettings.getSubjectNative(h));
            assertEquals("k", MetadataSettings.getKeywordsNative(h));
            assertEquals("c", MetadataSettings.getCreatorNative(h));
            assertEquals("p", MetadataSettings.getProducerNative(h));
            assertTrue(MetadataSettings.setTitleNative(h, null));
            assertNull(MetadataSettings.getTitleNative(h));

            OffsetDateTime d = OffsetDateTime.of(2024, 5, 6, 7, 8, 9, 123, ZoneOffset.ofHours(1));
            s.setCreationDate(d);
            OffsetDateTime back = MetadataSettings.getCreationDateNative(h);
            assertEquals(ZoneOffset.ofHours(1), back.getOffset());
            assertEquals(0, back.getNano());
            assertEquals(d.withNano(0), back);
            assertTrue(MetadataSettings.setCreationDateNative(h, true, 1, 2, 3, 4, 5, 6, 7));
            assertNull(MetadataSettings.getCreationDateNative(h));
            assertTrue(MetadataSettings.setModificationDateNative(h, false, 2023, 12, 31, 23, 59, 58, -3600));
            assertEquals(OffsetDateTime.of(2023, 12, 31, 23, 59, 58, 0, ZoneOffset.ofHours(-1)),
                    MetadataSettings.getModificationDateNative(h));
        }
    }

    /** Date in: the offset in seconds to sign, hours and minutes (seconds below a minute dropped). */
    @ParameterizedTest
    @CsvSource({"0,+00:00", "-3600,-01:00", "19800,+05:30", "45,+00:00", "-45,+00:00", "-5430,-01:30",
            "50400,+14:00"})
    void dateInOffsets(int seconds, String expected) {
        try (MetadataSettings s = new MetadataSettings()) {
            assertTrue(MetadataSettings.setCreationDateNative(s.getHandle(), false, 2001, 2, 3, 4, 5, 6, seconds));
            OffsetDateTime back = MetadataSettings.getCreationDateNative(s.getHandle());
            assertEquals(ZoneOffset.of(expected.equals("+00:00") ? "Z" : expected), back.getOffset());
            assertEquals(2001, back.getYear());
            assertEquals(6, back.getSecond());
        }
    }

    @Test
    void dateOutOfRangeLeavesTheJavaExceptionPending() {
        // 19 hours: ZoneOffset refuses it; the native returns with the exception pending.
        try (MetadataSettings s = new MetadataSettings()) {
            boolean set = MetadataSettings.setCreationDateNative(s.getHandle(), false, 2001, 2, 3, 4, 5, 6,
                    19 * 3600);
            if (set)
                assertThrows(java.time.DateTimeException.class,
                        () -> MetadataSettings.getCreationDateNative(s.getHandle()));
        }
    }

    @Test
    void encryptionAndOutputOptions() {
        try (Encryption e = new Encryption("u", null, 4 | 16)) {
            long h = e.getHandle();
            assertEquals("u", Encryption.getUserPasswordNative(h));
            assertEquals(20, Encryption.getPermissionsNative(h));
            assertTrue(Encryption.setUserPasswordNative(h, "u2"));
            assertEquals("u2", Encryption.getUserPasswordNative(h));
            assertTrue(Encryption.setPermissionsNative(h, "owner", 4));
            assertEquals("owner", Encryption.getOwnerPasswordNative(h));
            assertEquals(4, Encryption.getPermissionsNative(h));
            try (OutputOptions o = new OutputOptions(); MetadataSettings m = new MetadataSettings()) {
                long oh = o.getHandle();
                assertEquals(0, OutputOptions.getEncryptionNative(oh));
                assertTrue(OutputOptions.setEncryptionNative(oh, h));
                try (Encryption got = o.getEncryption()) {
                    assertEquals(e, got);
                }
                assertTrue(OutputOptions.setEncryptionNative(oh, 0));
                assertTrue(OutputOptions.setMetadataSettingsNative(oh, m.getHandle()));
                try (MetadataSettings got = o.getMetadataSettings()) {
                    assertEquals(m, got);
                }
                OutputOptions.getType(oh);
            }
        }
    }

    @Test
    void fileStreamOpensTheSameDocument() throws Exception {
        try (FileStream f = new FileStream(Fixtures.path("meta.pdf"), FileStream.Mode.READ_ONLY);
                Document d = Document.open(f, null)) {
            assertEquals(3, d.getPageCount());
            try (Metadata m = d.getMetadata()) {
                assertEquals("Java Title \u00fc\u20ac", m.getTitle());
            }
        }
    }
}
