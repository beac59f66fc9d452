#pragma once

#include "circulation/notices/NoticeTemplate.h"

#include <QAbstractTableModel>

namespace dedizo {

// A notice run laid out: pages (a class's page or a reader's letter) as HTML
// for the PDF writer, the printer and the window's preview.
class NoticeDocument
{
public:
    NoticeDocument(NoticeKind kind, NoticeLayout layout, NoticeTemplate text, QList<NoticeGroup> groups)
        : m_kind(kind), m_layout(layout), m_text(std::move(text)), m_groups(std::move(groups))
    {
    }

    const QList<NoticeGroup>& groups() const { return m_groups; }
    int pageCount() const { return int(m_groups.size()); }
    // "逾期催还通知" / "到期还书提醒"
    QString title() const;
    // One page; a class page: heading, the class teacher's line, the library's
    // text, the table of books and the teacher's receipt line.
    QString pageHtml(int page) const;
    // Every page, each after the first on a new page.
    QString html() const;
    // Writes the document as a PDF (A4); false with the message.
    bool writePdf(const QString& path, QString* error) const;

    // The table captions of a class page.
    QStringList tableCaptions() const;

private:
    NoticeKind m_kind;
    NoticeLayout m_layout;
    NoticeTemplate m_text;
    QList<NoticeGroup> m_groups;
};

// The books of a notice run, one row per loan, for the window's list and the .xlsx file:
// 班级, 读者姓名, 证卡编码, 书刊名称, 书刊条码, 所在书室, 应还日期, 逾期天数, 催还次数.
class NoticeRowsModel : public QAbstractTableModel
{
public:
    explicit NoticeRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setReaders(const QList<NoticeReader>& readers);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        const NoticeReader* reader;
        const NoticeBook* book;
    };
    QList<NoticeReader> m_readers;
    QList<Row> m_rows;
};

// Writes the books of a notice run to an .xlsx workbook; false with the message.
bool writeNoticeXlsx(const QList<NoticeReader>& readers, const QString& path, QString* error);

} // namespace dedizo
