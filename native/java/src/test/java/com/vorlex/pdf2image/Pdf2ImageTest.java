package com.vorlex.pdf2image;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.geometry.integer.Size;
import com.vorlex.geometry.units.Resolution;
import com.vorlex.internal.NativeBase;
import com.vorlex.pdf.Document;
import com.vorlex.pdf2image.profiles.Archive;
import com.vorlex.pdf2image.profiles.Fax;
import com.vorlex.pdf2image.profiles.Profile;
import com.vorlex.pdf2image.profiles.Viewing;
import com.vorlex.testing.CActions;
import com.vorlex.testing.Fixtures;
import com.vorlex.testing.Peers;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class Pdf2ImageTest {
    static {
        NativeBase.load();
    }

    static Profile profile(int options, double dpi) {
        if (options == 1)
            return new Fax();
        ImageOptions o;
        switch (options) {
        case 2:
            o = new TiffJpegImageOptions();
            break;
        case 3:
            o = new TiffLzwImageOptions();
            break;
        case 4:
            o = new TiffFlateImageOptions();
            break;
        case 5:
            o = new PngImageOptions();
            break;
        default:
            o = new JpegImageOptions();
            break;
        }
        try (o) {
            if (options <= 4) {
                Archive a = new Archive();
                a.setImageOptions(o);
                try (RenderPageAtResolution m = a.getImageSectionMapping()) {
                    m.setResolution(new Resolution(dpi, dpi));
                }
                return a;
            }
            Viewing v = new Viewing();
            v.setImageOptions(o);
            try (RenderPageAtResolution m = new RenderPageAtResolution(new Resolution(dpi, dpi))) {
                v.setImageSectionMapping(m);
            }
            return v;
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {1, 2, 3, 4})
    void tiffsEqualTheCApisByTiffcmp(int options) {
        Path dir = Peers.temp("tif");
        Path c = dir.resolve("c.tif");
        assertEquals(0, CActions.render(Fixtures.path("meta.pdf"), options, 0, 50, c.toString()));
        MemoryStream out = new MemoryStream();
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Profile p = options == 1 ? new Fax() : profile(options, 50);
                Converter conv = new Converter();
                com.vorlex.image.MultiPageDocument img = conv.convertDocument(in, out, p);
                com.vorlex.image.PageList pages = img.getPages()) {
            assertEquals(3, pages.size());
        }
        Path j = Peers.write(dir.resolve("j.tif"), out.toByteArray());
        // libtiff's tiffcmp cannot decode the JPEG-in-TIFF pages (it reads them as old-style
        // JPEG); those are compared byte for byte.
        Fixtures.Result r = options == 2 ? Fixtures.run("cmp", c.toString(), j.toString())
                : Fixtures.run("tiffcmp", c.toString(), j.toString());
        assertEquals(0, r.code, "tiffcmp: " + r.out + r.err);
        Peers.delete(dir);
    }

    static int[] pixels(byte[] bytes) throws IOException {
        BufferedImage b = ImageIO.read(new ByteArrayInputStream(bytes));
        return b.getRGB(0, 0, b.getWidth(), b.getHeight(), null, 0, b.getWidth());
    }

    @ParameterizedTest
    @ValueSource(ints = {5, 6})
    void pagesEqualTheCApisByPixel(int options) throws IOException {
        Path dir = Peers.temp("png");
        Path c = dir.resolve("c.img");
        assertEquals(0, CActions.render(Fixtures.path("meta.pdf"), options, 2, 40, c.toString()));
        MemoryStream out = new MemoryStream();
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Profile p = profile(options, 40);
                Converter conv = new Converter();
                com.vorlex.image.Document img = conv.convertPage(in, out, p, 2)) {
            assertInstanceOf(com.vorlex.image.SinglePageDocument.class, img);
        }
        assertArrayEquals(pixels(Peers.read(c)), pixels(out.toByteArray()));
        Peers.delete(dir);
    }

    @Test
    void optionalColourSpaceIsClearedByTheFlag() {
        try (JpegImageOptions j = new JpegImageOptions(); TiffLzwImageOptions l = new TiffLzwImageOptions()) {
            assertTrue(JpegImageOptions.setColorSpaceNative(j.getHandle(), 2, false));
            assertEquals(2, JpegImageOptions.getColorSpaceNative(j.getHandle()));
            assertTrue(JpegImageOptions.setColorSpaceNative(j.getHandle(), 1, true));
            assertNull(JpegImageOptions.getColorSpaceNative(j.getHandle()));
            l.setColorSpace(3);
            assertEquals(3, l.getColorSpace());
            l.setColorSpace(null);
            assertNull(l.getColorSpace());
            assertEquals(6, j.getTypeValue());
        }
    }

    @Test
    void geometryByPointer() {
        try (RenderPageToMaxImageSize m = new RenderPageToMaxImageSize(new Size(800, 600));
                RenderPageAtResolution r = new RenderPageAtResolution(new Resolution(300, 200))) {
            assertEquals(new Size(800, 600), RenderPageToMaxImageSize.getSizeNative(m.getHandle()));
            m.setSize(new Size(10, 20));
            assertEquals(new Size(10, 20), m.getSize());
            assertEquals(new Resolution(300, 200), r.getResolution());
            assertEquals(3, m.getTypeValue());
            assertEquals(2, r.getTypeValue());
        }
        assertNull(RenderPageToMaxImageSize.getSizeNative(0));
    }

    @Test
    void profilePartsHaveTheirClasses() {
        try (Fax f = new Fax(); FaxImageOptions o = f.getImageOptions(); RenderPageAsFax m = f.getImageSectionMapping();
                Viewing v = new Viewing(); ImageOptions vo = v.getImageOptions();
                ImageSectionMapping vm = v.getImageSectionMapping(); ContentOptions co = v.getContentOptions()) {
            assertEquals(1, o.getTypeValue());
            assertEquals(1, m.getTypeValue());
            assertInstanceOf(PngImageOptions.class, vo);
            assertInstanceOf(RenderPageAtResolution.class, vm);
            co.setRenderText(false);
            assertEquals(false, co.getRenderText());
            o.setCompression(1);
            assertEquals(1, o.getCompression());
        }
    }

    @Test
    void nullOutputStreamLeavesCodeThree() {
        try (Document in = Document.open(new MemoryStream(Fixtures.bytes("meta.pdf")), null);
                Viewing p = new Viewing();
                Converter conv = new Converter()) {
            assertEquals(0, Converter.convertPageNative(conv.getHandle(), in.getHandle(), null, null, p.getHandle(),
                    null, 1));
            assertEquals(3, NativeBase.getLastErrorCode());
            assertEquals(0, Converter.convertDocumentNative(conv.getHandle(), in.getHandle(), null, null,
                    p.getHandle()));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
    }
}
