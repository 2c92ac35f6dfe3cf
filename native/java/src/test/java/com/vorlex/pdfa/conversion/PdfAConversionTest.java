package com.vorlex.pdfa.conversion;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.internal.NativeBase;
import com.vorlex.internal.VorlexException;
import com.vorlex.pdf.Document;
import com.vorlex.pdfa.validation.AnalysisOptions;
import com.vorlex.pdfa.validation.AnalysisResult;
import com.vorlex.pdfa.validation.ValidationOptions;
import com.vorlex.pdfa.validation.ValidationResult;
import com.vorlex.pdfa.validation.Validator;
import com.vorlex.testing.CActions;
import com.vorlex.testing.Fixtures;
import com.vorlex.testing.Peers;
import java.lang.ref.WeakReference;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.time.OffsetDateTime;
import java.time.ZoneOffset;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class PdfAConversionTest {
    static {
        NativeBase.load();
    }

    static final int PDFA1B = 0x1401;
    static final int PDFA2B = 0x1701;
    static final int PDFA3B = 0x1711;

    static final byte[] INVOICE = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            + "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"\n"
            + " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">\n"
            + "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter>\n"
            + "<ram:ID>urn:factur-x.eu:1p0:minimum</ram:ID>\n"
            + "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>\n"
            + "<rsm:ExchangedDocument><ram:ID>INV-1</ram:ID><ram:TypeCode>380</ram:TypeCode></rsm:ExchangedDocument>\n"
            + "</rsm:CrossIndustryInvoice>\n").getBytes(StandardCharsets.UTF_8);
    static final byte[] CSV = "year,value\n2024,42\n".getBytes(StandardCharsets.UTF_8);

    /** Each event as the C action writes it. */
    static final class Recorder implements ConversionEventHandler {
        final StringBuilder lines = new StringBuilder();
        int count;

        @Override
        public void conversionEventHandler(String dataPart, String message, EventSeverity severity,
                EventCategory category, EventCode code, String context, int pageNo) {
            count++;
            lines.append(dataPart).append('|').append(message).append('|').append(severity.getValue()).append('|')
                    .append(category.getValue()).append('|').append(code.getValue()).append('|').append(context)
                    .append('|').append(pageNo).append('\n');
        }
    }

    static Document open(String name) {
        return Document.open(new MemoryStream(Fixtures.bytes(name)), null);
    }

    /** Analysed for and converted to the conformance through Java; the output's bytes. */
    static byte[] convert(Converter converter, String input, int conformance) {
        MemoryStream out = new MemoryStream();
        try (Document doc = open(input); Validator v = new Validator(); AnalysisOptions a = new AnalysisOptions();
                ConversionOptions o = new ConversionOptions()) {
            a.setConformance(conformance);
            o.setConformance(conformance);
            AnalysisResult r = v.analyze(doc, a);
            try (Document result = converter.convert(r, doc, out, o, null)) {
                assertEquals(doc.getPageCount(), result.getPageCount());
                // The level may come out higher than asked (u where all text has Unicode).
                assertEquals(conformance & 0xFFF0, result.getConformance() & 0xFFF0);
            } finally {
                r.close();
            }
        }
        return out.toByteArray();
    }

    static void assertConforming(byte[] pdf, int conformance) {
        try (Document doc = Document.open(new MemoryStream(pdf), null); Validator v = new Validator();
                ValidationOptions o = new ValidationOptions()) {
            List<String> findings = new ArrayList<>();
            v.addErrorHandler((dataPart, message, category, context, pageNo, objectNo) -> findings.add(message));
            o.setConformance(conformance);
            try (ValidationResult r = v.validate(doc, o)) {
                assertTrue(r.isConforming(), String.join("\n", findings));
            }
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {PDFA2B, PDFA1B})
    void convertsAsTheCApiDoesWithTheSameEvents(int conformance) {
        Path dir = Peers.temp("pdfa");
        Path c = dir.resolve("c.pdf");
        String cEvents = CActions.convertPdfA(Fixtures.path("meta.pdf"), conformance, null, null, c.toString());
        assertNotNull(cEvents, () -> "C conversion: " + NativeBase.getLastErrorCode() + " " + NativeBase.getLastErrorMessage());
        Recorder events = new Recorder();
        byte[] java;
        try (Converter converter = new Converter()) {
            converter.addConversionEventHandler(events);
            java = convert(converter, "meta.pdf", conformance);
        }
        assertTrue(events.count > 0, "the conversion reports its changes");
        assertEquals(cEvents, events.lines.toString());
        Path j = Peers.write(dir.resolve("j.pdf"), java);
        Peers.assertSamePdf(Peers.read(c), java, "PDF/A conversion");
        Peers.assertQpdfCheck(c);
        Peers.assertQpdfCheck(j);
        assertConforming(java, conformance);
        Peers.delete(dir);
    }

    /** The embedded files of a PDF as pdfdetach lists them. */
    static List<String> attachments(Path pdf) {
        Fixtures.Result r = Fixtures.run("pdfdetach", "-list", pdf.toString());
        assertEquals(0, r.code, r.err);
        List<String> names = new ArrayList<>();
        for (String line : r.out.split("\n"))
            if (line.matches("\\d+: .*"))
                names.add(line.substring(line.indexOf(": ") + 2));
        return names;
    }

    @Test
    void anInvoiceAndAnAssociatedFileAsTheCApiAddsThem() {
        Path dir = Peers.temp("pdfa3");
        Path invoice = Peers.write(dir.resolve("invoice.xml"), INVOICE);
        Path csv = Peers.write(dir.resolve("data.csv"), CSV);
        Path c = dir.resolve("c.pdf");
        String cEvents = CActions.convertPdfA(Fixtures.path("meta.pdf"), PDFA3B, invoice.toString(), csv.toString(),
                c.toString());
        assertNotNull(cEvents, () -> "C conversion: " + NativeBase.getLastErrorCode() + " " + NativeBase.getLastErrorMessage());
        Recorder events = new Recorder();
        byte[] java;
        try (Converter converter = new Converter()) {
            converter.addConversionEventHandler(events);
            converter.addInvoiceXml(InvoiceType.FACTUR_X, new MemoryStream(INVOICE), AFRelationship.ALTERNATIVE);
            converter.addAssociatedFile(new MemoryStream(CSV), "data.csv", 0, AFRelationship.DATA, "text/csv",
                    "Figures", OffsetDateTime.of(2024, 5, 6, 7, 8, 9, 0, ZoneOffset.ofHoursMinutes(1, 30)));
            java = convert(converter, "meta.pdf", PDFA3B);
        }
        assertEquals(cEvents, events.lines.toString());
        Path j = Peers.write(dir.resolve("j.pdf"), java);
        Peers.assertSamePdf(Peers.read(c), java, "PDF/A-3 conversion with files");
        Peers.assertQpdfCheck(j);
        List<String> names = attachments(j);
        assertEquals(2, names.size(), names.toString());
        assertTrue(names.contains("data.csv"), names.toString());
        assertTrue(names.stream().anyMatch(n -> n.endsWith(".xml")), names.toString());
        assertEquals(attachments(c), names);
        Fixtures.Result saved = Fixtures.run("pdfdetach", "-savefile", "data.csv", "-o", dir.resolve("out.csv").toString(),
                j.toString());
        assertEquals(0, saved.code, saved.err);
        assertEquals(new String(CSV, StandardCharsets.UTF_8),
                new String(Peers.read(dir.resolve("out.csv")), StandardCharsets.UTF_8));
        assertConforming(java, PDFA3B);
        Peers.delete(dir);
    }

    /** The modification date of each embedded file, by name, as pikepdf reads it. */
    static String modificationDates(Path pdf) {
        Fixtures.Result r = Fixtures.run("/usr/bin/python3", "-c", "import pikepdf, sys\n"
                + "with pikepdf.open(sys.argv[1]) as p:\n"
                + "    for n, s in sorted(p.attachments.items()):\n"
                + "        params = s.obj.EF.F.get('/Params')\n"
                + "        d = params.get('/ModDate') if params is not None else None\n"
                + "        print(n, str(d) if d is not None else '-')\n", pdf.toString());
        assertEquals(0, r.code, r.err);
        return r.out;
    }

    @Test
    void modificationDatesByTheirOffsets() {
        Path dir = Peers.temp("dates");
        byte[] java;
        try (Converter converter = new Converter()) {
            int[] offsets = {3600, -5400, 0, 59};
            String[] names = {"plus3600.txt", "minus5400.txt", "zero.txt", "plus59.txt"};
            for (int i = 0; i < offsets.length; i++)
                assertTrue(Converter.addAssociatedFileNative(converter.getHandle(), new MemoryStream(CSV), names[i], null,
                        0, true, null, null, false, 2024, 2, 29, 23, 59, 58, offsets[i]));
            // The no-date flag: no date, whatever the integers hold.
            assertTrue(Converter.addAssociatedFileNative(converter.getHandle(), new MemoryStream(CSV), "nodate.txt",
                    null, 0, true, null, null, true, 2024, 5, 6, 7, 8, 9, 3600));
            java = convert(converter, "meta.pdf", PDFA3B);
        }
        Path j = Peers.write(dir.resolve("j.pdf"), java);
        String dates = modificationDates(j);
        // Sign from the offset's sign, hours and minutes from its whole minutes.
        assertTrue(dates.contains("plus3600.txt D:20240229235958+01'00\n"), dates);
        assertTrue(dates.contains("minus5400.txt D:20240229235958-01'30\n"), dates);
        assertTrue(dates.contains("zero.txt D:20240229235958Z\n"), dates);
        assertTrue(dates.contains("plus59.txt D:20240229235958Z\n"), dates);
        assertFalse(dates.contains("nodate.txt D:2024050607"), dates);
        Peers.delete(dir);
    }

    @Test
    void optionsOnALiveHandleAndTheirRefusals() {
        try (ConversionOptions o = new ConversionOptions()) {
            long h = o.getHandle();
            assertNull(o.getConformance());
            assertTrue(o.getCopyMetadata());
            assertEquals(0.8, o.getImageQuality(), 1e-12);
            o.setConformance(PDFA3B);
            assertEquals(PDFA3B, o.getConformance());
            assertEquals(PDFA3B, ConversionOptions.getConformanceNative(h));
            // Not PDF/A: refused, the value kept.
            VorlexException e = assertThrows(VorlexException.class, () -> o.setConformance(0x1700));
            assertEquals(3, e.getCode());
            assertEquals("The conversion conformance must be PDF/A.", e.getMessage());
            assertEquals(PDFA3B, o.getConformance());
            // The pair's flag clears the setting, whatever the value.
            assertTrue(ConversionOptions.setConformanceNative(h, 0x1234, true));
            assertNull(ConversionOptions.getConformanceNative(h));
            assertEquals(0, NativeBase.getLastErrorCode());
            o.setCopyMetadata(false);
            assertFalse(ConversionOptions.getCopyMetadataNative(h));
            o.setCopyMetadata(true);
            assertTrue(o.getCopyMetadata());
            o.setImageQuality(0.01);
            assertEquals(0.01, ConversionOptions.getImageQualityNative(h), 0);
            o.setImageQuality(1.0);
            assertEquals(1.0, o.getImageQuality(), 0);
            for (double bad : new double[] {0.0, 0.009, 1.0001, -1, Double.NaN, Double.POSITIVE_INFINITY}) {
                assertFalse(ConversionOptions.setImageQualityNative(h, bad));
                assertEquals(3, NativeBase.getLastErrorCode());
                assertEquals("The image quality value is out of range (0.01..1.0).", NativeBase.getLastErrorMessage());
            }
            assertEquals(1.0, o.getImageQuality(), 0);
        }
        // A closed object passes 0: each native fails with the C function's error.
        String invalid = "The conversion options object must be valid.";
        assertNull(ConversionOptions.getConformanceNative(0));
        assertEquals(2, NativeBase.getLastErrorCode());
        assertEquals(invalid, NativeBase.getLastErrorMessage());
        assertFalse(ConversionOptions.setConformanceNative(0, PDFA2B, false));
        assertEquals(2, NativeBase.getLastErrorCode());
        assertFalse(ConversionOptions.getCopyMetadataNative(0));
        assertEquals(2, NativeBase.getLastErrorCode());
        assertFalse(ConversionOptions.setCopyMetadataNative(0, true));
        assertEquals(2, NativeBase.getLastErrorCode());
        assertEquals(-1.0, ConversionOptions.getImageQualityNative(0), 0);
        assertEquals(2, NativeBase.getLastErrorCode());
        assertEquals(invalid, NativeBase.getLastErrorMessage());
        assertFalse(ConversionOptions.setImageQualityNative(0, 0.5));
        assertEquals(2, NativeBase.getLastErrorCode());
        ConversionOptions closed = new ConversionOptions();
        closed.close();
        VorlexException e = assertThrows(VorlexException.class, closed::getCopyMetadata);
        assertEquals(2, e.getCode());
        assertEquals(invalid, e.getMessage());
    }

    @Test
    void failuresAreTheCFunctionsAndTheWrappersThrowThem() {
        try (Document doc = open("meta.pdf"); Validator v = new Validator(); Converter converter = new Converter();
                ConversionOptions o = new ConversionOptions()) {
            long h = converter.getHandle();
            AnalysisResult r = v.analyze(doc, null);
            // Null output stream, or an object without the stream methods: 0 with code 3.
            assertEquals(0, Converter.convertNative(h, r.getHandle(), r, doc.getHandle(), doc, null, 0, null, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertEquals("Argument output stream must not be null.", NativeBase.getLastErrorMessage());
            assertEquals(0, Converter.convertNative(h, r.getHandle(), r, doc.getHandle(), doc, "text", 0, null, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
            // The wrapper throws the same.
            VorlexException e = assertThrows(VorlexException.class,
                    () -> converter.convert(r, doc, null, null, null));
            assertEquals(3, e.getCode());
            assertEquals("Argument output stream must not be null.", e.getMessage());
            // Invalid converter, analysis of another kind, a level of another part.
            assertEquals(0, Converter.convertNative(0, r.getHandle(), r, doc.getHandle(), doc, new MemoryStream(), 0,
                    null, 0));
            assertEquals(2, NativeBase.getLastErrorCode());
            assertEquals("The converter object must be valid.", NativeBase.getLastErrorMessage());
            assertEquals(0, Converter.convertNative(h, o.getHandle(), o, doc.getHandle(), doc, new MemoryStream(), 0,
                    null, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertEquals("The analysis result object must be valid.", NativeBase.getLastErrorMessage());
            o.setConformance(PDFA1B);
            e = assertThrows(VorlexException.class, () -> converter.convert(r, doc, new MemoryStream(), o, null));
            assertEquals(3, e.getCode());
            // Still usable after a refusal of its checks: the conversion succeeds.
            o.setConformance(null);
            MemoryStream out = new MemoryStream();
            try (Document result = converter.convert(r, doc, out, o, null)) {
                assertEquals(3, result.getPageCount());
            }
            r.close();
            // Invoices and associated files: the stream must be there.
            assertFalse(Converter.addInvoiceXmlNative(h, 1, null, 0, true));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertEquals("Argument invoice stream must not be null.", NativeBase.getLastErrorMessage());
            assertFalse(Converter.addInvoiceXmlNative(h, 1, "no stream", 0, true));
            assertEquals(3, NativeBase.getLastErrorCode());
            e = assertThrows(VorlexException.class, () -> converter.addInvoiceXml(InvoiceType.FACTUR_X, null, null));
            assertEquals(3, e.getCode());
            assertFalse(Converter.addAssociatedFileNative(h, null, "a.txt", null, 0, true, null, null, true, 0, 0, 0, 0,
                    0, 0, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertFalse(Converter.addInvoiceXmlNative(0, 1, new MemoryStream(INVOICE), 0, true));
            assertEquals(2, NativeBase.getLastErrorCode());
            assertFalse(Converter.addAssociatedFileNative(0, new MemoryStream(CSV), "a.txt", 1, 2, false, "text/plain",
                    "d", false, 2024, 1, 1, 0, 0, 0, 0));
            assertEquals(2, NativeBase.getLastErrorCode());
        }
    }

    /** Converts with the handlers and expects the handler's exception; the output is unreachable after. */
    static WeakReference<MemoryStream> convertExpecting(Converter converter, RuntimeException thrown) {
        MemoryStream out = new MemoryStream();
        try (Document doc = open("meta.pdf"); Validator v = new Validator()) {
            AnalysisResult r = v.analyze(doc, null);
            RuntimeException e = assertThrows(RuntimeException.class, () -> converter.convert(r, doc, out, null, null));
            assertSame(thrown, e);
            r.close();
        }
        return new WeakReference<>(out);
    }

    @Test
    void aHandlersExceptionReachesTheCallerAndTheOutputIsGivenBack() throws Exception {
        RuntimeException thrown = new IllegalStateException("from the handler");
        Recorder before = new Recorder();
        Recorder after = new Recorder();
        int[] calls = {0};
        WeakReference<MemoryStream> output;
        try (Converter converter = new Converter()) {
            // Added twice: called twice per event.
            converter.addConversionEventHandler(before);
            converter.addConversionEventHandler(before);
            converter.addConversionEventHandler((dataPart, message, severity, category, code, context, pageNo) -> {
                calls[0]++;
                throw thrown;
            });
            converter.addConversionEventHandler(after);
            output = convertExpecting(converter, thrown);
        }
        // The other handlers heard every event, the throwing one was called for each too.
        assertTrue(after.count > 1);
        assertEquals(2 * after.count, before.count);
        assertEquals(after.count, calls[0]);
        // The document the conversion returned was closed: nothing holds the output stream.
        for (int i = 0; i < 100 && output.get() != null; i++) {
            System.gc();
            Thread.sleep(10);
        }
        assertNull(output.get(), "the output stream is still referenced");
    }

    @Test
    void anExceptionKeptByAnEarlierOperationIsNotThrownByTheConversion() throws Exception {
        // A signature validation run by the test library leaves its handler's exception kept.
        long validator = com.vorlex.testing.NativeTest.newValidator();
        java.lang.reflect.Method add = com.vorlex.signaturevalidation.Validator.class
                .getDeclaredMethod("addConstraintHandlerNative", long.class, Object.class);
        add.setAccessible(true);
        com.vorlex.signaturevalidation.ConstraintHandler throwing = (message, indication, sub, field, dataPart) -> {
            if (field != null)
                field.close();
            throw new IllegalStateException("earlier");
        };
        long token = (long) add.invoke(null, validator, throwing);
        assertNotEquals(0, token);
        assertTrue(com.vorlex.testing.NativeTest.validate(validator, Fixtures.path("sig/approval.pdf"), false) >= 1);
        try (Converter converter = new Converter()) {
            assertTrue(convert(converter, "meta.pdf", PDFA2B).length > 0);
        }
        java.lang.reflect.Method remove = com.vorlex.signaturevalidation.Validator.class
                .getDeclaredMethod("removeConstraintHandlerNative", long.class, long.class);
        remove.setAccessible(true);
        assertTrue((boolean) remove.invoke(null, validator, token));
        com.vorlex.testing.NativeTest.release(validator);
    }

    @Test
    void handlerRowsAndTokensOfClosedConverters() {
        Recorder r = new Recorder();
        // Invalid object: 0 with code 2 and the converter's message; a null handler: 0, the
        // last error as it was.
        assertEquals(0, Converter.addConversionEventHandlerNative(0, r));
        assertEquals(2, NativeBase.getLastErrorCode());
        assertEquals("The converter object must be valid.", NativeBase.getLastErrorMessage());
        Converter converter = new Converter();
        long h = converter.getHandle();
        NativeBase.setLastError(6, "before");
        assertEquals(0, Converter.addConversionEventHandlerNative(h, null));
        assertEquals(6, NativeBase.getLastErrorCode());
        long a = Converter.addConversionEventHandlerNative(h, r);
        long b = Converter.addConversionEventHandlerNative(h, r);
        assertNotEquals(0, a);
        assertNotEquals(a, b);
        NativeBase.setLastError(6, "before");
        assertFalse(Converter.removeConversionEventHandlerNative(h, 0));
        assertEquals(6, NativeBase.getLastErrorCode());
        assertFalse(Converter.removeConversionEventHandlerNative(h, 4242));
        assertEquals(5, NativeBase.getLastErrorCode());
        // A converter's token at a PDF/A validator, and the other way round: stale there.
        try (Validator v = new Validator()) {
            assertFalse(removeValidationErrorHandler(v.getHandle(), a));
            assertEquals(5, NativeBase.getLastErrorCode());
            long t = addValidationErrorHandler(v.getHandle(), r);
            assertFalse(Converter.removeConversionEventHandlerNative(h, t));
            assertEquals(5, NativeBase.getLastErrorCode());
            assertTrue(removeValidationErrorHandler(v.getHandle(), t));
        }
        assertTrue(Converter.removeConversionEventHandlerNative(h, a));
        assertFalse(Converter.removeConversionEventHandlerNative(h, a));
        assertEquals(5, NativeBase.getLastErrorCode());
        assertTrue(Converter.removeConversionEventHandlerNative(h, b));
        // The Java object's registrations go when it closes: their tokens are stale then.
        converter.addConversionEventHandler(r);
        converter.addConversionEventHandler(r);
        assertTrue(converter.removeConversionEventHandler(r));
        long[] kept = tokens(converter);
        assertEquals(1, kept.length);
        converter.close();
        assertFalse(converter.removeConversionEventHandler(r));
        assertFalse(Converter.removeConversionEventHandlerNative(h, kept[0]));
        assertEquals(5, NativeBase.getLastErrorCode());
        VorlexException e = assertThrows(VorlexException.class, () -> converter.addConversionEventHandler(r));
        assertEquals(2, e.getCode());
        assertEquals("The converter object must be valid.", e.getMessage());
    }

    /** The tokens a converter's Java object holds. */
    @SuppressWarnings("unchecked")
    static long[] tokens(Converter converter) {
        try {
            java.lang.reflect.Field f = Converter.class.getDeclaredField("eventHandlers");
            f.setAccessible(true);
            Object handlers = f.get(converter);
            java.lang.reflect.Field t = handlers.getClass().getDeclaredField("tokens");
            t.setAccessible(true);
            return ((java.util.Map<Object, List<Long>>) t.get(handlers)).values().stream().flatMap(List::stream)
                    .mapToLong(Long::longValue).toArray();
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    /** The package-private handler natives of the PDF/A validator. */
    static long addValidationErrorHandler(long validator, Object handler) {
        return (long) invokeValidator("addErrorHandlerNative", validator, handler);
    }

    static boolean removeValidationErrorHandler(long validator, long token) {
        return (boolean) invokeValidator("removeErrorHandlerNative", validator, token);
    }

    static Object invokeValidator(String name, long validator, Object arg) {
        try {
            java.lang.reflect.Method m = Validator.class.getDeclaredMethod(name, long.class,
                    arg instanceof Long ? long.class : Object.class);
            m.setAccessible(true);
            return m.invoke(null, validator, arg);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    @Test
    void eventsOnANativeThreadAndOfAnEmbeddedDocument() {
        Path dir = Peers.temp("thread");
        try (Converter converter = new Converter()) {
            List<String> here = new ArrayList<>();
            List<String> there = new java.util.concurrent.CopyOnWriteArrayList<>();
            List<Thread> threads = new java.util.concurrent.CopyOnWriteArrayList<>();
            boolean[] onThread = {false};
            converter.addConversionEventHandler((dataPart, message, severity, category, code, context, pageNo) -> {
                String line = dataPart + "|" + message + "|" + severity + "|" + category + "|" + code + "|" + pageNo;
                (onThread[0] ? there : here).add(line);
                threads.add(Thread.currentThread());
            });
            // A handler without the method is never called, and no error comes of it.
            long noMethod = Converter.addConversionEventHandlerNative(converter.getHandle(), new Object());
            assertNotEquals(0, noMethod);
            assertEquals(0, CActions.convertWith(converter.getHandle(), Fixtures.path("attach.pdf"), PDFA2B,
                    dir.resolve("a.pdf").toString(), false), NativeBase.getLastErrorMessage());
            onThread[0] = true;
            threads.clear();
            assertEquals(0, CActions.convertWith(converter.getHandle(), Fixtures.path("attach.pdf"), PDFA2B,
                    dir.resolve("b.pdf").toString(), true), NativeBase.getLastErrorMessage());
            assertFalse(here.isEmpty());
            assertEquals(here, there);
            for (Thread t : threads)
                assertNotEquals(Thread.currentThread(), t);
            // The document's own events have no data part; the embedded file's carry its name.
            assertTrue(here.stream().anyMatch(l -> l.startsWith("null|")), here.toString());
            assertTrue(here.stream().anyMatch(l -> l.startsWith("embedded-file:inner.pdf|")), here.toString());
            Peers.assertQpdfCheck(dir.resolve("b.pdf"));
            assertTrue(Converter.removeConversionEventHandlerNative(converter.getHandle(), noMethod));
        }
        Peers.delete(dir);
    }

    @Test
    void aFailedRunAndASecondRunKeepNothingOfAnEarlierOutput() {
        Path dir = Peers.temp("runs");
        try (Converter converter = new Converter()) {
            // No invoice: the run fails after the associated file went into its output,
            // whose stream the native gives back after the failure.
            converter.addInvoiceXml(InvoiceType.FACTUR_X, new MemoryStream(CSV), null);
            converter.addAssociatedFile(new MemoryStream(CSV), "data.csv", null, null, null, null, null);
            try (Document doc = open("meta.pdf"); Validator v = new Validator(); AnalysisOptions a = new AnalysisOptions()) {
                a.setConformance(PDFA3B);
                AnalysisResult r = v.analyze(doc, a);
                VorlexException e = assertThrows(VorlexException.class,
                        () -> converter.convert(r, doc, new MemoryStream(), null, null));
                assertEquals(21, e.getCode());
                assertTrue(e.getMessage().contains("not a valid invoice"), e.getMessage());
                r.close();
            }
            System.gc();
            // A valid invoice replaces it; two runs, each output with both files.
            converter.addInvoiceXml(InvoiceType.FACTUR_X, new MemoryStream(INVOICE), AFRelationship.ALTERNATIVE);
            for (int run = 1; run <= 2; run++) {
                Path j = Peers.write(dir.resolve("run" + run + ".pdf"), convert(converter, "meta.pdf", PDFA3B));
                List<String> names = attachments(j);
                assertEquals(2, names.size(), names.toString());
                assertTrue(names.contains("data.csv"), names.toString());
                Peers.assertQpdfCheck(j);
            }
        }
        System.gc();
        Peers.delete(dir);
    }

    @Test
    void aFailingOutputKeepsTheAnalysisAndNothingOfThatStream() {
        try (Converter converter = new Converter(); Document doc = open("meta.pdf"); Validator v = new Validator()) {
            AnalysisResult r = v.analyze(doc, null);
            com.vorlex.testing.JniHelpers.ScriptedStream failing = new com.vorlex.testing.JniHelpers.ScriptedStream(0);
            failing.failWriteAfter = 1000;
            // A write that fails: code 4, the analysis kept for another try; the native
            // gives the failed call's descriptor back.
            assertEquals(0, Converter.convertNative(converter.getHandle(), r.getHandle(), r, doc.getHandle(), doc,
                    failing, 0, null, 0));
            assertEquals(4, NativeBase.getLastErrorCode());
            System.gc();
            MemoryStream out = new MemoryStream();
            try (Document result = converter.convert(r, doc, out, null, null)) {
                assertEquals(3, result.getPageCount());
            }
            r.close();
            assertTrue(out.toByteArray().length > 1000);
        }
    }
}
