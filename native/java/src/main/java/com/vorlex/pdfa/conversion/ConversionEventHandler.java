package com.vorlex.pdfa.conversion;

/**
 * Receives each event of a conversion; the data part names the embedded document it
 * concerns (null for the converted document itself), the context may be null, the page
 * number is 0 when the event arises on no page.
 */
@FunctionalInterface
public interface ConversionEventHandler {
    void conversionEventHandler(String dataPart, String message, EventSeverity severity, EventCategory category,
            EventCode code, String context, int pageNo);
}
