package com.vorlex.obfuscation;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.vorlex.MemoryStream;
import com.vorlex.internal.NativeBase;
import com.vorlex.obfuscation.profiles.EBill;
import com.vorlex.pdf.Document;
import com.vorlex.testing.Fixtures;
import org.junit.jupiter.api.Test;

class ProcessorNativeTest {
    static {
        NativeBase.load();
    }

    @Test
    void nullOutputStreamLeavesCodeThree() {
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Processor p = new Processor(); EBill b = new EBill()) {
            assertEquals(0, Processor.processDocumentNative(p.getHandle(), in.getHandle(), null, null, b.getHandle(),
                    null, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
    }

    // Live handles of other classes in each handle argument: refused with a code.
    @Test
    void foreignHandlesAreRefused() {
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Processor p = new Processor(); EBill b = new EBill()) {
            long[][] args = {{b.getHandle(), in.getHandle(), b.getHandle()}, {p.getHandle(), b.getHandle(), b.getHandle()},
                    {p.getHandle(), in.getHandle(), p.getHandle()}, {p.getHandle(), in.getHandle(), in.getHandle()}};
            for (long[] a : args) {
                assertEquals(0, Processor.processDocumentNative(a[0], a[1], null, new MemoryStream(), a[2], null, 0));
                assertNotEquals(0, NativeBase.getLastErrorCode());
            }
            assertEquals(0, Processor.processDocumentNative(p.getHandle(), in.getHandle(), null, new MemoryStream(),
                    b.getHandle(), null, p.getHandle()));
            assertNotEquals(0, NativeBase.getLastErrorCode());
            assertEquals(0, com.vorlex.obfuscation.profiles.EBillAccess.getType(p.getHandle()));
        }
    }
}
