/*
 * Builds a drawing as one growing string: a shape call appends a finished element to m_body, and
 * svg() wraps what has gathered so far in the root element. Elements stand in call order and SVG
 * paints later ones over earlier ones, so backgrounds have to be drawn first. Texts, colours and
 * tips go through xmlEscaped() on their way into the markup, coordinates through number().
 */
#include "report/SvgWriter.h"

#include <QStringList>

namespace {
// One digit after the point, so 12.34 gives "12.3". QString::number ignores the user's locale: a
// decimal comma would break the "x,y" pairs of a polyline.
QString number(double value) {
    return QString::number(value, 'f', 1);
}

const char* anchorName(SvgWriter::Anchor anchor) {
    switch (anchor) {
    case SvgWriter::Anchor::Middle:
        return "middle";
    case SvgWriter::Anchor::End:
        return "end";
    case SvgWriter::Anchor::Start:
        break;
    }
    return "start";
}
} // namespace

// Works in a single pass over the input, so the ampersand of an entity just written is not escaped
// again: "R&D" becomes "R&amp;D".
QString xmlEscaped(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        case '\'':
            escaped += QStringLiteral("&#39;");
            break;
        // Carriage return is replaced too, as line feed and tab are the two exceptions.
        default:
            // Control characters are not allowed in XML at all; a ledger may hold them.
            escaped += (c.unicode() < 0x20 && c != '\n' && c != '\t') ? QChar(0xFFFD) : c;
        }
    }
    return escaped;
}

SvgWriter::SvgWriter(int width, int height, const QString& label)
    : m_width(width)
    , m_height(height)
    , m_label(label) {}

QString SvgWriter::tipElement(const QString& tip) {
    return tip.isEmpty() ? QString() : QStringLiteral("<title>%1</title>").arg(xmlEscaped(tip));
}

void SvgWriter::rect(QRectF area, const QString& fill, const QString& tip) {
    // The values go into one arg() call, which fills all places in a single pass: a "%1" inside a
    // tip stays text instead of being taken for a placeholder.
    m_body += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\">%6"
                             "</rect>\n")
                  .arg(number(area.x()), number(area.y()), number(area.width()),
                       number(area.height()), xmlEscaped(fill), tipElement(tip));
}

void SvgWriter::line(QPointF from, QPointF to, const QString& stroke, double width) {
    m_body += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                             "stroke-width=\"%6\"/>\n")
                  .arg(number(from.x()), number(from.y()), number(to.x()), number(to.y()),
                       xmlEscaped(stroke), number(width));
}

void SvgWriter::polyline(const QList<QPointF>& points, const QString& stroke, double width) {
    QStringList pairs;
    for (const QPointF& point : points)
        pairs << number(point.x()) + QLatin1Char(',') + number(point.y());
    // Points (1, 2.5) and (3, 4) give "1.0,2.5 3.0,4.0". Without fill="none" SVG would fill the
    // area the line encloses in black.
    m_body += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"%2\" "
                             "stroke-width=\"%3\"/>\n")
                  .arg(pairs.join(QLatin1Char(' ')), xmlEscaped(stroke), number(width));
}

void SvgWriter::circle(QPointF centre, double radius, const QString& fill, const QString& tip) {
    m_body += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\">%5</circle>\n")
                  .arg(number(centre.x()), number(centre.y()), number(radius), xmlEscaped(fill),
                       tipElement(tip));
}

void SvgWriter::text(QPointF at, const QString& text, Anchor anchor, int size,
                     const QString& fill) {
    // The caller's strings go in last and together, so that a percent sign with a digit in them is
    // not replaced by a later arg().
    m_body += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\" font-size=\"%4\" "
                             "fill=\"%5\">%6</text>\n")
                  .arg(number(at.x()), number(at.y()), QLatin1String(anchorName(anchor)))
                  .arg(size)
                  .arg(xmlEscaped(fill), xmlEscaped(text));
}

QString SvgWriter::svg() const {
    // One arg() fills both places of %1, and likewise of %2. The body comes last because its texts
    // may hold "%" and digits.
    return QStringLiteral("<svg width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" role=\"img\" "
                          "aria-label=\"%3\">\n%4</svg>\n")
        .arg(m_width)
        .arg(m_height)
        .arg(xmlEscaped(m_label), m_body);
}
