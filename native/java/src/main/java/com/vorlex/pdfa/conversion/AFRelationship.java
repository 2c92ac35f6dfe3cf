package com.vorlex.pdfa.conversion;

/** The relationship of an associated file to what it is associated with. */
public enum AFRelationship {
    NONE(0), SOURCE(1), DATA(2), ALTERNATIVE(3), SUPPLEMENT(4), UNSPECIFIED(5);

    private static final AFRelationship[] VALUES = values();

    private final int value;

    AFRelationship(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static AFRelationship fromValue(int value) {
        for (AFRelationship c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for AFRelationship: " + value);
    }
}
