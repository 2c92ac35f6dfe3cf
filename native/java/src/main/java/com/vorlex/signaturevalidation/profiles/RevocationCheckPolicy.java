package com.vorlex.signaturevalidation.profiles;

/** How revocation is checked for a certificate. */
public enum RevocationCheckPolicy {
    REQUIRED(1), SUPPORTED(2), OPTIONAL(3), NO_CHECK(4);

    private static final RevocationCheckPolicy[] VALUES = values();

    private final int value;

    RevocationCheckPolicy(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static RevocationCheckPolicy fromValue(int value) {
        for (RevocationCheckPolicy c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for RevocationCheckPolicy: " + value);
    }
}
