package com.vorlex.testing;

import com.vorlex.internal.NativeBase;

/** The natives of the test-only JNI library. */
public final class NativeTest {
    static {
        NativeBase.load();
        System.load(System.getProperty("vorlex.testlib"));
    }

    private NativeTest() {
    }

    public static native long newSigner();

    public static native long newValidator();

    public static native long newStepUp();

    public static native void release(long handle);

    public static native int validate(long validator, String path, boolean newThread);

    public static native long openAndUseElsewhere(Object stream);

    public static native long addConstraintHandlerAttached(long validator, Object handler);

    public static native int signAgainEncrypted(long signer, String path, String p12, boolean newThread);

    public static native int signWithStepUp(long stepUp, String url, String path, boolean newThread);

    /** What the C functions answer for the document at the path, one line each. */
    public static native String cDocumentFacts(String path);

    /** int F(handle) of the C function of that name. */
    public static native int cInt(String function, long handle);

    /** The text of size_t F(handle, buffer, size), null when there is none. */
    public static native String cText(String function, long handle);

    /** The date of int F(handle, date*) as its nine fields. */
    public static native String cDate(String function, long handle);

    public static native byte[] cCertificateRawData(long certificate);

    public static native byte[] cPreparedHash(long preparedDocument, int algorithm);

    /** Constraint results a C handler gets validating every signature of the file. */
    public static native int cConstraintCount(String path);

    public static native void setEnv(String name, String value);
}
