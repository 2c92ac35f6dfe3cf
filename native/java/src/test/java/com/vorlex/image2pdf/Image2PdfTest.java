package com.vorlex.image2pdf;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.MemoryStream;
import com.vorlex.StringList;
import com.vorlex.geometry.units.Margin;
import com.vorlex.geometry.units.Size;
import com.vorlex.image.DocumentList;
import com.vorlex.image2pdf.profiles.Archive;
import com.vorlex.image2pdf.profiles.Default;
import com.vorlex.image2pdf.profiles.Profile;
import com.vorlex.internal.NativeBase;
import com.vorlex.pdf.Document;
import com.vorlex.testing.CActions;
import com.vorlex.testing.Fixtures;
import com.vorlex.testing.Peers;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class Image2PdfTest {
    static {
        NativeBase.load();
    }

    @ParameterizedTest
    @CsvSource({"img.png,1,1", "img.jpg,1,1", "multi.tif,1,2", "img.png,2,1", "multi.tif,2,2"})
    void convertsAsTheCApiDoes(String image, int profile, int pages) {
        Path dir = Peers.temp("i2p");
        Path c = dir.resolve("c.pdf");
        assertEquals(0, CActions.imageToPdf(Fixtures.path(image), profile, c.toString()));
        MemoryStream out = new MemoryStream();
        try (com.vorlex.image.Document in = com.vorlex.image.Document.open(new MemoryStream(Fixtures.bytes(image)));
                Profile p = profile == 2 ? new Archive() : new Default();
                Converter conv = new Converter();
                Document r = conv.convert(in, out, p, null)) {
            assertEquals(pages, r.getPageCount());
        }
        Path j = Peers.write(dir.resolve("j.pdf"), out.toByteArray());
        Peers.assertSamePdf(Peers.read(c), out.toByteArray(), image + " " + profile);
        Peers.assertQpdfCheck(j);
        // An image with an alpha channel gives its soft mask too.
        assertTrue(Peers.assertSameImages(c, j) >= pages);
        Peers.delete(dir);
    }

    @Test
    void convertsAList() {
        MemoryStream out = new MemoryStream();
        try (com.vorlex.image.Document a = com.vorlex.image.Document.open(new MemoryStream(Fixtures.bytes("img.png")));
                com.vorlex.image.Document b = com.vorlex.image.Document.open(new MemoryStream(Fixtures.bytes("multi.tif")));
                DocumentList list = new DocumentList(); Default p = new Default(); Converter conv = new Converter()) {
            list.add(a);
            list.add(b);
            try (Document r = conv.convertMultiple(list, out, p, null)) {
                assertEquals(3, r.getPageCount());
            }
        }
        Path dir = Peers.temp("i2pm");
        Peers.assertQpdfCheck(Peers.write(dir.resolve("j.pdf"), out.toByteArray()));
        Peers.delete(dir);
    }

    @Test
    void marginsAndSizesInFieldOrder() {
        try (Auto a = new Auto(); ShrinkToFit f = new ShrinkToFit(); ShrinkToPage s = new ShrinkToPage();
                ShrinkToPortrait t = new ShrinkToPortrait()) {
            assertTrue(Auto.setDefaultPageMarginNative(a.getHandle(), 1, 2, 3, 4));
            assertEquals(new Margin(1, 2, 3, 4), Auto.getDefaultPageMarginNative(a.getHandle()));
            a.setMaxPageSize(new Size(500, 700));
            assertEquals(new Size(500, 700), a.getMaxPageSize());
            f.setForceFit(true);
            assertTrue(f.getForceFit());
            f.setPageMargin(new Margin(5, 6, 7, 8));
            assertEquals(new Margin(5, 6, 7, 8), f.getPageMargin());
            s.setPageSize(new Size(300, 400));
            assertEquals(new Size(300, 400), s.getPageSize());
            t.setPageMargin(new Margin(0, 0, 0, 0));
            assertEquals(new Margin(0, 0, 0, 0), t.getPageMargin());
            assertEquals(4, t.getTypeValue());
        }
    }

    @Test
    void profilePartsAndTexts() {
        try (Archive a = new Archive(); ImageOptions o = a.getImageOptions(); ImageMapping m = o.getMapping();
                ShrinkToPage s = new ShrinkToPage(); StringList alt = new StringList()) {
            assertEquals(m.getTypeValue() == 3, m instanceof ShrinkToFit);
            o.setMapping(s);
            try (ImageMapping m2 = o.getMapping()) {
                assertInstanceOf(ShrinkToPage.class, m2);
            }
            a.setLanguage("de-CH");
            assertEquals("de-CH", a.getLanguage());
            alt.add("first page");
            a.setAlternateText(alt);
            try (StringList back = a.getAlternateText()) {
                assertEquals("first page", back.get(0));
            }
            assertEquals(2, a.getTypeValue());
            assertEquals(0x1701, a.getConformance());
        }
    }

    @Test
    void nullOutputStreamLeavesCodeThree() {
        try (com.vorlex.image.Document in = com.vorlex.image.Document.open(new MemoryStream(Fixtures.bytes("img.png")));
                Default p = new Default(); Converter conv = new Converter()) {
            assertEquals(0, Converter.convertNative(conv.getHandle(), in.getHandle(), null, null, p.getHandle(), null, 0));
            assertEquals(3, NativeBase.getLastErrorCode());
        }
    }
}
