package com.vorlex.sign;

/** Which signatures of the input the output keeps. */
public enum SignatureRemoval {
    NONE(1), SIGNED(2), ALL(3);

    private static final SignatureRemoval[] VALUES = values();

    private final int value;

    SignatureRemoval(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static SignatureRemoval fromValue(int value) {
        for (SignatureRemoval c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for SignatureRemoval: " + value);
    }
}
