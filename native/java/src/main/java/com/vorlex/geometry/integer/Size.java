package com.vorlex.geometry.integer;

/** A size in pixels. */
public record Size(int width, int height) {
}
