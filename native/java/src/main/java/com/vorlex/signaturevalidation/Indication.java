package com.vorlex.signaturevalidation;

/** The main result of a validation. */
public enum Indication {
    VALID(1), INVALID(2), INDETERMINATE(3);

    private static final Indication[] VALUES = values();

    private final int value;

    Indication(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static Indication fromValue(int value) {
        for (Indication c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for Indication: " + value);
    }
}
