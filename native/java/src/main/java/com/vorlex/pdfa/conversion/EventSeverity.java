package com.vorlex.pdfa.conversion;

/** How much a conversion event matters. */
public enum EventSeverity {
    INFORMATION(1), WARNING(2);

    private static final EventSeverity[] VALUES = values();

    private final int value;

    EventSeverity(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static EventSeverity fromValue(int value) {
        for (EventSeverity c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for EventSeverity: " + value);
    }
}
