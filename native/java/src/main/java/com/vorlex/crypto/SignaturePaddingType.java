package com.vorlex.crypto;

/** The padding of an RSA signature; other keys ignore it. */
public enum SignaturePaddingType {
    DEFAULT(0), RSA_SSA_PKCS1V15(1), RSA_SSA_PSS(2);

    private static final SignaturePaddingType[] VALUES = values();

    private final int value;

    SignaturePaddingType(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static SignaturePaddingType fromValue(int value) {
        for (SignaturePaddingType c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for SignaturePaddingType: " + value);
    }
}
