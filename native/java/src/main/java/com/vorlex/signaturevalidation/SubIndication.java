package com.vorlex.signaturevalidation;

/** Why a validation is not valid. */
public enum SubIndication {
    REVOKED(1), HASH_FAILURE(2), SIG_CRYPTO_FAILURE(3), SIG_CONSTRAINTS_FAILURE(4), CHAIN_CONSTRAINTS_FAILURE(5),
    EXPIRED(7), FORMAT_FAILURE(9), NO_CERTIFICATE_CHAIN_FOUND(14), TRY_LATER(20), CHAIN_INCOMPLETE(512),
    NO_REVOCATION_SOURCE(513), REVOCATION_INFORMATION_MISSING(514), REVOCATION_NOT_TIME_VALID(515),
    NOT_TRUSTED(516), NONE(1024);

    private static final SubIndication[] VALUES = values();

    private final int value;

    SubIndication(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static SubIndication fromValue(int value) {
        for (SubIndication c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for SubIndication: " + value);
    }
}
