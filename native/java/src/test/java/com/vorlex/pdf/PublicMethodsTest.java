package com.vorlex.pdf;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.MetadataDictionary;
import com.vorlex.geometry.units.Size;
import com.vorlex.internal.NativeBase;
import com.vorlex.sign.Appearance;
import com.vorlex.sign.CustomTextVariableMap;
import com.vorlex.testing.Fixtures;
import java.time.OffsetDateTime;
import java.util.List;
import java.util.Map;
import java.util.function.Function;
import org.junit.jupiter.api.Test;

/** The public methods over the document natives, judged by pdfinfo and pdfsig; a closed object used again. */
class PublicMethodsTest {
    static {
        NativeBase.load();
    }

    static Document open(String name, String password) {
        return Document.open(new MemoryStream(Fixtures.bytes(name)), password);
    }

    @Test
    void documentPropertiesAsPdfinfoReadsThem() {
        String info = Fixtures.run("pdfinfo", "-isodates", Fixtures.path("meta.pdf")).out;
        try (Document doc = open("meta.pdf", null); Metadata m = doc.getMetadata()) {
            assertNull(doc.getPermissions());
            assertFalse(doc.isLinearized());
            assertFalse(doc.isSigned());
            assertEquals(0, doc.getXfa());
            assertEquals(0, doc.getDocumentType());
            assertEquals(Fixtures.field(info, "Title"), m.getTitle());
            assertEquals(Fixtures.field(info, "Author"), m.getAuthor());
            assertEquals(Fixtures.field(info, "Subject"), m.getSubject());
            assertEquals(Fixtures.field(info, "Keywords"), m.getKeywords());
            assertEquals(Fixtures.field(info, "Creator"), m.getCreator());
            assertEquals(Fixtures.field(info, "Producer"), m.getProducer());
            assertEquals(OffsetDateTime.parse(Fixtures.field(info, "ModDate") + ":00"), m.getModificationDate());
        }
        String enc = Fixtures.run("qpdf", "--show-encryption", "--password=user", Fixtures.path("enc.pdf")).out;
        try (Document doc = open("enc.pdf", "user")) {
            assertNotNull(doc.getPermissions());
            assertTrue(enc.contains("R = "), enc);
        }
    }

    @Test
    void signatureFieldsAndRevisionsAsPdfsigReadsThem() {
        String pdfsig = Fixtures.run("pdfsig", "-nocert", Fixtures.path("sig/approval.pdf")).out;
        try (Document doc = open("sig/approval.pdf", null); SignatureFieldList list = doc.getSignatureFields();
                SignatureField field = list.get(0)) {
            assertTrue(doc.isSigned());
            Signature signature = (Signature) field;
            assertEquals("Zurich", signature.getLocation());
            assertEquals("alice@example.com", signature.getContactInfo());
            assertEquals(1, signature.getSignatureType());
            assertEquals(2, signature.getSignedFieldType());
            assertTrue(signature.isFullRevisionCovered());
            assertTrue(pdfsig.contains("Total document signed"), pdfsig);
            try (Revision revision = signature.getRevision()) {
                assertTrue(revision.isLatest());
                assertFalse(revision.hasNonSigningUpdates());
            }
        }
        try (Document doc = open("sig/updated.pdf", null); SignatureFieldList list = doc.getSignatureFields();
                SignatureField field = list.get(0); Revision revision = ((SignedSignatureField) field).getRevision()) {
            assertFalse(revision.isLatest());
            assertTrue(revision.hasNonSigningUpdates());
        }
        for (int p = 1; p <= 3; p++) {
            try (Document doc = open("sig/certified-p" + p + ".pdf", null);
                    SignatureFieldList list = doc.getSignatureFields(); SignatureField field = list.get(0)) {
                assertEquals(p, ((CertificationSignature) field).getPermissions());
            }
        }
    }

    @Test
    void optionsSettersAndNames() {
        try (MetadataSettings s = new MetadataSettings()) {
            s.setAuthor("A");
            s.setSubject("S");
            s.setKeywords("K");
            s.setCreator("C");
            s.setProducer("P");
            assertEquals(List.of("A", "S", "K", "C", "P"),
                    List.of(s.getAuthor(), s.getSubject(), s.getKeywords(), s.getCreator(), s.getProducer()));
            s.setAuthor(null);
            assertNull(s.getAuthor());
        }
        try (Encryption e = new Encryption("user", "owner", 4)) {
            assertEquals("owner", e.getOwnerPassword());
            e.setUserPassword("other");
            assertEquals("other", e.getUserPassword());
            e.setPermissions("new owner", 2048);
            assertEquals("new owner", e.getOwnerPassword());
            assertEquals(2048, e.getPermissions());
        }
        try (OutputOptions o = new OutputOptions()) {
            assertEquals(OutputOptions.getType(o.getHandle()), o.getOptionsType());
        }
        assertEquals(0x1702, Conformance.parse("PDF/A-2u"));
        assertEquals("PDF/A-2u", Conformance.toString(0x1702));
        assertEquals("PDF 1.7", Conformance.toString(Conformance.parse("PDF 1.7")));
        assertEquals(0, Conformance.parse("PDF/A-9z"));
        assertNull(Conformance.toString(0x1234));
    }

    @Test
    void mapsByName() {
        try (Appearance box = Appearance.createFieldBoundingBox(new Size(100, 40));
                CustomTextVariableMap map = box.getCustomTextVariables()) {
            map.put("company", "Vorlex");
            assertTrue(map.replace("company", "Other"));
            assertFalse(map.replace("absent", "x"));
            assertEquals("Other", map.get("company"));
            assertTrue(map.getSlotCount() >= map.size());
        }
        try (MetadataDictionary d = new MetadataDictionary()) {
            d.put("Custom", "one");
            d.put("Second", "two");
            assertTrue(d.replace("Custom", "uno"));
            assertFalse(d.replace("Absent", "x"));
            assertTrue(d.remove("Second"));
            assertFalse(d.remove("Second"));
            assertEquals(Map.of("Custom", "uno"), d.toMap());
            d.clear();
            assertEquals(0, d.getCount());
        }
    }

    /** A closed document, and the objects it handed out, throw with the C API's message. */
    @Test
    void aClosedDocumentThrowsIllegalStateException() {
        Document doc = open("sig/approval.pdf", null);
        Metadata m = doc.getMetadata();
        SignatureFieldList list = doc.getSignatureFields();
        SignedSignatureField field = (SignedSignatureField) list.get(0);
        doc.close();
        List<Function<Document, Object>> calls = List.of(Document::getPageCount, Document::getConformance,
                Document::getPermissions, Document::isLinearized, Document::isSigned, Document::getXfa,
                Document::getMetadata, Document::getSignatureFields);
        // A closed object passes handle 0, which each C function refuses with its own text.
        for (Function<Document, Object> call : calls) {
            IllegalStateException e = assertThrows(IllegalStateException.class, () -> call.apply(doc));
            assertTrue(List.of("The document object must be valid.", "The object is in an illegal state")
                    .contains(e.getMessage()), e.getMessage());
            assertEquals(NativeBase.ILLEGAL_STATE, NativeBase.getLastErrorCode());
        }
        // The parts closed with the document: their own C API messages.
        assertFalse(assertThrows(IllegalStateException.class, m::getTitle).getMessage().isEmpty());
        assertFalse(assertThrows(IllegalStateException.class, field::getName).getMessage().isEmpty());
        assertFalse(assertThrows(IllegalStateException.class, field::isFullRevisionCovered).getMessage().isEmpty());
        field.close();
        list.close();
        m.close();
    }
}
