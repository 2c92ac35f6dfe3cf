package com.vorlex.pdf;

import com.vorlex.Stream;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A revision of a document's file. */
public final class Revision extends NativeObject {
    Revision(long handle) {
        super(handle);
    }

    public static Revision createDynamicObject(long handle) {
        return handle == 0 ? null : new Revision(handle);
    }

    public void write(Stream stream) {
        try {
            if (!checkState(writeNative(getHandle(), stream)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Whether this is the document as it is now (no later update). */
    public boolean isLatest() {
        try {
            return checkState(getIsLatestNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Whether an update after this revision signs nothing. */
    public boolean hasNonSigningUpdates() {
        try {
            return checkState(getHasNonSigningUpdatesNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native boolean writeNative(long handle, Object stream);

    static native boolean getIsLatestNative(long handle);

    static native boolean getHasNonSigningUpdatesNative(long handle);
}
