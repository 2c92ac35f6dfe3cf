package com.vorlex.geometry.units;

/** A rectangle in points: lower-left corner, width and height. */
public record Rectangle(double x, double y, double width, double height) {
}
