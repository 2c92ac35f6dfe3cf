package com.vorlex.obfuscation;

import static org.junit.jupiter.api.Assertions.assertEquals;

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
}
