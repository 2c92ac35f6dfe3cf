package com.vorlex;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.internal.NativeBase;
import com.vorlex.testing.Fixtures;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;

/** Last error, base natives, Sdk, StringList, MetadataDictionary and HttpClientHandler. */
class LibraryTest {
    static {
        NativeBase.load();
    }

    @Test
    void lastErrorRoundTripsCodeAndText() {
        NativeBase.setLastError(4, "Disk \u00e9 full");
        assertEquals(4, NativeBase.getLastErrorCode());
        assertEquals("Disk \u00e9 full", NativeBase.getLastErrorMessage());
        // Longer than the four units of the native's frame.
        String longText = "x".repeat(5000);
        NativeBase.setLastError(6, longText);
        assertEquals(longText, NativeBase.getLastErrorMessage());
        NativeBase.setLastError(0, null);
        assertEquals(0, NativeBase.getLastErrorCode());
    }

    @Test
    void versionIsTheLibrarysWithoutTerminator() {
        String version = Sdk.getVersionNative();
        assertNotNull(version);
        assertTrue(version.matches("\\d+\\.\\d+\\.\\d+.*"), version);
        assertFalse(version.contains("\0"));
        assertTrue(Sdk.getProducerFullNameNative().contains(version));
    }

    @Test
    void producerSuffixProxyAndUsageTracking() {
        assertTrue(Sdk.setProducerSuffixNative("JavaSuffix"));
        assertTrue(Sdk.getProducerFullNameNative().contains("JavaSuffix"), Sdk.getProducerFullNameNative());
        assertTrue(Sdk.setProducerSuffixNative(null));
        assertFalse(Sdk.getProducerFullNameNative().contains("JavaSuffix"));

        assertTrue(Sdk.setProxyNative("http://proxy.example:8080"));
        assertEquals("http://proxy.example:8080", Sdk.getProxyNative());
        assertTrue(Sdk.setProxyNative(null));
        assertNull(Sdk.getProxyNative());

        boolean was = Sdk.getUsageTrackingNative();
        assertTrue(Sdk.setUsageTrackingNative(false));
        assertFalse(Sdk.getUsageTrackingNative());
        assertTrue(Sdk.setUsageTrackingNative(was));
    }

    @Test
    void fontDirectoryMustExist() throws Exception {
        Path dir = Files.createTempDirectory("fonts");
        assertTrue(Sdk.addFontDirectoryNative(dir.toString()));
        assertFalse(Sdk.addFontDirectoryNative(null));
        assertNotEquals(0, NativeBase.getLastErrorCode());
        assertFalse(Sdk.addFontDirectoryNative(dir.resolve("missing").toString()));
    }

    @Test
    void stringListTextsByTheSteps() {
        long h = StringList.newNative();
        assertNotEquals(0, h);
        try {
            assertEquals(0, StringList.sizeNative(h));
            assertTrue(StringList.addNative(h, ""));
            assertTrue(StringList.addNative(h, "ab\0cd"));
            String longText = "\u00e4".repeat(300);
            assertTrue(StringList.addNative(h, longText));
            assertEquals(3, StringList.sizeNative(h));
            assertEquals("", StringList.getNative(h, 0));
            assertEquals("ab", StringList.getNative(h, 1));
            assertEquals(longText, StringList.getNative(h, 2));
            assertNull(StringList.getNative(h, 3));
            assertEquals(3, NativeBase.getLastErrorCode());
            // Null reaches the C function as a null pointer: an entry without text.
            assertTrue(StringList.addNative(h, null));
            assertNull(StringList.getNative(h, 3));
        } finally {
            NativeObjects.release(h);
        }
    }

    @Test
    void insertionThrowsWithoutMessageAndChangesNothing() {
        try (StringList list = new StringList()) {
            list.add("a");
            UnsupportedOperationException e = assertThrows(UnsupportedOperationException.class,
                    () -> StringList.insertNative(list.getHandle(), 0, "b"));
            assertNull(e.getMessage());
            assertEquals(1, list.size());
            assertEquals("a", list.get(0));
        }
    }

