package com.vorlex.pdf;

/** What a certified document allows. */
public enum MdpPermissions {
    NO_CHANGES(1), FORM_FILLING(2), ANNOTATE(3);

    private static final MdpPermissions[] VALUES = values();

    private final int value;

    MdpPermissions(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static MdpPermissions fromValue(int value) {
        for (MdpPermissions c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for MdpPermissions: " + value);
    }
}
