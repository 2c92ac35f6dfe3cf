package com.vorlex.pdfa.conversion;

/** The kind of change a conversion event reports, one bit each. */
public enum EventCategory {
    VISUAL_DIFFERENCES(0x1), REPAIRED_CORRUPTION(0x2), MANAGED_COLORS(0x4), CHANGED_COLORANT(0x8),
    REMOVED_EXTERNAL_CONTENT(0x10), CONVERTED_FONT(0x20), SUBSTITUTED_FONT(0x40), REMOVED_TRANSPARENCY(0x80),
    REMOVED_ANNOTATION(0x100), REMOVED_MULTIMEDIA(0x200), REMOVED_ACTION(0x400), REMOVED_METADATA(0x800),
    REMOVED_STRUCTURE(0x1000), REMOVED_OPTIONAL_CONTENT(0x2000), CONVERTED_EMBEDDED_FILE(0x4000),
    REMOVED_EMBEDDED_FILE(0x8000), REMOVED_SIGNATURE(0x10000);

    private static final EventCategory[] VALUES = values();

    private final int value;

    EventCategory(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static EventCategory fromValue(int value) {
        for (EventCategory c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for EventCategory: " + value);
    }
}
