package com.vorlex.pdfa.validation;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** What an analysis found; it keeps the opened document for one conversion. */
public class AnalysisResult extends NativeObject {
    protected AnalysisResult(long handle) {
        super(handle);
    }

    public static AnalysisResult createDynamicObject(long handle) {
        return handle == 0 ? null : new AnalysisResult(handle);
    }

    private int checked(int value) {
        if (value == 0 && com.vorlex.internal.NativeBase.getLastErrorCode() != 0)
            throw lastError();
        return value;
    }

    private boolean checked(boolean value) {
        if (!value && com.vorlex.internal.NativeBase.getLastErrorCode() != 0)
            throw lastError();
        return value;
    }

    public int getConformance() {
        try {
            return checked(getConformanceNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getRecommendedConformance() {
        try {
            return checked(getRecommendedConformanceNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean isConversionRecommended() {
        try {
            return checked(getIsConversionRecommendedNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean isConforming() {
        try {
            return checked(getIsConformingNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean isSigned() {
        try {
            return checked(getIsSignedNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean hasEmbeddedFiles() {
        try {
            return checked(getHasEmbeddedFilesNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getFontCount() {
        try {
            int n = getFontCountNative(getHandle());
            if (n < 0)
                throw lastError();
            return n;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getConformanceNative(long handle);

    static native int getRecommendedConformanceNative(long handle);

    static native boolean getIsConversionRecommendedNative(long handle);

    static native boolean getIsConformingNative(long handle);

    static native boolean getIsSignedNative(long handle);

    static native boolean getHasEmbeddedFilesNative(long handle);

    static native int getFontCountNative(long handle);
}
