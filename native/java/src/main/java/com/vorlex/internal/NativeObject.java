package com.vorlex.internal;

import java.lang.ref.Cleaner;
import java.lang.ref.Reference;
import java.util.concurrent.atomic.AtomicLong;

/**
 * A Java object over one counted C handle. close() gives the reference back at once; an
 * object never closed gives it back when it becomes unreachable, through a Cleaner. A
 * closed object passes handle 0 to the natives, which fail with the C API's own error.
 */
public abstract class NativeObject extends NativeBase implements AutoCloseable {
    private static final Cleaner CLEANER = Cleaner.create();

    private static final class Release implements Runnable {
        private final AtomicLong handle;

        Release(AtomicLong handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            long h = handle.getAndSet(0);
            if (h != 0)
                NativeObject.finalize(h);
        }
    }

    private final AtomicLong handle;
    private final Cleaner.Cleanable cleanable;

    /** Takes over the reference that the handle carries. */
    protected NativeObject(long handle) {
        this.handle = new AtomicLong(handle);
        this.cleanable = CLEANER.register(this, new Release(this.handle));
    }

    /** The handle, 0 once closed. Callers keep this object reachable while they use it. */
    public final long getHandle() {
        return handle.get();
    }

    /** The handle of another object as an argument, 0 for null. */
    protected static long handleOf(NativeObject other) {
        return other == null ? 0 : other.getHandle();
    }

    /**
     * Called once by close before the handle is given back (handler removal and such).
     * True when it gave the handle's reference back itself (a C Close does).
     */
    protected boolean onClose() {
        return false;
    }

    @Override
    public void close() {
        if (handle.get() == 0)
            return;
        try {
            if (onClose())
                handle.set(0);
        } finally {
            cleanable.clean();
        }
    }

    public final boolean isClosed() {
        return handle.get() == 0;
    }

    @Override
    public boolean equals(Object other) {
        if (this == other)
            return true;
        if (!(other instanceof NativeObject))
            return false;
        try {
            return equalsNative(getHandle(), ((NativeObject) other).getHandle());
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(other);
        }
    }

    @Override
    public int hashCode() {
        try {
            return hashCodeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    protected static native void finalize(long handle);

    protected static native void addRef(long handle);

    protected static native boolean equalsNative(long handle, long other);

    protected static native int hashCodeNative(long handle);
}
