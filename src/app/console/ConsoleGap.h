#pragma once

#include <QByteArray>

// What the log view draws of one batch of console text. A batch larger than the view can draw
// within a frame comes only when the chip outruns the view; then its end is drawn after a
// marked gap that says how much was left out, rather than the view falling further behind.
namespace ConsoleGap {
// Laying the text out is most of the view's work: this much keeps one batch well within a
// frame on a busy machine, and still holds every batch of a line up to 2 MB/s.
constexpr qsizetype kDrawable = 16 * 1024;

// Whether the bytes a gap leaves out are still kept: a log file being saved takes every byte.
enum class LeftOut { Lost, InLogFile };

// The text itself when it fits; else the gap's line and the end of the text from a line start
// (or a character start, in a line longer than that). The gap's line is in the window's
// language.
QByteArray fit(const QByteArray& text, LeftOut leftOut);
} // namespace ConsoleGap
