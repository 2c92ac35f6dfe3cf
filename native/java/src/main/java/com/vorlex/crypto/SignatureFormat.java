package com.vorlex.crypto;

/** The SubFilter a signature is written with. */
public enum SignatureFormat {
    ADBE_PKCS7_DETACHED(1), ETSI_CADES_DETACHED(2);

    private static final SignatureFormat[] VALUES = values();

    private final int value;

    SignatureFormat(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static SignatureFormat fromValue(int value) {
        for (SignatureFormat c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for SignatureFormat: " + value);
    }
}
