/*
 * Declares the database layout as data: each table's columns with type, size, label, hidden flag,
 * default, not-null rule and reference, together with its indexes, unique indexes, quick-search
 * columns and sinceVersion. It also declares two views derived from the books and readers tables,
 * and columns that statements compute. One lazily built static Catalogue holds these lists and
 * lower-cased lookup hashes, and every ColumnCatalog function reads from it. A lookup by bare
 * column name resolves to the first declaration, searching the tables in order, then the views,
 * then the computed columns. The file also composes and parses names for length constraints and
 * foreign keys.
 */
#include "schema/ColumnCatalog.h"

#include <QHash>
#include <QRegularExpression>

namespace dedizo {

namespace {

using T = ColumnType;

// Key column: size 0, empty label and hidden unless told otherwise.
ColumnDef key(const char* name, const char* label = "", bool hidden = true)
{
    return {QString::fromLatin1(name), T::Key, 0, QString::fromUtf8(label), hidden, {}, false};
}
// Size 0, for every non-text type.
ColumnDef col(const char* name, T type, const char* label, bool hidden = false)
{
    return {QString::fromLatin1(name), type, 0, QString::fromUtf8(label), hidden, {}, false};
}
// Text column with its maximum length in characters.
ColumnDef text(const char* name, int size, const char* label, bool hidden = false)
{
    return {QString::fromLatin1(name), T::Text, size, QString::fromUtf8(label), hidden, {}, false};
}
// The default is kept as SQL text such as "0"; notNull is true unless the caller passes false, as
// Par_tab's option flags do.
ColumnDef withDefault(ColumnDef c, const char* def, bool notNull = true)
{
    c.defaultValue = QString::fromLatin1(def);
    c.notNull = notNull;
    return c;
}

// Never NULL.
ColumnDef required(ColumnDef c)
{
    c.notNull = true;
    return c;
}

// Every value names a row of `target` ("Books_tab(BookID)"): never NULL, never a missing row.
ColumnDef reference(ColumnDef c, const char* target)
{
    c.references = QString::fromLatin1(target);
    c.notNull = true;
    return c;
}

// Stock-taking: a session with its scope, the copies it expects (frozen at
// its start) and the first scan of each barcode (a second scan of the same
// barcode is no new row, whichever workstation made it).
void appendStockTakeTables(QList<TableDef>& t)
{
    // The list after the columns holds the plain indexes, here one on TakeState.
    TableDef takes{QStringLiteral("StockTake_tab"),
                   {key("TakeID", "盘点编号", false), text("TakeName", 50, "盘点名称"),
                    text("TakeState", 10, "盘点状态"), text("ScopeRooms", 200, "盘点书室"),
                    text("ScopePositions", 200, "盘点架位"), text("ClassFrom", 20, "起始分类号"),
                    text("ClassTo", 20, "终止分类号"), text("ScopeStates", 100, "复本状态"),
                    withDefault(col("ExpectedCount", T::Int, "应盘册数"), "0"),
                    col("StartDate", T::DateTime, "开始日期"), text("StartTime", 8, "开始时间"),
                    col("CloseDate", T::DateTime, "结束日期"), text("CloseTime", 8, "结束时间"),
                    withDefault(col("MarkedLost", T::Bool, "标记遗失"), "0"), text("Operator", 20, "操作员")},
                   {"TakeState"}};
    takes.sinceVersion = 5;
    t.append(takes);
    // The expected copies are written only with their session, by one
    // INSERT … SELECT of its start: no reference to StockTake_tab, which would
    // check each of a large library's 300,000 rows on its own (seconds on a
    // server). Since layout 9.
    TableDef items{QStringLiteral("StockTakeItem_tab"),
                   {key("ItemID"), required(col("TakeID", T::Int, "", true)),
                    withDefault(col("CopyID", T::Int, "", true), "0"), text("StateAtStart", 10, "开始时状态"),
                    withDefault(col("MarkedLost", T::Bool, "标记遗失"), "0"),
                    text("StateBefore", 10, "标记前状态"), text("Memo", 100, "备注")},
                   {}};
    // One row per copy per session.
    items.uniqueIndexes = QStringList{QStringLiteral("TakeID,CopyID")};
    items.sinceVersion = 5;
    t.append(items);
    // Plain indexes serve lookups by session and copy, and by session and shelf place.
    TableDef scans{QStringLiteral("StockTakeScan_tab"),
                   {key("ScanID", "扫描序号", false),
                    reference(col("TakeID", T::Int, "", true), "StockTake_tab(TakeID)"),
                    text("BarCode", 40, "扫描条码"), col("CopyID", T::Int, "", true),
                    text("ScanResult", 10, "盘点结果"), text("StateAtScan", 10, "扫描时状态"),
                    text("ShelfRoom", 40, "扫描书室"), text("ShelfPos", 40, "扫描架位"),
                    col("ScanDate", T::DateTime, "扫描日期"), text("ScanTime", 8, "扫描时间"),
                    text("Action", 20, "处理"), text("Operator", 20, "操作员")},
                   {"TakeID,CopyID", "TakeID,ShelfRoom,ShelfPos"}};
    scans.uniqueIndexes = QStringList{QStringLiteral("TakeID,BarCode")};
    scans.sinceVersion = 5;
    t.append(scans);
}

// The school year's promotions: one row each, and for each reader it moved
// the class, unit and category before and after, so that the latest can be
// undone as a whole.
void appendPromotionTables(QList<TableDef>& t)
{
    TableDef promotions{QStringLiteral("Promotion_tab"),
                        {key("PromotionID", "升级编号", false), col("PromoteDate", T::DateTime, "升级日期"),
                         text("PromoteTime", 8, "升级时间"),
                         withDefault(col("ReaderCount", T::Int, "读者人数"), "0"),
                         withDefault(col("Undone", T::Bool, "已撤销"), "0"),
                         col("UndoDate", T::DateTime, "撤销日期"), text("Operator", 20, "操作员")},
                        {}};
    promotions.sinceVersion = 7;
    t.append(promotions);
    TableDef moves{
        QStringLiteral("PromotionMove_tab"),
        {key("MoveID"), reference(col("PromotionID", T::Int, "", true), "Promotion_tab(PromotionID)"),
         col("ReaderID", T::Int, "", true), text("OldCorpName", 40, "原工作单位"),
         text("OldDeptName", 40, "原班级"), col("OldReaderCateID", T::Int, "", true),
         text("NewCorpName", 40, "新工作单位"), text("NewDeptName", 40, "新班级"),
         col("NewReaderCateID", T::Int, "", true), withDefault(col("Graduated", T::Bool, "毕业"), "0")},
        {}};
    // A reader moves at most once per promotion.
    moves.uniqueIndexes = QStringList{QStringLiteral("PromotionID,ReaderID")};
    moves.sinceVersion = 7;
    t.append(moves);
}

// Overdue notices: each notice sent for a loan (the due date it was about, so
// a renewal starts the count again) and the library's own wording of each
// kind of notice.
void appendNoticeTables(QList<TableDef>& t)
{
    // The index finds a loan's notices of one kind; SentNo starts at 1.
    TableDef sent{QStringLiteral("NoticeSent_tab"),
                  {key("NoticeSentID"), col("LoanListID", T::Int, "", true),
                   text("NoticeKind", 10, "通知类别"), col("DueDate", T::DateTime, "应还日期"),
                   col("SentDate", T::DateTime, "通知日期"), text("SentTime", 8, "通知时间"),
                   withDefault(col("SentNo", T::Small, "催还次数"), "1"), text("Operator", 20, "操作员")},
                  {"LoanListID,NoticeKind"}};
    sent.sinceVersion = 8;
    t.append(sent);
    TableDef texts{QStringLiteral("NoticeText_tab"),
                   {key("NoticeTextID"), text("NoticeKind", 20, "通知类别"),
                    col("NoticeText", T::Memo, "通知文字"), col("ChangeDate", T::DateTime, "修改日期"),
                    text("Operator", 20, "操作员")},
                   {}};
    // One wording row per notice kind.
    texts.uniqueIndexes = QStringList{QStringLiteral("NoticeKind")};
    texts.sinceVersion = 8;
    t.append(texts);
}

QList<TableDef> buildTables()
{
    QList<TableDef> t;
    // Order matters: Books_tab must stay at index 0, Copies_tab at 1 and Readers_tab at 2, because
    // buildViews and the searchColumns assignments below index the list by position.
    t.append({QStringLiteral("Books_tab"),
              {key("BookID", "书刊序号"),
               text("ISBNISSN", 20, "ISBN/ISSN"),
               text("BookName", 100, "书刊名称"),
               text("BookInputCode", 100, "输入码"),
               text("Author", 100, "著者"),
               text("BookType", 40, "馆藏类型"),
               text("CateCode", 20, "分类号"),
               text("CateName", 100, "分类名称"),
               text("Publisher", 100, "出版单位"),
               text("PublishPlace", 50, "出版地"),
               text("PublishDate", 20, "出版日期"),
               col("BookPrice", T::Money, "书刊定价"),
               withDefault(col("TotalCount", T::Int, "总册数"), "0"),
               withDefault(col("LoanCount", T::Int, "借出册数"), "0"),
               text("Keywords", 200, "主题词"),
               text("SeriesName", 100, "丛编名"),
               text("EditionTime", 40, "书刊版次"),
               text("BookLanguage", 40, "书刊语言"),
               text("BookFaceInfo", 40, "载体形态"),
               text("BookAddons", 40, "附件"),
               text("CN", 20, "CN 刊号"),
               text("PublishPeriods", 40, "出版周期"),
               text("UpDept", 100, "主办单位"),
               col("ContentIntro", T::Memo, "内容简介", true),
               text("Memo", 100, "备注"),
               col("RegDate", T::DateTime, "登记日期"),
               text("Operator", 20, "操作员")},
              {"ISBNISSN", "BookName", "BookInputCode", "CateCode", "Publisher", "TotalCount,LoanCount"}});
    // Every copy must name an existing book.
    t.append(
        {QStringLiteral("Copies_tab"),
         {key("CopyID"), reference(col("BookID", T::Int, "", true), "Books_tab(BookID)"),
          text("BookBarCode", 40, "书刊条码 (自编号)"), text("BookState", 10, "状态"),
          text("BookCode", 40, "索书号"), text("BookRoom", 40, "所在书室"), text("BookPos", 40, "书刊架位"),
          text("VolumeInfo", 40, "卷册期信息"), col("Price", T::Money, "卷册期价格"),
          col("RegDate", T::DateTime, "登记日期"), text("Operator", 20, "操作员")},
         {"BookBarCode", "BookID", "BookCode", "BookRoom"}});
    // ReaderPwd: the web catalogue's password of the reader as a salted slow digest; empty: the
    // library's default rule for cards without one. ExpiryDate: the last day the card lends;
    // empty: the category's date, and without one the card does not expire.
    t.append({QStringLiteral("Readers_tab"),
              {key("ReaderID", "读者序号"),
               text("ReaderName", 20, "读者姓名"),
               text("ReaderInputCode", 20, "输入码"),
               text("ReaderCode", 20, "读者编码"),
               text("CardID", 20, "证卡编码"),
               col("ReaderCateID", T::Int, "", true),
               col("Sex", T::Bool, "性别"),
               col("BirthDate", T::DateTime, "出生日期"),
               text("CorpName", 40, "工作单位"),
               text("DeptName", 40, "所在部门"),
               text("IDCard", 18, "身份证号"),
               text("WorkCard", 20, "工作证号"),
               text("WorkPhone", 20, "工作电话"),
               text("HomePhone", 20, "书室"),
               text("MobilePhone", 20, "移动电话"),
               text("EMail", 40, "电子邮件"),
               text("Address", 50, "联系地址"),
               text("Memo", 50, "备注"),
               col("RegDate", T::DateTime, "登记日期"),
               text("Operator", 20, "操作员"),
               text("ReaderPwd", 128, "读者密码", true),
               col("ExpiryDate", T::DateTime, "有效期至")},
              {"ReaderCode", "CardID", "ReaderCateID", "ReaderName", "ReaderInputCode", "HomePhone"}});
    t.append({QStringLiteral("ReaderCate_tab"),
              {key("ReaderCateID"), text("ReaderCateName", 40, "读者类别名称"),
               col("LimitBooksCount", T::Small, "可借书数"), col("LimitDays", T::Small, "可借天数"),
               col("ReLoanTimes", T::Small, "可续借次数"), col("ReLoanDays", T::Small, "每次可续借天数"),
               col("ExpiryDate", T::DateTime, "证件有效期至")},
              {"ReaderCateName"}});
    t.append(
        {QStringLiteral("LoanList_tab"),
         {key("LoanListID"), col("CopyID", T::Int, "", true), col("BookID", T::Int, "", true),
          col("ReaderID", T::Int, "", true), col("LoanDate", T::DateTime, "借出日期"),
          text("LoanTime", 8, "借出时间"), col("ShouldReturnDate", T::DateTime, "应还日期"),
          withDefault(col("ReLoanTimes", T::Small, "已续借次数"), "0"),
          col("ReLoanDate", T::DateTime, "续借日期"), withDefault(col("IsReturn", T::Bool, "是否归还"), "0"),
          col("FactReturnDate", T::DateTime, "归还日期"), text("FactReturnTime", 8, "归还时间"),
          text("LoanOperator", 20, "借出操作员"), text("ReturnOperator", 20, "归还操作员")},
         // The rankings count a period's loans per title or reader from these
         // indexes alone: in key order over (key, LoanDate, CopyID) when the period
         // holds most loans, over the period's range of (LoanDate, key, CopyID)
         // otherwise; CopyID makes both cover the room condition too.
         {"IsReturn,ReaderID", "ReaderID,LoanDate,CopyID", "CopyID", "BookID,LoanDate,CopyID",
          "LoanDate,BookID,CopyID", "ShouldReturnDate", "FactReturnDate", "LoanDate,ReaderID,CopyID",
          "IsReturn,ShouldReturnDate"}});
    t.append({QStringLiteral("BookCate_tab"),
              {key("BookCateID"), col("BookCateParentID", T::Int, "", true),
               text("BookCateCode", 20, "书刊类别编码"), text("BookCateName", 100, "书刊类别名称")},
              {"BookCateCode", "BookCateParentID"}});
    t.append({QStringLiteral("Publishers_tab"),
              {key("PublisherID", "出版单位编号"), text("PublisherName", 100, "出版单位名称"),
               text("PublisherInputCode", 100, "输入码"), text("PublisherISBN", 20, "出版单位ISBN"),
               text("PublisherPlace", 50, "出版地")},
              {"PublisherName", "PublisherISBN", "PublisherInputCode"}});
    t.append({QStringLiteral("Items_tab"),
              {key("ItemID", "编号"), col("ItemCode", T::Small, "序号"), text("ItemName", 40, "名称"),
               col("ItemCate", T::Small, "类别", true)},
              {"ItemCate"}});
    t.append(
        {QStringLiteral("Bylaw_tab"),
         {key("BylawID", "序号"), col("SortCode", T::Int, "排序代码"), text("BylawTitle", 50, "规章制度标题"),
          col("BylawContent", T::Memo, "规章制度内容", true), text("Memo", 50, "备注"),
          col("RegDate", T::DateTime, "登记日期"), text("Operator", 20, "操作员")},
         {}});
    // A picture is found by its category and the id of the row it belongs to, through the index on
    // both.
    t.append({QStringLiteral("Pictures_tab"),
              {key("PictureID"), text("PictureCate", 20, ""), col("JoinID", T::Int, ""),
               col("PicContent", T::Blob, "")},
              {"PictureCate,JoinID"}});
    t.append(
        {QStringLiteral("Users_tab"),
         {key("UserID", "编号"), text("UserCode", 20, "登录代号"), text("UserPwd", 128, "用户密码", true),
          text("UserName", 10, "真实姓名"), text("Title", 20, "书室"), text("Dept", 20, "部门"),
          withDefault(col("IsLock", T::Bool, "锁定"), "0"), text("Memo", 50, "备注")},
         {"UserCode"}});
    // IsUsed defaults to 1.
    t.append({QStringLiteral("UserFun_tab"),
              {key("FunID", "", true), col("FunCode", T::Int, "", true), text("FunName", 16, "功能名称"),
               col("FunKey", T::Int, "", true), col("FunMemo", T::Memo, "", true),
               col("FunCate", T::Small, "功能类别"), col("ImgIndex", T::Int, "", true),
               withDefault(col("IsUsed", T::Bool, "", true), "1")},
              {"FunKey"}});
    t.append({QStringLiteral("UserAccredit_tab"),
              {key("AccID"), col("UserID", T::Int, "", true), col("FunID", T::Int, "", true),
               withDefault(col("IsOpen", T::Bool, "打开权限"), "0"),
               withDefault(col("IsOperate", T::Bool, "操作权限"), "0"),
               withDefault(col("IsPrint", T::Bool, "导出权限"), "0")},
              {"UserID", "FunID"}});
    t.append({QStringLiteral("UserLog_tab"),
              {key("UserLogID", "序号", false), col("LogDate", T::DateTime, "操作日期"),
               text("LogTime", 8, "操作时间"), text("WinName", 16, "窗口名称"),
               text("OperateContent", 4, "操作内容"), text("ComputerName", 20, "机器名称"),
               text("UserCode", 20, "登录代号"), text("UserName", 10, "真实姓名"), text("Memo", 30, "备注")},
              {"LogDate"}});
    // The three option flags take defaults but stay nullable.
    t.append({QStringLiteral("Par_tab"),
              {key("ParID"), text("SystemName", 50, "系统名称"), text("CorpName", 50, "使用单位"),
               withDefault(col("IsExitConfirm", T::Bool, "退出系统时显示确认对话框"), "0", false),
               withDefault(col("IsShowUserListOnLogin", T::Bool, "在登录界面显示用户列表"), "1", false),
               withDefault(col("IsMaxBookManager", T::Bool, "书刊信息维护窗口打开时最大化"), "1", false)},
              {}});
    // Appended after the base tables, so the fixed positions 0 to 2 are unaffected.
    appendStockTakeTables(t);
    appendPromotionTables(t);
    appendNoticeTables(t);
    // The quick searches of the books list over texts of their own. The
    // type, the class and the publisher are left to a plain scan: a handful
    // of values each, whose trigrams every title shares, so an index would
    // hand back most of the table to be checked again.
    t[0].searchColumns = QStringList{QStringLiteral("BookName"), QStringLiteral("BookInputCode"),
                                     QStringLiteral("ISBNISSN"), QStringLiteral("Author"),
                                     QStringLiteral("Keywords"), QStringLiteral("SeriesName")};
    t[1].searchColumns = QStringList{QStringLiteral("BookBarCode"), QStringLiteral("BookCode")};
    return t;
}

// Books_view copies every Books_tab column and inserts RemainCount right after LoanCount.
// Readers_view copies Readers_tab without ReaderPwd, with ReaderCateName inserted after
// ReaderCateID.
QList<TableDef> buildViews(const QList<TableDef>& tables)
{
    QList<TableDef> views;
    TableDef books{QStringLiteral("Books_view"), {}, {}, true};
    for (const ColumnDef& c : tables[0].columns) {
        books.columns.append(c);
        if (c.name == QLatin1String("LoanCount"))
            books.columns.append(col("RemainCount", T::Int, "剩余册数"));
    }
    views.append(books);
    TableDef readers{QStringLiteral("Readers_view"), {}, {}, true};
    for (const ColumnDef& c : tables[2].columns) {
        if (c.name == QLatin1String("ReaderPwd"))
            continue; // lists, editors and copies of readers never carry the password digest
        readers.columns.append(c);
        if (c.name == QLatin1String("ReaderCateID"))
            readers.columns.append(text("ReaderCateName", 40, "读者类别"));
    }
    views.append(readers);
    return views;
}

// Columns that statements compute, with the label their lists show.
QList<ColumnDef> buildComputed()
{
    // Reachable only through anyColumn, after every table and view.
    return {col("ExceedDays", T::Int, "逾期天数")};
}

// Members initialise in declaration order, so tables exists before views is built from it. The
// hashes point into these lists, so the lists must never change after construction: a QList
// reallocation would leave the pointers dangling.
struct Catalogue
{
    QList<TableDef> tables = buildTables();
    QList<TableDef> views = buildViews(tables);
    QList<ColumnDef> computed = buildComputed();
    QHash<QString, const TableDef*> byName;     // lower-case name
    QHash<QString, const ColumnDef*> anyColumn; // lower-case column name

