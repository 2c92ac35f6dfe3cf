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

    /** The last error as an exception: for wrappers whose native returned its failure value. */
    public static VorlexException lastError() {
        return new VorlexException(getLastErrorCode(), getLastErrorMessage());
    }
}
