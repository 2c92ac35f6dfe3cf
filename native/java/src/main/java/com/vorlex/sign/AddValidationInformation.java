package com.vorlex.sign;

/** For which signatures of the output validation information is added. */
public enum AddValidationInformation {
    NONE(1), LATEST(2), ALL(3);

    private static final AddValidationInformation[] VALUES = values();

    private final int value;

    AddValidationInformation(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static AddValidationInformation fromValue(int value) {
        for (AddValidationInformation c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for AddValidationInformation: " + value);
    }
}
