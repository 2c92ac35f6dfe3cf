package com.vorlex.pdfa.conversion;

/** What a conversion event reports; the upper byte groups the codes by kind, 1 is the generic code. */
public enum EventCode {
    GENERIC(0x1), REMOVED_XFA(0x1000000), REPAIRED_FONT(0x1000001), ROTATED_VERTICAL_GLYPH(0x1000002),
    SUBSTITUTED_NON_ITALIC_FONT(0x1000003), CLIPPED_NUMBER(0x1000004), RECOVERED_IMAGE_SIZE(0x2000000),
    REEMBEDDED_CORRUPT_FONT(0x2000001), COPIED_OUTPUT_INTENT(0x3000000), SET_OUTPUT_INTENT(0x3000001),
    GENERATED_OUTPUT_INTENT(0x3000002), USED_COLOR_PROFILE(0x3000003), GENERATED_COLOR_PROFILE(0x3000004),
    CREATED_CALIBRATED_COLOR_SPACE(0x3000005), RENAMED_COLORANT(0x4000000), UNIFIED_COLORANTS(0x4000001),
    EMBEDDED_FONT(0x6000000), SUBSTITUTED_FONT(0x7000000), SUBSTITUTED_MULTIPLE_MASTER_FONT(0x7000001),
    CONVERTED_ANNOTATION_TO_STAMP(0x9000000), COPIED_EMBEDDED_FILE(0xF000000), CONVERTING_EMBEDDED_FILE(0xF000001),
    CONVERTED_EMBEDDED_FILE(0xF000002), CONVERTED_COLLECTION(0x10000000),
    REMOVED_UNCONVERTIBLE_EMBEDDED_FILE(0x10000001), REMOVED_EMBEDDED_FILE(0x10000002),
    CONVERTED_FILE_ATTACHMENT(0x10000003),
    // The converter reports metadata it had to remove with this code as well, which has no
    // constant on the C side; without one here such an event could not reach a handler.
    REMOVED_METADATA(0xC000000);

    private static final EventCode[] VALUES = values();

    private final int value;

    EventCode(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static EventCode fromValue(int value) {
        for (EventCode c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for EventCode: " + value);
    }
}
