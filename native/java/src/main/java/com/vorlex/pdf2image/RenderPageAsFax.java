package com.vorlex.pdf2image;

import java.lang.ref.Reference;

/** Pages rendered at fax resolution; part of a fax profile. */
public class RenderPageAsFax extends ImageSectionMapping {
    /** Takes over the reference that the handle carries. */
    protected RenderPageAsFax(long handle) {
        super(handle);
    }

    public static RenderPageAsFax createDynamicObject(long handle) {
        return handle == 0 ? null : new RenderPageAsFax(handle);
    }


}
