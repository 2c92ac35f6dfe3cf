package com.vorlex.geometry.units;

/** Margins in points, in the order of the C record. */
public record Margin(double left, double bottom, double right, double top) {
}
