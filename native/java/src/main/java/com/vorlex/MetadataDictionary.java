package com.vorlex;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;
import java.util.LinkedHashMap;
import java.util.Map;

/** Texts by key, iterated by the C API's positions. */
public final class MetadataDictionary extends NativeObject {
    public MetadataDictionary() {
        this(newNative());
    }

    MetadataDictionary(long handle) {
        super(handle);
    }

    public static MetadataDictionary createDynamicObject(long handle) {
        return handle == 0 ? null : new MetadataDictionary(handle);
    }

    public int getCount() {
        try {
            return size(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The value of the key, null when there is none. */
    public String get(String key) {
        try {
            long h = getHandle();
            int it = getIt(h, key);
            return it < 0 ? null : getValue(h, it);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void put(String key, String value) {
        try {
            if (!put(getHandle(), key, value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** A copy of all entries in iteration order. */
    public Map<String, String> toMap() {
        try {
            long h = getHandle();
            Map<String, String> map = new LinkedHashMap<>();
            for (int it = getBegin(h), end = getEnd(h); it != end && it >= 0; it = getNext(h, it))
                map.put(getKey(h, it), getValue(h, it));
            return map;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Removes the entry; false when there was none. */
    public boolean remove(String key) {
        try {
            int it = getIt(getHandle(), key);
            if (it < 0) {
                if (getLastErrorCode() == 5)
                    return false;
                throw lastError();
            }
            if (!remove(getHandle(), it))
                throw lastError();
            return true;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Sets the value of an entry that is there; false when there is none. */
    public boolean replace(String key, String value) {
        try {
            int it = getIt(getHandle(), key);
            if (it < 0) {
                if (getLastErrorCode() == 5)
                    return false;
                throw lastError();
            }
            if (!setValue(getHandle(), it, value))
                throw lastError();
            return true;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void clear() {
        try {
            if (!clear(getHandle()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native int size(long handle);

    static native boolean clear(long handle);

    static native int getIt(long handle, String key);

    static native int getBegin(long handle);

    static native int getEnd(long handle);

    static native int getNext(long handle, int it);

    static native String getKey(long handle, int it);

    static native boolean remove(long handle, int it);

    static native boolean put(long handle, String key, String value);

    static native String getValue(long handle, int it);

    static native boolean setValue(long handle, int it, String value);
}
