package com.vorlex.pdf;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;
import java.time.OffsetDateTime;

/** The metadata of an opened document. */
public final class Metadata extends NativeObject {
    Metadata(long handle) {
        super(handle);
    }

    public static Metadata createDynamicObject(long handle) {
        return handle == 0 ? null : new Metadata(handle);
    }

    public String getTitle() {
        try {
            return checkState(getTitleNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public OffsetDateTime getCreationDate() {
        try {
            return checkState(getCreationDateNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getAuthor() {
        try {
            return checkState(getAuthorNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getSubject() {
        try {
            return checkState(getSubjectNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getKeywords() {
        try {
            return checkState(getKeywordsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getCreator() {
        try {
            return checkState(getCreatorNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getProducer() {
        try {
            return checkState(getProducerNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public OffsetDateTime getModificationDate() {
        try {
            return checkState(getModificationDateNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native String getTitleNative(long handle);

    static native String getAuthorNative(long handle);

    static native String getSubjectNative(long handle);

    static native String getKeywordsNative(long handle);

    static native String getCreatorNative(long handle);

    static native String getProducerNative(long handle);

    static native OffsetDateTime getCreationDateNative(long handle);

    static native OffsetDateTime getModificationDateNative(long handle);
}
