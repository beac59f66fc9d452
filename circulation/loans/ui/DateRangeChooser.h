#pragma once

#include <QDate>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <functional>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QWidget;

namespace dedizo {

// The date range of the loan lists' search panels: a box of named ranges
// ("今天", …, "自定义" last) and the two dates. Choosing a range sets the
// dates; changing a date by hand chooses "自定义".
class DateRangeChooser : public QObject
{
    Q_OBJECT
public:
    // The dates of the range at `index` on the database's day; invalid for "自定义".
    using RangeDates = std::function<QPair<QDate, QDate>(int index)>;

    // Adds "范围：", the box, `fromLabel`, the first date, "到" and the second date to `row`.
    DateRangeChooser(QWidget* panel, QHBoxLayout* row, const QStringList& ranges, const QString& fromLabel,
                     RangeDates dates);

    // Sets the dates of the chosen range.
    void rangeChanged();

    QComboBox* const CboRange;
    QDateEdit* const EditFrom;
    QDateEdit* const EditTo;

private:
    RangeDates m_dates;
    bool m_settingRange = false;
};

} // namespace dedizo
