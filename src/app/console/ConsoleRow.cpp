/*
 * Connects the form's send line, line end box and speed box to the console. Return emits
 * lineEntered with the text but leaves the line in place; only accept adds it to the history and
 * clears it, so a line that is not accepted stays there to edit. Up and Down are caught by the
 * event filter and replace the text from the history.
 */
#include "console/ConsoleRow.h"

#include "ui_MainWindow.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

ConsoleRow::ConsoleRow(Ui_MainWindow* ui, QObject* parent)
    : QObject(parent)
    , m_ui(ui)
    , m_sendEdit(ui->sendEdit) {
    m_ui->baudCombox->addItems(kSpeeds);
    // Any positive speed may be typed; the port itself says whether it can run at it.
    m_ui->baudCombox->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[1-9][0-9]{0,8}")), m_ui->baudCombox));
    m_ui->sendEdit->installEventFilter(this);
    connect(m_ui->sendEdit, &QLineEdit::returnPressed, this,
            [this] { emit lineEntered(m_ui->sendEdit->text()); });
    // The line cuts a longer paste silently; only a paste reaches the limit at once.
    connect(m_ui->sendEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires for the user's edits but not for setText, so walking the history does
        // not emit lineCut.
        if (text.size() >= m_ui->sendEdit->maxLength())
            emit lineCut(m_ui->sendEdit->maxLength());
    });
}

LineEnd::Kind ConsoleRow::lineEnd() const {
    // The box's index is cast straight to the enum, so its items must stay in the order of
    // LineEnd::Kind.
    return LineEnd::Kind(m_ui->lineEndBox->currentIndex());
}

void ConsoleRow::setLineEnd(LineEnd::Kind kind) {
    m_ui->lineEndBox->setCurrentIndex(kind);
}

QString ConsoleRow::speed() const {
    return m_ui->baudCombox->currentText().trimmed();
}

void ConsoleRow::setSpeed(const QString& speed) {
    const int index = m_ui->baudCombox->findText(speed);
    // A speed outside the list, such as 74880, gives index -1 and is written into the edit field
    // instead.
    if (index >= 0)
        m_ui->baudCombox->setCurrentIndex(index);
    else
        m_ui->baudCombox->setEditText(speed);
}

QByteArray ConsoleRow::bytesFor(const QString& line) const {
    return line.toUtf8() + LineEnd::bytes(lineEnd());
}

void ConsoleRow::accept(const QString& line) {
    m_history.add(line);
    m_ui->sendEdit->clear();
}

bool ConsoleRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_sendEdit || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up)
        m_ui->sendEdit->setText(m_history.older(m_ui->sendEdit->text()));
    else if (key == Qt::Key_Down)
        m_ui->sendEdit->setText(m_history.newer());
    // Returning true keeps the two arrow keys from the line edit; other keys pass on to it.
    return key == Qt::Key_Up || key == Qt::Key_Down;
}
