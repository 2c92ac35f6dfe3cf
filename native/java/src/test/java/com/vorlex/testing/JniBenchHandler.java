package com.vorlex.testing;

import com.vorlex.sign.WarningCategory;
import com.vorlex.sign.WarningHandler;

/** The handler of java_binding_bench: counts what it receives. */
public final class JniBenchHandler implements WarningHandler {
    public long count;
    public long units;

    @Override
    public void warningHandler(String message, WarningCategory category, String context) {
        count++;
        units += message.length() + category.getValue() + (context == null ? 0 : 1);
    }
}
