package com.vorlex;

import com.vorlex.internal.NativeObject;

/** The reference-counting natives of NativeObject, for tests that hold raw handles. */
final class NativeObjects extends NativeObject {
    private NativeObjects() {
        super(0);
    }

    static void release(long handle) {
        finalize(handle);
    }

    static void addReference(long handle) {
        NativeObject.addRef(handle);
    }
}
