package com.vorlex.internal;

/**
 * The wrappers' test of a native's answer: the C functions clear the last error when they
 * succeed, also when the value is 0, false or null, so a code other than 0 after the call
 * is the call's failure.
 */
public final class Checks {
    private Checks() {
    }

    public static int value(int value) {
        check();
        return value;
    }

    public static long value(long value) {
        check();
        return value;
    }

    public static boolean value(boolean value) {
        check();
        return value;
    }

    public static <T> T value(T value) {
        check();
        return value;
    }

    private static void check() {
        if (NativeBase.getLastErrorCode() != 0)
            throw NativeBase.lastError();
    }
}
