#include "console/ConsoleLogView.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
const QString kSentMark = QStringLiteral("» ");
const QColor kSentColour(0x1f, 0x5f, 0xbf);

bool endsLine(QChar c) {
    return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator;
}

// A read-only text edit leaves Ctrl+End and Page Down to its text control, which moves no
// scroll bar without a keyboard cursor: they scroll here, so reaching the end resumes following.
class ScrollKeys : public QObject {
public:
    explicit ScrollKeys(QScrollBar* bar)
        : m_bar(bar) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::MoveToEndOfDocument))
            m_bar->triggerAction(QAbstractSlider::SliderToMaximum);
        else if (key->matches(QKeySequence::MoveToNextPage))
            m_bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        else
            return false;
        return true;
    }

private:
    QScrollBar* m_bar;
};
} // namespace

ConsoleLogView::ConsoleLogView(QTextEdit* edit)
    : m_edit(edit) {
    prepare(m_edit->document());
    QScrollBar* bar = m_edit->verticalScrollBar();
    m_scrolled = QObject::connect(bar, &QScrollBar::valueChanged, [this, bar](int value) {
        m_followsEnd = value >= bar->maximum();
    });
    m_grown = QObject::connect(bar, &QScrollBar::rangeChanged, [this, bar](int, int maximum) {
        if (m_followsEnd)
            bar->setValue(maximum);
    });
    m_keys = std::make_unique<ScrollKeys>(bar);
    m_edit->installEventFilter(m_keys.get());
}

ConsoleLogView::~ConsoleLogView() {
    QObject::disconnect(m_scrolled);
    QObject::disconnect(m_grown);
    m_edit->removeEventFilter(m_keys.get());
}

// Undo would keep every insertion alive however much of the scrollback is dropped. Lines run
// left to right, as in a terminal: left to guess, the view scans every line it moves for its
// first letter's direction, a third of the cost of a scrollback trim.
void ConsoleLogView::prepare(QTextDocument* document) {
    document->setUndoRedoEnabled(false);
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document->setDefaultTextOption(option);
}

void ConsoleLogView::appendMessage(const QString& text) {
    if (!text.contains(QLatin1String("\r\n"))) {
        insertAtEnd(text);
        return;
    }
    m_edit->append(text);
    trimScrollback();
}

void ConsoleLogView::appendConsole(const QString& text) {
    insertAtEnd(withForcedBreaks(text));
}

void ConsoleLogView::appendSent(const QString& line) {
    QTextCursor end(m_edit->document());
    end.movePosition(QTextCursor::End);
    QTextCharFormat sent;
    sent.setForeground(kSentColour);
    const bool lineStarted = end.block().length() > 1;
    end.insertText((lineStarted ? QStringLiteral("\n") : QString()) + kSentMark + line, sent);
    end.insertText(QStringLiteral("\n"), QTextCharFormat());
    trimScrollback();
}

// A cursor of its own, so that the user's cursor and selection stay where they are; the plain
// format, so that text after a sent line does not take its colour.
void ConsoleLogView::insertAtEnd(const QString& text) {
    QTextCursor end(m_edit->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text, QTextCharFormat());
    trimScrollback();
}

QString ConsoleLogView::withForcedBreaks(const QString& text) const {
    qsizetype lineLength = m_edit->document()->lastBlock().length() - 1;
    QString broken;
    broken.reserve(text.size() + text.size() / kMaxLineLength + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair stays whole on the line it starts.
        if (lineLength >= kMaxLineLength && !endsLine(c) && !c.isLowSurrogate()) {
            broken += QLatin1Char('\n');
            lineLength = 0;
        }
        broken += c;
        lineLength = endsLine(c) ? 0 : lineLength + 1;
    }
    return broken;
}

// Dropping a tenth at once spreads the cost of a trim over many insertions.
void ConsoleLogView::trimScrollback() {
    QTextDocument* document = m_edit->document();
    int lines = document->blockCount();
    qsizetype characters = document->characterCount();
    if (lines <= kMaxLines && characters <= kMaxCharacters)
        return;
    QTextBlock keep = document->begin();
    while (
        (lines > kMaxLines - kMaxLines / 10 || characters > kMaxCharacters - kMaxCharacters / 10) &&
        keep != document->lastBlock()) {
        characters -= keep.length();
        --lines;
        keep = keep.next();
    }
    QTextCursor cursor(document);
    cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void ConsoleLogView::clear() {
    m_edit->clear();
#ifdef __GLIBC__
    // glibc keeps freed heap for later use; a cleared log should give it back.
    malloc_trim(0);
#endif
}

QString ConsoleLogView::text() const {
    return m_edit->toPlainText();
}
