/*
 * Searches the log's text edit from the find bar. Typing, Enter and the buttons move the log's own
 * text cursor from match to match through find(), while highlightAll() scans the document from its
 * start and paints the matches as extra selections, leaving that cursor alone. Changes to the
 * document reach highlightAll() through a single-shot timer, and only while the bar is visible.
 */
#include "console/LogFinder.h"

#include "ui_MainWindow.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QTextBlock>

LogFinder::LogFinder(Ui_MainWindow* ui, QWidget* window)
    : QObject(window)
    , m_ui(ui)
    , m_bar(ui->findBar)
    , m_edit(ui->findEdit) {
    m_ui->findBar->hide();
    auto* shortcut = new QShortcut(QKeySequence::Find, window);
    connect(shortcut, &QShortcut::activated, this, &LogFinder::open);
    connect(m_ui->findNextButton, &QPushButton::clicked, this, &LogFinder::findNext);
    connect(m_ui->findPreviousButton, &QPushButton::clicked, this, &LogFinder::findPrevious);
    connect(m_ui->findEdit, &QLineEdit::textChanged, this, &LogFinder::searchTextChanged);
    m_ui->findEdit->installEventFilter(this);
    // New text is highlighted too, a little later, so a chatty chip costs one search per pause.
    m_rehighlight.setSingleShot(true);
    m_rehighlight.setInterval(kRehighlightMs);
    connect(&m_rehighlight, &QTimer::timeout, this, &LogFinder::highlightAll);
    connect(m_ui->textEdit->document(), &QTextDocument::contentsChanged, this, [this] {
        // A running timer is left to run out, not restarted, so steady output cannot put the
        // search off: changes at 0, 100 and 250 ms give one search at 300 ms.
        if (m_bar->isVisible() && !m_rehighlight.isActive())
            m_rehighlight.start();
    });
}

void LogFinder::open() {
    m_ui->findBar->show();
    m_ui->findEdit->setFocus(Qt::ShortcutFocusReason);
    m_ui->findEdit->selectAll();
    // Reopening with the old search text fires no textChanged, so the highlights that close()
    // removed are painted again here.
    highlightAll();
}

void LogFinder::close() {
    m_ui->findBar->hide();
    m_ui->textEdit->setExtraSelections({});
    m_ui->textEdit->setFocus(Qt::OtherFocusReason);
}

// A longer text that still matches where the shorter one did stays on that match.
void LogFinder::searchTextChanged() {
    highlightAll();
    QTextCursor cursor = m_ui->textEdit->textCursor();
    // Drops the selection and goes back to its start, because a search begins after the selected
    // text. With "ab" selected at 10 to 12, typing "abc" searches from 10 and finds 10 to 13; from
    // 12 it would miss it.
    cursor.setPosition(cursor.selectionStart());
    m_ui->textEdit->setTextCursor(cursor);
    findNext();
}

bool LogFinder::findNext() {
    return find(false);
}

bool LogFinder::findPrevious() {
    return find(true);
}

// Searches from the current match on, then once more from the far end.
bool LogFinder::find(bool backward) {
    const QString text = m_ui->findEdit->text();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextEdit* log = m_ui->textEdit;
    if (log->find(text, flags))
        return true;
    QTextCursor cursor = log->textCursor();
    // The failed search left the cursor in place, so it has to be moved to the far end before the
    // second search can wrap round.
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    log->setTextCursor(cursor);
    return log->find(text, flags);
}

void LogFinder::highlightAll() {
    const QString text = m_ui->findEdit->text();
    QList<QTextEdit::ExtraSelection> selections;
    QTextDocument* document = m_ui->textEdit->document();
    QTextCharFormat format;
    format.setBackground(QColor(255, 230, 0));
    format.setForeground(Qt::black);
    // An empty text starts with a null cursor: the loop is skipped and the old highlights are
    // replaced by none. Each search goes on after the previous match, so matches never overlap:
    // "aa" in "aaaa" counts twice.
    for (QTextCursor match = text.isEmpty() ? QTextCursor() : document->find(text);
         !match.isNull() && selections.size() < kMaxHighlights;
         match = document->find(text, match)) {
        selections.append({match, format});
    }
    m_ui->textEdit->setExtraSelections(selections);
    m_matches = int(selections.size());
    m_ui->findStatus->setText(text.isEmpty() ? QString() : countText());
}

// Past the highlight limit the count says only that there are at least that many.
QString LogFinder::countText() const {
    // Exactly 1000 matches also read as "1000+", since the scan stops at the limit without looking
    // for one more.
    if (m_matches < kMaxHighlights)
        return QCoreApplication::translate("MainWindow", "%n 个匹配", nullptr, m_matches);
    return QCoreApplication::translate("MainWindow", "%n+ 个匹配", nullptr, kMaxHighlights);
}

bool LogFinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        // Returning true keeps the key from the line edit.
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (key->modifiers() & Qt::ShiftModifier)
        findPrevious();
    else
        findNext();
    return true;
}
