#pragma once

#include <QByteArray>

// What the log view draws of one batch of console text. A batch larger than the view can draw
// within a frame comes only when the chip outruns the view; then its end is drawn after a
// marked gap that says how much was left out, rather than the view falling further behind.
namespace ConsoleGap {
constexpr qsizetype kDrawable = 64 * 1024;

// The text itself when it fits; else the gap's line and the end of the text from a line start
// (or a character start, in a line longer than that).
QByteArray fit(const QByteArray& text);
} // namespace ConsoleGap
