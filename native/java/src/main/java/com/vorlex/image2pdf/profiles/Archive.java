package com.vorlex.image2pdf.profiles;

import com.vorlex.StringList;
import java.lang.ref.Reference;

/** PDF/A output with alternate texts and a language. */
public class Archive extends Profile {
    public Archive() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected Archive(long handle) {
        super(handle);
    }

    public static Archive createDynamicObject(long handle) {
        return handle == 0 ? null : new Archive(handle);
    }

    public int getConformance() {
        try {
            return getConformanceNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setConformance(int value) {
        try {
            if (!setConformanceNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public StringList getAlternateText() {
        try {
            return StringList.createDynamicObject(getAlternateTextNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setAlternateText(StringList value) {
        try {
            if (!setAlternateTextNative(getHandle(), handleOf(value)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(value);
        }
    }

    public String getLanguage() {
        try {
            return getLanguageNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setLanguage(String value) {
        try {
            if (!setLanguageNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native int getConformanceNative(long handle);

    static native boolean setConformanceNative(long handle, int value);

    static native long getAlternateTextNative(long handle);

    static native boolean setAlternateTextNative(long handle, long value);

    static native String getLanguageNative(long handle);

    static native boolean setLanguageNative(long handle, String text);
}
