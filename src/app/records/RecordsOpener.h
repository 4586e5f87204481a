#pragma once

#include <memory>

class RecordsView;
struct StationSettings;

// The one records view of the program, which the desk window and the production view both
// open: made on first use, shown again after.
class RecordsOpener {
public:
    RecordsOpener();
    ~RecordsOpener();

    // Shows the records view, made with `station`'s ledger the first time, and raises it.
    RecordsView* open(const StationSettings& station);

private:
    std::unique_ptr<RecordsView> m_view;
};
