package com.vorlex.pdfa.validation;

/**
 * Receives each finding of a validation or analysis; the data part names the embedded
 * document it lies in (null for the document itself), the context may be null, page and
 * object numbers are 0 when the finding has none.
 */
@FunctionalInterface
public interface ErrorHandler {
    void errorHandler(String dataPart, String message, ErrorCategory category, String context, int pageNo,
            int objectNo);
}
