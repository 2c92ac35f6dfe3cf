package com.vorlex.crypto;

/** A digest algorithm. */
public enum HashAlgorithm {
    MD5(1), RIPE_MD160(2), SHA1(3), SHA256(4), SHA384(5), SHA512(6), SHA3_256(7), SHA3_384(8), SHA3_512(9);

    private static final HashAlgorithm[] VALUES = values();

    private final int value;

    HashAlgorithm(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static HashAlgorithm fromValue(int value) {
        for (HashAlgorithm c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for HashAlgorithm: " + value);
    }
}
