#pragma once

#include <QWidget>
#include <map>

class QGridLayout;
class StationTile;

// The production view's tiles, one for each port, in a grid of as many columns as the room
// allows.
class TileBoard : public QWidget {
    Q_OBJECT
public:
    explicit TileBoard(QWidget* parent = nullptr);

    // The tile of `port`; null when the port has none.
    StationTile* tile(const QString& port) const;
    // The tile of `port`, made when the port has none yet.
    StationTile& tileFor(const QString& port);
    // A new run: no tile left.
    void clear();
    // Every tile counts its seconds.
    void tick();

signals:
    // The operator clicked a tile for its whole message.
    void detailsWanted(const StationTile* tile);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutSoon();
    void layOut();
    void showAdapterLater(StationTile& tile);

    QGridLayout* m_grid;
    std::map<QString, StationTile*> m_tiles; // children
    int m_columns = 0;
    bool m_layoutPending = false;
};
