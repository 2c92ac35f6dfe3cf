package com.vorlex.documentassembly;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.vorlex.MemoryStream;
import com.vorlex.internal.NativeBase;
import com.vorlex.internal.VorlexException;
import com.vorlex.pdf.Document;
import com.vorlex.testing.CActions;
import com.vorlex.testing.Fixtures;
import com.vorlex.testing.Peers;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class AssemblyTest {
    static {
        NativeBase.load();
    }

    static Integer page(int p) {
        return p == 0 ? null : p;
    }

    // Pages 0: not given (a null Integer, a null pointer on the C side).
    @ParameterizedTest
    @CsvSource({"0,0,0,5", "0,1,1,4", "2,0,2,4", "2,2,3,4"})
    void assemblesAsTheCApiDoes(int first, int last, int rotation, int pages) {
        Path dir = Peers.temp("asm");
        Path c = dir.resolve("c.pdf");
        assertEquals(0, CActions.assemble(Fixtures.path("meta.pdf"), Fixtures.path("bare.pdf"), first, last, rotation,
                c.toString()));
        MemoryStream out = new MemoryStream();
        try (Document a = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Document b = Document.open(new MemoryStream(Fixtures.bytes("bare.pdf")), null);
                DocumentCopyOptions d = new DocumentCopyOptions(); PageCopyOptions p = new PageCopyOptions();
                DocumentAssembler asm = new DocumentAssembler(out, null, null)) {
            d.setCopyMetadata(true);
            p.setPageRotation(rotation);
            asm.append(a, null, null, d, null);
            asm.append(b, page(first), page(last), null, p);
            try (Document r = asm.assemble()) {
                assertEquals(pages, r.getPageCount());
            }
        }
        Path j = Peers.write(dir.resolve("j.pdf"), out.toByteArray());
        Peers.assertSamePdf(Peers.read(c), out.toByteArray(), first + "-" + last);
        Peers.assertQpdfCheck(j);
        Peers.delete(dir);
    }

    @Test
    void conformanceAndFailures() {
        MemoryStream out = new MemoryStream();
        try (Document a = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                DocumentAssembler asm = new DocumentAssembler(out, null, 0x1700)) {
            VorlexException e = assertThrows(VorlexException.class, () -> asm.append(a, 3, 1, null, null));
            assertEquals(3, e.getCode());
            asm.append(a, 2, 3, null, null);
            try (Document r = asm.assemble()) {
                assertEquals(2, r.getPageCount());
            }
        }
        assertEquals(0, DocumentAssembler.newNative(null, 0, null, 0, true));
        assertEquals(3, NativeBase.getLastErrorCode());
    }

    @Test
    void optionsRoundTrip() {
        try (PageCopyOptions p = new PageCopyOptions(); DocumentCopyOptions d = new DocumentCopyOptions()) {
            p.setLinks(2);
            assertEquals(2, p.getLinks());
            p.setFormFieldConflictResolution(2);
            assertEquals(2, p.getFormFieldConflictResolution());
            p.setCopyOutlineItems(false);
            assertEquals(false, p.getCopyOutlineItems());
            d.setCopyEmbeddedFiles(true);
            assertEquals(true, d.getCopyEmbeddedFiles());
        }
    }

    // Live handles of other classes in each handle argument: refused with a code.
    @Test
    void foreignHandlesAreRefused() {
        try (Document a = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                PageCopyOptions p = new PageCopyOptions(); DocumentCopyOptions d = new DocumentCopyOptions();
                DocumentAssembler asm = new DocumentAssembler(new MemoryStream(), null, null)) {
            long h = asm.getHandle();
            long[][] args = {{a.getHandle(), a.getHandle(), 0, 0}, {h, p.getHandle(), 0, 0}, {h, a.getHandle(), p.getHandle(), 0},
                    {h, a.getHandle(), 0, d.getHandle()}};
            for (long[] x : args) {
                assertEquals(false, DocumentAssembler.appendNative(x[0], x[1], null, null, null, x[2], null, x[3]));
                assertNotEquals(0, NativeBase.getLastErrorCode());
            }
            assertEquals(false, PageCopyOptions.setLinksNative(d.getHandle(), 1));
            assertEquals(0, DocumentAssembler.assembleNative(p.getHandle()));
            assertEquals(0, DocumentAssembler.newNative(new MemoryStream(), p.getHandle(), null, 0, true));
            assertNotEquals(0, NativeBase.getLastErrorCode());
        }
    }
}
