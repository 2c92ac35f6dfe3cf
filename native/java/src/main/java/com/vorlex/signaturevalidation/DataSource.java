package com.vorlex.signaturevalidation;

/** Where certificates and revocation information are looked for (bits of a set). */
public enum DataSource {
    SIGNATURE(1), DOCUMENT_DSS(2), ONLINE(4), SYSTEM(8), AATL(256), EUTL(512), CUSTOM_TRUST_LIST(1024);

    private static final DataSource[] VALUES = values();

    private final int value;

    DataSource(int value) {
        this.value = value;
    }

    public int getValue() {
        return value;
    }

    public static DataSource fromValue(int value) {
        for (DataSource c : VALUES)
            if (c.value == value)
                return c;
        throw new IllegalArgumentException("Unknown value for DataSource: " + value);
    }

    /** The bits of the values. */
    public static int toBits(java.util.Set<DataSource> values) {
        int bits = 0;
        for (DataSource v : values)
            bits |= v.value;
        return bits;
    }

    /** The values whose bits are set; other bits are left out. */
    public static java.util.EnumSet<DataSource> fromBits(int bits) {
        java.util.EnumSet<DataSource> set = java.util.EnumSet.noneOf(DataSource.class);
        for (DataSource v : VALUES)
            if ((bits & v.value) != 0)
                set.add(v);
        return set;
    }
}
