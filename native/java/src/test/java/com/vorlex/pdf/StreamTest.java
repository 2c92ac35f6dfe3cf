package com.vorlex.pdf;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.internal.NativeBase;
import com.vorlex.testing.Fixtures;
import com.vorlex.testing.NativeTest;
import java.io.IOException;
import java.lang.ref.WeakReference;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Java stream objects as the C API's stream descriptors. */
class StreamTest {
    static {
        NativeBase.load();
    }

    /** Has every method but write. */
    public static class NoWrite {
        private final MemoryStream inner;

        NoWrite(byte[] data) {
            inner = new MemoryStream(data);
        }

        public long getLength() {
            return inner.getLength();
        }

        public boolean seek(long p) {
            return inner.seek(p);
        }

        public long tell() {
            return inner.tell();
        }

        public int read(byte[] b, int o, int n) {
            return inner.read(b, o, n);
        }
    }

    /** A memory stream whose read answers are replaced from a given read on. */
    static class Faulty extends MemoryStream {
        final int answer;
        final long failAt;
        final boolean throwing;
        final boolean lengthThrows;
        long reads;
        final Set<Thread> threads = ConcurrentHashMap.newKeySet();

        Faulty(byte[] data, int answer, long failAt, boolean throwing, boolean lengthThrows) {
            super(data);
            this.answer = answer;
            this.failAt = failAt;
            this.throwing = throwing;
            this.lengthThrows = lengthThrows;
        }

        @Override
        public synchronized long getLength() {
            threads.add(Thread.currentThread());
            if (lengthThrows)
                throw new IllegalStateException("no length");
            return super.getLength();
        }

        @Override
        public synchronized int read(byte[] buffer, int offset, int len) {
            threads.add(Thread.currentThread());
            if (tell() >= failAt) {
                if (throwing)
                    throw new UncheckedIOExceptionLike("read failed");
                if (answer > len)
                    return len + 1;
                return answer;
            }
            int n = super.read(buffer, offset, (int) Math.min(len, failAt - tell()));
            return n;
        }
    }

    static class UncheckedIOExceptionLike extends RuntimeException {
        private static final long serialVersionUID = 1L;

        UncheckedIOExceptionLike(String m) {
            super(m);
        }
    }

    /** Writes fail after a number of bytes. */
    static class FailingWriter extends MemoryStream {
        final long limit;

        FailingWriter(long limit) {
            this.limit = limit;
        }

        @Override
        public synchronized void write(byte[] buffer, int offset, int len) {
            if (getLength() + len > limit)
                throw new IllegalStateException(new IOException("disk full"));
            super.write(buffer, offset, len);
        }
    }

    @Test
    void classWithoutWriteCannotBeBound() {
        long h = Document.openNative(new NoWrite(Fixtures.bytes("meta.pdf")), null);
        assertEquals(0, h);
        assertEquals(3, NativeBase.getLastErrorCode());
        assertEquals("Argument stream must not be null.", NativeBase.getLastErrorMessage());
    }

    @Test
    void plainObjectCannotBeBound() {
        assertEquals(0, Document.openNative("not a stream", null));
        assertEquals(3, NativeBase.getLastErrorCode());
    }

    /** Reads that end the stream at once (-1, 0), fail (-2) or claim more than asked: no document. */
    @ParameterizedTest
    @ValueSource(ints = {-1, 0, -2, Integer.MAX_VALUE})
    void readAnswersAtTheStart(int answer) {
        Faulty s = new Faulty(Fixtures.bytes("meta.pdf"), answer, 0, false, false);
        assertEquals(0, Document.openNative(s, null));
        assertNotEquals(0, NativeBase.getLastErrorCode());
    }

    /** A stream that fails in the middle of the file is not taken for a shorter file. */
    @ParameterizedTest
    @ValueSource(ints = {-2, Integer.MAX_VALUE, 1})
    void streamFailingMidFile(int mode) {
        byte[] data = Fixtures.bytes("meta.pdf");
        Faulty s = mode == 1 ? new Faulty(data, 0, data.length / 2, true, false)
                : new Faulty(data, mode, data.length / 2, false, false);
        assertEquals(0, Document.openNative(s, null), "a failing stream passed as the whole file");
        assertEquals(4, NativeBase.getLastErrorCode());
    }

    @Test
    void throwingGetLengthIsUnknownLengthAndNoPendingException() {
        Faulty s = new Faulty(Fixtures.bytes("meta.pdf"), 0, Long.MAX_VALUE, false, true);
        long h = Document.openNative(s, null);
        // Whatever the C side makes of an unknown length, no exception reaches Java.
        if (h != 0) {
            Document.close(h);
        }
        assertFalse(s.threads.isEmpty());
    }

    @Test
    void failingWriteIsAFailedWrite() {
        long h = PdfTest.open("sig/approval.pdf", null);
        try {
            long list = Document.getSignatureFieldsNative(h);
            long f = SignatureFieldList.getNative(list, 0);
            long r = SignedSignatureField.getRevisionNative(f);
            assertFalse(Revision.writeNative(r, new FailingWriter(1000)));
            assertNotEquals(0, NativeBase.getLastErrorCode());
            MemoryStream ok = new MemoryStream();
            assertTrue(Revision.writeNative(r, ok));
            assertEquals(Fixtures.bytes("sig/approval.pdf").length, ok.getLength());
            MetadataSettingsTestAccess.release(r);
            MetadataSettingsTestAccess.release(f);
            MetadataSettingsTestAccess.release(list);
        } finally {
            PdfTest.release(h);
        }
    }

    /** A descriptor the C function refuses before adapting it does not pin the stream. */
    @Test
    void refusedDescriptorIsReleased() throws Exception {
        WeakReference<MemoryStream> ref = refuse();
        for (int i = 0; i < 50 && ref.get() != null; i++) {
            System.gc();
            Thread.sleep(20);
        }
        assertNull(ref.get(), "the refused stream is still held");
    }

    private static WeakReference<MemoryStream> refuse() {
        MemoryStream s = new MemoryStream(new byte[] {1, 2, 3});
        assertFalse(Revision.writeNative(0, s));
        assertEquals(2, NativeBase.getLastErrorCode());
        return new WeakReference<>(s);
    }

    /** The document's stream used and released on a thread the VM does not know. */
    @Test
    void descriptorFunctionsFromAForeignThread() throws Exception {
        Set<Thread> threads = ConcurrentHashMap.newKeySet();
        WeakReference<Faulty> ref = useElsewhere(threads);
        assertFalse(threads.isEmpty());
        for (Thread t : threads) {
            if (t != Thread.currentThread()) {
                t.join(5000);
                assertFalse(t.isAlive(), "the attached thread was not detached");
            }
        }
        assertTrue(threads.stream().anyMatch(t -> t != Thread.currentThread()));
        for (int i = 0; i < 50 && ref.get() != null; i++) {
            System.gc();
            Thread.sleep(20);
        }
        assertNull(ref.get(), "released on the foreign thread, the stream is no longer held");
    }

    private static WeakReference<Faulty> useElsewhere(Set<Thread> threads) {
        Faulty s = new Faulty(Fixtures.bytes("sig/approval.pdf"), 0, Long.MAX_VALUE, false, false) {
            @Override
            public synchronized boolean seek(long p) {
                threads.add(Thread.currentThread());
                return super.seek(p);
            }
        };
        s.threads.clear();
        assertEquals(Fixtures.bytes("sig/approval.pdf").length, NativeTest.openAndUseElsewhere(s));
        threads.addAll(s.threads);
        return new WeakReference<>(s);
    }
}
