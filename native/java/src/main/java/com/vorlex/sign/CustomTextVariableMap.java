package com.vorlex.sign;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;
import java.util.LinkedHashMap;
import java.util.Map;

/** The custom text variables of an appearance, by name; positions stay valid while entries are removed. */
public class CustomTextVariableMap extends NativeObject {
    protected CustomTextVariableMap(long handle) {
        super(handle);
    }

    public static CustomTextVariableMap createDynamicObject(long handle) {
        return handle == 0 ? null : new CustomTextVariableMap(handle);
    }

    public int size() {
        try {
            return Checks.value(size(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The value of the variable, null when there is none. */
    public String get(String name) {
        try {
            int it = getIt(getHandle(), name);
            if (it < 0) {
                if (getLastErrorCode() == 5)
                    return null;
                throw lastError();
            }
            return Checks.value(getValue(getHandle(), it));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Adds the variable or replaces its value. */
    public void put(String name, String value) {
        try {
            if (!put(getHandle(), name, value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Removes the variable; false when there was none. */
    public boolean remove(String name) {
        try {
            int it = getIt(getHandle(), name);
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

    public void clear() {
        try {
            if (!clear(getHandle()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The variables in the map's order. */
    public Map<String, String> toMap() {
        try {
            Map<String, String> out = new LinkedHashMap<>();
            long h = getHandle();
            int end = getEnd(h);
            for (int it = getBegin(h); it != end && it >= 0; it = getNext(h, it))
                out.put(Checks.value(getKey(h, it)), getValue(h, it));
            if (getLastErrorCode() != 0)
                throw lastError();
            return out;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The positions the map has (up to its end), removed ones included. */
    public int getSlotCount() {
        try {
            return Checks.value(slotCount(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Sets the value of a variable that is there; false when there is none. */
    public boolean replace(String name, String value) {
        try {
            int it = getIt(getHandle(), name);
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

    static native int slotCount(long handle);

    static native int size(long handle);

    static native boolean clear(long handle);

    static native int getIt(long handle, String name);

    static native int getBegin(long handle);

    static native int getEnd(long handle);

    static native int getNext(long handle, int it);

    static native String getKey(long handle, int it);

    static native boolean remove(long handle, int it);

    static native boolean put(long handle, String name, String value);

    static native String getValue(long handle, int it);

    static native boolean setValue(long handle, int it, String value);
}
