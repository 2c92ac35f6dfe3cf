package com.vorlex.testing;

import com.vorlex.internal.NativeBase;

/**
 * The actions through the C API alone (test JNI library), file to file, with the settings
 * the Java suites use; each answers 0 or the last error code.
 */
public final class CActions {
    static {
        NativeBase.load();
        System.load(System.getProperty("vorlex.testlib"));
    }

    private CActions() {
    }

    /** Profile 1 Web, 2 Print, 3 Archive, 4 MinimalFileSize, 5 Mrc; no output options. */
    public static native int optimize(String in, int profile, String out);

    /**
     * Image options 1 fax (Fax profile), 2 TIFF JPEG, 3 LZW, 4 Flate (Archive profile), 5 PNG,
     * 6 JPEG (Viewing profile); page 0 renders the whole document; dpi 0 keeps the profile's.
     */
    public static native int render(String in, int imageOptions, int page, double dpi, String out);

    /** Profile 1 Default, 2 Archive. */
    public static native int imageToPdf(String in, int profile, String out);

    /** Pages 0: not given. */
    public static native int extractText(String in, int first, int last, int format, String out);

    /** Flags 1 URI links, 2 text, 4 embedded files, 8 signature appearances. */
    public static native int obfuscate(String in, int flags, String out);

    /** All of a with its metadata, then pages first to last of b (0: not given) rotated. */
    public static native int assemble(String a, String b, int first, int last, int rotation, String out);

    /**
     * Analysed for and converted to the conformance, with a Factur-X invoice (relationship
     * Alternative) and an associated file of the document ("data.csv", Data, "text/csv",
     * "Figures", modified 2024-05-06T07:08:09+01:30) when their paths are not null. The
     * events as lines "data part|message|severity|category|code|context|page", or null on
     * failure (the last error tells why).
     */
    public static native String convertPdfA(String in, int conformance, String invoice, String attachment, String out);

    /**
     * Analysed for and converted to the conformance by the converter of a Java object (its
     * Java handlers hear the events), on this thread or on a native thread of its own.
     */
    public static native int convertWith(long converter, String in, int conformance, String out, boolean newThread);
}
