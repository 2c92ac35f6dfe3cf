package com.vorlex.internal;

import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;

/** The registration tokens of one object's handlers of one event, in the order added. */
public final class Handlers<H> {
    /** The natives of one event: add gives a token (0 on failure), remove takes it. */
    public interface Natives {
        long add(long handle, Object handler);

        boolean remove(long handle, long token);
    }

    private final Natives natives;
    private final Map<H, List<Long>> tokens = new IdentityHashMap<>();

    public Handlers(Natives natives) {
        this.natives = natives;
    }

    public synchronized void add(long handle, H handler) {
        long token = natives.add(handle, handler);
        if (token == 0)
            throw NativeBase.lastError();
        tokens.computeIfAbsent(handler, h -> new ArrayList<>()).add(token);
    }

    /** Removes the first registration of the handler; false when there is none. */
    public synchronized boolean remove(long handle, H handler) {
        List<Long> list = tokens.get(handler);
        if (list == null || list.isEmpty())
            return false;
        long token = list.remove(0);
        if (list.isEmpty())
            tokens.remove(handler);
        return natives.remove(handle, token);
    }

    /** Removes every registration (before the object closes). */
    public synchronized void removeAll(long handle) {
        for (List<Long> list : tokens.values())
            for (long token : list)
                natives.remove(handle, token);
        tokens.clear();
    }
}
