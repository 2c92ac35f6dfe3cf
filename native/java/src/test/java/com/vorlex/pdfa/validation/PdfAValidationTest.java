package com.vorlex.pdfa.validation;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.internal.NativeBase;
import com.vorlex.internal.VorlexException;
import com.vorlex.pdf.Document;
import com.vorlex.testing.Fixtures;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

class PdfAValidationTest {
    static {
        NativeBase.load();
    }

    static Document open(String name) {
        return Document.open(new MemoryStream(Fixtures.bytes(name)), null);
    }

    @Test
    void findingsReachTheHandlersOfEachRegistration() {
        List<String> calls = new ArrayList<>();
        ErrorHandler handler = (dataPart, message, category, context, pageNo, objectNo) -> {
            assertNull(dataPart);
            assertTrue(pageNo >= 0 && objectNo >= 0);
            calls.add(category + ":" + message);
        };
        try (Document doc = open("meta.pdf"); Validator v = new Validator(); ValidationOptions o = new ValidationOptions()) {
            o.setConformance(0x1701);
            assertEquals(0x1701, o.getConformance());
            v.addErrorHandler(handler);
            ValidationResult r = v.validate(doc, o);
            assertFalse(r.isConforming());
            assertEquals(0x1701, r.getConformance());
            int once = calls.size();
            assertTrue(once > 0);
            v.addErrorHandler(handler);
            v.validate(doc, o).close();
            assertEquals(3 * once, calls.size());
            assertTrue(v.removeErrorHandler(handler));
            assertTrue(v.removeErrorHandler(handler));
            assertFalse(v.removeErrorHandler(handler));
            v.validate(doc, o).close();
            assertEquals(3 * once, calls.size());
            r.close();
        }
    }

    @Test
    void optionsAndTheirFailures() {
        try (ValidationOptions o = new ValidationOptions(); AnalysisOptions a = new AnalysisOptions()) {
            assertNull(o.getConformance());
            VorlexException e = assertThrows(VorlexException.class, () -> o.setConformance(0x2001));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertEquals("Unsupported conformance value.", NativeBase.getLastErrorMessage());
            assertTrue(e.getMessage() == null || e.getMessage().contains("Unsupported"), e.getMessage());
            o.setConformance(0x1000);
            assertEquals(0x1000, o.getConformance());
            assertTrue(ValidationOptions.setConformanceNative(o.getHandle(), 0x1234, true));
            assertNull(o.getConformance());
            assertEquals(0x1701, a.getConformance());
            assertTrue(a.getStrictMode());
            assertFalse(AnalysisOptions.setConformanceNative(a.getHandle(), 0));
            assertEquals("Invalid analysis conformance.", NativeBase.getLastErrorMessage());
            a.setConformance(0x1401);
            a.setStrictMode(false);
            assertEquals(0x1401, a.getConformance());
            assertFalse(a.getStrictMode());
        }
        assertEquals(0, Validator.validateNative(0, 0, null, 0));
        assertEquals(2, NativeBase.getLastErrorCode());
        assertEquals("The validator object must be valid.", NativeBase.getLastErrorMessage());
    }

    @Test
    void analysisAnswersUntilItsDocumentCloses() {
        Document doc = open("meta.pdf");
        try (Validator v = new Validator()) {
            AnalysisResult r = v.analyze(doc, null);
            assertEquals(0x1701, r.getConformance());
            assertFalse(r.isConforming());
            assertTrue(r.isConversionRecommended());
            assertFalse(r.isSigned());
            assertFalse(r.hasEmbeddedFiles());
            assertTrue(r.getFontCount() >= 1);
            int recommended = r.getRecommendedConformance();
            assertEquals(0x1700, recommended & 0xFFF0);
            doc.close();
            assertEquals(-1, AnalysisResult.getFontCountNative(r.getHandle()));
            assertEquals(2, NativeBase.getLastErrorCode());
            assertEquals("The analysis result object must be valid.", NativeBase.getLastErrorMessage());
            assertThrows(VorlexException.class, r::getFontCount);
            r.close();
        }
    }

    @Test
    void aHandlersExceptionReachesTheCaller() {
        RuntimeException thrown = new IllegalStateException("from the handler");
        try (Document doc = open("meta.pdf"); Validator v = new Validator(); ValidationOptions o = new ValidationOptions()) {
            o.setConformance(0x1701);
            v.addErrorHandler((dataPart, message, category, context, pageNo, objectNo) -> {
                throw thrown;
            });
            RuntimeException e = assertThrows(RuntimeException.class, () -> v.validate(doc, o));
            assertSame(thrown, e);
        }
    }
}
