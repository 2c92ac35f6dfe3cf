package com.vorlex.image2pdf;

import com.vorlex.geometry.units.Margin;
import com.vorlex.geometry.units.Size;
import java.lang.ref.Reference;

/** Pages sized by the image, up to a largest page. */
public class Auto extends ImageMapping {
    public Auto() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected Auto(long handle) {
        super(handle);
    }

    public static Auto createDynamicObject(long handle) {
        return handle == 0 ? null : new Auto(handle);
    }

    public Size getMaxPageSize() {
        try {
            return getMaxPageSizeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setMaxPageSize(Size value) {
        try {
            if (!setMaxPageSizeNative(getHandle(), value.width(), value.height()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Margin getDefaultPageMargin() {
        try {
            return getDefaultPageMarginNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setDefaultPageMargin(Margin value) {
        try {
            if (!setDefaultPageMarginNative(getHandle(), value.left(), value.bottom(), value.right(), value.top()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native Size getMaxPageSizeNative(long handle);

    static native boolean setMaxPageSizeNative(long handle, double width, double height);

    static native Margin getDefaultPageMarginNative(long handle);

    static native boolean setDefaultPageMarginNative(long handle, double left, double bottom, double right,
            double top);
}
