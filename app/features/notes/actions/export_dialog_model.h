#pragma once

// The export dialog's state (ExportDialog.qml binds to it): the format, "Files" or "Archive",
// with the line that explains it, and for notebooks the list to pick from, one row per notebook
// with a tick box, its name and its note count. The button says what will be exported and is
// disabled while nothing is picked.
//
//   ExportDialogModel dialog(ExportDialogModel::forNotebooks(notebooks, preselectedId));
//   dialog.toggle(1); dialog.setArchive(true);
//   connect(&dialog, &ExportDialogModel::submitted, ...);   // after confirm(): dialog.picks() in order

#include "core/data/notes/notebook.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class ExportDialogModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The export dialog is opened by the export actions")
    /// "Export notebooks" or "Export folder".
    Q_PROPERTY(QString title READ title CONSTANT)
    /// The folder dialog's "“name” and everything inside it."; empty for notebooks.
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    /// Whether the notebook list shows.
    Q_PROPERTY(bool picksNotebooks READ picksNotebooks CONSTANT)
    /// The "Archive" segment is chosen.
    Q_PROPERTY(bool archive READ archive WRITE setArchive NOTIFY archiveChanged)
    /// The line under the format row, for the chosen format.
    Q_PROPERTY(QString description READ description NOTIFY archiveChanged)
    /// The button's text ("Export 2 notebooks").
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY selectionChanged)
    /// The button takes taps.
    Q_PROPERTY(bool canExport READ canExport NOTIFY selectionChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, CountRole, SelectedRole };
    Q_ENUM(Role)

    /// The notebook dialog over `notebooks`, with `preselectedId` ticked when it is listed.
    static ExportDialogModel *forNotebooks(QList<Notebook> notebooks, const QString &preselectedId,
                                           QObject *parent = nullptr);
    /// The folder dialog for the folder `folderName`.
    static ExportDialogModel *forFolder(const QString &folderName, QObject *parent = nullptr);

    QString title() const;
    QString subtitle() const { return m_subtitle; }
    bool picksNotebooks() const { return m_picksNotebooks; }
    bool archive() const { return m_archive; }
    void setArchive(bool archive);
    QString description() const;
    QString buttonText() const;
    bool canExport() const;

    /// The ticked notebooks in list order.
    QList<Notebook> picks() const;

    /// Ticks or unticks the notebook in `row`.
    Q_INVOKABLE void toggle(int row);
    /// The format control's segment: 0 "Files", 1 "Archive".
    Q_INVOKABLE void chooseFormat(int index) { setArchive(index == 1); }
    /// The button: closes the dialog with the choice, unless nothing is picked.
    Q_INVOKABLE void confirm();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void archiveChanged();
    void selectionChanged();
    /// The user chose to export.
    void submitted();

private:
    explicit ExportDialogModel(QObject *parent);

    bool m_picksNotebooks = false;
    bool m_archive = false;
    QString m_subtitle;
    QList<Notebook> m_notebooks;
    QSet<QString> m_selected;
};

} // namespace orvane
