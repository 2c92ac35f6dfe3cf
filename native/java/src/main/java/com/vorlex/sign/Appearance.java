package com.vorlex.sign;

import com.vorlex.Stream;
import com.vorlex.geometry.units.Size;
import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The visible appearance of a signature, or the bounding box of an empty signature field. */
public class Appearance extends NativeObject {
    protected Appearance(long handle) {
        super(handle);
    }

    public static Appearance createDynamicObject(long handle) {
        return handle == 0 ? null : new Appearance(handle);
    }

    public static Appearance createFromJson(Stream stream) {
        long h = createFromJsonNative(stream);
        if (h == 0)
            throw lastError();
        return new Appearance(h);
    }

    public static Appearance createFromXml(Stream stream) {
        long h = createFromXmlNative(stream);
        if (h == 0)
            throw lastError();
        return new Appearance(h);
    }

    public static Appearance createFieldBoundingBox(Size size) {
        long h = createFieldBoundingBoxNative(size.width(), size.height());
        if (h == 0)
            throw lastError();
        return new Appearance(h);
    }

    /** Null when unset. */
    public Integer getPageNumber() {
        try {
            return Checks.value(getPageNumberNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null clears the value. */
    public void setPageNumber(Integer value) {
        try {
            if (!setPageNumberNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null when unset. */
    public Double getTop() {
        try {
            return Checks.value(getTopNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null clears the value. */
    public void setTop(Double value) {
        try {
            if (!setTopNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null when unset. */
    public Double getRight() {
        try {
            return Checks.value(getRightNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null clears the value. */
    public void setRight(Double value) {
        try {
            if (!setRightNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null when unset. */
    public Double getBottom() {
        try {
            return Checks.value(getBottomNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null clears the value. */
    public void setBottom(Double value) {
        try {
            if (!setBottomNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null when unset. */
    public Double getLeft() {
        try {
            return Checks.value(getLeftNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null clears the value. */
    public void setLeft(Double value) {
        try {
            if (!setLeftNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public CustomTextVariableMap getCustomTextVariables() {
        try {
            return CustomTextVariableMap.createDynamicObject(Checks.value(getCustomTextVariablesNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long getCustomTextVariablesNative(long handle);

    static native long createFromJsonNative(Object stream);

    static native long createFromXmlNative(Object stream);

    static native long createFieldBoundingBoxNative(double width, double height);

    static native Integer getPageNumberNative(long handle);

    static native boolean setPageNumberNative(long handle, Integer value);

    static native Double getTopNative(long handle);

    static native boolean setTopNative(long handle, Double value);

    static native Double getRightNative(long handle);

    static native boolean setRightNative(long handle, Double value);

    static native Double getBottomNative(long handle);

    static native boolean setBottomNative(long handle, Double value);

    static native Double getLeftNative(long handle);

    static native boolean setLeftNative(long handle, Double value);
}
