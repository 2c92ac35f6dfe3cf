package com.vorlex.internal;

/** A failure the library reported: its error code and message. */
public class VorlexException extends RuntimeException {
    private static final long serialVersionUID = 1L;
    private final int code;

    public VorlexException(int code, String message) {
        super(message);
        this.code = code;
    }

    public int getCode() {
        return code;
    }
}
