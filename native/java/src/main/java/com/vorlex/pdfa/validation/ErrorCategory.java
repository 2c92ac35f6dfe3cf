package com.vorlex.pdfa.validation;

/** The area a PDF/A finding belongs to, one bit each as the validator gives it. */
public enum ErrorCategory {
    NONE(0), FORMAT(0x1), PDF(0x2), ENCRYPTION(0x4), COLOR(0x8), RENDERING(0x10), ALTERNATE(0x20),
    POST_SCRIPT(0x40), EXTERNAL(0x80), FONT(0x100), UNICODE(0x200), TRANSPARENCY(0x400),
    UNSUPPORTED_ANNOTATION(0x800), MULTIMEDIA(0x1000), PRINT(0x2000), APPEARANCE(0x4000), ACTION(0x8000),
    METADATA(0x10000), STRUCTURE(0x20000), OPTIONAL_CONTENT(0x40000), EMBEDDED_FILE(0x80000),
    SIGNATURE(0x400000), CUSTOM(0x80000000);

    private static final ErrorCategory[] VALUES = values();

    private final int value;

    ErrorCategory(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static ErrorCategory fromValue(int value) {
        for (ErrorCategory c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for ErrorCategory: " + value);
    }
}
