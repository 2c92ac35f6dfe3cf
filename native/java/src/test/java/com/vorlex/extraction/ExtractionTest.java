package com.vorlex.extraction;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.internal.NativeBase;
import com.vorlex.obfuscation.Processor;
import com.vorlex.obfuscation.profiles.EBill;
import com.vorlex.pdf.Document;
import com.vorlex.testing.CActions;
import com.vorlex.testing.Fixtures;
import com.vorlex.testing.Peers;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class ExtractionTest {
    static {
        NativeBase.load();
    }

    static Integer page(int p) {
        return p == 0 ? null : p;
    }

    @ParameterizedTest
    @CsvSource({"0,0,1", "2,0,1", "0,2,2", "2,3,1", "3,9,2"})
    void extractsTheTextTheCApiExtracts(int first, int last, int format) {
        Path dir = Peers.temp("txt");
        Path c = dir.resolve("c.txt");
        assertEquals(0, CActions.extractText(Fixtures.path("meta.pdf"), first, last, format, c.toString()));
        MemoryStream out = new MemoryStream();
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                TextOptions o = new TextOptions(); Extractor e = new Extractor()) {
            o.setExtractionFormat(format);
            e.extractText(in, out, o, page(first), page(last));
        }
        String cText = new String(Peers.read(c), StandardCharsets.ISO_8859_1);
        assertEquals(cText, new String(out.toByteArray(), StandardCharsets.ISO_8859_1));
        assertTrue(cText.contains("Page " + (first == 0 ? 1 : first)), cText);
        Peers.delete(dir);
    }

    /**
     * The text arrives as UTF-8 in any locale: java_extraction_nolocale_test runs this class
     * again with LANG and LC_ALL unset, where the JVM's C library is in the "C" locale.
     */
    @ParameterizedTest
    @CsvSource({"1", "2"})
    void nonAsciiTextIsUtf8WhateverTheLocale(int format) {
        if (System.getenv("VORLEX_JAVA_NO_LOCALE") != null) {
            assertNull(System.getenv("LANG"));
            assertNull(System.getenv("LC_ALL"));
            assertNull(System.getenv("LC_CTYPE"));
        }
        MemoryStream out = new MemoryStream();
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("intl.pdf")), null);
                TextOptions o = new TextOptions(); Extractor e = new Extractor()) {
            o.setExtractionFormat(format);
            e.extractText(in, out, o, null, null);
        }
        String text = new String(out.toByteArray(), StandardCharsets.UTF_8);
        String shown = "Gr\u00fc\u00dfe \ufb01ne \u20ac5 \u4e2d\u6587 \ud83d\ude00";
        assertEquals(shown, text.strip(), text);
        // pdftotext writes UTF-8 in any locale too.
        Fixtures.Result peer = Fixtures.run("pdftotext", Fixtures.path("intl.pdf"), "-");
        assertEquals(0, peer.code, peer.err);
        assertEquals(peer.out.strip(), text.strip());
    }

    @Test
    void optionalLengths() {
        try (TextOptions o = new TextOptions()) {
            assertNull(TextOptions.getLineHeightNative(o.getHandle()));
            o.setAdvanceWidth(null);
            assertNull(o.getAdvanceWidth());
            assertNull(TextOptions.getAdvanceWidthNative(o.getHandle()));
            o.setAdvanceWidth(5.5);
            assertEquals(5.5, o.getAdvanceWidth());
            o.setLineHeight(12.0);
            assertEquals(12.0, o.getLineHeight());
            assertFalse(TextOptions.setLineHeightNative(o.getHandle(), -1.0));
            o.setWordSeparationFactor(0.5);
            assertEquals(0.5, o.getWordSeparationFactor());
        }
        assertEquals(-1.0, TextOptions.getWordSeparationFactorNative(0));
    }

    @Test
    void nullOutputStreamsLeaveCodeThree() {
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Extractor e = new Extractor()) {
            assertFalse(Extractor.extractTextNative(e.getHandle(), in.getHandle(), null, null, 0, null, null, null));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
    }

    @ParameterizedTest
    @CsvSource({"meta.pdf,13", "sig/approval.pdf,9", "bare.pdf,0"})
    void obfuscatesAsTheCApiDoes(String name, int flags) {
        Path dir = Peers.temp("obf");
        Path c = dir.resolve("c.pdf");
        assertEquals(0, CActions.obfuscate(Fixtures.path(name), flags, c.toString()));
        MemoryStream out = new MemoryStream();
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes(name)), null);
                EBill b = new EBill(); Processor p = new Processor()) {
            b.setRemoveUriLinks((flags & 1) != 0);
            b.setObfuscateText((flags & 2) != 0);
            b.setRemoveEmbeddedFiles((flags & 4) != 0);
            b.setRemoveSignatureAppearances((flags & 8) != 0);
            assertEquals((flags & 8) != 0, b.getRemoveSignatureAppearances());
            assertEquals(1, b.getTypeValue());
            try (Document r = p.processDocument(in, out, b, null)) {
                assertEquals(in.getPageCount(), r.getPageCount());
            }
        }
        Path j = Peers.write(dir.resolve("j.pdf"), out.toByteArray());
        Peers.assertSamePdf(Peers.read(c), out.toByteArray(), name);
        Peers.assertQpdfCheck(j);
        Peers.delete(dir);
    }
}
