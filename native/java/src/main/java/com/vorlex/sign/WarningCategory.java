package com.vorlex.sign;

/** What a signer warning is about. */
public enum WarningCategory {
    PDF_A_REMOVED(1), SIGNED_DOC_ENCRYPTION_UNCHANGED(2), ADD_VALIDATION_INFORMATION_FAILED(3), ENCRYPTION_REMOVED(4);

    private static final WarningCategory[] VALUES = values();

    private final int value;

    WarningCategory(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static WarningCategory fromValue(int value) {
        for (WarningCategory c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for WarningCategory: " + value);
    }
}
