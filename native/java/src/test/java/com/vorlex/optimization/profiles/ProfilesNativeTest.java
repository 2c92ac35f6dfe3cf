package com.vorlex.optimization.profiles;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.internal.NativeBase;
import org.junit.jupiter.api.Test;

class ProfilesNativeTest {
    static {
        NativeBase.load();
    }

    @Test
    void nullResolutionClears() {
        try (Web w = new Web()) {
            assertTrue(Web.setResolutionDPINative(w.getHandle(), 120.0));
            assertEquals(120.0, Web.getResolutionDPINative(w.getHandle()));
            assertTrue(Web.setResolutionDPINative(w.getHandle(), null));
            assertNull(Web.getResolutionDPINative(w.getHandle()));
        }
        assertNull(Web.getResolutionDPINative(0));
        assertNotEquals(0, NativeBase.getLastErrorCode());
        assertEquals(0, Profile.getType(0));
    }
}
