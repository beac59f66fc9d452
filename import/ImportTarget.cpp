#include "import/ImportTarget.h"

#include "catalogue/books/DuplicateChecker.h"
#include "catalogue/inputcode/InputCode.h"
#include "core/DataModule.h"
#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/Prompts.h"
#include "core/QueryTexts.h"
#include "core/RecordRules.h"
#include "core/SQLBuilder.h"
#include "core/SqlDialects.h"
#include "core/UserInfo.h"
#include "import/ImportRun.h"
#include "schema/ColumnCatalog.h"

#include <QDateTime>
#include <QRegularExpression>

namespace dedizo {

QString ImportRecordStateText(ImportRecordState state)
{
    switch (state) {
    case ImportRecordState::Normal:
        return QStringLiteral("正常");
    case ImportRecordState::Success:
        return QStringLiteral("成功");
    case ImportRecordState::Duplicate:
        return QStringLiteral("重复");
    case ImportRecordState::Error:
        return QStringLiteral("错误");
    }
    return {};
}

ImportPairs MakeImportPairs(const QStringList& row, const QStringList& fieldOfColumn)
{
    ImportPairs pairs;
    for (int i = 0; i < fieldOfColumn.size(); ++i) {
        if (fieldOfColumn[i].isEmpty())
            continue;
        pairs.append({i < row.size() ? row[i].trimmed() : QString(), fieldOfColumn[i]});
    }
    return pairs;
}

bool ImportRowIsBlank(const QStringList& row)
{
    for (const QString& cell : row)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

QStringList ImportRowFaults(const QHash<int, QString>& faults, const QStringList& fieldOfColumn)
{
    QStringList messages;
    for (int column = 0; column < fieldOfColumn.size(); ++column)
        if (!fieldOfColumn[column].isEmpty() && faults.contains(column))
            messages << faults.value(column);
    return messages;
}

namespace {

// While a row is written, the messages that record rules would show in a
// box are collected for the row instead; questions go to the real prompts.
class CollectingPrompts : public Prompts
{
public:
    CollectingPrompts() : m_previous(setPrompts(this)) {}
    ~CollectingPrompts() override { setPrompts(m_previous == this ? nullptr : m_previous); }
    void message(Icon, const QString& text) override { messages << text; }
    bool confirm(const QString& text) override { return target().confirm(text); }
    bool inputText(const QString& caption, const QString& prompt, QString& value) override
    {
        return target().inputText(caption, prompt, value);
    }
    bool inputDate(const QString& prompt, QDate& value) override { return target().inputDate(prompt, value); }
    QString openFileName(const QString& caption, const QString& filter) override
    {
        return target().openFileName(caption, filter);
    }
    QString saveFileName(const QString& caption, const QString& filter, const QString& suggested) override
    {
        return target().saveFileName(caption, filter, suggested);
    }
    QString existingFolder(const QString& caption) override { return target().existingFolder(caption); }

    QStringList messages;

private:
    Prompts& target()
    {
        setPrompts(m_previous);
        Prompts& p = prompts();
        setPrompts(this);
        return p;
    }
    Prompts* m_previous;
};

bool isQuoted(ColumnType type)
{
    return type == ColumnType::Text || type == ColumnType::Memo || type == ColumnType::DateTime;
}

// Text to a column's type, as a person types it into a spreadsheet.
bool convertText(ColumnType type, const QString& text, QVariant* value, QString* error)
{
    switch (type) {
    case ColumnType::Key:
    case ColumnType::Int:
    case ColumnType::Small: {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        // A whole number written with a decimal part of zeros ("35.0") is one.
        if (!ok) {
            const double d = text.toDouble(&ok);
            ok = ok && d == double(qlonglong(d));
            if (ok)
                *value = qlonglong(d);
        } else {
            *value = n;
        }
        const qlonglong limit = type == ColumnType::Small ? 32767 : 2147483647;
        if (ok && std::abs(value->toLongLong()) > limit)
            ok = false;
        if (!ok)
            *error = QStringLiteral("“%1”不是有效的整数。").arg(text);
        return ok;
    }
    case ColumnType::Money: {
        static const QRegularExpression currency(QStringLiteral("^(CNY|RMB|人民币|¥|￥)\\s*|\\s*元$|,"));
        QString t = text;
        t.remove(currency);
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::abs(d) > 1e12) {
            *error = QStringLiteral("“%1”不是有效的金额。").arg(text);
            return false;
        }
        *value = d;
        return true;
    }
    case ColumnType::Bool: {
        static const QStringList yes{QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("yes"),
                                     QStringLiteral("y"),    QStringLiteral("1"), QStringLiteral("是")};
        static const QStringList no{QStringLiteral("false"), QStringLiteral("f"), QStringLiteral("no"),
                                    QStringLiteral("n"),     QStringLiteral("0"), QStringLiteral("否")};
        if (yes.contains(text, Qt::CaseInsensitive)) {
            *value = true;
            return true;
        }
        if (no.contains(text, Qt::CaseInsensitive)) {
            *value = false;
            return true;
        }
        *error = QStringLiteral("“%1”不是有效的逻辑值。").arg(text);
        return false;
    }
    case ColumnType::DateTime: {
        static const QStringList dateTimeFormats{
            QStringLiteral("yyyy/M/d H:mm:ss"), QStringLiteral("yyyy-M-d H:mm:ss"),
            QStringLiteral("yyyy/M/d H:mm"), QStringLiteral("yyyy-M-d H:mm"),
            QStringLiteral("yyyy-M-dTH:mm:ss")};
        static const QStringList dateFormats{QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-M-d"),
                                             QStringLiteral("yyyy.M.d"), QStringLiteral("yyyyMMdd")};
        for (const QString& f : dateFormats) {
            const QDate d = QDate::fromString(text, f);
            if (d.isValid()) {
                *value = d;
                return true;
            }
        }
        for (const QString& f : dateTimeFormats) {
            const QDateTime dt = QDateTime::fromString(text, f);
            if (dt.isValid()) {
                *value = dt;
                return true;
            }
        }
        *error = QStringLiteral("“%1”不是有效的日期。").arg(text);
        return false;
    }
    case ColumnType::Blob:
        *error = QStringLiteral("该字段不能从文本导入。");
        return false;
    case ColumnType::Text:
    case ColumnType::Memo:
        *value = text;
        return true;
    }
    return false;
}

} // namespace

bool ImportTextToValue(ColumnType type, const QString& text, QVariant* value, QString* error)
{
    return convertText(type, text, value, error);
}

namespace {

// A target's dataset with its fields known: a closed one is opened on its empty result.
Dataset& withFields(Dataset& dataset)
{
    if (!dataset.isOpen())
        dataset.open();
    return dataset;
}

const QString kBooks = QStringLiteral("Books_tab");
const QString kCopies = QStringLiteral("Copies_tab");

// What a table's records are called, for the labels of a column two tables share.
QString recordNoun(const QString& table)
{
    if (table == u"Books_tab")
        return QStringLiteral("书刊");
    if (table == u"Copies_tab")
        return QStringLiteral("复本");
    return {};
}

// Offered fields of a table or view: its columns in catalogue order but the excluded.
// A column both tables have (登记日期, 操作员) is labelled with its table's
// records ("书刊登记日期", "复本登记日期"), so the field menu tells them apart.
void addFields(QList<ImportField>& fields, const QString& table, const QString& writtenTo,
               const QStringList& excluded)
{
    const TableDef* def = ColumnCatalog::table(table);
    for (const ColumnDef& c : def->columns) {
        if (excluded.contains(c.name, Qt::CaseInsensitive))
            continue;
        QString name = c.name;
        QString label = c.label.isEmpty() ? c.name : c.label;
        for (ImportField& f : fields) {
            if (f.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            name = writtenTo + QLatin1Char('.') + c.name;
            if (f.label == label)
                f.label = recordNoun(f.table) + f.label;
            label = recordNoun(writtenTo) + label;
        }
        fields.append({name, label, writtenTo});
    }
}

// ---------------------------------------------------------------- targets

class ImportTargetPublishers : public ImportTarget
{
public:
    ImportTargetPublishers() : ImportTarget(ImportTargetKind::Publishers)
    {
        m_tableName = QStringLiteral("Publishers_tab");
        addFields(m_allFields, m_tableName, m_tableName, {QStringLiteral("PublisherID")});
        m_requiredFields = {QStringLiteral("PublisherName")};
        m_uniqueTests = {{QStringLiteral("PublisherName"), QStringLiteral("Publishers_tab")}};
        m_inputCodeOf = QStringLiteral("PublisherName");
        m_inputCodeField = QStringLiteral("PublisherInputCode");
        m_publishers.setSql(QStringLiteral("SELECT * FROM Publishers_tab WHERE 1 <> 1"));
        attachPublisherRules(m_publishers);
    }
    QString GetName() const override { return QStringLiteral("出版单位"); }
    Dataset& mainDataset() const override { return withFields(m_publishers); }
    void runStarted() override
    {
        ImportTarget::runStarted();
        ReopenQuery(m_publishers);
    }
    void batchCommitted() override { ReopenQuery(m_publishers); }
    void runFinished() override { m_publishers.close(); }

protected:
    ImportRecordState writeRecord(const ImportPairs& pairs) override
    {
        return writeInto(m_publishers, pairs, true);
    }

private:
    // The target's own: the publishers list may show the data module's.
    mutable Dataset m_publishers;
};

class ImportTargetReaders : public ImportTarget
{
public:
    ImportTargetReaders() : ImportTarget(ImportTargetKind::Readers)
    {
        m_tableName = QStringLiteral("Readers_view");
        QStringList excluded{QStringLiteral("ReaderID"), QStringLiteral("ReaderCateID")};
        if (HasBookRoom())
            excluded << QStringLiteral("HomePhone");
        addFields(m_allFields, m_tableName, m_tableName, excluded);
        m_requiredFields = {QStringLiteral("ReaderName"), QStringLiteral("ReaderCateName")};
        if (DataModule::instance().cardStoreEnabled())
            m_requiredFields << QStringLiteral("CardID");
        m_uniqueTests = {{QStringLiteral("ReaderCode"), QStringLiteral("Readers_tab")},
                         {QStringLiteral("CardID"), QStringLiteral("Readers_tab")}};
        m_inputCodeOf = QStringLiteral("ReaderName");
        m_inputCodeField = QStringLiteral("ReaderInputCode");
        m_readers.setSql(QStringLiteral("SELECT * FROM Readers_view WHERE 1 <> 1"));
        attachReaderRules(m_readers);
    }
    QString GetName() const override { return QStringLiteral("读者信息"); }
    Dataset& mainDataset() const override { return withFields(m_readers); }
    QString Prepare() override
    {
        QString message = ImportTarget::Prepare();
        if (message.isEmpty() && QueryValue(QStringLiteral("SELECT COUNT(*) FROM ReaderCate_tab")) == u"0")
            message = QStringLiteral("系统中未设置任何读者类别。");
        return message;
    }
    void runStarted() override
    {
        ImportTarget::runStarted();
        ReopenQuery(m_readers);
    }
    void batchCommitted() override { ReopenQuery(m_readers); }
    void runFinished() override { m_readers.close(); }

protected:
    ImportRecordState writeRecord(const ImportPairs& pairs) override
    {
        return writeInto(m_readers, pairs, true);
    }
    bool SetFieldValue(Dataset& dataset, const QString& field, const QString& text, bool* ok) override
    {
        if (field == u"ReaderCateName") {
            const QString id =
                QueryValue(QStringLiteral("SELECT ReaderCateID FROM ReaderCate_tab WHERE ReaderCateName = %1")
                               .arg(QuoteSQL(text)));
            *ok = !id.isEmpty();
            if (*ok) {
                dataset.setValue(QStringLiteral("ReaderCateID"), id.toInt());
                // Kept in the row too, so that a duplicate test over the
                // category compares the category and not an empty value.
                dataset.setValue(QStringLiteral("ReaderCateName"), text);
            } else {
                m_lastImportMsgs << QStringLiteral("无效的读者类别，系统中不存在。");
            }
            return true;
        }
        if (field == u"Sex") {
            if (text == u"男" || text == u"女") {
                dataset.setValue(QStringLiteral("Sex"), text == u"男");
                *ok = true;
                return true;
            }
            return false;
        }
        if (field == u"CardID" && DataModule::instance().cardStoreEnabled()) {
            if (!ValueExists(text, QStringLiteral("CardID"), QStringLiteral("CardStore"), QString(), true)) {
                m_lastImportMsgs << QStringLiteral("无效的证卡编码。");
                *ok = false;
                return true;
            }
        }
        return false;
    }

private:
    // The target's own: the readers list may show the data module's.
    mutable Dataset m_readers;
};

class ImportTargetBooks : public ImportTarget
{
public:
    ImportTargetBooks() : ImportTarget(ImportTargetKind::Books)
    {
        m_tableName = kBooks;
        addFields(m_allFields, QStringLiteral("Books_view"), kBooks,
                  {QStringLiteral("BookID"), QStringLiteral("TotalCount"), QStringLiteral("LoanCount"),
                   QStringLiteral("RemainCount")});
        QStringList copyExcluded{QStringLiteral("CopyID"), QStringLiteral("BookID"),
                                 QStringLiteral("BookState")};
        if (HasBookRoom())
            copyExcluded << QStringLiteral("BookRoom");
        addFields(m_allFields, kCopies, kCopies, copyExcluded);
        m_requiredFields = {QStringLiteral("BookName"), QStringLiteral("Author"), QStringLiteral("BookType")};
        m_uniqueTests = {{QStringLiteral("BookBarCode"), kCopies}};
        // The run opens the books on a new book's empty result only: read in
        // one statement, without the count and the paging a list needs.
        m_inputCodeOf = QStringLiteral("BookName");
        m_inputCodeField = QStringLiteral("BookInputCode");
        m_books.setSql(emptyBooks());
        m_books.setReadWhole(true);
        m_copies.setSql(emptyCopies());
        m_copies.setBatchMode(true);
        attachBookRules(m_books);
        attachCopyRules(m_copies, m_books);
    }
    QString GetName() const override { return QStringLiteral("书刊信息"); }
    Dataset& mainDataset() const override { return withFields(m_books); }
    void runStarted() override
    {
        ImportTarget::runStarted();
        batchCommitted();
    }
    void batchCommitted() override
    {
        // Rows appended since the last commit are not kept in memory.
        ReopenQuery(m_books);
        ReopenQuery(m_copies);
    }
    void runFinished() override
    {
        m_books.close();
        m_copies.close();
    }

protected:
    // The table rather than its view: every field is then a stored column,
    // so a new book's insert returns its row and nothing is read back.
    static QString emptyBooks() { return QStringLiteral("SELECT * FROM Books_tab WHERE 1 <> 1"); }
    static QString emptyCopies() { return QStringLiteral("SELECT * FROM Copies_tab WHERE 1 <> 1"); }

    ImportRecordState writeRecord(const ImportPairs& pairs) override
    {
        Dataset& books = m_books;
        Dataset& copies = m_copies;
        if (!books.isOpen())
            books.open();
        m_withCopy = false;
        for (const ImportPair& p : pairs)
            if (p.field == u"BookBarCode" && !p.text.isEmpty())
                m_withCopy = true;
        ImportRecordState state = writeInto(books, pairs, true);
        if (state == ImportRecordState::Error || !m_withCopy)
            return state;
        m_copyBookId = books.value(QStringLiteral("BookID"));
        if (state == ImportRecordState::Duplicate) {
            if (!recordWasDuplicate())
                return state; // the barcode is taken: nothing is added
            // The copy goes to the first duplicate the user's room shows, by
            // BookID, read with the duplicate test.
            m_copyBookId = duplicateRecordKey();
            if (m_copyBookId.isNull() || !m_copyBookId.isValid()) {
                m_lastImportMsgs << QStringLiteral("新增复本前未找到目标书刊重复记录的信息。");
                return ImportRecordState::Error;
            }
        }
        // An empty result to append to.
        if (!copies.isOpen())
            copies.open();
        // The title's count goes up with its new copy: a new title was saved
        // counting it (completeRecord). On a server the update travels with
        // the copy's insert (one round trip for both); a copy refused before
        // its insert takes the update back with the row's savepoint, as a
        // refused insert does.
        if (state == ImportRecordState::Duplicate)
            mainConnection().executeWithNext(
                QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + 1 WHERE BookID = ?"),
                {m_copyBookId});
        state = writeInto(copies, pairs, false);
        if (state != ImportRecordState::Success)
            books.close();
        if (!books.isOpen())
            books.open();
        return state;
    }
    QString duplicateRecordKeySQL(const QString& where) const override
    {
        if (!m_withCopy)
            return {};
        // The first duplicate the user's room shows, by BookID. Of an
        // expression rather than the column, so that the smallest key is
        // not sought by walking the key's index (every title read when none
        // matches): the duplicate test's own index finds the rows.
        return SQLBuilder::SQL(
            QStringLiteral("SELECT MIN(BookID + 0) FROM Books_tab"), where, {},
            BookRoomCondition(QStringLiteral("BookID IN(SELECT BookID FROM Copies_tab WHERE "),
                              QStringLiteral(")")));
    }
    void completeRecord(Dataset& dataset, bool mainDataset) override
    {
        ImportTarget::completeRecord(dataset, mainDataset);
        if (mainDataset) {
            // Saved with its copy in the same savepoint: the row is written
            // whole or not at all, so the title may count the copy at once.
            if (m_withCopy)
                dataset.setValue(QStringLiteral("TotalCount"), 1);
            return;
        }
        // The copy's title: the one just saved or the duplicate found.
        dataset.setValue(QStringLiteral("BookID"), m_copyBookId);
    }

private:
    bool m_withCopy = false; // the row has a barcode: a copy goes with the title
    QVariant m_copyBookId;
    // The target's own: the books list and the copies list show the data module's.
    mutable Dataset m_books;
    Dataset m_copies;
};

} // namespace

// ---------------------------------------------------------------- base

ImportTarget::ImportTarget(ImportTargetKind kind) : m_kind(kind)
{
}

ImportTarget::~ImportTarget() = default;

QStringList ImportTarget::allFieldNames() const
{
    QStringList names;
    for (const ImportField& f : m_allFields)
        names << f.name;
    return names;
}

QString ImportTarget::fieldLabel(const QString& field) const
{
    for (const ImportField& f : m_allFields)
        if (f.name.compare(field, Qt::CaseInsensitive) == 0)
            return f.label;
    return field;
}

QString ImportTarget::columnOf(const QString& field, QString* table) const
{
    for (const ImportField& f : m_allFields) {
        if (f.name.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        if (table)
            *table = f.table;
        const qsizetype dot = f.name.indexOf(QLatin1Char('.'));
        return dot < 0 ? f.name : f.name.mid(dot + 1);
    }
    return {};
}

QStringList ImportTarget::duplicateCandidateFields() const
{
    QStringList result;
    for (const QString& field : m_importFields) {
        QString table;
        const QString column = columnOf(field, &table);
        if (!column.isEmpty() && table == m_allFields.first().table && !result.contains(column))
            result << column;
    }
    return result;
}

QString ImportTarget::Prepare()
{
    if (m_importFields.isEmpty())
        return QStringLiteral("请指定要导入的列。");
    for (const QString& field : m_requiredFields)
        if (!m_importFields.contains(field, Qt::CaseInsensitive))
            return QStringLiteral("请指定%1列。").arg(fieldLabel(field));
    return {};
}

void ImportTarget::runStarted()
{
    // The duplicate test compares trimmed text, which no plain index serves;
    // without one every row would read the whole table. The first text field
    // of the test gets an index on its trimmed value (made once, kept).
    const QString table = ColumnCatalog::baseTableOf(m_tableName);
    for (const QString& field : std::as_const(m_duplicateCheckFields)) {
        const ColumnDef* column = ColumnCatalog::column(table, field);
        if (!column || column->type != ColumnType::Text)
            continue;
        if (column->name == QLatin1String("ISBNISSN")) {
            // Compared by its key, whose index the schema makes; a database
            // made before that index gets it here.
            try {
                mainConnection().execute(
                    QStringLiteral("CREATE INDEX IF NOT EXISTS IX_Books_tab_ISBNKey ON Books_tab (%1)")
                        .arg(standardNumberKeySql(mainConnection().kind(), column->name)));
            } catch (const DatabaseError&) {
            }
            break;
        }
        try {
            mainConnection().execute(
                QStringLiteral("CREATE INDEX IF NOT EXISTS ix_trim_%1_%2 ON %1((RTRIM(LTRIM(%2))))")
                    .arg(table, column->name));
        } catch (const DatabaseError&) {
            // Without the right to add an index the test still works, only slower.
        }
        break;
    }
}

void ImportTarget::batchCommitted()
{
}

void ImportTarget::runFinished()
{
}

ImportRecordState ImportTarget::ValidateRecord(const ImportPairs& pairs)
{
    auto textOf = [&pairs](const QString& field) {
        for (const ImportPair& p : pairs)
            if (p.field.compare(field, Qt::CaseInsensitive) == 0 && !p.text.isEmpty())
                return p.text;
        return QString();
    };
    ImportRecordState state = ImportRecordState::Success;
    for (const QString& field : m_requiredFields) {
        if (textOf(field).isEmpty()) {
            m_lastImportMsgs << QStringLiteral("%1不能为空。").arg(fieldLabel(field));
            state = ImportRecordState::Error;
        }
    }
    // A NUL character ends a text for some drivers and not for others: the
    // row is refused alike on every database, before anything is written.
    for (const ImportPair& p : pairs) {
        if (p.text.contains(QChar(0))) {
            m_lastImportMsgs << QStringLiteral("%1含有空字符（NUL），不能导入。").arg(fieldLabel(p.field));
            state = ImportRecordState::Error;
        }
    }
    return state;
}

void ImportTarget::completeRecord(Dataset& dataset, bool mainDataset)
{
    // An empty input code is made from the name, as the editors make it, so
    // the quick searches by input code find imported records at once.
    if (!mainDataset || m_inputCodeField.isEmpty() || !dataset.hasField(m_inputCodeField) ||
        !dataset.value(m_inputCodeField).toString().trimmed().isEmpty())
        return;
    const QString name = dataset.value(m_inputCodeOf).toString();
    if (name.trimmed().isEmpty())
        return;
    QString code = InputCode(name);
    const ColumnDef* column =
        ColumnCatalog::column(ColumnCatalog::baseTableOf(m_tableName), m_inputCodeField);
    if (column && column->size > 0)
        code.truncate(column->size);
    dataset.setValue(m_inputCodeField, code);
}

QString ImportTarget::duplicateRecordKeySQL(const QString&) const
{
    return {};
}

bool ImportTarget::SetFieldValue(Dataset&, const QString&, const QString&, bool*)
{
    return false;
}

ImportRecordState ImportTarget::ImportRecord(const ImportPairs& pairs)
{
    if (!mainConnection().inTransaction()) {
        // Called on its own rather than through a run: the row is a run of
        // one, so it is written whole or not at all all the same.
        ImportRun run(*this, 1);
        run.begin();
        const ImportRecordState state = run.importRow(pairs);
        run.finish();
        return state;
    }
    m_lastImportMsgs.clear();
    m_recordDuplicate = false;
    m_duplicateRecordKey = QVariant();
    const ImportRecordState state = ValidateRecord(pairs);
    if (state != ImportRecordState::Success)
        return state;
    return writeRecord(pairs);
}

ImportRecordState ImportTarget::writeInto(Dataset& dataset, const ImportPairs& pairs, bool mainDataset)
{
    CollectingPrompts collected;
    auto undo = [&dataset]() {
        dataset.cancel();
        if (dataset.batchMode())
            dataset.cancelUpdates();
    };
    dataset.append();
    const qsizetype messagesBefore = m_lastImportMsgs.size();
    const bool filled = fillRecord(dataset, pairs, mainDataset);
    if (!filled)
        undo();
    if (mainDataset) {
        // The tests of the row, read together: the uniqueness tests first,
        // whose finding outweighs whatever else is wrong with the row. Their
        // text values are bound, so each test is planned once per run.
        QStringList tests;
        QList<QVariantList> values;
        QStringList found;
        for (const UniqueTest& test : std::as_const(m_uniqueTests)) {
            QString text;
            for (const ImportPair& p : pairs)
                if (p.field.compare(test.field, Qt::CaseInsensitive) == 0 && !p.text.isEmpty())
                    text = p.text;
            if (text.isEmpty())
                continue;
            const ColumnDef* column = ColumnCatalog::column(test.table, test.field);
            values.append(QVariantList());
            tests << ValueExistsSQL(text, test.field, test.table, QString(),
                                    !column || isQuoted(column->type), &values.last());
            found << fieldLabel(test.field) + QStringLiteral("已存在。");
        }
        const qsizetype uniqueTests = tests.size();
        // A server reads what a duplicate needs along with the tests, on the
        // chance it is one; the file database reads it once it is one.
        const bool readAhead = mainConnection().dialect().batchesStatements();
        QString keySql;
        if (filled && !m_duplicateCheckFields.isEmpty()) {
            m_duplicateWhereSQL = DuplicateChecker::GetWhere(dataset, m_duplicateCheckFields);
            if (!m_duplicateWhereSQL.isEmpty()) {
                QVariantList whereValues;
                const QString where =
                    DuplicateChecker::GetWhere(dataset, m_duplicateCheckFields, &whereValues);
                tests << DuplicateChecker::CountSQL(m_tableName, where);
                values << whereValues;
                keySql = duplicateRecordKeySQL(m_duplicateWhereSQL);
                if (readAhead && !keySql.isEmpty()) {
                    tests << duplicateRecordKeySQL(where);
                    values << whereValues;
                }
            }
        }
        const qsizetype duplicateTest = uniqueTests;
        const QVariantList counts = mainConnection().scalars(tests, values);
        for (qsizetype i = 0; i < uniqueTests; ++i) {
            if (counts[i].toInt() != 0) {
                m_lastImportMsgs.resize(messagesBefore);
                m_lastImportMsgs << found[i];
                if (filled)
                    undo();
                return ImportRecordState::Duplicate;
            }
        }
        if (filled && tests.size() > duplicateTest && counts[duplicateTest].toInt() > 0) {
            m_lastImportMsgs << QStringLiteral("记录重复：满足重复记录检查条件。");
            m_recordDuplicate = true;
            if (!keySql.isEmpty())
                m_duplicateRecordKey =
                    readAhead ? counts.value(duplicateTest + 1) : mainConnection().scalar(keySql);
            undo();
            return ImportRecordState::Duplicate;
        }
    }
    if (!filled)
        return ImportRecordState::Error;
    completeRecord(dataset, mainDataset);
    try {
        dataset.post();
        if (dataset.batchMode())
            dataset.applyUpdates();
    } catch (const DatabaseError& e) {
        m_lastImportMsgs << QStringLiteral("保存记录时出错：") + e.message();
        undo();
        return ImportRecordState::Error;
    } catch (const AbortSilently&) {
        m_lastImportMsgs << QStringLiteral("保存记录时出错：") + collected.messages.join(QLatin1Char(' '));
        undo();
        return ImportRecordState::Error;
    }
    return ImportRecordState::Success;
}

bool ImportTarget::fillRecord(Dataset& dataset, const ImportPairs& pairs, bool mainDataset)
{
    const QString ownTable = mainDataset ? m_allFields.first().table : QString();
    for (const ImportPair& pair : pairs) {
        QString table;
        const QString column = columnOf(pair.field, &table);
        if (column.isEmpty() || !dataset.hasField(column))
            continue;
        // Book fields go to the book, copy fields to the copy.
        const bool belongs = mainDataset ? table == ownTable : table != m_allFields.first().table;
        if (!belongs)
            continue;
        bool ok = true;
        if (SetFieldValue(dataset, column, pair.text, &ok)) {
            if (!ok)
                return false;
            continue;
        }
        if (pair.text.isEmpty())
            continue;
        const int index = dataset.fieldIndex(column);
        QVariant value;
        QString error;
        if (!convertText(dataset.field(index).type, pair.text, &value, &error)) {
            m_lastImportMsgs << QStringLiteral("无效的") + fieldLabel(pair.field) + QStringLiteral("：") +
                                    error;
            return false;
        }
        dataset.setValue(column, value);
    }
    return true;
}

std::unique_ptr<ImportTarget> ImportTarget::Create(ImportTargetKind kind)
{
    switch (kind) {
    case ImportTargetKind::Books:
        return std::make_unique<ImportTargetBooks>();
    case ImportTargetKind::Readers:
        return std::make_unique<ImportTargetReaders>();
    case ImportTargetKind::Publishers:
        return std::make_unique<ImportTargetPublishers>();
    }
    return nullptr;
}

bool ImportTarget::kindFromName(const QString& name, ImportTargetKind* kind)
{
    static const QList<std::pair<QString, ImportTargetKind>> names{
        {QStringLiteral("books"), ImportTargetKind::Books},
        {QStringLiteral("readers"), ImportTargetKind::Readers},
        {QStringLiteral("publishers"), ImportTargetKind::Publishers}};
    for (const auto& [n, k] : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            *kind = k;
            return true;
        }
    }
    return false;
}

} // namespace dedizo
