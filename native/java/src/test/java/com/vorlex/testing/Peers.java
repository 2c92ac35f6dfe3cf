package com.vorlex.testing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/** Comparisons of outputs made through Java and through the C API, and the peer tools. */
public final class Peers {
    private Peers() {
    }

    public static Path temp(String prefix) {
        try {
            String tmp = System.getenv("PDFTMPDIR");
            return Files.createTempDirectory(Path.of(tmp != null ? tmp : System.getProperty("java.io.tmpdir")), prefix);
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    public static byte[] read(Path p) {
        try {
            return Files.readAllBytes(p);
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    public static Path write(Path p, byte[] bytes) {
        try {
            Files.write(p, bytes);
            return p;
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    /**
     * The file with what differs between two runs masked: PDF dates, XMP dates and UUIDs
     * (byte for byte), and the file identifiers.
     */
    public static String masked(byte[] pdf) {
        String s = new String(pdf, StandardCharsets.ISO_8859_1);
        s = mask(s, "D:\\d{4,14}(Z|[+-]\\d\\d'?(\\d\\d'?)?)?");
        s = mask(s, "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d(:\\d\\d(\\.\\d+)?)?(Z|[+-]\\d\\d:\\d\\d)?");
        // A file identifier is written as a hexadecimal or a literal string, whose length
        // then depends on its random bytes: it is replaced whole.
        String id = "(<[0-9A-Fa-f]*>|\\((\\\\.|[^\\\\)])*\\))";
        s = s.replaceAll("/ID\\s*\\[\\s*" + id + "\\s*" + id + "\\s*\\]", "/ID[#]");
        s = mask(s, "uuid:[0-9A-Fa-f-]+");
        return s;
    }

    private static String mask(String s, String regex) {
        java.util.regex.Matcher m = java.util.regex.Pattern.compile(regex).matcher(s);
        StringBuilder b = new StringBuilder();
        while (m.find()) {
            char[] x = new char[m.end() - m.start()];
            Arrays.fill(x, '#');
            m.appendReplacement(b, new String(x));
        }
        m.appendTail(b);
        return b.toString();
    }

    /** Byte for byte the same apart from dates and identifiers. */
    public static void assertSamePdf(byte[] c, byte[] java, String what) {
        String mc = masked(c);
        String mj = masked(java);
        if (mc.equals(mj))
            return;
        int i = 0;
        while (i < mc.length() && i < mj.length() && mc.charAt(i) == mj.charAt(i))
            i++;
        int from = Math.max(0, i - 40);
        assertEquals(mc.substring(from, Math.min(mc.length(), i + 80)), mj.substring(from, Math.min(mj.length(), i + 80)),
                what + ": first difference at " + i + " of " + c.length + " and " + java.length);
    }

    public static void assertQpdfCheck(Path pdf) {
        Fixtures.Result r = Fixtures.run("qpdf", "--check", pdf.toString());
        assertEquals(0, r.code, "qpdf --check " + pdf + ": " + r.out + r.err);
    }

    /** pdfimages -all of both files: the same images, byte for byte. */
    public static int assertSameImages(Path c, Path java) {
        Path dc = temp("imgc");
        Path dj = temp("imgj");
        assertEquals(0, Fixtures.run("pdfimages", "-all", c.toString(), dc.resolve("i").toString()).code);
        assertEquals(0, Fixtures.run("pdfimages", "-all", java.toString(), dj.resolve("i").toString()).code);
        try {
            String[] nc = dc.toFile().list();
            String[] nj = dj.toFile().list();
            Arrays.sort(nc);
            Arrays.sort(nj);
            assertArrayEquals(nc, nj, "pdfimages file names");
            for (String n : nc) {
                Fixtures.Result r = Fixtures.run("cmp", dc.resolve(n).toString(), dj.resolve(n).toString());
                assertEquals(0, r.code, "cmp " + n + ": " + r.out);
            }
            return nc.length;
        } finally {
            delete(dc);
            delete(dj);
        }
    }

    public static void delete(Path dir) {
        java.io.File[] files = dir.toFile().listFiles();
        if (files != null)
            for (java.io.File f : files)
                f.delete();
        dir.toFile().delete();
    }
}
