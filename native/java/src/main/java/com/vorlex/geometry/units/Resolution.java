package com.vorlex.geometry.units;

/** A resolution in dots per inch. */
public record Resolution(double xDpi, double yDpi) {
}
