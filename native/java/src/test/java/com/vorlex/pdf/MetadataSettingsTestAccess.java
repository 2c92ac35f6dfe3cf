package com.vorlex.pdf;

import com.vorlex.internal.NativeObject;

/** Gives a raw handle's reference back, for tests that hold raw handles. */
final class MetadataSettingsTestAccess extends NativeObject {
    private MetadataSettingsTestAccess() {
        super(0);
    }

    static void release(long handle) {
        if (handle != 0)
            finalize(handle);
    }
}
