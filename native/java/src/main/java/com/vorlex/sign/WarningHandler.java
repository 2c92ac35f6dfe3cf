package com.vorlex.sign;

/** Receives the signer's warnings, on the thread that runs the action. */
@FunctionalInterface
public interface WarningHandler {
    void warningHandler(String message, WarningCategory category, String context);
}
