#pragma once

// What the printable page is built from: the note as it prints and the job's resources.

#include "core/data/notes/note_block.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

/// One note as it prints.
struct PrintableNote {
    /// Notebook and folder names, as written (the page upper-cases them); may be empty.
    QString kicker;
    QString title;
    /// The date line; empty for none.
    QString meta;
    /// The summary lines; none for no summary card.
    QStringList summary;
    QList<NoteBlock> blocks;
    /// Whether the opening paragraph may take a drop capital.
    bool dropCap = false;
};

/// What the print job gathered for the page.
struct PrintResources {
    /// The font-face rules (_fontFaces).
    QString fontCss;
    /// Image source as written in the note → its path relative to the job folder. A source that
    /// is absent prints as its alternative text.
    QHash<QString, QString> images;
};

} // namespace orvane
