package com.vorlex.crypto;

/** Where a signature's revocation information is embedded. */
public enum ValidationInformation {
    NONE(0), EMBED_IN_SIGNATURE(1), EMBED_IN_DOCUMENT(2);

    private static final ValidationInformation[] VALUES = values();

    private final int value;

    ValidationInformation(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static ValidationInformation fromValue(int value) {
        for (ValidationInformation c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for ValidationInformation: " + value);
    }
}
