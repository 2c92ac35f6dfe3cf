package com.vorlex.pdfa.conversion;

/** The standard an invoice XML follows. */
public enum InvoiceType {
    ZUGFERD(1), FACTUR_X(2);

    private static final InvoiceType[] VALUES = values();

    private final int value;

    InvoiceType(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static InvoiceType fromValue(int value) {
        for (InvoiceType c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for InvoiceType: " + value);
    }
}
