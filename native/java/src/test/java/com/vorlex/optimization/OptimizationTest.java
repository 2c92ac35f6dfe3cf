package com.vorlex.optimization;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.internal.NativeBase;
import com.vorlex.optimization.profiles.Archive;
import com.vorlex.optimization.profiles.MinimalFileSize;
import com.vorlex.optimization.profiles.Mrc;
import com.vorlex.optimization.profiles.Print;
import com.vorlex.optimization.profiles.Profile;
import com.vorlex.optimization.profiles.Web;
import com.vorlex.pdf.Document;
import com.vorlex.testing.CActions;
import com.vorlex.testing.Fixtures;
import com.vorlex.testing.Peers;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class OptimizationTest {
    static void assertThrowsVorlex(org.junit.jupiter.api.function.Executable e) {
        org.junit.jupiter.api.Assertions.assertThrows(com.vorlex.internal.VorlexException.class, e);
    }

    static {
        NativeBase.load();
    }

    static Profile profile(int type) {
        switch (type) {
        case 1:
            return new Web();
        case 2:
            return new Print();
        case 3:
            return new Archive();
        case 4:
            return new MinimalFileSize();
        default:
            return new Mrc();
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {1, 2, 3, 4, 5})
    void optimizesAsTheCApiDoes(int type) {
        Path dir = Peers.temp("opt");
        Path c = dir.resolve("c.pdf");
        assertEquals(0, CActions.optimize(Fixtures.path("meta.pdf"), type, c.toString()));
        MemoryStream out = new MemoryStream();
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Profile p = profile(type);
                Optimizer o = new Optimizer();
                Document r = o.optimizeDocument(in, out, p, null)) {
            assertEquals(type, p.getTypeValue());
            assertEquals(3, r.getPageCount());
        }
        Path j = Peers.write(dir.resolve("j.pdf"), out.toByteArray());
        Peers.assertSamePdf(Peers.read(c), out.toByteArray(), "profile " + type);
        Peers.assertQpdfCheck(j);
        Peers.delete(dir);
    }

    @Test
    void nullOutputStreamLeavesCodeThree() {
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Web p = new Web();
                Optimizer o = new Optimizer()) {
            assertEquals(0, Optimizer.optimizeDocumentNative(o.getHandle(), in.getHandle(), null, null, p.getHandle(),
                    null, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertTrue(NativeBase.getLastErrorMessage().contains("must not be null"), NativeBase.getLastErrorMessage());
            // An object without the stream methods is no stream either.
            assertEquals(0, Optimizer.optimizeDocumentNative(o.getHandle(), in.getHandle(), null, "text",
                    p.getHandle(), null, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
    }

    @Test
    void optionalResolutionIsClearedByNull() {
        try (Web w = new Web(); MinimalFileSize m = new MinimalFileSize(); Mrc mrc = new Mrc()) {
            w.setResolutionDPI(96.0);
            assertEquals(96.0, w.getResolutionDPI());
            w.setResolutionDPI(null);
            assertNull(w.getResolutionDPI());
            m.setResolutionDPI(72.5);
            assertEquals(72.5, m.getResolutionDPI());
            m.setResolutionDPI(null);
            assertNull(m.getResolutionDPI());
            mrc.setLayerResolutionDPI(150.0);
            assertEquals(150.0, mrc.getLayerResolutionDPI());
            mrc.setLayerResolutionDPI(null);
            assertNull(mrc.getLayerResolutionDPI());
            w.setThresholdDPI(200.0);
            assertEquals(200.0, w.getThresholdDPI());
        }
    }

    @Test
    void optionsArePartsOfTheProfile() {
        try (Web w = new Web(); ImageRecompressionOptions a = w.getImageRecompressionOptions();
                ImageRecompressionOptions b = w.getImageRecompressionOptions();
                RemovalOptions r = w.getRemovalOptions(); FontOptions f = w.getFontOptions()) {
            a.setCompressionQuality(0.4);
            assertEquals(0.4, b.getCompressionQuality());
            assertEquals(a, b);
            r.setRemoveThumbnails(!r.getRemoveThumbnails());
            f.setMerge(!f.getMerge());
            assertNotEquals(0, r.getHandle());
        }
    }

    @Test
    void closedObjectsPassHandleZero() {
        Web w = new Web();
        w.close();
        assertEquals(0, w.getHandle());
        assertThrowsVorlex(() -> w.setThresholdDPI(100.0));
        assertNotEquals(0, NativeBase.getLastErrorCode());
    }
}
