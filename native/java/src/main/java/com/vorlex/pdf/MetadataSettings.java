package com.vorlex.pdf;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;
import java.time.OffsetDateTime;

/** Metadata to set in a produced document; null leaves a value as it is. */
public final class MetadataSettings extends NativeObject {
    public MetadataSettings() {
        this(newNative());
    }

    MetadataSettings(long handle) {
        super(handle);
    }

    public static MetadataSettings createDynamicObject(long handle) {
        return handle == 0 ? null : new MetadataSettings(handle);
    }

    public String getTitle() {
        try {
            return checkState(getTitleNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setTitle(String title) {
        try {
            if (!setTitleNative(getHandle(), title))
                throw lastError();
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

    public void setAuthor(String author) {
        try {
            if (!setAuthorNative(getHandle(), author))
                throw lastError();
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

    public void setSubject(String subject) {
        try {
            if (!setSubjectNative(getHandle(), subject))
                throw lastError();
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

    public void setKeywords(String keywords) {
        try {
            if (!setKeywordsNative(getHandle(), keywords))
                throw lastError();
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

    public void setCreator(String creator) {
        try {
            if (!setCreatorNative(getHandle(), creator))
                throw lastError();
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

    public void setProducer(String producer) {
        try {
            if (!setProducerNative(getHandle(), producer))
                throw lastError();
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

    public void setCreationDate(OffsetDateTime date) {
        try {
            boolean ok = date == null ? setCreationDateNative(getHandle(), true, 0, 0, 0, 0, 0, 0, 0)
                    : setCreationDateNative(getHandle(), false, date.getYear(), date.getMonthValue(),
                            date.getDayOfMonth(), date.getHour(), date.getMinute(), date.getSecond(),
                            date.getOffset().getTotalSeconds());
            if (!ok)
                throw lastError();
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

    public void setModificationDate(OffsetDateTime date) {
        try {
            boolean ok = date == null ? setModificationDateNative(getHandle(), true, 0, 0, 0, 0, 0, 0, 0)
                    : setModificationDateNative(getHandle(), false, date.getYear(), date.getMonthValue(),
                            date.getDayOfMonth(), date.getHour(), date.getMinute(), date.getSecond(),
                            date.getOffset().getTotalSeconds());
            if (!ok)
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native String getTitleNative(long handle);

    static native boolean setTitleNative(long handle, String value);

    static native String getAuthorNative(long handle);

    static native boolean setAuthorNative(long handle, String value);

    static native String getSubjectNative(long handle);

    static native boolean setSubjectNative(long handle, String value);

    static native String getKeywordsNative(long handle);

    static native boolean setKeywordsNative(long handle, String value);

    static native String getCreatorNative(long handle);

    static native boolean setCreatorNative(long handle, String value);

    static native String getProducerNative(long handle);

    static native boolean setProducerNative(long handle, String value);

    static native OffsetDateTime getCreationDateNative(long handle);

    static native OffsetDateTime getModificationDateNative(long handle);

    static native boolean setCreationDateNative(long handle, boolean clear, int year, int month, int day, int hour,
            int minute, int second, int offsetSeconds);

    static native boolean setModificationDateNative(long handle, boolean clear, int year, int month, int day,
            int hour, int minute, int second, int offsetSeconds);
}
