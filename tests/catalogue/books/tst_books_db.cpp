/*
 * Runs the books catalogue against a live database: the copy creator and copy editor, the title
 * editor's save through BookEditSession, duplicate checks by standard-number key, catalogue
 * records, the books list's quick search and its indexes, deletion, merging and shelf positions.
 * init opens a fresh admin session for each test, and BookFixtures writes the setup rows directly.
 * The books, copies and find datasets come from the shared test::tables() and are reused from test
 * to test. That is why newTitle and editTitle reopen them and cleanup closes them before the
 * session ends. Plan tests branch on isFileDatabase, reading either the file database's EXPLAIN
 * QUERY PLAN or PostgreSQL's EXPLAIN.
 */
#include "acquisition/catalog/CatalogSearch.h"
#include "catalogue/books/BookEditSession.h"
#include "catalogue/books/BooksMaintenance.h"
#include "catalogue/books/CopyCreator.h"
#include "catalogue/books/DuplicateChecker.h"
#include "core/DatabaseError.h"
#include "core/Dataset.h"
#include "core/DbUtils.h"
#include "core/QueryTexts.h"
#include "core/SqlDialects.h"
#include "core/StandardNumberKey.h"
#include "tests/catalogue/books/BookFixtures.h"
#include "tests/support/TableDatasets.h"
#include "tests/support/TestSession.h"

#include <QSqlQuery>
#include <QtTest>

using namespace dedizo;

class TestBooksDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDatabase> m_db;
    // Records each prompt shown; tests read its last text and icon to check messages.
    std::unique_ptr<test::ScriptedPrompts> m_prompts;
    // Built in init over the session's connection and reset in cleanup before the session ends,
    // because it holds a reference to that connection.
    std::unique_ptr<test::BookFixtures> f;

    Connection& c() { return m_db->connection(); }
    int count(const QString& sql) { return f->count(sql); }
    // Reads the stored TotalCount counter, not a count of copies; tests compare it with COUNT(*)
    // on Copies_tab to check that the two agree.
    int totalCount(int bookId)
    {
        return count(QStringLiteral("SELECT TotalCount FROM Books_tab WHERE BookID = %1").arg(bookId));
    }

    // The editor's datasets on a new title.
    BookEditSession newTitle()
    {
        test::TableDatasets& d = test::tables();
        d.BooksQuery.close();
        // The condition 1<>1 matches no row, so the dataset opens with the books columns but no
        // records, and append adds the new title as its only row.
        d.BooksQuery.setSql(BooksSelect(QStringLiteral("1<>1")));
        d.BooksQuery.open();
        d.BooksQuery.append();
        BookEditSession s(d.BooksQuery, d.CopiesQuery, d.BookFindQuery);
        s.OpenCopies();
        return s;
    }
    BookEditSession editTitle(int bookId)
    {
        test::TableDatasets& d = test::tables();
        // The title is put in edit state before the session is built over it, as a session on an
        // existing title expects.
        OpenQuery(d.BooksQuery, BooksSelect(QStringLiteral("BookID = %1").arg(bookId)));
        d.BooksQuery.edit();
        BookEditSession s(d.BooksQuery, d.CopiesQuery, d.BookFindQuery);
        // Loads the title's copies, which for an operator tied to a room are only that room's
        // copies (see roomUserSeesTheRoomsTitles).
        s.OpenCopies();
        return s;
    }
    // Name, author and type are the fields a save checks; refusedSaveKeepsEverything shows a
    // missing author is refused.
    void fillRequired(Dataset& books, const QString& name)
    {
        books.setValue(QStringLiteral("BookName"), name);
        books.setValue(QStringLiteral("Author"), QStringLiteral("作者"));
        books.setValue(QStringLiteral("BookType"), QStringLiteral("图书"));
    }

    static QStringList BarCodeLines() { return {"N0001", "N0002", "N0003"}; }

    // The plan of `sql` as text: EXPLAIN QUERY PLAN's details on the file
    // database, EXPLAIN's lines on PostgreSQL.
    QString explain(const QString& sql)
    {
        QStringList plan;
        QSqlQuery q = c().select(
            (c().isFileDatabase() ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) +
            sql);
        // EXPLAIN QUERY PLAN puts each step's detail in the fourth column; PostgreSQL's EXPLAIN
        // gives one text column per line.
        while (q.next())
            plan << q.value(c().isFileDatabase() ? 3 : 0).toString();
        return plan.join(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void init()
    {
        test::startAdminSession(m_db, m_prompts);
        f = std::make_unique<test::BookFixtures>(test::BookFixtures{c()});
    }
    void cleanup()
    {
        test::tables().CopiesQuery.close();
        test::tables().BooksQuery.close();
        f.reset();
        test::endSession(m_db, m_prompts);
    }

    // --- copy creator ---

    void creatorSkipsDuplicatesWithASummary()
    {
        // B0002 already belongs to another title, so the creator must reject it as a database
        // duplicate.
        const int other = f->addBook(QStringLiteral("别的书"));
        f->addCopy(other, QStringLiteral("B0002"));
        BookEditSession s = newTitle();
        Dataset& copies = s.copies();
        // Traced: "B0001" is added; " B0002 " is trimmed and found in the database; "" and "  "
        // are skipped without being counted; "b0001" repeats B0001 from the same batch with
        // another letter case; "B0003" is added. That gives 2 added and 2 ignored, with the
        // ignored ones reported trimmed.
        const auto r = CopyCreator::addCopies(copies, {"B0001", " B0002 ", "", "b0001", "B0003", "  "},
                                              {QStringLiteral("TP311/1"), QStringLiteral("一室"),
                                               QStringLiteral("A架"), QString(), QStringLiteral("12.5")});
        QCOMPARE(r.added, 2);
        QCOMPARE(r.ignored, (QStringList{"B0002", "b0001"}));
        QCOMPARE(m_prompts->lastText(),
                 QStringLiteral("2 个条码添加成功。\r\n2 个条码因重复被忽略：\r\nB0002\r\nb0001"));
        // Row 1 is the second added copy, B0003; it takes the call number, room and price from the
        // fields passed in.
        QCOMPARE(copies.recordCount(), 2);
        copies.setCurrentRow(1);
        QCOMPARE(copies.text("BookBarCode"), QStringLiteral("B0003"));
        QCOMPARE(copies.text("BookState"), QStringLiteral("可借"));
        QCOMPARE(copies.text("BookCode"), QStringLiteral("TP311/1"));
        QCOMPARE(copies.value("Price").toDouble(), 12.5);
        // Pending until the book is saved.
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab"), 1);
    }

    void creatorWithNothingToAdd()
    {
        BookEditSession s = newTitle();
        // A list of blanks alone is an error with an error icon, not a summary of zero.
        auto r = CopyCreator::addCopies(s.copies(), {" ", ""}, {});
        QCOMPARE(r.added, 0);
        QCOMPARE(m_prompts->lastText(), QStringLiteral("书刊条码不能为空。"));
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Error);
        const int other = f->addBook(QStringLiteral("别的书"));
        f->addCopy(other, QStringLiteral("X1"));
        // A barcode taken by another title adds nothing and leaves the pending copies empty.
        r = CopyCreator::addCopies(s.copies(), {"X1"}, {});
        QCOMPARE(r.added, 0);
        QCOMPARE(s.copies().recordCount(), 0);
    }

    void callNumberSuggestion_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // Existing numbers under TP311.13 are 7 and 12A, whose leading digits read as 12; the
        // highest is 12, so the suggestion is 13. TP311.1/40 belongs to another class and does not
        // count, nor does TP311.13/ with no number.
        QTest::newRow("after /7 and /12A") << "TP311.13"
                                           << "TP311.13/13";
        QTest::newRow("a class without copies") << "I247"
                                                << "I247/1";
        // A quote in the class code must still give a working query and come back unchanged.
        QTest::newRow("a code with a quote") << "O'1"
                                             << "O'1/1";
        // A code that is blank after trimming suggests nothing.
        QTest::newRow("empty code") << "  "
                                    << "";
    }
    void callNumberSuggestion()
    {
        QFETCH(QString, code);
        // The same four copies are written for every row, so every class code is looked up against
        // them.
        const int b = f->addBook(QStringLiteral("书"));
        f->addCopy(b, QStringLiteral("C1"), QStringLiteral("一室"), QStringLiteral("TP311.13/7"));
        f->addCopy(b, QStringLiteral("C2"), QStringLiteral("一室"), QStringLiteral("TP311.13/12A"));
        f->addCopy(b, QStringLiteral("C3"), QStringLiteral("一室"), QStringLiteral("TP311.1/40"));
        f->addCopy(b, QStringLiteral("C4"), QStringLiteral("一室"), QStringLiteral("TP311.13/"));
        QTEST(SuggestCallNumber(code), "expected");
    }

    void creatorDefaultsFollowTheLastCopy()
    {
        const int b = f->addBook(QStringLiteral("书"), QString(), QStringLiteral("TP311.13"));
        BookEditSession s = editTitle(b);
        // With no copies the default call number is the class code with /1.
        QCOMPARE(CopyCreatorDefaults(s.copies(), QStringLiteral("TP311.13")).BookCode,
                 QStringLiteral("TP311.13/1"));
        f->addCopy(b, QStringLiteral("C1"), QStringLiteral("二室"), QStringLiteral("TP311.13/5"));
        // The copy was written outside the session, so the copies are reloaded before the defaults
        // are read again.
        s.OpenCopies();
        const CopyFields d = CopyCreatorDefaults(s.copies(), QStringLiteral("TP311.13"));
        // Once a copy exists, the defaults repeat its call number and room instead of suggesting
        // the next number.
        QCOMPARE(d.BookCode, QStringLiteral("TP311.13/5"));
        QCOMPARE(d.BookRoom, QStringLiteral("二室"));
    }

    // --- copy editor ---

    void copyEditor()
    {
        // E1 is on an open loan and E9 belongs to another title; each gives a different way for a
        // barcode change to be refused.
        const int b = f->addBook(QStringLiteral("书"));
        const int lent = f->addCopy(b, QStringLiteral("E1"));
        f->addCopy(b, QStringLiteral("E2"));
        f->addLoan(lent, f->addReader(QStringLiteral("R1")), false);
        const int other = f->addBook(QStringLiteral("别的"));
        f->addCopy(other, QStringLiteral("E9"));
        BookEditSession s = editTitle(b);
        Dataset& copies = s.copies();
        copies.setCurrentRow(0);
        // A lent copy is offered only its lent state; an available one gets five states to choose
        // from.
        QCOMPARE(CopyStates(copies.text("BookState")), QStringList{"借出"});
        copies.setCurrentRow(1);
        QCOMPARE(CopyStates(copies.text("BookState")).size(), 5);
        // Barcodes of this title's copies other than row 1, used to check duplicates within the
        // title without a query.
        const QStringList others = CopyBarcodes(copies, 1);
        QCOMPARE(others, QStringList{"E1"});
        copies.edit();
        copies.setValue("BookBarCode", QStringLiteral("e1"));
        // "e1" matches E1 when case is ignored, so the save aborts with the duplicate message.
        QVERIFY_THROWS_EXCEPTION(AbortSilently, SaveCopyEdit(copies, others));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("书刊条码已存在。"));
        copies.setValue("BookBarCode", QStringLiteral("E9"));
        // E9 is not among this title's barcodes, but it exists in the database, so this save is
        // refused as well and the row stays in edit.
        QVERIFY_THROWS_EXCEPTION(AbortSilently, SaveCopyEdit(copies, others));
        QVERIFY(copies.isEditing());
        copies.setValue("BookBarCode", QStringLiteral(" E3 "));
        SaveCopyEdit(copies, others);
        // The saved barcode is trimmed of the spaces that were typed.
        QCOMPARE(copies.text("BookBarCode"), QStringLiteral("E3"));
        QVERIFY(!copies.isEditing());
        // Its own barcode unchanged is no duplicate.
        copies.edit();
        // The list leaves out row 1 itself, so saving E3 unchanged passes.
        SaveCopyEdit(copies, others);
    }

    // --- the editor's save ---

    void newTitleWithThreeCopies()
    {
        BookEditSession s = newTitle();
        fillRequired(s.books(), QStringLiteral("新书"));
        CopyCreator::addCopies(s.copies(), BarCodeLines(), {});
        // The session's count already includes pending copies before anything is written.
        QCOMPARE(s.totalCount(), 3);
        s.Save();
        const int id = s.bookId().toInt();
        QVERIFY(id > 0);
        QCOMPARE(totalCount(id), 3);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(id)), 3);
        // Each saved copy gets the new title's key; none is left with BookID 0.
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookID = 0"), 0);
        // "保存后继续新增": a fresh title with no copies.
        s.StartNext();
        QVERIFY(s.isNew());
        QCOMPARE(s.totalCount(), 0);
    }

    void editAddsTwoDeletesOne()
    {
        // Five stored copies, two pending additions and one deletion should leave six.
        const int b = f->addBook(QStringLiteral("旧书"));
        for (int i = 1; i <= 5; ++i)
            f->addCopy(b, QStringLiteral("O%1").arg(i));
        BookEditSession s = editTitle(b);
        QCOMPARE(s.copyCountAtOpening(), 5);
        CopyCreator::addCopies(s.copies(), {"O6", "O7"}, {});
        // DeleteCopies returns how many of the chosen copies it keeps; none of these has a loan,
        // so 0.
        QCOMPARE(s.DeleteCopies({0}), 0);
        QStringList statements;
        // The observer captures only statements that change TotalCount, to show the save writes
        // one net change.
        c().setStatementObserver([&](const QString& sql) {
            if (sql.contains(QLatin1String("TotalCount = TotalCount")))
                statements << sql;
        });
        s.Save();
        c().setStatementObserver(nullptr);
        // The net change is 2 added minus 1 deleted, written once as +(1), not as separate +2 and
        // -1 updates.
        QCOMPARE(
            statements,
            QStringList{QStringLiteral("UPDATE Books_tab SET TotalCount = TotalCount + (1) WHERE BookID = %1")
                            .arg(b)});
        QCOMPARE(totalCount(b), 6);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(b)), 6);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookBarCode = 'O1'"), 0);
    }

    void deletingFourCopiesOneEverLent()
    {
        const int b = f->addBook(QStringLiteral("书"));
        QList<int> ids;
        for (int i = 1; i <= 4; ++i)
            ids << f->addCopy(b, QStringLiteral("D%1").arg(i));
        // D3, at row 2, has a returned loan, so its loan history keeps it from being deleted.
        const int loan = f->addLoan(ids[2], f->addReader(QStringLiteral("R1")), true);
        Q_UNUSED(loan);
        BookEditSession s = editTitle(b);
        QList<int> deleted;
        // Rows come back in descending order, 3, 1, 0, skipping the kept row 2; one copy is kept.
        QCOMPARE(s.DeleteCopies({0, 1, 2, 3}, &deleted), 1);
        QCOMPARE(deleted, (QList<int>{3, 1, 0}));
        QCOMPARE(s.totalCount(), 1);
        s.Save();
        QCOMPARE(totalCount(b), 1);
        QCOMPARE(f->value(QStringLiteral("SELECT BookBarCode FROM Copies_tab WHERE BookID = %1").arg(b)),
                 QStringLiteral("D3"));
    }

    void cancelWritesNothing()
    {
        const int b = f->addBook(QStringLiteral("书"));
        f->addCopy(b, QStringLiteral("K1"));
        {
            BookEditSession s = editTitle(b);
            CopyCreator::addCopies(s.copies(), {"K2", "K3"}, {});
            s.DeleteCopies({0});
            s.books().setValue("BookName", QStringLiteral("改名"));
            // Dropping the pending copy changes and the book's edit is meant to leave the three
            // earlier calls without any trace in the database.
            s.copies().cancelUpdates();
            s.books().cancel();
        }
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab"), 1);
        QCOMPARE(f->value("SELECT BookName FROM Books_tab"), QStringLiteral("书"));
        QCOMPARE(totalCount(b), 1);
    }

    void refusedSaveKeepsEverything()
    {
        BookEditSession s = newTitle();
        s.books().setValue("BookName", QStringLiteral("缺著者"));
        s.books().setValue("BookType", QStringLiteral("图书"));
        CopyCreator::addCopies(s.copies(), {"F1", "F2"}, {});
        // With no author the save aborts and writes nothing; the title stays new and its two
        // pending copies stay.
        QVERIFY_THROWS_EXCEPTION(AbortSilently, s.Save());
        QCOMPARE(m_prompts->lastText(), QStringLiteral("著者不能为空。"));
        QVERIFY(s.isNew());
        QCOMPARE(s.totalCount(), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 0);
        // A failing copy write rolls the new title back and keeps the pending rows for a retry.
        s.books().setValue("Author", QStringLiteral("著者"));
        const int other = f->addBook(QStringLiteral("别的"));
        // The unique index makes a barcode clash fail in the database rather than in the program's
        // own checks.
        c().execute(QStringLiteral("CREATE UNIQUE INDEX test_unique_barcode ON Copies_tab (BookBarCode)"));
        f->addCopy(other, QStringLiteral("F2")); // taken meanwhile by another workstation
        // The copy insert fails. The title insert is rolled back: the key stays null, the copies
        // stay pending, and the one row in Books_tab is the other title.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.Save());
        QVERIFY(s.isNew());
        QVERIFY(s.bookId().isNull());
        QCOMPARE(s.totalCount(), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 1);
        // Changing the clashing pending copy is enough for a retry to save the title with both
        // copies.
        s.copies().setCurrentRow(1);
        s.copies().edit();
        s.copies().setValue("BookBarCode", QStringLiteral("F3"));
        s.copies().post();
        s.Save();
        const int id = s.bookId().toInt();
        QCOMPARE(totalCount(id), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(id)), 2);
    }

    // --- duplicate checks and catalogue records ---

    void duplicateCheckSwitchesToTheExistingTitle()
    {
        const int b = f->addBook(QStringLiteral("已有的书"), QStringLiteral("9787111111111"));
        f->addCopy(b, QStringLiteral("S1"));
        BookEditSession s = newTitle();
        // The typed number is trimmed before comparison; a 12-digit prefix of the stored ISBN is
        // no match.
        QCOMPARE(s.FindDuplicates(QStringLiteral("ISBNISSN"), QStringLiteral(" 9787111111111 ")), 1);
        QCOMPARE(s.FindDuplicates(QStringLiteral("ISBNISSN"), QStringLiteral("978711111111")), 0);
        QCOMPARE(s.FindDuplicates(QStringLiteral("BookName"), QStringLiteral("已有的书")), 1);
        // A blank name finds nothing instead of matching every title.
        QCOMPARE(s.FindDuplicates(QStringLiteral("BookName"), QStringLiteral("  ")), 0);
        // Switches the session to editing the found title, with its one copy as the count at
        // opening.
        QVERIFY(s.EditExisting(b));
        QVERIFY(!s.isNew());
        QCOMPARE(s.books().state(), Dataset::State::Edit);
        QCOMPARE(s.totalCount(), 1);
        QCOMPARE(s.copyCountAtOpening(), 1);
    }

    // The ISBN-10 and the ISBN-13 of a book are one book to the editor's
    // duplicate check, the books list's duplicate search and the import's
    // duplicate test (DuplicateChecker); the stored text stays as typed.
    void standardNumbersCompareByKey_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("same");
        // Each row stores one number, types another, and says whether the two should count as one
        // book.
        QTest::newRow("10 stored, 13 scanned") << "7-5037-1744-0"
                                               << "9787503717444" << true;
        QTest::newRow("13 stored, 10 typed") << "9787503717444"
                                             << "7-5037-1744-0" << true;
        QTest::newRow("bare 10, hyphenated 13") << "7503717440"
                                                << "978-7-5037-1744-4" << true;
        QTest::newRow("spaces and small x") << "7 02 003456 x"
                                            << "9787020034567" << true;
        QTest::newRow("X check digit") << "978-7-02-003456-7"
                                       << "702003456X" << true;
        QTest::newRow("issn with hyphen") << "1000-0135"
                                          << "10000135" << true;
        QTest::newRow("other book") << "9787503717444"
                                    << "9787503717451" << false;
        // A 979 ISBN-13 has no ISBN-10 form, so it does not match the 10-digit number.
        QTest::newRow("979 is no isbn-10") << "9797503717444"
                                           << "7503717440" << false;
        QTest::newRow("twelve digits are no isbn-13") << "9787111111111"
                                                      << "978711111111" << false;
        // Numbers that are not ISBNs compare as text with letter case ignored.
        QTest::newRow("same text") << "CN11-1234/G4"
                                   << "cn11-1234/g4" << true;
    }
    void standardNumbersCompareByKey()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, same);
        const int existing = f->addBook(QStringLiteral("已有的书"), stored);
        f->addCopy(existing, QStringLiteral("S1"));
        // A title with an unrelated number makes sure the checks do not count every title.
        const int other = f->addBook(QStringLiteral("另一本"), QStringLiteral("9787020002207"));
        f->addCopy(other, QStringLiteral("S2"));

        BookEditSession s = newTitle();
        QCOMPARE(s.FindDuplicates(QStringLiteral("ISBNISSN"), typed), same ? 1 : 0);
        // Cancelling the new row keeps it out of the later counts.
        s.books().cancel();

        // The import's test and the books list's search both read DuplicateChecker.
        const int typedBook = f->addBook(QStringLiteral("新书"), typed);
        f->addCopy(typedBook, QStringLiteral("S3"));
        Dataset books;
        OpenQuery(books, BooksSelect(QStringLiteral("BookID = %1").arg(typedBook)));
        const QString where = DuplicateChecker::GetWhere(books, {QStringLiteral("ISBNISSN")});
        // The typed title always matches itself, so the count is 2 when the numbers match and 1
        // when they do not.
        QCOMPARE(DuplicateChecker::GetCount(QStringLiteral("Books_tab"), where), same ? 2 : 1);
        Dataset all;
        OpenQuery(all, BooksSelectInRoom());
        // Returns the keys of titles that have a duplicate, so the list holds both titles or none;
        // it is sorted before comparing.
        QList<int> found = FindDuplicateBooks(all, {QStringLiteral("ISBNISSN")});
        std::sort(found.begin(), found.end());
        const QList<int> expected = same ? QList<int>{existing, typedBook} : QList<int>{};
        QCOMPARE(found, expected);

        // The key is used only for comparison; the stored text is not rewritten.
        QCOMPARE(c().scalar(QStringLiteral("SELECT ISBNISSN FROM Books_tab WHERE BookID = %1").arg(existing))
                     .toString(),
                 stored);
    }

    // The database computes the same key as the program, number by number.
    void standardNumberKeyOfTheDatabase()
    {
        // Includes an empty value and malformed numbers, so the two keys must also agree on input
        // that is not a valid number.
        const QStringList numbers{"7-5037-1744-0",
                                  "978-7-5037-1744-4",
                                  "7 02 003456 x",
                                  "979-10-90636-07-1",
                                  "1000-0135",
                                  "CN11-1234/G4",
                                  "",
                                  "97875037174",
                                  "isbn7503717"};
        for (const QString& n : numbers) {
            const QVariant key =
                c().scalar(QStringLiteral("SELECT %1").arg(standardNumberKeySql(c().kind(), QuoteSQL(n))));
            QCOMPARE(key.toString(), standardNumberKey(n));
        }
    }

    // Over many titles the check reads the key's index, not every title.
    void duplicateCheckUsesTheKeyIndex()
    {
        BookEditSession s = newTitle();
        s.FindDuplicates(QStringLiteral("ISBNISSN"), QStringLiteral("7-5037-1744-0"));
        const QString sql = test::tables().BookFindQuery.sqlText();
        QStringList plan;
        if (c().isFileDatabase()) {
            QSqlQuery q = c().select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (q.next())
                plan << q.value(3).toString();
        } else {
            // Turning sequential scans off makes the planner choose the index whenever it can on
            // this small table; RESET restores the setting for the rest of the session.
            c().execute(QStringLiteral("SET enable_seqscan = off"));
            QSqlQuery q = c().select(QStringLiteral("EXPLAIN ") + sql);
            while (q.next())
                plan << q.value(0).toString();
            c().execute(QStringLiteral("RESET enable_seqscan"));
        }
        // The test passes only if the key index's name shows up in the plan.
        QVERIFY2(plan.join('\n').contains(QStringLiteral("IX_Books_tab_ISBNKey"), Qt::CaseInsensitive),
                 qPrintable(plan.join('\n')));
    }

    void classNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("classes"); // code=name pairs present
        QTest::addColumn<QString>("expected");
        // The lookup tries the full code, then the part before a dot or dash, then the first
        // letter, and is expected to return the first class it finds.
        QTest::newRow("exact code") << "TP311.13"
                                    << QStringList{"TP311.13=数据库", "TP311=程序设计", "T=工业技术"}
                                    << "数据库";
        QTest::newRow("parent before the dot")
            << "TP311.13" << QStringList{"TP311=程序设计", "T=工业技术"} << "程序设计";
        QTest::newRow("first letter") << "TP311.13" << QStringList{"T=工业技术"} << "工业技术";
        QTest::newRow("dash") << "I247-5" << QStringList{"I247=小说", "I=文学"} << "小说";
        QTest::newRow("no separator") << "X5" << QStringList{"X=环境科学"} << "环境科学";
        QTest::newRow("nothing") << "Q9" << QStringList{} << "";
    }
    void classNames()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, classes);
        // Removes each code a row could reach, including classes already present in the database,
        // so only the row's own pairs decide the result.
        for (const char* code : {"TP311.13", "TP311", "T", "I247-5", "I247", "I", "X5", "X", "Q9", "Q"})
            c().execute(QStringLiteral("DELETE FROM BookCate_tab WHERE BookCateCode = ?"),
                        {QString::fromLatin1(code)});
        for (const QString& pair : classes)
            f->addClass(pair.section('=', 0, 0), pair.section('=', 1));
        QTEST(ClassNameForCode(code), "expected");
    }

    void catalogueRecordFillsTheTitle()
    {
        f->addClass(QStringLiteral("TP311"), QStringLiteral("程序设计"));
        BookEditSession s = newTitle();
        s.books().setValue("ISBNISSN", QStringLiteral("9787302000000"));
        s.books().setValue("Memo", QStringLiteral("保留"));
        Resource r;
        r.title = QStringLiteral("数据库系统");
        r.responsibility = QStringLiteral("王珊");
        r.standardNumber = QStringLiteral("9787040000000");
        r.resourceType = QStringLiteral("图书");
        r.classNumber = QStringLiteral("TP311.13");
        r.price = Currency::fromUnits(0);
        s.books().setValue("BookPrice", 20);
        // A scanned number given as the second argument wins over the record's standard number.
        s.ApplyResource(r, QStringLiteral("9787302000000"));
        QCOMPARE(s.books().text("BookName"), QStringLiteral("数据库系统"));
        QCOMPARE(s.books().text("ISBNISSN"), QStringLiteral("9787302000000"));
        // A price of 0 units clears the price instead of storing zero.
        QVERIFY(s.books().value("BookPrice").isNull());
        // No class TP311.13 exists, so the name comes from TP311 through the lookup's fallback.
        QCOMPARE(s.books().text("CateName"), QStringLiteral("程序设计"));
        // Fields the record does not supply, such as Memo, are left as they were.
        QCOMPARE(s.books().text("Memo"), QStringLiteral("保留"));
        r.price = Currency::fromUnits(355000);
        s.ApplyResource(r, QString()); // a title search
        QCOMPARE(s.books().text("ISBNISSN"), QStringLiteral("9787040000000"));
        // 355000 units read as 35.5, and an empty scanned number takes the record's own standard
        // number.
        QCOMPARE(s.books().value("BookPrice").toDouble(), 35.5);
        // An LC class is kept but named by no CLC class (the shipped R is
        // 医药、卫生); a placeholder author is no author.
        r.classNumber = QStringLiteral("RC71.3");
        r.classScheme = QStringLiteral("LCC");
        r.responsibility = QStringLiteral("<无>");
        s.ApplyResource(r, QString());
        // Under an LC scheme the class number is kept, no class name is looked up, and the
        // placeholder author leaves Author empty.
        QCOMPARE(s.books().text("CateCode"), QStringLiteral("RC71.3"));
        QCOMPARE(s.books().text("CateName"), QString());
        QCOMPARE(s.books().text("Author"), QString());
        r.classScheme.clear(); // the same number as a CLC number finds its class
        s.ApplyResource(r, QString());
        QCOMPARE(s.books().text("CateName"), QStringLiteral("医药、卫生"));
        // Without a source the fetch reports and changes nothing.
        Resource none;
        // The online service search is expected to report that nothing was found and return false.
        QVERIFY(!catalogSearch(CatalogSource::OnlineService)
                     .Search(sfStandardNumber, QStringLiteral("978"), none));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("未检索到 978 的信息，请手工录入。"));
    }

    // --- the books list ---

    void quickSearchOnBarcode()
    {
        const int a = f->addBook(QStringLiteral("甲"));
        const int b = f->addBook(QStringLiteral("乙"));
        f->addBook(QStringLiteral("丙"));
        f->addCopy(a, QStringLiteral("A00012"));
        f->addCopy(b, QStringLiteral("B0001"));
        f->addCopy(b, QStringLiteral("B0002"));
        Dataset list;
        // "0001" occurs in A00012 and B0001, so two titles; B's second copy does not match.
        OpenQuery(list, BooksSelectInRoom(
                            QuickSearchCondition(QStringLiteral("BookBarCode"), QStringLiteral("0001"))));
        QCOMPARE(list.recordCount(), 2);
        OpenQuery(list,
                  BooksSelectInRoom(QuickSearchCondition(QStringLiteral("BookName"), QStringLiteral("丙"))));
        QCOMPARE(list.recordCount(), 1);
        // An empty search text gives an empty condition, which leaves the list unfiltered.
        QCOMPARE(QuickSearchCondition(QStringLiteral("BookName"), QString()), QString());
        QCOMPARE(QuickSearchFields().size(), 11);
        // Quotes in the search text are doubled inside the LIKE pattern.
        QVERIFY(
            QuickSearchCondition(QStringLiteral("Author"), QStringLiteral("O'Neil")).contains("'%O''Neil%'"));
    }

    // The quick search finds what "column LIKE '%text%'" finds, whether or
    // not the text is long enough for the trigram index, with wildcards,
    // letter case, quotes and backslashes in it.
    void quickSearchMatchesAnywhere_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // titles, by name
        const QString db = QStringLiteral("数据库系统概论"), cpp = QStringLiteral("C++ Primer 中文版"),
                      pct = QStringLiteral("100% 的努力"), none = QStringLiteral("没有复本");
        // Expected titles are listed by name; the data comments show the copies and fields that
        // should match each text.
        QTest::newRow("barcode inside") << "BookBarCode"
                                        << "0001" << QStringList{db, cpp};
        QTest::newRow("barcode whole") << "BookBarCode"
                                       << "B0010" << QStringList{cpp};
        // Letter case is ignored: "ts-00" matches both TS-0001 and ts-0002, which belong to the
        // same title.
        QTest::newRow("barcode other case") << "BookBarCode"
                                            << "ts-00" << QStringList{db};
        QTest::newRow("barcode wildcard") << "BookBarCode"
                                          << "01_" << QStringList{cpp};
        QTest::newRow("barcode backslash") << "BookBarCode"
                                           << "2\\3" << QStringList{pct};
        QTest::newRow("barcode quote") << "BookBarCode"
                                       << "7'8" << QStringList{pct};
        // Texts shorter than three characters are too short for a trigram index, yet must still
        // find the same titles.
        QTest::newRow("barcode two characters") << "BookBarCode"
                                                << "99" << QStringList{pct};
        QTest::newRow("barcode one letter") << "BookBarCode"
                                            << "x" << QStringList{cpp};
        QTest::newRow("barcode nowhere") << "BookBarCode"
                                         << "A0001" << QStringList{};
        QTest::newRow("call number") << "BookCode"
                                     << "tp311" << QStringList{db};
        QTest::newRow("input code") << "BookInputCode"
                                    << "primer" << QStringList{cpp};
        QTest::newRow("input code percent") << "BookInputCode"
                                            << "%D" << QStringList{pct};
        QTest::newRow("name") << "BookName"
                              << "数据库系统" << QStringList{db};
        QTest::newRow("name two characters") << "BookName"
                                             << "没有" << QStringList{none};
        QTest::newRow("name of every title") << "BookName"
                                             << "%" << QStringList{db, cpp, pct, none};
        // Every fixture title has the same author, so every title matches.
        QTest::newRow("author, two characters") << "Author"
                                                << "某著" << QStringList{db, cpp, pct, none};
        QTest::newRow("author") << "Author"
                                << "某著者" << QStringList{db, cpp, pct, none};
        QTest::newRow("publisher") << "Publisher"
                                   << "育出版" << QStringList{db};
        QTest::newRow("publisher, percent") << "Publisher"
                                            << "0%出" << QStringList{pct};
        QTest::newRow("isbn inside") << "ISBNISSN"
                                     << "7-04" << QStringList{db};
        QTest::newRow("class") << "CateCode"
                               << "p31" << QStringList{db, cpp};
        QTest::newRow("keywords, other case") << "Keywords"
                                              << "SQL" << QStringList{db};
        QTest::newRow("series") << "SeriesName"
                                << "计算机" << QStringList{cpp};
        // Publisher and type are searched without an index, as the index test's data also shows.
        QTest::newRow("publisher, no index") << "Publisher"
                                             << "工业出版" << QStringList{cpp};
        QTest::newRow("type, no index") << "BookType"
                                        << "图书" << QStringList{db, cpp, pct, none};
    }
    void quickSearchMatchesAnywhere()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const int db = f->addBook(QStringLiteral("数据库系统概论"));
        const int cpp = f->addBook(QStringLiteral("C++ Primer 中文版"));
        const int pct = f->addBook(QStringLiteral("100% 的努力"));
        const int none = f->addBook(QStringLiteral("没有复本"));
        // Input codes are set by hand, since addBook leaves BookInputCode unset.
        const QList<QPair<int, QString>> codes{
            {db, "SJKXTGL"}, {cpp, "C++PRIMER"}, {pct, "100%DNL"}, {none, "MYFB"}};
        for (const auto& [id, code] : codes)
            c().execute(QStringLiteral("UPDATE Books_tab SET BookInputCode = ? WHERE BookID = ?"),
                        {code, id});
        c().execute(QStringLiteral(
                        "UPDATE Books_tab SET ISBNISSN = '978-7-04-019583-7', Publisher = '高等教育出版社', "
                        "CateCode = 'TP311.13', Keywords = '数据库 sql' WHERE BookID = ?"),
                    {db});
        c().execute(QStringLiteral("UPDATE Books_tab SET Publisher = '电子工业出版社', CateCode = 'TP312', "
                                   "SeriesName = '计算机科学丛书' WHERE BookID = ?"),
                    {cpp});
        c().execute(QStringLiteral("UPDATE Books_tab SET Publisher = '100%出版' WHERE BookID = ?"), {pct});
        f->addCopy(db, QStringLiteral("TS-0001"), QStringLiteral("一室"), QStringLiteral("TP311/1"));
        f->addCopy(db, QStringLiteral("ts-0002"));
        // B0001_X holds a literal underscore, and 12\345 a backslash, for the wildcard and
        // backslash rows.
        f->addCopy(cpp, QStringLiteral("B0001_X"));
        f->addCopy(cpp, QStringLiteral("B0010"));
        f->addCopy(pct, QStringLiteral("12\\345"));
        f->addCopy(pct, QStringLiteral("9999-7'8"));
        Dataset list;
        OpenQuery(list, BooksSelectInRoom(QuickSearchCondition(column, text)));
        QStringList found;
        for (int row = 0; row < list.recordCount(); ++row)
            found << list.value(row, list.fieldIndex(QStringLiteral("BookName"))).toString();
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // The index behind the quick search follows every change of the rows.
    void quickSearchFollowsChanges()
    {
        const int a = f->addBook(QStringLiteral("第一本"));
        const int b = f->addBook(QStringLiteral("第二本"));
        // "D-123" is found only inside OLD-1234 and "NE-56" only inside GONE-5678, so each search
        // shows whether one row's indexed text changed.
        const int copy = f->addCopy(a, QStringLiteral("OLD-1234"));
        const int other = f->addCopy(b, QStringLiteral("GONE-5678"));
        const auto titles = [](const QString& column, const QString& text) {
            Dataset list;
            OpenQuery(list, BooksSelectInRoom(QuickSearchCondition(column, text)));
            QList<int> ids;
            for (int row = 0; row < list.recordCount(); ++row)
                ids << list.value(row, list.fieldIndex(QStringLiteral("BookID"))).toInt();
            return ids;
        };
        QCOMPARE(titles(QStringLiteral("BookBarCode"), QStringLiteral("D-123")), QList<int>{a});
        c().execute(
            QStringLiteral("UPDATE Copies_tab SET BookBarCode = 'NEW-4321' WHERE CopyID = %1").arg(copy));
        // A change to the state alone must not drop the new barcode from the index.
        c().execute(QStringLiteral("UPDATE Copies_tab SET BookState = '借出' WHERE CopyID = %1").arg(copy));
        c().execute(QStringLiteral("DELETE FROM Copies_tab WHERE CopyID = %1").arg(other));
        QCOMPARE(titles(QStringLiteral("BookBarCode"), QStringLiteral("D-123")), QList<int>{});
        // "W-432" occurs only in the new barcode NEW-4321.
        QCOMPARE(titles(QStringLiteral("BookBarCode"), QStringLiteral("W-432")), QList<int>{a});
        QCOMPARE(titles(QStringLiteral("BookBarCode"), QStringLiteral("NE-56")), QList<int>{});
        c().execute(
            QStringLiteral("UPDATE Books_tab SET BookName = '改过的书名', LoanCount = 0 WHERE BookID = %1")
                .arg(b));
        QCOMPARE(titles(QStringLiteral("BookName"), QStringLiteral("第二本")), QList<int>{});
        QCOMPARE(titles(QStringLiteral("BookName"), QStringLiteral("改过的")), QList<int>{b});
        // After merging, the merged title's name must no longer be found, and the target must
        // still be found.
        MergeBooks(a, {b});
        QCOMPARE(titles(QStringLiteral("BookName"), QStringLiteral("改过的")), QList<int>{});
        QCOMPARE(titles(QStringLiteral("BookName"), QStringLiteral("第一本")), QList<int>{a});
    }

    // Over many copies the barcode search reads the trigram index, not every copy.
    void quickSearchUsesTheTrigramIndex()
    {
        const QString condition =
            QuickSearchCondition(QStringLiteral("BookBarCode"), QStringLiteral("10047"));
        const QString sql = BooksSelectInRoom(condition);
        QStringList plan;
        if (c().isFileDatabase()) {
            QSqlQuery q = c().select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (q.next())
                plan << q.value(3).toString();
            // On the file database the search is expected to go through a virtual table index.
            QVERIFY2(plan.join('\n').contains(QStringLiteral("VIRTUAL TABLE INDEX")),
                     qPrintable(plan.join('\n')));
        } else {
            c().execute(QStringLiteral("SET enable_seqscan = off"));
            QSqlQuery q = c().select(QStringLiteral("EXPLAIN ") + sql);
            while (q.next())
                plan << q.value(0).toString();
            c().execute(QStringLiteral("RESET enable_seqscan"));
            QVERIFY2(plan.join('\n').contains(QStringLiteral("_trgm"), Qt::CaseInsensitive),
                     qPrintable(plan.join('\n')));
        }
    }

    // A search by barcode or call number finds its copies first and looks
    // the titles up by key: the list's first page (ORDER BY BookID LIMIT n)
    // never walks the titles or copies in key order testing each against
    // the search, which on a large library reads every copy.
    void quickSearchFirstPageLooksUpTitlesByKey()
    {
        // Inserts 3000 titles with explicit keys, each counted as having three copies.
        c().execute(QStringLiteral(
            "INSERT INTO Books_tab (BookID, BookName, Author, BookType, TotalCount, LoanCount) "
            "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 3000) "
            "SELECT i, '书' || CAST(i AS TEXT), '某', '图书', 3, 0 FROM s"));
        // Copy i belongs to title 1 + (i - 1) / 3; for example, copy 4711 goes to title 1571 with
        // barcode 10004711 and call number TP311/4711.
        c().execute(QStringLiteral(
            "INSERT INTO Copies_tab (BookID, BookBarCode, BookState, BookCode, BookRoom) "
            "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 9000) "
            "SELECT 1 + (i - 1) / 3, CAST(10000000 + i AS TEXT), '可借', 'TP311/' || CAST(i AS TEXT), '一室' "
            "FROM s"));
        // ANALYZE refreshes table statistics so the planner works from the new row counts.
        c().execute(QStringLiteral("ANALYZE"));
        const QList<QPair<QString, QString>> searches{
            {QStringLiteral("BookBarCode"), QStringLiteral("10004711")},
            {QStringLiteral("BookCode"), QStringLiteral("311/4711")}};
        for (const auto& [column, text] : searches) {
            const QString firstPage =
                BooksSelectInRoom(QuickSearchCondition(column, text)) + QStringLiteral("\nLIMIT 2");
            const QString plan = explain(firstPage);
            if (c().isFileDatabase()) {
                QVERIFY2(plan.contains(QStringLiteral("VIRTUAL TABLE INDEX")), qPrintable(plan));
                // The titles must be reached by their primary key, with no scan of Books_tab.
                QVERIFY2(plan.contains(QStringLiteral("SEARCH Books_tab USING INTEGER PRIMARY KEY")),
                         qPrintable(plan));
                QVERIFY2(!plan.contains(QStringLiteral("SCAN Books_tab")), qPrintable(plan));
            } else {
                QVERIFY2(plan.contains(QStringLiteral("_trgm"), Qt::CaseInsensitive), qPrintable(plan));
                // PostgreSQL must look titles up with = ANY over the keys found, not by a semi
                // join or a sequential scan.
                QVERIFY2(plan.contains(QStringLiteral("(bookid = ANY ("), Qt::CaseInsensitive),
                         qPrintable(plan));
                QVERIFY2(!plan.contains(QStringLiteral("Semi Join")), qPrintable(plan));
                QVERIFY2(!plan.contains(QStringLiteral("Seq Scan")), qPrintable(plan));
            }
        }
    }

    // The search over copies gives exactly the titles of "BookID IN (SELECT
    // BookID FROM Copies_tab WHERE column LIKE '%text%')", for a room's
    // operator too, beside a further condition, and never a deleted title.
    void quickSearchOnCopiesGivesTheTitlesOfItsCopies_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("also"); // a further condition, or empty
        QTest::addColumn<int>("titles");
        // "1001" occurs in A-1001, B-1001 and the deleted title's D-1001, which leaves titles 甲
        // and 乙.
        QTest::newRow("barcode, every room") << "BookBarCode"
                                             << "1001"
                                             << ""
                                             << "" << 2;
        // Only A-1001 is in that room; B-1001 is in the second room.
        QTest::newRow("barcode, one room") << "BookBarCode"
                                           << "1001"
                                           << "一室"
                                           << "" << 1;
        QTest::newRow("barcode, further condition") << "BookBarCode"
                                                    << "-100"
                                                    << ""
                                                    << "BookName = '乙'" << 1;
        QTest::newRow("barcode of a deleted title") << "BookBarCode"
                                                    << "D-10"
                                                    << ""
                                                    << "" << 0;
        // Every copy's barcode has a dash, so all three titles that have copies still exist and
        // match; the title without copies does not.
        QTest::newRow("barcode, short text") << "BookBarCode"
                                             << "-"
                                             << ""
                                             << "" << 3;
        // The call number is compared with letter case ignored and belongs to 丙, whose copy is in
        // the first room.
        QTest::newRow("call number") << "BookCode"
                                     << "tp311/7"
                                     << ""
                                     << "" << 1;
        QTest::newRow("call number, other room") << "BookCode"
                                                 << "tp311/7"
                                                 << "二室"
                                                 << "" << 0;
    }
    void quickSearchOnCopiesGivesTheTitlesOfItsCopies()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(QString, also);
        QFETCH(int, titles);
        const int a = f->addBook(QStringLiteral("甲"));
        const int b = f->addBook(QStringLiteral("乙"));
        const int d = f->addBook(QStringLiteral("丙"));
        const int gone = f->addBook(QStringLiteral("丁"));
        f->addBook(QStringLiteral("没有复本"));
        f->addCopy(a, QStringLiteral("A-1001"));
        f->addCopy(a, QStringLiteral("A-1002"), QStringLiteral("二室"));
        f->addCopy(b, QStringLiteral("B-1001"), QStringLiteral("二室"));
        f->addCopy(d, QStringLiteral("C-2001"), QStringLiteral("一室"), QStringLiteral("TP311/7"));
        f->addCopy(gone, QStringLiteral("D-1001"));
        // Removes the deleted title's copies before its row, so no copy of a deleted title is left
        // to be found.
        DeleteBookDependants(gone);
        c().execute(QStringLiteral("DELETE FROM Books_tab WHERE BookID = %1").arg(gone));
        // The room is cleared again before the comparisons, since a failing QCOMPARE returns at
        // once.
        currentUser().BookRoom = room;
        const auto rows = [&](const QString& condition) {
            Dataset list;
            OpenQuery(list,
                      BooksSelectInRoom(also.isEmpty() ? condition
                                                       : QStringLiteral("(%1) AND %2").arg(condition, also)));
            QStringList out;
            for (int row = 0; row < list.recordCount(); ++row) {
                QStringList cells;
                // Every field of every row is compared, so the quick search must match the plain
                // IN form in its columns and order, not just its row count.
                for (int i = 0; i < list.fieldCount(); ++i)
                    cells << list.value(row, i).toString();
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        };
        const QStringList found = rows(QuickSearchCondition(column, text));
        const QStringList plain =
            rows(QStringLiteral("BookID IN (SELECT BookID FROM Copies_tab WHERE %1)")
                     .arg(c().dialect().like(column, QLatin1Char('%') + text + QLatin1Char('%'))));
        currentUser().BookRoom.clear();
        QCOMPARE(found.size(), titles);
        QCOMPARE(found, plain);
    }

    // Each text the books list's quick search offers (but the type, the
    // class and the publisher) goes through its search index.
    void quickSearchOfEveryTextReadsItsIndex_data()
    {
        QTest::addColumn<QString>("column");
        // Type, class and publisher are not in this list.
        for (const char* column : {"BookName", "BookInputCode", "ISBNISSN", "Author", "Keywords",
                                   "SeriesName", "BookBarCode", "BookCode"})
            QTest::newRow(column) << QString::fromLatin1(column);
    }
    void quickSearchOfEveryTextReadsItsIndex()
    {
        QFETCH(QString, column);
        const QString plan = [&] {
            if (c().isFileDatabase())
                return explain(BooksSelectInRoom(QuickSearchCondition(column, QStringLiteral("abc"))));
            c().execute(QStringLiteral("SET enable_seqscan = off"));
            const QString p = explain(BooksSelectInRoom(QuickSearchCondition(column, QStringLiteral("abc"))));
            c().execute(QStringLiteral("RESET enable_seqscan"));
            return p;
        }();
        // On PostgreSQL the plan must name that column's own trigram index, _<column>_trgm.
        QVERIFY2(plan.contains(c().isFileDatabase() ? QStringLiteral("VIRTUAL TABLE INDEX")
                                                    : QStringLiteral("_%1_trgm").arg(column),
                               Qt::CaseInsensitive),
                 qPrintable(plan));
    }

    void roomUserSeesTheRoomsTitles()
    {
        const int a = f->addBook(QStringLiteral("一室的书"));
        const int b = f->addBook(QStringLiteral("二室的书"));
        // A title without copies is hidden from an operator tied to a room.
        f->addBook(QStringLiteral("没有复本"));
        f->addCopy(a, QStringLiteral("R1"), QStringLiteral("一室"));
        f->addCopy(b, QStringLiteral("R2"), QStringLiteral("二室"));
        currentUser().BookRoom = QStringLiteral("一室");
        Dataset list;
        OpenQuery(list, BooksSelectInRoom());
        QCOMPARE(list.recordCount(), 1);
        QCOMPARE(list.text("BookName"), QStringLiteral("一室的书"));
        // The editor loads only the room's copies.
        f->addCopy(a, QStringLiteral("R3"), QStringLiteral("二室"));
        BookEditSession s = editTitle(a);
        // The title has copies in two rooms, but the editor counts only the one in the room.
        QCOMPARE(s.totalCount(), 1);
    }

    void deletingABook()
    {
        const int b = f->addBook(QStringLiteral("书"));
        const int c1 = f->addCopy(b, QStringLiteral("X1"));
        const int r = f->addReader(QStringLiteral("R1"));
        f->addLoan(c1, r, true);
        c().execute(
            QStringLiteral("INSERT INTO Pictures_tab (PictureCate, JoinID) VALUES ('Book', %1)").arg(b));
        // A returned loan does not prevent deletion; an open loan does.
        QVERIFY(CanDeleteBook(b));
        const int lent = f->addBook(QStringLiteral("借出的书"));
        f->addLoan(f->addCopy(lent, QStringLiteral("X2")), r, false);
        QVERIFY(!CanDeleteBook(lent));
        // Removes copies, loans and the title's pictures, but not the Books_tab row itself.
        DeleteBookDependants(b);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(b)), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE BookID = %1").arg(b)), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM Pictures_tab"), 0);
    }

    void mergingThreeIntoOne()
    {
        const int target = f->addBook(QStringLiteral("目标"));
        f->addCopy(target, QStringLiteral("M0"));
        const int r = f->addReader(QStringLiteral("R1"));
        QList<int> others;
        for (int i = 1; i <= 3; ++i) {
            const int b = f->addBook(QStringLiteral("重复%1").arg(i));
            others << b;
            const int copy = f->addCopy(b, QStringLiteral("M%1").arg(i));
            // Only the second duplicate's loan stays open, so the merged LoanCount should be 1.
            f->addLoan(copy, r, i != 2);
            c().execute(
                QStringLiteral("INSERT INTO Pictures_tab (PictureCate, JoinID) VALUES ('Book', %1)").arg(b));
        }
        // This picture belongs to a reader and only has the same JoinID as a merged title.
        c().execute(QStringLiteral("INSERT INTO Pictures_tab (PictureCate, JoinID) VALUES ('Reader', %1)")
                        .arg(others[0]));
        // The target is also in the list and must be skipped, not merged into itself.
        MergeBooks(target, QList<int>{others[0], target, others[1], others[2]});
        QCOMPARE(count("SELECT COUNT(*) FROM Books_tab"), 1);
        // The target's own copy plus one from each duplicate makes 4, with all 3 loans moved to
        // it.
        QCOMPARE(totalCount(target), 4);
        QCOMPARE(count("SELECT LoanCount FROM Books_tab"), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Copies_tab WHERE BookID = %1").arg(target)), 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM LoanList_tab WHERE BookID = %1").arg(target)), 3);
        QCOMPARE(count("SELECT COUNT(*) FROM Pictures_tab"), 1); // the reader's picture stays
    }

    void duplicateSearchByName()
    {
        // Each title gets a unique barcode from its key. " 红楼梦 " counts as 红楼梦 once trimmed, and
        // 红楼 is a different name, so four titles form duplicate pairs.
        for (const char* name : {"红楼梦", "三国", " 红楼梦 ", "水浒", "三国", "红楼"})
            f->addCopy(f->addBook(QString::fromUtf8(name)),
                       QStringLiteral("Z%1").arg(f->lastKey("Books_tab", "BookID")));
        Dataset books;
        OpenQuery(books, BooksSelectInRoom());
        const QList<int> found = FindDuplicateBooks(books, {QStringLiteral("BookName")});
        QCOMPARE(found.size(), 4);
        // Fields are joined with a comma and a space, in the order given.
        QCOMPARE(DuplicateChecker::GetOrderBy({"BookName", "Author"}), QStringLiteral("BookName, Author"));
    }

    void duplicateCondition()
    {
        const int a = f->addBook(QStringLiteral("甲"));
        c().execute(
            QStringLiteral("UPDATE Books_tab SET Publisher = '  ', BookPrice = 12.5 WHERE BookID = %1")
                .arg(a));
        const int b = f->addBook(QStringLiteral(" 甲"));
        c().execute(QStringLiteral("UPDATE Books_tab SET BookPrice = 12.5 WHERE BookID = %1").arg(b));
        f->addBook(QStringLiteral("甲"));
        Dataset books;
        OpenQuery(books, BooksSelect(QStringLiteral("BookID = %1").arg(a)));
        // The WHERE clause is built from title a's current row. The name is trimmed on both sides,
        // a blank or NULL text field becomes "NULL or blank", and the price is compared as a
        // number.
        const QString where = DuplicateChecker::GetWhere(books, {"BookName", "Publisher", "BookPrice", "CN"});
        QCOMPARE(where, QStringLiteral(
                            "RTRIM(LTRIM(BookName)) = '甲' AND (Publisher IS NULL OR RTRIM(Publisher) = '') "
                            "AND BookPrice = 12.5 AND (CN IS NULL OR RTRIM(CN) = '')"));
        // Title b's name, " 甲", is trimmed to match and its price is equal; the third title has no
        // price, so two titles match.
        QCOMPARE(DuplicateChecker::GetCount(QStringLiteral("Books_tab"), where), 2);
    }

    // --- the copies list and shelf positions ---

    void deletingFromTheCopiesList()
    {
        const int b = f->addBook(QStringLiteral("书"));
        const int returned = f->addCopy(b, QStringLiteral("L1"));
        const int lent = f->addCopy(b, QStringLiteral("L2"));
        const int r = f->addReader(QStringLiteral("R1"));
        f->addLoan(returned, r, true);
        f->addLoan(lent, r, false);
        // A copy with only returned loans can be deleted; a copy on an open loan cannot.
        QVERIFY(CanDeleteCopy(returned));
        QVERIFY(!CanDeleteCopy(lent));
        // Deleting also removes the copy's returned loan and lowers TotalCount from 2 to 1; the
        // open loan is left.
        DeleteCopyRecord(returned);
        QCOMPARE(totalCount(b), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM LoanList_tab"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab"), 1);
    }

    void barcodeRanges_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        // The bounds are trimmed; when one is blank the other serves as both ends; when both are
        // blank there is no condition.
        QTest::newRow("both") << " A01 "
                              << "A09"
                              << "BookBarCode BETWEEN 'A01' AND 'A09'";
        QTest::newRow("start only") << "A01"
                                    << ""
                                    << "BookBarCode BETWEEN 'A01' AND 'A01'";
        QTest::newRow("end only") << ""
                                  << "A09"
                                  << "BookBarCode BETWEEN 'A09' AND 'A09'";
        QTest::newRow("none") << " "
                              << ""
                              << "";
    }
    void barcodeRanges()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QTEST(BarcodeRangeCondition(start, end), "expected");
    }

    void shelfPositions()
    {
        const int b = f->addBook(QStringLiteral("书"));
        for (int i = 1; i <= 5; ++i)
            f->addCopy(b, QStringLiteral("P%1").arg(i),
                       i == 3 ? QStringLiteral("二室") : QStringLiteral("一室"));
        // The second range has no start, so it covers P5 alone; updateCount starts at 0 and is
        // written back into the list.
        QList<ShelfRange> ranges{{QStringLiteral("P1"), QStringLiteral("P3"), QStringLiteral("A架"), 0},
                                 {QString(), QStringLiteral("P5"), QStringLiteral("B架"), 0}};
        UpdateShelfPositions(ranges);
        // P1 to P3 includes P3, which is in the other room, because no room is set yet.
        QCOMPARE(ranges[0].updateCount, 3);
        QCOMPARE(ranges[1].updateCount, 1);
        QCOMPARE(count("SELECT COUNT(*) FROM Copies_tab WHERE BookPos = 'B架'"), 1);
        currentUser().BookRoom = QStringLiteral("一室");
        ranges = {{QStringLiteral("P1"), QStringLiteral("P5"), QStringLiteral("C架"), 0}};
        UpdateShelfPositions(ranges);
        // With the first room set, P3 is skipped, leaving 4 of the 5 copies.
        QCOMPARE(ranges[0].updateCount, 4);
    }
};

QTEST_MAIN(TestBooksDb)
#include "tst_books_db.moc"
