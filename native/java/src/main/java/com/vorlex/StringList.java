package com.vorlex;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;
import java.util.AbstractList;

/** A list of texts; new texts go to the end. */
public final class StringList extends NativeObject {
    public StringList() {
        this(newNativeChecked());
    }

    StringList(long handle) {
        super(handle);
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    public static StringList createDynamicObject(long handle) {
        return handle == 0 ? null : new StringList(handle);
    }

    public int size() {
        try {
            return sizeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String get(int index) {
        try {
            String s = getNative(getHandle(), index);
            if (s == null)
                throw lastError();
            return s;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void add(String text) {
        try {
            if (!addNative(getHandle(), text))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Texts cannot be inserted in the middle. */
    public void insert(int index, String text) {
        insertNative(getHandle(), index, text);
    }

    /** A read-only view. */
    public java.util.List<String> asList() {
        return new AbstractList<String>() {
            @Override
            public String get(int index) {
                return StringList.this.get(index);
            }

            @Override
            public int size() {
                return StringList.this.size();
            }
        };
    }

    static native long newNative();

    static native int sizeNative(long handle);

    static native String getNative(long handle, int index);

    static native boolean addNative(long handle, String text);

    static native boolean insertNative(long handle, int index, String text);
}
