// "Katalog > Ordner aufnehmen ...": indexes a folder into the catalogue on a worker thread while
// a progress dialog shows how many drawings are read and about how long the rest takes. Esc or
// "Abbrechen" stops after the drawings being written; what was written stays, and the next run
// goes on from there.
#pragma once

#include <QString>

class QWidget;

namespace planora {

struct IndexingOutcome {
    enum class Kind { Done, DoneWithProblems, Cancelled, Failed };
    Kind kind = Kind::Failed;
    QString text;  // German summary for the user
};

// Runs the indexing of `folder` into the catalogue at `location` (as the setting holds it) and
// returns when it has ended; the window stays responsive meanwhile.
IndexingOutcome runCatalogIndexing(QWidget* parent, const QString& location, const QString& folder);

}  // namespace planora
