#pragma once

// One result row with its columns in the order the statement produced them. Values are
// QVariant: null (an invalid QVariant), qint64, double, QString or QByteArray (blobs).

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace orvane {

class SqlRow
{
public:
    SqlRow() = default;
    SqlRow(std::initializer_list<std::pair<QString, QVariant>> cells)
    {
        for (const auto &cell : cells)
            set(cell.first, cell.second);
    }

    /// A row of distinct `columns` and their `values`, in order (as many values as columns). Row
    /// readers whose column names are known to be distinct use it: it shares the name list
    /// instead of searching it for every cell.
    static SqlRow fromColumns(QStringList columns, QVariantList values)
    {
        SqlRow row;
        row.m_columns = std::move(columns);
        row.m_values = std::move(values);
        return row;
    }

    /// Column names, in order.
    const QStringList &columns() const { return m_columns; }
    /// Values, in column order.
    const QVariantList &values() const { return m_values; }
    int size() const { return m_columns.size(); }
    bool isEmpty() const { return m_columns.isEmpty(); }

    bool contains(const QString &column) const { return m_columns.contains(column); }
    /// The value of `column`, or a null QVariant when the row has no such column.
    QVariant value(const QString &column) const
    {
        const auto i = m_columns.indexOf(column);
        return i < 0 ? QVariant() : m_values.at(i);
    }
    QVariant valueAt(int index) const { return m_values.value(index); }

    /// Replaces the value of an existing column in place, or appends a new column at the end.
    void set(const QString &column, const QVariant &value)
    {
        const auto i = m_columns.indexOf(column);
        if (i >= 0) {
            m_values[i] = value;
            return;
        }
        m_columns.append(column);
        m_values.append(value);
    }
    /// Removes a column; returns whether it was there.
    bool remove(const QString &column)
    {
        const auto i = m_columns.indexOf(column);
        if (i < 0)
            return false;
        m_columns.removeAt(i);
        m_values.removeAt(i);
        return true;
    }

    bool operator==(const SqlRow &other) const = default;

private:
    QStringList m_columns;
    QVariantList m_values;
};

using SqlRows = QList<SqlRow>;

} // namespace orvane
