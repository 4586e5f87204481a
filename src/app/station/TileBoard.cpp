#include "station/TileBoard.h"

#include "production/SerialAdapters.h"
#include "station/StationTile.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QThreadPool>

TileBoard::TileBoard(QWidget* parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this)) {
    // Tight, so that a small screen's rows keep their room for a cause of three lines.
    m_grid->setContentsMargins(4, 4, 4, 4);
    m_grid->setSpacing(4);
}

StationTile* TileBoard::tile(const QString& port) const {
    const auto found = m_tiles.find(port);
    return found == m_tiles.end() ? nullptr : found->second;
}

StationTile& TileBoard::tileFor(const QString& port) {
    if (StationTile* known = tile(port))
        return *known;
    auto* added = new StationTile(port, this);
    m_tiles.emplace(port, added);
    showAdapterLater(*added);
    connect(added, &StationTile::detailsWanted, this, &TileBoard::detailsWanted);
    layOutSoon();
    return *added;
}

void TileBoard::clear() {
    for (auto& [port, tile] : m_tiles)
        delete tile;
    m_tiles.clear();
}

void TileBoard::tick() {
    for (const auto& [port, tile] : m_tiles)
        tile->tick();
}

// Laid out anew once for all the tiles that come in this turn of the event loop.
void TileBoard::layOutSoon() {
    m_columns = 0;
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] {
        m_layoutPending = false;
        layOut();
    });
}

// An adapter's name may take a scan of the system's serial ports, tens of milliseconds that
// would hold up the window at Start: it is looked up on a pool thread and shown when known.
void TileBoard::showAdapterLater(StationTile& tile) {
    QThreadPool::globalInstance()->start(
        [shown = QPointer<StationTile>(&tile), port = tile.port()] {
            const QString adapter = SerialAdapters::of(port).description;
            if (adapter.isEmpty())
                return;
            QMetaObject::invokeMethod(qApp, [shown, adapter] {
                if (shown)
                    shown->showAdapter(adapter);
            });
        });
}

// As many columns as the narrowest tile allows; the tiles share the rest of the room.
void TileBoard::layOut() {
    if (m_tiles.empty())
        return;
    const QMargins margins = m_grid->contentsMargins();
    const int room = contentsRect().width() - margins.left() - margins.right();
    const int tileWidth = m_tiles.begin()->second->minimumWidth() + m_grid->horizontalSpacing();
    const int columns = std::clamp(room / tileWidth, 1, int(m_tiles.size()));
    if (columns == m_columns)
        return;
    m_columns = columns;
    int index = 0;
    for (const auto& [port, tile] : m_tiles) {
        m_grid->removeWidget(tile);
        m_grid->addWidget(tile, index / columns, index % columns);
        ++index;
    }
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
}

void TileBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}
