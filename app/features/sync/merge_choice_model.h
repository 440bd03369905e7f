#pragma once

// The three answers of the first-sync merge choice, in the order the dialog offers them, and
// which one is selected (auto-merge when the dialog opens). The dialog's cards bind to its rows.

#include "core/sync/merge_strategy.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class MergeChoiceModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The merge choice makes its own model")
    /// The row of the selected answer.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)

public:
    enum Role { LabelRole = Qt::UserRole + 1, BadgeRole, DescriptionRole, SelectedRole };
    Q_ENUM(Role)

    /// One answer as a card shows it.
    struct Option {
        MergeStrategy strategy;
        QString label;
        /// Beside the label; empty for none.
        QString badge;
        QString description;
    };
    /// The answers, in order.
    static const QList<Option> &options();

    explicit MergeChoiceModel(QObject *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    /// The selected answer.
    MergeStrategy selectedStrategy() const { return options().at(m_selected).strategy; }
    /// Selects the answer of `row`; a row out of range changes nothing.
    Q_INVOKABLE void select(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void selectedIndexChanged();

private:
    int m_selected = 0;
};

} // namespace orvane
