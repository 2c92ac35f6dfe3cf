package com.vorlex.signaturevalidation;

import com.vorlex.pdf.SignedSignatureField;

/** Receives each constraint result of a validation; the field may be null. */
@FunctionalInterface
public interface ConstraintHandler {
    void constraintHandler(String message, Indication indication, SubIndication subIndication,
            SignedSignatureField signature, String dataPart);
}
