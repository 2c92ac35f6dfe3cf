package com.vorlex.crypto.providers.swisscomsigsrv;

/** Receives the URL at which the signer consents to a step-up signature. */
@FunctionalInterface
public interface ConsentRequiredHandler {
    void consentRequiredHandler(String url);
}
