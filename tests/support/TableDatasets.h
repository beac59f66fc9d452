#pragma once

#include "core/DataModule.h"
#include "core/Dataset.h"
#include "core/RecordChanges.h"
#include "core/RecordDatasets.h"

#include <memory>

namespace dedizo::test {

// Datasets of the library's tables, set up as the windows set up their own,
// for tests that drive a dataset or a service without its window. Made
// afresh for each database the data module connects to.
struct TableDatasets
{
    TableDatasets()
    {
        setUpUsers(UserQuery);
        setUpParameters(ParQuery);
        setUpDataItems(ItemsQuery);
        setUpUserLog(UserLogQuery);
        setUpReaders(ReadersQuery);
        setUpBooks(BooksQuery);
        setUpReaderCategories(ReaderCateQuery);
        setUpPublishers(PublishersQuery);
        setUpBookCategories(BookCateQuery);
        setUpBylaws(BylawQuery);
        setUpCopies(CopiesQuery, BooksQuery);
        setUpBookSearch(BookFindQuery);
        // The lists' tables keep up with what others announce, as a list window's dataset does.
        for (Dataset* shown : {&BooksQuery, &ReadersQuery, &PublishersQuery})
            followRecordChanges(*shown);
    }

    Dataset UserQuery;
    Dataset FunQuery;
    Dataset ParQuery;
    Dataset ItemsQuery;
    Dataset UserLogQuery;
    Dataset ReadersQuery;
    Dataset BooksQuery;
    Dataset ReaderCateQuery;
    Dataset PublishersQuery;
    Dataset BookCateQuery;
    Dataset BylawQuery;
    Dataset CopiesQuery;
    Dataset BookFindQuery;
};

// The test's datasets over the data module's current connection.
inline TableDatasets& tables()
{
    static std::unique_ptr<TableDatasets> made;
    static const Connection* madeFor = nullptr;
    static QString madeForDatabase;
    const Connection* now = &DataModule::instance().connection();
    const QString database = now->params().database;
    if (!made || madeFor != now || madeForDatabase != database) {
        made.reset();
        made = std::make_unique<TableDatasets>();
        madeFor = now;
        madeForDatabase = database;
    }
    return *made;
}

} // namespace dedizo::test
