package com.vorlex.geometry.units;

/** A size in points. */
public record Size(double width, double height) {
}
