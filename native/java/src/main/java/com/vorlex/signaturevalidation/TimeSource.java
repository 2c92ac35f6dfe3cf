package com.vorlex.signaturevalidation;

/** Times that may become the validation time (bits of a set). */
public enum TimeSource {
    PROOF_OF_EXISTENCE(1), EXPIRED_TIME_STAMP(2), SIGNATURE_TIME(4);

    private static final TimeSource[] VALUES = values();

    private final int value;

    TimeSource(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static TimeSource fromValue(int value) {
        for (TimeSource c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for TimeSource: " + value);
    }

    /** The bits of the values. */
    public static int toBits(java.util.Set<TimeSource> values) {
        int bits = 0;
        for (TimeSource v : values)
            bits |= v.value;
        return bits;
    }

    /** The values whose bits are set; other bits are left out. */
    public static java.util.EnumSet<TimeSource> fromBits(int bits) {
        java.util.EnumSet<TimeSource> set = java.util.EnumSet.noneOf(TimeSource.class);
        for (TimeSource v : VALUES)
            if ((bits & v.value) != 0)
                set.add(v);
        return set;
    }
}
