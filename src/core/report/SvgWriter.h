#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

// A small SVG drawing, written as text to sit inline in an HTML page; every text given is
// escaped, as it may come from outside. Coordinates are in pixels from the top left.
class SvgWriter {
public:
    enum class Anchor { Start, Middle, End };

    SvgWriter(int width, int height, const QString& label);

    // `tip` shows when the pointer rests on the shape; empty for none.
    void rect(QRectF area, const QString& fill, const QString& tip = {});
    void line(QPointF from, QPointF to, const QString& stroke, double width = 1);
    void polyline(const QList<QPointF>& points, const QString& stroke, double width);
    void circle(QPointF centre, double radius, const QString& fill, const QString& tip = {});
    void text(QPointF at, const QString& text, Anchor anchor = Anchor::Start, int size = 12,
              const QString& fill = QStringLiteral("#333"));

    QString svg() const;

private:
    static QString tipElement(const QString& tip);

    int m_width;
    int m_height;
    QString m_label;
    QString m_body;
};

// Text for an XML text node or a double-quoted attribute.
QString xmlEscaped(const QString& text);
