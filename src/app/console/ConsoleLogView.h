#pragma once

#include <QMetaObject>
#include <QString>
#include <memory>

class QTextDocument;
class QTextEdit;

// What the log view shows: worker messages and console text added at the end, within a bounded
// scrollback. The view follows the end only while it is scrolled to the end, as a terminal
// does (by the wheel, the scroll bar, End, Ctrl+End or Page Down), and new text leaves the
// user's selection alone. A console line longer than kMaxLineLength
// is broken there, because laying out one enormous paragraph again on every insertion would freeze
// the window.
class ConsoleLogView {
public:
    static constexpr qsizetype kMaxLineLength = 4096;
    // The scrollback: once either bound is passed, the oldest tenth goes at once. The log view
    // moves every line below a removal, so a trim costs time in proportion to the lines kept;
    // these bounds keep it well within a frame and the memory small.
    static constexpr int kMaxLines = 20000;
    static constexpr qsizetype kMaxCharacters = 4 * 1024 * 1024;

    explicit ConsoleLogView(QTextEdit* edit);
    ~ConsoleLogView();
    ConsoleLogView(const ConsoleLogView&) = delete;
    ConsoleLogView& operator=(const ConsoleLogView&) = delete;

    // A message holding CR LF becomes a paragraph of its own; any other continues the last line.
    void appendMessage(const QString& text);
    // Shown as inserting it character by character at the end would show it.
    void appendConsole(const QString& text);
    // A line the user sent, on a line of its own, marked and in a colour of its own.
    void appendSent(const QString& line);
    void clear();
    QString text() const;

private:
    QString withForcedBreaks(const QString& text) const;
    void insertAtEnd(const QString& text);
    void trimScrollback();
    static void prepare(QTextDocument* document);

    QTextEdit* m_edit;
    std::unique_ptr<QObject> m_keys;
    bool m_followsEnd = true;
    QMetaObject::Connection m_scrolled;
    QMetaObject::Connection m_grown;
};
