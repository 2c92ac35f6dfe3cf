package com.vorlex.internal;

/** Loads the library and reads the calling thread's last error of the C API. */
public abstract class NativeBase {
    static {
        String path = System.getProperty("vorlex.library");
        if (path != null && !path.isEmpty())
            System.load(path);
        else
            System.loadLibrary("VorlexSdk");
        initialize();
    }

    protected NativeBase() {
    }

    /** Makes sure the library is loaded. */
    public static void load() {
    }

    public static native int getLastErrorCode();

    public static native String getLastErrorMessage();

    public static native void setLastError(int code, String message);

    public static native void initialize();

    public static native void uninitialize();

    /** The C API's code of a handle that is not valid: a closed object passed again. */
    public static final int ILLEGAL_STATE = 2;

    /**
     * After a native call: when it failed because the object's handle is not valid (it was
     * closed), an IllegalStateException with the C API's message; otherwise the value.
     */
    public static <T> T checkState(T value) {
        throwIfIllegalState();
        return value;
    }

    public static int checkState(int value) {
        throwIfIllegalState();
        return value;
    }

    public static long checkState(long value) {
        throwIfIllegalState();
        return value;
    }

    public static boolean checkState(boolean value) {
        throwIfIllegalState();
        return value;
    }

    private static void throwIfIllegalState() {
        if (getLastErrorCode() == ILLEGAL_STATE)
            throw new IllegalStateException(getLastErrorMessage());
    }

    /** The last error as an exception: for wrappers whose native returned its failure value. */
    public static VorlexException lastError() {
        return new VorlexException(getLastErrorCode(), getLastErrorMessage());
    }
}
