package com.vorlex.testing;

import com.vorlex.pdfa.validation.ErrorCategory;
import com.vorlex.pdfa.validation.ErrorHandler;

/** The validation handler of java_binding_bench: counts the findings and what they carry. */
public final class JniBenchErrorHandler implements ErrorHandler {
    public long count;
    public long units;

    @Override
    public void errorHandler(String dataPart, String message, ErrorCategory category, String context, int pageNo,
            int objectNo) {
        count++;
        units += message.length() + category.getValue() + pageNo + (context == null ? 0 : 1)
                + (dataPart == null ? 0 : 1);
    }
}