    @Test
    void closedObjectPassesHandleZero() {
        StringList list = new StringList();
        list.close();
        assertEquals(0, list.getHandle());
        assertEquals(0, StringList.sizeNative(list.getHandle()));
        assertEquals(2, NativeBase.getLastErrorCode());
        list.close();
    }

    @Test
    void equalsAndHashOfOneObject() {
        long a = Sdk.getHttpClientHandlerNative();
        long b = Sdk.getHttpClientHandlerNative();
        try (HttpClientHandler x = HttpClientHandler.createDynamicObject(a);
                HttpClientHandler y = HttpClientHandler.createDynamicObject(b);
                HttpClientHandler other = new HttpClientHandler()) {
            assertEquals(x, y);
            assertEquals(x.hashCode(), y.hashCode());
            assertNotEquals(x, other);
        }
    }

    @Test
    void addRefKeepsTheObjectAfterOneRelease() {
        long h = StringList.newNative();
        NativeObjects.addReference(h);
        NativeObjects.release(h);
        assertEquals(0, StringList.sizeNative(h));
        NativeObjects.release(h);
    }

    @Test
    void dictionaryPositionsAndTexts() {
        try (MetadataDictionary d = new MetadataDictionary()) {
            long h = d.getHandle();
            assertEquals(0, MetadataDictionary.size(h));
            assertTrue(MetadataDictionary.put(h, "Custom", "T\u00fcv"));
            assertTrue(MetadataDictionary.put(h, "Empty", ""));
            assertEquals(2, MetadataDictionary.size(h));
            assertEquals(-1, MetadataDictionary.getIt(h, "Missing"));
            assertEquals(5, NativeBase.getLastErrorCode());
            int it = MetadataDictionary.getIt(h, "Custom");
            assertTrue(it >= 0);
            assertEquals("Custom", MetadataDictionary.getKey(h, it));
            assertEquals("T\u00fcv", MetadataDictionary.getValue(h, it));
            assertEquals("", MetadataDictionary.getValue(h, MetadataDictionary.getIt(h, "Empty")));
            assertTrue(MetadataDictionary.setValue(h, it, "New"));
            assertEquals("New", d.get("Custom"));
            assertEquals(2, d.toMap().size());
            // Standard entries are not custom entries; null is refused by the C function.
            assertFalse(MetadataDictionary.put(h, "Title", "x"));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertFalse(MetadataDictionary.put(h, "K", null));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertTrue(MetadataDictionary.remove(h, it));
            assertEquals(1, MetadataDictionary.size(h));
            assertTrue(MetadataDictionary.clear(h));
            assertEquals(0, MetadataDictionary.size(h));
            assertEquals(MetadataDictionary.getBegin(h), MetadataDictionary.getEnd(h));
        }
    }

    @Test
    void httpClientHandlerStreamsAndFlags() throws Exception {
        try (HttpClientHandler handler = new HttpClientHandler()) {
            long h = handler.getHandle();
            assertFalse(HttpClientHandler.setClientCertificateNative(h, null, "pw"));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertTrue(HttpClientHandler.getSslVerifyServerCertificateNative(h));
            assertTrue(HttpClientHandler.setSslVerifyServerCertificateNative(h, false));
            assertFalse(HttpClientHandler.getSslVerifyServerCertificateNative(h));
            byte[] crt = Fixtures.bytes("sig/signer.crt");
            assertTrue(HttpClientHandler.addTrustedCertificateNative(h, new MemoryStream(crt)));
            assertFalse(HttpClientHandler.addTrustedCertificateNative(h, new MemoryStream(new byte[] {1, 2, 3})));
            assertNotEquals(0, NativeBase.getLastErrorCode());
            // Certificate and key as PEM files, through file streams.
            File key = new File(Fixtures.path("sig/signer.key"));
            try (FileStream c = new FileStream(Fixtures.path("sig/signer.crt"), FileStream.Mode.READ_ONLY);
                    FileStream k = new FileStream(key, FileStream.Mode.READ_ONLY)) {
                assertTrue(HttpClientHandler.setClientCertificateAndKeyNative(h, c, k, null),
                        NativeBase.getLastErrorMessage());
            }
            assertFalse(HttpClientHandler.setClientCertificateAndKeyNative(h, null, null, null));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
    }
}
