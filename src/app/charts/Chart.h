#pragma once

#include <QWidget>
#include <functional>
#include <optional>

// What the charts share: a title above, the plot in the middle with room for the value labels
// at its side and the category or time labels under it, and a "no data" text instead of an
// empty frame. Every length comes from the font, so a chart reads the same at any scale.
class Chart : public QWidget {
    Q_OBJECT
public:
    using ValueText = std::function<QString(double)>;

    explicit Chart(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    // How values are written on the axis; whole numbers by default.
    void setValueText(ValueText text);
    // A top for the value axis (1 for shares, so that 100 % is the plot's full height); without
    // one the highest value reaches the top.
    void setFixedTop(std::optional<double> top);
    // The rectangle the values are drawn in, at the widget's present size.
    QRectF plotRect() const;
    virtual bool hasData() const = 0;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void paintPlot(QPainter& painter, const QRectF& plot) const = 0;
    // The value at the top of the value axis.
    double valueTop() const;
    // The highest value drawn; zero or less without data.
    virtual double highestValue() const = 0;
    // Labels on the right of the plot need room there too.
    virtual QString widestRightLabel() const { return {}; }

    QString valueText(double value) const { return m_valueText(value); }
    // Labels centred under their `cells`, each elided to its cell; when they would crowd, only
    // every n-th is written.
    void drawSlotLabels(QPainter& painter, const QList<QRectF>& cells,
                        const QStringList& labels) const;
    QColor inkColour() const;
    QColor gridColour() const;

private:
    void drawValueAxis(QPainter& painter, const QRectF& plot) const;
    void drawNoData(QPainter& painter, const QRectF& plot) const;
    int padding() const;

    QString m_title;
    ValueText m_valueText;
    std::optional<double> m_fixedTop;
};

// The colours the charts draw in: readable on a light window, apart from the tiles' colours.
namespace ChartColours {
QColor bar();
QColor line();
} // namespace ChartColours
