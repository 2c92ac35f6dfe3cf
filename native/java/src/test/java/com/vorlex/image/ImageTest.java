package com.vorlex.image;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.geometry.integer.Size;
import com.vorlex.geometry.units.Resolution;
import com.vorlex.internal.NativeBase;
import com.vorlex.internal.NativeObject;
import com.vorlex.testing.Fixtures;
import org.junit.jupiter.api.Test;

/** Image documents, pages and lists against identify. */
class ImageTest {
    static {
        NativeBase.load();
    }

    static final class Raw extends NativeObject {
        private Raw() {
            super(0);
        }

        static void release(long h) {
            if (h != 0)
                finalize(h);
        }
    }

    static long open(String name) {
        long h = Document.openNative(new MemoryStream(Fixtures.bytes(name)));
        assertNotEquals(0, h, name + ": " + NativeBase.getLastErrorMessage());
        return h;
    }

    static String[] identify(String name) {
        return Fixtures.run("identify", "-units", "PixelsPerInch", "-format", "%w %h %x %y\n", Fixtures.path(name))
                .out.trim().split("\n");
    }

    @Test
    void singlePageAgainstIdentify() {
        String[] id = identify("img.png")[0].split(" ");
        long h = open("img.png");
        try {
            assertEquals(1, Document.getType(h));
            long p = SinglePageDocument.getPageNative(h);
            Size size = Page.getSizeNative(p);
            assertEquals(new Size(Integer.parseInt(id[0]), Integer.parseInt(id[1])), size);
            Resolution r = Page.getResolutionNative(p);
            assertEquals(Double.parseDouble(id[2]), r.xDpi(), 0.1);
            assertEquals(Double.parseDouble(id[3]), r.yDpi(), 0.1);
            Raw.release(p);
        } finally {
            Document.close(h);
        }
    }

    @Test
    void jpegWithoutResolution() {
        long h = open("img.jpg");
        try {
            long p = SinglePageDocument.getPageNative(h);
            assertEquals(new Size(40, 30), Page.getSizeNative(p));
            Raw.release(p);
        } finally {
            Document.close(h);
        }
    }

    @Test
    void multiPageAgainstIdentify() {
        String[] id = identify("multi.tif");
        try (Document d = Document.open(new MemoryStream(Fixtures.bytes("multi.tif")))) {
            assertTrue(d instanceof MultiPageDocument);
            long h = d.getHandle();
            long list = MultiPageDocument.getPagesNative(h);
            assertEquals(id.length, PageList.sizeNative(list));
            for (int i = 0; i < id.length; i++) {
                String[] f = id[i].split(" ");
                long p = PageList.getNative(list, i);
                assertEquals(new Size(Integer.parseInt(f[0]), Integer.parseInt(f[1])), Page.getSizeNative(p));
                Raw.release(p);
            }
            assertEquals(0, PageList.getNative(list, id.length));
            UnsupportedOperationException e = assertThrows(UnsupportedOperationException.class,
                    () -> PageList.insertNative(list, 0, 0));
            assertNull(e.getMessage());
            Raw.release(list);
        }
    }

    @Test
    void failuresAndLists() {
        assertNull(Page.getSizeNative(0));
        assertNull(Page.getResolutionNative(0));
        assertEquals(0, Document.openNative(null));
        assertEquals(3, NativeBase.getLastErrorCode());
        assertEquals(0, Document.openNative(new MemoryStream(new byte[] {1, 2, 3, 4})));
        assertNotEquals(0, NativeBase.getLastErrorCode());
        try (DocumentList list = new DocumentList(); Document a = Document.open(new MemoryStream(Fixtures.bytes("img.png")))) {
            long h = list.getHandle();
            assertEquals(0, DocumentList.sizeNative(h));
            assertTrue(DocumentList.addNative(h, a.getHandle()));
            assertEquals(1, DocumentList.sizeNative(h));
            try (Document got = list.get(0)) {
                assertEquals(a, got);
            }
            assertThrows(UnsupportedOperationException.class, () -> DocumentList.insertNative(h, 0, a.getHandle()));
            assertEquals(1, DocumentList.sizeNative(h));
        }
    }
}