    Catalogue()
    {
        // Views are inserted after tables, so a view sharing a table's lower-cased name would
        // replace it; the shown names differ.
        for (const TableDef& t : std::as_const(tables))
            byName.insert(t.name.toLower(), &t);
        for (const TableDef& t : std::as_const(views))
            byName.insert(t.name.toLower(), &t);
        // The first declaration wins. Example: CorpName appears in Readers_tab (text 40, 工作单位) and
        // later in Par_tab (text 50), so anyColumn("corpname") returns the Readers_tab column.
        for (const QList<TableDef>* list : {&tables, &views})
            for (const TableDef& t : *list)
                for (const ColumnDef& c : t.columns)
                    if (!anyColumn.contains(c.name.toLower()))
                        anyColumn.insert(c.name.toLower(), &c);
        for (const ColumnDef& c : std::as_const(computed))
            if (!anyColumn.contains(c.name.toLower()))
                anyColumn.insert(c.name.toLower(), &c);
    }
};

const Catalogue& catalogue()
{
    // A function-local static is built once, on first use, and C++11 makes that initialisation
    // thread-safe.
    static const Catalogue c;
    return c;
}

} // namespace

// Linear search ignoring case; null when the column is absent.
const ColumnDef* TableDef::column(const QString& columnName) const
{
    for (const ColumnDef& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Name of the first Key-typed column, or an empty string when there is none.
QString TableDef::keyColumn() const
{
    for (const ColumnDef& c : columns)
        if (c.type == ColumnType::Key)
            return c.name;
    return {};
}

const QList<TableDef>& ColumnCatalog::tables()
{
    return catalogue().tables;
}

const QList<TableDef>& ColumnCatalog::views()
{
    return catalogue().views;
}

const TableDef* ColumnCatalog::table(const QString& name)
{
    // Keys are lower-case, so "books_TAB" finds Books_tab; null for an unknown name.
    return catalogue().byName.value(name.toLower(), nullptr);
}

const ColumnDef* ColumnCatalog::column(const QString& table, const QString& column)
{
    const TableDef* t = ColumnCatalog::table(table);
    return t ? t->column(column) : nullptr;
}

const ColumnDef* ColumnCatalog::anyColumn(const QString& column)
{
    // For a qualified name such as "Readers_view.ReaderCateName", the table's own column is tried
    // first. An unknown table, or a column it lacks, falls back to the global entry for the bare
    // name. With lastIndexOf, "a.b.c" splits into table "a.b" and column "c", and a leading dot is
    // not taken as a qualifier.
    const int dot = column.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        if (const ColumnDef* c = ColumnCatalog::column(column.left(dot), column.mid(dot + 1)))
            return c;
        return catalogue().anyColumn.value(column.mid(dot + 1).toLower(), nullptr);
    }
    return catalogue().anyColumn.value(column.toLower(), nullptr);
}

// Returns the declared spelling: "readers_tab.corpname" gives "Readers_tab.CorpName". Because
// anyColumn falls back globally, "books_tab.readername" gives "Books_tab.ReaderName". An unknown
// table or column returns the input unchanged.
QString ColumnCatalog::canonicalName(const QString& column)
{
    const int dot = column.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const TableDef* t = table(column.left(dot));
        const ColumnDef* c = anyColumn(column);
        if (t && c)
            return t->name + QLatin1Char('.') + c->name;
        return column;
    }
    const ColumnDef* c = anyColumn(column);
    return c ? c->name : column;
}

// Each view maps to its base table; anything else gets its declared table name, or is returned as
// given when unknown.
QString ColumnCatalog::baseTableOf(const QString& tableOrView)
{
    if (tableOrView.compare(QLatin1String("Books_view"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Books_tab");
    if (tableOrView.compare(QLatin1String("Readers_view"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Readers_tab");
    const TableDef* t = table(tableOrView);
    return t ? t->name : tableOrView;
}

QString ColumnCatalog::searchTableName(const QString& table)
{
    // Books_tab gives Books_tab_search.
    return table + QStringLiteral("_search");
}

// First table listing the column among its search columns, ignoring case; for example BookCode
// gives Copies_tab. Empty when no table lists it.
QString ColumnCatalog::searchTableOf(const QString& column)
{
    for (const TableDef& t : tables())
        if (t.searchColumns.contains(column, Qt::CaseInsensitive))
            return t.name;
    return {};
}

QString ColumnCatalog::lengthConstraintName(const QString& table, const QString& column)
{
    // Readers_tab and ReaderName give len__Readers_tab__ReaderName.
    return QStringLiteral("len__%1__%2").arg(table, column);
}

QString ColumnCatalog::foreignKeyName(const QString& table, const QString& column)
{
    // Copies_tab and BookID give FK_Copies_tab_BookID.
    return QStringLiteral("FK_%1_%2").arg(table, column);
}

const ColumnDef* ColumnCatalog::columnOfLengthConstraint(const QString& message, QString* table)
{
    // The lazy table part may contain underscores and ends at the first "__" that is followed by a
    // column name of letters and digits. In "len__Readers_tab__ReaderName", anywhere inside a
    // driver message, this captures Readers_tab and ReaderName.
    static const QRegularExpression name(QStringLiteral("len__([A-Za-z0-9_]+?)__([A-Za-z0-9]+)"));
    const auto m = name.match(message);
    if (!m.hasMatch())
        return nullptr;
    const TableDef* t = ColumnCatalog::table(m.captured(1));
    const ColumnDef* c = t ? t->column(m.captured(2)) : nullptr;
    // The table out-parameter gets the declared table name, or the raw capture when the table is
    // unknown, even when the column itself is not found.
    if (table)
        *table = t ? t->name : m.captured(1);
    return c;
}

} // namespace dedizo
