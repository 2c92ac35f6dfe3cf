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
}
