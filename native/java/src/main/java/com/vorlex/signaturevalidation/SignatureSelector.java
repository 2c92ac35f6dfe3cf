package com.vorlex.signaturevalidation;

/** Which signatures a validation looks at. */
public enum SignatureSelector {
    LATEST(1), ALL(2);

    private static final SignatureSelector[] VALUES = values();

    private final int value;

    SignatureSelector(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static SignatureSelector fromValue(int value) {
        for (SignatureSelector c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for SignatureSelector: " + value);
    }
}
