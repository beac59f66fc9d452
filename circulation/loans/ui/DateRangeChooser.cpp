/*
 * Builds the date-range row of a search panel and keeps the range box and the two date edits
 * consistent. Choosing a range calls the RangeDates callback and fills both dates. Editing a date
 * by hand switches the box to its last entry, which is expected to be the custom range.
 * m_settingRange is true only while rangeChanged sets the dates, so those programmatic changes do
 * not count as hand edits.
 */
#include "circulation/loans/ui/DateRangeChooser.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>

namespace dedizo {

// The chooser and all its widgets have panel as parent, so Qt deletes them together with the
// panel.
DateRangeChooser::DateRangeChooser(QWidget* panel, QHBoxLayout* row, const QStringList& ranges,
                                   const QString& fromLabel, RangeDates dates)
    : QObject(panel), CboRange(new QComboBox(panel)), EditFrom(new QDateEdit(panel)),
      EditTo(new QDateEdit(panel)), m_dates(std::move(dates))
{
    CboRange->addItems(ranges);
    for (QDateEdit* e : {EditFrom, EditTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    row->addWidget(new QLabel(QStringLiteral("范围："), panel));
    row->addWidget(CboRange);
    row->addWidget(new QLabel(fromLabel, panel));
    row->addWidget(EditFrom);
    row->addWidget(new QLabel(QStringLiteral("到"), panel));
    row->addWidget(EditTo);

    connect(CboRange, &QComboBox::currentIndexChanged, this, &DateRangeChooser::rangeChanged);
    for (QDateEdit* e : {EditFrom, EditTo})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            // Without this guard, the first setDate inside rangeChanged would jump the box to the
            // custom entry and lose the range just chosen.
            if (!m_settingRange)
                CboRange->setCurrentIndex(CboRange->count() - 1);
        });
}

void DateRangeChooser::rangeChanged()
{
    const QPair<QDate, QDate> dates = m_dates(CboRange->currentIndex());
    // An invalid first date, as for the custom entry, leaves both dates as they are. This is also
    // what stops the loop when a hand edit selects the custom entry.
    if (!dates.first.isValid())
        return;
    m_settingRange = true;
    EditFrom->setDate(dates.first);
    EditTo->setDate(dates.second);
    m_settingRange = false;
}

} // namespace dedizo
