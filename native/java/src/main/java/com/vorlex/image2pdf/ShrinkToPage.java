package com.vorlex.image2pdf;

import com.vorlex.geometry.units.Margin;
import com.vorlex.geometry.units.Size;
import java.lang.ref.Reference;

/** Images shrunk onto pages of one size. */
public class ShrinkToPage extends ImageMapping {
    public ShrinkToPage() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected ShrinkToPage(long handle) {
        super(handle);
    }

    public static ShrinkToPage createDynamicObject(long handle) {
        return handle == 0 ? null : new ShrinkToPage(handle);
    }

    public Size getPageSize() {
        try {
            return getPageSizeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setPageSize(Size value) {
        try {
            if (!setPageSizeNative(getHandle(), value.width(), value.height()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Margin getPageMargin() {
        try {
            return getPageMarginNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setPageMargin(Margin value) {
        try {
            if (!setPageMarginNative(getHandle(), value.left(), value.bottom(), value.right(), value.top()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native Size getPageSizeNative(long handle);

    static native boolean setPageSizeNative(long handle, double width, double height);

    static native Margin getPageMarginNative(long handle);

    static native boolean setPageMarginNative(long handle, double left, double bottom, double right,
            double top);
}
