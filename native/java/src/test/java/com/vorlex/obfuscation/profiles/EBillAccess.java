package com.vorlex.obfuscation.profiles;

/** The package's natives for the tests of other packages. */
public final class EBillAccess {
    private EBillAccess() {
    }

    public static int getType(long handle) {
        return Profile.getType(handle);
    }
}
