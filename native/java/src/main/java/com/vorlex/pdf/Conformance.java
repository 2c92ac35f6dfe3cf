package com.vorlex.pdf;

import com.vorlex.internal.NativeBase;

/** Conformance values (a PDF version, or a PDF/A part and level) and their names. */
public final class Conformance extends NativeBase {
    private Conformance() {
    }

    /** The value of a name such as "PDF 1.7" or "PDF/A-2b", 0 for an unknown name. */
    public static int parse(String name) {
        return parseNative(name);
    }

    /** The name of a value ("PDF 1.7", "PDF/A-2b"), null for an unknown value. */
    public static String toString(int conformance) {
        return toStringNative(conformance);
    }

    static native int parseNative(String name);

    static native String toStringNative(int conformance);
}
